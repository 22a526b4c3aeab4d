/*
 * Drives the waveform screen through its mouse handlers and its timer callback, then compares the
 * magnet records, the parameters and the log of callbacks. A press picks a ring, a nucleus or
 * empty space; the drag resizes or moves, and the release ends the gesture, flicks the magnet or
 * assigns modulation. Records and parameters are checked separately because they can differ until
 * the next audio block: a spawned magnet has its parameter at once, but its record exists only
 * after runBlock. Time passes only when a test moves nowMs, which decides whether a release counts
 * as a flick.
 */
#include "WaveformScreenFixture.h"
#include "support/InfoMode.h"

namespace WaveformScreenTests
{

// The waveform screen's hit tests and gestures, driven through its mouse handlers.

using testsupport::MouseGesture;
using WaveformScreenHits = WaveformScreenFixture;
using WaveformScreenSpawn = WaveformScreenFixture;
using WaveformScreenDrag = WaveformScreenFixture;
using WaveformScreenFlick = WaveformScreenFixture;
using WaveformScreenAssign = WaveformScreenFixture;
using WaveformScreenTick = WaveformScreenFixture;

TEST_F (WaveformScreenHits, NucleusRingOrEmptySpaceByDistance)
{
    // Radius 0.01: edges 4 pixels out, so a 12-pixel grab radius and a 9-pixel ring,
    // which a press tests first.
    enum Press { grab, resize, spawn };
    // nucleus and ring hold the index the two hit tests should return, with -1 for no hit. At 10
    // pixels both report magnet 0, and the press must then choose the ring.
    struct Case
    {
        float offsetPx;
        int nucleus, ring;
        Press press;
    };
    const Case cases[] = {
        { 3.0f, 0, -1, grab },
        { 10.0f, 0, 0, resize },
        { 17.0f, -1, -1, spawn },
    };

    for (const auto& c : cases)
    {
        // Every case starts with magnet 0 alone, so a press on empty space is bound to take slot
        // 1, the active magnet expected below.
        SCOPED_TRACE (c.offsetPx);
        testsupport::clearMagnets (processor);
        place (0, 0.5f, 0.5f, 0.01f);
        const auto p = pixel (0.5f, 0.5f).translated (c.offsetPx, 0.0f);
        EXPECT_EQ (screen.findMagnetAt (p), c.nucleus);
        EXPECT_EQ (screen.findRadiusEdgeAt (p), c.ring);

        MouseGesture press (screen, p);
        // A resize does not mark the magnet as held by the mouse; that flag belongs to a grab. In
        // all three cases the release has to leave no active magnet, no resize and no held flag on
        // magnet 0.
        EXPECT_EQ (screen.resizing, c.press == resize);
        EXPECT_EQ (record (0).heldByMouse.load(), c.press == grab);
        EXPECT_EQ (screen.activeMagnet, c.press == spawn ? 1 : 0);
        press.release();
        EXPECT_EQ (screen.activeMagnet, -1);
        EXPECT_FALSE (screen.resizing);
        EXPECT_FALSE (record (0).heldByMouse.load());
    }
}

TEST_F (WaveformScreenHits, WrappedCopiesAndOverlaps)
{
    // At x 0.98 the magnet reaches the left edge through its copy one plot width away...
    place (0, 0.98f, 0.5f, 0.01f);
    // The magnet sits at x 393.5 and its copy 400 pixels further left, at -6.5. That is 8.5 pixels
    // from the probe and within the 12-pixel grab radius.
    EXPECT_EQ (screen.findMagnetAt ({ 2.0f, 101.5f }), 0);
    // ...but zoomed in only a magnet that wraps left/right has copies.
    processor.viewState[3] = 0.5f;
    EXPECT_EQ (screen.findMagnetAt ({ 2.0f, 101.5f }), -1);
    processor.viewState[3] = 0.0f;

    // Two nuclei: the nearer wins. Two rings: the higher index wins.
    testsupport::clearMagnets (processor);
    // The nuclei are at x 201.5 and 209.5. The first probe is 3 pixels from magnet 1 and 5 from
    // magnet 3, the second the reverse, so index order plays no part until the two share one
    // place.
    place (1, 0.5f, 0.5f, 0.01f);
    place (3, 0.52f, 0.5f, 0.01f);
    EXPECT_EQ (screen.findMagnetAt (pixel (0.5f, 0.5f).translated (3.0f, 0.0f)), 1);
    EXPECT_EQ (screen.findMagnetAt (pixel (0.5f, 0.5f).translated (5.0f, 0.0f)), 3);
    place (3, 0.5f, 0.5f, 0.01f);
    EXPECT_EQ (screen.findRadiusEdgeAt (pixel (0.5f, 0.5f).translated (0.0f, 10.0f)), 3);

    // A magnet that wraps down/up is found through its copy one plot height away.
    testsupport::clearMagnets (processor);
    // The centre is at y 5.5 and its copy at 205.5, 4.5 pixels from the probe. Unlike the
    // left/right copies, which exist without a flag while zoom is off, a vertical copy needs
    // openDU even then.
    place (2, 0.5f, 0.02f, 0.01f);
    EXPECT_EQ (screen.findMagnetAt ({ 201.5f, 201.0f }), -1);
    record (2).openDU = true;
    EXPECT_EQ (screen.findMagnetAt ({ 201.5f, 201.0f }), 2);
}

// Zoomed in, the drawing bends a magnet's centre with centre X, but the grab stays at
// the unbent centre that magnetToScreen gives.
TEST_F (WaveformScreenHits, ZoomedInGrabsAtTheUnbentCentre)
{
    place (0, 0.5f, 0.5f, 0.01f);
    processor.viewState[3] = 0.5f;      // zoom X
    processor.viewState[0] = 0.5f;      // centre X
    EXPECT_FLOAT_EQ (screen.magnetToScreen (0).x, 201.5f);
    // radiusEdgeToScreenX gives the bent position here. It must lie far from 201.5, or one probe
    // could hit both places and the two checks below would tell nothing.
    const float drawnX = screen.radiusEdgeToScreenX (0.5f);
    EXPECT_GT (drawnX, 250.0f);
    EXPECT_EQ (screen.findMagnetAt ({ 204.5f, 101.5f }), 0);
    EXPECT_EQ (screen.findMagnetAt ({ drawnX, 101.5f }), -1);
}

// The snapshot is marked valid by hand instead of by a paint, so it holds the initial view values,
// all off. The drag and the new magnet then go through different views within one pause, and both
// have to write the record and its paused copy, or the drawing would lag behind the sound.
TEST_F (WaveformScreenHits, PausedMagnetsKeepTheSnapshotsView)
{
    place (0, 0.3f, 0.5f);
    const auto live = screen.magnetToScreen (0);
    EXPECT_EQ (live, pixel (0.3f, 0.5f));

    processor.flags.magnetsPaused = true;
    screen.pausedSnapshotValid = true;      // taken with every view value off
    processor.viewState[3] = 0.5f;          // zoom X moves on meanwhile
    EXPECT_EQ (screen.magnetToScreen (0), live);
    EXPECT_EQ (screen.findMagnetAt (live), 0);

    // A drag goes by the snapshot, a new magnet by the live view.
    MouseGesture (screen, live).dragTo (pixel (0.6f, 0.5f)).release();
    EXPECT_NEAR (record (0).x.load(), 0.6f, 1.0e-6f);
    EXPECT_FLOAT_EQ (screen.pausedMagnets[0].x, record (0).x.load());
    // Read through the snapshot, this pixel would be (22.833 - 1.5) / 400 = 0.0533. The expected
    // 0.1 comes out only through the live zoom.
    testsupport::click (screen, { 22.8333f, 101.5f });
    EXPECT_NEAR (record (1).x.load(), 0.1f, 1.0e-5f) << "zoom X 0.5 puts 0.1 at 22.833";
    EXPECT_EQ (screen.pausedMagnets[1].x, record (1).x.load());
    // Puts the magnet back where it was, so that the comparison below differs through the view and
    // not through the drag.
    record (0).x = 0.3f;

    // Without a snapshot the live view holds, paused or not.
    screen.pausedSnapshotValid = false;
    EXPECT_NE (screen.magnetToScreen (0), live);

    // Out of range or without records: the origin.
    EXPECT_EQ (screen.magnetToScreen (8), juce::Point<float>());
    screen.magnets = nullptr;
    EXPECT_EQ (screen.magnetToScreen (0), juce::Point<float>());
    EXPECT_EQ (screen.findMagnetAt (live), -1);
}

//==============================================================================
TEST_F (WaveformScreenSpawn, EmptySpaceMakesTheFirstFreeMagnet)
{
    for (int m : { 0, 1, 3 })
        place (m, 0.9f, 0.1f);

    // Slots 0, 1 and 3 are taken, which leaves 2 as the lowest free one. They are parked in the
    // far corner so that the press meets no nucleus or ring.
    MouseGesture press (screen, pixel (0.25f, 0.5f));
    const auto& made = record (2);
    EXPECT_FALSE (made.exists.load()) << "the record follows at the next block";
    EXPECT_FLOAT_EQ (made.x.load(), 0.25f);
    EXPECT_FLOAT_EQ (made.y.load(), 0.5f);
    EXPECT_FLOAT_EQ (made.radius.load(), 0.1f);
    EXPECT_FLOAT_EQ (made.force.load(), 1.0f);
    EXPECT_FLOAT_EQ (made.polarity.load(), 0.0f);
    EXPECT_TRUE (made.speedLR.load());
    EXPECT_FALSE (made.speedDU.load());
    EXPECT_EQ (made.group.load(), -1);

    EXPECT_EQ (plain ("mag2_exists"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("mag2_posX"), 0.25f);
    EXPECT_FLOAT_EQ (plain ("mag2_posY"), 0.5f);
    EXPECT_EQ (normalised ("magPolarity2"), 0.0f);
    // The knob runs from -1 to 1 across the plot: 2 * 0.25 - 1 = -0.5.
    EXPECT_FLOAT_EQ (plain ("magLeftRight2"), -0.5f);
    EXPECT_EQ (log(), "Spawned(2) Selected(2)");

    // The new magnet is the gesture's: dragging right away moves it.
    press.dragTo (pixel (0.4f, 0.5f)).release();
    EXPECT_FLOAT_EQ (record (2).x.load(), 0.4f);

    runBlock();
    EXPECT_TRUE (record (2).exists.load());
}

TEST_F (WaveformScreenSpawn, ButtonsAndModifiers)
{
    place (0, 0.5f, 0.5f);

    // A right-click on empty space makes the other polarity.
    testsupport::click (screen, pixel (0.2f, 0.3f), testsupport::rightButton);
    EXPECT_EQ (normalised ("magPolarity1"), 1.0f);
    EXPECT_FLOAT_EQ (record (1).polarity.load(), 1.0f);

    // On a magnet, a right-click and a ctrl-click delete it.
    place (1, 0.2f, 0.3f);
    for (int m : { 0, 1 })
    {
        events.clear();
        const auto mods = m == 0 ? testsupport::ctrlLeftButton : testsupport::rightButton;
        testsupport::click (screen, screen.magnetToScreen (m), mods);
        EXPECT_EQ (plain ("mag" + juce::String (m) + "_exists"), 0.0f);
        EXPECT_EQ (log(), "Deleted(" + juce::String (m) + ")");
    }
}

// After the first click mag2_exists is 1 while the record still says the magnet is absent. A
// search through the records would hand out slot 2 again; the parameters lead to 4, since 3 is
// taken.
TEST_F (WaveformScreenSpawn, FreeSlotsComeFromTheParameters)
{
    for (int m : { 0, 1, 3 })
        place (m, 0.9f, 0.1f);

    // Two clicks before the next block: the second one must not reuse slot 2.
    testsupport::click (screen, pixel (0.25f, 0.5f));
    testsupport::click (screen, pixel (0.6f, 0.7f));
    EXPECT_EQ (log(), "Spawned(2) Selected(2) DragEnd(2) Spawned(4) Selected(4) DragEnd(4)");
    EXPECT_FLOAT_EQ (record (4).x.load(), 0.6f);
    EXPECT_EQ (plain ("mag4_exists"), 1.0f);

    // All eight present: nothing happens, nothing is written.
    for (int m = 0; m < 8; ++m)
        place (m, 0.1f * (float) m, 0.1f);
    // Placing the magnets wrote parameters and the clicks filled the log, so both are emptied
    // before the click that must leave no trace.
    events.clear();
    hostWrites.count = 0;
    testsupport::click (screen, pixel (0.95f, 0.9f));
    EXPECT_EQ (hostWrites.count, 0);
    EXPECT_EQ (log(), "");
}

TEST_F (WaveformScreenSpawn, DoubleClickDeletesWhatTheBlockMade)
{
    // The first click makes a magnet, a block places it, the second grabs it and the
    // double-click deletes it again.
    testsupport::click (screen, pixel (0.3f, 0.5f));
    runBlock();
    ASSERT_TRUE (record (0).exists.load());
    events.clear();
    testsupport::click (screen, pixel (0.3f, 0.5f));
    // JUCE reports a double-click after the second release, which is why the handler is called
    // last and DragEnd comes before Deleted. The second press finds the magnet already there, so
    // Spawned does not appear again.
    screen.mouseDoubleClick (testsupport::mouseEvent (screen, pixel (0.3f, 0.5f), pixel (0.3f, 0.5f),
                                                      testsupport::leftButton, 2));
    EXPECT_EQ (plain ("mag0_exists"), 0.0f);
    EXPECT_EQ (log(), "Selected(0) DragEnd(0) Deleted(0)");

    // On empty space the double-click itself deletes nothing.
    events.clear();
    screen.mouseDoubleClick (testsupport::mouseEvent (screen, pixel (0.8f, 0.8f), pixel (0.8f, 0.8f),
                                                      testsupport::leftButton, 2));
    EXPECT_EQ (log(), "");
}

TEST_F (WaveformScreenSpawn, InfoModeAndATinyPlotChangeNothing)
{
    place (0, 0.5f, 0.5f);
    // Placing the magnet wrote parameters, so the count starts here.
    hostWrites.count = 0;
    {
        testsupport::InfoModeOn info;
        info.place (screen, { 0, 0, width, height });
        screen.infoText = "Waveform display.";
        testsupport::click (screen, pixel (0.2f, 0.2f));
        EXPECT_TRUE (info.showsHelp ("Waveform Display"));
        EXPECT_EQ (hostWrites.count, 0);
        EXPECT_EQ (log(), "");
        // Nor does a double-click on a magnet delete it.
        testsupport::doubleClick (screen, pixel (0.5f, 0.5f));
        EXPECT_EQ (hostWrites.count, 0);
        EXPECT_EQ (log(), "");
        // The screen belongs to the fixture and outlives the info mode editor, which goes at the
        // end of this block. It is taken out of that editor first.
        info.editor.removeChildComponent (&screen);
    }

    // A plot under a pixel wide or high takes no pointer events.
    for (auto size : { juce::Point<int> (2, height), juce::Point<int> (width, 3) })
    {
        // The plot is 3 pixels smaller than the component in each direction, so a width of 2
        // leaves less than nothing and a height of 3 leaves 0.
        screen.setSize (size.x, size.y);
        testsupport::click (screen, { 1.0f, 1.0f });
        testsupport::doubleClick (screen, { 1.0f, 1.0f });
    }
    EXPECT_EQ (hostWrites.count, 0);
    EXPECT_EQ (log(), "");
}

//==============================================================================
TEST_F (WaveformScreenDrag, ShiftClickDuplicatesAndDragsTheCopy)
{
    // Together with magnet 1, the original, these fill slots 0 to 3, so the copy has to land in 4.
    for (int m : { 0, 2, 3 })
        place (m, 0.1f * (float) (m + 1), 0.8f);
    place (1, 0.3f, 0.4f, 0.2f);
    auto& original = record (1);
    original.force = 1.5f;
    original.polarity = 0.75f;
    original.fxType = 3;
    original.group = 1;
    original.openLR = true;
    original.colourLow = 0xFF112233u;

    MouseGesture press (screen, pixel (0.3f, 0.4f), testsupport::shiftLeftButton);
    const auto& copy = record (4);
    // Unlike a spawned magnet, a duplicate exists in its record at once, with no block in between.
    EXPECT_TRUE (copy.exists.load());
    EXPECT_FLOAT_EQ (copy.x.load(), 0.3f);
    EXPECT_FLOAT_EQ (copy.y.load(), 0.4f);
    EXPECT_FLOAT_EQ (copy.radius.load(), 0.2f);
    EXPECT_FLOAT_EQ (copy.force.load(), 1.5f);
    EXPECT_FLOAT_EQ (copy.polarity.load(), 0.75f);
    EXPECT_EQ (copy.fxType.load(), 3);
    EXPECT_EQ (copy.group.load(), 1);
    EXPECT_TRUE (copy.openLR.load());
    EXPECT_EQ (copy.colourLow.load(), 0xFF112233u);
    EXPECT_EQ (plain ("mag4_exists"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("mag4_posX"), 0.3f);
    EXPECT_FLOAT_EQ (plain ("mag4_posY"), 0.4f);
    // The selection is reported twice for one press, so a handler of onMagnetSelected has to stand
    // being called again with the same index.
    EXPECT_EQ (log(), "Duplicated(1,4) Selected(4) Selected(4)");

    // The gesture has passed to the copy: its knob ends at 2 * 0.6 - 1 = 0.2 while the original
    // stays at 0.3.
    press.dragTo (pixel (0.6f, 0.4f)).release();
    EXPECT_FLOAT_EQ (copy.x.load(), 0.6f);
    EXPECT_FLOAT_EQ (original.x.load(), 0.3f);
    EXPECT_NEAR (plain ("magLeftRight4"), 0.2f, 1.0e-5f);

    // Without a free slot a shift-click does nothing.
    for (int m = 5; m < 8; ++m)
        place (m, 0.95f, 0.1f * (float) m);
    events.clear();
    testsupport::click (screen, pixel (0.3f, 0.4f), testsupport::shiftLeftButton);
    EXPECT_EQ (log(), "");
}

// The radius is the pointer's distance from the centre over the plot width: 50 / 400 = 0.125. It
// is kept between 0.01 and 0.5, so 298.5 pixels, or 0.746, gives 0.5, and half a pixel gives 0.01.
// A resize reports its selection and drag end just like a move.
TEST_F (WaveformScreenDrag, RingDragSetsTheRadius)
{
    place (0, 0.5f, 0.5f);
    MouseGesture press (screen, pixel (0.5f, 0.5f).translated (40.0f, 0.0f));     // on the 0.1 ring
    ASSERT_TRUE (screen.resizing);
    press.dragTo ({ 251.5f, 101.5f });
    EXPECT_FLOAT_EQ (record (0).radius.load(), 0.125f);
    EXPECT_FLOAT_EQ (plain ("magSize0"), -0.5f);
    EXPECT_FLOAT_EQ (record (0).x.load(), 0.5f) << "a resize never moves the magnet";

    press.dragTo ({ 500.0f, 101.5f });
    EXPECT_FLOAT_EQ (record (0).radius.load(), 0.5f);
    press.dragTo ({ 202.0f, 101.5f });
    EXPECT_FLOAT_EQ (record (0).radius.load(), 0.01f);
    press.release();
    EXPECT_FALSE (screen.resizing);
    EXPECT_EQ (log(), "Selected(0) DragEnd(0)");
}

// The others get the step that the grabbed magnet made, and each is then limited on its own. The
// second drag adds 0.2, which would take magnet 5 from 0.9 to 1.1, so it stops at 1.0 while magnet
// 2 reaches 0.8.
TEST_F (WaveformScreenDrag, TheMultiSelectionFollowsTheStepTheMagnetTook)
{
    place (2, 0.5f, 0.5f);
    place (5, 0.8f, 0.5f);
    screen.multiSelected[2] = screen.multiSelected[5] = true;

    MouseGesture press (screen, pixel (0.5f, 0.5f));
    EXPECT_TRUE (record (5).heldByMouse.load());
    press.dragTo (pixel (0.6f, 0.5f));
    EXPECT_NEAR (record (5).x.load(), 0.9f, 1.0e-6f);
    EXPECT_NEAR (plain ("magLeftRight5"), 0.8f, 1.0e-5f);
    press.dragTo (pixel (0.8f, 0.5f));
    EXPECT_FLOAT_EQ (record (5).x.load(), 1.0f);
    EXPECT_NEAR (record (2).x.load(), 0.8f, 1.0e-6f);
    press.release();
    EXPECT_FALSE (record (5).heldByMouse.load());
    EXPECT_TRUE (screen.multiSelected[5]) << "the selection outlives the gesture";

    // A magnet pinned at the border adds no step to the others, however far the pointer goes.
    record (2).x = 1.0f;
    record (5).x = 0.5f;
    // The pointer runs 48.5 pixels past the border, about 0.12 of the plot. Counted as a step,
    // that would push magnet 5 off 0.5. On the way back magnet 2 goes from 1.0 to 0.9, and magnet
    // 5 follows by the same 0.1.
    MouseGesture pinned (screen, pixel (1.0f, 0.5f));
    pinned.dragTo ({ 420.0f, 101.5f }).dragTo ({ 450.0f, 101.5f });
    EXPECT_FLOAT_EQ (record (2).x.load(), 1.0f);
    EXPECT_FLOAT_EQ (record (5).x.load(), 0.5f);
    pinned.dragTo (pixel (0.9f, 0.5f)).release();
    EXPECT_NEAR (record (5).x.load(), 0.4f, 1.0e-6f);

    // A magnet outside the selection clears it.
    place (0, 0.2f, 0.2f);
    testsupport::click (screen, pixel (0.2f, 0.2f));
    EXPECT_FALSE (screen.multiSelected[2] || screen.multiSelected[5]);
}

// Magnets 2 and 5 travelled 0.1 past their knobs (0.4 and 0.7) and sound at 0.5 and 0.8.
// A grab of 2 with 5 multi-selected holds both where they are: their places go into their
// knobs and the travel offsets go, so after the release and the pause they sound there.
TEST_F (WaveformScreenDrag, AGrabHoldsEveryHeldMagnetWhereItIsAndStopsItUnlessPaused)
{
    for (bool paused : { false, true })
    {
        SCOPED_TRACE (paused ? "paused" : "running");
        const float knobs[] { 0.4f, 0.7f };
        const int held[] { 2, 5 };
        for (int k : { 0, 1 })
        {
            const int m = held[k];
            place (m, knobs[k] + 0.1f, 0.5f);
            // The knob is set after place(), which puts it at the magnet's own position. Knob 0.4
            // is -0.2 as a parameter value, and with the offset of 0.1 the block brings the record
            // to 0.5.
            testsupport::setPlainValue (processor, "magLeftRight" + juce::String (m), 2.0f * knobs[k] - 1.0f);
            record (m).speedOfs = 0.1f;
            record (m).velX = 0.0f;
        }
        testsupport::setPlainValue (processor, "magnetsPaused", 0.0f);
        runBlock();
        ASSERT_NEAR (record (2).x.load(), 0.5f, 1.0e-6f);
        ASSERT_NEAR (record (5).x.load(), 0.8f, 1.0e-6f);
        testsupport::setPlainValue (processor, "magnetsPaused", paused ? 1.0f : 0.0f);
        runBlock();
        screen.multiSelected[2] = screen.multiSelected[5] = true;
        for (int m : held)
        {
            // The host value 0.75 is 0.5 in plain terms, the speed that must survive the grab
            // while paused and drop to 0 while running.
            processor.apvts.getParameter ("magSpeed" + juce::String (m))->setValueNotifyingHost (0.75f);
            record (m).velY = 0.1f;
        }

        MouseGesture press (screen, pixel (0.5f, 0.5f));
        for (int m : held)
        {
            EXPECT_TRUE (record (m).heldByMouse.load()) << m;
            EXPECT_EQ (plain ("magSpeed" + juce::String (m)), paused ? 0.5f : 0.0f) << m;
        }
        press.release();
        runBlock();
        for (int m : held)
            EXPECT_EQ (record (m).velY.load(), paused ? 0.1f : 0.0f) << m;

        // Speed and velocity are zeroed so that a leftover offset is the one thing that could
        // still move the magnets. Had the grab taken 0.5 into the knob and kept the 0.1, magnet 2
        // would end at 0.6.
        testsupport::setPlainValue (processor, "magnetsPaused", 0.0f);
        for (int m : held)
        {
            testsupport::setPlainValue (processor, "magSpeed" + juce::String (m), 0.0f);
            record (m).velY = 0.0f;
        }
        for (int b = 0; b < 4; ++b)
            runBlock();
        EXPECT_NEAR (record (2).x.load(), 0.5f, 1.0e-5f);
        EXPECT_NEAR (record (5).x.load(), 0.8f, 1.0e-5f);
        // The multi-selection outlives the gesture and would otherwise reach into the next pass.
        screen.clearMultiSelection();
    }
}

// Dragged while paused, a magnet that had travelled 0.1 past its knob sounds where it was
// dropped once the pause ends, not 0.1 further on.
TEST_F (WaveformScreenDrag, AMagnetDraggedWhilePausedStaysWhereItWasDropped)
{
    place (2, 0.5f, 0.5f);
    testsupport::setPlainValue (processor, "magLeftRight2", -0.2f);
    record (2).speedOfs = 0.1f;
    runBlock();
    ASSERT_NEAR (record (2).x.load(), 0.5f, 1.0e-6f);
    testsupport::setPlainValue (processor, "magnetsPaused", 1.0f);
    runBlock();

    // The drop has to replace the knob and clear the offset. With the 0.1 left in place, the
    // magnet would settle at 0.4 once the pause ends.
    MouseGesture (screen, pixel (0.5f, 0.5f)).dragTo (pixel (0.3f, 0.5f)).release();
    runBlock();
    testsupport::setPlainValue (processor, "magnetsPaused", 0.0f);
    for (int b = 0; b < 4; ++b)
        runBlock();
    EXPECT_NEAR (record (2).x.load(), 0.3f, 1.0e-5f);
}

//==============================================================================
TEST_F (WaveformScreenFlick, AQuickReleaseSetsTheMagnetTravelling)
{
    struct Case
    {
        // restMs is the time between the last move and the release. Parked and paused each rule
        // out a flick on their own, even with an instant release.
        const char* name;
        double restMs;
        bool parked, paused, flicks;
    };
    const Case cases[] = {
        { "instant release", 0.0, false, false, true },
        { "released after a rest", 200.0, false, false, false },
        { "parked", 0.0, true, false, false },
        { "paused", 0.0, false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testsupport::clearMagnets (processor);
        place (0, 0.2f, 0.5f);
        // The first case flicks, which turns the down/up speed on and leaves an impulse behind.
        // Both are reset, the speed in parameter and record alike, so that the later cases can
        // show that nothing touched them.
        processor.apvts.getParameter ("mag0_speedDU")->setValueNotifyingHost (0.0f);
        record (0).speedDU = false;
        record (0).parked = c.parked;
        processor.flags.magnetsPaused = c.paused;
        processor.actionImpulse = 0.0f;
        events.clear();

        // Five moves of a tenth of the plot width, 10 ms apart.
        MouseGesture press (screen, pixel (0.2f, 0.5f));
        for (int k = 1; k <= 5; ++k)
        {
            nowMs += 10.0;
            press.dragTo (pixel (0.2f + 0.1f * (float) k, 0.5f));
        }
        nowMs += c.restMs;
        press.release();

        EXPECT_EQ (log().contains ("Flick"), c.flicks);
        if (! c.flicks)
        {
            EXPECT_EQ (processor.actionImpulse.load(), 0.0f);
            EXPECT_FALSE (record (0).speedDU.load());
            continue;
        }
        EXPECT_NEAR (plain ("magSpeed0"), 0.484375f, 1.0e-6f);
        // The drag is purely horizontal, yet a flick switches both axes on. The direction (1, 0)
        // is what keeps the travel sideways.
        EXPECT_EQ (plain ("mag0_speedLR"), 1.0f);
        EXPECT_EQ (plain ("mag0_speedDU"), 1.0f);
        EXPECT_TRUE (record (0).speedLR.load() && record (0).speedDU.load());
        EXPECT_FLOAT_EQ (plain ("mag0_dirX"), 1.0f);
        EXPECT_FLOAT_EQ (plain ("mag0_dirY"), 0.0f);
        EXPECT_FLOAT_EQ (record (0).dirX.load(), 1.0f);
        // This is flickDampState of the speed 0.484375 above; the next test expects the same
        // figure, so a change to the curve touches both.
        EXPECT_NEAR (processor.actionImpulse.load(), 0.579243f, 1.0e-5f);
        EXPECT_EQ (log(), "Selected(0) Flick DragEnd(0)");
    }
}

// The curve climbs steeply: 0.1 gives about 0.0101, 0.484375 about 0.579 and a full 1 gives 30.
TEST (WaveformScreenFlickDamp, StateFollowsTheAmount)
{
    EXPECT_EQ (WaveformScreen::flickDampState (0.0f), 0.0f);
    EXPECT_NEAR (WaveformScreen::flickDampState (0.1f), 10.0f * (0.001f + 0.99e-5f), 1.0e-6f);
    EXPECT_NEAR (WaveformScreen::flickDampState (1.0f), 30.0f, 1.0e-5f);
    EXPECT_NEAR (WaveformScreen::flickDampState (0.484375f), 0.579243f, 1.0e-5f);
}

//==============================================================================
TEST_F (WaveformScreenAssign, DraggingWithAnArmedSourceAssignsPositionModulation)
{
    place (0, 0.5f, 0.5f);
    place (3, 0.2f, 0.2f);
    screen.multiSelected[0] = screen.multiSelected[3] = true;
    processor.router.enterAssignMode (5);

    // For source 5 the path starts halfway along the drag, (0.5 + 0.7) / 2 = 0.6, and ends at the
    // drop. The magnet settles on the start point, so its knob reads 0.2. Assigned takes the place
    // of DragEnd in the log.
    MouseGesture (screen, pixel (0.5f, 0.5f)).dragTo (pixel (0.7f, 0.5f)).release();
    const auto& slot = processor.magPosMods[0].slots[0];
    EXPECT_TRUE (slot.active.load());
    EXPECT_EQ (slot.source.load(), 5);
    EXPECT_NEAR (slot.startX.load(), 0.6f, 1.0e-6f);
    EXPECT_FLOAT_EQ (slot.startY.load(), 0.5f);
    EXPECT_NEAR (slot.endX.load(), 0.7f, 1.0e-6f);
    EXPECT_FLOAT_EQ (slot.endY.load(), 0.5f);
    EXPECT_NEAR (record (0).x.load(), 0.6f, 1.0e-6f);
    EXPECT_NEAR (plain ("magLeftRight0"), 0.2f, 1.0e-5f);
    EXPECT_FALSE (record (0).heldByMouse.load() || record (3).heldByMouse.load());
    EXPECT_EQ (screen.activeMagnet, -1);
    EXPECT_EQ (log(), "Selected(0) Assigned(0)");

    // A click without moving takes the assignment away; the magnet stays.
    events.clear();
    // Assign mode is not entered again before this click, so the source stays armed after an
    // assignment. A removal is reported through the same Assigned callback as a new one.
    testsupport::click (screen, screen.magnetToScreen (0));
    EXPECT_FALSE (slot.active.load());
    EXPECT_EQ (slot.source.load(), -1);
    EXPECT_EQ (slot.endX.load(), 0.0f);
    EXPECT_NEAR (record (0).x.load(), 0.6f, 1.0e-6f);
    EXPECT_FALSE (record (3).heldByMouse.load());
    EXPECT_EQ (log(), "Selected(0) Assigned(0)");

    // A one-way source starts at the drag's start: the magnet goes back there.
    record (0).x = 0.5f;
    processor.router.enterAssignMode (0);
    MouseGesture (screen, pixel (0.5f, 0.5f)).dragTo (pixel (0.7f, 0.5f)).release();
    EXPECT_FLOAT_EQ (record (0).x.load(), 0.5f);
    EXPECT_EQ (processor.magPosMods[0].slots[0].source.load(), 0);
}

// No source is armed here, so this is an ordinary move. Start and end both shift by the magnet's
// step of 0.1, which keeps the length and direction of the path.
TEST_F (WaveformScreenAssign, AnActiveSlotMovesWithItsMagnet)
{
    place (3, 0.4f, 0.5f);
    auto& slot = processor.magPosMods[3].slots[2];
    slot.source = 2;
    slot.startX = 0.4f;
    slot.startY = 0.5f;
    slot.endX = 0.5f;
    slot.endY = 0.6f;
    slot.active = true;

    MouseGesture drag (screen, pixel (0.4f, 0.5f));
    drag.dragTo (pixel (0.5f, 0.5f));
    nowMs += 200.0;     // a rest: no flick
    drag.release();
    EXPECT_NEAR (slot.startX.load(), 0.5f, 1.0e-6f);
    EXPECT_FLOAT_EQ (slot.startY.load(), 0.5f);
    EXPECT_NEAR (slot.endX.load(), 0.6f, 1.0e-6f);
    EXPECT_FLOAT_EQ (slot.endY.load(), 0.6f);
    EXPECT_TRUE (slot.active.load());
    EXPECT_EQ (log(), "Selected(3) DragEnd(3)");
}

//==============================================================================
TEST_F (WaveformScreenTick, TakesTheNewestSamplesAndAsksForAFrame)
{
    const std::vector<float> samples (300, 0.25f);
    processor.displayFrameRequest = false;
    processor.displayBuffers[0].pushBuffer (samples.data(), 300);
    processor.displayBuffers[1].pushBuffer (samples.data(), 120);
    processor.displayBuffers[2].pushBuffer (samples.data(), 50);
    processor.displayBuffers[4].pushBuffer (samples.data(), 70);
    screen.timerCallback();
    EXPECT_EQ (screen.mainTrace.count, 300);
    EXPECT_EQ (screen.mainTrace.samples[299], 0.25f);
    EXPECT_EQ (screen.secondTrace.count, 120);
    EXPECT_EQ (screen.group0Trace.count, 50);
    EXPECT_EQ (screen.fifthTrace.count, 70);
    EXPECT_TRUE (processor.displayFrameRequest.load());

    // Nothing new keeps the traces; a group trace goes after four main deliveries without data.
    screen.timerCallback();
    EXPECT_EQ (screen.mainTrace.count, 300);
    EXPECT_EQ (screen.group0Trace.count, 50) << "no main delivery, no ageing";
    // Group ageing counts main deliveries, not ticks: the trace keeps its 50 samples until the
    // last of these rounds, then empties, and its counter returns to 0.
    for (int tick = 1; tick <= WaveformScreen::staleGroupDeliveries; ++tick)
    {
        processor.displayBuffers[0].pushBuffer (samples.data(), 200);
        screen.timerCallback();
        EXPECT_EQ (screen.group0Trace.count, tick < WaveformScreen::staleGroupDeliveries ? 50 : 0) << tick;
    }
    EXPECT_EQ (screen.mainTrace.count, 200);
    EXPECT_EQ (screen.group0Staleness, 0);
}

} // namespace WaveformScreenTests
