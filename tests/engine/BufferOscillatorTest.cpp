/*
 * Checks a wavetable oscillator and the node around it against tables, phases and samples worked
 * out independently. A sample advances the running phase, adds the phase offset, bends the result
 * through the optional warp and reads either the 2048-point table or a connected custom cycle.
 * Many tests set the frequency to 0 and write the phase directly, so that each read happens at a
 * known place. The last two tests run twin oscillators, one through nextSample() and one through
 * the block render, and require identical bits and identical state afterwards.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include "engine/BufferOscNode.h"
#include "EngineFixture.h"

#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

namespace BufferOscillatorTests
{

namespace
{

constexpr double pi = 3.14159265358979323846;

// Pulls samples one at a time through nextSample(), so the oscillator's phase and last output move
// on with every call. It is not the oscillator's own block render, which the last two tests
// compare with nextSample().
std::vector<float> render (BufferOscillator& osc, int numSamples)
{
    std::vector<float> out ((size_t) numSamples);
    for (auto& s : out)
        s = osc.nextSample();
    return out;
}

// Magnitude of one frequency in a Hann-windowed signal (Goertzel).
double magnitudeAt (const std::vector<float>& x, double hz, double sampleRate)
{
    // The result is not scaled by the length or the window, so it is only good for comparing
    // magnitudes taken from the same signal. The signal needs at least two samples, since the
    // window divides by n - 1.
    const double w = 2.0 * pi * hz / sampleRate;
    const double coeff = 2.0 * std::cos (w);
    const double n = (double) x.size();
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (n - 1.0));
        const double s0 = window * x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Rounding can push the power slightly below zero when the frequency is all but absent; the
    // clamp keeps the root from giving NaN.
    return std::sqrt (std::max (0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2));
}

// The table contents written out from their definitions.
float referencePoint (int shape, int i)
{
    // One point is 1/2048 of a cycle and the last sits at 2047/2048, so the value at 1.0 is not
    // part of the table. The triangle, for example, reaches 1 at point 512, crosses 0 at 1024 and
    // reaches -1 at 1536.
    const double t = i / 2048.0;
    switch (shape)
    {
        // 2 pi is rounded to float before the product. That float is slightly above the true
        // value, so point 1024 comes out just below 0 and is not counted as high.
        case 1: return (float) std::sin ((double) (float) (2.0 * pi) * t);
        case 2: return (float) (t < 0.25 ? 4.0 * t : t < 0.75 ? 2.0 - 4.0 * t : 4.0 * t - 4.0);
        case 3: return (float) (2.0 * t - 1.0);
        case 4: return t < 0.5 ? 1.0f : -1.0f;
        case 5: return t < 0.25 ? 1.0f : -1.0f;
        default: return 0.0f;
    }
}

} // namespace

// Covers the state before any prepare, setFrequency or fillShape call.
TEST (BufferOscillator, StartsSilentOnShapeSeven)
{
    BufferOscillator osc;
    EXPECT_EQ (osc.getShape(), BufferOscillator::silence);
    for (float s : render (osc, 1000))
        ASSERT_EQ (s, 0.0f);
}

TEST (BufferOscillator, DeterministicTablesMatchTheirDefinitions)
{
    // highPoints counts the values above 0 and catches a shifted edge that a tolerance could hide.
    // The saw is exactly 0 at point 1024, which leaves 1025 to 2047, or 1023 points; the square is
    // high from 0 to 1023, or 1024 points.
    const struct { BufferOscillator::Shape shape; int highPoints; float tolerance; } cases[] = {
        { BufferOscillator::sine, 1023, 1.0e-6f },  // sin > 0 strictly between 0 and half a cycle
        { BufferOscillator::triangle, 1023, 0.0f },
        { BufferOscillator::saw, 1023, 0.0f },
        { BufferOscillator::square, 1024, 0.0f },
        { BufferOscillator::pulse, 512, 0.0f },
    };
    for (const auto& c : cases)
    {
        BufferOscillator osc;
        osc.fillShape (c.shape);
        EXPECT_EQ (osc.getShape(), c.shape);
        int high = 0;
        for (int i = 0; i < BufferOscillator::tableSize; ++i)
        {
            ASSERT_NEAR (osc.tableValue (i), referencePoint (c.shape, i), c.tolerance) << c.shape << " @ " << i;
            high += osc.tableValue (i) > 0.0f ? 1 : 0;
        }
        EXPECT_EQ (high, c.highPoints) << c.shape;
    }

    // The count above accepts anything over 0. Here the high quarter must be exactly 1: 2048 / 4 =
    // 512 points.
    BufferOscillator pulse;
    pulse.fillShape (BufferOscillator::pulse);
    int plusOne = 0;
    for (int i = 0; i < BufferOscillator::tableSize; ++i)
        plusOne += pulse.tableValue (i) == 1.0f ? 1 : 0;
    EXPECT_EQ (plusOne, 512);
}

TEST (BufferOscillator, NoiseIsNewOnEveryFillAndUnknownShapesAreSilent)
{
    BufferOscillator a, b;
    a.fillShape (BufferOscillator::noise);
    b.fillShape (BufferOscillator::noise);
    int differing = 0;
    float lo = 1.0f, hi = -1.0f;
    for (int i = 0; i < BufferOscillator::tableSize; ++i)
    {
        differing += a.tableValue (i) != b.tableValue (i) ? 1 : 0;
        lo = std::min (lo, a.tableValue (i));
        hi = std::max (hi, a.tableValue (i));
    }
    // Two independent fills should hardly ever agree on a point, so nearly all 2048 must differ.
    // About one point in twenty falls below -0.9 and as many above 0.9, roughly 100 each, so both
    // limits are reached with near certainty.
    EXPECT_GT (differing, 2000);
    EXPECT_GE (lo, -1.0f);
    EXPECT_LT (hi, 1.0f);
    EXPECT_LT (lo, -0.9f);
    EXPECT_GT (hi, 0.9f);

    for (int shape : { 7, 8, 9, 0, -3 })
    {
        BufferOscillator osc;
        // The sine goes in first, so a fill that merely left the old table in place for an unknown
        // shape would be heard. Shape 8 is silent here because no custom buffer is connected.
        osc.fillShape (BufferOscillator::sine);
        osc.fillShape ((BufferOscillator::Shape) shape);
        for (float s : render (osc, 3000))
            ASSERT_EQ (s, 0.0f) << shape;
    }
}

// Noise takes no lock: the process-wide std::rand is never drawn from, and each
// point is still uniform over -1..1, independent of its neighbour.
TEST (BufferOscillator, NoiseIsUniformAndNeverDrawsOnTheLockingGenerator)
{
    // Seeding, drawing once and seeding again records what the next std::rand() must return. If a
    // fill drew even one number, the sequence would have moved on and the comparison after the
    // fills would fail.
    std::srand (7);
    const int expected = std::rand();
    std::srand (7);

    BufferOscillator osc;
    std::array<int, 4> quarters {};
    double lagProduct = 0.0, sumSquares = 0.0;
    constexpr int fills = 8;
    for (int fill = 0; fill < fills; ++fill)
    {
        osc.fillShape (BufferOscillator::noise);
        for (int i = 0; i < BufferOscillator::tableSize; ++i)
        {
            const float v = osc.tableValue (i);
            ASSERT_TRUE (v >= -1.0f && v < 1.0f) << v;
            // Maps -1..1 onto the indices 0 to 3. For the largest float below 1, v + 1 rounds to 2
            // and the product to 4, so the min keeps the index inside the array.
            ++quarters[(size_t) std::min (3, (int) ((v + 1.0f) * 2.0f))];
            sumSquares += (double) v * v;
            if (i > 0)
                lagProduct += (double) v * osc.tableValue (i - 1);
        }
    }
    EXPECT_EQ (std::rand(), expected);

    // 16384 points: a quarter each within a few standard deviations (about 55).
    for (int q : quarters)
        EXPECT_NEAR (q, fills * BufferOscillator::tableSize / 4, 300);
    EXPECT_NEAR (sumSquares / (fills * BufferOscillator::tableSize), 1.0 / 3.0, 0.01);   // variance of U(-1, 1)
    // The ratio estimates the correlation between neighbouring points, which is 0 for independent
    // values. With some 16000 pairs it scatters by about 0.008, so 0.03 leaves nearly four
    // standard deviations.
    EXPECT_LT (std::abs (lagProduct / sumSquares), 0.03);
}

TEST (BufferOscillator, SineAt440HzIsCleanAndOnPitch)
{
    constexpr double rate = 48000.0;
    BufferOscillator osc;
    osc.prepare (rate);
    osc.setFrequency (440.0f);
    osc.fillShape (BufferOscillator::sine);
    // One second of signal holds 440 whole cycles and separates frequencies about 1 Hz apart,
    // which the pitch search below relies on.
    const auto x = render (osc, (int) rate);

    // Independent reference: the ideal sine at the advanced phase; the last
    // 1/2048 of the cycle holds the last table point.
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        // The phase advances before the read, so the first sample is already one step into the
        // cycle.
        phase += 440.0 / rate;
        if (phase >= 1.0)
            phase -= 1.0;
        // Without the hold, the reference would differ from the table by up to 2 pi / 2048, about
        // 0.003, near the end of each cycle, far beyond the tolerance of 1e-5.
        const double shown = std::min (phase, 2047.0 / 2048.0);
        ASSERT_NEAR (x[i], std::sin (2.0 * pi * shown), 1.0e-5) << i;
    }

    // Scans in steps of 0.05 Hz for the strongest frequency. The peak found in `best` is also the
    // reference level for the harmonics below.
    double bestHz = 0.0, best = 0.0;
    for (double hz = 430.0; hz <= 450.0; hz += 0.05)
        if (const double m = magnitudeAt (x, hz, rate); m > best)
        {
            best = m;
            bestHz = hz;
        }
    EXPECT_NEAR (bestHz, 440.0, 0.5);

    // The 40th harmonic is at 17600 Hz, still below half the sample rate, so each frequency tested
    // is a true harmonic and not an alias.
    for (int h = 2; h <= 40; ++h)
    {
        const double db = 20.0 * std::log10 (magnitudeAt (x, 440.0 * h, rate) / best);
        EXPECT_LT (db, -60.0) << "harmonic " << h;
    }
}

TEST (BufferOscillator, PhaseWrapsOnceAndTheLastTablePointIsHeld)
{
    BufferOscillator osc;
    osc.prepare (48000.0);
    osc.setFrequency (480.0f);
    // One step of 0.01 before the end, so the next sample lands on 1 and must wrap to 0. The
    // oscillator is still on its silent shape, which shows that the phase runs on without any
    // sound.
    osc.phase = 1.0 - 480.0 / 48000.0;
    osc.nextSample();
    EXPECT_GE (osc.phase, 0.0);
    EXPECT_LT (osc.phase, 1.0e-12);

    // Frequency 0 holds the phase where the test puts it.
    osc.fillShape (BufferOscillator::saw);
    osc.setFrequency (0.0f);
    const float last = osc.tableValue (2047);
    EXPECT_EQ (last, 2.0f * 2047.0f / 2048.0f - 1.0f);
    // All three phases lie at or after the last point. Blending towards point 0 would pull the saw
    // from 0.999 down to -1 across this stretch; the read stays on the last point instead.
    for (double p : { 2047.0 / 2048.0, 2047.5 / 2048.0, std::nextafter (1.0, 0.0) })
    {
        osc.phase = p;
        EXPECT_EQ (osc.nextSample(), last) << p;
    }
    osc.phase = 0.0;
    EXPECT_EQ (osc.nextSample(), -1.0f);
    // Halfway between points 1 and 2, so the result is their mean. lastOutput must hold the same
    // value as the sample returned.
    osc.phase = 1.5 / 2048.0;
    EXPECT_FLOAT_EQ (osc.nextSample(), 0.5f * (osc.tableValue (1) + osc.tableValue (2)));
    EXPECT_EQ (osc.lastOutput, 0.5f * (osc.tableValue (1) + osc.tableValue (2)));

    osc.resetPhase();
    EXPECT_EQ (osc.phase, 0.0);
    EXPECT_EQ (osc.lastOutput, 0.0f);
}

TEST (BufferOscillator, PhaseOffsetShiftsTheCycle)
{
    BufferOscillator osc;
    osc.fillShape (BufferOscillator::sine);
    osc.setFrequency (0.0f);
    // Offset and phase add up and wrap either way: 0.5 + 0.75 = 1.25 reads at 0.25, the sine's
    // peak, and -0.25 reads at 0.75, its trough.
    const struct { float offset; double phase; float expected; } cases[] = {
        { 0.25f, 0.0, 1.0f }, { 0.5f, 0.0, 0.0f }, { 0.5f, 0.75, 1.0f }, { -0.25f, 0.0, -1.0f }, { 1.25f, 0.0, 1.0f },
    };
    for (const auto& c : cases)
    {
        osc.phaseOffset = c.offset;
        osc.phase = c.phase;
        EXPECT_NEAR (osc.nextSample(), c.expected, 1.0e-6f) << c.offset << " " << c.phase;
    }
}

TEST (BufferOscillator, CustomBufferIsPlayedOnlyWithShapeEightAndTwoOrMorePoints)
{
    const float cycle[5] = { 0.1f, -0.4f, 0.8f, 0.3f, -0.7f };
    int32_t count = 5;
    BufferOscillator osc;
    osc.setFrequency (0.0f);
    // The oscillator keeps pointers to the cycle and its length, so both must outlive their use.
    // The length is read through its pointer while playing: changing `count` further down takes
    // effect without another fillShape.
    osc.customBuffer = cycle;
    osc.customBufferSize = &count;
    osc.fillShape (BufferOscillator::buffer);

    // The custom cycle is spread from its first to its last point, so five points make four steps:
    // phase 0.25 is exactly point 1, and 0.375 x 4 = 1.5 lies halfway between points 1 and 2. The
    // built-in table is different, with 2048 steps to a cycle and the last point held.
    const struct { double phase; float expected; } cases[] = {
        { 0.0, 0.1f }, { 0.25, -0.4f }, { 0.375, 0.5f * (-0.4f + 0.8f) }, { 0.75, 0.3f },
        { std::nextafter (1.0, 0.0), -0.7f },
    };
    for (const auto& c : cases)
    {
        osc.phase = c.phase;
        EXPECT_FLOAT_EQ (osc.nextSample(), c.expected) << c.phase;
    }
    osc.phase = 0.0;
    EXPECT_EQ (osc.nextSample(), 0.1f);
    osc.phase = std::nextafter (1.0, 0.0);
    EXPECT_EQ (osc.nextSample(), -0.7f);

    osc.setFrequency (100.0f);
    // The phase has to move here, so that the silence holds over the whole cycle and not just at
    // one position. Fewer than two points leave nothing to interpolate between.
    for (int32_t tooShort : { 1, 0, -4 })
    {
        count = tooShort;
        for (float s : render (osc, 500))
            ASSERT_EQ (s, 0.0f) << tooShort;
    }
    // The length is valid again, so the missing buffer is the only reason left for silence.
    count = 5;
    osc.customBuffer = nullptr;
    for (float s : render (osc, 500))
        ASSERT_EQ (s, 0.0f);

    // Another shape plays its table even with a buffer connected.
    osc.customBuffer = cycle;
    osc.fillShape (BufferOscillator::square);
    osc.setFrequency (0.0f);
    // The custom cycle would give about -0.1 at this phase, so a 1 can only come from the square
    // table.
    osc.phase = 0.1;
    EXPECT_EQ (osc.nextSample(), 1.0f);
}

TEST (BufferOscillator, WarpTransformsThePhaseAsDefined)
{
    // The steps show up one at a time. Centre 0.5 gives cc 0.75, and 0.375 is half of that, so it
    // lands at half of 0.5. Zoom in 0.5 halves the distance from the middle: 0.5 - 0.2 x 0.5 =
    // 0.4. Power 5 takes 0.75, half way out, to only a sixth of the way out. Zoom out 0.5 doubles
    // the distance: 0.5 + 0.4 x 2 = 1.3, which wraps to 0.3 or stays outside when wrap is off.
    const struct { float phase, center, zoomIn, power, zoomOut; bool wrap; float expected; } cases[] = {
        { 0.3f, 0.0f, 1.0f, 1.0f, 0.0f, true, 0.3f },
        { 0.375f, 0.5f, 1.0f, 1.0f, 0.0f, true, 0.25f },       // cc 0.75 moves to the middle
        { 0.875f, 0.5f, 1.0f, 1.0f, 0.0f, true, 0.75f },
        { 0.4f, -1.0f, 1.0f, 1.0f, 0.0f, true, 0.7f },          // cc 0: ph / 2 + 0.5
        { 0.4f, 1.0f, 1.0f, 1.0f, 0.0f, true, 0.2f },           // cc 1: ph / 2
        { 0.3f, 0.0f, 0.5f, 1.0f, 0.0f, true, 0.4f },
        { 0.75f, 0.0f, 1.0f, 5.0f, 0.0f, true, 0.5f + 0.5f / 6.0f },
        { 0.25f, 0.0f, 1.0f, 5.0f, 0.0f, true, 0.5f - 0.5f / 6.0f },
        { 0.5f, 0.0f, 1.0f, 1.0f, 0.5f, true, 0.5f },
        { 0.9f, 0.0f, 1.0f, 1.0f, 0.5f, true, 0.3f },
        { 0.9f, 0.0f, 1.0f, 1.0f, 0.5f, false, 1.3f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (BufferOscillator::warpPhaseInline (c.phase, c.center, c.zoomIn, c.power, c.zoomOut, c.wrap),
                     c.expected, 1.0e-6f)
            << c.phase << " " << c.center << " " << c.zoomIn << " " << c.power << " " << c.zoomOut;
}

TEST (BufferOscillator, LinkedWarpSilencesPhasesOutsideTheWindowWithoutWrap)
{
    EngineFixture engine;
    BufferOscillator osc;
    osc.fillShape (BufferOscillator::square);
    osc.setFrequency (0.0f);
    // Connecting the centre entry is what switches the warp on. The centre itself still comes from
    // the oscillator's own field, because centerFromEntry is not set.
    osc.warpCenterEntry = &engine.entry ("centerX");
    osc.zoomOut = 0.5f;
    uint8_t wrap = 0;
    osc.wrapEnabled = &wrap;

    osc.phase = 0.5;              // warped to 0.5: inside
    EXPECT_EQ (osc.nextSample(), -1.0f);
    osc.phase = 0.9;              // warped to 1.3: outside, silent, last output kept
    EXPECT_EQ (osc.nextSample(), 0.0f);
    // A clipped sample returns 0 but does not overwrite lastOutput, so the two differ here.
    EXPECT_EQ (osc.lastOutput, -1.0f);
    EXPECT_EQ (osc.phase, 0.9);   // the warp never moves the running phase

    wrap = 1;                     // wrapped to 0.3
    EXPECT_EQ (osc.nextSample(), 1.0f);

    // Zoom taken from its entry: "zoomX" -0.25 zooms out to 2^-1.
    engine.setRaw ("zoomX", -0.25f);
    osc.warpZoomEntry = &engine.entry ("zoomX");
    osc.zoomFromEntry = 1;
    // The fixed zoom is cleared, so the bend seen below can only come from the entry.
    osc.zoomOut = 0.0f;
    osc.phase = 0.6;              // (0.6 - 0.25) / 0.5 = 0.7
    EXPECT_EQ (osc.nextSample(), -1.0f);
    osc.phase = 0.4;              // 0.3
    EXPECT_EQ (osc.nextSample(), 1.0f);
}

TEST (BufferOscillator, LinkedPhaseOffsetGlidesWhileUnmodulatedAndFollowsModulationAtOnce)
{
    EngineFixture engine;
    auto& entry = engine.entry ("phaseGlobal");
    BufferOscillator osc;
    osc.fillShape (BufferOscillator::sine);
    osc.setFrequency (0.0f);
    osc.phaseOffsetEntry = &entry;

    engine.setRaw ("phaseGlobal", 0.5f);
    double expected = 0.0;
    for (int n = 1; n <= 2205; ++n)
    {
        osc.nextSample();
        // The glide closes a thousandth of the remaining distance per sample, so the first step
        // from 0 towards 0.5 is 0.0005.
        expected += (0.5 - expected) * 0.001;
        ASSERT_NEAR (osc.smoothedPhaseOffset, expected, 1.0e-5) << n;
    }
    EXPECT_NEAR (expected, 0.5 * (1.0 - std::pow (0.999, 2205.0)), 1.0e-9);
    // After 2205 steps the glide has covered about 89 percent, roughly 0.445. The next sample must
    // close the remaining gap in one step.
    EXPECT_LT (osc.smoothedPhaseOffset, 0.46f);
    const float out = osc.nextSample();   // ramp spent: the offset jumps to its target
    EXPECT_EQ (osc.smoothedPhaseOffset, 0.5f);
    EXPECT_NEAR (out, 0.0f, 1.0e-6f);

    // Modulated: LFO 1 (source 2) at 0.1 with amount 0.5 over a range of 2 adds 0.1 at once.
    engine.fillSource (2, 0.1f);
    engine.router().addMapping (2, ParamCache::slotForId ("phaseGlobal"), 0.5f);
    entry.readImmediate();
    osc.nextSample();
    EXPECT_NEAR (osc.smoothedPhaseOffset, 0.6f, 1.0e-6f);
    // Modulation resets the ramp counter, and that is what allows a new glide once the mapping is
    // gone.
    EXPECT_EQ (osc.phaseOffsetRamp, 0);

    // Back to unmodulated: the glide starts again from where the offset was.
    engine.router().clearAllMappings();
    entry.readImmediate();
    osc.nextSample();
    // The first step moves only 0.0001, from 0.6 to 0.5999. The tolerance is a hundred times
    // finer, so neither a jump to 0.5 nor an offset that stands still would pass.
    EXPECT_NEAR (osc.smoothedPhaseOffset, 0.6f + (0.5f - 0.6f) * 0.001f, 1.0e-6f);
    EXPECT_EQ (osc.phaseOffsetRamp, 1);
}

TEST (BufferOscNode, PublishesSampleIndexAndPhaseInsideThePhaseBuffer)
{
    BufferOscNode node;
    EXPECT_EQ (node.getName(), "Buffer Osc");
    EXPECT_TRUE (node.isGenerator());

    node.prepare (48000.0, 512);
    node.setFrequency (480.0f);
    node.oscillator.fillShape (BufferOscillator::saw);
    node.noteOn (1.0f);

    std::vector<float> phases (BufferOscNode::phaseBufferSize, -9.0f);
    int32_t sampleIndex = -1;
    node.phaseOut = phases.data();
    node.sampleIndexOut = &sampleIndex;
    // The block starts at 500, so 20 samples end at index 500 + 19 = 519. The phases are checked
    // from 500 to 511, and the entries before 500 must keep their marker value.
    node.blockOffset = 500;

    std::vector<float> out (20, 0.0f);
    node.process (out.data(), 20);
    EXPECT_EQ (sampleIndex, 519);
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ (phases[(size_t) (500 + i)], (float) (i * 0.01)) << i;   // before each advance
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ (phases[(size_t) i], -9.0f);
    // The sound is read after the advance while the published phase is taken before it, so sample
    // i sounds at (i + 1) x 0.01: the first one gives 2 x 0.01 - 1 = -0.98.
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR (out[(size_t) i], 2.0f * (float) ((i + 1) * 0.01) - 1.0f, 1.0e-5f) << i;

    const auto before = node.oscillator.phase;
    // An empty block must publish nothing and leave the phase alone.
    node.process (out.data(), 0);
    EXPECT_EQ (sampleIndex, 519);
    EXPECT_EQ (node.oscillator.phase, before);

    // The right channel is a copy of the left; a new note restarts the cycle.
    node.noteOn (0.5f);
    // The phase output is optional; with no buffer connected the node still renders.
    node.phaseOut = nullptr;
    std::vector<float> left (8), right (8, 7.0f);
    node.processStereo (left.data(), right.data(), 8);
    EXPECT_EQ (left, right);
    // The same first sample as after noteOn (1.0f), so the cycle has restarted and the note's 0.5
    // does not scale the output.
    EXPECT_NEAR (left[0], -0.98f, 1.0e-5f);

    node.reset();
    EXPECT_EQ (node.oscillator.phase, 0.0);
    node.noteOff();
    EXPECT_EQ (node.oscillator.phase, 0.0);
}

namespace
{
// Says where the phase offset comes from: a plain number, or a linked entry that is idle, still
// gliding or modulated. `value` is the number itself or the entry's raw setting.
struct OffsetCase
{
    enum Mode { fixed, idleEntry, glidingEntry, modulatedEntry };
    Mode mode;
    float value;
};

// In `fixed` the warp is on but uses the oscillator's own centre; `fixedClipped` also turns wrap
// off and zooms out, so that some phases fall outside; `linked` takes the centre from the entry.
struct WarpCase
{
    enum Mode { none, fixed, fixedClipped, linked };
    Mode mode;
};

// One oscillator on a fixture of its own, set up for a case of the block-render comparison.
struct LinkedOscillator
{
    // The oscillator points into this object, at the cycle, its length, the wrap flag and the
    // engine's entries, so the object must stay where it is after setUp. The engine is declared
    // first and is therefore destroyed after the oscillator that refers to it.
    EngineFixture engine { 48000.0, 512 };
    std::unique_ptr<BufferOscillator> oscillator;
    std::array<float, 37> cycle {};
    int32_t cycleLength = (int32_t) cycle.size();
    uint8_t wrap = 1;

    LinkedOscillator()
    {
        for (size_t i = 0; i < cycle.size(); ++i)
            cycle[i] = std::sin (0.7f * (float) i) * 0.8f;
        // A source that differs on every sample, so a modulated read shows its sample index.
        auto& source = engine.router().sourceBuffers[2];
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = (float) i / (float) source.size() - 0.5f;
    }

    void setUp (BufferOscillator::Shape shape, float hz, OffsetCase offset, WarpCase warp)
    {
        // A new oscillator for each case, so no phase, glide or last output carries over. The
        // engine is reused, which is why its mappings are cleared below.
        oscillator = std::make_unique<BufferOscillator>();
        auto& osc = *oscillator;
        osc.prepare (48000.0);
        osc.setFrequency (hz);
        osc.fillShape (shape);
        osc.customBuffer = cycle.data();
        osc.customBufferSize = &cycleLength;
        osc.phase = 0.123;

        engine.router().clearAllMappings();
        engine.setRaw ("phaseGlobal", offset.value);
        engine.setRaw ("centerX", 0.3f);
        auto& entry = engine.entry ("phaseGlobal");
        if (offset.mode == OffsetCase::fixed)
            osc.phaseOffset = offset.value;
        else
            osc.phaseOffsetEntry = &entry;
        if (offset.mode == OffsetCase::modulatedEntry)
            engine.router().addMapping (2, ParamCache::slotForId ("phaseGlobal"), 0.5f);
        // The raw values and the mapping must be in place before the entries are read. The idle
        // case deactivates the entries only afterwards, so it starts from a value that has been
        // read once.
        entry.readImmediate();
        engine.entry ("centerX").readImmediate();
        if (offset.mode == OffsetCase::idleEntry)
            engine.paramCache().deactivateAll();
        // The glide ends within the first block; elsewhere it is spent.
        osc.phaseOffsetRamp = offset.mode == OffsetCase::glidingEntry ? BufferOscillator::phaseOffsetRampLength - 100
                                                                       : BufferOscillator::phaseOffsetRampLength;

        wrap = warp.mode == WarpCase::fixedClipped ? 0 : 1;
        osc.wrapEnabled = &wrap;
        if (warp.mode != WarpCase::none)
        {
            // Without this pointer there is no warp, so the other warp fields matter only inside
            // this branch.
            osc.warpCenterEntry = &engine.entry ("centerX");
            osc.warpCenter = -0.4f;
            osc.zoomIn = 0.7f;
            osc.warpPower = 2.5f;
            osc.zoomOut = warp.mode == WarpCase::fixedClipped ? 0.6f : 0.0f;
            osc.centerFromEntry = warp.mode == WarpCase::linked ? 1 : 0;
        }
    }
};
} // namespace

// The block render against nextSample() one sample at a time, bit for bit, on every path the
// block form takes: fixed and linked phase offsets (idle, gliding, modulated), fixed and linked
// warps with and without wrap, table and custom cycle, and frequencies outside the cycle.
TEST (BufferOscillator, BlockRenderMatchesSampleBySample)
{
    const OffsetCase offsets[] = { { OffsetCase::fixed, 0.0f }, { OffsetCase::fixed, -0.7f },
                                   { OffsetCase::fixed, 1.25f }, { OffsetCase::idleEntry, 0.3f },
                                   { OffsetCase::glidingEntry, 0.3f }, { OffsetCase::modulatedEntry, 0.2f } };
    const WarpCase warps[] = { { WarpCase::none }, { WarpCase::fixed }, { WarpCase::fixedClipped }, { WarpCase::linked } };
    // At 48000 samples a second, -300 Hz runs the phase backwards, 60000 Hz moves it 1.25 cycles
    // per sample and 0 Hz holds it still.
    const float frequencies[] = { 440.0f, -300.0f, 60000.0f, 0.0f };
    const int blockSizes[] = { 1, 7, 256, 600 };

    LinkedOscillator bySample, byBlock;
    int caseNumber = 0;
    for (auto shape : { BufferOscillator::saw, BufferOscillator::buffer })
        for (const auto& offset : offsets)
            for (const auto& warp : warps)
            {
                // There are four warps and four frequencies, so caseNumber % 4 is also the warp's
                // index, and each warp keeps one frequency: no warp runs at 440 Hz, the clipped
                // warp at 60000 Hz. Changing the length of either list changes these pairs.
                const float hz = frequencies[(size_t) caseNumber % std::size (frequencies)];
                // Every offset case meets every block size across its four warp cases.
                const int blockSize = blockSizes[(size_t) (caseNumber + caseNumber / 4) % std::size (blockSizes)];
                // The extra caseNumber / 4 shifts the sizes by one for each new offset case. Case
                // 1 gets index 1, a block of 7; case 5, the same warp with the next offset, gets
                // (5 + 1) % 4 = 2, a block of 256.
                ++caseNumber;
                bySample.setUp (shape, hz, offset, warp);
                byBlock.setUp (shape, hz, offset, warp);
                const std::string where = (testing::Message() << "shape " << shape << " offset mode " << offset.mode
                                           << " " << offset.value << " warp " << warp.mode << " hz " << hz
                                           << " block " << blockSize).GetString();

                // Past an idle entry's mapping rescan, with a mapping added on the way that the
                // rescan must find on the same sample in both forms.
                constexpr int total = 10000;
                constexpr int mappingAt = 2000;
                bool mapped = offset.mode != OffsetCase::idleEntry;
                std::vector<float> expected (total), actual (total), expectedPhase (total), actualPhase (total);
                // A modulated entry looks up its source at the router's current sample. The
                // sample-by-sample side sets it by hand before each call; the block render
                // receives its address and has to keep it in step by itself.
                int32_t& expectedIndex = bySample.engine.router().currentSample;
                int32_t& actualIndex = byBlock.engine.router().currentSample;
                for (int start = 0; start < total; start += blockSize)
                {
                    const int n = std::min (blockSize, total - start);
                    const int position = start % 1000;
                    // The mapping goes in at the first block start from 2000 on, sample 2002 for
                    // blocks of 7 and 2400 for blocks of 600. Both sides get it between the same
                    // two samples.
                    if (! mapped && start >= mappingAt)
                    {
                        for (auto* fixture : { &bySample, &byBlock })
                            fixture->engine.router().addMapping (2, ParamCache::slotForId ("phaseGlobal"), 0.5f);
                        mapped = true;
                    }
                    for (int i = 0; i < n; ++i)
                    {
                        expectedIndex = position + i;
                        expectedPhase[(size_t) (start + i)] = (float) bySample.oscillator->phase;
                        expected[(size_t) (start + i)] = bySample.oscillator->nextSample();
                    }
                    byBlock.oscillator->render (actual.data() + start, n, actualPhase.data() + start, &actualIndex, position);
                    ASSERT_EQ (actualIndex, expectedIndex) << where;
                }

                for (int i = 0; i < total; ++i)
                {
                    // Comparing bits also tells 0 from -0, which == would treat as equal.
                    ASSERT_EQ (std::bit_cast<uint32_t> (actual[(size_t) i]), std::bit_cast<uint32_t> (expected[(size_t) i]))
                        << where << " sample " << i << ": " << actual[(size_t) i] << " vs " << expected[(size_t) i];
                    ASSERT_EQ (actualPhase[(size_t) i], expectedPhase[(size_t) i]) << where << " sample " << i;
                }
                // Equal samples are not enough: a difference left in the state would only be heard
                // in a later block.
                EXPECT_EQ (byBlock.oscillator->phase, bySample.oscillator->phase) << where;
                EXPECT_EQ (byBlock.oscillator->lastOutput, bySample.oscillator->lastOutput) << where;
                EXPECT_EQ (byBlock.oscillator->smoothedPhaseOffset, bySample.oscillator->smoothedPhaseOffset) << where;
                EXPECT_EQ (byBlock.oscillator->phaseOffsetRamp, bySample.oscillator->phaseOffsetRamp) << where;
            }
}

// Edits between blocks that decide whether a block takes the held table read (the frequency in
// and out of the cycle, the sample rate, the custom cycle, the warp, the phase, the offset): the
// block render still matches nextSample() bit for bit on the block after each.
TEST (BufferOscillator, BlockRenderFollowsEditsBetweenBlocks)
{
    struct Edit
    {
        const char* what;
        void (*apply) (LinkedOscillator&);
    };
    // The edits pile up on the same pair of oscillators, so their order is part of the test: each
    // "back" or "again" row undoes an earlier one. A rate of 300 with 440 Hz moves about 1.47
    // cycles per sample, beyond the cycle just as 60000 Hz at 48000 does.
    const Edit edits[] = {
        { "frequency beyond the rate", [] (LinkedOscillator& f) { f.oscillator->setFrequency (60000.0f); } },
        { "frequency in the cycle", [] (LinkedOscillator& f) { f.oscillator->setFrequency (523.0f); } },
        { "negative frequency", [] (LinkedOscillator& f) { f.oscillator->setFrequency (-200.0f); } },
        { "frequency in the cycle again", [] (LinkedOscillator& f) { f.oscillator->setFrequency (440.0f); } },
        { "rate below the frequency", [] (LinkedOscillator& f) { f.oscillator->prepare (300.0); } },
        { "rate back", [] (LinkedOscillator& f) { f.oscillator->prepare (48000.0); } },
        { "custom cycle", [] (LinkedOscillator& f) { f.oscillator->fillShape (BufferOscillator::buffer); } },
        { "table again", [] (LinkedOscillator& f) { f.oscillator->fillShape (BufferOscillator::triangle); } },
        { "warp linked, unmoved", [] (LinkedOscillator& f) { f.oscillator->warpCenterEntry = &f.engine.entry ("centerX"); } },
        { "warp moved", [] (LinkedOscillator& f) { f.oscillator->zoomIn = 0.7f; } },
        { "warp unmoved again", [] (LinkedOscillator& f) { f.oscillator->zoomIn = 1.0f; } },
        { "warp centre from its entry", [] (LinkedOscillator& f) { f.oscillator->centerFromEntry = 1; } },
        { "warp unlinked", [] (LinkedOscillator& f) { f.oscillator->warpCenterEntry = nullptr; } },
        { "phase outside the cycle", [] (LinkedOscillator& f) { f.oscillator->phase = 1.5; } },
        { "offset", [] (LinkedOscillator& f) { f.oscillator->phaseOffset = 0.25f; } },
        { "nothing", [] (LinkedOscillator&) {} },
    };

    for (const auto& offset : { OffsetCase { OffsetCase::fixed, 0.0f }, OffsetCase { OffsetCase::idleEntry, 0.3f } })
    {
        LinkedOscillator bySample, byBlock;
        for (auto* fixture : { &bySample, &byBlock })
            fixture->setUp (BufferOscillator::sine, 440.0f, offset, { WarpCase::none });
        // Three blocks per edit cover the block right after the change as well as the ones that
        // continue from the state it left behind.
        constexpr int blockSize = 32, blocksPerEdit = 3;
        std::array<float, blockSize> expected {}, actual {}, expectedPhase {}, actualPhase {};
        int32_t& actualIndex = byBlock.engine.router().currentSample;
        for (const auto& edit : edits)
        {
            edit.apply (bySample);
            edit.apply (byBlock);
            for (int block = 0; block < blocksPerEdit; ++block)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    bySample.engine.router().currentSample = i;
                    expectedPhase[(size_t) i] = (float) bySample.oscillator->phase;
                    expected[(size_t) i] = bySample.oscillator->nextSample();
                }
                byBlock.oscillator->render (actual.data(), blockSize, actualPhase.data(), &actualIndex, 0);
                for (int i = 0; i < blockSize; ++i)
                {
                    ASSERT_EQ (std::bit_cast<uint32_t> (actual[(size_t) i]), std::bit_cast<uint32_t> (expected[(size_t) i]))
                        << edit.what << ", offset mode " << offset.mode << ", block " << block << ", sample " << i;
                    ASSERT_EQ (actualPhase[(size_t) i], expectedPhase[(size_t) i]) << edit.what << ", sample " << i;
                }
                // Each block starts at position 0, so the index must end on 31 whichever way the
                // block was rendered.
                ASSERT_EQ (actualIndex, blockSize - 1) << edit.what;
                ASSERT_EQ (byBlock.oscillator->phase, bySample.oscillator->phase) << edit.what;
                ASSERT_EQ (byBlock.oscillator->lastOutput, bySample.oscillator->lastOutput) << edit.what;
            }
        }
    }
}

} // namespace BufferOscillatorTests
