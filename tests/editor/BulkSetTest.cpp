#include <gtest/gtest.h>
#include "TempHome.h"
#include "editor/PluginEditor.h"
#include "editor/PresetLibrary.h"
#include "editor/RackState.h"
#include "editor/Settings.h"
#include "engine/BufferOscillator.h"
#include "processor/ParamCache.h"
#include "processor/PluginProcessor.h"
#include "support/ChordRender.h"
#include "support/Display.h"
#include "support/Parameters.h"
#include "support/PlayingInstance.h"
#include "support/Render.h"
#include "support/MouseEvents.h"
#include "support/StateChunks.h"
#include "support/InstanceSteps.h"

#include <cmath>
#include <iostream>
#include <map>

namespace BulkSetTests
{

// Every path that sets the parameters in bulk (a host restore, a preset, "Load Default" and
// "Load Init") while a macro holds some of them: afterwards each parameter plays, shows and reads
// what the path set, the next save stores it, and the macro moves on from it, as in an instance
// that no macro ever held.

namespace
{

using testsupport::Chord;
using testsupport::differenceDb;
using testsupport::renderChord;
using Instance = testsupport::PlayingInstance;

using testsupport::differingParameters;
using testsupport::hostValue;
using testsupport::hostValues;
using testsupport::knobFor;
using testsupport::moveKnob;
using testsupport::parameter;
using testsupport::played;
using testsupport::processBlocks;
using testsupport::reopen;
using testsupport::sameDb;
using testsupport::rmsDbfs;
using testsupport::setPlain;
using testsupport::settle;
using testsupport::shortChord;
using testsupport::shown;
using testsupport::valueTolerance;

// A saw with the limiter off and the delay on, so that every holder's target is heard.
void basePatch (ZelnProcessor& p)
{
    setPlain (p, "oscShape", (float) BufferOscillator::saw);
    setPlain (p, "brickwallLimiter", 0.0f);
    setPlain (p, "delayEnabled", 1.0f);
    setPlain (p, "delayFeedback", 0.3f);
    setPlain (p, "lfo1Depth", 1.0f);
    setPlain (p, "lfo1Speed", 0.3f);
}

//==============================================================================
// What holds the parameters before the path: the Macro in every place, a Mag Macro that LFO 1
// modulates (the blocks move it), a Mag Macro that only its knob moves (the editor's tick moves it).
enum class Mover { nothing, macro, lfo, editor };

struct Holder
{
    const char* name;
    Mover mover;
    const char* knob;       // the macro's own parameter
    const char* target;     // the parameter it holds
    float own;              // the target's value, plain, before the macro moves
    float knobTo;           // where the macro's knob ends, plain
};

constexpr int lfo1 = ZelnEditor::lfo1Source;
constexpr float lfoAmount = 0.3f;

// Each holder twice: once so that it plays exactly the value the path will set ("Load Init": the
// default; the others take the value played), once so that it plays another. Where a holder cannot
// play a default exactly while away from its own value (a move under a running LFO), the "same"
// case starts the target from its default.
struct HolderPair
{
    Holder same, other;
};

const HolderPair holders[] {
    { { "no macro", Mover::nothing, nullptr, "gain", 0.5f, 0.0f },
      { "no macro", Mover::nothing, nullptr, "gain", 0.2f, 0.0f } },
    { { "Macro at rest", Mover::macro, "macro1", "gain", 0.5f, 0.0f },
      { "Macro at rest", Mover::macro, "macro1", "gain", 0.2f, 0.0f } },
    { { "Macro at 0.8", Mover::macro, "macro1", "filterCutoff", 1.0f, 0.8f },
      { "Macro at 0.8", Mover::macro, "macro1", "filterCutoff", 0.3f, 0.8f } },
    { { "Macro at +1", Mover::macro, "macro1", "filterCutoff", 0.3f, 1.0f },
      { "Macro at +1", Mover::macro, "macro1", "gain", 0.2f, 1.0f } },
    { { "Macro at -1", Mover::macro, "macro1", "delayMix", 0.5f, -1.0f },
      { "Macro at -1", Mover::macro, "macro1", "gain", 0.2f, -1.0f } },
    { { "Macro at 0.5 on a stepped parameter", Mover::macro, "macro1", "octaveShift", -3.0f, 0.5f },
      { "Macro at +1 on a stepped parameter", Mover::macro, "macro1", "octaveShift", 0.0f, 1.0f } },
    { { "Mag Macro under LFO 1", Mover::lfo, "magMacroPolarity", "magPolarity0", -1.0f, -1.0f },
      { "Mag Macro under LFO 1", Mover::lfo, "magMacroPolarity", "magPolarity0", 0.0f, -0.6f } },
    { { "Mag Macro run by the editor", Mover::editor, "magMacroPolarity", "magPolarity0", 0.0f, -1.0f },
      { "Mag Macro run by the editor", Mover::editor, "magMacroPolarity", "magPolarity0", 0.5f, -0.6f } },
};

// A value, plain, that none of the holders plays.
float otherValue (const juce::String& target)
{
    static const std::map<juce::String, float> values { { "gain", 0.6f }, { "filterCutoff", 0.45f },
                                                        { "delayMix", 0.25f }, { "magPolarity0", 0.4f },
                                                        { "octaveShift", -2.0f } };
    return values.at (target);
}

// The holder's mapping and magnet, without any move.
void wire (ZelnProcessor& p, const Holder& h)
{
    basePatch (p);
    if (h.mover == Mover::lfo || h.mover == Mover::editor)
        setPlain (p, "mag0_exists", 1.0f);
    if (h.mover == Mover::macro)
        testsupport::map (p, ModulationRouter::macroSource, h.target, 1.0f);
    if (h.mover == Mover::lfo)
        testsupport::map (p, lfo1, h.knob, lfoAmount);
}

// When the parameter tree takes the values set, as a host's message loop does now and then: never
// before the path, after the target's value is set and before the macro moves it, or while the
// macro holds the target where it moved it.
enum class Flush { never, beforeTheMove, whileHeld };
constexpr const char* flushNames[] { "", ", the tree flushed before the move", ", the tree flushed while held" };
const char* flushName (Flush flush) { return flushNames[(int) flush]; }

// The holder built as a player builds it: the editor's window is open for as long as the test asks,
// and for the editor's own macro while it moves.
void hold (Instance& instance, const Holder& h, bool window, Flush flush = Flush::never)
{
    auto& p = *instance.processor;
    wire (p, h);
    setPlain (p, h.target, h.own);
    if (window || h.mover == Mover::editor)
        instance.openEditor();
    processBlocks (instance, 4);
    if (flush == Flush::beforeTheMove)
        instance.flushTree();
    if (h.knob != nullptr)
        moveKnob (instance, h.knob, h.knobTo);
    if (flush == Flush::whileHeld)
        instance.flushTree();
    if (! window)
        instance.closeEditor();
}

// A project with the holder's mapping, its knob at a place and the target at a value (plain).
juce::ValueTree project (const Holder& h, float knob, float value)
{
    ZelnProcessor source;
    wire (source, h);
    if (h.knob != nullptr)
        setPlain (source, h.knob, knob);
    setPlain (source, h.target, value);
    return source.getFullState();
}

//==============================================================================
enum class Path { restoreSame, restoreNew, preset, loadDefault, loadInit };

const char* pathName (Path path)
{
    switch (path)
    {
        case Path::restoreSame: return "host restore into the same instance";
        case Path::restoreNew:  return "host restore into a new instance";
        case Path::preset:      return "preset";
        case Path::loadDefault: return "Load Default";
        case Path::loadInit:    return "Load Init";
    }
    return "";
}

bool takesAProject (Path path) { return path != Path::loadInit; }

// The path as the host or the player takes it. The editor's paths open the window for the
// gesture when it is closed, and close it again afterwards.
void take (Path path, Instance& instance, const juce::ValueTree& state)
{
    auto& p = *instance.processor;
    if (path == Path::restoreSame || path == Path::restoreNew)
    {
        testsupport::load (p, testsupport::chunkOf (state));
        settle();
        return;
    }

    const bool opened = instance.editor == nullptr;
    auto& e = opened ? instance.openEditor() : *instance.editor;
    if (path == Path::preset)
    {
        const auto file = ZelnProcessor::getPresetsDirectory().getChildFile (juce::String ("Bulk") + PresetLibrary::extension);
        file.getParentDirectory().createDirectory();
        const auto chunk = testsupport::chunkOf (state);
        file.replaceWithData (chunk.getData(), chunk.getSize());
        e.presetBrowser.show (p, e);
        e.presetBrowser.loadPreset (0);
        e.presetBrowser.hide();
        file.deleteFile();
    }
    else if (path == Path::loadDefault)
    {
        // Removed at once: every instance made afterwards would start from it.
        const auto file = Settings::getStartFile();
        file.getParentDirectory().createDirectory();
        file.replaceWithText (state.createXml()->toString());
        e.settings.getButton (Settings::loadDefaultRow).onClick();
        file.deleteFile();
    }
    else
    {
        e.settings.getButton (Settings::loadInitRow).onClick();
        // The init patch's oscillator is silent; the player picks the saw.
        e.oscShapeSelector.shape = WaveformSelector::saw;
        e.applyOscShape (WaveformSelector::saw);
        setPlain (p, "brickwallLimiter", 0.0f);
    }
    settle();
    if (opened)
        instance.closeEditor();
}

struct Row
{
    Path path;
    const Holder& holder;
    bool same;          // the path sets exactly what the holder plays
    bool window;
    Flush flush;
};

juce::String rowName (const Row& row)
{
    return juce::String (pathName (row.path)) + ", " + row.holder.name + " on " + row.holder.target
           + (row.same ? ", sets what plays" : ", sets another value") + flushName (row.flush)
           + (row.window ? ", window open: " : ", no window: ");
}

// One row: the failures it finds.
juce::StringArray runRow (const Row& row)
{
    juce::StringArray failures;
    const auto& h = row.holder;
    const auto name = rowName (row);
    auto fail = [&] (const juce::String& what) { failures.add (name + what); };

    Instance holding;
    hold (holding, h, row.window, row.flush);
    Instance reopened;
    auto* subject = &holding;
    if (row.path == Path::restoreNew)
    {
        // The project saved while the macro held, reopened in a new instance, which the next project replaces.
        if (row.window)
            reopened.openEditor();
        testsupport::load (*reopened.processor, testsupport::save (*holding.processor));
        processBlocks (reopened, 8);
        if (row.flush != Flush::never)
            reopened.flushTree();
        subject = &reopened;
    }
    auto& p = *subject->processor;

    const float before = played (p, h.target);
    const float value = ! takesAProject (row.path) ? parameter (p, h.target).convertFrom0to1 (parameter (p, h.target).getDefaultValue())
                        : row.same                 ? before
                                                   : otherValue (h.target);
    const bool exact = takesAProject (row.path) || h.mover != Mover::lfo;
    if (exact && row.same != (before == value))
        fail ("the row's case does not hold: " + juce::String (h.target) + " plays " + juce::String (before, 6)
              + ", the path sets " + juce::String (value, 6));
    const auto state = project (h, h.knobTo, value);

    Instance fresh;
    if (row.window)
        fresh.openEditor();
    take (row.path, *subject, state);
    take (row.path, fresh, state);

    // The host reads what the path set, every parameter as in the fresh instance.
    if (std::abs (hostValue (p, h.target) - parameter (p, h.target).convertTo0to1 (value)) > valueTolerance)
        fail ("the host reads " + juce::String (h.target) + " " + juce::String (parameter (p, h.target).convertFrom0to1 (hostValue (p, h.target)), 4)
              + ", not " + juce::String (value, 4));
    const auto read = hostValues (p);
    if (const auto differing = differingParameters (p, read, hostValues (*fresh.processor)); differing.isNotEmpty())
        fail ("the host reads other values than in a fresh instance: " + differing);
    // The window shows it: the target's knob and its face as in the fresh instance's window.
    if (row.window)
    {
        subject->tick();
        fresh.tick();
        const auto looks = shown (*subject->editor, h.target);
        const auto freshLooks = shown (*fresh.editor, h.target);
        if (looks == "no control" || looks != freshLooks)
            fail ("the window shows " + looks + ", in a fresh instance " + freshLooks);
    }
    const auto saved = testsupport::save (p);

    // It plays what the fresh instance plays.
    const auto chord = shortChord();
    const auto heard = renderChord (p, chord, subject->ticking());
    const auto freshHeard = renderChord (*fresh.processor, chord, fresh.ticking());
    if (const auto db = differenceDb (freshHeard, heard); db > sameDb)
        fail ("plays " + juce::String (db, 1) + " dB away from a fresh instance");
    if (played (p, h.target) != played (*fresh.processor, h.target))
        fail ("plays " + juce::String (h.target) + " " + juce::String (played (p, h.target), 4) + ", a fresh instance "
              + juce::String (played (*fresh.processor, h.target), 4));

    // Its next save reopens with the same values and the same sound.
    {
        Instance next;
        if (row.window)
            next.openEditor();
        testsupport::load (*next.processor, saved);
        settle();
        if (const auto differing = differingParameters (p, hostValues (*next.processor), read); differing.isNotEmpty())
            fail ("its save reopens with other values: " + differing);
        if (const auto db = differenceDb (heard, renderChord (*next.processor, chord, next.ticking())); db > sameDb)
            fail ("its save reopens " + juce::String (db, 1) + " dB away");
    }

    // The macro brought back to rest moves the target as in the fresh instance.
    if (h.knob != nullptr)
    {
        moveKnob (*subject, h.knob, 0.0f);
        moveKnob (fresh, h.knob, 0.0f);
        if (std::abs (played (p, h.target) - played (*fresh.processor, h.target)) > valueTolerance)
            fail ("back at rest " + juce::String (h.target) + " plays " + juce::String (played (p, h.target), 4)
                  + ", in a fresh instance " + juce::String (played (*fresh.processor, h.target), 4));
        if (const auto differing = differingParameters (p, hostValues (p), hostValues (*fresh.processor)); differing.isNotEmpty())
            fail ("back at rest the host reads other values than in a fresh instance: " + differing);
        const auto rested = renderChord (p, chord, subject->ticking());
        if (const auto db = differenceDb (renderChord (*fresh.processor, chord, fresh.ticking()), rested); db > sameDb)
            fail ("back at rest plays " + juce::String (db, 1) + " dB away from a fresh instance");
    }
    return failures;
}

//==============================================================================
// A write equal to what the Macro plays, where the Macro holds a parameter at the end of its range:
// the tree never hears of it, since the value that plays does not change. Whatever ends the hold,
// the next save stores what the host reads, and reopens playing what played.
enum class Write { moduleReset, hostWrite, editorDrag };
constexpr const char* writeNames[] { "the module's reset", "a host write", "a drag to the control's end" };
const char* writeName (Write write) { return writeNames[(int) write]; }

enum class HoldEnd { mappingRemoved, macroToRest, loadInit };
constexpr const char* endNames[] { "the mapping removed", "the Macro back to rest", "Load Init" };
const char* endName (HoldEnd end) { return endNames[(int) end]; }

struct SeamTarget
{
    const char* id;
    char module;        // the module whose despawn resets it; 0: none
    float own;          // plain, before the Macro moves it
    float macroTo;      // where the Macro goes: the target then plays an end of its range
};

const SeamTarget seamTargets[] {
    { "delayMix", ModuleCode::delay, 0.4f, -1.0f },
    { "chorusAmt", ModuleCode::chorus, 0.4f, -1.0f },
    { "glideTime", ModuleCode::mono, 0.4f, -1.0f },
    { "octaveShift", 0, 0.0f, 1.0f },
};

// The control shows what plays, the end the Macro holds it at: the player drags it away from there
// and back past the end, ticks and blocks between, as a hand drags.
void dragToEnd (Instance& instance, const SeamTarget& target)
{
    auto& e = *instance.editor;
    const bool stepper = juce::String (target.id) == "octaveShift";
    juce::Component* control = stepper ? static_cast<juce::Component*> (&e.octaveButton) : knobFor (e, target.id);
    ASSERT_NE (control, nullptr) << target.id;
    constexpr float away = 40.0f;             // pixels: a fifth of a knob's range, two steps of a stepper
    constexpr float pastTheEnd = 400.0f;      // more than any control's whole range
    const float towardsTheEnd = target.macroTo > 0.0f ? -1.0f : 1.0f;
    testsupport::MouseGesture gesture (*control, control->getLocalBounds().getCentre().toFloat());
    processBlocks (instance, Instance::ticksEvery);
    gesture.dragVerticallyTo (-towardsTheEnd * away);
    processBlocks (instance, Instance::ticksEvery);
    gesture.dragVerticallyTo (towardsTheEnd * pastTheEnd);
    processBlocks (instance, Instance::ticksEvery);
    gesture.release();
    processBlocks (instance, Instance::ticksEvery);
}

struct SeamRow
{
    const SeamTarget& target;
    Write write;
    HoldEnd end;
    Flush flush;
};

juce::StringArray runSeamRow (const SeamRow& row)
{
    juce::StringArray failures;
    const auto& t = row.target;
    const auto name = juce::String (t.id) + ", " + writeName (row.write) + ", " + endName (row.end) + flushName (row.flush) + ": ";
    auto fail = [&] (const juce::String& what) { failures.add (name + what); };

    Instance instance;
    auto& p = *instance.processor;
    auto& e = instance.openEditor();
    basePatch (p);
    if (t.module != 0)
        e.spawnModule (t.module, 0);
    setPlain (p, t.id, t.own);
    processBlocks (instance, 4);
    testsupport::map (p, ModulationRouter::macroSource, t.id, 1.0f);
    if (row.flush == Flush::beforeTheMove)
        instance.flushTree();
    moveKnob (instance, "macro1", t.macroTo);
    if (row.flush == Flush::whileHeld)
        instance.flushTree();

    const float end = played (p, t.id);
    switch (row.write)
    {
        case Write::moduleReset: e.despawnModule (t.module, 0); break;
        case Write::hostWrite:   setPlain (p, t.id, end); break;
        case Write::editorDrag:  dragToEnd (instance, t); break;
    }
    processBlocks (instance, 4);
    if (hostValue (p, t.id) != parameter (p, t.id).convertTo0to1 (end) || played (p, t.id) != end)
        fail ("the row's case does not hold: the host reads " + juce::String (hostValue (p, t.id), 6) + ", "
              + juce::String (played (p, t.id), 6) + " plays, the Macro played " + juce::String (end, 6));

    switch (row.end)
    {
        case HoldEnd::mappingRemoved:
            p.router.removeMapping (ModulationRouter::macroSource, ParamCache::slotForId (t.id));
            processBlocks (instance, 4);
            break;
        case HoldEnd::macroToRest: moveKnob (instance, "macro1", 0.0f); break;
        case HoldEnd::loadInit:    take (Path::loadInit, instance, {}); break;
    }
    processBlocks (instance, 4);

    for (const auto& fault : testsupport::reopenedSaveFaults (instance, t.id))
        fail (fault);
    return failures;
}

class BulkSet : public ::testing::Test
{
protected:
    TempHome home;
};

} // namespace

// "Load Init" under the Macro on "Gain" (amount 1, Gain 0.2), the Macro at rest or moved to 0.8,
// then the saw: the chord plays as after a fresh instance's "Load Init", the host reads and the
// Volume knob shows every default, and the next save stores them.
TEST_F (BulkSet, LoadInitUnderTheMacroGivesTheInitPatch)
{
    const auto chord = shortChord();
    for (const float knob : { 0.0f, 0.8f })
    {
        SCOPED_TRACE (knob);
        Instance held;
        hold (held, { "Macro on Gain", Mover::macro, "macro1", "gain", 0.2f, knob }, true);
        take (Path::loadInit, held, {});
        Instance fresh;
        fresh.openEditor();
        take (Path::loadInit, fresh, {});
        held.tick();
        fresh.tick();

        auto& p = *held.processor;
        EXPECT_EQ (hostValue (p, "gain"), parameter (p, "gain").getDefaultValue());
        EXPECT_EQ (differingParameters (p, hostValues (p), hostValues (*fresh.processor)), "");
        EXPECT_EQ (held.editor->volumeKnob.getValue(), fresh.editor->volumeKnob.getValue());
        EXPECT_NEAR (held.editor->volumeKnob.getValue(), parameter (p, "gain").getDefaultValue(), valueTolerance);
        // The Volume knob looks as in the fresh instance, pixel for pixel.
        const auto name = "load_init_under_macro_at_" + juce::String (knob, 1);
        const auto knobImage = testsupport::renderAndSave (held.editor->volumeKnob, name + "_volume");
        const auto freshKnobImage = testsupport::render (fresh.editor->volumeKnob);
        int differingPixels = 0;
        for (int y = 0; y < knobImage.getHeight(); ++y)
            for (int x = 0; x < knobImage.getWidth(); ++x)
                differingPixels += knobImage.getPixelAt (x, y) == freshKnobImage.getPixelAt (x, y) ? 0 : 1;
        EXPECT_EQ (differingPixels, 0);
        testsupport::writePng (testsupport::render (*held.editor), name);

        const auto saved = p.getFullState();
        const auto freshSaved = fresh.processor->getFullState();
        for (const auto& child : freshSaved)
            if (child.hasProperty ("id"))
                EXPECT_EQ (saved.getChildWithProperty ("id", child.getProperty ("id")).getProperty ("value").toString(),
                           child.getProperty ("value").toString())
                    << child.getProperty ("id").toString();

        const auto heard = renderChord (p, chord, held.ticking());
        const auto freshHeard = renderChord (*fresh.processor, chord, fresh.ticking());
        std::cout << "[ load init ] Macro at " << knob << ": " << juce::String (rmsDbfs (heard), 1) << " dBFS, a fresh instance "
                  << juce::String (rmsDbfs (freshHeard), 1) << " dBFS" << std::endl;
        EXPECT_LT (differenceDb (freshHeard, heard), sameDb);
    }
}

// A project restored, or loaded as a preset, while the Macro holds a parameter at exactly the value
// the project stores: the host reads the stored value, a later move of the Macro plays as in a
// fresh instance that loaded the same project, and the next save reopens with the stored value.
TEST_F (BulkSet, TheMacroHoldingTheStoredValueLeavesTheStoredValue)
{
    struct Case
    {
        Holder holder;
        float stored;
    };
    const Case cases[] {
        { { "Gain at +1", Mover::macro, "macro1", "gain", 0.2f, 1.0f }, 1.0f },
        { { "Cutoff at +1", Mover::macro, "macro1", "filterCutoff", 0.3f, 1.0f }, 1.0f },
        { { "Delay Mix at -1", Mover::macro, "macro1", "delayMix", 0.5f, -1.0f }, 0.0f },
    };
    // The Macro source also modulates its targets by its own value: a small move keeps every case
    // below the end of its knob, where each one is heard.
    constexpr float laterMove = 0.25f;
    const auto chord = shortChord();

    for (const auto& c : cases)
        for (const auto path : { Path::restoreSame, Path::preset })
        {
            const auto& h = c.holder;
            SCOPED_TRACE (juce::String (h.name) + ", " + pathName (path));
            Instance held;
            hold (held, h, false);
            auto& p = *held.processor;
            ASSERT_EQ (played (p, h.target), c.stored);

            const auto state = project (h, 0.0f, c.stored);
            take (path, held, state);
            Instance fresh;
            take (path, fresh, state);
            EXPECT_EQ (hostValue (p, h.target), parameter (p, h.target).convertTo0to1 (c.stored));

            {
                Instance reopened;
                testsupport::load (*reopened.processor, testsupport::save (p));
                EXPECT_EQ (hostValue (*reopened.processor, h.target), parameter (p, h.target).convertTo0to1 (c.stored));
            }

            moveKnob (held, "macro1", laterMove);
            moveKnob (fresh, "macro1", laterMove);
            const auto heard = renderChord (p, chord);
            const auto freshHeard = renderChord (*fresh.processor, chord);
            std::cout << "[ held at the stored value ] " << h.name << ", " << pathName (path) << ": Macro at " << laterMove << " plays "
                      << juce::String (rmsDbfs (heard), 1) << " dBFS, a fresh instance " << juce::String (rmsDbfs (freshHeard), 1)
                      << " dBFS" << std::endl;
            EXPECT_LT (differenceDb (freshHeard, heard), sameDb);
        }
}

// One path under every holder, with the tree flushed at each step where a host may flush it.
void everyHolderLeavesWhatThePathSet (Path path)
{
    int rows = 0, failingRows = 0;
    juce::StringArray failures;
    for (const auto& pair : holders)
        for (const bool same : { true, false })
            for (const auto flush : { Flush::never, Flush::beforeTheMove, Flush::whileHeld })
                for (const bool window : { false, true })
                {
                    ++rows;
                    const auto found = runRow ({ path, same ? pair.same : pair.other, same, window, flush });
                    failingRows += found.isEmpty() ? 0 : 1;
                    failures.addArray (found);
                }
    std::cout << "[ bulk set ] " << pathName (path) << ": " << rows << " rows, " << failingRows << " failing, "
              << failures.size() << " failures" << std::endl;
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

TEST_F (BulkSet, HostRestoreIntoTheSameInstanceUnderEveryHolderLeavesWhatItSet)
{
    everyHolderLeavesWhatThePathSet (Path::restoreSame);
}

TEST_F (BulkSet, HostRestoreIntoANewInstanceUnderEveryHolderLeavesWhatItSet)
{
    everyHolderLeavesWhatThePathSet (Path::restoreNew);
}

TEST_F (BulkSet, PresetUnderEveryHolderLeavesWhatItSet)
{
    everyHolderLeavesWhatThePathSet (Path::preset);
}

TEST_F (BulkSet, LoadDefaultUnderEveryHolderLeavesWhatItSet)
{
    everyHolderLeavesWhatThePathSet (Path::loadDefault);
}

TEST_F (BulkSet, LoadInitUnderEveryHolderLeavesWhatItSet)
{
    everyHolderLeavesWhatThePathSet (Path::loadInit);
}

TEST_F (BulkSet, AWriteEqualToWhatTheMacroPlaysIsWhatTheSaveStores)
{
    int rows = 0, failingRows = 0;
    juce::StringArray failures;
    for (const auto& target : seamTargets)
        for (const auto write : { Write::moduleReset, Write::hostWrite, Write::editorDrag })
            for (const auto end : { HoldEnd::mappingRemoved, HoldEnd::macroToRest, HoldEnd::loadInit })
                for (const auto flush : { Flush::never, Flush::beforeTheMove, Flush::whileHeld })
                {
                    if (write == Write::moduleReset && target.module == 0)
                        continue;
                    ++rows;
                    const auto found = runSeamRow ({ target, write, end, flush });
                    failingRows += found.isEmpty() ? 0 : 1;
                    failures.addArray (found);
                }
    std::cout << "[ write under the Macro ] " << rows << " rows, " << failingRows << " failing, " << failures.size()
              << " failures" << std::endl;
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

// The Delay in the rack with Mix 0.5, the tree flushed, the Macro on Delay Mix taken down to -1 by the
// host, so that Mix plays 0; then "Load Init", whose despawn of the Delay resets Mix to 0 before the
// defaults. The host reads 0, the tree holds 0, and the save reopens reading and playing 0.
TEST_F (BulkSet, LoadInitAfterTheMacroPlayedTheResetSavesWhatTheHostReads)
{
    Instance instance;
    auto& p = *instance.processor;
    auto& e = instance.openEditor();
    basePatch (p);
    e.spawnModule (ModuleCode::delay, 0);
    setPlain (p, "delayMix", 0.5f);
    processBlocks (instance, 4);
    instance.flushTree();
    testsupport::map (p, ModulationRouter::macroSource, "delayMix", 1.0f);
    moveKnob (instance, "macro1", -1.0f);
    ASSERT_EQ (played (p, "delayMix"), 0.0f);

    take (Path::loadInit, instance, {});
    EXPECT_EQ (hostValue (p, "delayMix"), 0.0f);
    EXPECT_EQ (played (p, "delayMix"), 0.0f);
    EXPECT_EQ ((float) p.apvts.copyState().getChildWithProperty ("id", "delayMix").getProperty ("value"), 0.0f);

    const auto saved = testsupport::save (p);
    const auto chord = shortChord();
    const auto heard = renderChord (p, chord, instance.ticking());
    Instance reopened;
    reopen (reopened, saved);
    EXPECT_EQ (hostValue (*reopened.processor, "delayMix"), 0.0f);
    EXPECT_EQ (played (*reopened.processor, "delayMix"), 0.0f);
    EXPECT_LT (differenceDb (heard, renderChord (*reopened.processor, chord, reopened.ticking())), sameDb);
}

} // namespace BulkSetTests
