#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/PluginProcessor.h"
#include "support/HostTransport.h"
#include "support/Progress.h"

namespace LooperCaptureTests
{

// The looper's capture, overdub and direction requests, carried out by the audio side.
class LooperCapture : public ::testing::Test
{
protected:
    static constexpr int blockSize = 256;
    using Request = ZelnProcessor::LooperRequest;
    using Position = juce::Optional<juce::AudioPlayHead::PositionInfo>;

    LooperCapture()
    {
        p.prepareToPlay (48000.0, blockSize);
        for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
            p.magnets[(size_t) m].exists = false;
    }

    static Position host (double ppq, bool withTempo = true)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setPpqPosition (ppq);
        if (withTempo)
            info.setBpm (120.0);
        return info;
    }

    void setPlain (const char* id, float plain)
    {
        auto* parameter = p.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    // One block, for a thread of its own that plays them one after another.
    auto blockPlayer()
    {
        return [this, buffer = juce::AudioBuffer<float> (2, blockSize), midi = juce::MidiBuffer()]() mutable
        { p.processBlock (buffer, midi); };
    }

    TempHome home;
    ZelnProcessor p;
};

TEST_F (LooperCapture, TheCaptureFreezesTheRingAndAlignsEveryMagnetToTheHost)
{
    p.setLooperExtent (1000, 1234);
    p.looperRecording = true;
    p.magnets[0].exists = true;
    p.magnets[2].exists = true;

    p.requestLooper (ZelnProcessor::looperRequestCapture, Request { 0.75f, 1.0f, 16, -1 });
    p.applyLooperRequests (host (5.0));

    EXPECT_TRUE (p.looperCaptured.load());
    EXPECT_FALSE (p.looperRecording.load());
    EXPECT_EQ (p.looperFrozenWriteHead.load(), 1234);
    for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
    {
        EXPECT_DOUBLE_EQ (p.looperPhase[(size_t) m], 62.5) << m;
        EXPECT_EQ (p.looperMagRec[(size_t) m].load(), m == 0 || m == 2) << m;
        EXPECT_EQ (p.looperMagDirection[(size_t) m], -1) << m;
    }

    // Taken once: a second apply changes nothing.
    p.looperPhase.fill (7.0);
    p.applyLooperRequests (host (5.0));
    EXPECT_EQ (p.looperPhase[0], 7.0);
}

TEST (LooperAlignment, PhaseWithinTheBarScaledToTheLoop)
{
    auto at = [] (double ppq, bool tempo)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setPpqPosition (ppq);
        if (tempo)
            info.setBpm (90.0);
        return juce::Optional<juce::AudioPlayHead::PositionInfo> (info);
    };
    const struct { juce::Optional<juce::AudioPlayHead::PositionInfo> position; int bars, loop; double expected; } cases[] = {
        { at (5.0, true), 16, 250, 62.5 },
        { at (-3.0, true), 16, 250, 62.5 },       // before the song's start: still inside the bar
        { at (5.0, true), 64, 999, 5.0 / 16.0 * 999.0 },
        { at (5.0, false), 16, 250, 0.0 },        // no tempo: no grid to align to
        { {}, 16, 250, 0.0 },
        { at (5.0, true), 0, 250, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (ZelnProcessor::looperAlignedPhase (c.position, c.bars, c.loop), c.expected, 1.0e-9)
            << c.bars << " " << c.loop;
}

TEST_F (LooperCapture, NothingIsCapturedFromASingleSample)
{
    p.setLooperExtent (1, 1);
    p.looperRecording = true;
    p.requestLooper (ZelnProcessor::looperRequestCapture, Request {});
    p.applyLooperRequests (host (1.0));
    EXPECT_FALSE (p.looperCaptured.load());
    EXPECT_TRUE (p.looperRecording.load());
}

TEST_F (LooperCapture, OverdubAddsTheMagnetsThatExistNowAndDirectionTurnsThemAll)
{
    p.setLooperExtent (500, 500);
    p.magnets[1].exists = true;
    p.requestLooper (ZelnProcessor::looperRequestCapture, Request {});
    p.applyLooperRequests ({});
    ASSERT_TRUE (p.looperMagRec[1].load());
    ASSERT_FALSE (p.looperMagRec[4].load());

    p.magnets[4].exists = true;
    p.looperPhase.fill (3.0);
    p.requestLooper (ZelnProcessor::looperRequestOverdub, Request {});
    p.applyLooperRequests ({});
    EXPECT_TRUE (p.looperMagRec[1].load());
    EXPECT_TRUE (p.looperMagRec[4].load());
    EXPECT_FALSE (p.looperMagRec[5].load());
    EXPECT_EQ (p.looperPhase[4], 3.0) << "an overdub keeps the playback where it is";

    p.requestLooper (ZelnProcessor::looperRequestDirection, Request { 0.0f, 1.0f, 64, -1 });
    p.applyLooperRequests ({});
    for (const int d : p.looperMagDirection)
        EXPECT_EQ (d, -1);
}

// The request reaches the block loop, which reads the host's position itself.
TEST_F (LooperCapture, TheNextBlockCarriesTheRequestOutWithItsOwnHostPosition)
{
    testsupport::HostTransport transport;
    transport.setPpq (5.0);
    p.setPlayHead (&transport);
    p.setLooperExtent (1000, 1000);
    p.looperRecording = false;   // no block records over the ring before the capture

    p.requestLooper (ZelnProcessor::looperRequestCapture, Request { 0.75f, 1.0f, 16, 1 });
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    p.setPlayHead (nullptr);

    EXPECT_TRUE (p.looperCaptured.load());
    EXPECT_EQ (p.looperFrozenWriteHead.load(), 1000);
    EXPECT_NEAR (p.looperPhase[3], 62.5, 1.0e-9) << "no magnet plays, so nothing moves the phase";
}

// Capture clicks, parameter writes and strip reads from the message thread while blocks render.
TEST_F (LooperCapture, CapturesClickedWhileAudioRuns)
{
    p.magnets[0].exists = true;
    p.looperRecording = true;
    testsupport::RoundThread audio (blockPlayer());

    float seen = 0.0f;
    for (int click = 0; click < 200; ++click)
    {
        ASSERT_TRUE (audio.waitForMore());   // each click meets a block of its own
        const bool capture = click % 3 != 2;
        p.requestLooper (capture ? ZelnProcessor::looperRequestCapture | ZelnProcessor::looperRequestDirection
                                 : ZelnProcessor::looperRequestOverdub,
                         Request { 0.5f, 1.0f, 32, click % 2 == 0 ? 1 : -1 });
        setPlain ("looperPlaying", capture ? 1.0f : 0.0f);
        seen += (float) p.looperSamplesRecorded() + (float) p.looperFrozenWriteHead.load();
        seen += handover::loadElement (p.looperY[(size_t) (click * 97) % p.looperY.size()]);
        if (click % 10 == 9)
        {
            p.looperCaptured = false;   // the camera: record again
            p.looperRecording = true;
        }
    }
    audio.stop();
    EXPECT_TRUE (std::isfinite (seen));
}

// The host's tempo and the loop points, which the block loop copies every block, read by the
// editor's looper strip and by a restore while blocks render.
TEST_F (LooperCapture, TempoAndLoopPointsReadWhileAudioRuns)
{
    testsupport::HostTransport transport (90.0);
    p.setPlayHead (&transport);
    testsupport::RoundThread audio (blockPlayer());

    float seen = 0.0f;
    for (int read = 0; read < 200; ++read)
    {
        ASSERT_TRUE (audio.waitForMore());   // each read meets a block of its own
        const float tempo = p.hostBpm;
        const float start = p.looperLoopStart, end = p.looperLoopEnd;
        seen += tempo + start + end;
        setPlain ("looperLoopStart", 0.001f * (float) read);
    }
    audio.stop();
    p.setPlayHead (nullptr);
    EXPECT_FLOAT_EQ (p.hostBpm, 90.0f);
    EXPECT_TRUE (std::isfinite (seen));
}

} // namespace LooperCaptureTests
