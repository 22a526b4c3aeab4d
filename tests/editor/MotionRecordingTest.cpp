#include "EditorFixture.h"
#include "support/MouseEvents.h"
#include "support/ScreenWiring.h"
#include "editor/modules/MotionRecorderModule.h"

namespace MotionRecordingTests
{

// Motion recording: the Rec buttons of the editor and drags on its waveform screen.

namespace
{
juce::Point<float> pixel (float x, float y) { return { 1.5f + 400.0f * x, 1.5f + 200.0f * y }; }
} // namespace

class MotionRecording : public EditorFixture
{
protected:
    ZelnEditor& openWithScreen()
    {
        auto& e = open();
        auto& screen = e.waveformScreen;
        screen.setBounds (0, 0, 403, 203);
        testsupport::wireScreen (screen, *processor);
        testsupport::clearMagnets (*processor);
        screen.clock = [this] { return nowMs; };
        return e;
    }

    // What a click on Rec button k does once it has toggled.
    void pressRec (int k, bool on)
    {
        recButton (k).setToggleState (on, juce::dontSendNotification);
        editor->toggleMotionRecord (k);
    }

    SlotButton& recButton (int k) const { return editor->modules.get<MotionRecorderModule>().recButtons[(size_t) k]; }
    juce::String caption (int k) const { return recButton (k).getButtonText(); }
    MagnetRecorder& recorder() { return processor->magnetRecorder; }

    // Drags magnet m from x0 along x by length, one event per two pixels after a first
    // one-pixel move, and releases after a rest.
    void drag (int m, float x0, float length)
    {
        auto& screen = editor->waveformScreen;
        testsupport::MouseGesture g (screen, screen.magnetToScreen (m));
        const auto first = pixel (x0, 0.5f).translated (1.0f, 0.0f);
        const int moves = juce::roundToInt (length * 400.0f / 2.0f);
        for (int k = 0; k <= moves; ++k)
        {
            nowMs += 5.0;
            g.dragTo (first.translated (2.0f * (float) k, 0.0f));
        }
        nowMs += 500.0;
        g.release();
    }

    double nowMs = 1000.0;
};

TEST_F (MotionRecording, RecOnAndOffWithoutADragLeavesNoPath)
{
    openWithScreen();
    pressRec (3, true);
    EXPECT_EQ (caption (3), "...");
    EXPECT_EQ (recorder().currentTrack, 3);
    EXPECT_TRUE (recorder().tracks[3].recording);

    pressRec (3, false);
    EXPECT_EQ (caption (3), "Rec");
    EXPECT_FALSE (recorder().tracks[3].recording);
    EXPECT_FALSE (recorder().hasPath (3));
    EXPECT_EQ (recorder().currentTrack, -1);

    // Out-of-range tracks are ignored.
    editor->toggleMotionRecord (-1);
    editor->toggleMotionRecord (8);
    editor->refreshRecButton (8);
}

TEST_F (MotionRecording, AStraightDragBecomesAPathOfEqualStepsAndTheMagnetReturns)
{
    auto& e = openWithScreen();
    int stopped = -1;
    e.waveformScreen.onRecordingStopped = [&stopped] (int t) { stopped = t; };
    testsupport::placeMagnet (*processor, 1, 0.25f, 0.5f);
    pressRec (2, true);

    drag (1, 0.25f, 0.5f);
    const auto& track = recorder().tracks[2];
    EXPECT_EQ (stopped, 2);
    EXPECT_FALSE (track.recording);
    EXPECT_EQ (track.magnet, 1);
    EXPECT_NEAR (track.baseX, 0.2525f, 1.0e-6f);
    EXPECT_FLOAT_EQ (track.baseY, 0.5f);
    ASSERT_TRUE (track.hasPath);
    EXPECT_NEAR ((double) track.pathX.size(), 500.0, 1.0);
    double sumX = 0.0;
    for (size_t i = 0; i < track.pathX.size(); ++i)
    {
        ASSERT_NEAR (track.pathX[i], 0.001f, 1.0e-6f) << i;
        ASSERT_NEAR (track.pathY[i], 0.0f, 1.0e-6f) << i;
        sumX += track.pathX[i];
    }
    EXPECT_NEAR (sumX, 0.5, 0.0015);     // within one step of the drag's end

    // The magnet stands where the drag began, and so do its parameters.
    const auto& magnet = processor->magnets[1];
    EXPECT_FLOAT_EQ (magnet.x.load(), track.baseX);
    EXPECT_EQ (magnet.speedOfs.load(), 0.0f);
    EXPECT_NEAR (testsupport::plainValue (*processor, "magLeftRight1"), 2.0f * track.baseX - 1.0f, 1.0e-5f);
    EXPECT_NEAR (testsupport::plainValue (*processor, "magUpDown1"), 0.0f, 1.0e-5f);

    // The next drag records nothing; switching the button off shows the path.
    drag (1, 0.2525f, 0.1f);
    EXPECT_NEAR ((double) track.pathX.size(), 500.0, 1.0);
    pressRec (2, false);
    EXPECT_EQ (caption (2), "Play");
    EXPECT_TRUE (recorder().hasPath (2));
}

TEST_F (MotionRecording, TheLastArmedTrackTakesTheNextDrag)
{
    openWithScreen();
    testsupport::placeMagnet (*processor, 0, 0.3f, 0.5f);
    pressRec (4, true);
    pressRec (6, true);
    pressRec (4, false);
    EXPECT_EQ (caption (4), "Rec");
    EXPECT_EQ (caption (6), "...");
    EXPECT_EQ (recorder().currentTrack, 6);

    drag (0, 0.3f, 0.2f);
    EXPECT_FALSE (recorder().hasPath (4));
    EXPECT_TRUE (recorder().tracks[4].pathX.empty());
    EXPECT_TRUE (recorder().hasPath (6));
    EXPECT_EQ (recorder().tracks[6].magnet, 0);
    EXPECT_EQ (recorder().currentTrack, -1);
}

// A recording survives a save and a restore into a fresh instance.
TEST_F (MotionRecording, TheRecordedPathIsSaved)
{
    openWithScreen();
    testsupport::placeMagnet (*processor, 0, 0.3f, 0.5f);
    pressRec (1, true);
    drag (0, 0.3f, 0.25f);

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    ZelnProcessor fresh;
    fresh.setStateInformation (state.getData(), (int) state.getSize());
    const auto& restored = fresh.magnetRecorder.tracks[1];
    EXPECT_TRUE (restored.hasPath);
    EXPECT_EQ (restored.magnet, 0);
    EXPECT_EQ (restored.pathX.size(), recorder().tracks[1].pathX.size());
    EXPECT_NEAR (restored.baseX, recorder().tracks[1].baseX, 1.0e-4f);
}

} // namespace MotionRecordingTests
