/*
 * Turns a stereo sample into reverb by sending it through a pre-delay into four recirculating
 * delay lines, whose outputs are mixed by a matrix, scaled by the feedback gain and written back
 * together with the new input. Two loop variants share that write step, one filtered and limited,
 * the other rawer; both write one value to each line per sample, after the old outputs have been
 * read. The node around it clamps the parameters and calls the engine sample by sample, re-reading
 * active parameters on the way.
 */
#include "engine/FDNReverb.h"
#include "engine/OnePole.h"
#include "engine/FastMath.h"
#include "engine/EngineConstants.h"
#include "engine/MixHeard.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double defaultRate = 44100.0;
constexpr double reverbLineSeconds = 0.2;
constexpr double preDelaySeconds = 0.25;
// Each delay must stay below reverbLineSeconds to fit its line. At 44.1 kHz they come to 2967,
// 3664, 4308 and 5022 samples in lines of 8821; the uneven spacing keeps the echoes from falling
// together.
constexpr std::array<double, FDNReverb::numLines> lineDelaySeconds { 0.0673, 0.0831, 0.0977, 0.1139 };
constexpr double dcCornerRadians = 31.415928;      // 2 pi x 5 Hz
constexpr double preDelayGlideSeconds = 0.01;
constexpr float sideInjection = 0.7f;
constexpr float knee = 1.5f;                        // the loop's soft limit starts here
constexpr float kneeDepth = 0.5f;

// Damping cutoffs: a high-pass 5 Hz .. 5 kHz as damping goes 0 .. 1, a low-pass
// 100 Hz .. 20 kHz as it goes -1 .. 0.
constexpr double dampingHighPassBase = 5.0, dampingHighPassSpan = 1000.0;
constexpr double dampingLowPassBase = 100.0, dampingLowPassSpan = 200.0;

float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

// Passes values up to 1.5 unchanged and bends larger ones towards 2: 2.5 becomes about 1.88, and
// infinity becomes 2.
float softLimit (float s) noexcept
{
    if (s > knee)
        return knee + kneeDepth * FastMath::tanh (s - knee);
    if (s < -knee)
        return -knee + kneeDepth * FastMath::tanh (s + knee);
    return finiteOrZero (s);   // also turns NaN into 0; +-inf were caught above
}
} // namespace

FDNReverb::FDNReverb()
{
    allocateDelayLines();
    preDelayCoeff = (float) (1.0 - std::exp (-1.0 / (preDelayGlideSeconds * sampleRate)));
    // cachedDamping starts out equal to damping, so without this call both cutoffs would stay 0
    // until damping first changes.
    updateDampingCutoffs();
    ready = true;
}

void FDNReverb::allocateDelayLines()
{
    lineSize = (int) (reverbLineSeconds * sampleRate) + 1;
    for (int k = 0; k < numLines; ++k)
    {
        lines[(size_t) k].assign ((size_t) lineSize, 0.0f);
        // A delay of 0 would read the slot about to be overwritten, which holds the oldest sample,
        // a whole line length back.
        lineDelay[(size_t) k] = std::max ((int) (sampleRate * lineDelaySeconds[(size_t) k]), 1);
        lineWrite[(size_t) k] = 0;
    }

    preSize = (int) (preDelaySeconds * sampleRate) + 1;
    preLeft.assign ((size_t) preSize, 0.0f);
    preRight.assign ((size_t) preSize, 0.0f);
    preWrite = 0;
}

void FDNReverb::setSampleRate (double newSampleRate)
{
    // The negated comparison turns away NaN as well as zero and negative rates.
    if (newSampleRate == sampleRate || ! (newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;
    ready = false;
    allocateDelayLines();
    for (auto& f : lineFilters)
        f.setSampleRate (sampleRate);
    outFilterLeft.setSampleRate (sampleRate);
    outFilterRight.setSampleRate (sampleRate);
    // Derived from the rate so that the blocker's corner stays at 5 Hz; about 0.99929 at 44.1 kHz.
    dcCoeff = (float) (1.0 - dcCornerRadians / sampleRate);
    preDelayCoeff = (float) (1.0 - std::exp (-1.0 / (preDelayGlideSeconds * sampleRate)));

    // The lines start empty; blocker and filter memories of the old tail would leak into them.
    reset();
    ready = true;
}

void FDNReverb::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    lineWrite.fill (0);
    for (auto& f : lineFilters)
        f.reset();
    outFilterLeft.reset();
    outFilterRight.reset();
    dcIn.fill (0.0f);
    dcOut.fill (0.0f);
    std::fill (preLeft.begin(), preLeft.end(), 0.0f);
    std::fill (preRight.begin(), preRight.end(), 0.0f);
    preWrite = 0;

    // The glide's own target, so that the first block already reads where it will stay.
    preDelaySamples = preDelayTarget();
}

float FDNReverb::preDelayTarget() const noexcept
{
    // The cap keeps both interpolated samples inside the buffer: at 44.1 kHz, 250 ms would be
    // 11025 samples and is held to 11024.
    return std::min (preDelayMs * msToSeconds * (float) sampleRate, (float) (preSize - 2));
}

void FDNReverb::updateDampingCutoffs() noexcept
{
    cachedDamping = damping;
    // Exponential, so equal knob steps are equal pitch steps: damping 0.5 gives a high-pass near
    // 158 Hz, and -0.5 a low-pass near 1414 Hz. Both are computed whatever the sign; the process
    // methods pick the one that applies.
    highPassCutoff = SVFilter::safeCutoff (dampingHighPassBase * std::pow (dampingHighPassSpan, (double) damping));
    lowPassCutoff = SVFilter::safeCutoff (dampingLowPassBase * std::pow (dampingLowPassSpan, (double) damping + 1.0));
}

void FDNReverb::writeLine (int k, float value) noexcept
{
    auto& write = lineWrite[(size_t) k];
    lines[(size_t) k][(size_t) write] = value;
    if (++write >= lineSize)
        write = 0;
}

// Feeds the lines from the matrix outputs m and the new input. Positive damping puts the high-pass
// where the DC blocker otherwise sits, since a high-pass removes DC too.
void FDNReverb::processNormal (const std::array<float, numLines>& m, const std::array<float, numLines>& in,
                               float g, float& wetLeft, float& wetRight) noexcept
{
    const bool loopHighPass = damping > offThreshold;
    const bool outputLowPass = damping < -offThreshold;

    if (loopHighPass)
        for (auto& f : lineFilters)
        {
            f.morph = 1.0;
            f.setCutoff (highPassCutoff);
        }
    else if (outputLowPass)
        for (auto* f : { &outFilterLeft, &outFilterRight })
        {
            f->morph = 0.0;
            f->setCutoff (lowPassCutoff);
        }

    for (int k = 0; k < numLines; ++k)
    {
        const float x = g * m[(size_t) k];
        float y;
        if (loopHighPass)
        {
            y = (float) lineFilters[(size_t) k].getSample (x);
        }
        else
        {
            // DC blocker: a constant input cancels against its previous value, and what is left of
            // y decays by dcCoeff per sample. Without it an offset would build up over many passes
            // at a high feedback gain.
            y = x - dcIn[(size_t) k] + dcCoeff * dcOut[(size_t) k];
            dcIn[(size_t) k] = x;
            dcOut[(size_t) k] = y;
        }
        // Limiting the sum of feedback and input, not the feedback alone, holds everything stored
        // in a line within -2..2.
        writeLine (k, softLimit (y + in[(size_t) k]));
    }

    // Placed behind the loop, the low-pass colours the output once instead of darkening the tail
    // with each pass.
    if (outputLowPass)
    {
        wetLeft = (float) outFilterLeft.getSample (wetLeft);
        wetRight = (float) outFilterRight.getSample (wetRight);
    }
}

// Here damping of either sign filters inside the loop, so a low-pass darkens the tail pass by
// pass, and the wet signals stay as they came.
void FDNReverb::processBroken (const std::array<float, numLines>& m, const std::array<float, numLines>& in,
                               float g, float& wetLeft, float& wetRight) noexcept
{
    juce::ignoreUnused (wetLeft, wetRight);
    const bool filtered = std::abs (damping) > offThreshold;
    if (filtered)
        for (auto& f : lineFilters)
        {
            f.morph = damping > 0.0f ? 1.0 : 0.0;
            f.setCutoff (damping > 0.0f ? highPassCutoff : lowPassCutoff);
        }

    for (int k = 0; k < numLines; ++k)
    {
        float x = g * m[(size_t) k];
        if (filtered)
            x = (float) lineFilters[(size_t) k].getSample (x);
        // A stored NaN or infinity would go round the loop and reach all four lines through the
        // matrix, so it becomes 0 here.
        writeLine (k, finiteOrZero (x + in[(size_t) k]));
    }
}

void FDNReverb::process (float& left, float& right) noexcept
{
    if (! ready)
        return;

    const float xL = left, xR = right;

    // Pre-delay, read with linear interpolation; a delay of 0 reads the sample just written.
    preDelaySamples = onePole (preDelaySamples, preDelayTarget(), preDelayCoeff);
    preLeft[(size_t) preWrite] = xL;
    preRight[(size_t) preWrite] = xR;
    // Example: write position 3, delay 5.25 and size 11026 give p = 11023.75, which mixes samples
    // 11023 and 11024 by 0.25 and 0.75.
    float p = (float) preWrite - preDelaySamples;
    if (p < 0.0f)
        p += (float) preSize;
    // Adding preSize to a tiny negative p can round to preSize itself; the modulo brings that back
    // to 0.
    const int i0 = (int) p % preSize;
    const int i1 = (i0 + 1) % preSize;
    const float f = p - std::floor (p);
    const float dL = preLeft[(size_t) i0] * (1.0f - f) + preLeft[(size_t) i1] * f;
    const float dR = preRight[(size_t) i0] * (1.0f - f) + preRight[(size_t) i1] * f;
    if (++preWrite >= preSize)
        preWrite = 0;

    std::array<float, numLines> o;
    // Adding lineSize keeps the index from going negative: write position 10, delay 2967 and size
    // 8821 read slot 5864.
    for (int k = 0; k < numLines; ++k)
        o[(size_t) k] = lines[(size_t) k][(size_t) ((lineWrite[(size_t) k] - lineDelay[(size_t) k] + lineSize) % lineSize)];

    // The factor 0.5 makes the matrix preserve energy: a lone 1 in one line becomes four values of
    // magnitude 0.5, whose squares again sum to 1. Decay is thus left to the gain, the filters and
    // the limiter.
    const std::array<float, numLines> m { finiteOrZero (0.5f * (o[0] + o[1] + o[2] + o[3])),
                                          finiteOrZero (0.5f * (o[0] - o[1] + o[2] - o[3])),
                                          finiteOrZero (0.5f * (o[0] + o[1] - o[2] - o[3])),
                                          finiteOrZero (0.5f * (o[0] - o[1] - o[2] + o[3])) };

    // 0.3 at size 0, 0.645 at 0.5 and 0.99 at 1; below 1, so the tail dies away.
    const float g = feedbackGain (size);
    const float a = dL * inputGain, b = dR * inputGain;
    const std::array<float, numLines> in { a + b, a - b, sideInjection * a, sideInjection * b };

    if (damping != cachedDamping)
        updateDampingCutoffs();

    float wetLeft = 0.5f * (o[0] + o[2]);
    float wetRight = 0.5f * (o[1] + o[3]);
    if (broken != nullptr && broken->load())
        processBroken (m, in, g, wetLeft, wetRight);
    else
        processNormal (m, in, g, wetLeft, wetRight);

    // The network runs on at any mix, so that a mix put back hears the tail it would hold then.
    if (! mixHeard (mix))
        return;
    left = xL * (1.0f - mix) + mix * wetLeft;
    right = xR * (1.0f - mix) + mix * wetRight;
}

//==============================================================================
void ReverbNode::applyValues() noexcept
{
    // A NaN lands on the low end instead of in the loop.
    auto within = [] (float v, float low, float high) { return v >= low ? std::min (v, high) : low; };

    // The upper bound of 1 matters for the loop, as it holds the feedback gain at 0.99 or less.
    engine.size = within (params[sizeParam], 0.0f, 1.0f);
    engine.damping = within (params[dampingParam], -1.0f, 1.0f);
    engine.mix = within (params[mixParam], 0.0f, 1.0f);
    engine.preDelayMs = FDNReverb::maxPreDelayMs * within (params[preDelayParam], 0.0f, 1.0f);
}

void ReverbNode::processStereo (float* left, float* right, int numSamples) noexcept
{
    // The engine stands still while switched off, so its lines keep their tail until the stage
    // runs again or is reset.
    if (enabled == nullptr || ! enabled->load())
        return;

    // Without a cache the reverb keeps the values it holds.
    const bool hasCache = params.getCache() != nullptr;
    if (hasCache)
    {
        params.readBlock();
        applyValues();
    }
    const bool follow = hasCache && params.anyActive();

    for (int n = 0; n < numSamples; ++n)
    {
        if (follow)
        {
            // Active parameters are applied before each sample, so size, damping, mix and
            // pre-delay can move within a block.
            params.readActive();
            applyValues();
        }

        // Both sides are read before either is written, because process() passes the same buffer
        // twice.
        float l = left[n], r = right[n];
        engine.process (l, r);
        left[n] = l;
        right[n] = r;
    }
}
