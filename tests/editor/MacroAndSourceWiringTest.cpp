/*
 * Checks that the editor's macro, source and global magnet controls are tied to the right
 * parameters, modulation slots, router sources and colours, in both directions. Most tests open an
 * editor, work a control through its callback or a click, and read the result from the processor.
 * Callbacks called directly act at once, while triggerClick only posts a message, so pumpMessages
 * has to run before the result is read. Parameters that an editor must pick up on opening are set
 * before open().
 */
#include "EditorFixture.h"
#include "editor/modules/AbsoluteModule.h"
#include "editor/modules/MacroMacroModule.h"
#include "editor/modules/MagZoomModule.h"
#include "support/Display.h"
#include "support/MouseEvents.h"
#include "support/ScreenWiring.h"
#include "editor/modules/MacroModule.h"
#include "editor/modules/SourceModule.h"

namespace MacroAndSourceWiringTests
{

// The Macro module, the magnet macros, the global magnet controls and the external
// sources: their bindings, colours, visibility and the handlers behind their clicks.

class MacroAndSourceWiring : public EditorFixture
{
protected:
    // A failed ASSERT leaves only this helper, so a wrong id is reported while the calling test
    // carries on.
    void set (const char* id, float value)
    {
        auto* p = processor->apvts.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // The id must name an existing parameter, as the pointer is used without a check.
    float raw (const juce::String& id) { return processor->apvts.getRawParameterValue (id)->load(); }
};

TEST_F (MacroAndSourceWiring, TheMacroKnobHasItsOwnBindingOnSlot59)
{
    // Set before the editor opens, so the knob's first position has to come from the parameter.
    set ("macro1", 0.5f);
    auto& e = open();
    EXPECT_EQ (e.modules.get<MacroModule>().knob.assign.targetSlot, 59);
    EXPECT_EQ (ParamCache::slotForId ("macro1"), 59);
    // The knob runs 0 to 1 over a parameter from -1 to 1: (0.5 + 1) / 2 = 0.75. Its default of 0.5
    // is therefore macro1 at 0.
    EXPECT_NEAR (e.modules.get<MacroModule>().knob.getValue(), 0.75, 1.0e-6);
    EXPECT_EQ (e.modules.get<MacroModule>().knob.getDefault(), 0.5);
    EXPECT_TRUE (e.modules.get<MacroModule>().knob.knob.bipolar);
    EXPECT_EQ (e.modules.get<MacroModule>().knob.knob.stripColour, processor->colourPalette.getColour (3));
    EXPECT_EQ (e.modules.get<MacroModule>().knob.assign.router, &processor->router);

    // Turning it writes macro1 through its range; a modulation set moves knob and parameter.
    e.modules.get<MacroModule>().knob.setValue (0.25, true);
    // Back through the same range: 2 * 0.25 - 1 = -0.5.
    EXPECT_NEAR (raw ("macro1"), -0.5f, 1.0e-5f);
    e.modules.get<MacroModule>().knob.assign.onSetNormalised (1.0f);
    EXPECT_EQ (e.modules.get<MacroModule>().knob.getValue(), 1.0);
    EXPECT_NEAR (raw ("macro1"), 1.0f, 1.0e-5f);
}

TEST_F (MacroAndSourceWiring, TwoClicksOnTheMacroArrowArmAndDisarmSource12)
{
    auto& e = open();
    EXPECT_EQ (processor->router.getSourceColour (12), juce::Colour (0xFFFF8A65));
    EXPECT_EQ (e.modules.get<MacroModule>().arrow.sourceColour, juce::Colour (0xFFFF8A65));

    // Another source armed first: the Macro arrow takes over.
    e.modules.get<SourceModule>().devices[1].arrow.onClick();
    // Device 1 stands for source 40. The router holds a single armed source, so arming the macro
    // must also darken this arrow, or two would look armed at once.
    ASSERT_EQ (processor->router.assignSource, 40);
    ASSERT_TRUE (e.modules.get<SourceModule>().devices[1].arrow.armed);

    e.modules.get<MacroModule>().arrow.onClick();
    EXPECT_EQ (processor->router.assignSource, 12);
    EXPECT_TRUE (e.modules.get<MacroModule>().arrow.armed);
    // The arrow's timer runs only while it is armed, so disarming has to stop it too.
    EXPECT_TRUE (e.modules.get<MacroModule>().arrow.isTimerRunning());
    EXPECT_FALSE (e.modules.get<SourceModule>().devices[1].arrow.armed);

    e.modules.get<MacroModule>().arrow.onClick();
    // -1 means that no source is armed.
    EXPECT_EQ (processor->router.assignSource, -1);
    EXPECT_FALSE (e.modules.get<MacroModule>().arrow.armed);
    EXPECT_FALSE (e.modules.get<MacroModule>().arrow.isTimerRunning());
}

TEST_F (MacroAndSourceWiring, ActionAndPauseInInfoModeKeepToggleAndParameter)
{
    // Pause starts on and Action off, so a click that slipped through info mode would show
    // whichever way it switched.
    set ("magnetsPaused", 1.0f);
    auto& e = open();
    ASSERT_TRUE (e.pauseButton.getToggleState());
    ASSERT_FALSE (e.actionButton.getToggleState());

    setInfoMode (e, true);
    // The casts give the braced list one pointer type; the two buttons need not share a class.
    for (juce::Button* b : { (juce::Button*) &e.actionButton, (juce::Button*) &e.pauseButton })
    {
        b->triggerClick();
        testsupport::pumpMessages (5);
    }
    EXPECT_FALSE (e.actionButton.getToggleState());
    EXPECT_TRUE (e.pauseButton.getToggleState());
    EXPECT_EQ (raw ("actionEnabled"), 0.0f);
    EXPECT_EQ (raw ("magnetsPaused"), 1.0f);
    setInfoMode (e, false);

    // Out of info mode the same clicks write the parameters.
    e.actionButton.triggerClick();
    e.pauseButton.triggerClick();
    testsupport::pumpMessages (5);
    EXPECT_EQ (raw ("actionEnabled"), 1.0f);
    EXPECT_EQ (raw ("magnetsPaused"), 0.0f);
}

TEST_F (MacroAndSourceWiring, TheGlobalTravelTogglesWriteEveryMagnet)
{
    auto& e = open();
    // Only magnets 0 and 2 exist from here on, yet the loop below expects the parameters of every
    // magnet to be written, existing or not.
    testsupport::clearMagnets (*processor);
    testsupport::placeMagnet (*processor, 0, 0.2f, 0.5f);
    testsupport::placeMagnet (*processor, 2, 0.4f, 0.5f);
    // In the order of the toggles: button t of the group writes the parameter with suffix t.
    const char* suffixes[] = { "_speedLR", "_speedDU", "_openLR", "_openDU" };
    for (int t = 0; t < ZelnEditor::numTravelToggles; ++t)
    {
        auto* button = e.globalTravelGroup.getButton (t);
        EXPECT_TRUE (button->infoText.isNotEmpty());
        // The expected state is taken from the button itself, so the test holds whatever the
        // toggles start as.
        const bool on = ! button->getToggleState();
        button->triggerClick();
        testsupport::pumpMessages (5);
        for (int m = 0; m < ZelnEditor::numMagnets; ++m)
            EXPECT_EQ (raw ("mag" + juce::String (m) + suffixes[t]), on ? 1.0f : 0.0f) << m << suffixes[t];
        // The other travel group has to follow without being clicked, or it would show a stale
        // switch.
        EXPECT_EQ (e.travelGroup.getButton (t)->getToggleState(), on) << suffixes[t];
    }

    // Open D/U rescales the height, record and Down/Up parameter of an existing magnet whose switch it changes.
    e.globalTravelGroup.getButton (3)->setToggleState (false, juce::dontSendNotification);
    // The loop left this switch in a state the test does not fix. Button and parameter are both
    // put to off, so the next click really changes magnet 2 and triggers the rescale.
    set ("mag2_openDU", 0.0f);
    // Down/Up and height are tied by y = (1 - value) / 2, so 0.6 gives 0.2. The record is set to
    // match, since no block runs here to bring it into line.
    set ("magUpDown2", 0.6f);                                 // y 0.2
    processor->magnets[2].y = 0.2f;
    e.globalTravelGroup.getButton (3)->triggerClick();       // on: y 0.35
    testsupport::pumpMessages (5);
    // Switching on halves the distance from the middle: y goes from 0.3 above it to 0.15, which is
    // 0.35, and the parameter from 0.6 to 0.3. Switching off doubles both again.
    EXPECT_NEAR (raw ("magUpDown2"), 0.3f, 1.0e-5f);
    EXPECT_NEAR (processor->magnets[2].y.load(), 0.35f, 1.0e-6f);
    EXPECT_EQ (raw ("mag0_openDU"), 1.0f);
    e.globalTravelGroup.getButton (3)->triggerClick();       // off: y 0.2 again
    testsupport::pumpMessages (5);
    EXPECT_NEAR (raw ("magUpDown2"), 0.6f, 1.0e-5f);
    EXPECT_NEAR (processor->magnets[2].y.load(), 0.2f, 1.0e-6f);
}

TEST_F (MacroAndSourceWiring, SourceDevicesTakeTheirSourcesColoursAndDepthDefault)
{
    auto& e = open();
    // The source numbers are not consecutive, so device i must be looked up here and not computed
    // from 13.
    const int sources[] = { 13, 40, 41, 42 };
    for (int i = 0; i < ZelnEditor::numSources; ++i)
    {
        // Each device turns the base green's hue by another 0.07, which keeps the four apart;
        // device 3 ends at 0.21.
        const auto expected = juce::Colour (0xFF66BB6A).withRotatedHue (0.07f * (float) i);
        auto& device = e.modules.get<SourceModule>().devices[(size_t) i];
        EXPECT_EQ (processor->router.getSourceColour (sources[i]), expected) << i;
        EXPECT_EQ (device.arrow.sourceColour, expected) << i;
        EXPECT_EQ (device.arrow.findColour (juce::TextButton::textColourOffId), expected) << i;
        EXPECT_EQ (e.modules.get<SourceModule>().depthKnobs[(size_t) i].knob.stripColour, expected) << i;
        EXPECT_EQ (e.modules.get<SourceModule>().depthKnobs[(size_t) i].knob.name, "Depth");
        EXPECT_TRUE (e.modules.get<SourceModule>().depthKnobs[(size_t) i].knob.bipolar);
    }
    EXPECT_EQ (e.modules.get<SourceModule>().devices[3].arrow.sourceColour, juce::Colour (0xFF66BB6A).withRotatedHue (0.21f));

    // Device 3's arrow arms source 42.
    e.modules.get<SourceModule>().devices[3].arrow.onClick();
    EXPECT_EQ (processor->router.assignSource, 42);

    // A double-click sets depth 0, the middle of the parameter's range, not its default of 1.
    e.modules.get<SourceModule>().depthKnobs[2].setBounds (0, 0, 30, 52);
    // The reset below proves something only if the depth starts elsewhere, here at its default of
    // 1. Parameter names count from 1, so knob 2 belongs to source3Depth.
    ASSERT_FLOAT_EQ (raw ("source3Depth"), 1.0f);
    e.modules.get<SourceModule>().depthKnobs[2].mouseDoubleClick (testsupport::mouseEvent (e.modules.get<SourceModule>().depthKnobs[2], { 15, 15 }, { 15, 15 }));
    // 0.5 is the knob's normalised middle, which the range from the parameter's side reads as
    // depth 0.
    EXPECT_EQ (e.modules.get<SourceModule>().depthKnobs[2].getValue(), 0.5);
    EXPECT_FLOAT_EQ (processor->apvts.getParameter ("source3Depth")->getValue(), 0.5f);
    EXPECT_NEAR (raw ("source3Depth"), 0.0f, 1.0e-6f);

    // A chosen source reaches its own "sourceType" parameter.
    e.modules.get<SourceModule>().devices[1].onSourceChanged (ExtSource::ModWheel);
    // Device 1 writes sourceType2; its neighbour's type must stay untouched, which catches an
    // index off by one.
    EXPECT_EQ ((int) raw ("sourceType2"), (int) ExtSource::ModWheel);
    EXPECT_EQ ((int) raw ("sourceType1"), 0);

    // A colour chosen on the arrow goes to the router, the depth knob and the state, and saves the theme.
    const auto saves = e.themeSaves;
    // Device 1 is source 40, hence the state's key sourceColour_40.
    e.modules.get<SourceModule>().devices[1].arrow.onColourChanged (juce::Colours::red);
    EXPECT_EQ (processor->router.getSourceColour (40), juce::Colours::red);
    EXPECT_EQ (e.modules.get<SourceModule>().depthKnobs[1].knob.stripColour, juce::Colours::red);
    // The state holds the colour as a signed int. Opaque red has its top bit set and reads as
    // negative, so it is cast back to unsigned before comparing.
    EXPECT_EQ ((juce::uint32) (int) stateProperty ("sourceColour_40"), juce::Colours::red.getARGB());
    EXPECT_EQ (e.themeSaves, saves + 1);
}

TEST_F (MacroAndSourceWiring, WhatShowsAndWhatWaitsForItsModule)
{
    auto& e = open();
    auto& zoomM = e.modules.get<MagZoomModule>().knob;
    auto& absolute = e.modules.get<AbsoluteModule>().knob;
    auto& macroMacro = e.modules.get<MacroMacroModule>().knob;
    // Each macro must point at the knob, index and parameter slot of the same property; a mismatch
    // would let one macro move another property's magnets.
    for (int i = 0; i < ZelnEditor::numMagnetProperties; ++i)
    {
        auto& macro = e.magnetMacros[(size_t) i];
        EXPECT_TRUE (macro.knob.isVisible()) << i;
        EXPECT_TRUE (macro.knob.knob.bipolar) << i;
        EXPECT_EQ (macro.index, i);
        EXPECT_EQ (macro.processor, processor.get());
        EXPECT_EQ (macro.linkedKnob, &e.magnetKnobs[(size_t) i]);
        EXPECT_EQ (macro.knob.assign.targetSlot, ParamCache::slotForId (macro.parameterId.toRawUTF8()));
        // The base id plus a magnet's number names that magnet's own parameter, as magUpDown and 2
        // give magUpDown2.
        EXPECT_TRUE (macro.baseId.startsWith ("mag"));
        EXPECT_NE (macro.knob.onReset, nullptr);
    }
    EXPECT_EQ (e.magnetMacros[ZelnEditor::downUp].parameterId, "magMacroUpDown");
    EXPECT_EQ (e.magnetMacros[ZelnEditor::downUp].baseId, "magUpDown");
    EXPECT_EQ (e.magnetMacros[ZelnEditor::force].knob.knob.stripColour, processor->colourPalette.getColour (0));
    EXPECT_EQ (e.magnetMacros[ZelnEditor::speed].knob.knob.stripColour, processor->colourPalette.getColour (4));

    // These belong to the grid itself and show as soon as the editor opens, with no module needed.
    for (juce::Component* c : { (juce::Component*) &e.macroFxTypeButton, (juce::Component*) &e.magCenterKnob,
                                (juce::Component*) &e.actionButton, (juce::Component*) &e.pauseButton,
                                (juce::Component*) &e.pan12Knob, (juce::Component*) &e.pan12DetuneKnob,
                                (juce::Component*) &e.panSplitKnob, (juce::Component*) &e.splitDetuneKnob,
                                (juce::Component*) &e.oct2UpKnob, (juce::Component*) &e.oct2DetuneKnob,
                                (juce::Component*) &e.globalTravelGroup })
    {
        EXPECT_TRUE (c->isVisible()) << c->getName();
        EXPECT_EQ (c->getParentComponent(), &e.grid);
    }
    // These are already children of the grid but stay hidden in a newly opened editor, because
    // their modules are not in the rack.
    for (juce::Component* c : { (juce::Component*) &e.modules.get<MacroModule>().knob, (juce::Component*) &e.modules.get<MacroModule>().arrow,
                                (juce::Component*) &zoomM, (juce::Component*) &absolute,
                                (juce::Component*) &macroMacro })
    {
        EXPECT_FALSE (c->isVisible());
        EXPECT_EQ (c->getParentComponent(), &e.grid);
    }
    for (int i = 0; i < ZelnEditor::numSources; ++i)
        for (juce::Component* c : { (juce::Component*) &e.modules.get<SourceModule>().devices[(size_t) i],
                                    (juce::Component*) &e.modules.get<SourceModule>().devices[(size_t) i].arrow,
                                    (juce::Component*) &e.modules.get<SourceModule>().depthKnobs[(size_t) i] })
        {
            EXPECT_FALSE (c->isVisible()) << i;
            EXPECT_EQ (c->getParentComponent(), &e.grid) << i;
        }

    // Only the zoom macro of these three is drawn from the middle outwards.
    EXPECT_TRUE (zoomM.knob.bipolar);
    EXPECT_FALSE (absolute.knob.bipolar);
    EXPECT_FALSE (macroMacro.knob.bipolar);
    EXPECT_EQ (e.magCenterKnob.knob.stripColour, processor->colourPalette.getColour (6));
    for (auto* help : { &e.modules.get<MacroModule>().knob.infoText, &e.modules.get<MacroModule>().arrow.infoText, &e.macroFxTypeButton.infoText,
                        &zoomM.infoText, &absolute.infoText, &macroMacro.infoText,
                        &e.modules.get<SourceModule>().depthKnobs[0].infoText })
        EXPECT_TRUE (help->isNotEmpty());
}

} // namespace MacroAndSourceWiringTests
