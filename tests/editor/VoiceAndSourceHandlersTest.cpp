/*
 * Opens an editor through EditorFixture, calls the controls' own callbacks and compares
 * parameters, processor state and what the controls show. Much of it turns on the router's
 * assignSource, the number of the modulation source being assigned, or -1 for none. LFO displays,
 * source arrows and follower dots take it from each other, and the one that loses it has to stop
 * blinking or drop its armed state. Tests that reach controls through e call open() first, and
 * some set a button silently before flip(), so that only the click under test runs a handler.
 */
#include "EditorFixture.h"
#include "editor/modules/ExtraOscModule.h"
#include "editor/ParameterWrites.h"
#include "engine/ExtraOscNode.h"
#include "support/InfoMode.h"
#include "support/MouseEvents.h"

#include <vector>
#include "editor/modules/MonoModule.h"
#include "editor/modules/WaveFollowerModule.h"
#include "editor/modules/SourceModule.h"

namespace VoiceAndSourceHandlersTests
{

// The handlers of the oscillator, voice, extra-oscillator, source, wave-follower and
// effect controls, run as the controls run them, checked against what they write.

namespace
{
// A click on a toggling button as JUCE delivers it: the state flips, then onClick runs.
void flip (juce::Button& button)
{
    // With dontSendNotification the button would change but its handler would not run, and there
    // would be nothing to check.
    button.setToggleState (! button.getToggleState(), juce::sendNotification);
}
} // namespace

// Short access to parameters by ID. setPlain() and raw() use the parameter's own units and
// normalised() uses 0..1: source type 5 on 0..11 reads as 5 from raw() and as 5/11 from
// normalised().
class VoiceAndSourceHandlers : public EditorFixture
{
protected:
    void setPlain (const juce::String& id, float value) { ParameterWrites::plain (processor->apvts, id, value); }
    // getParameter gives null for an unknown ID, so the ID has to exist.
    float normalised (const juce::String& id) { return processor->apvts.getParameter (id)->getValue(); }
    float raw (const juce::String& id) { return ParameterWrites::raw (processor->apvts, id); }
};

//==============================================================================
TEST_F (VoiceAndSourceHandlers, AutoZoomSwitchedOffDropsTheGainAndSwitchedOnKeepsIt)
{
    auto& e = open();
    // Switched on without a callback, so the first flip below is the switch-off.
    e.autoZoomButton.setToggleState (true, juce::dontSendNotification);
    processor->autoZoomFactor = 3.5f;

    flip (e.autoZoomButton);
    EXPECT_EQ (normalised ("autoZoomEnabled"), 0.0f);
    EXPECT_EQ (processor->autoZoomFactor.load(), 1.0f);

    // A gain other than 1, so that a reset on switching on would show.
    processor->autoZoomFactor = 2.0f;
    flip (e.autoZoomButton);
    EXPECT_EQ (normalised ("autoZoomEnabled"), 1.0f);
    EXPECT_EQ (processor->autoZoomFactor.load(), 2.0f);
}

TEST_F (VoiceAndSourceHandlers, OctaveClampsModulatedPositionsBeyondTheRange)
{
    auto& e = open();
    // 0..1 spans -3..3: 0.9 gives 0.9 x 6 - 3 = 2.4, rounded to 2. 1.2 would give 4.2 and -0.4
    // would give -5.4, and both stop at the ends.
    const std::vector<std::pair<float, int>> cases { { 0.5f, 0 }, { 0.9f, 2 }, { 1.2f, 3 }, { -0.4f, -3 } };
    for (const auto& [asked, value] : cases)
    {
        e.octaveButton.assign.onSetNormalised (asked);
        EXPECT_EQ (e.octaveButton.getValue(), value) << asked;
        EXPECT_FLOAT_EQ (raw ("octaveShift"), (float) value) << asked;
    }
    EXPECT_EQ (e.octaveButton.formatValue (0), "0");
    EXPECT_EQ (e.octaveButton.formatValue (3), "3");
}

// Despawning Mono puts "glideMode" 0 and "monoRetrigger" 1 back; the respawned toggles show them.
TEST_F (VoiceAndSourceHandlers, ARespawnedMonoGroupShowsItsResetParameters)
{
    auto& e = open();
    e.spawnModule (ModuleCode::mono, 0);
    // Both toggles are lit without a callback first, so each flip switches one off and writes the
    // opposite of the value that despawning puts back.
    e.modules.get<MonoModule>().leftButton.setToggleState (true, juce::dontSendNotification);
    e.modules.get<MonoModule>().rightButton.setToggleState (true, juce::dontSendNotification);
    flip (e.modules.get<MonoModule>().leftButton);
    flip (e.modules.get<MonoModule>().rightButton);
    flip (e.modules.get<MonoModule>().monoButton);
    // The left toggle shows glideMode the other way round, so off writes 1. The right one follows
    // monoRetrigger directly, and off writes 0.
    ASSERT_EQ (normalised ("glideMode"), 1.0f);
    ASSERT_EQ (normalised ("monoRetrigger"), 0.0f);
    ASSERT_FALSE (e.modules.get<MonoModule>().leftButton.getToggleState());

    e.despawnModule (ModuleCode::mono, 0);
    EXPECT_EQ (normalised ("glideMode"), 0.0f);
    EXPECT_EQ (normalised ("monoRetrigger"), 1.0f);
    e.spawnModule (ModuleCode::mono, 0);
    EXPECT_TRUE (e.modules.get<MonoModule>().leftButton.getToggleState());
    EXPECT_TRUE (e.modules.get<MonoModule>().rightButton.getToggleState());
    EXPECT_FALSE (e.modules.get<MonoModule>().monoButton.getToggleState());
    // The mirror holds the three states a second time. It is checked too, since the buttons could
    // look right while it still held the old ones.
    EXPECT_TRUE (e.modules.get<MonoModule>().mirror.left);
    EXPECT_TRUE (e.modules.get<MonoModule>().mirror.right);
    EXPECT_FALSE (e.modules.get<MonoModule>().mirror.mono);
}

//==============================================================================
// The voices take a new shape at once, not only at the next block; a voice without the stage is skipped.
TEST_F (VoiceAndSourceHandlers, ExtraOscShapeAndOctaveReachEveryVoiceThatHasTheStage)
{
    // The test needs voices with their stages in place, so the processor is prepared and runs a
    // block before anything else.
    prepareAndProcessBlock();
    auto& e = open();
    auto* skipped = processor->voices[3];
    ASSERT_NE (skipped, nullptr);
    auto* ownStage = skipped->extraOsc[2];
    ASSERT_NE (ownStage, nullptr);
    // Only the pointer is taken out; ownStage keeps it for the checks and for putting it back. Use
    // EXPECT and not ASSERT from here on: a failed ASSERT returns from the test and would leave
    // the voice without its stage.
    skipped->extraOsc[2] = nullptr;

    auto& panel = e.modules.get<ExtraOscModule>().oscs[2];
    // Calling onShapeChanged runs only the callback, so the selector's own shape is set by hand to
    // match it.
    panel.shapeSelector.shape = WaveformSelector::square;
    panel.shapeSelector.onShapeChanged (WaveformSelector::square);
    panel.octaveButton.setValue (-1, true);
    processBlocks (1);   // the block loop hands the stored shape to the voices

    int stages = 0;
    for (int v = 0; v < processor->numVoices; ++v)
        if (auto* voice = processor->voices[(size_t) v]; voice != nullptr && voice->extraOsc[2] != nullptr)
        {
            EXPECT_EQ (voice->extraOsc[2]->shape.load(), 4) << v;
            EXPECT_EQ (voice->extraOsc[2]->octave.load(), -1) << v;
            ++stages;
        }
    // Without this the test would also pass if the loop found no stage at all.
    EXPECT_GT (stages, 0);
    // The detached stage must be untouched, which shows that it is reached through the voice's
    // pointer and by no other way.
    EXPECT_EQ (ownStage->shape.load(), ExtraOscNode::shapeNone);
    EXPECT_FLOAT_EQ (normalised ("eoShape2"), 0.5f);
    // -1 lies a third of the way up -3..3: (-1 + 3) / 6. These IDs count from 0, so eoOctave2
    // belongs to oscs[2], whereas extraOsc1Detune in the next test belongs to oscs[0].
    EXPECT_NEAR (normalised ("eoOctave2"), 1.0f / 3.0f, 1.0e-6);
    skipped->extraOsc[2] = ownStage;
}

TEST_F (VoiceAndSourceHandlers, ExtraOscKnobsWriteTheirOwnParameterAndMainVolWritesNone)
{
    auto& e = open();
    auto& first = e.modules.get<ExtraOscModule>().oscs[0];
    // The results are compared in 0..1 and not in knob units: detune at -0.25 reads back as 0.25,
    // and pan at -1 reads back as 0.
    first.detuneKnob.setValue (-0.25, true);
    EXPECT_FLOAT_EQ (normalised ("extraOsc1Detune"), 0.25f);
    first.oscVolKnob.setValue (1.0, true);
    EXPECT_FLOAT_EQ (normalised ("extraOsc1Blend"), 1.0f);
    first.panKnob.setValue (-1.0, true);
    EXPECT_FLOAT_EQ (normalised ("extraOsc1Pan"), 0.0f);

    // Read before the knob moves, because the parameter has to keep exactly this value.
    const auto mainVolBefore = normalised ("extraOsc1MainVol");
    first.mainVolKnob.setValue (0.9, true);
    EXPECT_EQ (normalised ("extraOsc1MainVol"), mainVolBefore);

    // A mapping made on a panel knob ends assign mode.
    e.lfoStrip (3).display.onClick();
    ASSERT_EQ (processor->router.assignSource, 6);
    // The knob reports its own slot as mapped to source 6, the one LFO 3 armed above. The panel
    // must pass that on, so that the router leaves assign mode and the LFO stops blinking.
    first.fmKnob.assign.onMappingChanged (first.fmKnob.assign.targetSlot, 6, true);
    EXPECT_EQ (processor->router.assignSource, -1);
    EXPECT_FALSE (e.lfoStrip (3).display.blinking);
}

//==============================================================================
TEST_F (VoiceAndSourceHandlers, TheSourceMenuListsTwelveSourcesInThreeGroups)
{
    SourceDevice device;
    std::vector<juce::String> entries;
    const auto menu = device.buildSourceMenu();
    // Reads the menu without showing it. Separators are not choices, so they become dashes and
    // skip the enabled and ticked checks.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back (item.isSeparator ? juce::String ("--") : juce::String (item.itemID) + " " + item.text);
        if (! item.isSeparator)
        {
            EXPECT_TRUE (item.isEnabled);
            EXPECT_FALSE (item.isTicked);
        }
    }
    // The IDs start at 1 because JUCE returns 0 for a dismissed menu. The stored type is the ID
    // minus 1, so reordering these entries would change what saved types mean.
    const std::vector<juce::String> expected {
        "1 None", "--", "2 Velocity (per voice)", "3 Note Pitch (per voice)", "--", "4 Velocity (global)",
        "5 Note Pitch (global)", "6 Mod Wheel", "7 Aftertouch", "8 Pitch Wheel", "9 Expression", "10 Sustain",
        "11 Breath", "12 CC74",
    };
    EXPECT_EQ (entries, expected);
}

TEST_F (VoiceAndSourceHandlers, MenuResultsNameTheSourceAndWriteItsType)
{
    auto& e = open();
    auto& device = e.modules.get<SourceModule>().devices[2];
    struct Case { int result; const char* caption; float stored; };
    // The rows run in order on one device. Result 6 stores 5, and result 1 brings the type back to
    // 0, so the three results after it must leave that 0 and its caption alone.
    const Case cases[] {
        { 6, "MW", 5.0f }, { 2, "VlV", 1.0f }, { 12, "C74", 11.0f }, { 1, "Src", 0.0f },
        { 0, "Src", 0.0f }, { 13, "Src", 0.0f }, { -1, "Src", 0.0f },     // dismissed or foreign: nothing
    };
    for (const auto& c : cases)
    {
        device.applySourceMenuResult (c.result);
        EXPECT_EQ (device.button.getButtonText(), c.caption) << c.result;
        EXPECT_FLOAT_EQ (raw ("sourceType3"), c.stored) << c.result;
    }

    // Puts MW on the button, so that the fall back to Src below is visible. 12 and -1 lie just
    // outside the types 0..11, one on each side.
    device.applySourceMenuResult (6);
    EXPECT_FLOAT_EQ (normalised ("sourceType3"), 5.0f / 11.0f);
    for (const int outside : { 12, -1 })
    {
        device.setSource ((ExtSource) outside);
        EXPECT_EQ (device.button.getButtonText(), "Src") << outside;
    }
}

// The captions follow the stored types, so a device never names the wrong source after a load.
TEST_F (VoiceAndSourceHandlers, CaptionsFollowTheStoredTypeOnSpawnAndRestore)
{
    // Written before the editor exists, so no menu choice can have set the caption. Type 8 is menu
    // entry 9, Expression. The IDs count from 1: sourceType1 belongs to devices[0].
    setPlain ("sourceType1", 8.0f);
    auto& e = open();
    e.spawnModule (ModuleCode::sources[0], -1);
    EXPECT_EQ (e.modules.get<SourceModule>().devices[0].button.getButtonText(), "Exp");
    EXPECT_EQ (e.modules.get<SourceModule>().devices[0].source, ExtSource::Expression);

    // A whole state restored into the open editor: the device shows the stored source, not its last menu choice.
    e.modules.get<SourceModule>().devices[1].applySourceMenuResult (3);
    // copyState gives a separate tree, so the edits below change no parameter until
    // restoreFullState takes them. The device holds type 2 from menu result 3, while the tree will
    // say 7, Pitch Wheel.
    auto state = processor->apvts.copyState();
    state.setProperty ("spawnOrder", "6", nullptr);
    // Each parameter is a child of the state, found by its id, and its value is in plain units: 7
    // and not 7/11. A failed search gives an invalid tree, hence the check before writing.
    if (auto param = state.getChildWithProperty ("id", "sourceType2"); param.isValid())
        param.setProperty ("value", 7.0f, nullptr);
    else
        FAIL() << "the state carries no sourceType2";
    e.restoreFullState (state);
    EXPECT_FLOAT_EQ (raw ("sourceType2"), 7.0f);
    EXPECT_EQ (e.modules.get<SourceModule>().devices[1].button.getButtonText(), "PW");
}

TEST_F (VoiceAndSourceHandlers, SourceArrowsTakeOverFromAnArmedLfoAndDisarmOnASecondClick)
{
    auto& e = open();
    auto& router = processor->router;
    auto& lfo3 = e.lfoStrip (3).display;
    auto& arrow = e.modules.get<SourceModule>().devices[0].arrow;

    // The LFO holds the assignment first, so one click on the arrow has to take it over: 6 becomes
    // 13 and the LFO stops blinking. The second click finds the arrow's own source armed and ends
    // the assignment.
    lfo3.onClick();
    ASSERT_EQ (router.assignSource, 6);
    arrow.onClick();
    EXPECT_EQ (router.assignSource, 13);
    EXPECT_FALSE (lfo3.blinking);
    EXPECT_TRUE (arrow.armed);
    arrow.onClick();
    EXPECT_EQ (router.assignSource, -1);
    EXPECT_FALSE (arrow.armed);
}

TEST_F (VoiceAndSourceHandlers, ASourceColourGoesToRouterDepthKnobStateAndTheme)
{
    auto& e = open();
    const juce::Colour chosen (0xFF224466);
    // Compared as a difference, since opening the editor may already have saved the theme. One
    // colour change must add exactly one save.
    const int savesBefore = e.themeSaves;
    e.modules.get<SourceModule>().devices[3].arrow.onColourChanged (chosen);
    // Source numbers do not follow on from the device index: devices[0] is 13, but devices[3] is
    // 42.
    EXPECT_EQ (processor->router.getSourceColour (42), chosen);
    EXPECT_EQ (e.modules.get<SourceModule>().depthKnobs[3].knob.stripColour, chosen);
    // The state keeps the colour as a signed int. With an alpha of FF the top bit is set and the
    // number is negative; the cast to uint32 brings back the same 32 bits.
    EXPECT_EQ ((juce::uint32) (int) stateProperty ("sourceColour_42"), chosen.getARGB());
    EXPECT_EQ (e.themeSaves, savesBefore + 1);
    EXPECT_NE (e.modules.get<SourceModule>().depthKnobs[2].knob.stripColour, chosen);
}

//==============================================================================
TEST_F (VoiceAndSourceHandlers, FollowerArrowEndsItsOwnAssignOrTakesOverAnotherOne)
{
    auto& e = open();
    auto& router = processor->router;
    auto& arrow = e.modules.get<WaveFollowerModule>().arrows[1];

    // Armed through the router and not by a click, so the arrow has to recognise 29 as its own
    // source and end the assignment.
    router.enterAssignMode (29);
    arrow.onClick();
    EXPECT_EQ (router.assignSource, -1);

    auto& lfo4 = e.lfoStrip (4).display;
    // Now another source is armed, and the same click must take over instead of ending the mode.
    lfo4.onClick();
    ASSERT_TRUE (lfo4.blinking);
    arrow.onClick();
    EXPECT_EQ (router.assignSource, 29);
    EXPECT_FALSE (lfo4.blinking);
    EXPECT_TRUE (arrow.armed);
}

// Another source taking over stops the dot, so one click on it arms its follower again.
TEST_F (VoiceAndSourceHandlers, AFollowerDotStoppedByAnotherSourceArmsAgainWithOneClick)
{
    auto& e = open();
    auto& router = processor->router;
    auto& dot = *e.modules.get<WaveFollowerModule>().displays[0];
    // The dot gets a size, so that the clicks at 10, 50 fall in its middle.
    dot.setBounds (0, 0, 20, 100);

    testsupport::click (dot, { 10.0f, 50.0f });
    ASSERT_TRUE (dot.active);
    ASSERT_EQ (router.assignSource, 28);

    auto& lfo3 = e.lfoStrip (3).display;
    // The dot must lose its active flag here. If it stayed set, the next click would switch the
    // dot off instead of arming source 28.
    lfo3.onClick();
    ASSERT_EQ (router.assignSource, 6);
    EXPECT_FALSE (e.modules.get<WaveFollowerModule>().arrows[0].armed);
    EXPECT_FALSE (dot.active);

    testsupport::click (dot, { 10.0f, 50.0f });
    EXPECT_TRUE (dot.active);
    EXPECT_EQ (router.assignSource, 28);
    EXPECT_FALSE (lfo3.blinking);
    EXPECT_TRUE (e.modules.get<WaveFollowerModule>().arrows[0].armed);

    // Its own assignment it ends.
    testsupport::click (dot, { 10.0f, 50.0f });
    EXPECT_EQ (router.assignSource, -1);
    EXPECT_FALSE (e.modules.get<WaveFollowerModule>().arrows[0].armed);
}

TEST_F (VoiceAndSourceHandlers, AFollowerDotColourRecoloursItsArrowAndIsStored)
{
    auto& e = open();
    const juce::Colour chosen (0xFF8040C0);
    e.modules.get<WaveFollowerModule>().displays[0]->onColourChanged (chosen);
    const auto& arrow = e.modules.get<WaveFollowerModule>().arrows[0];
    // A TextButton uses one text colour when off and another when on, so both must change, or the
    // arrow would show the old colour in one of its states.
    EXPECT_EQ (arrow.findColour (juce::TextButton::textColourOffId), chosen);
    EXPECT_EQ (arrow.findColour (juce::TextButton::textColourOnId), chosen);
    EXPECT_EQ (processor->router.getSourceColour (28), chosen);
    EXPECT_EQ ((juce::uint32) (int) stateProperty ("sourceColour_28"), chosen.getARGB());
    EXPECT_NE (processor->router.getSourceColour (29), chosen);
}

TEST_F (VoiceAndSourceHandlers, InfoModeTakesADotClickOnlyWhenItHasHelpToShow)
{
    testsupport::InfoModeOn info;
    WaveFollowerDisplay dot;
    info.place (dot, { 10, 10, 20, 100 });
    // Counted as well as reading active, because two toggles in a row would leave the flag as it
    // was.
    int toggles = 0;
    dot.onToggle = [&toggles] (bool) { ++toggles; };

    dot.infoText = "Measures the waveform";
    testsupport::click (dot, { 10.0f, 50.0f });
    EXPECT_FALSE (dot.active);
    EXPECT_TRUE (info.showsHelp ("Wave Follower"));
    EXPECT_EQ (toggles, 0);

    // Info mode is still on, but with no text to show the click has to work as usual.
    dot.infoText.clear();
    testsupport::click (dot, { 10.0f, 50.0f });
    EXPECT_TRUE (dot.active);
    EXPECT_EQ (toggles, 1);
}

//==============================================================================
TEST_F (VoiceAndSourceHandlers, FreezeWritesOnlyTheStageSwitchAndInfoModeWritesNothing)
{
    auto& e = open();
    auto& freeze = processor->effectsChain.getFreeze();
    // Kept to show that the button acts on the effect stage directly and the parameter does not
    // follow.
    const auto freezeActiveBefore = normalised ("freezeActive");

    flip (e.freezeButton);
    EXPECT_TRUE (freeze.active.load());
    EXPECT_EQ (e.freezeButton.getToggleState(), freeze.active.load());
    EXPECT_EQ (normalised ("freezeActive"), freezeActiveBefore);

    {
        testsupport::InfoModeOn info;
        info.place (e.freezeButton, { 0, 0, 60, 20 });
        // flip() has changed the button before the handler runs, so in info mode the handler must
        // put it back. Otherwise the button would read off while the stage stays active.
        flip (e.freezeButton);
        EXPECT_TRUE (e.freezeButton.getToggleState());
        EXPECT_TRUE (freeze.active.load());
        EXPECT_TRUE (info.showsHelp ("Freeze"));
    }
}

} // namespace VoiceAndSourceHandlersTests
