#include "EngineFixture.h"
#include "controls/LfoDisplay.h"
#include "support/Progress.h"

#include <bit>
#include <cmath>

namespace LfoTests
{

namespace
{

constexpr int lfoSource = 2;   // LFO 1

// Global LFO 1 of a prepared processor, driven one block at a time.
class LfoFixture : public EngineFixture
{
public:
    explicit LfoFixture (double rate = 48000.0) : EngineFixture (rate), sampleRate (rate)
    {
        setParam ("lfo1Depth", 1.0f);
        lfo().reset();
    }

    Lfo& lfo() { return processor->globalLfos[0]; }
    const float* output() { return router().sourceBuffers[(size_t) lfoSource].data(); }

    // Renders total samples in blocks and returns every sample.
    std::vector<float> render (int total, int block = 512)
    {
        std::vector<float> samples;
        for (int done = 0; done < total; done += block)
        {
            const int n = std::min (block, total - done);
            lfo().process (n, true);
            samples.insert (samples.end(), output(), output() + n);
        }
        return samples;
    }

    double sampleRate;
};

} // namespace

TEST (Lfo, RateFollowsSpeedScalesAndTempo)
{
    struct Case { const char* name; float speed; float speedScale; double beats; float bpm; double expectedHz; };
    const Case cases[] = {
        { "speed 0", 0.0f, 0.5f, 0.0, 120.0f, 0.025 },
        { "speed 1", 1.0f, 0.5f, 0.0, 120.0f, 5.0 },
        { "speed 1, LFO speed scale 1", 1.0f, 1.0f, 0.0, 120.0f, 50.0 },
        { "one beat at 120 bpm", 0.3f, 0.5f, 1.0, 120.0f, 2.0 },
        { "one beat at 10 bpm counts as 120", 0.3f, 0.5f, 1.0, 10.0f, 2.0 },
        { "two beats at 90 bpm", 0.3f, 0.5f, 2.0, 90.0f, 0.75 },
        { "one beat at 120 bpm, LFO speed scale 1", 0.3f, 1.0f, 1.0, 120.0f, 20.0 },
    };

    for (const auto& c : cases)
    {
        LfoFixture f;
        f.setParam ("lfo1Speed", c.speed);
        f.setParam ("lfoSpeedScale", c.speedScale);
        f.processor->hostBpm = c.bpm;
        f.lfo().setBeatSync (c.beats, 0.0);

        constexpr int n = 480;
        f.lfo().process (n, true);
        const double expected = std::fmod (n * c.expectedHz / f.sampleRate, 1.0);
        EXPECT_NEAR (f.lfo().getPhase(), expected, 1e-9) << c.name;
        if (c.beats > 0.0)
            EXPECT_NEAR (f.lfo().getSyncPeriodMs(), 60000.0 / (c.bpm < 20.0f ? 120.0 : c.bpm) * c.beats, 1e-9) << c.name;
    }
}

// Speed 1 at 48 kHz: one cycle of the saw every 9,600 samples.
TEST (Lfo, FullSpeedSawRepeatsEvery9600Samples)
{
    LfoFixture f;
    f.setParam ("lfo1Speed", 1.0f);
    f.setRaw ("lfo1Waveform", 2.0f);

    const auto samples = f.render (5 * 9600);
    std::vector<int> wraps;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i] < samples[i - 1] - 1.0f)
            wraps.push_back ((int) i);

    ASSERT_GE (wraps.size(), 4u);
    for (size_t k = 1; k < wraps.size(); ++k)
        EXPECT_NEAR (wraps[k] - wraps[k - 1], 9600, 1) << "cycle " << k;
}

// The rendered values are the display's shape function, scaled by depth.
TEST (Lfo, WaveformsMatchTheDisplaysShapeFunction)
{
    constexpr float depth = 0.6f, phaseOffset = 0.1f;
    const float shapes[] = { -0.6f, 0.0f, 0.7f };

    for (int wave = 0; wave < Lfo::numWaveforms; ++wave)
        for (float shape : shapes)
        {
            LfoFixture f;
            f.setParam ("lfo1Speed", 0.7f);
            f.setParam ("lfo1Depth", depth);
            f.setParam ("lfo1Phase", phaseOffset);
            f.setParam ("lfo1Exp", shape);
            f.setRaw ("lfo1Waveform", (float) wave);

            constexpr int n = 2048;
            f.lfo().process (n, true);
            const double inc = (0.025 + 4.975 * f.entry ("lfo1Speed").value) / f.sampleRate;
            int mismatches = 0;
            double p = 0.0;
            for (int i = 0; i < n; ++i)
            {
                p += inc;
                const float expected = f.entry ("lfo1Depth").value
                                       * LfoDisplay::evalWaveform (f.entry ("lfo1Phase").value + (float) p, wave,
                                                                   f.entry ("lfo1Exp").value);
                mismatches += std::abs (f.output()[i] - expected) > 1e-5f ? 1 : 0;
            }
            EXPECT_EQ (mismatches, 0) << "wave " << wave << " shape " << shape;
        }
}

TEST (Lfo, SilentWithoutDepthAndPhaseStandsStill)
{
    LfoFixture f;
    f.setParam ("lfo1Speed", 1.0f);
    f.setParam ("lfo1Depth", 0.0f);
    f.router().sourceBuffers[(size_t) lfoSource].fill (0.3f);

    f.lfo().process (256, true);
    EXPECT_EQ (f.lfo().getPhase(), 0.0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (f.output()[i], 0.0f) << i;
    EXPECT_EQ (f.router().getSourcePosition (lfoSource), 0.0f);

    // A mapping on the depth keeps it running, since the depth may swing open.
    f.router().addMapping (5, ParamCache::slotForId ("lfo1Depth"), 0.5f);
    f.lfo().process (256, true);
    EXPECT_GT (f.lfo().getPhase(), 0.0);
}

TEST (Lfo, ShortBlockHoldsItsLastValueToTheEndOfTheBuffer)
{
    LfoFixture f;
    f.setParam ("lfo1Speed", 0.8f);
    f.lfo().process (100, true);

    const float last = f.output()[99];
    EXPECT_NE (last, 0.0f);
    for (int i = 100; i < Lfo::bufferSize; ++i)
        ASSERT_EQ (f.output()[i], last) << i;
    EXPECT_EQ (f.router().getSourcePosition (lfoSource), last);
    EXPECT_EQ (f.lfo().getCurrentValue(), last);
}

// A voice renders in sub-blocks and its stages read the buffer at host-block
// positions: the second sub-block must land behind the first, not over it.
TEST (Lfo, SubBlockRendersAtItsOffsetInTheHostBlock)
{
    LfoFixture f;
    f.setParam ("lfo1Speed", 1.0f);
    f.setRaw ("lfo1Waveform", 2.0f);

    f.lfo().process (512, true);
    const std::vector<float> whole (f.output(), f.output() + 512);

    f.lfo().reset();
    f.router().sourceBuffers[(size_t) lfoSource].fill (9.0f);
    f.lfo().blockOffset = 0;
    f.lfo().process (256, true);
    f.lfo().blockOffset = 256;
    f.lfo().process (256, true);
    f.lfo().blockOffset = 0;

    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (f.output()[i], whole[(size_t) i], 1e-6f) << i;
    EXPECT_EQ (f.output()[Lfo::bufferSize - 1], f.output()[511]);
}

// Modulation of the LFO's own speed is followed per sample.
TEST (Lfo, ModulatedSpeedIsFollowedPerSample)
{
    LfoFixture f;
    f.setParam ("lfo1Speed", 0.0f);
    auto& source = f.router().sourceBuffers[5];
    for (int i = 0; i < 512; ++i)
        source[(size_t) i] = i < 256 ? 0.0f : 1.0f;
    f.router().addMapping (5, ParamCache::slotForId ("lfo1Speed"), 1.0f);

    f.lfo().process (512, true);
    const double slow = 0.025 / f.sampleRate, fast = 5.0 / f.sampleRate;
    EXPECT_NEAR (f.lfo().getPhase(), 256 * slow + 256 * fast, 1e-6);
}

// The Depth reset asks for the clear; the message thread never writes the buffer the
// audio thread renders into. Without rendering, the LFO holds what the clear left.
TEST (Lfo, ClearRequestIsCarriedOutAtTheNextProcessCall)
{
    LfoFixture f;
    f.setParam ("lfo1Speed", 0.8f);
    f.lfo().process (100, true);
    const float last = f.output()[0];
    ASSERT_NE (last, 0.0f);

    f.lfo().clearModOutput();
    EXPECT_EQ (f.output()[0], last);
    EXPECT_NE (f.lfo().getCurrentValue(), 0.0f);

    f.lfo().process (100, false);
    for (int i = 0; i < Lfo::bufferSize; ++i)
        ASSERT_EQ (f.output()[i], 0.0f) << i;
    EXPECT_EQ (f.lfo().getCurrentValue(), 0.0f);
    EXPECT_EQ (f.router().getSourcePosition (lfoSource), 0.0f);

    // Taken once: the next call renders again.
    f.lfo().process (100, true);
    EXPECT_NE (f.output()[99], 0.0f);
}

TEST (Lfo, WithoutAClearRequestAStillLfoHoldsItsLastValue)
{
    LfoFixture f;
    f.setParam ("lfo1Speed", 0.8f);
    f.lfo().process (100, true);
    const float last = f.lfo().getCurrentValue();
    ASSERT_NE (last, 0.0f);
    f.lfo().process (100, false);
    EXPECT_EQ (f.output()[0], last);
}

// The Depth reset may come at any moment while the audio thread renders the LFO.
TEST (Lfo, ClearRequestsWhileAudioRunsTouchNothingOfTheAudioThread)
{
    LfoFixture f;
    f.setParam ("lfo1Speed", 0.8f);
    testsupport::RoundThread audio ([&] { f.lfo().process (64, true); });

    // Now and then the editor waits for a block, so that requests and blocks surely meet.
    constexpr int requests = 2000, requestsPerBlock = 20;
    float seen = 0.0f;
    for (int i = 0; i < requests; ++i)
    {
        if (i % requestsPerBlock == 0)
            ASSERT_TRUE (audio.waitForMore());
        f.lfo().clearModOutput();
        seen += f.lfo().getCurrentValue();
    }
    audio.stop();

    EXPECT_TRUE (std::isfinite (seen));
    f.lfo().clearModOutput();
    f.lfo().process (64, false);
    EXPECT_EQ (f.output()[0], 0.0f);
}

// A silent LFO skips its reads while its depth holds: an edit after still blocks renders as
// the edit in place from the start does, since silence neither moves the phase nor keeps anything.
TEST (Lfo, EditAfterSilentBlocksRendersAsFromTheStart)
{
    struct Case
    {
        const char* name;
        void (*edit) (LfoFixture&);
    };
    const Case cases[] = {
        { "depth moved", [] (LfoFixture& f) { f.setParam ("lfo1Depth", 0.7f); } },
        { "depth mapped", [] (LfoFixture& f) { f.router().addMapping (5, ParamCache::slotForId ("lfo1Depth"), 0.5f); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LfoFixture edited, fromStart;
        for (auto* f : { &edited, &fromStart })
        {
            f->setParam ("lfo1Speed", 0.6f);
            f->setParam ("lfo1Depth", 0.0f);
        }
        for (int i = 0; i < 3; ++i)
            edited.render (64, 64);
        c.edit (edited);
        c.edit (fromStart);
        EXPECT_EQ (edited.render (512, 64), fromStart.render (512, 64));
    }
}

// A silent LFO writes its zeros only where its row does not hold them yet: after sound, sub-blocks
// at other offsets, a clear or a block without rendering, the row matches one written in full
// every time, bit for bit.
TEST (Lfo, SilenceSkipsOnlyTheZerosItsRowHolds)
{
    struct Step { float depth; int offset; int samples; bool render; bool clear; };
    const Step steps[] = {
        { 0.0f, 0, 32, true, false },   { 0.0f, 0, 32, true, false },    { 0.0f, 32, 64, true, false },
        { 0.8f, 16, 32, true, false },  { 0.0f, 0, 32, true, false },    { 0.0f, 0, 64, true, false },
        { 0.0f, 48, 16, true, false },  { 0.0f, 0, 48, true, false },    { 0.8f, 0, 64, false, false },
        { 0.0f, 0, 32, true, false },   { 0.5f, 0, 32, true, true },     { 0.0f, 0, 32, true, false },
        { 0.0f, 100, 32, true, false }, { 0.0f, 0, 2048, true, false },  { 0.7f, 2000, 48, true, false },
        { 0.0f, 0, 32, true, false },   { 0.0f, 0, 32, false, true },    { 0.0f, 0, 32, true, false },
    };
    LfoFixture kept, afresh;
    for (auto* f : { &kept, &afresh })
        f->setParam ("lfo1Speed", 0.6f);
    int index = 0;
    for (const auto& s : steps)
    {
        for (auto* f : { &kept, &afresh })
        {
            f->setParam ("lfo1Depth", s.depth);
            if (s.clear)
                f->lfo().clearModOutput();
            if (f == &afresh)
                f->router().zerosBelow[(size_t) lfoSource] = 0;   // nothing known: every silence is written
            f->lfo().blockOffset = s.offset;
            f->lfo().process (s.samples, s.render);
        }
        for (int i = 0; i < Lfo::bufferSize; ++i)
            ASSERT_EQ (std::bit_cast<uint32_t> (kept.output()[i]), std::bit_cast<uint32_t> (afresh.output()[i]))
                << "step " << index << " at " << i;
        ++index;
    }
}

} // namespace LfoTests
