#include "EditorFixture.h"
#include "controls/KnobGeometry.h"
#include "editor/RackState.h"
#include "editor/modules/EnvelopeModule.h"
#include "editor/modules/ExtraOscModule.h"
#include "editor/modules/LooperModule.h"
#include "editor/modules/SourceModule.h"
#include "editor/modules/StepSeqModule.h"
#include "support/MouseEvents.h"

namespace HostFollowTests
{

// Host changes reaching the controls of an open editor: every knob that writes a parameter
// shows what the host set at the next tick, whatever the knob's own range, and a small drag
// goes on from there.

namespace
{
// The parameters the host hears of, in order, by index.
struct HostLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::vector<int> changed;
};

juce::Point<float> dialCentre (const KnobController& knob)
{
    const auto dial = KnobGeometry::forBounds ((float) knob.getWidth(), (float) knob.getHeight(),
                                               (float) knob.knob.drawnStripHeight());
    return { dial.centreX, dial.centreY };
}

// A small turn of the knob by hand: press on the dial, move a few pixels, let go.
void nudge (KnobController& knob, float pixels)
{
    testsupport::MouseGesture drag (knob, dialCentre (knob));
    drag.dragVerticallyTo (pixels);
    drag.release();
}

void collectKnobs (juce::Component& parent, std::vector<KnobController*>& knobs)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* knob = dynamic_cast<KnobController*> (child))
            knobs.push_back (knob);
        collectKnobs (*child, knobs);
    }
}

// A knob shown on screen and the parameter its drags write.
struct BoundControl
{
    KnobController* knob;
    juce::RangedAudioParameter* parameter;
    juce::String name() const { return knob->knob.name + " (" + parameter->paramID + ")"; }
};

constexpr float nudgePixels = 6.0f;
} // namespace

class HostFollow : public EditorFixture
{
protected:
    // The knob modules as a user spawns them, LFO 3 and ENV 3 among them.
    ZelnEditor& openWithEveryKnobModule()
    {
        auto& e = openAndTick();
        e.setSize (1800, 1000);
        for (char code : { ModuleCode::lfo, ModuleCode::envelope, ModuleCode::extraOsc, ModuleCode::stepSeq,
                           ModuleCode::waveFollower, ModuleCode::motionRecorder, ModuleCode::macro, ModuleCode::action,
                           ModuleCode::delay, ModuleCode::chorus, ModuleCode::reverb, ModuleCode::saturator,
                           ModuleCode::extraFilter, ModuleCode::mainVol, ModuleCode::looper, ModuleCode::magZoom,
                           ModuleCode::macroMacro, ModuleCode::absolute, ModuleCode::sources[0], ModuleCode::mono,
                           ModuleCode::voices })
            e.spawnModule (code, -1);
        tick();
        return e;
    }

    // One turn of the editor's timers: its own tick and the envelope strips' refresh.
    void tick()
    {
        editor->timerCallback();
        editor->env1Strip.tick();
        editor->env2Strip.tick();
        for (auto& strip : editor->modules.get<EnvelopeModule>().strips)
            if (strip != nullptr)
                strip->tick();
    }

    // Every knob on screen that writes a parameter, found by turning it and listening as the host.
    std::vector<BoundControl> boundControls()
    {
        std::vector<KnobController*> knobs;
        collectKnobs (*editor, knobs);
        std::vector<BoundControl> bound;
        HostLog log;
        processor->addListener (&log);
        for (auto* knob : knobs)
        {
            if (! knob->isShowing())
                continue;
            log.changed.clear();
            nudge (*knob, -nudgePixels);
            if (log.changed.empty())
                nudge (*knob, nudgePixels);
            if (log.changed.empty())
                continue;
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[log.changed.front()]);
            if (p != nullptr)
                bound.push_back ({ knob, p });
        }
        processor->removeListener (&log);
        return bound;
    }

    // A parameter's value as the blocks play it: its raw value, which the Macro's grab moves.
    float played (const juce::String& id)
    {
        return processor->apvts.getParameter (id)->convertTo0to1 (processor->apvts.getRawParameterValue (id)->load());
    }
};

// Set from the host while the editor is open, each parameter shows on its knob at the next tick,
// and a small drag moves on from the host's value instead of from where the knob stood.
TEST_F (HostFollow, EveryBoundKnobShowsTheHostsValueAndADragGoesOnFromIt)
{
    openWithEveryKnobModule();
    const auto controls = boundControls();
    ASSERT_GT (controls.size(), 100u);

    juce::StringArray notShown, jumped;
    for (const auto& c : controls)
    {
        tick();
        const float before = c.parameter->getValue();
        c.parameter->setValueNotifyingHost (before < 0.5f ? before + 0.35f : before - 0.35f);
        const float host = c.parameter->getValue();
        ASSERT_GT (std::abs (host - before), 0.05f) << c.name();

        tick();
        if (std::abs (c.knob->getNormalised() - (double) host) > 1.0e-3)
            notShown.add (c.name() + " shows " + juce::String (c.knob->getNormalised(), 3) + " for "
                          + juce::String (host, 3));

        nudge (*c.knob, -nudgePixels);
        if (std::abs (c.parameter->getValue() - host) > 0.1f)
            jumped.add (c.name() + " went from " + juce::String (host, 3) + " to "
                        + juce::String (c.parameter->getValue(), 3));
    }

    std::cout << "[ host follow ] " << controls.size() << " bound knobs, " << notShown.size() << " not shown, "
              << jumped.size() << " jumped" << std::endl;
    EXPECT_TRUE (notShown.isEmpty()) << notShown.joinIntoString ("\n");
    EXPECT_TRUE (jumped.isEmpty()) << jumped.joinIntoString ("\n");
}

// The knobs bound outside the common binding, spawned modules' among them, are in the table.
TEST_F (HostFollow, TheTableHoldsTheKnobsBoundOutsideTheCommonBinding)
{
    openWithEveryKnobModule();
    juce::StringArray ids;
    for (const auto& c : boundControls())
        ids.add (c.parameter->paramID);
    for (const auto* id : { "lfo1Speed", "lfo2Depth", "lfo3Phase", "lfo3Exp", "envDepth", "envDepth2", "envDepth3",
                            "attack3", "macro1", "extraOsc1Detune" })
        EXPECT_TRUE (ids.contains (id)) << id;
}

// Switches, steppers and choosers that write a parameter show the host's value at the next tick,
// after the block that carries it.
TEST_F (HostFollow, EveryBoundSwitchAndStepperShowsTheHostsValue)
{
    auto& e = openWithEveryKnobModule();
    setPlain ("mag0_exists", 1.0f); // a magnet's slot shows its switches only while the magnet exists
    prepareAndProcessBlock();
    using Shown = std::function<juce::String()>;
    const auto number = [] (std::function<double()> value) -> Shown
    { return [value] { return juce::String (value()); }; };
    const auto toggle = [number] (juce::Button& b) { return number ([&b] { return b.getToggleState() ? 1.0 : 0.0; }); };
    const auto flag = [number] (const bool& on) { return number ([&on] { return on ? 1.0 : 0.0; }); };
    const auto caption = [] (juce::Button& b) -> Shown { return [&b] { return b.getButtonText(); }; };
    auto& osc = e.modules.get<ExtraOscModule>().oscs[0];
    auto& steps = e.modules.get<StepSeqModule>();
    auto& looper = e.modules.get<LooperModule>().looper;
    auto& slot = e.slotButtons[0];
    struct Case
    {
        juce::String id;
        float plain;
        Shown shown;
        juce::String expected {}; // empty: the plain value itself
    };
    std::vector<Case> cases {
        { "octaveShift", 2.0f, number ([&e] { return e.octaveButton.getValue(); }) },
        { "autoZoomEnabled", 1.0f, toggle (e.autoZoomButton) },
        { "magnetsPaused", 1.0f, toggle (e.pauseButton) },
        { "actionEnabled", 1.0f, toggle (e.actionButton) },
        { "oscShape", 2.0f, number ([&e] { return e.oscShapeSelector.shape; }) },
        { "eoShape0", 5.0f, number ([&osc] { return osc.shapeSelector.shape; }) },
        { "eoOctave0", -2.0f, number ([&osc] { return osc.octaveButton.getValue(); }) },
        { "env1Adr", 1.0f, flag (e.env1Strip.graph.adrMode) },
        { "env2Adr", 1.0f, flag (e.env2Strip.graph.adrMode) },
        { "stepSeqRetrig", 1.0f, toggle (steps.buttons[0].retrigButton) },
        { "stepSeqPerNote", 1.0f, toggle (steps.buttons[0].perNoteButton) },
        { "stepSeqNoteSyncBeat", 1.0f, caption (steps.buttons[0].noteSyncButton), "1/4" },
        { "stepSeqStepCount", 5.0f, caption (steps.buttons[0].stepCountButton), "*5" },
        { "sourceType1", 5.0f, number ([&e] { return (int) e.modules.get<SourceModule>().devices[0].source; }) },
        { "looperNoteRetrig", 1.0f, toggle (looper.ctrlButtons[MagnetLooper::retrigButton]) },
        { "looperPingPong", 1.0f, toggle (looper.ctrlButtons[MagnetLooper::backwardButton]) },
        { "looperBarLength", 16.0f, caption (looper.ctrlButtons[MagnetLooper::barLengthButton]), "1" },
        { "mag0_distortType", 3.0f, caption (e.fxTypeButton), "Random" },
        { "mag0_muted", 1.0f, flag (slot.muted) },
        { "mag0_anchored", 1.0f, flag (slot.anchored) },
        { "mag0_reversed", 1.0f, flag (slot.reversed) },
        { "mag0_parked", 1.0f, flag (slot.parked) },
        { "mag0_cluster", 1.0f, number ([&slot] { return slot.group; }) },
    };
    // The selected magnet's travel switches show on its own toggles and on the all-magnets row alike.
    const std::pair<const char*, float> travel[] { { "_speedLR", 0.0f }, { "_speedDU", 1.0f }, { "_openLR", 1.0f },
                                                   { "_openDU", 1.0f } };
    for (int i = 0; i < (int) std::size (travel); ++i)
        cases.push_back ({ juce::String ("mag0") + travel[i].first, travel[i].second,
                           number ([&e, i]
                                   {
                                       return (e.travelGroup.getButton (i)->getToggleState()
                                               + e.globalTravelGroup.getButton (i)->getToggleState()) / 2.0;
                                   }) });
    for (int lfo = 1; lfo <= 3; ++lfo)
    {
        auto& strip = e.lfoStrip (lfo);
        const auto id = "lfo" + juce::String (lfo);
        cases.push_back ({ id + "Retrig", 1.0f, toggle (strip.buttons.retrigButton) });
        cases.push_back ({ id + "PerVoice", 1.0f, toggle (strip.buttons.perVoiceButton) });
        cases.push_back ({ id + "Waveform", 3.0f, number ([&strip] { return strip.display.waveform; }) });
        cases.push_back ({ "lfoBeatMult" + juce::String (lfo - 1), 1.0f, caption (strip.buttons.noteSyncButton), "1/4" });
    }

    juce::StringArray notShown;
    for (const auto& c : cases)
    {
        auto* p = processor->apvts.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        const auto expected = c.expected.isEmpty() ? juce::String ((double) c.plain) : c.expected;
        ASSERT_NE (c.shown(), expected) << c.id << ": the case must change what the control shows";
        p->setValueNotifyingHost (p->convertTo0to1 (c.plain));
        processBlocks (1);
        tick();
        if (c.shown() != expected)
            notShown.add (c.id + " shows " + c.shown() + " for " + expected);
    }
    std::cout << "[ host follow ] " << cases.size() << " switches and steppers, " << notShown.size() << " not shown"
              << std::endl;
    EXPECT_TRUE (notShown.isEmpty()) << notShown.joinIntoString ("\n");

    // The per-voice button is there to see exactly while Retrig is on.
    EXPECT_TRUE (e.lfoStrip (2).buttons.perVoiceButton.isVisible());
    processor->apvts.getParameter ("lfo2Retrig")->setValueNotifyingHost (0.0f);
    tick();
    EXPECT_FALSE (e.lfoStrip (2).buttons.perVoiceButton.isVisible());
}

// While the hand holds a knob, what moves its parameter otherwise waits: the host's changes, and
// the selected magnet's place as the blocks play it under the Left/Right and Down/Up knobs. Once
// the hand lets go the knob shows it.
TEST_F (HostFollow, AKnobBeingDraggedIsLeftToTheHand)
{
    auto& e = openWithEveryKnobModule();
    testsupport::placeMagnet (*processor, 0, 0.5f, 0.5f);
    e.selectMagnet (0);
    tick();
    struct Row
    {
        const char* name;
        KnobController& knob;
        const char* id;
        bool movedByTheBlocks;  // else by the host
    };
    const Row rows[] { { "LFO 1 Speed", e.lfoStrip (1).speedKnob, "lfo1Speed", false },
                       { "Left/Right", e.magnetKnobs[ZelnEditor::leftRight], "magLeftRight0", true },
                       { "Left/Right", e.magnetKnobs[ZelnEditor::leftRight], "magLeftRight0", false },
                       { "Down/Up", e.magnetKnobs[ZelnEditor::downUp], "magUpDown0", true } };
    for (const auto& row : rows)
    {
        auto* p = processor->apvts.getParameter (row.id);
        testsupport::MouseGesture drag (row.knob, dialCentre (row.knob));
        drag.dragVerticallyTo (-2.0f);
        const auto held = row.knob.getValue();
        const float elsewhere = held < 0.5 ? 0.9f : 0.1f;
        const auto moveOtherwise = [&]
        {
            if (row.movedByTheBlocks)
                processor->apvts.getRawParameterValue (row.id)->store (p->convertFrom0to1 (elsewhere));
            else
                p->setValueNotifyingHost (elsewhere);
        };
        moveOtherwise();
        tick();
        EXPECT_EQ (row.knob.getValue(), held) << row.name << (row.movedByTheBlocks ? " by the blocks" : " by the host");

        drag.release();
        moveOtherwise();
        tick();
        EXPECT_NEAR (row.knob.getNormalised(), elsewhere, 1.0e-3) << row.name;
    }
}

// A Macro mapping on a knob, with the Macro at rest and moved since its grab took hold: the host's
// value is what the blocks play and what the knob shows at the next tick, and a small drag goes on
// from it. The Macro grabs the first two envelopes' knobs and "Cutoff"; it modulates ENV 3's.
TEST_F (HostFollow, KnobsUnderAMacroMappingShowTheHostsValueAndADragGoesOnFromIt)
{
    prepareAndProcessBlock();
    auto& e = openWithEveryKnobModule();
    auto& env3 = *e.modules.get<EnvelopeModule>().strips[0];
    ASSERT_TRUE (env3.attackKnob.isShowing());
    struct Row
    {
        const char* name;
        KnobController& knob;
        const char* id;
    };
    const Row rows[] { { "ENV 1 Attack", e.env1Strip.attackKnob, "attack" },
                       { "ENV 1 Decay", e.env1Strip.decayKnob, "decay" },
                       { "ENV 1 Release", e.env1Strip.releaseKnob, "release" },
                       { "Sustain 2", e.env2Strip.sustainKnob, "sustain2" },
                       { "ENV 3 Attack", env3.attackKnob, "attack3" },
                       { "ENV 3 Sustain", env3.sustainKnob, "sustain3" },
                       { "Cutoff", e.filterCutoffKnob, "filterCutoff" } };
    constexpr float takesHold = 0.3f, moved = 0.6f, mappingAmount = 0.5f;

    juce::StringArray failures;
    for (const float macro : { 0.0f, moved })
        for (const auto& row : rows)
        {
            const auto name = juce::String (row.name) + (macro == 0.0f ? " (Macro at rest)" : " (Macro moved)");
            const int slot = row.knob.assign.targetSlot;
            processor->router.addMapping (ModulationRouter::macroSource, slot, mappingAmount);
            if (macro != 0.0f)
            {
                setPlain ("macro1", takesHold);
                processBlocks (2);
            }
            setPlain ("macro1", macro);
            processBlocks (2);
            tick();

            auto* p = processor->apvts.getParameter (row.id);
            const float host = played (row.id) < 0.5f ? 0.8f : 0.25f;
            p->setValueNotifyingHost (host);
            processBlocks (1);
            tick();
            if (std::abs (played (row.id) - host) > 1.0e-4f || std::abs (row.knob.getNormalised() - host) > 1.0e-3)
                failures.add (name + ": the host wrote " + juce::String (host, 3) + ", the blocks play "
                              + juce::String (played (row.id), 3) + ", the knob shows "
                              + juce::String (row.knob.getNormalised(), 3));

            nudge (row.knob, -nudgePixels);
            processBlocks (1);
            const float touched = p->getValue();
            if (touched <= host || touched - host > 0.1f || std::abs (played (row.id) - touched) > 1.0e-4f)
                failures.add (name + ": a drag from " + juce::String (host, 3) + " wrote " + juce::String (touched, 3)
                              + ", the blocks play " + juce::String (played (row.id), 3));
            tick();
            if (std::abs (row.knob.getNormalised() - touched) > 1.0e-3)
                failures.add (name + ": after the drag the tick shows " + juce::String (row.knob.getNormalised(), 3)
                              + ", not the " + juce::String (touched, 3) + " it wrote");

            processor->router.clearMappingsForParam (slot);
            setPlain ("macro1", 0.0f);
            processBlocks (2);
            tick();
        }
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

// The selected magnet's knobs under their Mag Macros, each macro driven by an LFO (at rest and moved)
// or by the editor (moved less than a second ago, before it settles): the host's value is what the
// blocks play and what the knob shows at the next tick, and a small drag goes on from it.
TEST_F (HostFollow, MagnetKnobsUnderAMagnetMacroShowTheHostsValueAndADragGoesOnFromIt)
{
    prepareAndProcessBlock();
    auto& e = openWithEveryKnobModule();
    testsupport::placeMagnet (*processor, 0, 0.5f, 0.5f);
    e.selectMagnet (0);
    // The window's two clocks: the tick, and the waveform screen's, whose frames have the display
    // voice read the magnets' values as the blocks play them.
    const auto clocks = [&]
    {
        tick();
        e.waveformScreen.timerCallback();
    };
    clocks();
    constexpr int lfo1 = 2;
    constexpr float takesHold = 0.3f, moved = 0.6f;
    enum class Driver { lfo, editor };
    struct Case
    {
        Driver driver;
        float macro;
        const char* name;
    };
    const Case cases[] { { Driver::lfo, 0.0f, " (LFO, macro at rest)" }, { Driver::lfo, moved, " (LFO, macro moved)" },
                         { Driver::editor, moved, " (editor, macro moved)" } };

    juce::StringArray failures;
    int rows = 0;
    for (const auto& c : cases)
        for (int i = 0; i < ZelnEditor::numMagnetProperties; ++i)
        {
            auto& macro = processor->magMacros[(size_t) i];
            const auto id = juce::String (macro.magnetParamBase) + "0";
            auto& knob = e.magnetKnobs[(size_t) i];
            const auto name = id + c.name;
            const int macroSlot = ParamCache::slotForId (macro.macroParamId);
            ++rows;
            if (c.driver == Driver::lfo)
                processor->router.addMapping (lfo1, macroSlot, 0.5f);
            processBlocks (2);
            clocks();
            for (const float v : { takesHold, c.macro })
                if (c.macro != 0.0f)
                {
                    setPlain (macro.macroParamId, v);
                    processBlocks (2);
                    clocks();
                }

            auto* p = processor->apvts.getParameter (id);
            const float host = played (id) < 0.5f ? 0.8f : 0.25f;
            p->setValueNotifyingHost (host);
            processBlocks (1);
            clocks();
            if (std::abs (played (id) - host) > 1.0e-4f || std::abs (knob.getNormalised() - host) > 1.0e-3)
                failures.add (name + ": the host wrote " + juce::String (host, 3) + ", the blocks play "
                              + juce::String (played (id), 3) + ", the knob shows " + juce::String (knob.getNormalised(), 3));

            nudge (knob, -nudgePixels);
            processBlocks (1);
            clocks();
            const float touched = p->getValue();
            if (touched <= host || touched - host > 0.1f || std::abs (played (id) - touched) > 1.0e-4f
                || std::abs (knob.getNormalised() - touched) > 1.0e-3)
                failures.add (name + ": a drag from " + juce::String (host, 3) + " wrote " + juce::String (touched, 3)
                              + ", the blocks play " + juce::String (played (id), 3) + ", the knob shows "
                              + juce::String (knob.getNormalised(), 3));

            processor->router.clearMappingsForParam (macroSlot);
            setPlain (macro.macroParamId, 0.0f);
            processBlocks (2);
            clocks();
        }
    std::cout << "[ host follow ] " << rows << " magnet knobs under a Mag Macro, " << failures.size() << " failures"
              << std::endl;
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

// While an envelope's graph is dragged it writes the strip's knobs itself: the host's changes wait,
// as for a knob in the hand, and show once the graph is let go.
TEST_F (HostFollow, AnEnvelopeGraphBeingDraggedKeepsItsKnobs)
{
    auto& e = openWithEveryKnobModule();
    auto& graph = e.env1Strip.graph;
    juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    juce::Graphics g (image);
    graph.paint (g);    // the column is where the last paint put it

    const auto at = graph.sustainArea.getCentre();
    testsupport::MouseGesture drag (graph, at);
    drag.dragTo (at.translated (10.0f, 10.0f));
    const auto held = e.env1Strip.attackKnob.getValue();
    auto* attack = processor->apvts.getParameter ("attack");
    attack->setValueNotifyingHost (held < 0.5 ? 0.9f : 0.1f);
    tick();
    EXPECT_EQ (e.env1Strip.attackKnob.getValue(), held);

    drag.release();
    tick();
    EXPECT_NEAR (e.env1Strip.attackKnob.getNormalised(), attack->getValue(), 1.0e-3);
}

} // namespace HostFollowTests
