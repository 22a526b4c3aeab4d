#include <gtest/gtest.h>
#include "engine/Freeze.h"
#include "support/HostTransport.h"
#include "support/ResidentPages.h"

#include <cmath>
#include <vector>

namespace FreezeTests
{

namespace
{

constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr int fourBars = 352800;          // 4 bars of 4/4 at 120 bpm and 44.1 kHz
constexpr int samplesPerQuarter = 22050;  // at 120 bpm and 44.1 kHz

// One prepared freeze engine (two full-size buffers) and the host around it.
class FreezeTest : public ::testing::Test
{
protected:
    void SetUp() override { freeze.prepare (rate, blockSize); }

    bool block() { return freeze.updateTransport (host.getPosition()); }

    // Records count samples; sample k is first + k on the left and its negative on the right.
    void recordRamp (int count, int first = 0)
    {
        for (int k = 0; k < count; ++k)
            freeze.recordSample ((float) (first + k), -(float) (first + k));
    }

    void recordConstant (int count, float value)
    {
        for (int k = 0; k < count; ++k)
            freeze.recordSample (value, value);
    }

    std::vector<float> read (int channel, int start, int count) const
    {
        std::vector<float> samples ((size_t) count);
        freeze.readSamples (channel, start, count, samples.data());
        return samples;
    }

    juce::AudioBuffer<float> play (int channels = 2)
    {
        juce::AudioBuffer<float> out (channels, blockSize);
        out.clear();
        freeze.playback (out);
        return out;
    }

    static FreezeRecord frozenRecord (int samples, float value)
    {
        FreezeRecord r;
        r.active = true;
        r.left.assign ((size_t) samples, value);
        r.right.assign ((size_t) samples, -value);
        return r;
    }

    Freeze freeze;
    testsupport::HostTransport host;
};

// After recordRamp (fourBars + 1000): the last loop's samples, where the newest 1000 wrapped to the front.
float rampAt (int index)
{
    return (float) (index < 1000 ? index + fourBars : index);
}

} // namespace

TEST_F (FreezeTest, LoopLengthFollowsTempoBarsAndTheHostLoop)
{
    struct Case
    {
        const char* what;
        double sampleRate, bpm;
        int numerator;
        double loopStart, loopEnd;   // no host loop when the start is negative
        int bars, length;
    };
    const Case cases[] = {
        { "4 bars of 4/4 at 120 bpm", 44100.0, 120.0, 4, -1.0, -1.0, 4, 352800 },
        { "a host loop of 8 quarters", 44100.0, 120.0, 4, 0.0, 8.0, 2, 176400 },
        { "6 quarters: 1.5 bars round up", 44100.0, 120.0, 4, 4.0, 10.0, 2, 176400 },
        { "1 quarter: at least one bar", 44100.0, 120.0, 4, 0.0, 1.0, 1, 88200 },
        { "10 bpm counts as 20", 44100.0, 10.0, 4, -1.0, -1.0, 4, 2116800 },
        { "numerator 0 counts as 1", 44100.0, 120.0, 0, -1.0, -1.0, 4, 88200 },
        { "256 bars are cut to the capacity", 48000.0, 120.0, 4, 0.0, 1024.0, 256, Freeze::capacity },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freeze.prepare (c.sampleRate, blockSize);
        testsupport::HostTransport transport (c.bpm, c.numerator);
        if (c.loopStart >= 0.0)
            transport.loop (c.loopStart, c.loopEnd);
        EXPECT_FALSE (freeze.updateTransport (transport.getPosition()));
        EXPECT_EQ (freeze.bars.load(), c.bars);
        EXPECT_EQ (freeze.getLoopLength(), c.length);
    }
}

TEST_F (FreezeTest, RecordingFollowsTheHostsPositionInsideItsLoop)
{
    host.loop (0.0, 8.0);
    host.play();

    struct Case
    {
        double ppq;
        int writePos;
    };
    const Case cases[] = {
        { 2.5, 55125 },        // 2.5 quarters at 22,050 samples each
        { 9.0, 22050 },        // 198,450 wrapped into the 176,400-sample loop
        { -3.0, 0 },           // before the loop start counts as its start
    };
    for (const auto& c : cases)
    {
        host.setPpq (c.ppq);
        EXPECT_FALSE (block());
        EXPECT_EQ (freeze.getWritePosition(), c.writePos) << c.ppq;
        EXPECT_FLOAT_EQ (freeze.position.load(), (float) c.writePos / 176400.0f);
    }

    recordRamp (3);
    EXPECT_EQ (freeze.getWritePosition(), 3);
    EXPECT_EQ (read (0, 0, 3), (std::vector<float> { 0.0f, 1.0f, 2.0f }));
    EXPECT_EQ (read (1, 2, 1), (std::vector<float> { -2.0f }));

    // A host that plays without looping leaves the recording running on.
    host.info.setIsLooping (false);
    host.setPpq (5.0);
    block();
    EXPECT_EQ (freeze.getWritePosition(), 3);
}

TEST_F (FreezeTest, FrozenPlaybackStaysInStepWithTheHost)
{
    host.play();
    host.setPpq (16.0);
    block();
    recordRamp (fourBars + 1000);

    freeze.active = true;
    EXPECT_TRUE (block());
    EXPECT_EQ (freeze.getLoopStart(), 1000);      // the oldest sample of the last loop
    EXPECT_EQ (freeze.getFreezePosition(), 16.0);

    struct Case
    {
        const char* what;
        double ppq;
        int firstIndex;
    };
    const Case cases[] = {
        { "at the freeze position", 16.0, 1000 },
        { "one quarter on", 17.0, 1000 + samplesPerQuarter },
        { "one quarter before: wraps backwards", 15.0, fourBars + 1000 - samplesPerQuarter },
        { "five bars on: wraps forwards", 36.0, 1000 + 20 * samplesPerQuarter - fourBars },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.setPpq (c.ppq);
        EXPECT_TRUE (block());
        const auto out = play();
        EXPECT_EQ (out.getSample (0, 0), rampAt (c.firstIndex));
        EXPECT_EQ (out.getSample (0, blockSize - 1), rampAt (c.firstIndex + blockSize - 1));
        EXPECT_EQ (out.getSample (1, 0), -rampAt (c.firstIndex));
        EXPECT_FLOAT_EQ (freeze.position.load(), (float) (c.firstIndex + blockSize) / (float) fourBars);
    }

    // A stopped host: the loop runs on from where it stood.
    host.play (false);
    EXPECT_TRUE (block());
    EXPECT_EQ (play().getSample (0, 0), rampAt (1000 + 20 * samplesPerQuarter - fourBars + blockSize));
}

TEST_F (FreezeTest, FreezingWhileStoppedStartsAtTheHostsOffsetOncePlaying)
{
    host.setPpq (4.0);
    block();
    recordRamp (fourBars + 1000);

    freeze.active = true;
    EXPECT_TRUE (block());
    EXPECT_EQ (freeze.getFreezePosition(), 4.0);

    host.play();
    host.setPpq (4.5);
    EXPECT_TRUE (block());
    EXPECT_EQ (play().getSample (0, 0), rampAt (1000 + samplesPerQuarter / 2));
}

TEST_F (FreezeTest, PlaybackWritesOnlyTheFirstTwoChannels)
{
    host.play();
    block();
    recordRamp (fourBars + 1000);
    freeze.active = true;
    block();

    const auto mono = play (1);
    EXPECT_EQ (mono.getSample (0, 10), rampAt (1010));

    juce::AudioBuffer<float> wide (3, blockSize);
    wide.clear();
    juce::FloatVectorOperations::fill (wide.getWritePointer (2), 7.0f, blockSize);
    block();
    freeze.playback (wide);
    EXPECT_EQ (wide.getSample (0, 0), rampAt (1000));
    EXPECT_EQ (wide.getSample (1, 0), -rampAt (1000));
    EXPECT_EQ (wide.findMinMax (2, 0, blockSize), juce::Range<float> (7.0f, 7.0f));
}

TEST_F (FreezeTest, UnfreezingRecordsOnAndTheNextFreezeTakesANewStart)
{
    block();
    recordRamp (fourBars + 1000);
    freeze.active = true;
    EXPECT_TRUE (block());

    freeze.active = false;
    EXPECT_FALSE (block());
    freeze.recordSample (-1.0f, 1.0f);
    EXPECT_EQ (read (0, 1000, 2), (std::vector<float> { -1.0f, rampAt (1001) }));

    freeze.active = true;
    EXPECT_TRUE (block());
    EXPECT_EQ (freeze.getLoopStart(), 1001);
}

TEST_F (FreezeTest, WithoutAPlayHeadTheLoopRunsFree)
{
    host.setBpm (60.0);
    host.loop (0.0, 4.0);
    block();
    ASSERT_EQ (freeze.getLoopLength(), fourBars / 2);   // one bar at 60 bpm

    // Tempo, bars and length stay; every sample moves the recording on by one.
    EXPECT_FALSE (freeze.updateTransport ({}));
    EXPECT_EQ (freeze.bars.load(), 1);
    EXPECT_EQ (freeze.getLoopLength(), fourBars / 2);
    recordRamp (fourBars / 2 + 300);
    EXPECT_EQ (freeze.getWritePosition(), 300);

    freeze.active = true;
    EXPECT_TRUE (freeze.updateTransport ({}));
    EXPECT_EQ (play().getSample (0, 0), 300.0f);
    EXPECT_EQ (play().getSample (0, 0), (float) (300 + blockSize));
}

TEST_F (FreezeTest, RestoreKeepsTheLoopStartAndFollowsTheCurrentTransport)
{
    auto r = frozenRecord (1000, 0.0f);
    for (int i = 0; i < 1000; ++i)
    {
        r.left[(size_t) i] = (float) i;
        r.right[(size_t) i] = -(float) i;
    }
    r.bars = 2;
    r.writePos = 10000000;
    r.loopStartBufPos = 5;
    r.ppq = 3.0;
    // Written for the record's sake only: the loop follows the current transport.
    r.length = 999;
    r.bpm = 60.0;
    r.timeSigNum = 3;
    r.sampleRate = 96000.0;

    ASSERT_TRUE (freeze.restoreState (r));
    EXPECT_TRUE (freeze.active.load());
    EXPECT_EQ (freeze.getLoopLength(), 176400);
    EXPECT_EQ (freeze.getWritePosition(), 176399);   // clamped to the last sample of the loop
    EXPECT_EQ (freeze.getLoopStart(), 5);

    // The first block keeps the restored start, so playback resumes where it was.
    host.play();
    host.setPpq (3.0);
    EXPECT_TRUE (block());
    EXPECT_EQ (freeze.getLoopStart(), 5);
    EXPECT_EQ (freeze.getFreezePosition(), 3.0);
    EXPECT_EQ (play().getSample (1, 0), -5.0f);

    // The length follows the host once after a restore, then stays while frozen.
    ASSERT_TRUE (freeze.restoreState (r));
    host.setBpm (60.0);
    block();
    EXPECT_EQ (freeze.getLoopLength(), fourBars);
    host.setBpm (240.0);
    block();
    EXPECT_EQ (freeze.getLoopLength(), fourBars);

    // Bars below one count as a quarter bar.
    r.bars = 0;
    host.setBpm (120.0);
    block();
    ASSERT_TRUE (freeze.restoreState (r));
    EXPECT_EQ (freeze.getLoopLength(), 22050);

    // Without buffers nothing is restored.
    Freeze unprepared;
    EXPECT_FALSE (unprepared.restoreState (r));
    EXPECT_FALSE (unprepared.active.load());
    EXPECT_FALSE (unprepared.updateTransport (host.getPosition()));
}

// A reset on the audio thread only marks the loop silent: the clearing is done page by
// page as recording, playback or a save reach each page, never all at once.
TEST_F (FreezeTest, ResetPlaysNoStaleSampleAndKeepsWhatFollows)
{
    block();
    recordConstant (fourBars, 1.0f);
    const int far = fourBars - 1;

    freeze.reset();
    EXPECT_EQ (freeze.rawChannel (0)[far], 1.0f);    // not cleared by the reset itself
    EXPECT_EQ (freeze.getWritePosition(), 0);

    // Nothing from before the reset is heard or saved.
    freeze.active = true;
    host.play();
    EXPECT_TRUE (block());
    EXPECT_EQ (play().getMagnitude (0, blockSize), 0.0f);
    FreezeRecord saved;
    freeze.saveState (saved);
    ASSERT_EQ ((int) saved.left.size(), fourBars);
    EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (saved.left.data(), fourBars), juce::Range<float> (0.0f, 0.0f));

    // Recording after the reset keeps its samples; the rest of their page is silent.
    freeze.active = false;
    host.play (false);
    block();
    recordConstant (10, 0.5f);
    const auto page = read (0, 0, 4096);
    EXPECT_EQ (page[9], 0.5f);
    EXPECT_EQ (page[10], 0.0f);
    EXPECT_EQ (page[4095], 0.0f);
    EXPECT_EQ (read (1, far, 1)[0], 0.0f);

    // A restore after a reset keeps its loop; beyond the record all is silent.
    freeze.reset();
    const auto record = frozenRecord (5000, 0.25f);   // read page by page later: kept alive
    ASSERT_TRUE (freeze.restoreState (record));
    const auto restored = read (0, 0, fourBars);
    EXPECT_EQ (restored[0], 0.25f);
    EXPECT_EQ (restored[4999], 0.25f);
    EXPECT_EQ (restored[5000], 0.0f);
    EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (restored.data() + 5000, fourBars - 5000),
               juce::Range<float> (0.0f, 0.0f));

    // Recording into the restored loop keeps the record's other samples.
    freeze.active = false;
    block();
    recordConstant (3, -0.5f);
    EXPECT_EQ (read (0, 0, 4), (std::vector<float> { -0.5f, -0.5f, -0.5f, 0.25f }));
    EXPECT_EQ (read (1, 4096, 1)[0], -0.25f);
}

TEST_F (FreezeTest, SaveHoldsTheLoopOnlyWhileFrozen)
{
    host.play();
    block();
    recordRamp (fourBars + 1000);

    FreezeRecord saved;
    freeze.saveState (saved);
    EXPECT_FALSE (saved.active);
    EXPECT_TRUE (saved.left.empty());
    EXPECT_EQ (saved.length, fourBars);
    EXPECT_EQ (saved.writePos, 1000);
    EXPECT_EQ (saved.bars, 4);
    EXPECT_EQ (saved.bpm, 120.0);
    EXPECT_EQ (saved.sampleRate, rate);

    freeze.active = true;
    host.setPpq (2.0);
    block();
    freeze.saveState (saved);
    EXPECT_TRUE (saved.active);
    EXPECT_EQ (saved.loopStartBufPos, 1000);
    EXPECT_EQ (saved.ppq, 2.0);
    ASSERT_EQ ((int) saved.left.size(), fourBars);
    ASSERT_EQ ((int) saved.right.size(), fourBars);
    for (int i : { 0, 999, 1000, fourBars - 1 })
    {
        EXPECT_EQ (saved.left[(size_t) i], rampAt (i));
        EXPECT_EQ (saved.right[(size_t) i], -rampAt (i));
    }
}

TEST_F (FreezeTest, RecordingABlockMatchesRecordingItSampleBySample)
{
    struct Case { const char* what; int before; int count; int barsAfter; };
    const Case cases[] = {
        { "from the start", 0, 512, 4 },
        { "across a page boundary", 4090, 20, 4 },
        { "across the loop's end", fourBars - 10, 30, 4 },
        { "from past the end of a loop that shrank", 100000, 40, 1 },
    };

    for (const auto& c : cases)
    {
        Freeze sampled;
        sampled.prepare (rate, blockSize);
        freeze.reset();
        freeze.bars = Freeze::defaultBars;
        freeze.updateLength();
        sampled.updateLength();
        recordRamp (c.before);
        for (int k = 0; k < c.before; ++k)
            sampled.recordSample ((float) k, -(float) k);
        for (auto* f : { &freeze, &sampled })
        {
            f->bars = c.barsAfter;
            f->updateLength();
        }

        std::vector<float> left ((size_t) c.count), right ((size_t) c.count);
        for (int k = 0; k < c.count; ++k)
        {
            left[(size_t) k] = 0.5f + (float) k;
            right[(size_t) k] = -0.25f - (float) k;
            sampled.recordSample (left[(size_t) k], right[(size_t) k]);
        }
        freeze.recordBlock (left.data(), right.data(), c.count);

        EXPECT_EQ (freeze.getWritePosition(), sampled.getWritePosition()) << c.what;
        const int length = freeze.getLoopLength();
        for (int channel = 0; channel < 2; ++channel)
        {
            std::vector<float> expected ((size_t) length);
            sampled.readSamples (channel, 0, length, expected.data());
            EXPECT_EQ (read (channel, 0, length), expected) << c.what << ", channel " << channel;
        }
    }
}

// Silence costs a ring that never held sound no memory, however long it is recorded, whether
// given as samples or as silence; it still overwrites sound, and a negative zero is kept.
TEST_F (FreezeTest, SilenceCommitsNoUntouchedPageAndStillOverwritesSound)
{
    const std::vector<float> zeros ((size_t) blockSize, 0.0f);
    struct Way { const char* what; bool asSamples; };
    for (const auto way : { Way { "zero samples", true }, Way { "silence", false } })
    {
        Freeze ring;
        ring.prepare (rate, blockSize);
        ASSERT_FALSE (ring.updateTransport (host.getPosition()));
        auto recordSilence = [&] (int samples)
        {
            for (int done = 0; done < samples; done += blockSize)
                way.asSamples ? ring.recordBlock (zeros.data(), zeros.data(), blockSize) : ring.recordSilence (blockSize);
        };
        auto loop = [&ring] (int channel)
        {
            std::vector<float> samples ((size_t) fourBars);
            ring.readSamples (channel, 0, fourBars, samples.data());
            return samples;
        };

        recordSilence (2 * fourBars);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (testsupport::residentPages (ring.rawChannel (channel), sizeof (float) * (size_t) Freeze::capacity), 0)
                << way.what << ", channel " << channel;
        EXPECT_EQ (loop (0), std::vector<float> ((size_t) fourBars, 0.0f)) << way.what;

        for (int k = 1; k <= fourBars; ++k)
            ring.recordSample ((float) k, -(float) k);
        recordSilence (fourBars);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (loop (channel), std::vector<float> ((size_t) fourBars, 0.0f)) << way.what << ", channel " << channel;
    }

    const std::vector<float> negativeZero ((size_t) blockSize, -0.0f);
    freeze.recordBlock (negativeZero.data(), zeros.data(), blockSize);
    EXPECT_TRUE (std::signbit (read (0, 0, 1)[0]));
}

} // namespace FreezeTests
