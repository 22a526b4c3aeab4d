/*
 * Drives an editor and its processor through selections, knob turns, clicks and screen callbacks,
 * then checks that the knobs, slot buttons, waveform screen and parameters agree. The tests place
 * magnets by parameter, act, and read the result back from the editor or from the processor's
 * magnet records. A parameter changes at once while a record may lag until a block runs, so the
 * order of action, timer tick and block belongs to what is being tested. Where it matters which
 * parameters were touched, and in which order, a listener on the processor logs the writes and
 * gestures.
 */
#include "EditorFixture.h"
#include "processor/ParamCache.h"
#include "support/MouseEvents.h"
#include "support/Render.h"
#include "support/ScreenWiring.h"
#include "editor/modules/MotionRecorderModule.h"
#include "editor/modules/MacroModule.h"

namespace MagnetSelectionTests
{

// The selected magnet and its knobs, the forwarding of knob changes to the
// multi-selection, and the editor's answers to the waveform screen's callbacks.

using Property = ZelnEditor::MagnetProperty;
using testsupport::placeMagnet;
using testsupport::plainValue;
using testsupport::normalisedValue;

namespace
{

// The writes and change gestures that reach the host, in order.
struct HostLog : juce::AudioProcessorListener
{
    struct Event
    {
        char kind;      // 'w' write, 'b' gesture begins, 'e' gesture ends
        int index;
        float value;
    };

    // The value is the normalised one, 0 to 1, and the parameter is known only by its index, which
    // is why lookups in the log go through indexOf.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override { events.push_back ({ 'w', i, v }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { events.push_back ({ 'b', i, 0 }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { events.push_back ({ 'e', i, 0 }); }

    // "b", "w0.60", "e" ... of one parameter.
    juce::StringArray of (int index) const
    {
        // Picks one parameter's events out of the common log, so their order among themselves is
        // kept and their order relative to other parameters is lost. Values are rounded to two
        // decimals, and gesture events print without the zero they carry.
        juce::StringArray out;
        for (const auto& e : events)
            if (e.index == index)
                out.add (e.kind == 'w' ? "w" + juce::String (e.value, 2) : juce::String::charToString (e.kind));
        return out;
    }

    std::vector<Event> events;
};
} // namespace

class MagnetSelection : public EditorFixture
{
protected:
    // An editor whose screen has the size the tests' pixels assume, with no magnet placed.
    ZelnEditor& openWithScreen (std::initializer_list<int> magnets = {})
    {
        auto& e = open();
        // The size is set on the screen itself, so a pixel position such as (200, 100) means the
        // same place whatever the editor's own size is.
        e.waveformScreen.setBounds (0, 0, 403, 203);
        testsupport::clearMagnets (*processor);
        // Magnets are spread in list order, not by number: { 1, 4, 6 } puts them at x 0.1, 0.2 and
        // 0.3, all at half height. They must not overlap, or a click could hit the wrong one.
        float x = 0.1f;
        for (int m : magnets)
        {
            placeMagnet (*processor, m, x, 0.5f);
            x += 0.1f;
        }
        return e;
    }

    // The id has to name an existing parameter, since the lookup result is dereferenced without a
    // check.
    int indexOf (const juce::String& id) { return processor->apvts.getParameter (id)->getParameterIndex(); }

    bool controlsVisible()
    {
        // Two running flags tell three states apart: all shown, all hidden, and a mixture. A
        // mixture fails the expectation below and then counts as hidden.
        bool all = editor->fxTypeButton.isVisible() && editor->travelGroup.isVisible();
        bool none = ! editor->fxTypeButton.isVisible() && ! editor->travelGroup.isVisible();
        for (auto& knob : editor->magnetKnobs)
        {
            all = all && knob.isVisible();
            none = none && ! knob.isVisible();
        }
        EXPECT_TRUE (all || none) << "the selected-magnet controls show together";
        return all;
    }

    // Gives the marked slot if exactly one is marked, and -2 for none or several, so comparing
    // with an expected slot also catches two marks at once.
    int markedSlot()
    {
        int marked = -1, count = 0;
        for (int k = 0; k < ZelnEditor::numMagnets; ++k)
            if (editor->slotButtons[(size_t) k].selected)
            {
                marked = k;
                ++count;
            }
        return count == 1 ? marked : -2;
    }

    // A block in which a note sounds, so that the voices read the magnets' parameters.
    void playBlock()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // The note starts at sample 0, so it sounds through the whole block. Each call sends one
        // more note-on and no note-off.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        processor->processBlock (buffer, midi);
    }

    // It is not registered on its own: a test adds it once its set-up is done, which keeps those
    // writes out of the log, and removes it when finished.
    HostLog host;
};

TEST_F (MagnetSelection, AnIndexOutsideTheSlotsChangesNothing)
{
    auto& e = openWithScreen ({ 0 });
    const int forceSlot = e.magnetKnobs[Property::force].assign.targetSlot;
    // The slots are 0 to 7, so these are the nearest indices beyond either end.
    for (int outside : { 8, -1 })
    {
        e.selectMagnet (outside);
        EXPECT_EQ (e.selectedMagnet, 0);
        // The screen still has no selection because nothing has been selected yet, while the
        // editor itself counts magnet 0 as selected from the start.
        EXPECT_EQ (e.waveformScreen.selectedMagnet, -1);
        EXPECT_EQ (markedSlot(), 0);
        EXPECT_EQ (e.magnetKnobs[Property::force].assign.targetSlot, forceSlot);
    }
}

TEST_F (MagnetSelection, SelectingRebindsKnobsHandlesTogglesAndCaption)
{
    auto& e = openWithScreen ({ 1 });
    // Written before the selection, so the Force knob can show 0.8 below only if it has been
    // rebound to magnet 3 and has read its parameter.
    setNormalised ("magForce3", 0.8f);
    // The switches and the FX type go into the record alone and no block follows, so the toggles
    // and the caption checked below must be read from the record.
    auto& record = processor->magnets[3];
    record.speedLR = false;
    record.speedDU = true;
    record.openLR = true;
    record.openDU = false;
    record.fxType = 14;

    e.selectMagnet (3);

    EXPECT_EQ (e.selectedMagnet, 3);
    EXPECT_EQ (e.waveformScreen.selectedMagnet, 3);
    EXPECT_EQ (markedSlot(), 3);

    // Target slots advance by 15 per magnet: Force is 271 for magnet 1, 301 for magnet 3 and 316
    // for magnet 4. The other knobs sit at fixed distances from Force, up to Feedback at 315, just
    // before magnet 4's first.
    const std::pair<Property, int> slots[] { { Property::force, 301 },   { Property::size, 302 },
                                             { Property::polarity, 303 }, { Property::downUp, 306 },
                                             { Property::leftRight, 307 }, { Property::speed, 309 },
                                             { Property::fx, 311 },       { Property::feedback, 315 } };
    for (const auto& [property, slot] : slots)
        EXPECT_EQ (e.magnetKnobs[(size_t) property].assign.targetSlot, slot) << property;
    EXPECT_NEAR (e.magnetKnobs[Property::force].getValue(), 0.8, 1e-6);

    // The screen's three handles are bound by parameter id, separately from the knobs, so they
    // have to follow the selection on their own.
    EXPECT_EQ (e.waveformScreen.leftRightHandle->paramID, "magLeftRight3");
    EXPECT_EQ (e.waveformScreen.upDownHandle->paramID, "magUpDown3");
    EXPECT_EQ (e.waveformScreen.speedHandle->paramID, "magSpeed3");

    // In button order: speed L/R, speed D/U, open L/R, open D/U, as set on the record above. The
    // global group takes over the selected magnet's switches too.
    const bool expected[] { false, true, true, false };
    for (auto* group : { &e.travelGroup, &e.globalTravelGroup })
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ (group->getButton (b)->getToggleState(), expected[b]) << "button " << b;
    // Each position knob wraps by the open switch of its own axis, and here only L/R is open.
    EXPECT_TRUE (e.magnetKnobs[Property::leftRight].knob.liveWraps);
    EXPECT_FALSE (e.magnetKnobs[Property::downUp].knob.liveWraps);

    // An empty slot may be selected: the controls stay while another magnet exists.
    EXPECT_TRUE (controlsVisible());

    // Type 11 is the last one, so 14 is shown with its caption. A negative type gets a caption as
    // well instead of serving as an index.
    const std::pair<int, const char*> captions[] { { 14, "Odd/Even" }, { 11, "Odd/Even" }, { 4, "FM" }, { -2, "Clip" } };
    for (const auto& [type, caption] : captions)
    {
        record.fxType = type;
        // The magnet is already selected, so selectMagnet must not return early on an unchanged
        // index, or the caption would keep the previous type.
        e.selectMagnet (3);
        EXPECT_EQ (e.fxTypeButton.getButtonText(), caption) << type;
    }
}

TEST_F (MagnetSelection, AKnobChangeMovesTheMultiSelectionByTheSameNormalisedStep)
{
    auto& e = openWithScreen ({ 1, 4, 6 });
    setNormalised ("magForce1", 0.5f);
    setNormalised ("magForce4", 0.3f);
    setNormalised ("magForce6", 0.95f);
    setNormalised ("magForce2", 0.2f);
    // Marks magnets 1, 4 and 6. Magnet 2 has a value of its own but no mark, so a step passed on
    // too widely would show as a write to magForce2.
    e.multiSelection = { false, true, false, false, true, false, true, false };
    e.selectMagnet (1);
    processor->addListener (&host);

    // What a drag of the knob from 0.5 to 0.6 does: the other magnets move inside its gesture.
    auto& force = e.magnetKnobs[Property::force];
    // Building the gesture presses the mouse, which opens the host gesture. The change itself
    // comes from setValue, so the step is exactly 0.1 and does not depend on pixels.
    testsupport::MouseGesture drag (force, { 20.0f, 23.0f });
    force.setValue (0.6, true);
    drag.release();

    EXPECT_EQ (host.of (indexOf ("magForce1")), juce::StringArray ({ "b", "w0.60", "e" }));
    // The others get the step and not the knob's value: 0.3 + 0.1 is 0.4, and 0.95 + 0.1 is held
    // at 1. Each has its own begin and end around the write, so a host sees a complete touch on
    // every parameter.
    EXPECT_EQ (host.of (indexOf ("magForce4")), juce::StringArray ({ "b", "w0.40", "e" }));
    EXPECT_EQ (host.of (indexOf ("magForce6")), juce::StringArray ({ "b", "w1.00", "e" }));
    EXPECT_TRUE (host.of (indexOf ("magForce2")).isEmpty());
    EXPECT_NEAR (normalisedValue (*processor, "magForce4"), 0.4f, 1e-5f);

    // A change at the threshold stays with the selected magnet, as does the centring of an assignment.
    host.events.clear();
    // The step is 0.00005, which is too small to pass on, though the selected magnet is still
    // written.
    force.setValue (0.60005, true);
    // From 0.60005 to 0.25 is a large step, so here it is the way the value arrives, and not its
    // size, that keeps it from the multi-selection.
    force.assign.onSetNormalised (0.25f);
    // One write for each of the two changes. No gesture is logged, as the mouse is not involved.
    EXPECT_EQ (host.of (indexOf ("magForce1")).size(), 2);
    EXPECT_TRUE (host.of (indexOf ("magForce4")).isEmpty());
    EXPECT_NEAR (normalisedValue (*processor, "magForce1"), 0.25f, 1e-6f);
    processor->removeListener (&host);
}

TEST_F (MagnetSelection, DeletingTheSelectedMagnetMovesTheSelectionBeforeAnyBlock)
{
    struct Case
    {
        std::vector<int> present;
        int expectSelected;
        bool expectVisible;
    };
    // The nearest magnet below is preferred, so 1 wins over 5. Without one below, the selection
    // goes up to 5. When magnet 3 was the last, the index stays at 3 and only the controls
    // disappear.
    const Case cases[] { { { 1, 3, 5 }, 1, true }, { { 3, 5 }, 5, true }, { { 3 }, 3, false } };

    for (const auto& c : cases)
    {
        // The editor is reopened for each case, so the selection and marks left by the previous
        // one do not carry over.
        close();
        auto& e = openWithScreen();
        // Placed by number here: 1, 3 and 5 come to x 0.2, 0.4 and 0.6, far enough apart for the
        // right-click to hit magnet 3 alone.
        for (int m : c.present)
            placeMagnet (*processor, m, 0.1f + 0.1f * (float) m, 0.5f);
        e.selectMagnet (3);
        ASSERT_TRUE (controlsVisible());

        // The records still hold magnet 3 until the next block; the parameter says it is gone.
        testsupport::click (e.waveformScreen, e.waveformScreen.magnetToScreen (3), testsupport::rightButton);
        ASSERT_TRUE (processor->magnets[3].exists.load());
        EXPECT_EQ (e.selectedMagnet, c.expectSelected);
        EXPECT_EQ (markedSlot(), c.expectSelected);
        EXPECT_EQ (controlsVisible(), c.expectVisible);
    }
}

TEST_F (MagnetSelection, DeletingAnotherMagnetKeepsTheSelectionAndClearsItsMarks)
{
    auto& e = openWithScreen();
    placeMagnet (*processor, 2, 0.2f, 0.5f);
    placeMagnet (*processor, 6, 0.7f, 0.5f);
    e.selectMagnet (2);
    auto& slot = e.slotButtons[6];
    // The marks are set on the button only and not in the parameters, so finding them gone shows
    // that the deletion itself resets the slot's look.
    slot.muted = slot.anchored = slot.reversed = slot.parked = true;
    slot.group = 1;

    testsupport::click (e.waveformScreen, e.waveformScreen.magnetToScreen (6), testsupport::rightButton);
    EXPECT_EQ (e.selectedMagnet, 2);
    EXPECT_FALSE (slot.muted || slot.anchored || slot.reversed || slot.parked);
    EXPECT_EQ (slot.group, -1);
    // The button and the parameter both use -1 for a magnet in no group.
    EXPECT_EQ (plainValue (*processor, "mag6_cluster"), -1.0f);
}

TEST_F (MagnetSelection, CreatingAMagnetShowsTheControlsAtOnce)
{
    auto& e = openWithScreen();
    // Clearing the magnets does not by itself hide the controls, so the visibility is worked out
    // again to start from a hidden panel.
    e.updateMagnetKnobVisibility();
    ASSERT_FALSE (controlsVisible());
    // A plain click on an empty place creates a magnet in the first free slot, here 0, and selects
    // it. The controls must follow without a tick or a block.
    testsupport::click (e.waveformScreen, { 200.0f, 100.0f });
    EXPECT_TRUE (controlsVisible());
    EXPECT_EQ (e.selectedMagnet, 0);
}

TEST_F (MagnetSelection, DuplicatingCopiesParametersMappingsAndSlotLook)
{
    auto& e = openWithScreen();
    // Slots 0 to 3 are taken, so the copy must land in slot 4, the first free one, which the
    // checks below read.
    placeMagnet (*processor, 0, 0.1f, 0.2f);
    placeMagnet (*processor, 1, 0.5f, 0.5f);
    placeMagnet (*processor, 2, 0.8f, 0.2f);
    placeMagnet (*processor, 3, 0.3f, 0.8f);
    auto& record = processor->magnets[1];
    // These go into the record and not into magnet 1's parameters, so the copy's parameters can
    // match them only if they are written from the record.
    record.anchored = true;
    record.muted = true;
    record.openDU = true;
    record.group = 1;
    record.fxType = 9;
    record.polarity = 1.0f;
    record.radius = 0.2f;

    auto& router = processor->router;
    router.addMapping (2, 271, 0.3f);   // magnet 1's Force
    router.addMapping (5, 271, -0.2f);
    // It sits on the copy's slot before the copy is made. The copied mappings replace what is
    // there, so source 7 must not turn up in the result.
    router.addMapping (7, 316, 0.5f);   // magnet 4's Force: foreign

    auto& original = e.slotButtons[1];
    original.useCustomPolarity = true;
    original.customBlue = juce::Colour (0xFF112233);
    original.customRed = juce::Colour (0xFF445566);
    // A leftover count on the target slot, which the copy has to overwrite with its own.
    e.slotButtons[4].modCount = 3;

    testsupport::click (e.waveformScreen, e.waveformScreen.magnetToScreen (1), testsupport::shiftLeftButton);

    // The copy's record exists before any block has run, whereas a deleted magnet's record keeps
    // existing until the next one.
    ASSERT_TRUE (processor->magnets[4].exists.load());
    // Collected in list order, skipping inactive entries. The amounts are copied and not computed,
    // so comparing floats for equality is sound here.
    std::vector<std::pair<int, float>> mappings;
    for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
        if (const auto m = router.getMappings (316)->get (i); m.active)
            mappings.push_back ({ m.source, m.amount });
    EXPECT_EQ (mappings, (std::vector<std::pair<int, float>> { { 2, 0.3f }, { 5, -0.2f } }));

    // The parameters use other names than the record: distortType holds fxType and cluster holds
    // group. The reversed flag was never set, so it must arrive as 0.
    const std::pair<const char*, float> flags[] { { "mag4_anchored", 1.0f }, { "mag4_muted", 1.0f },
                                                  { "mag4_reversed", 0.0f }, { "mag4_openDU", 1.0f },
                                                  { "mag4_distortType", 9.0f }, { "mag4_cluster", 1.0f } };
    for (const auto& [id, value] : flags)
        EXPECT_EQ (plainValue (*processor, id), value) << id;

    const auto& copy = e.slotButtons[4];
    EXPECT_TRUE (copy.useCustomPolarity);
    EXPECT_EQ (copy.customBlue, original.customBlue);
    EXPECT_EQ (copy.customRed, original.customRed);
    // The colour is what the original's own palette gives at the copied polarity of 1, so it also
    // shows that the custom colours were used.
    EXPECT_EQ (copy.slotColour, original.getPolarityColourCustom (1.0f));
    EXPECT_TRUE (copy.occupied && copy.anchored && copy.muted);
    EXPECT_FALSE (copy.reversed || copy.parked);
    EXPECT_EQ (copy.group, 1);
    EXPECT_FLOAT_EQ (copy.size, 0.2f);
    EXPECT_EQ (copy.modCount, 1);
    EXPECT_EQ (copy.modColours[0], juce::Colours::white);
    EXPECT_EQ (e.selectedMagnet, 4);
}

TEST_F (MagnetSelection, AFlickShowsOnTheSpeedKnobWithoutAWrite)
{
    for (const bool both : { true, false })
    {
        close();
        auto& e = openWithScreen ({ 2 });
        e.selectMagnet (2);
        // Both speed toggles are switched off by hand first, so a lit one afterwards was lit by
        // the flick.
        for (int b : { 0, 1 })
            e.travelGroup.getButton (b)->setToggleState (false, juce::dontSendNotification);
        processor->magnets[2].speedLR = true;
        // With only speedLR on, both toggles stay off, the L/R one included: they light as a pair
        // when both switches are on.
        processor->magnets[2].speedDU = both;
        processor->addListener (&host);
        host.events.clear();

        // Flick speed runs from -1 to 1 and the knob from 0 to 1, so the knob shows (0.484375 + 1)
        // / 2 = 0.7421875. Both numbers are exact in binary, which lets the check compare doubles
        // closely.
        e.waveformScreen.onFlickSpeed (0.484375f);

        EXPECT_DOUBLE_EQ (e.magnetKnobs[Property::speed].getValue(), 0.7421875);
        EXPECT_EQ (e.travelGroup.getButton (0)->getToggleState(), both);
        EXPECT_EQ (e.travelGroup.getButton (1)->getToggleState(), both);
        EXPECT_TRUE (host.events.empty());
        processor->removeListener (&host);
    }
}

TEST_F (MagnetSelection, ADragEndAsksForTheGrabReleasesThatTheBlockCarriesOut)
{
    auto& e = openWithScreen ({ 2, 5 });
    auto& macros = processor->magMacros;
    for (auto& macro : macros)
    {
        // Both flags are lowered on all macros, so finding them raised later is the work of the
        // drag end.
        macro.settled = false;
        macro.dormant = false;
    }
    // Claims fill the slots in order: magnet 5 gets slot 0 and magnet 2 gets slot 1. A further
    // macro holds magnet 2 as well, so releasing it in the first macro alone would not be enough.
    macros[0].grab.claim (5, 1.0f, 0.5f);
    macros[0].grab.claim (2, 1.0f, 0.4f);
    macros[13].grab.claim (2, 1.0f, 0.7f);

    e.waveformScreen.onMagnetDragEnd (2);

    // Only asked for: the slots belong to the audio thread until its next block.
    EXPECT_EQ (macros[0].grab.findSlot (2), 1);
    // The request is raised on all macros, also on those that hold no grab of magnet 2.
    for (const auto& macro : macros)
        EXPECT_TRUE (macro.settled.load() && macro.dormant.load());

    prepareAndProcessBlock();
    for (const auto& macro : macros)
        EXPECT_EQ (macro.grab.findSlot (2), -1);
    // The other magnet's grab survives in its old slot. A freed slot is marked by target -1 and
    // the rest are not moved up, so slot numbers stay valid.
    EXPECT_EQ (macros[0].grab.findSlot (5), 0);
    EXPECT_EQ (macros[0].grab.slots[1].target.load(), -1);
}

TEST_F (MagnetSelection, AFinishedRecordingCaptionsItsRecButton)
{
    auto& e = openWithScreen();
    auto& recorder = processor->magnetRecorder;
    recorder.armTrack (3);
    // Twenty positions while track 3 is armed give it a path. Track 4 gets none, which supplies
    // the case for the other caption.
    for (int i = 0; i < 20; ++i)
        recorder.recordDragPosition (0, 0.1f + 0.01f * (float) i, 0.5f);
    recorder.finalizeRecording (3);
    ASSERT_TRUE (recorder.hasPath (3));
    ASSERT_FALSE (recorder.hasPath (4));

    const std::pair<int, const char*> cases[] { { 3, "Play" }, { 4, "Rec" } };
    for (const auto& [track, caption] : cases)
    {
        auto& button = e.modules.get<MotionRecorderModule>().recButtons[(size_t) track];
        // The button starts lit and with a dummy caption, so both its text and its off state must
        // come from the callback.
        button.setToggleState (true, juce::dontSendNotification);
        button.setButtonText ("...");
        e.waveformScreen.onRecordingStopped (track);
        EXPECT_EQ (button.getButtonText(), caption);
        EXPECT_FALSE (button.getToggleState());
    }
    // There is no button for these tracks. Nothing is compared: the callback just has to return
    // without indexing the array.
    for (int outside : { -1, 8 })
        e.waveformScreen.onRecordingStopped (outside);
}

TEST_F (MagnetSelection, APositionAssignmentEndsAssignMode)
{
    auto& e = openWithScreen ({ 0 });
    e.toggleMacroAssign();
    ASSERT_TRUE (e.modules.get<MacroModule>().arrow.armed);
    // Assign mode is kept in two places, the router's source and the arrow's armed state, and the
    // callback must end both. The router uses -1 for no source.
    e.waveformScreen.onPositionAssigned (0);
    EXPECT_EQ (processor->router.assignSource, -1);
    EXPECT_FALSE (e.modules.get<MacroModule>().arrow.armed);
}

TEST_F (MagnetSelection, RendersTheSelectedMagnetsKnobsThenOnlyThePanel)
{
    auto& e = openShown();
    e.setSize (800, 700);
    testsupport::clearMagnets (*processor);
    // This tick sees no magnets. The one placed after it has to appear through selectMagnet alone,
    // as no further tick runs before the picture.
    e.timerCallback();
    placeMagnet (*processor, 3, 0.5f, 0.5f);
    e.selectMagnet (3);

    // A knob's bounds are relative to its parent, but the picture is of the whole editor, so they
    // are converted first.
    auto knobArea = [&e] (KnobController& k) { return e.getLocalArea (k.getParentComponent(), k.getBounds()); };
    const auto background = juce::Colour (MiniKnob::defaultEditorBg);
    // Counts the pixels that differ from the panel's background with no tolerance, so even a faint
    // remainder of a hidden knob is found.
    auto differing = [&] (const juce::Image& image, juce::Rectangle<int> r)
    {
        int n = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                n += testsupport::sameColour (image.getPixelAt (x, y), background, 0) ? 0 : 1;
        return n;
    };

    // Scale 1 makes one image pixel equal one component unit. The counting relies on this, since
    // it uses the knob areas as pixel ranges.
    const auto shown = testsupport::renderAndSave (e, "magnet_selected_3_800x700", {}, 1.0f);
    for (auto& knob : e.magnetKnobs)
        EXPECT_GT (differing (shown, knobArea (knob)), 50) << knob.knob.name;

    testsupport::click (e.waveformScreen, e.waveformScreen.magnetToScreen (3), testsupport::rightButton);
    const auto hidden = testsupport::renderAndSave (e, "magnet_deleted_last_800x700", {}, 1.0f);
    for (auto& knob : e.magnetKnobs)
        EXPECT_EQ (differing (hidden, knobArea (knob)), 0) << knob.knob.name;
}

// What the panel shows and writes once the tick has run after a selection: the knobs follow the
// selected magnet's parameters, a turn moves that magnet and the multi-selection by its own step,
// and the blocks play it.
TEST_F (MagnetSelection, AfterATickThePanelShowsAndWritesTheSelectedMagnet)
{
    auto& e = openShown();
    e.setSize (800, 700);
    testsupport::clearMagnets (*processor);
    for (int m : { 0, 2, 5 })
    {
        const float x = 0.2f + 0.1f * (float) m;
        placeMagnet (*processor, m, x, 0.5f);
        // Places magnets 0, 2 and 5 at x 0.2, 0.4 and 0.7. Their L/R knobs must say the same on a
        // -1 to 1 scale, so x 0.4 becomes -0.2; otherwise the next block would move them to where
        // the knobs point.
        setPlain ("magLeftRight" + juce::String (m), 2.0f * x - 1.0f);
    }
    // Each magnet has its own Force, so a knob that shows the wrong magnet gives itself away by
    // its value.
    const std::pair<const char*, float> values[] { { "magForce0", 0.2f }, { "magForce2", 0.8f }, { "magForce5", 0.5f },
                                                   { "magSize0", 0.1f },  { "magSize2", 0.7f },  { "magSpeed0", 0.5f } };
    for (const auto& [id, v] : values)
        setNormalised (id, v);
    // The block brings the parameters into the records, and the tick after it brings the panel up
    // to date, so the clicks below start from a settled state.
    prepareAndProcessBlock();
    e.timerCallback();

    auto centre = [] (juce::Component& c) { return c.getLocalBounds().toFloat().getCentre(); };
    testsupport::click (e.slotButtons[2], centre (e.slotButtons[2]));
    // Shift adds magnet 5 to the multi-selection and leaves magnet 2 as the selected one.
    testsupport::click (e.slotButtons[5], centre (e.slotButtons[5]), testsupport::shiftLeftButton);
    ASSERT_EQ (e.selectedMagnet, 2);
    e.timerCallback();

    auto& force = e.magnetKnobs[Property::force];
    EXPECT_NEAR (force.getValue(), 0.8, 1e-6);
    EXPECT_NEAR (e.magnetKnobs[Property::size].getValue(), 0.7, 1e-6);

    // The panel as the user sees it: magnet 2's knobs, slot 3 marked.
    juce::Rectangle<int> panel;
    auto include = [&e, &panel] (juce::Component& c)
    {
        const auto area = e.getLocalArea (c.getParentComponent(), c.getBounds());
        panel = panel.isEmpty() ? area : panel.getUnion (area);
    };
    for (auto& knob : e.magnetKnobs)
        include (knob);
    for (auto& slot : e.slotButtons)
        include (slot);
    const auto editorImage = testsupport::render (e, 2.0f);
    // The picture was rendered at twice the size, so the panel's rectangle is doubled to cut out
    // the same area.
    testsupport::writePng (editorImage.getClippedImage (panel * 2), "magnet_panel_second_selected_after_tick_x2");

    // Two pixels up is a turn of 0.01.
    testsupport::MouseGesture (force, centre (force)).dragVerticallyTo (-2.0f).release();
    e.timerCallback();
    playBlock();
    // Magnet 5 makes the same step of 0.01 from its own 0.5, and magnet 0, which is outside the
    // multi-selection, keeps its 0.2.
    EXPECT_NEAR (normalised ("magForce2"), 0.81f, 1e-5f);
    EXPECT_NEAR (normalised ("magForce5"), 0.51f, 1e-5f);
    EXPECT_NEAR (normalised ("magForce0"), 0.2f, 1e-6f);
    EXPECT_NEAR (force.getValue(), 0.81, 1e-5);
    EXPECT_NEAR (processor->magnets[2].force.load(), plain ("magForce2"), 1e-5f) << "the blocks play magnet 2's force";
    EXPECT_NEAR (processor->magnets[5].force.load(), plain ("magForce5"), 1e-5f);

    // A flick of magnet 2 shows its speed on the Speed knob, also after the next tick.
    double nowMs = 1000.0;
    auto& screen = e.waveformScreen;
    // A hand-driven clock makes the flick's speed depend on the steps below and not on how fast
    // the test runs.
    screen.clock = [&nowMs] { return nowMs; };
    const auto from = screen.magnetToScreen (2);
    testsupport::MouseGesture flick (screen, from);
    // Five steps of 8 pixels, 10 ms apart, move the magnet 40 pixels to the right. It is let go
    // without a rest, so the release counts as a flick.
    for (int k = 1; k <= 5; ++k)
    {
        nowMs += 10.0;
        flick.dragTo (from.translated (8.0f * (float) k, 0.0f));
    }
    flick.release();
    const float flicked = normalised ("magSpeed2");
    // 0.5 is standstill on the normalised speed, so a flick to the right must end above it.
    ASSERT_GT (flicked, 0.5f);
    EXPECT_NEAR (e.magnetKnobs[Property::speed].getValue(), flicked, 1e-6);
    e.timerCallback();
    playBlock();
    EXPECT_NEAR (e.magnetKnobs[Property::speed].getValue(), flicked, 1e-6);
    EXPECT_NEAR (processor->paramCache.getEntry ("magSpeed2")->readImmediate(), plain ("magSpeed2"), 1e-5f);
}

// Magnet 0's position is modulated 0.2 to the right, magnet 3's 0.1 down, by the Macro source held at 1.
// Grabbing and dragging write the unmodulated place, so the blocks play the magnets where they are drawn.
TEST_F (MagnetSelection, ClicksAndDragsLeaveAModulatedMagnetWhereItIsDrawn)
{
    auto& e = openShown();
    e.setSize (800, 700);
    testsupport::clearMagnets (*processor);
    // modX and modY are added to the knobs' place: magnet 0 goes from x 0.3 to 0.5 and magnet 3
    // from y 0.2 to 0.3, which are the drawn places expected below.
    struct Placed { int magnet; float x, y, modX, modY; };
    const Placed placed[] { { 0, 0.3f, 0.5f, 0.2f, 0.0f }, { 3, 0.2f, 0.2f, 0.0f, 0.1f } };
    for (const auto& p : placed)
    {
        const auto n = juce::String (p.magnet);
        placeMagnet (*processor, p.magnet, p.x, p.y);
        setPlain ("magLeftRight" + n, 2.0f * p.x - 1.0f);
        // Height counts downwards while the parameter counts upwards, hence the reversed sign: y
        // 0.2 gives 1 - 0.4 = 0.6.
        setPlain ("magUpDown" + n, 1.0f - 2.0f * p.y);
        // The modulation runs from the magnet's own place to the shifted one, so a source held at
        // 1 plays the far end.
        processor->magPosMods[(size_t) p.magnet].slots[0].fill (true, ModulationRouter::macroSource, p.x, p.y,
                                                                p.x + p.modX, p.y + p.modY);
    }
    setPlain ("macro1", 1.0f);
    prepareAndProcessBlock();
    processBlocks (2);
    e.timerCallback();

    auto& screen = e.waveformScreen;
    double nowMs = 1000.0;
    screen.clock = [&nowMs] { return nowMs; };
    auto centre = [] (juce::Component& c) { return c.getLocalBounds().toFloat().getCentre(); };
    testsupport::click (e.slotButtons[0], centre (e.slotButtons[0]));
    testsupport::click (e.slotButtons[3], centre (e.slotButtons[3]), testsupport::shiftLeftButton);

    // Where the blocks play the two magnets: their records after the tick and a few blocks.
    auto played = [&] (int m)
    {
        // Each call runs a tick and three blocks before it reads, so a place that would be changed
        // by either shows up. Calling it for one magnet therefore advances the other too.
        e.timerCallback();
        processBlocks (3);
        const auto& r = processor->magnets[(size_t) m];
        return juce::Point<float> { r.x.load(), r.y.load() };
    };
    auto near = [] (juce::Point<float> a, juce::Point<float> b) { return a.getDistanceFrom (b) < 1.0e-4f; };
    const juce::Point<float> drawn0 { 0.5f, 0.5f }, drawn3 { 0.2f, 0.3f };
    ASSERT_TRUE (near (played (0), drawn0));
    ASSERT_TRUE (near (played (3), drawn3));

    // Repeated, because a click that wrote the drawn place into the knobs would add the modulation
    // again each time and move the magnet further.
    for (int click = 1; click <= 3; ++click)
    {
        testsupport::click (screen, screen.magnetToScreen (0));
        EXPECT_TRUE (near (played (0), drawn0)) << "click " << click << ": x " << played (0).x;
        EXPECT_TRUE (near (played (3), drawn3)) << "click " << click << ": y " << played (3).y;
    }
    // The parameters still hold the unmodulated places: 2 * 0.3 - 1 is -0.4, and 1 - 2 * 0.2 is
    // 0.6.
    EXPECT_NEAR (plain ("magLeftRight0"), -0.4f, 1.0e-5f);
    EXPECT_NEAR (plain ("magUpDown3"), 0.6f, 1.0e-5f);

    // A drag: each magnet stays where it was let go, the other one by the same step.
    testsupport::MouseGesture drag (screen, screen.magnetToScreen (0));
    drag.dragTo (screen.magnetToScreen (0).translated (40.0f, 20.0f));
    // Read before any block, since the drag puts the new place into the records at once. The
    // blocks after the release have to keep it.
    const juce::Point<float> dropped0 { processor->magnets[0].x.load(), processor->magnets[0].y.load() };
    const juce::Point<float> dropped3 { processor->magnets[3].x.load(), processor->magnets[3].y.load() };
    ASSERT_FALSE (near (dropped0, drawn0));
    nowMs += 200.0;     // a rest: no flick
    drag.release();
    EXPECT_TRUE (near (played (0), dropped0)) << played (0).x << ", " << played (0).y;
    EXPECT_TRUE (near (played (3), dropped3)) << played (3).x << ", " << played (3).y;

    // A copy takes the original's position modulation along: a shift-click leaves it where the original is drawn.
    testsupport::click (screen, screen.magnetToScreen (0), testsupport::shiftLeftButton);
    // Slots 0 and 3 are taken, so the copy goes to slot 1.
    ASSERT_EQ (e.selectedMagnet, 1);
    EXPECT_TRUE (near (played (1), dropped0)) << played (1).x << ", " << played (1).y;
}

} // namespace MagnetSelectionTests
