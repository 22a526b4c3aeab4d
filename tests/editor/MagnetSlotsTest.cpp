/*
 * Works the panel as a user would, with button presses, slot clicks and drags, menu results and
 * double-clicks on knobs, and checks what arrives in the parameters, the processor's magnet
 * records and the widgets. A test starts from a chosen set of magnets, acts, and runs blocks or
 * timer ticks where the outcome depends on them. Parameters and records describe the same magnets
 * but may change at different times, so several tests set just one of the two to show which one
 * the editor reads. Two listeners help: one logs which parameters are written, the other runs an
 * audio block in the middle of the editor's writes.
 */
#include "EditorFixture.h"
#include "editor/modules/LooperModule.h"
#include "editor/MagnetFxTypes.h"
#include "engine/magnet/MagnetShaping.h"
#include "processor/ParamCache.h"
#include "support/Display.h"
#include "support/InfoMode.h"
#include "support/Render.h"
#include "support/MouseEvents.h"
#include "support/ScreenWiring.h"
#include "editor/modules/ActionModule.h"
#include "editor/modules/MacroModule.h"

namespace MagnetSlotsTests
{

// The magnet slot buttons, "+" and "-", the FX menus, the selected and global travel
// toggles, the magnet macros' reset, and the Macro and Action assign arrows.

using testsupport::placeMagnet;
using testsupport::normalisedValue;
using testsupport::plainValue;
using testsupport::setPlainValue;

namespace
{

// Every value that reaches the host, per parameter index.
struct WriteLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override { writes.push_back ({ i, v }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // Reduces the log to the parameters that were touched, whatever the value and however often,
    // so a test can demand an exact set and notice a stray write.
    std::set<int> written() const
    {
        std::set<int> out;
        for (const auto& w : writes)
            out.insert (w.first);
        return out;
    }

    std::vector<std::pair<int, float>> writes;
};

// An audio block run between two of the editor's writes, as the audio thread may run one: the first
// write of a watched parameter runs it and notes where it played the magnet.
struct BlockBetweenWrites : juce::AudioProcessorListener
{
    // Each base name is joined with the magnet's number and turned into a parameter index.
    // Listening lasts from construction to destruction, so the object's scope limits which writes
    // can start the block.
    BlockBetweenWrites (ZelnProcessor& p, int m, std::initializer_list<const char*> bases) : processor (p), magnet (m)
    {
        for (const auto* base : bases)
            watched.insert (p.apvts.getParameter (base + juce::String (m))->getParameterIndex());
        processor.addListener (this);
    }
    ~BlockBetweenWrites() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (ran || watched.count (index) == 0)
            return;
        // Set before the block runs, so a watched write made during that block cannot start
        // another one inside it.
        ran = true;
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        // Taken right after the block, since the editor's remaining writes and later blocks may
        // move the record again.
        const auto& record = processor.magnets[(size_t) magnet];
        played = { record.x.load(), record.y.load() };
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    ZelnProcessor& processor;
    int magnet;
    std::set<int> watched;
    bool ran = false;
    // Means something only once ran is true, so a test has to check that first.
    juce::Point<float> played;
};
} // namespace

class MagnetSlots : public EditorFixture
{
protected:
    // An editor with its slot buttons laid out and only the given magnets placed, as after a block.
    ZelnEditor& openWith (std::initializer_list<int> magnets)
    {
        auto& e = open();
        e.setSize (1400, 900);
        testsupport::clearMagnets (*processor);
        // Set by hand to match the placed magnets, because neither a block nor a tick runs here to
        // bring the buttons up to date.
        for (auto& slot : e.slotButtons)
            slot.occupied = false;
        float x = 0.1f;
        for (int m : magnets)
        {
            placeMagnet (*processor, m, x, 0.5f);
            e.slotButtons[(size_t) m].occupied = true;
            x += 0.1f;
        }
        return e;
    }

    // Called when the set-up is done, so that only the writes of the action under test are logged.
    void listen() { processor->addListener (&log); }
    void TearDown() override
    {
        // Done before the fixture's own teardown, while the processor still exists. For a test
        // that never listened, or has already stopped, the removal does nothing.
        processor->removeListener (&log);
        EditorFixture::TearDown();
    }

    int indexOf (const juce::String& id) { return processor->apvts.getParameter (id)->getParameterIndex(); }

    static juce::Point<float> centreOf (const juce::Component& c) { return c.getLocalBounds().toFloat().getCentre(); }

    void clickSlot (int slot, juce::ModifierKeys mods = testsupport::leftButton)
    {
        // The centre is the slot's face, away from its small boxes, so the click acts on the
        // magnet and does not toggle a mark.
        auto& button = editor->slotButtons[(size_t) slot];
        testsupport::click (button, centreOf (button), mods);
    }

    void press (juce::Button& button)
    {
        // triggerClick only posts a message, so the button reacts once the message loop has run.
        // Without the pumping, the checks would see the state before the press.
        button.triggerClick();
        testsupport::pumpMessages (5);
    }

    std::vector<bool> multiMarks()
    {
        // The marks are held three times, by the button, the editor and the screen. All three are
        // compared here, so each test that reads the marks also checks that they agree.
        std::vector<bool> marks;
        for (int m = 0; m < ZelnEditor::numMagnets; ++m)
        {
            const bool mark = editor->slotButtons[(size_t) m].multiSelected;
            EXPECT_EQ (editor->multiSelection[(size_t) m], mark) << m;
            EXPECT_EQ (editor->waveformScreen.multiSelected[(size_t) m], mark) << m;
            marks.push_back (mark);
        }
        return marks;
    }

    WriteLog log;
};

//==============================================================================
TEST_F (MagnetSlots, PlusAndMinusCreateInTheFirstFreeSlot)
{
    struct Case
    {
        std::initializer_list<int> present;
        bool minus;
        int expected;           // -1: nothing happens
        float polarity;         // "magPolarity" normalised
    };
    // The lowest gap is filled, which is 2 for { 0, 1, 3 } and 0 for { 1, 2 }. With all eight
    // slots taken, neither button may write anything or change the selection. Minus differs from
    // plus in the polarity alone, 1 instead of 0.
    const Case cases[] = {
        { { 0, 1, 3 }, false, 2, 0.0f },
        { { 0, 1, 3 }, true, 2, 1.0f },
        { { 1, 2 }, true, 0, 1.0f },
        { { 0, 1, 2, 3, 4, 5, 6, 7 }, false, -1, 0.0f },
        { { 0, 1, 2, 3, 4, 5, 6, 7 }, true, -1, 0.0f },
    };
    for (const auto& c : cases)
    {
        auto& e = openWith (c.present);
        e.selectMagnet (c.present.size() > 1 ? 1 : 0);
        const int selectedBefore = e.selectedMagnet;
        listen();
        press (c.minus ? e.minusMagnetButton : e.plusMagnetButton);
        processor->removeListener (&log);

        if (c.expected < 0)
        {
            EXPECT_TRUE (log.writes.empty());
            EXPECT_EQ (e.selectedMagnet, selectedBefore);
            log.writes.clear();
            continue;
        }
        const auto n = juce::String (c.expected);
        EXPECT_EQ (e.selectedMagnet, c.expected);
        EXPECT_EQ (normalisedValue (*processor, "mag" + n + "_exists"), 1.0f);
        EXPECT_FLOAT_EQ (plainValue (*processor, "mag" + n + "_posX"), 0.5f);
        EXPECT_FLOAT_EQ (plainValue (*processor, "mag" + n + "_posY"), 0.5f);
        EXPECT_FLOAT_EQ (normalisedValue (*processor, "magPolarity" + n), c.polarity);
        const auto& record = processor->magnets[(size_t) c.expected];
        EXPECT_FALSE (record.exists.load());      // the next block sets it from the parameter
        // Apart from its existence, the new magnet is in the record at once, with a radius of 0.1,
        // speed L/R on and no group.
        EXPECT_FLOAT_EQ (record.polarity.load(), c.minus ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ (record.radius.load(), 0.1f);
        EXPECT_TRUE (record.speedLR.load());
        EXPECT_EQ (record.group.load(), -1);
        EXPECT_TRUE (e.fxTypeButton.isVisible());
        // Removing the listener does not empty the log, so it is cleared before the next case.
        log.writes.clear();
    }
}

TEST_F (MagnetSlots, TwoCreationsBeforeABlockTakeTwoSlots)
{
    auto& e = openWith ({ 0, 1, 3 });
    press (e.plusMagnetButton);
    // No block has run since the first press, so the record of slot 2 still says it is empty. The
    // second press must go by the parameter to find it taken. Slot 3 is occupied too, which leaves
    // 4.
    press (e.plusMagnetButton);
    EXPECT_EQ (normalisedValue (*processor, "mag2_exists"), 1.0f);
    EXPECT_EQ (normalisedValue (*processor, "mag4_exists"), 1.0f);
    EXPECT_EQ (e.selectedMagnet, 4);

    // An empty slot's click creates a plus magnet there; an occupied one is not created twice.
    e.spawnMagnetInSlot (6);
    EXPECT_EQ (normalisedValue (*processor, "mag6_exists"), 1.0f);
    EXPECT_EQ (e.selectedMagnet, 6);
    // A polarity that a newly made plus magnet would not have, so creating it a second time would
    // show as a reset to 0.
    processor->magnets[6].polarity = 0.7f;
    e.spawnMagnetInSlot (6);
    EXPECT_FLOAT_EQ (processor->magnets[6].polarity.load(), 0.7f);
}

TEST_F (MagnetSlots, CreatingAMagnetStartsAnIdleShownRecorder)
{
    struct Case
    {
        bool shown, playing, recordingBefore, recordingAfter;
    };
    // Recording starts only in the first case: in the second the looper is already playing, and in
    // the third its module is not on show.
    const Case cases[] = {
        { true, false, false, true },
        { true, true, false, false },
        { false, false, false, false },
    };
    for (const auto& c : cases)
    {
        auto& e = openWith ({ 0 });
        e.rack.setSpawned (ModuleCode::looper, c.shown);
        processor->looperPlaying = c.playing;
        processor->looperRecording = c.recordingBefore;
        press (e.plusMagnetButton);
        EXPECT_EQ (processor->looperRecording.load(), c.recordingAfter);
        // The strip keeps its own recording state for display, and it has to change together with
        // the processor's.
        EXPECT_EQ (e.modules.get<LooperModule>().looper.strip.recording, c.recordingAfter);
    }
}

TEST_F (MagnetSlots, DeletingTheSelectedMagnetSelectsTheNearestBelowThenAbove)
{
    struct Case
    {
        std::initializer_list<int> present;
        int selected, deleted, expected;
        bool controlsShown;
    };
    // Going down comes first, so 1 is chosen over 5. With nothing below, the nearest above is
    // taken, 5 and not 7. If no magnet is left, the index stays and the controls hide.
    const Case cases[] = {
        { { 1, 3, 5 }, 3, 3, 1, true },
        { { 3, 5, 7 }, 3, 3, 5, true },
        { { 3 }, 3, 3, 3, false },
        { { 1, 3, 5 }, 3, 5, 3, true },      // not the selected one: the selection stays
    };
    for (const auto& c : cases)
    {
        auto& e = openWith (c.present);
        e.selectMagnet (c.selected);
        auto& button = e.slotButtons[(size_t) c.deleted];
        // The double-click is delivered alone, without the single clicks that a real mouse sends
        // first, so the selection is still the one set above when the deletion runs.
        button.mouseDoubleClick (testsupport::mouseEvent (button, centreOf (button), centreOf (button),
                                                          testsupport::leftButton, 2));
        EXPECT_EQ (normalisedValue (*processor, "mag" + juce::String (c.deleted) + "_exists"), 0.0f);
        EXPECT_FALSE (button.occupied);
        EXPECT_EQ (e.selectedMagnet, c.expected);
        EXPECT_EQ (e.fxTypeButton.isVisible(), c.controlsShown);
        EXPECT_EQ (e.magnetKnobs[ZelnEditor::force].isVisible(), c.controlsShown);
    }
}

// Between the two clicks of a double-click the tick and the blocks run, as they do in a host.
TEST_F (MagnetSlots, ADoubleClickDeletesOnlyAMagnetPressedOnItsFace)
{
    using Box = MagnetNumberButton::Box;
    struct Case
    {
        const char* name;
        int slot;
        Box box;                // numBoxes: the slot's face
        bool existsAfter;
    };
    const Case cases[] = {
        { "an empty slot", 4, Box::numBoxes, true },
        { "the M box", 2, Box::muteBox, true },
        { "the 1 box", 2, Box::group1Box, true },
        { "the face of a magnet", 2, Box::numBoxes, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        close();
        auto& e = openShown();
        e.setSize (1400, 900);
        testsupport::clearMagnets (*processor);
        placeMagnet (*processor, 2, 0.3f, 0.5f);
        prepareAndProcessBlock();
        e.timerCallback();

        auto& button = e.slotButtons[(size_t) c.slot];
        // The box positions come from the button's own geometry, so the test keeps hitting them if
        // the layout changes.
        const auto at = c.box == Box::numBoxes
                            ? centreOf (button)
                            : MagnetNumberButton::Geometry::forBounds (button.getLocalBounds().toFloat()).box (c.box).getCentre();
        // The first click on the empty slot creates a magnet, and the tick then shows the slot as
        // occupied. The second click must still not delete it, because the first press was not on
        // a magnet's face.
        testsupport::doubleClick (button, at, [&]
        {
            processBlocks (1);
            e.timerCallback();
        });
        processBlocks (1);
        e.timerCallback();

        const auto id = "mag" + juce::String (c.slot);
        EXPECT_EQ (normalisedValue (*processor, id + "_exists"), c.existsAfter ? 1.0f : 0.0f);
        EXPECT_EQ (button.occupied, c.existsAfter);
        // Each click toggles a box: two leave it as it was.
        EXPECT_EQ (plainValue (*processor, id + "_muted"), 0.0f);
        EXPECT_EQ (plainValue (*processor, id + "_cluster"), -1.0f);
    }
}

TEST_F (MagnetSlots, ShiftClicksKeepTheMultiSelectionWithTheSelectedMagnet)
{
    auto& e = openWith ({ 2, 4 });
    e.selectMagnet (2);
    using Marks = std::vector<bool>;
    // The first shift-click on 4 marks it together with the selected 2, and the second takes 4 out
    // again and leaves 2. A shift-click on the selected magnet, now marked alone, empties the
    // multi-selection. The selected magnet stays 2 throughout.
    const std::pair<int, Marks> steps[] = {
        { 4, { false, false, true, false, true, false, false, false } },
        { 4, { false, false, true, false, false, false, false, false } },
        { 2, Marks (8, false) },
    };
    for (const auto& [slot, marks] : steps)
    {
        clickSlot (slot, testsupport::shiftLeftButton);
        EXPECT_EQ (multiMarks(), marks) << "shift-click " << slot;
        EXPECT_EQ (e.selectedMagnet, 2);
    }

    // A plain click clears the multi-selection and selects.
    clickSlot (4, testsupport::shiftLeftButton);
    clickSlot (4);
    EXPECT_EQ (multiMarks(), Marks (8, false));
    EXPECT_EQ (e.selectedMagnet, 4);
}

TEST_F (MagnetSlots, InAssignModeASlotClickTogglesAPositionModulation)
{
    auto& e = openWith ({ 0, 1 });
    // The place is set on the record, which is where the click takes the modulation's starting
    // point from.
    processor->magnets[1].x = 0.3f;
    processor->magnets[1].y = 0.4f;
    processor->router.enterAssignMode (5);
    auto& slots = processor->magPosMods[1].slots;

    clickSlot (1);
    EXPECT_TRUE (slots[0].active.load());
    EXPECT_EQ (slots[0].source.load(), 5);
    EXPECT_FLOAT_EQ (slots[0].startX.load(), 0.3f);
    EXPECT_FLOAT_EQ (slots[0].startY.load(), 0.4f);
    // A new modulation starts at the magnet and ends 0.1 to its right at the same height, so 0.3
    // leads to 0.4.
    EXPECT_FLOAT_EQ (slots[0].endX.load(), 0.4f);
    EXPECT_FLOAT_EQ (slots[0].endY.load(), 0.4f);
    // In assign mode the click neither selects the magnet nor ends the mode, so several magnets
    // can be assigned in a row.
    EXPECT_EQ (e.selectedMagnet, 0);
    EXPECT_EQ (processor->router.assignSource, 5);

    clickSlot (1);
    // A click with the source that is already there takes the modulation away. The slot is freed
    // by clearing its active flag and by setting its source to -1.
    EXPECT_FALSE (slots[0].active.load());
    EXPECT_EQ (slots[0].source.load(), -1);
    EXPECT_EQ (e.selectedMagnet, 0);

    // Four slots of other sources: nothing changes.
    for (int k = 0; k < MagPosModData::numSlots; ++k)
    {
        // Sources 6 to 9 fill the slots and none of them is 5, so there is nothing to switch off
        // and no room to add. The different startX values would reveal an overwritten slot.
        slots[k].source = 6 + k;
        slots[k].startX = 0.1f * (float) k;
        slots[k].active = true;
    }
    clickSlot (1);
    for (int k = 0; k < MagPosModData::numSlots; ++k)
    {
        EXPECT_EQ (slots[k].source.load(), 6 + k);
        EXPECT_FLOAT_EQ (slots[k].startX.load(), 0.1f * (float) k);
    }
    EXPECT_EQ (e.selectedMagnet, 0);
}

TEST_F (MagnetSlots, DraggingASlotOntoAFreeSlotCopiesTheMagnet)
{
    auto& e = openWith ({ 0, 2, 5 });
    auto& from = processor->magnets[2];
    // These values go into the record only, so magnet 2's own parameters do not match them.
    from.x = 0.31f;
    from.y = 0.62f;
    from.radius = 0.2f;
    from.polarity = 0.9f;
    from.muted = true;
    from.openDU = true;
    from.group = 1;
    from.fxType = 4;
    // Force and Delay are set as parameters and no block follows, so for these the copy must read
    // the parameters.
    setPlainValue (*processor, "magForce2", -1.5f);
    setPlainValue (*processor, "magDelay2", 0.2f);
    e.slotButtons[2].useCustomPolarity = true;
    e.slotButtons[2].customBlue = juce::Colour (0xFF112233);

    auto& router = processor->router;
    const int force2 = ParamCache::slotForId ("magForce2");
    const int force6 = ParamCache::slotForId ("magForce6");
    const int bend2 = ParamCache::slotForId ("magBend2");
    const int bend6 = ParamCache::slotForId ("magBend6");
    router.addMapping (3, force2, 0.5f);
    router.addMapping (7, bend2, -0.25f);
    router.addMapping (4, force6, 0.9f);      // replaced by the copy's

    // The drag shows the drop marker over the free slot, and the release copies.
    auto& source = e.slotButtons[2];
    auto& target = e.slotButtons[6];
    // A button that was never laid out would have no area, and the drag below would then have no
    // target.
    ASSERT_FALSE (target.getBounds().isEmpty());
    // The gesture works in the source button's coordinates, so the target's centre, given relative
    // to the parent, is shifted by the source's position.
    const auto over = (target.getBounds().getCentre() - source.getPosition()).toFloat();
    testsupport::MouseGesture drag (source, centreOf (source));
    drag.dragTo (over);
    // The marker has to cover exactly the slot that would receive the copy, and it is gone once
    // the button is released.
    EXPECT_TRUE (e.slotDropMarker.isVisible());
    EXPECT_EQ (e.slotDropMarker.getBounds(), target.getBounds());
    drag.release();
    EXPECT_FALSE (e.slotDropMarker.isVisible());

    const auto& copy = processor->magnets[6];
    EXPECT_FLOAT_EQ (copy.x.load(), 0.31f);
    EXPECT_FLOAT_EQ (copy.y.load(), 0.62f);
    EXPECT_FLOAT_EQ (copy.radius.load(), 0.2f);
    EXPECT_FLOAT_EQ (copy.polarity.load(), 0.9f);
    EXPECT_TRUE (copy.muted.load());
    EXPECT_TRUE (copy.openDU.load());
    EXPECT_EQ (copy.group.load(), 1);
    EXPECT_EQ (copy.fxType.load(), 4);
    // The copy's switches and choices come from the copied record.
    const std::pair<const char*, float> parameters[] = {
        { "_exists", 1.0f }, { "_posX", 0.31f }, { "_posY", 0.62f }, { "_speedLR", 1.0f }, { "_speedDU", 0.0f },
        { "_openLR", 0.0f }, { "_openDU", 1.0f }, { "_distortType", 4.0f }, { "_muted", 1.0f }, { "_anchored", 0.0f },
        { "_reversed", 0.0f }, { "_parked", 0.0f }, { "_cluster", 1.0f },
    };
    for (const auto& [name, value] : parameters)
        EXPECT_NEAR (plainValue (*processor, "mag6" + juce::String (name)), value, 1.0e-6f) << name;
    EXPECT_FLOAT_EQ (plainValue (*processor, "magForce6"), -1.5f);
    EXPECT_FLOAT_EQ (plainValue (*processor, "magDelay6"), 0.2f);

    // Lists source and amount of the active mappings in order. Comparing two such lists also shows
    // that the older mapping from source 4 on magnet 6 is gone, as magnet 2 has none like it.
    const auto active = [&router] (int slot)
    {
        std::vector<std::pair<int, float>> out;
        for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
            if (const auto m = router.getMappings (slot)->get (i); m.active)
                out.push_back ({ m.source, m.amount });
        return out;
    };
    EXPECT_EQ (active (force6), active (force2));
    EXPECT_EQ (active (bend6), active (bend2));

    EXPECT_EQ (e.selectedMagnet, 6);
    EXPECT_TRUE (target.occupied);
    EXPECT_TRUE (target.muted);
    EXPECT_EQ (target.group, 1);
    EXPECT_TRUE (target.useCustomPolarity);
    EXPECT_EQ (target.customBlue, juce::Colour (0xFF112233));

    // Onto an occupied slot nothing happens.
    listen();
    e.copySlotMagnet (2, 5);
    EXPECT_TRUE (log.writes.empty());
    EXPECT_EQ (e.selectedMagnet, 6);
}

TEST_F (MagnetSlots, SelectedOpenDURescalesTheMagnetsHeight)
{
    struct Case
    {
        float yBefore;
        bool on;
        float yAfter, upDown;    // "magUpDown" plain
    };
    // Switching on squeezes the height into the middle half: 0.25 + 0.2 / 2 = 0.35. Switching off
    // reverses it: (0.35 - 0.25) * 2 = 0.2. A height of 0.1 lies outside that half and would give
    // -0.3, so it is held at 0. The parameter is 1 - 2 * height in each case.
    const Case cases[] = {
        { 0.2f, true, 0.35f, 0.3f },
        { 0.35f, false, 0.2f, 0.6f },
        { 0.1f, false, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        auto& e = openWith ({ 0, 3 });
        e.selectMagnet (3);
        // Only the record is given this height and no block runs before the press, so the new
        // height must be worked out from the record and not from the knob.
        processor->magnets[3].y = c.yBefore;
        auto& button = *e.travelGroup.getButton (3);
        // The press flips the button, so it is put in the opposite state first.
        button.setToggleState (! c.on, juce::dontSendNotification);
        press (button);
        EXPECT_NEAR (processor->magnets[3].y.load(), c.yAfter, 1.0e-6f);
        EXPECT_NEAR (plainValue (*processor, "magUpDown3"), c.upDown, 1.0e-5f);
        EXPECT_EQ (normalisedValue (*processor, "mag3_openDU"), c.on ? 1.0f : 0.0f);
        // The knob has to wrap as soon as the range is open, without waiting for a tick.
        EXPECT_EQ (e.magnetKnobs[ZelnEditor::downUp].knob.liveWraps, c.on);
    }

    // Info mode: the help, and nothing else.
    auto& e = openWith ({ 0 });
    testsupport::InfoModeOn info;
    processor->magnets[0].y = 0.2f;
    auto& button = *e.travelGroup.getButton (3);
    info.place (button, { 10, 10, 60, 20 });
    listen();
    press (button);
    EXPECT_TRUE (info.showsHelp ("Open D/U"));
    // An ordinary press would have left the button on, so its off state shows that the click did
    // not get through to the switch.
    EXPECT_FALSE (button.getToggleState());
    EXPECT_FLOAT_EQ (processor->magnets[0].y.load(), 0.2f);
    EXPECT_TRUE (log.writes.empty());
}

// Magnet 3's knob puts it at height 0.2 and its travel has taken it 0.1 lower: it is drawn at 0.3.
// Either "Open D/U" keeps that place in the wrapped range, 0.4, with the travel folded into the knob.
TEST_F (MagnetSlots, EitherOpenDUKeepsATravellingMagnetsPlace)
{
    for (const bool global : { false, true })
    {
        SCOPED_TRACE (global ? "global toggle" : "selected-magnet toggle");
        auto& e = openWith ({ 0, 3 });
        e.selectMagnet (3);
        setNormalised ("mag3_openDU", 0.0f);    // as the toggle shows it, whichever case ran before
        setPlainValue (*processor, "magUpDown3", 0.6f);
        auto& record = processor->magnets[3];
        // The travel is an offset on top of the knob's place, and the block adds the two: 0.2 +
        // 0.1 gives the drawn 0.3.
        record.speedYOfs = 0.1f;
        prepareAndProcessBlock();
        ASSERT_NEAR (record.y.load(), 0.3f, 1.0e-6f);

        auto& button = *(global ? e.globalTravelGroup : e.travelGroup).getButton (3);
        button.setToggleState (false, juce::dontSendNotification);
        press (button);
        // More than one block, so a travel that was still added to the new knob position would
        // move the magnet on and be noticed.
        processBlocks (3);
        EXPECT_NEAR (record.y.load(), 0.4f, 1.0e-5f);
        // 1 - 2 * 0.4 = 0.2, which holds the whole place, travel included.
        EXPECT_NEAR (plainValue (*processor, "magUpDown3"), 0.2f, 1.0e-5f);
        // Once it is part of the knob's value, the travel has to be exactly zero, or it would
        // count twice.
        EXPECT_EQ (record.speedYOfs.load(), 0.0f);
    }
}

// The global "Open D/U" moves only the magnets whose own switch it changes: magnet 0's switch already
// stands as the click sets it, so its knobs stay unwritten and it keeps its height and the level it
// pulls towards; magnet 3's switch changes, and it keeps its level at a remapped height.
TEST_F (MagnetSlots, GlobalOpenDUMovesOnlyMagnetsWhoseSwitchChanges)
{
    struct Magnet
    {
        bool ownOpenDU;
        float y, yAfter, level;    // level: what the magnet pulls towards, before and after the click
    };
    struct Case
    {
        const char* name;
        bool on;                   // the global toggle's state after the click
        Magnet magnet0, magnet3;
    };
    // With the switch off, height 0.4 means level 1 - 2 * 0.4 = 0.2. With it on, distance from the
    // middle counts double, so the same height means 0.4. To keep level 0.2 when switched on, the
    // height must become 0.25 + 0.4 / 2 = 0.45, and switching off takes it back to 0.4.
    const Case cases[] = {
        { "clicked on", true, { true, 0.4f, 0.4f, 0.4f }, { false, 0.4f, 0.45f, 0.2f } },
        { "clicked off", false, { false, 0.4f, 0.4f, 0.2f }, { true, 0.45f, 0.4f, 0.2f } },
    };
    constexpr float tolerance = 1.0e-5f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        close();
        auto& e = openWith ({ 0, 3 });
        e.addToDesktop (0);
        e.setVisible (true);
        e.selectMagnet (3);
        const std::pair<int, Magnet> magnets[] = { { 0, c.magnet0 }, { 3, c.magnet3 } };
        for (const auto& [m, magnet] : magnets)
        {
            const auto n = juce::String (m);
            setNormalised ("mag" + n + "_openDU", magnet.ownOpenDU ? 1.0f : 0.0f);
            setPlain ("magLeftRight" + n, -0.5f);
            // Turns the wanted height into the knob's scale, where the middle is 0 and up is
            // positive.
            setPlain ("magUpDown" + n, 1.0f - 2.0f * magnet.y);
        }
        // The block carries the parameters into the records and the tick brings the panel up to
        // date. The checks after it make sure of the starting heights and levels, so a later
        // mismatch can be blamed on the click.
        prepareAndProcessBlock();
        e.timerCallback();
        for (const auto& [m, magnet] : magnets)
        {
            const auto& record = processor->magnets[(size_t) m];
            ASSERT_NEAR (record.y.load(), magnet.y, tolerance) << m;
            ASSERT_NEAR (magnetShaping::levelFor (record.y.load(), record.openDU.load()), magnet.level, tolerance) << m;
        }

        auto& button = *e.globalTravelGroup.getButton (3);
        button.setToggleState (! c.on, juce::dontSendNotification);
        // Starts after the set-up and covers the press, the tick and one block, so a late write
        // from the tick would be caught as well.
        listen();
        press (button);
        e.timerCallback();
        processBlocks (1);
        processor->removeListener (&log);

        for (const auto& [m, magnet] : magnets)
        {
            SCOPED_TRACE ("magnet " + std::to_string (m));
            const auto n = juce::String (m);
            // A magnet counts as switched if its own setting differed from the new global one,
            // which holds for magnet 3 alone in both cases.
            const bool switched = magnet.ownOpenDU != c.on;
            EXPECT_EQ (normalisedValue (*processor, "mag" + n + "_openDU"), c.on ? 1.0f : 0.0f);
            EXPECT_NEAR (plainValue (*processor, "magUpDown" + n), 1.0f - 2.0f * magnet.yAfter, tolerance);
            EXPECT_NEAR (plainValue (*processor, "magLeftRight" + n), -0.5f, tolerance);
            // Asks whether the knob was written at all and not just whether its value held, since
            // even a write of the same value would reach the host. For a switched magnet, both
            // position knobs are written, although only the height changes.
            for (const auto* base : { "magUpDown", "magLeftRight" })
                EXPECT_EQ (log.written().count (indexOf (base + n)), switched ? 1u : 0u) << base;

            const auto& record = processor->magnets[(size_t) m];
            EXPECT_EQ (record.openDU.load(), c.on);
            EXPECT_NEAR (record.y.load(), magnet.yAfter, tolerance);
            EXPECT_NEAR (magnetShaping::levelFor (record.y.load(), record.openDU.load()), magnet.level, tolerance);
        }
        testsupport::renderAndSave (e, juce::String ("global_open_du_") + (c.on ? "on" : "off"), {}, 1.0f);
        // The selected magnet's knob shows, after the tick, the height the block plays.
        EXPECT_NEAR ((float) e.magnetKnobs[ZelnEditor::downUp].getValue(), normalisedValue (*processor, "magUpDown3"),
                     tolerance);
        log.writes.clear();
    }
}

// Magnet 3's knobs put it at (0.3, 0.2) and its travel has taken it (0.1, 0.1) further: it is drawn at
// (0.4, 0.3). A Speed reset keeps it there, "Open D/U" moves it to height 0.4; each drops the travel and
// writes the place into the knobs. A block that runs amid those writes plays the new place too.
TEST_F (MagnetSlots, ABlockAmidATravelSettlePlaysTheNewPlace)
{
    struct Case
    {
        const char* name;
        std::function<void (ZelnEditor&)> act;
        juce::Point<float> place;
    };
    // Builds the action for either toggle group from a pointer to the editor's member. The group
    // is captured by value because the returned function is called after this one has ended.
    auto openDU = [this] (SlotButtonGroup ZelnEditor::* group)
    {
        return [this, group] (ZelnEditor& e)
        {
            auto& button = *(e.*group).getButton (3);
            button.setToggleState (false, juce::dontSendNotification);
            press (button);
        };
    };
    // The three ways to settle a travel. A Speed reset changes no range, so the place stays as
    // drawn. Opening D/U maps height 0.3 to 0.25 + 0.3 / 2 = 0.4, whichever group is pressed.
    const Case cases[] = {
        { "Speed reset", [] (ZelnEditor& e)
          {
              auto& knob = e.magnetKnobs[ZelnEditor::speed];
              knob.mouseDoubleClick (testsupport::mouseEvent (knob, { 5.0f, 5.0f }, { 5.0f, 5.0f }, testsupport::leftButton, 2));
          }, { 0.4f, 0.3f } },
        { "selected Open D/U", openDU (&ZelnEditor::travelGroup), { 0.4f, 0.4f } },
        { "global Open D/U", openDU (&ZelnEditor::globalTravelGroup), { 0.4f, 0.4f } },
    };
    auto near = [] (juce::Point<float> a, juce::Point<float> b) { return a.getDistanceFrom (b) < 1.0e-5f; };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& e = openWith ({ 0, 3 });
        e.selectMagnet (3);
        setNormalised ("mag3_openDU", 0.0f);    // as the toggle shows it, whichever case ran before
        setPlainValue (*processor, "magLeftRight3", -0.4f);
        setPlainValue (*processor, "magUpDown3", 0.6f);
        auto& record = processor->magnets[3];
        record.speedOfs = 0.1f;
        record.speedYOfs = 0.1f;
        prepareAndProcessBlock();
        ASSERT_TRUE (near ({ record.x.load(), record.y.load() }, { 0.4f, 0.3f }));

        {
            // Both position parameters are watched, so the block runs at the first of them,
            // possibly while the other is still old. A place put together from one new and one old
            // value, or with the travel added again, would show in played.
            BlockBetweenWrites between (*processor, 3, { "magLeftRight", "magUpDown" });
            c.act (e);
            // Without this, an action that writes neither parameter would be judged by a place
            // that was never taken.
            ASSERT_TRUE (between.ran);
            EXPECT_TRUE (near (between.played, c.place)) << between.played.x << ", " << between.played.y;
        }
        // With the writes complete, further blocks have to arrive at the same place as the one
        // that ran among them.
        processBlocks (2);
        EXPECT_TRUE (near ({ record.x.load(), record.y.load() }, c.place)) << record.x.load() << ", " << record.y.load();
    }
}

TEST_F (MagnetSlots, FxMenuResultsWriteTheSelectedMagnetsType)
{
    auto& e = openWith ({ 0, 3 });
    e.selectMagnet (3);
    listen();
    // A menu reports 0 when it is dismissed, and its entries are 1 to 12, so none of these three
    // is a choice.
    for (int ignored : { 0, -1, 13 })
        e.handleFxTypeMenuResult (ignored);
    EXPECT_TRUE (log.writes.empty());

    e.handleFxTypeMenuResult (7);
    // Menu entries count from 1 and types from 0, so entry 7 is type 6. With types from 0 to 11,
    // it is stored as 6 / 11.
    EXPECT_NEAR (normalisedValue (*processor, "mag3_distortType"), 6.0f / 11.0f, 1.0e-6f);
    EXPECT_EQ (e.fxTypeButton.getButtonText(), "Sync");
    // Nothing but the selected magnet's own parameter may be written, although magnet 0 exists
    // too.
    EXPECT_EQ (log.written(), std::set<int> { indexOf ("mag3_distortType") });
}

TEST_F (MagnetSlots, MacroFxMenuResultsWriteEveryExistingMagnet)
{
    auto& e = openWith ({ 0, 4 });
    listen();
    for (int ignored : { 0, 13 })
        e.handleMacroFxTypeMenuResult (ignored);
    EXPECT_TRUE (log.writes.empty());

    e.handleMacroFxTypeMenuResult (3);
    // Magnets 0 and 4 exist and are written, and the empty slots are left alone.
    EXPECT_EQ (log.written(), (std::set<int> { indexOf ("mag0_distortType"), indexOf ("mag4_distortType") }));
    // Entry 3 is type 2, stored as 2 / 11.
    EXPECT_NEAR (normalisedValue (*processor, "mag4_distortType"), 2.0f / 11.0f, 1.0e-6f);
    EXPECT_EQ (e.macroFxTypeButton.getButtonText(), "Bitcrush");
    // Magnet 0 is the selected one and among those changed, so the selected magnet's button has to
    // take the new caption as well.
    EXPECT_EQ (e.fxTypeButton.getButtonText(), "Bitcrush");
}

TEST_F (MagnetSlots, FxButtonsShowTheirHelpInInfoMode)
{
    auto& e = openWith ({ 0 });
    testsupport::InfoModeOn info;
    for (auto* button : { &e.fxTypeButton, &e.macroFxTypeButton })
    {
        info.place (*button, { 10, 10, 60, 20 });
        // Hidden before each press, so help that the first button brought up cannot pass for the
        // second one's.
        info.panel.hide();
        press (*button);      // no menu: one would need a display
        EXPECT_TRUE (info.showsHelp ("FX Type"));
    }
}

// Magnet 2 travels 0.2 right and 0.1 up of its knobs: a double-click on Speed stops it where
// it is, and the blocks after it sound it there, not back at its knobs.
TEST_F (MagnetSlots, SpeedKnobDoubleClickStopsTheSelectedMagnetWhereItIs)
{
    auto& e = openWith ({ 0, 2 });
    e.selectMagnet (2);
    setPlainValue (*processor, "magLeftRight2", -0.4f);     // x 0.3
    setPlainValue (*processor, "magUpDown2", 0.0f);         // y 0.5
    auto& record = processor->magnets[2];
    record.speedOfs = 0.2f;
    record.speedYOfs = -0.1f;
    // The block adds the offsets to the knobs' place: 0.3 + 0.2 gives x 0.5, and 0.5 - 0.1 gives y
    // 0.4.
    prepareAndProcessBlock();
    ASSERT_NEAR (record.x.load(), 0.5f, 1.0e-6f);
    ASSERT_NEAR (record.y.load(), 0.4f, 1.0e-6f);
    // Speed and velocity are set after the block, so the magnet has not moved on from the place
    // just checked when the double-click comes.
    setPlainValue (*processor, "magSpeed2", 0.8f);
    record.velX = 0.05f;
    record.velY = 0.01f;

    auto& knob = e.magnetKnobs[ZelnEditor::speed];
    knob.mouseDoubleClick (testsupport::mouseEvent (knob, { 5.0f, 5.0f }, { 5.0f, 5.0f }, testsupport::leftButton, 2));
    EXPECT_FLOAT_EQ (normalisedValue (*processor, "magSpeed2"), processor->apvts.getParameter ("magSpeed2")->getDefaultValue());
    // Any velocity or offset that was left over would carry the magnet away during these blocks.
    processBlocks (4);
    for (float v : { record.speedOfs.load(), record.speedYOfs.load(), record.velX.load(), record.velY.load() })
        EXPECT_EQ (v, 0.0f);
    // The travelled place is now held by the knobs alone, as the offsets are zero.
    EXPECT_NEAR (record.x.load(), 0.5f, 1.0e-5f);
    EXPECT_NEAR (record.y.load(), 0.4f, 1.0e-5f);
}

TEST_F (MagnetSlots, DownUpAndLeftRightMoveMagnetZeroUntilTheFirstSelection)
{
    auto& e = openWith ({ 0 });
    // No magnet has been selected yet, so the knobs act on magnet 0. A knob at 0.75 is 2 * 0.75 -
    // 1 = 0.5 on the parameter's scale, and height is (1 - 0.5) / 2 = 0.25. The record follows at
    // once, without a block.
    e.magnetKnobs[ZelnEditor::downUp].setValue (0.75, true);      // u 0.5
    EXPECT_FLOAT_EQ (plainValue (*processor, "magUpDown0"), 0.5f);
    EXPECT_FLOAT_EQ (processor->magnets[0].y.load(), 0.25f);
    // Left/right is not reversed: 0.25 on the knob is -0.5 on the parameter and 0.25 again as x.
    e.magnetKnobs[ZelnEditor::leftRight].setValue (0.25, true);   // u -0.5
    EXPECT_FLOAT_EQ (plainValue (*processor, "magLeftRight0"), -0.5f);
    EXPECT_FLOAT_EQ (processor->magnets[0].x.load(), 0.25f);
}

//==============================================================================
TEST_F (MagnetSlots, MacroDoubleClickResetsTheExistingMagnetsAndAsksForTheirReleases)
{
    struct Case
    {
        ZelnEditor::MagnetProperty macro;
        const char* base;
        bool stopsTravel;
    };
    // Force and Speed take the same path through the reset, except that Speed also has to stop the
    // travel.
    for (const auto& c : { Case { ZelnEditor::force, "magForce", false }, Case { ZelnEditor::speed, "magSpeed", true } })
    {
        auto& e = openWith ({ 0, 2 });
        prepareAndProcessBlock();      // binds the macro tables
        e.selectMagnet (2);
        // Both have travelled 0.2 right of their knobs.
        std::array<float, 3> travelled {};
        for (int m : { 0, 2 })
            processor->magnets[(size_t) m].speedOfs = 0.2f;
        processBlocks (1);
        // Read after the block has added the offsets, to serve as the place each magnet must still
        // have at the end.
        for (int m : { 0, 2 })
            travelled[(size_t) m] = processor->magnets[(size_t) m].x.load();
        const auto id = [&c] (int m) { return c.base + juce::String (m); };
        // Slot 5 is empty but gets a value too, which must survive, since the reset is meant for
        // existing magnets.
        for (int m : { 0, 2, 5 })
            processor->apvts.getParameter (id (m))->setValueNotifyingHost (0.9f);
        for (int m : { 0, 2 })
            processor->magnets[(size_t) m].velX = 0.1f;
        auto& grab = processor->magMacros[(size_t) c.macro].grab;
        // Gives both magnets a hold on this macro, so that there is something to release.
        for (int m : { 0, 2 })
            grab.claim (m, 1.0f, 0.3f);

        auto& macro = e.magnetMacros[(size_t) c.macro];
        // Moves the macro off its centre, so that the 0.5 found later comes from the reset.
        macro.knob.setValue (0.8, true);
        int linkedCallbacks = 0;
        // Replaces the knob's own callback with a counter. The reset has to refresh the knob
        // silently, because running the callback would treat the new value as a turn by the user.
        e.magnetKnobs[(size_t) c.macro].onValueChange = [&linkedCallbacks] { ++linkedCallbacks; };

        macro.knob.mouseDoubleClick (testsupport::mouseEvent (macro.knob, { 5.0f, 5.0f }, { 5.0f, 5.0f },
                                                              testsupport::leftButton, 2));
        EXPECT_FLOAT_EQ (normalisedValue (*processor, macro.parameterId), 0.5f);
        for (int m : { 0, 2 })
            EXPECT_FLOAT_EQ (normalisedValue (*processor, id (m)), processor->apvts.getParameter (id (m))->getDefaultValue());
        EXPECT_FLOAT_EQ (normalisedValue (*processor, id (5)), 0.9f);
        // Force is also checked against a plain number, 0.75, so that the test does not rest on
        // the parameter's own default alone.
        if (c.macro == ZelnEditor::force)
            EXPECT_FLOAT_EQ (normalisedValue (*processor, "magForce0"), 0.75f);

        // The linked knob is bound to magnet 2 and shows its value, without running its callback.
        EXPECT_FLOAT_EQ ((float) e.magnetKnobs[(size_t) c.macro].getValue(), normalisedValue (*processor, id (2)));
        EXPECT_EQ (linkedCallbacks, 0);

        // The slots are the audio side's: they are free after its next pass.
        EXPECT_GE (grab.findSlot (0), 0);
        processor->processMagnetMacros();
        EXPECT_EQ (grab.findSlot (0), -1);
        EXPECT_EQ (grab.findSlot (2), -1);

        // The Speed macro stops each magnet where it is; the blocks after it sound it there.
        processBlocks (4);
        for (int m : { 0, 2 })
        {
            const auto& record = processor->magnets[(size_t) m];
            // Compared with stopsTravel, this works both ways: Speed must clear velocity and
            // offset, and Force must leave at least one of them standing.
            EXPECT_EQ (record.velX.load() == 0.0f && record.speedOfs.load() == 0.0f, c.stopsTravel) << c.base << m;
            EXPECT_NEAR (record.x.load(), travelled[(size_t) m], 1.0e-5f) << c.base << m;
        }
    }
}

TEST_F (MagnetSlots, ReverseBoxReanchorsTheMagnetsAnchoredGrabs)
{
    auto& e = openWith ({ 0, 1 });
    prepareAndProcessBlock();
    auto& grab = processor->magMacros[ZelnEditor::force].grab;
    const int slot = grab.claim (1, 1.0f, 0.2f);
    // A reference and the started flag make this an anchored grab. The one for magnet 0 gets
    // neither and serves as the counterpart that must not change.
    grab.slots[slot].reference = 0.5f;
    grab.slots[slot].started = true;
    const int notAnchored = grab.claim (0, 1.0f, 0.2f);
    // Both values are moved away from those of the grab, so a grab anchored anew can be told from
    // the old one by its numbers.
    processor->apvts.getParameter ("magForce1")->setValueNotifyingHost (0.7f);
    processor->apvts.getParameter ("magMacroForce")->setValueNotifyingHost (0.8f);

    // The R box is the one right of the A box.
    auto& button = e.slotButtons[1];
    const auto geometry = MagnetNumberButton::Geometry::forBounds (button.getLocalBounds().toFloat());
    testsupport::click (button, geometry.box (MagnetNumberButton::reverseBox).getCentre());
    ASSERT_TRUE (button.reversed);
    EXPECT_EQ (normalisedValue (*processor, "mag1_reversed"), 1.0f);

    // The grab is read after this pass, since it is the processor that takes the new anchor over
    // and not the click itself.
    processor->processMagnetMacros();
    EXPECT_NEAR (grab.slots[slot].base.load(), 0.7f, 1.0e-6f);
    // The base becomes the magnet's present 0.7. The reference becomes the macro's 0.8 on a scale
    // from -1 to 1, which is 2 * 0.8 - 1 = 0.6.
    EXPECT_NEAR (grab.slots[slot].reference.load(), 0.6f, 1.0e-6f);
    EXPECT_FLOAT_EQ (grab.slots[notAnchored].base.load(), 0.2f);
}

//==============================================================================
TEST_F (MagnetSlots, SlotColoursReachTheRecordsTheScreenAndTheTheme)
{
    auto& e = openWith ({ 0, 3 });
    // The later checks count saves from here, so those made while the editor was opened do not
    // matter.
    const int savesBefore = e.themeSaves;
    e.slotButtons[3].useCustomPolarity = true;
    // With false as the last argument, the colours belong to this slot alone and reach its record
    // as packed ARGB values.
    e.setSlotPolarityColours (3, juce::Colour (0xFF102030), juce::Colour (0xFF405060), false);
    EXPECT_TRUE (processor->magnets[3].ownColours.load());
    EXPECT_EQ (processor->magnets[3].colourLow.load(), 0xFF102030u);
    EXPECT_EQ (processor->magnets[3].colourHigh.load(), 0xFF405060u);
    EXPECT_EQ (e.themeSaves, savesBefore + 1);

    // With true the colours are meant for all slots, so individual colours are dropped, those of
    // slot 3 included. The whole change is saved once and not once per slot.
    e.setSlotPolarityColours (0, juce::Colour (0xFF0000FF), juce::Colour (0xFFFF0000), true);
    for (int m = 0; m < ZelnEditor::numMagnets; ++m)
    {
        EXPECT_FALSE (e.slotButtons[(size_t) m].useCustomPolarity);
        EXPECT_FALSE (processor->magnets[(size_t) m].ownColours.load());
    }
    EXPECT_EQ (e.themeSaves, savesBefore + 2);

    e.setSlotGroupColour (1, juce::Colour (0xFF00FF00));
    // Groups count from 0, so index 1 is the second group, which the screen calls group1Colour and
    // the buttons groupColour2.
    EXPECT_EQ (e.waveformScreen.group1Colour, juce::Colour (0xFF00FF00));
    for (const auto& slot : e.slotButtons)
        EXPECT_EQ (slot.groupColour2, juce::Colour (0xFF00FF00));
    // Setting a group's colour leaves the theme unsaved, unlike the polarity colours.
    EXPECT_EQ (e.themeSaves, savesBefore + 2);
}

TEST_F (MagnetSlots, GlobalTogglesWriteEveryMagnetAndMirrorTheSelectedGroup)
{
    auto& e = openWith ({ 0, 3 });
    e.selectMagnet (3);
    int selectedGroupCallbacks = 0;
    // A counter takes the place of the button's own callback, to show that the mirrored state is
    // set without acting as a click.
    e.travelGroup.getButton (0)->onClick = [&selectedGroupCallbacks] { ++selectedGroupCallbacks; };
    auto& global = *e.globalTravelGroup.getButton (0);
    // Both toggles start on, so the press switches the global one off and the mirrored one has to
    // follow.
    global.setToggleState (true, juce::dontSendNotification);
    e.travelGroup.getButton (0)->setToggleState (true, juce::dontSendNotification);

    listen();
    press (global);
    std::set<int> everyMagnet;
    for (int m = 0; m < ZelnEditor::numMagnets; ++m)
        everyMagnet.insert (indexOf ("mag" + juce::String (m) + "_speedLR"));
    // All eight slots are written although only 0 and 3 hold magnets, in contrast to the macro FX
    // menu, which keeps to existing ones.
    EXPECT_EQ (log.written(), everyMagnet);
    EXPECT_EQ (normalisedValue (*processor, "mag3_speedLR"), 0.0f);
    EXPECT_FALSE (e.travelGroup.getButton (0)->getToggleState());
    EXPECT_EQ (selectedGroupCallbacks, 0);
}

TEST_F (MagnetSlots, MacroArrowArmsTheMacroSourceAndStoresItsColour)
{
    auto& e = openWith ({ 0 });
    auto& router = processor->router;
    e.modules.get<MacroModule>().arrow.onClick();
    EXPECT_EQ (router.assignSource, ModulationRouter::macroSource);
    EXPECT_TRUE (e.modules.get<MacroModule>().arrow.armed);
    // A second click on the armed arrow disarms it again.
    e.modules.get<MacroModule>().arrow.onClick();
    EXPECT_EQ (router.assignSource, -1);
    EXPECT_FALSE (e.modules.get<MacroModule>().arrow.armed);

    // Armed while LFO 1 is being assigned: LFO 1's indicator stops.
    e.lfoStrips[0].display.onClick();
    // LFO 1 is source 2 here, and the arrow must take over from it and not just end the mode.
    ASSERT_EQ (router.assignSource, 2);
    e.modules.get<MacroModule>().arrow.onClick();
    EXPECT_EQ (router.assignSource, ModulationRouter::macroSource);
    // One source can be assigned at a time, so the previous indicator must not go on blinking.
    EXPECT_FALSE (e.lfoStrips[0].display.blinking);

    // A mapping made on the Macro knob ends assign mode.
    e.modules.get<MacroModule>().knob.assign.onMappingChanged (ParamCache::slotForId ("macro1"), 2, true);
    EXPECT_EQ (router.assignSource, -1);
    EXPECT_FALSE (e.modules.get<MacroModule>().arrow.armed);

    setInfoMode (e, true);
    // In info mode the click must leave assign mode alone, both in the router and on the arrow.
    e.modules.get<MacroModule>().arrow.onClick();
    EXPECT_EQ (router.assignSource, -1);
    EXPECT_FALSE (e.modules.get<MacroModule>().arrow.armed);
    setInfoMode (e, false);

    const int savesBefore = e.themeSaves;
    e.modules.get<MacroModule>().arrow.onColourChanged (juce::Colour (0xFF123456));
    // The Macro is source 12, and its colour is stored as a signed integer. With full alpha the
    // value exceeds the positive range of int, so both sides are cast before they are compared.
    EXPECT_EQ ((int) stateProperty ("sourceColour_12"), (int) 0xFF123456u);
    EXPECT_EQ (router.getSourceColour (ModulationRouter::macroSource), juce::Colour (0xFF123456));
    EXPECT_EQ (e.themeSaves, savesBefore + 1);
}

TEST_F (MagnetSlots, ActionArrowFollowsItsOwnBlinkingAndColoursAllActionSources)
{
    auto& e = openWith ({ 2, 5 });
    auto& router = processor->router;
    e.selectMagnet (2);
    e.modules.get<ActionModule>().arrow.onClick();
    // Each magnet has its own Action source, 32 plus its number, so magnet 2 gives 34.
    EXPECT_EQ (router.assignSource, 34);
    EXPECT_TRUE (e.modules.get<ActionModule>().arrow.armed);
    // Magnet 5's source would be 37, but 34 is still armed. The second click has to end assign
    // mode all the same, so it must go by the arrow's own state and not by comparing sources.
    e.selectMagnet (5);
    e.modules.get<ActionModule>().arrow.onClick();
    EXPECT_EQ (router.assignSource, -1);
    EXPECT_FALSE (e.modules.get<ActionModule>().arrow.armed);

    const int savesBefore = e.themeSaves;
    e.modules.get<ActionModule>().arrow.onColourChanged (juce::Colour (0xFF654321));
    // The eight Action sources, one per magnet, share a single colour.
    for (int s = 32; s < 40; ++s)
        EXPECT_EQ (router.getSourceColour (s), juce::Colour (0xFF654321)) << s;
    EXPECT_EQ ((int) stateProperty ("sourceColour_32"), (int) 0xFF654321u);
    EXPECT_EQ (e.themeSaves, savesBefore + 1);

    // Its help in info mode goes under its own title.
    testsupport::InfoModeOn info;
    info.place (e.modules.get<ActionModule>().arrow, { 10, 10, 20, 20 });
    testsupport::click (e.modules.get<ActionModule>().arrow, { 5.0f, 5.0f });
    EXPECT_TRUE (info.showsHelp ("Action Modulator"));
    // The click showed help instead of arming, so the router is still without a source.
    EXPECT_EQ (router.assignSource, -1);
}

TEST_F (MagnetSlots, ActionFormulaSwitchesWriteTheirParametersUnlessInInfoMode)
{
    auto& e = openWith ({ 0 });
    struct Case
    {
        juce::Button* button;
        const char* id;
        const char* title;
    };
    const Case cases[] = {
        { &e.modules.get<ActionModule>().autoDampButton, "autoDampEnabled", "Auto Damp" },
        { &e.modules.get<ActionModule>().sameFormButton, "sameFormEnabled", "Same Form" },
    };
    for (const auto& c : cases)
    {
        // The starting state is read and not assumed, so the test holds whichever default a switch
        // has.
        const bool before = c.button->getToggleState();
        {
            // Info mode lasts as long as this object, so the inner scope ends it before the second
            // press.
            testsupport::InfoModeOn info;
            info.place (*c.button, { 10, 10, 40, 40 });
            press (*c.button);
            EXPECT_TRUE (info.showsHelp (c.title)) << c.id;
            // Button and parameter are checked separately, since a switch that flips without
            // writing, or writes without flipping, would leave them apart.
            EXPECT_EQ (c.button->getToggleState(), before);
            EXPECT_EQ (normalisedValue (*processor, c.id) > 0.5f, before) << c.id;
        }
        // The same press outside info mode must now change the parameter, which shows that the
        // first one was held back and not simply ineffective.
        press (*c.button);
        EXPECT_EQ (normalisedValue (*processor, c.id) > 0.5f, ! before) << c.id;
    }
}

} // namespace MagnetSlotsTests
