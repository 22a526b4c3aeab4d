#include <gtest/gtest.h>
#include "TempHome.h"
#include "support/MouseEvents.h"
#include "support/Progress.h"
#include "support/ScreenWiring.h"

namespace MotionRecordingConcurrentTests
{

// A host may save the state on a thread of its own while the user drags a magnet
// with a motion-recorder track armed. The ThreadSanitizer job runs this: the
// recorder's paths must cross to the save whole, and no save may see a path
// while it grows or is resampled.
TEST (MotionRecordingConcurrent, StateSavesDuringRecordedDragsStayWhole)
{
    TempHome home;
    ZelnProcessor processor;
    WaveformScreen screen (processor.displayBuffers[0], processor.displayBuffers[1]);
    screen.setBounds (0, 0, 403, 203);
    testsupport::wireScreen (screen, processor);
    testsupport::clearMagnets (processor);
    testsupport::placeMagnet (processor, 0, 0.25f, 0.5f);
    double nowMs = 1000.0;
    screen.clock = [&nowMs] { return nowMs; };

    int unevenPaths = 0;
    testsupport::RoundThread host ([&]
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
            for (auto* capture : xml->getChildWithTagNameIterator ("MotionCapture"))
                if (juce::StringArray::fromTokens (capture->getStringAttribute ("pathX"), ",", "").size()
                    != juce::StringArray::fromTokens (capture->getStringAttribute ("pathY"), ",", "").size())
                    ++unevenPaths;
    });

    auto& recorder = processor.magnetRecorder;
    // After every few drags the host has saved once more, so that saves surely meet drags.
    constexpr int drags = 12, dragsPerSave = 4;
    for (int d = 0; d < drags; ++d)
    {
        const int track = d % MagnetRecorder::numTracks;
        recorder.armTrack (track);
        testsupport::MouseGesture g (screen, screen.magnetToScreen (0));
        for (int k = 1; k <= 60; ++k)
        {
            nowMs += 5.0;
            g.dragTo (screen.magnetToScreen (0).translated (3.0f, (float) (k % 5) - 2.0f));
        }
        nowMs += 500.0;
        g.release();
        EXPECT_TRUE (recorder.hasPath (track)) << d;
        if ((d + 1) % dragsPerSave == 0)
            ASSERT_TRUE (host.waitFor ((d + 1) / dragsPerSave, "save"));
    }
    host.stop();

    EXPECT_EQ (unevenPaths, 0);
    for (const auto& track : recorder.tracks)
        EXPECT_EQ (track.pathX.size(), track.pathY.size());
}

} // namespace MotionRecordingConcurrentTests
