/*
 * Tests the editor's modulation controls against a live processor: a test opens the editor through
 * the fixture, calls a control's callback or mouse handler directly, then reads the result from
 * the router, the parameter tree, the engine's LFOs or the control itself. Changes meant for the
 * audio engine show up only after another block has been processed, so those tests call
 * processOne() between the action and the check. Colour pop-ups go through one shared launcher,
 * which the fixture replaces for the length of a test so that a pop-up is caught and counted
 * instead of shown. Several tests use numeric source, slot and menu ids on purpose, which ties
 * them to the wiring order of the modules.
 */
#include "EditorFixture.h"
#include "controls/ColourPicker.h"
#include "editor/StepSeqParameters.h"
#include "engine/SynthVoice.h"
#include "editor/KnobBindings.h"
#include "processor/DebugLog.h"
#include "support/MouseEvents.h"
#include "support/Render.h"
#include "editor/modules/StepSeqModule.h"
#include "editor/modules/EnvelopeModule.h"

namespace ModulationModulesTests
{

// The LFO, envelope and step-sequencer modules: assign toggles, the LFOs' note sync
// through the processor's hand-over, the envelopes' group assign, the sequencers'
// menus and button row, their colours, and right-clicks that must not click.

namespace
{
// Reads the colour for the untoggled state only, so the answer does not depend on whether the
// button is currently on.
juce::Colour textColourOf (const SlotButton& b) { return b.findColour (juce::TextButton::textColourOffId); }
} // namespace

// Adds pop-up capture and short parameter and mouse helpers to the editor fixture. Tests compare
// the pop-up count before and after an action, and look at the captured component when its type
// matters.
class ModulationModules : public EditorFixture
{
protected:
    void SetUp() override
    {
        // The launcher is shared by all pickers and this lambda holds the fixture's pointer, so it
        // must not outlive the fixture; TearDown clears it. The target area and parent are ignored
        // because nothing is put on screen.
        ColourPicker::launcher = [this] (std::unique_ptr<juce::Component> c, juce::Rectangle<int>, juce::Component*)
        {
            // Taking ownership here destroys the previously caught pop-up, so only the latest one
            // can be inspected, while the counter keeps the total.
            popup = std::move (c);
            ++popups;
        };
    }

    void TearDown() override
    {
        // The caught component is destroyed before the base fixture takes down what it set up, and
        // the launcher is emptied so that no later test calls into a dead fixture.
        popup.reset();
        ColourPicker::launcher = nullptr;
        EditorFixture::TearDown();
    }

    // One more block, without a new prepare.
    void processOne()
    {
        // The MIDI buffer is empty, so the block starts no notes; it only gives the processor a
        // chance to pick up changes made since the last one.
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    // Gives the value in the parameter's own units, while normalised() gives the host's 0 to 1
    // value. Both dereference the lookup directly, so the id must exist.
    float plain (const juce::String& id) { return processor->apvts.getRawParameterValue (id)->load(); }
    float normalised (const juce::String& id) { return processor->apvts.getParameter (id)->getValue(); }

    // Takes a value in the parameter's own units and converts it through the parameter's range,
    // since the host notification expects 0 to 1.
    void setPlain (const juce::String& id, float value)
    {
        auto* p = processor->apvts.getParameter (id);
        // A failed assertion leaves this helper only; the calling test carries on with the
        // parameter unchanged.
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    int slotOf (const juce::String& id) { return KnobBindings::targetSlot (processor->paramCache, id); }

    // The mapping of a source on a slot, or 0 when there is none.
    float amountOf (int source, int slot)
    {
        // A slot may have no table at all, and entries can be inactive, so every position is
        // looked at until an active one matches. An active mapping with amount 0 reads the same as
        // no mapping.
        if (const auto* table = processor->router.getMappings (slot))
            for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
                if (const auto m = (*table)[i]; m.active && m.source == source)
                    return m.amount;
        return 0.0f;
    }

    // A press and release on one button, straight to the control as JUCE delivers them; with
    // dragged, a drag in between (a real pointer over the button, which the test has not, is
    // only needed for the drag to press a button).
    static void click (juce::Component& c, juce::ModifierKeys mods, bool dragged = false)
    {
        // Press, drag and release share one point, so the drag is told apart by the event's flag
        // and not by distance.
        const juce::Point<float> at { 2.0f, 2.0f };
        c.mouseDown (testsupport::mouseEvent (c, at, at, mods));
        if (dragged)
            c.mouseDrag (testsupport::mouseEvent (c, at, at, mods, 1, true));
        c.mouseUp (testsupport::mouseEvent (c, at, at, mods, 1, dragged));
    }

    // The same press as the row hears it through its mouse listener.
    static void pressSeenByRow (juce::Component& row, juce::Component& button, juce::ModifierKeys mods)
    {
        // Calling a component's mouseDown directly bypasses its mouse listeners, so click() never
        // reaches the row. The event here still names the button as its component, which is how
        // the row would receive it from JUCE.
        const juce::Point<float> at { 2.0f, 2.0f };
        row.mouseDown (testsupport::mouseEvent (button, at, at, mods));
    }

    std::unique_ptr<juce::Component> popup;
    int popups = 0;
};

//==============================================================================
TEST_F (ModulationModules, WiringTablesGiveSourcesSlotsAndColours)
{
    auto& e = open();
    auto& router = processor->router;

    // The numbers follow a pattern except for the first source: LFO 1 is source 2, while LFO 2 is
    // 5 and LFO 8 is 11. Each LFO takes four slots, so LFO 8 starts at 27 + 7 * 4 = 55, and each
    // turns the hue by 0.08, so LFO 8 is at 7 * 0.08 = 0.56.
    struct LfoCase { int lfo, source, firstSlot; juce::Colour colour; };
    const juce::Colour base (0xFF42A5F5);
    for (const auto& c : { LfoCase { 1, 2, 27, base }, LfoCase { 2, 5, 31, base.withRotatedHue (0.08f) },
                           LfoCase { 8, 11, 55, base.withRotatedHue (0.56f) } })
    {
        auto& strip = e.lfoStrip (c.lfo);
        // The array order is the slot order: for LFO 2, speed is 31, depth 32, phase 33 and exp
        // 34.
        const std::array<KnobController*, 4> knobs { &strip.speedKnob, &strip.depthKnob, &strip.phaseKnob, &strip.expKnob };
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (knobs[(size_t) k]->assign.targetSlot, c.firstSlot + k) << "LFO " << c.lfo;
        EXPECT_EQ (router.getSourceColour (c.source), c.colour) << "LFO " << c.lfo;
        strip.display.onClick();
        EXPECT_EQ (router.assignSource, c.source) << "LFO " << c.lfo;
        // Disarms before the next round, because the click is a toggle that depends on what is
        // armed.
        e.leaveAssignMode();
    }

    // A firstSlot of -1 means that the attack knob's slot is not checked for that strip.
    struct EnvCase { EnvStrip* strip; int source, firstSlot; juce::uint32 colour; };
    for (const auto& c : { EnvCase { &e.env1Strip, 0, 2, 0xFF88FF88 }, EnvCase { &e.env2Strip, 1, 22, 0xFFFFFFBB },
                           EnvCase { e.modules.get<EnvelopeModule>().strips[1].get(), 15, -1, 0xFF66BB6A } })
    {
        if (c.firstSlot >= 0)
            EXPECT_EQ (c.strip->attackKnob.assign.targetSlot, c.firstSlot) << c.source;
        EXPECT_EQ (router.getSourceColour (c.source), juce::Colour (c.colour)) << c.source;
        c.strip->arrow.onClick();
        EXPECT_EQ (router.assignSource, c.source);
        e.leaveAssignMode();
    }
}

TEST_F (ModulationModules, AssignTogglesFollowTheArmedSource)
{
    auto& e = open();
    auto& router = processor->router;
    auto& lfo3 = e.lfoStrip (3).display;

    // The second click on the same display finds its own source armed and disarms it, which leaves
    // -1.
    lfo3.onClick();
    lfo3.onClick();
    EXPECT_EQ (router.assignSource, -1);
    EXPECT_FALSE (lfo3.blinking);

    // Only one source can be armed: clicking LFO 3 while the envelope arrow is armed moves the
    // mode to source 6 and must also put out the arrow's own mark, which is separate state in
    // another control.
    e.env1Strip.arrow.onClick();
    lfo3.onClick();
    EXPECT_FALSE (e.env1Strip.arrow.armed);
    EXPECT_EQ (router.assignSource, 6);
    EXPECT_TRUE (lfo3.blinking);

    // The same hand-over across module types, from an LFO to a spawned envelope and then to a
    // sequencer arrow, with the visual mark checked on both the old and the new control.
    e.lfoStrips[1].display.onClick();
    e.modules.get<EnvelopeModule>().strips[1]->arrow.onClick();
    EXPECT_EQ (router.assignSource, 15);
    EXPECT_FALSE (e.lfoStrips[1].display.blinking);
    EXPECT_TRUE (e.modules.get<EnvelopeModule>().strips[1]->arrow.armed);

    e.modules.get<StepSeqModule>().arrows[1].onClick();
    EXPECT_EQ (router.assignSource, 21);
    EXPECT_TRUE (e.modules.get<StepSeqModule>().arrows[1].armed);
    EXPECT_FALSE (e.modules.get<EnvelopeModule>().strips[1]->arrow.armed);

    // In info mode the clicks must leave assign mode alone. The last one is on the arrow that is
    // already armed, where an ordinary click would have disarmed it.
    setInfoMode (e, true);
    lfo3.onClick();
    e.env2Strip.arrow.onClick();
    e.modules.get<StepSeqModule>().arrows[1].onClick();
    EXPECT_EQ (router.assignSource, 21);
    EXPECT_TRUE (e.modules.get<StepSeqModule>().arrows[1].armed);
}

// LFO 2 to 8 tell the "modassign" channel what their preview's click did.
TEST_F (ModulationModules, LfoAssignTogglesLogTheirStepsOnTheirChannel)
{
    home.folder.getChildFile ("Desktop").createDirectory();
    DebugLog::shutdown();
    auto& logger = DebugLog::getInstance();
    logger.enableChannel ("modassign", true);
    auto& e = open();
    auto& lfo3 = e.lfoStrip (3).display;
    lfo3.onClick();
    lfo3.onClick();
    e.lfoStrips[0].display.onClick();
    // Runs the logger's timer step by hand, so the lines are in the file before it is read without
    // waiting for a message loop.
    logger.timerCallback();
    // Carriage returns are dropped so that the multi-line match below also holds with Windows line
    // endings.
    const auto text = logger.getLogFile().loadFileAsString().removeCharacters ("\r");
    // The log line is written before the state changes: the first click reports current=-1 and
    // enters, the second reports current=6 and exits.
    EXPECT_TRUE (text.contains ("[modassign] LFO onAssignToggled srcIdx=6 current=-1\n"
                                "[modassign]   -> entering assign mode srcIdx=6\n"
                                "[modassign] LFO onAssignToggled srcIdx=6 current=6\n"
                                "[modassign]   -> exiting assign mode")) << text;
    // LFO 1 is source 2, and its click just above must leave no line on this channel.
    EXPECT_FALSE (text.contains ("srcIdx=2")) << text;
    DebugLog::shutdown();
}

//==============================================================================
TEST_F (ModulationModules, LfoNoteSyncReachesEveryLfoThroughTheBlockAndDimsSpeed)
{
    prepareAndProcessBlock();
    auto& e = open();
    constexpr int lfo = 3;
    auto& strip = e.lfoStrip (lfo);
    // The strip lookup counts from 1, but the engine arrays and the parameter suffix count from 0:
    // LFO 3 is globalLfos[2] and "lfoBeatMult2".
    auto& global = processor->globalLfos[lfo - 1];

    // Item ids of the strip's own menu: the first is "Off"; find "1/4".
    int quarter = -1;
    // Searches by length in beats instead of fixing an id, so the test survives a reordered table.
    // Ids are the index plus one, because 0 is what a JUCE menu returns when it is dismissed. If
    // no entry is one beat long, quarter stays -1 and the assertion stops the test.
    for (int i = 0; i < LfoStrip::numNoteValues; ++i)
        if (LfoStrip::noteValues[(size_t) i].beats == 1.0)
            quarter = i + 1;
    ASSERT_GT (quarter, 0);

    strip.applyNoteMenuResult (quarter);
    EXPECT_FALSE (strip.speedKnob.isEnabled());
    EXPECT_NEAR (strip.speedKnob.getAlpha(), 0.4f, 0.01f);
    EXPECT_FLOAT_EQ (plain ("lfoBeatMult2"), 1.0f);
    // The message thread leaves the engine's LFOs alone; the next block sets them.
    EXPECT_EQ (global.getBeatMultiplier(), 0.0);

    // This block carries the parameter's beat multiplier into the global LFO and on to the voices'
    // copies, which must match it exactly.
    processOne();
    EXPECT_EQ (global.getBeatMultiplier(), 1.0);
    EXPECT_GT (global.getSyncPeriodMs(), 0.0);
    // Counts the voices that were compared, since the loop would pass without checking anything if
    // there were none.
    int voices = 0;
    for (auto* voice : processor->voices)
        if (voice != nullptr)
        {
            ++voices;
            EXPECT_EQ (voice->voiceLfos[lfo - 1].getBeatMultiplier(), global.getBeatMultiplier());
            EXPECT_EQ (voice->voiceLfos[lfo - 1].getSyncPeriodMs(), global.getSyncPeriodMs());
        }
    EXPECT_GT (voices, 0);

    // Id 1 is "Off": the multiplier goes back to 0, which means free running, and the knob is
    // usable again at once, while the engine follows at the next block.
    strip.applyNoteMenuResult (1);
    EXPECT_TRUE (strip.speedKnob.isEnabled());
    EXPECT_FLOAT_EQ (strip.speedKnob.getAlpha(), 1.0f);
    processOne();
    EXPECT_EQ (global.getBeatMultiplier(), 0.0);
    EXPECT_EQ (global.getSyncPeriodMs(), 0.0);
}

TEST_F (ModulationModules, ARespawnedLfoRunsFreeAndShowsItsSpeedKnob)
{
    prepareAndProcessBlock();
    auto& e = openAndTick();
    // Three numberings meet here: LFO 4 is module instance 1, engine index 3 and parameter
    // "lfoBeatMult3".
    auto& strip = e.lfoStrip (4);          // LFO 4, instance 1
    e.spawnModule (ModuleCode::lfo, 1);
    strip.applyNoteMenuResult (5);
    processOne();
    // Proves that the LFO was really synced, so the zeros after the respawn cannot be just its
    // starting state.
    ASSERT_GT (processor->globalLfos[3].getSyncPeriodMs(), 0.0);

    // The despawn has to clear the sync in the parameter, and the respawned strip must show that.
    // The engine still needs the block below before its period is back to 0, in the voices too.
    e.despawnModule (ModuleCode::lfo, 1);
    e.spawnModule (ModuleCode::lfo, 1);
    EXPECT_TRUE (strip.speedKnob.isEnabled());
    EXPECT_FLOAT_EQ (strip.speedKnob.getAlpha(), 1.0f);
    EXPECT_EQ (plain ("lfoBeatMult3"), 0.0f);
    processOne();
    EXPECT_EQ (processor->globalLfos[3].getBeatMultiplier(), 0.0);
    EXPECT_EQ (processor->globalLfos[3].getSyncPeriodMs(), 0.0);
    for (auto* voice : processor->voices)
        if (voice != nullptr)
            EXPECT_EQ (voice->voiceLfos[3].getSyncPeriodMs(), 0.0);
}

TEST_F (ModulationModules, SpawnedLfoDepthResetClearsItsOutputAtTheNextBlock)
{
    prepareAndProcessBlock();
    setPlain ("lfo5Depth", 1.0f);
    setPlain ("lfo5Speed", 1.0f);
    auto& e = openAndTick();
    e.spawnModule (ModuleCode::lfo, 2);
    // Set again after the spawn, so that the next block runs at full depth whatever the spawn did
    // to the parameter.
    setPlain ("lfo5Depth", 1.0f);
    processOne();
    // A non-zero output is needed first; otherwise the final check for zero would hold without the
    // reset doing anything.
    ASSERT_NE (processor->globalLfos[4].getCurrentValue(), 0.0f);

    auto& depth = e.lfoStrip (5).depthKnob;
    // The knob gets a size so that the double-click at (15, 20) falls inside it. The trailing 2 in
    // the event is the click count.
    depth.setBounds (0, 0, 30, 52);
    const juce::Point<float> at { 15.0f, 20.0f };
    depth.mouseDoubleClick (testsupport::mouseEvent (depth, at, at, testsupport::leftButton, 2));
    EXPECT_EQ (depth.getValue(), depth.getDefault());

    processOne();
    EXPECT_EQ (processor->globalLfos[4].getCurrentValue(), 0.0f);
}

//==============================================================================
TEST_F (ModulationModules, EnvelopeGroupAssignMapsWhatMovedAndASecondDragRemovesIt)
{
    auto& e = open();
    auto& strip = e.env1Strip;
    constexpr int source = 5;       // LFO 2
    // Attack, decay, sustain, release is the order of every four-value array in this test, so
    // index 2 is sustain throughout.
    const std::array<int, 4> slots { slotOf ("attack"), slotOf ("decay"), slotOf ("sustain"), slotOf ("release") };
    const std::array<float, 4> start { 0.01f, 0.1f, 0.5f, 0.2f };

    // Stands for a finished drag on the graph: it hands over the source with the values before and
    // after, in the parameters' own units.
    auto drag = [&] (std::array<float, 4> end) { strip.graph.onGroupAssign (source, start.data(), end.data()); };

    processor->router.enterAssignMode (source);
    // Only sustain moves, from 0.5 to 0.7, so it alone gets a mapping of 0.2; the three unmoved
    // values get none, and assign mode ends.
    drag ({ 0.01f, 0.1f, 0.7f, 0.2f });
    EXPECT_NEAR (amountOf (source, slots[2]), 0.2f, 1e-5f);
    for (int k : { 0, 1, 3 })
        EXPECT_EQ (amountOf (source, slots[(size_t) k]), 0.0f) << k;
    EXPECT_EQ (processor->router.assignSource, -1);

    // A mapping of the same source on attack goes too.
    processor->router.addMapping (source, slots[0], 0.5f);
    // The source is mapped already, so this drag removes instead of adding, and it does so on all
    // four slots, although attack did not move.
    drag ({ 0.01f, 0.1f, 0.7f, 0.2f });
    for (int slot : slots)
        EXPECT_EQ (amountOf (source, slot), 0.0f) << slot;

    // Here slot is an index into the slots array, not a router slot number.
    struct Case { const char* what; std::array<float, 4> end; int slot; float amount; };
    const auto attack = processor->apvts.getParameterRange ("attack");
    // Amounts are distances in the normalised range. Attack's range is skewed, so moving from 0.01
    // to 1.0 does not give 0.99; the expected amount is worked out through the same range.
    const float skewed = attack.convertTo0to1 (1.0f) - attack.convertTo0to1 (start[0]);
    // The first case shows that the amount is the size of the move without its sign: 0.5 down to
    // 0.3 gives +0.2. The second shows that a move of 0.01 is too small to map anything.
    const Case cases[] {
        { "down by 0.2", { 0.01f, 0.1f, 0.3f, 0.2f }, 2, 0.2f },
        { "by 0.01 only", { 0.01f, 0.1f, 0.51f, 0.2f }, 2, 0.0f },
        { "skewed attack", { 1.0f, 0.1f, 0.5f, 0.2f }, 0, skewed },
    };
    for (const auto& c : cases)
    {
        // Without this, a mapping left by the previous case would turn the next drag into a
        // removal.
        processor->router.clearMappingsForSource (source);
        drag (c.end);
        EXPECT_NEAR (amountOf (source, slots[(size_t) c.slot]), c.amount, 1e-5f) << c.what;
    }

    // With decay's eight mappings taken, the other three still get theirs.
    processor->router.clearAllMappings();
    // Fills decay's table with sources 20 to 27, none of which is the one being dragged.
    for (int other = 0; other < ModulationRouter::mappingsPerTarget; ++other)
        processor->router.addMapping (20 + other, slots[1], 0.1f);
    // All four values move. Decay has no room and is skipped, and sustain and release, which come
    // after it, must still be mapped.
    drag ({ 0.5f, 0.9f, 0.9f, 0.9f });
    EXPECT_EQ (amountOf (source, slots[1]), 0.0f);
    for (int k : { 0, 2, 3 })
        EXPECT_GT (amountOf (source, slots[(size_t) k]), 0.0f) << k;
}

TEST_F (ModulationModules, CurvePointAtFullRangeSetsCurvatureAndParameter)
{
    auto& e = open();
    // A normalised 1 is the top of the curve range, which the graph holds as a curvature of 4. The
    // graph and the parameter store the value separately, so both are checked.
    e.env2Strip.graph.curveAssign[1].onSetNormalised (1.0f);
    EXPECT_FLOAT_EQ (e.env2Strip.graph.curveOf (1), 4.0f);
    EXPECT_FLOAT_EQ (normalised ("decayCurve2"), 1.0f);
}

//==============================================================================
TEST_F (ModulationModules, StepSeqMenuResultsWriteTheParametersAndCaptions)
{
    auto& e = open();
    constexpr int k = 2;
    const auto noteSyncId = StepSeqParameters::noteSyncIds[k];
    const auto stepCountId = StepSeqParameters::stepCountIds[k];
    auto& row = e.modules.get<StepSeqModule>().buttons[k];
    auto& speed = e.modules.get<StepSeqModule>().speedKnobs[k];

    e.applyNoteSyncResult (k, 4);
    // The parameter holds beats over a range of 16, hence the factor 0.0625. A 1/32 triplet is
    // 0.125 * 2 / 3 = 0.08333 beats, or about 0.0052 normalised.
    EXPECT_NEAR (normalised (noteSyncId), 0.08333f * 0.0625f, 1e-6f);
    EXPECT_EQ (row.noteSyncButton.getButtonText(), "1/32t");
    EXPECT_EQ (row.noteSyncButton.bgColour, juce::Colour (0xFF44CCCC).withAlpha (0.4f));
    EXPECT_FALSE (speed.isEnabled());
    EXPECT_NEAR (speed.getAlpha(), 0.4f, 0.01f);

    // 0 is a dismissed menu, and 20 and -3 lie outside the list; none of them may disturb the
    // choice made before.
    for (int ignored : { 0, 20, -3 })
    {
        e.applyNoteSyncResult (k, ignored);
        EXPECT_EQ (row.noteSyncButton.getButtonText(), "1/32t") << ignored;
    }

    // Id 1 switches sync off: the caption becomes a quarter-note sign and the speed knob takes
    // over again.
    e.applyNoteSyncResult (k, 1);
    EXPECT_EQ (normalised (noteSyncId), 0.0f);
    EXPECT_EQ (row.noteSyncButton.getButtonText(), juce::String::charToString ((juce::juce_wchar) 0x2669));
    EXPECT_TRUE (speed.isEnabled());
    EXPECT_FLOAT_EQ (speed.getAlpha(), 1.0f);

    struct Case { int result; float normalisedValue; const char* caption; };
    // The result is the step count itself, so 1 to 16 maps to 0 to 1. The order matters: 17 and 0
    // come after 16 and must leave it standing, and 0 in particular must not be pulled up to 1.
    for (const auto& c : { Case { 1, 0.0f, "*1" }, Case { 16, 1.0f, "*16" }, Case { 17, 1.0f, "*16" },
                           Case { 0, 1.0f, "*16" } })
    {
        e.applyStepCountResult (k, c.result);
        EXPECT_FLOAT_EQ (normalised (stepCountId), c.normalisedValue) << c.result;
        EXPECT_EQ (row.stepCountButton.getButtonText(), c.caption) << c.result;
        // The caption is compared as a juce::String, because comparing two char pointers would
        // compare addresses and not text.
        EXPECT_EQ (e.modules.get<StepSeqModule>().displays[k].stepCount, c.caption == juce::String ("*1") ? 1 : 16) << c.result;
    }
}

TEST_F (ModulationModules, StepSeqRetrigAndPerNoteSetTheRowAndTheSpeedKnob)
{
    auto& e = open();
    constexpr int k = 0;
    auto& row = e.modules.get<StepSeqModule>().buttons[k];
    row.setBounds (0, 0, 40, 20);

    // The handler reads the button's toggle state, so the state is set first, without
    // notification, and the handler is then called exactly once.
    row.retrigButton.setToggleState (true, juce::dontSendNotification);
    e.toggleStepSeqRetrig (k);
    ASSERT_TRUE (row.perNoteButton.isVisible());
    row.perNoteButton.setToggleState (true, juce::dontSendNotification);
    e.toggleStepSeqPerNote (k);
    // Per-note playing dims the knob to 0.3, a little further than the 0.4 used for note sync.
    EXPECT_NEAR (e.modules.get<StepSeqModule>().speedKnobs[k].getAlpha(), 0.3f, 0.01f);

    // Turning retrigger off only hides the per-note button. Its parameter keeps the value 1, and
    // the retrigger button widens to the full 38 pixels of a 40-pixel row.
    row.retrigButton.setToggleState (false, juce::dontSendNotification);
    e.toggleStepSeqRetrig (k);
    EXPECT_FALSE (row.perNoteButton.isVisible());
    EXPECT_EQ (plain ("stepSeqPerNote"), 1.0f);
    EXPECT_EQ (row.retrigButton.getBounds(), juce::Rectangle<int> (1, 1, 38, 8));
}

TEST_F (ModulationModules, StepSeqRowFollowsItsParametersOnRestoreAndOnSpawn)
{
    auto& e = openAndTick();
    constexpr int k = 1;
    auto& row = e.modules.get<StepSeqModule>().buttons[k];

    // Sequencer index 1 has the id prefix "stepSeq1", while index 0 has plain "stepSeq". The
    // parameters are written directly, so the row is brought up to date by the sync call below.
    setPlain ("stepSeq1Retrig", 1.0f);
    setPlain ("stepSeq1StepCount", 12.0f);
    setPlain ("stepSeq1NoteSyncBeat", 0.5f);
    e.syncAllKnobsFromAPVTS();
    EXPECT_TRUE (row.retrigButton.getToggleState());
    EXPECT_EQ (row.retrigButton.bgColour, juce::Colour (0xFF2A6A3E));
    EXPECT_TRUE (row.perNoteButton.isVisible());
    EXPECT_EQ (row.stepCountButton.getButtonText(), "*12");
    EXPECT_EQ (e.modules.get<StepSeqModule>().displays[k].stepCount, 12);
    // Half a beat is an eighth note.
    EXPECT_EQ (row.noteSyncButton.getButtonText(), "1/8");
    EXPECT_FALSE (e.modules.get<StepSeqModule>().speedKnobs[k].isEnabled());

    // A despawn puts the parameters back; the next spawn shows them, not the stale row.
    e.spawnModule (ModuleCode::stepSeq, k);
    e.despawnModule (ModuleCode::stepSeq, k);
    e.spawnModule (ModuleCode::stepSeq, k);
    EXPECT_FALSE (row.retrigButton.getToggleState());
    EXPECT_EQ (row.retrigButton.bgColour, juce::Colour (0xFF0A0A1E));
    EXPECT_FALSE (row.perNoteButton.isVisible());
    EXPECT_EQ (e.modules.get<StepSeqModule>().displays[k].stepCount, 16);
    EXPECT_NE (row.stepCountButton.getButtonText(), "*12");
    EXPECT_TRUE (e.modules.get<StepSeqModule>().speedKnobs[k].isEnabled());
}

TEST_F (ModulationModules, APresetLoadShowsTheStepSeqRowItStores)
{
    auto& e = openAndTick();
    e.spawnModule (ModuleCode::stepSeq, 0);
    setPlain ("stepSeqRetrig", 1.0f);
    setPlain ("stepSeqStepCount", 12.0f);
    setPlain ("stepSeqNoteSyncBeat", 0.5f);
    // The copy is a snapshot, so the despawn below resets the live parameters without touching the
    // preset.
    auto preset = processor->apvts.copyState();
    preset.setProperty ("spawnOrder", "Q0", nullptr);

    // The open editor shows something else until the preset is loaded.
    e.despawnModule (ModuleCode::stepSeq, 0);
    e.restoreFullState (preset);
    const auto& row = e.modules.get<StepSeqModule>().buttons[0];
    EXPECT_TRUE (row.retrigButton.getToggleState());
    EXPECT_EQ (row.stepCountButton.getButtonText(), "*12");
    EXPECT_EQ (row.noteSyncButton.getButtonText(), "1/8");
}

//==============================================================================
TEST_F (ModulationModules, SourceAndGroupColours)
{
    auto& e = open();
    const juce::Colour c (0xFF123456);

    e.lfoStrip (3).display.onColourChanged (c);
    // Both sides are cast to int because the alpha byte of 0xFF makes the ARGB value too large for
    // a positive signed int.
    EXPECT_EQ ((int) stateProperty ("sourceColour_6"), (int) c.getARGB());
    EXPECT_EQ (processor->router.getSourceColour (6), c);

    // One group colour has to reach the bars, the current step in a brighter shade, all four knobs
    // and the row's buttons.
    e.modules.get<StepSeqModule>().buttons[0].onGroupColour (c);
    EXPECT_EQ (e.modules.get<StepSeqModule>().displays[0].barColour, c);
    EXPECT_EQ (e.modules.get<StepSeqModule>().displays[0].currentColour, c.brighter (0.5f));
    for (auto* knob : { &e.modules.get<StepSeqModule>().speedKnobs[0], &e.modules.get<StepSeqModule>().depthKnobs[0], &e.modules.get<StepSeqModule>().swingKnobs[0], &e.modules.get<StepSeqModule>().smoothKnobs[0] })
        EXPECT_EQ (knob->knob.stripColour, c);
    for (auto* b : e.modules.get<StepSeqModule>().buttons[0].buttons())
        EXPECT_EQ (textColourOf (*b), c);

    // Retrigger on and off keeps the chosen text colour.
    auto& row = e.modules.get<StepSeqModule>().buttons[0];
    row.retrigButton.setToggleState (true, juce::dontSendNotification);
    e.toggleStepSeqRetrig (0);
    EXPECT_EQ (textColourOf (row.retrigButton), c);
    // The group name counts from 1, so the sequencer at index 0 belongs to "StepSeq1".
    EXPECT_EQ (e.modules.get<StepSeqModule>().buttons[0].colourGroup, "StepSeq1");
}

//==============================================================================
// A pop-up click belongs to the colour pop-up: it never toggles or clicks a button. That is a
// right-click or a ctrl-click on the buttons of both rows.
TEST_F (ModulationModules, PopupClicksOnModuleButtonsOnlyOpenTheColourPopup)
{
    auto& e = open();
    auto& lfo = e.lfoStrips[0];
    lfo.buttons.setBounds (0, 0, 40, 20);
    int menuClicks = 0;
    auto& seq = e.modules.get<StepSeqModule>().buttons[0];
    seq.setBounds (0, 0, 40, 20);
    // A counter replaces the menu handlers, so a click that slips through is counted and opens no
    // menu. The retrigger buttons keep their own handlers and are checked through toggle state and
    // parameter instead.
    for (auto* b : { &lfo.buttons.noteSyncButton, &seq.noteSyncButton, &seq.stepCountButton })
        b->onClick = [&menuClicks] { ++menuClicks; };

    struct Case { const char* what; SlotButton* button; juce::Component* row; juce::ModifierKeys mods; };
    const Case cases[] {
        { "LFO R", &lfo.buttons.retrigButton, &lfo.buttons, testsupport::rightButton },
        { "LFO note sync", &lfo.buttons.noteSyncButton, &lfo.buttons, testsupport::rightButton },
        { "LFO R, ctrl", &lfo.buttons.retrigButton, &lfo.buttons, testsupport::ctrlLeftButton },
        { "LFO note sync, ctrl", &lfo.buttons.noteSyncButton, &lfo.buttons, testsupport::ctrlLeftButton },
        { "StepSeq R", &seq.retrigButton, &seq, testsupport::rightButton },
        { "StepSeq R, ctrl", &seq.retrigButton, &seq, testsupport::ctrlLeftButton },
        { "StepSeq note sync, ctrl", &seq.noteSyncButton, &seq, testsupport::ctrlLeftButton },
        { "StepSeq *, ctrl", &seq.stepCountButton, &seq, testsupport::ctrlLeftButton },
    };
    for (const auto& c : cases)
    {
        const bool before = c.button->getToggleState();
        const int popupsBefore = popups;
        // Three deliveries, but exactly one pop-up: the two direct clicks, without and with a
        // drag, must do nothing on the button, and only the press heard by the row opens the
        // picker.
        click (*c.button, c.mods);
        click (*c.button, c.mods, true);
        pressSeenByRow (*c.row, *c.button, c.mods);
        EXPECT_EQ (c.button->getToggleState(), before) << c.what;
        EXPECT_EQ (popups, popupsBefore + 1) << c.what;
    }
    EXPECT_EQ (menuClicks, 0);
    EXPECT_EQ (plain ("lfo1Retrig"), 0.0f);
    EXPECT_EQ (plain ("stepSeqRetrig"), 0.0f);

    // The left button still clicks, and the row's own ctrl-click asks for a colour.
    click (seq.retrigButton, testsupport::leftButton);
    EXPECT_TRUE (seq.retrigButton.getToggleState());
    EXPECT_EQ (plain ("stepSeqRetrig"), 1.0f);
    click (lfo.buttons.noteSyncButton, testsupport::leftButton);
    EXPECT_EQ (menuClicks, 1);
    const int popupsBefore = popups;
    // The point (20, 10) lies in the gap between the buttons, which end at 19 and start again at
    // 21 across, and end at 9 and start again at 11 down.
    seq.mouseDown (testsupport::mouseEvent (seq, { 20.0f, 10.0f }, { 20.0f, 10.0f }, testsupport::ctrlLeftButton));
    EXPECT_EQ (popups, popupsBefore + 1);
}

// In info mode a press shows a button's help before anything else: a pop-up click on a module
// button with help shows the help only, and its row opens no colour pop-up.
TEST_F (ModulationModules, InInfoModeAPopupClickOnAModuleButtonOnlyShowsItsHelp)
{
    auto& e = open();
    testsupport::click (e.infoButton, { 5.0f, 5.0f });
    ASSERT_TRUE (e.infoMode);
    auto& lfo = e.lfoStrips[0].buttons;
    auto& seq = e.modules.get<StepSeqModule>().buttons[0];

    struct Case { const char* what; SlotButton* button; juce::Component* row; juce::ModifierKeys mods; };
    const Case cases[] {
        { "LFO R", &lfo.retrigButton, &lfo, testsupport::rightButton },
        { "LFO P", &lfo.perVoiceButton, &lfo, testsupport::rightButton },
        { "LFO note sync", &lfo.noteSyncButton, &lfo, testsupport::rightButton },
        { "StepSeq R", &seq.retrigButton, &seq, testsupport::rightButton },
        { "StepSeq PN, ctrl", &seq.perNoteButton, &seq, testsupport::ctrlLeftButton },
        { "StepSeq *", &seq.stepCountButton, &seq, testsupport::rightButton },
    };
    for (const auto& c : cases)
    {
        // A button without help text would have nothing to show in info mode, so the case would
        // test nothing.
        ASSERT_TRUE (c.button->infoText.isNotEmpty()) << c.what;
        const int popupsBefore = popups;
        c.button->mouseDown (testsupport::mouseEvent (*c.button, { 2.0f, 2.0f }, { 2.0f, 2.0f }, c.mods));
        pressSeenByRow (*c.row, *c.button, c.mods);
        EXPECT_TRUE (e.infoPanel.isVisible()) << c.what;
        // The panel stays visible from one case to the next, so the anchor is what proves that
        // this press moved it to this button.
        EXPECT_EQ (e.infoPanel.getAnchor(), c.button) << c.what;
        EXPECT_EQ (popups, popupsBefore) << c.what;
    }
}

TEST_F (ModulationModules, StepSeqRowPlainColourRecoloursOnlyItsButtons)
{
    // A bare row with no editor behind it: with no colour group set, a right-click must offer the
    // plain picker.
    StepSeqButtons row;
    row.setBounds (0, 0, 40, 20);
    int changes = 0;
    row.onColourChanged = [&changes] { ++changes; };
    row.mouseDown (testsupport::mouseEvent (row, { 20.0f, 10.0f }, { 20.0f, 10.0f }, testsupport::rightButton));
    // Needed before the cast below, since casting a null pointer also gives null and would look
    // like a plain picker.
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (dynamic_cast<GroupColourPickerPanel*> (popup.get()), nullptr);

    // Applying a plain colour recolours the row's buttons and reports the change once.
    row.applyColour (juce::Colours::orange);
    for (auto* b : row.buttons())
        EXPECT_EQ (textColourOf (*b), juce::Colours::orange);
    EXPECT_EQ (changes, 1);

    // With a group name and a group handler in place, the same right-click opens the group panel,
    // which replaces the earlier pop-up.
    row.colourGroup = "StepSeq1";
    row.onGroupColour = [] (juce::Colour) {};
    row.mouseDown (testsupport::mouseEvent (row, { 20.0f, 10.0f }, { 20.0f, 10.0f }, testsupport::rightButton));
    EXPECT_NE (dynamic_cast<GroupColourPickerPanel*> (popup.get()), nullptr);
}

//==============================================================================
TEST_F (ModulationModules, RenderStepSeqRowAndSyncedLfoSpeed)
{
    auto& e = open();
    auto& row = e.modules.get<StepSeqModule>().buttons[0];
    row.setBounds (0, 0, 40, 20);
    row.setVisible (true);
    // The 40 by 20 row is cut into cells of 20 by 10 with a margin of 1, giving buttons of 18 by
    // 8. With retrigger off, its button spans both upper cells: 40 - 2 = 38.
    EXPECT_EQ (row.retrigButton.getBounds(), juce::Rectangle<int> (1, 1, 38, 8));
    EXPECT_EQ (row.noteSyncButton.getBounds(), juce::Rectangle<int> (1, 11, 18, 8));
    EXPECT_EQ (row.stepCountButton.getBounds(), juce::Rectangle<int> (21, 11, 18, 8));
    testsupport::renderAndSave (row, "stepseq_row_r_off", juce::Colours::black, 8.0f);

    row.retrigButton.setToggleState (true, juce::dontSendNotification);
    e.toggleStepSeqRetrig (0);
    EXPECT_EQ (row.retrigButton.getBounds(), juce::Rectangle<int> (1, 1, 18, 8));
    EXPECT_EQ (row.perNoteButton.getBounds(), juce::Rectangle<int> (21, 1, 18, 8));
    const auto on = testsupport::renderAndSave (row, "stepseq_row_r_on", juce::Colours::black, 8.0f);
    // A colour distance of up to 2 leaves room for rounding in the rendering.
    EXPECT_LE (testsupport::colourDistance (on.getPixelAt (2, 4), juce::Colour (0xFF2A6A3E)), 2);

    // The Speed knob of a synced LFO is drawn at 0.4 alpha.
    auto& strip = e.lfoStrip (3);
    // The knob is borrowed from its strip for the rendering, so its parent is remembered to put it
    // back.
    auto* home = strip.speedKnob.getParentComponent();
    juce::Component holder;
    holder.setSize (40, 60);
    holder.addAndMakeVisible (strip.speedKnob);
    strip.speedKnob.setBounds (0, 0, 40, 60);
    strip.speedKnob.setVisible (true);
    const auto free = testsupport::renderAndSave (holder, "lfo3_speed_free", juce::Colours::black);
    strip.applyNoteMenuResult (5);
    const auto synced = testsupport::renderAndSave (holder, "lfo3_speed_synced", juce::Colours::black);
    // Brightness is summed in thousandths. Over black, drawing at 0.4 alpha leaves about 40% of
    // the light, and the limit is 60%: a free sum of 100000 allows less than 60000 where about
    // 40000 is expected.
    long freeSum = 0, syncedSum = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x)
        {
            freeSum += free.getPixelAt (x, y).getBrightness() * 1000;
            syncedSum += synced.getPixelAt (x, y).getBrightness() * 1000;
        }
    EXPECT_LT (syncedSum, freeSum * 6 / 10);
    // Moves the knob back to its own parent before the local holder is destroyed.
    home->addChildComponent (strip.speedKnob);
}

} // namespace ModulationModulesTests
