#include <gtest/gtest.h>
#include "editor/modules/ExtraOscModule.h"
#include "TempHome.h"
#include "editor/PluginEditor.h"
#include "editor/ParameterWrites.h"
#include "editor/RackState.h"
#include "engine/BufferOscillator.h"
#include "processor/ParamCache.h"
#include "processor/PluginProcessor.h"
#include "support/ChordRender.h"
#include "support/PlayingInstance.h"
#include "support/Display.h"
#include "support/MouseEvents.h"
#include "support/Render.h"
#include "support/StateChunks.h"
#include "support/WriteCounter.h"

#include <functional>
#include <memory>
#include "editor/modules/DelayModule.h"
#include "editor/modules/ChorusModule.h"
#include "editor/modules/ExtraFilterModule.h"
#include "editor/modules/MainVolModule.h"
#include "editor/modules/ReverbModule.h"
#include "editor/modules/VoicesModule.h"
#include "editor/modules/MonoModule.h"
#include "editor/modules/WaveFollowerModule.h"

namespace SavedProjectSoundTests
{

// A project saved through the editor plays as saved when the host reloads it: with the
// plug-in window never opened, opened before the reload, opened and closed again. The host
// changes what the window shows, and the window writes nothing back on its own.

namespace
{

using testsupport::Chord;
using testsupport::differenceDb;
using testsupport::renderChord;

constexpr double sameDb = -100.0;
constexpr double audibleDb = -30.0;
using Instance = testsupport::PlayingInstance;

void setPlain (ZelnProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A knob turned to a normalised value, as a drag ends on it.
void turn (KnobController& knob, double value) { knob.setValue (value, true); }

// One module of each kind, spawned and set audibly in the editor.
struct Patch
{
    const char* name;
    std::function<void (ZelnEditor&, ZelnProcessor&)> build;
};

const int cutoffSlot = ParamCache::slotForId ("filterCutoff");

void reverb (ZelnEditor& e, ZelnProcessor&)
{
    e.spawnModule (ModuleCode::reverb, 0);
    turn (e.modules.get<ReverbModule>().dryWet, 0.6);
    turn (e.modules.get<ReverbModule>().size, 0.8);
}
void delay (ZelnEditor& e, ZelnProcessor&)
{
    e.spawnModule (ModuleCode::delay, 0);
    turn (e.modules.get<DelayModule>().mix, 0.6);
    turn (e.modules.get<DelayModule>().feedback, 0.6);
}
void chorus (ZelnEditor& e, ZelnProcessor&)
{
    e.spawnModule (ModuleCode::chorus, 0);
    turn (e.modules.get<ChorusModule>().amount, 0.8);
}
void saturator (ZelnEditor& e, ZelnProcessor& p)  { e.spawnModule (ModuleCode::saturator, 0); setPlain (p, "tanhDrive", 0.9f); }
void extraFilter (ZelnEditor& e, ZelnProcessor&)
{
    e.spawnModule (ModuleCode::extraFilter, 0);
    turn (e.modules.get<ExtraFilterModule>().cutoff, 0.25);
    turn (e.modules.get<ExtraFilterModule>().reso, 0.5);
}
void mainVol (ZelnEditor& e, ZelnProcessor&)
{
    e.spawnModule (ModuleCode::mainVol, 0);
    turn (e.modules.get<MainVolModule>().volume, 0.95);
}
void mono (ZelnEditor& e, ZelnProcessor&)
{
    e.spawnModule (ModuleCode::mono, 0);
    e.modules.get<MonoModule>().monoButton.setToggleState (true, juce::dontSendNotification);
    e.toggleMono();
}

void extraOsc (ZelnEditor& e, ZelnProcessor&)
{
    e.spawnModule (ModuleCode::extraOsc, 0);
    auto& osc = e.modules.get<ExtraOscModule>().oscs[0];
    osc.shapeSelector.shape = WaveformSelector::saw;
    e.applyExtraOscShape (0);
    turn (osc.oscVolKnob, 0.9);
    turn (osc.detuneKnob, 0.8);
}

void waveFollower (ZelnEditor& e, ZelnProcessor& p)
{
    e.spawnModule (ModuleCode::waveFollower, 0);
    turn (e.modules.get<WaveFollowerModule>().depthKnobs[0], 1.0);
    turn (e.modules.get<WaveFollowerModule>().smoothKnobs[0], 0.0);
    turn (e.filterCutoffKnob, 0.5);
    // The magnet travels, so the waveform's length keeps changing.
    setPlain (p, "magSpeed0", 0.8f);
    p.router.addMapping (ZelnEditor::firstWaveFollowerSource, cutoffSlot, 0.5f);
}

void unison (ZelnEditor& e, ZelnProcessor&)       { e.spawnModule (ModuleCode::voices, 0); e.modules.get<VoicesModule>().voices.setValue (4, true); }

void lfo (ZelnEditor& e, ZelnProcessor& p)
{
    e.spawnModule (ModuleCode::lfo, 0);
    auto& strip = e.lfoStrip (3);
    turn (strip.speedKnob, 0.8);
    turn (strip.depthKnob, 1.0);
    p.router.addMapping (3 + ZelnEditor::lfoSourceOffset, cutoffSlot, -0.5f);
}

void stepSeq (ZelnEditor& e, ZelnProcessor& p)
{
    e.spawnModule (ModuleCode::stepSeq, 0);
    for (int step = 0; step < 16; step += 2)
        setPlain (p, "stepVal0_" + juce::String (step), 0.0f);
    e.timerCallback();
    p.router.addMapping (ZelnEditor::firstStepSeqSource, cutoffSlot, 0.5f);
}

const std::vector<Patch>& patches()
{
    static const std::vector<Patch> list {
        { "reverb", reverb }, { "delay", delay }, { "chorus", chorus }, { "saturator", saturator },
        { "extra filter", extraFilter }, { "main vol", mainVol }, { "mono", mono }, { "extra osc", extraOsc },
        { "wave follower", waveFollower }, { "unison", unison }, { "lfo", lfo }, { "step seq", stepSeq },
        { "all", [] (ZelnEditor& e, ZelnProcessor& p)
          {
              for (auto* build : { reverb, delay, chorus, saturator, extraFilter, mainVol, extraOsc, waveFollower,
                                   unison, lfo, stepSeq })
                  build (e, p);
          } },
    };
    return list;
}

// A fresh instance's oscillator is silent until a shape is chosen: every patch plays a saw.
void chooseSaw (ZelnEditor& e)
{
    e.oscShapeSelector.shape = WaveformSelector::saw;
    e.applyOscShape (WaveformSelector::saw);
}

juce::MemoryBlock saveThroughEditor (const Patch& patch)
{
    Instance source;
    auto& e = source.openEditor();
    chooseSaw (e);
    patch.build (e, *source.processor);
    e.timerCallback();
    return testsupport::save (*source.processor);
}

class SavedProjectSound : public ::testing::Test
{
protected:
    TempHome home;
};

} // namespace

// Each module kind, and all of them: reloaded with no editor ever, and with an editor that was
// opened first and ticks while the project plays, the render is the same.
TEST_F (SavedProjectSound, PlaysTheSameWithAndWithoutTheEditor)
{
    const Chord chord;
    Instance plain;
    testsupport::load (*plain.processor, saveThroughEditor ({ "dry", [] (ZelnEditor&, ZelnProcessor&) {} }));
    const auto dry = renderChord (*plain.processor, chord);

    for (const auto& patch : patches())
    {
        SCOPED_TRACE (patch.name);
        const auto chunk = saveThroughEditor (patch);

        Instance headless;
        testsupport::load (*headless.processor, chunk);
        const auto withoutEditor = renderChord (*headless.processor, chord);

        Instance windowed;
        windowed.openEditor();
        testsupport::load (*windowed.processor, chunk);
        const auto withEditor = renderChord (*windowed.processor, chord, windowed.ticking());

        EXPECT_GT (differenceDb (dry, withoutEditor), audibleDb) << "the module must be heard";
        EXPECT_LT (differenceDb (withEditor, withoutEditor), sameDb);
    }
}

// A reverb patch, then one with an empty rack: the reverb is gone from the sound and from the
// next save, whether the window was never opened, opened and closed, or is open.
TEST_F (SavedProjectSound, AnEmptyRackAfterAReverbLeavesNoTail)
{
    const auto reverbPatch = saveThroughEditor ({ "reverb", reverb });
    const auto emptyPatch = saveThroughEditor ({ "empty", [] (ZelnEditor&, ZelnProcessor& p) { setPlain (p, "release", 0.01f); } });

    enum Window { never, openedAndClosed, open };
    for (const auto window : { never, openedAndClosed, open })
    {
        SCOPED_TRACE ((int) window);
        Instance instance;
        auto& p = *instance.processor;
        if (window != never)
            instance.openEditor();
        testsupport::load (p, reverbPatch);
        Chord chord;
        chord.numBlocks = 60;
        chord.offBlock = 40;
        renderChord (p, chord, instance.ticking());
        if (window == openedAndClosed)
            instance.closeEditor();

        testsupport::load (p, emptyPatch);
        chord.offBlock = 30;
        chord.numBlocks = 400;
        const auto out = renderChord (p, chord, instance.ticking());

        // Past the note's release (0.3 s), nothing may ring on.
        const size_t tailFrom = (size_t) (2 * 150 * testsupport::chordBlock);
        EXPECT_LT (testsupport::peakOf (out, tailFrom), 1.0e-5f);
        EXPECT_EQ (p.getFullState().getProperty ("spawnOrder").toString(), "");
        if (instance.editor != nullptr)
            EXPECT_EQ (instance.editor->rack.order.count, 0);
    }
}

// A stored rack order, well-formed or not: the processor reads it and plays it with no window,
// the window rebuilds the same rack when it opens while the project plays, and nothing heard
// changes. A hand-made or damaged project holds such orders.
namespace
{

// Every module the rack has a sound for, set so that each one is plainly heard; the wave
// followers move the filter.
juce::MemoryBlock storedRack (const juce::String& codes, const juce::String& indices)
{
    juce::XmlElement xml ("PARAMETERS");
    xml.setAttribute ("spawnOrder", codes);
    xml.setAttribute ("spawnExtraIdx", indices);
    auto param = [&xml] (const juce::String& id, float value)
    {
        auto* child = xml.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    };
    param ("oscShape", (float) BufferOscillator::saw);
    // These racks peak up to about 8: with the limiter on, the -100 dB for "nothing heard
    // changes" would be measured against its full scale, not against the rack's own peak.
    param ("brickwallLimiter", 0.0f);
    for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
             { "reverbMix", 0.6f }, { "delayMix", 0.6f }, { "chorusAmt", 0.8f }, { "efCutoff", 0.2f },
             { "tanhDrive", 0.9f }, { "mainVol", 0.95f }, { "monoEnabled", 1.0f }, { "filterCutoff", 0.5f },
             { "magSpeed0", 0.8f } })
        param (id, value);
    for (int i = 0; i < RackSound::numExtraOscs; ++i)
    {
        param ("eoShape" + juce::String (i), (float) WaveformSelector::saw);
        param ("extraOsc" + juce::String (i + 1) + "Blend", 0.9f);
        param ("extraOsc" + juce::String (i + 1) + "Detune", 0.3f);
    }
    for (int i = 0; i < RackSound::numWaveFollowers; ++i)
    {
        param ("wf" + juce::String (i + 1) + "Depth", 1.0f);
        param ("wf" + juce::String (i + 1) + "Smooth", 0.0f);
        const auto key = "mod_" + juce::String (cutoffSlot) + "_" + juce::String (i);
        xml.setAttribute (key + "_src", ZelnEditor::firstWaveFollowerSource + i);
        xml.setAttribute (key + "_amt", 0.5);
    }
    return testsupport::chunkOf (xml);
}

// What the rack plays, but the freeze: the editor's rack never holds it.
juce::String heardRack (const RackSound& sound)
{
    juce::String text ("effects ");
    for (int i = 0; i < sound.effectCount; ++i)
        text << sound.effects[(size_t) i];
    return text << " mono " << (int) sound.mono << " extra oscs " << (int) sound.extraOscs << " followers "
                << (int) sound.waveFollowers;
}

juce::String repeated (const juce::String& token, int times)
{
    juce::StringArray tokens;
    for (int i = 0; i < times; ++i)
        tokens.add (token);
    return tokens.joinIntoString (",");
}

} // namespace

TEST_F (SavedProjectSound, AStoredOrderPlaysAsTheEditorRebuildsIt)
{
    struct Case
    {
        const char* label;
        juce::String codes, indices;
        const char* effects;
        bool mono;
        int extraOscs, followers;   // bit i: instance i
        bool freeze;
    };
    const Case cases[] {
        { "every effect", "C,D,R,F,3,G", "0,0,0,0,0,0", "CDRF3G", false, 0, 0, false },
        { "a second chorus spawns nothing", "K,C,L,C,D", "0,0,2,0,0", "CD", false, 0, 0, false },
        { "lowest free, then a taken one", "E,E,E", "2,-1,2", "", false, 0b101, 0, false },
        { "no indices: the lowest free each", "E,H,E", "", "", false, 0b11, 0b1, false },
        { "three followers; 3 is none", "H,H,H,H,H", "0,1,2,0,3", "", false, 0, 0b111, false },
        { "mono, freeze, info, nothing", "M,Z,I,,X", "0,0,0,0,0", "", true, 0, 0, true },
        { "an index below -1 names no instance", "E,H,E,H", "-2,-7,-1,-1000000", "", false, 0b1, 0, false },
        { "indices that are no numbers read 0", "E,H,E", "x,,1", "", false, 0b11, 0b1, false },
        { "indices out of range", "E,H,E", "5,3,99", "", false, 0, 0, false },
        { "long, empty, non-ASCII and lower-case tokens", juce::String (juce::CharPointer_UTF8 ("RX,,\xc3\x84,\xc5\x83,r,D")),
          "0,0,0,0,0,0", "RD", false, 0, 0, false },
        { "past 128 tokens every one still counts", repeated ("I", 130) + ",R,M,E,H,Z", "", "R", true, 0b1, 0b1, true },
        { "past 128 entries of one module", repeated ("K", 200) + ",D,E", repeated ("0", 200) + ",0,4", "D", false, 0b10000, 0, false },
        { "empty", "", "", "", false, 0, 0, false },
        { "one empty token", ",", "", "", false, 0, 0, false },
    };

    Chord chord;
    chord.numBlocks = 120;
    chord.offBlock = 90;
    constexpr int openAt = 40;      // while the chord sounds

    Instance emptyRack;
    testsupport::load (*emptyRack.processor, storedRack ("", ""));
    const auto dry = renderChord (*emptyRack.processor, chord);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto chunk = storedRack (c.codes, c.indices);

        Instance headless;
        testsupport::load (*headless.processor, chunk);
        const auto read = headless.processor->getRackSound();
        juce::String expected ("effects ");
        expected << c.effects << " mono " << (int) c.mono << " extra oscs " << c.extraOscs << " followers " << c.followers;
        EXPECT_EQ (heardRack (read), expected);
        EXPECT_EQ (read.freeze, c.freeze);
        const auto withoutEditor = renderChord (*headless.processor, chord);

        Instance windowed;
        testsupport::load (*windowed.processor, chunk);
        const auto ticking = windowed.ticking();
        const auto withEditor = renderChord (*windowed.processor, chord, [&] (int block)
        {
            if (block == openAt)
                windowed.openEditor();
            ticking (block);
        });
        ASSERT_NE (windowed.editor, nullptr);
        EXPECT_EQ (heardRack (windowed.processor->getRackSound()), heardRack (read)) << "the editor's rebuild";
        EXPECT_EQ (windowed.editor->rack.isSpawned (ModuleCode::freeze), read.freeze);
        EXPECT_EQ (ParameterWrites::isOn (windowed.processor->apvts, "freezeEnabled"), read.freeze);

        EXPECT_LT (differenceDb (withEditor, withoutEditor), sameDb) << "opening the window changed the sound";
        if (heardRack (read) != heardRack ({}))
            EXPECT_GT (differenceDb (dry, withoutEditor), audibleDb) << "the rack must be heard";
    }
}

// The host switches an effect module on and off by its presence parameter: the open editor's
// rack follows at its next tick and sends nothing back.
TEST_F (SavedProjectSound, TheRackFollowsThePresenceParametersWithinATick)
{
    Instance instance;
    auto& e = instance.openEditor();
    auto& p = *instance.processor;
    for (int i = 0; i < RackSound::numEffects; ++i)
    {
        const char code = RackSound::effectLetters[(size_t) i];
        auto* presence = p.apvts.getParameter (RackSound::presenceIds[(size_t) i]);
        SCOPED_TRACE (RackSound::presenceIds[(size_t) i]);

        presence->setValueNotifyingHost (1.0f);
        testsupport::WriteCounter counter (p);
        e.timerCallback();
        EXPECT_TRUE (e.rack.isSpawned (code));
        EXPECT_EQ (e.rack.order.lastPosition (code), e.rack.order.count - 1);
        EXPECT_TRUE (p.getRackSound().hasEffect (code));
        EXPECT_EQ (counter.writes, 0);
        EXPECT_EQ (counter.gestures, 0);

        presence->setValueNotifyingHost (0.0f);
        counter.writes = 0;
        e.timerCallback();
        EXPECT_FALSE (e.rack.isSpawned (code));
        EXPECT_FALSE (p.getRackSound().hasEffect (code));
        EXPECT_EQ (counter.writes, 0);
    }
}

// The modules the host switched on, as the window shows them after one tick.
TEST_F (SavedProjectSound, EffectsTheHostSwitchesOnAreDrawnInTheRack)
{
    Instance instance;
    auto& e = instance.openEditor();
    for (auto* id : { "reverbEnabled", "delayEnabled" })
        instance.processor->apvts.getParameter (id)->setValueNotifyingHost (1.0f);
    e.timerCallback();

    const auto image = testsupport::renderAndSave (e, "host_switched_reverb_and_delay", {}, 1.0f);
    for (auto* knob : { &e.modules.get<ReverbModule>().size, &e.modules.get<DelayModule>().mix })
    {
        ASSERT_TRUE (knob->isShowing());
        const auto area = e.getLocalArea (knob, knob->getLocalBounds());
        const auto background = image.getPixelAt (2, 2);
        int drawn = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
                drawn += image.getPixelAt (x, y) != background ? 1 : 0;
        EXPECT_GT (drawn, 10) << knob->knob.name;
    }
}

// Host automation moves a knob's parameter: the knob shows it after one tick, and a small drag
// starts from there.
TEST_F (SavedProjectSound, AKnobShowsHostAutomationAfterOneTick)
{
    Instance instance;
    auto& e = instance.openEditor();
    auto& knob = e.filterCutoffKnob;
    auto* cutoff = instance.processor->apvts.getParameter ("filterCutoff");
    ASSERT_NEAR (knob.getValue(), 1.0, 1.0e-6);

    cutoff->setValueNotifyingHost (0.2f);
    {
        testsupport::WriteCounter counter (*instance.processor);
        e.timerCallback();
        EXPECT_NEAR (knob.getValue(), 0.2, 1.0e-6);
        EXPECT_EQ (counter.writes, 0);
        EXPECT_EQ (counter.gestures, 0);
    }

    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    testsupport::MouseGesture (knob, centre).dragVerticallyTo (-4.0f).release();
    EXPECT_NEAR (cutoff->getValue(), 0.2f, 0.02f);
    EXPECT_GT (cutoff->getValue(), 0.2f);
}


// A project saved while a macro holds a move: the Macro on "Gain", and a Mag Macro that an LFO
// modulates moving magnet 0 up or down. Reopened in a new instance or in the same one, with the
// window closed or open, and whether the parameter tree took the values before the move or only
// at the save, it plays what was saved; and the macro brought back to rest afterwards leaves the
// parameter where it leaves it in an instance that never reopened.
namespace
{

struct MovedMacro
{
    const char* name;
    const char* knob;       // the macro's own parameter
    const char* moved;      // the parameter it moves
    const char* mapped;     // where its source is mapped
    int source;             // the Macro source, or an LFO whose depth leaves it at rest
    float amount;
};

constexpr int lfo1 = 2;
const MovedMacro movedMacros[] {
    { "Macro on Gain", "macro1", "gain", "gain", ModulationRouter::macroSource, 1.0f },
    { "Mag Macro Up/Down under LFO 1", "magMacroUpDown", "magUpDown0", "magMacroUpDown", lfo1, 0.3f }
};
constexpr float macroSteps[] { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f };

enum class Reopen { newInstance, sameInstance };
enum class Flush { beforeTheMove, atTheSave };

float playedValue (ZelnProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

void processBlocks (ZelnProcessor& p, int count)
{
    juce::AudioBuffer<float> buffer (2, testsupport::chordBlock);
    juce::MidiBuffer midi;
    for (int b = 0; b < count; ++b)
        p.processBlock (buffer, midi);
}

// The macro moved step by step, as a host's automation moves it while the audio runs.
void moveMacro (Instance& instance, const MovedMacro& macro, const float* steps, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        setPlain (*instance.processor, macro.knob, steps[i]);
        processBlocks (*instance.processor, 2);
        if (instance.editor != nullptr)
            instance.editor->timerCallback();
    }
}

// A saw at "Gain" 0.2 with the macro mapped; moved once the tree took the values, or at once.
void buildMovedMacro (Instance& instance, const MovedMacro& macro, Flush flush)
{
    auto& p = *instance.processor;
    setPlain (p, "oscShape", (float) BufferOscillator::saw);
    setPlain (p, "brickwallLimiter", 0.0f);
    setPlain (p, "gain", 0.2f);
    ASSERT_TRUE (p.router.addMapping (macro.source, ParamCache::slotForId (macro.mapped), macro.amount));
    processBlocks (p, 2);
    // As a host's message loop does now and then, the parameter tree takes the values as they stand.
    if (flush == Flush::beforeTheMove)
        instance.flushTree();
    moveMacro (instance, macro, macroSteps, std::size (macroSteps));
}

void bringMacroToRest (Instance& instance, const MovedMacro& macro)
{
    constexpr float back[] { 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f };
    moveMacro (instance, macro, back, std::size (back));
}

} // namespace

TEST_F (SavedProjectSound, AProjectSavedWithAMacroMovedReopensWithTheMove)
{
    const Chord chord;
    juce::StringArray failures;
    int rows = 0;
    for (const auto& macro : movedMacros)
    {
        Instance unmoved;
        setPlain (*unmoved.processor, "oscShape", (float) BufferOscillator::saw);
        setPlain (*unmoved.processor, "brickwallLimiter", 0.0f);
        setPlain (*unmoved.processor, "gain", 0.2f);
        const auto atRest = renderChord (*unmoved.processor, chord);

        for (const auto flush : { Flush::beforeTheMove, Flush::atTheSave })
        {
            // The instance that saves and plays on, never reopened.
            Instance saving;
            buildMovedMacro (saving, macro, flush);
            const auto chunk = testsupport::save (*saving.processor);
            const auto saved = renderChord (*saving.processor, chord);
            bringMacroToRest (saving, macro);
            const float restedInSaving = playedValue (*saving.processor, macro.moved);
            if (differenceDb (atRest, saved) < audibleDb)
                failures.add (juce::String (macro.name) + ": the move must be heard");

            for (const auto reopen : { Reopen::newInstance, Reopen::sameInstance })
                for (const bool window : { false, true })
                {
                    ++rows;
                    const auto row = juce::String (macro.name) + (flush == Flush::beforeTheMove ? ", tree taken before the move" : ", tree taken at the save")
                                     + (reopen == Reopen::newInstance ? ", new instance" : ", same instance")
                                     + (window ? ", window open: " : ", no window: ");
                    Instance reopened;
                    if (reopen == Reopen::sameInstance)
                        buildMovedMacro (reopened, macro, flush);
                    if (window)
                        reopened.openEditor();
                    testsupport::load (*reopened.processor, reopen == Reopen::newInstance ? chunk : testsupport::save (*reopened.processor));
                    const auto heard = renderChord (*reopened.processor, chord, reopened.ticking());
                    if (const auto db = differenceDb (saved, heard); db > sameDb)
                        failures.add (row + "plays " + juce::String (db, 1) + " dB away from what was saved");

                    bringMacroToRest (reopened, macro);
                    const float rested = playedValue (*reopened.processor, macro.moved);
                    if (std::abs (rested - restedInSaving) > 1.0e-4f)
                        failures.add (row + "back at rest " + macro.moved + " is " + juce::String (rested, 4) + ", not "
                                      + juce::String (restedInSaving, 4));
                }
        }
    }
    std::cout << "[ saved project ] " << rows << " reopened projects with a macro moved, " << failures.size()
              << " failures" << std::endl;
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

} // namespace SavedProjectSoundTests
