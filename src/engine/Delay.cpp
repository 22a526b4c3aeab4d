/*
 * Echoes a stereo block in place, feeding each echo back into its own line. At the start of a
 * block the atomics are read once into a settings struct, so the sample loop works with fixed
 * values. For each sample the loop reads both lines at a gliding fractional delay, strips DC,
 * shapes the feedback, writes the limited sum of input and feedback, then pans and mixes the echo.
 * Line contents, write index, glide, filters and pan phase carry over between blocks. The lines
 * must have been sized by prepare, or process returns at once.
 */
#include "engine/Delay.h"
#include "engine/OnePole.h"
#include "engine/FastMath.h"
#include "engine/EngineConstants.h"
#include "engine/MixHeard.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double delayLineSeconds = 2.0;
constexpr float glideStep = 0.002f;          // one-pole step of the delay time per sample
// The blocker computes y = x - previous x + 0.9993 * previous y, which puts its corner near 5 Hz
// at 44.1 kHz (0.0007 * 44100 / 2 pi).
constexpr float dcPole = 0.9993f;
constexpr float minDelaySeconds = 0.0001f;   // below this the echo has no feedback
constexpr float inputHeadroom = 4.0f;        // the feedback limit follows the louder input
// Far too small to hear, yet a normal float, so a fading echo settles in the line at this value
// instead of sinking into slow denormals.
constexpr float lineBias = 1e-20f;

// Feedback filter cutoffs: low-pass 200 Hz .. 20 kHz as the knob goes -1 .. 0,
// high-pass 5 Hz .. 20 kHz as it goes 0 .. 1.
constexpr float feedbackLowPassBase = 200.0f, feedbackLowPassSpan = 100.0f;
constexpr float feedbackHighPassBase = 5.0f, feedbackHighPassSpan = 4000.0f;
} // namespace

struct Delay::BlockSettings
{
    float seconds = 0.0f;      // T
    float target = 1.0f;       // delay in samples
    float feedbackGain = 0.0f;
    float mix = 0.0f;
    float pingPong = 0.0f;
    float width = 0.0f;
    bool heard = false;        // a mix below the threshold leaves the block as it is
    bool filterOn = false;
    bool pingPongOn = false;
    bool widthWithPingPong = false;
    int mode = softLimit;
};

void Delay::prepare (double newSampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    sampleRate = newSampleRate;
    lineLength = (int) (delayLineSeconds * sampleRate);
    lineLeft.resize ((size_t) std::max (lineLength, 0), 0.0f);
    lineRight.resize ((size_t) std::max (lineLength, 0), 0.0f);

    writeIndex = 0;
    // The loop's clamp lifts this 0 to 1 sample, so after a prepare or reset the delay sweeps up
    // to its target rather than starting there.
    smoothedDelay = 0.0f;
    pingPongPhase = 0.0f;
    dcInLeft = dcInRight = dcOutLeft = dcOutRight = 0.0f;

    for (auto* f : { &filterLeft, &filterRight })
        f->setSampleRate (sampleRate);
}

void Delay::reset() noexcept
{
    std::fill (lineLeft.begin(), lineLeft.end(), 0.0f);
    std::fill (lineRight.begin(), lineRight.end(), 0.0f);
    filterLeft.reset();
    filterRight.reset();
    writeIndex = 0;
    smoothedDelay = 0.0f;
    pingPongPhase = 0.0f;
    dcInLeft = dcInRight = dcOutLeft = dcOutRight = 0.0f;
}

Delay::BlockSettings Delay::settingsForBlock() noexcept
{
    BlockSettings s;
    const int row = std::clamp (noteIndex.load(), 0, numNotes - 1);
    const float tempo = bpm.load();
    const float beatsPerMinute = tempo >= minBpm ? tempo : minBpm;   // NaN counts as the floor too
    // Row 8 is half a beat: at 120 bpm it gives 0.5 * 60 / 120 = 0.25 s, or 11025 samples at 44.1
    // kHz, before the offset is added.
    s.seconds = kNoteBeats[(size_t) row] * (float) secondsPerMinute / beatsPerMinute + msOffset.load() * msToSeconds;

    const float maxDelay = (float) (lineLength - 2);
    const float wanted = s.seconds * (float) sampleRate;
    // Negative and NaN lengths fail the comparison and become 1. Lengths beyond the line are cut:
    // 6 beats at 120 bpm ask for 3 s and get just under 2.
    s.target = wanted >= 1.0f ? std::min (wanted, maxDelay) : 1.0f;

    const float fb = feedback.load();
    s.feedbackGain = (fb < 0.0f || s.seconds < minDelaySeconds) ? 0.0f : std::min (fb, maxFeedback);

    const float knob = filter.load();
    s.filterOn = std::abs (knob) > offThreshold;
    if (s.filterOn)
    {
        const bool highPass = knob > 0.0f;
        // The sweep is exponential: knob 0.5 gives 5 * sqrt(4000), about 316 Hz high-pass, and
        // -0.5 gives 200 * sqrt(100) = 2000 Hz low-pass.
        const double hz = SVFilter::safeCutoff (highPass ? feedbackHighPassBase * std::pow (feedbackHighPassSpan, knob)
                                                         : feedbackLowPassBase * std::pow (feedbackLowPassSpan, knob + 1.0f));
        for (auto* f : { &filterLeft, &filterRight })
        {
            f->morph = highPass ? 1.0 : 0.0;
            f->setCutoff (hz);
        }
    }

    s.mix = mix.load();
    s.heard = mixHeard (s.mix);
    s.pingPong = pingPong.load();
    s.width = width.load();
    s.pingPongOn = std::abs (s.pingPong) > offThreshold;
    s.widthWithPingPong = s.pingPongOn && std::abs (s.width) > offThreshold;

    const auto* modeCell = feedbackMode.load();
    s.mode = modeCell != nullptr ? modeCell->load() : softLimit;
    return s;
}

void Delay::process (juce::AudioBuffer<float>& buffer) noexcept
{
    // Three samples at least, so that the clamped delay range 1 .. length - 2 is not empty.
    if (lineLength < 3 || buffer.getNumChannels() < 1)
        return;

    const auto s = settingsForBlock();
    const int numSamples = buffer.getNumSamples();
    float* outLeft = buffer.getWritePointer (0);
    float* outRight = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    const float maxDelay = (float) (lineLength - 2);
    const float absPingPong = std::abs (s.pingPong);
    const float absWidth = std::abs (s.width);
    const bool advancePingPong = s.seconds >= minDelaySeconds;
    const bool clampOutput = s.mode == hardClamp || s.mode == wideSoftLimit;

    // With bound 1 and v = 2, hardClamp gives 1, softLimit about 0.96 and wideSoftLimit about
    // 1.52, since it may reach twice the bound.
    auto limit = [mode = s.mode] (float v, float bound) noexcept
    {
        if (mode == hardClamp)
            v = std::clamp (v, -bound, bound);
        else if (mode == softLimit)
            v = bound * FastMath::tanh (v / bound);
        else
            v = 2.0f * bound * FastMath::tanh (v / (2.0f * bound));
        v += lineBias;
        // A NaN or infinity is stored as 0, as it would otherwise come back out of the line with
        // every echo.
        return std::isfinite (v) ? v : 0.0f;
    };

    for (int n = 0; n < numSamples; ++n)
    {
        const float xL = outLeft[n];
        const float xR = outRight != nullptr ? outRight[n] : xL;

        smoothedDelay = onePole (smoothedDelay, s.target, glideStep);
        // The tap is read before this sample is written, so a delay below 1 would touch the slot
        // at writeIndex, which still holds the oldest sample.
        smoothedDelay = std::clamp (smoothedDelay, 1.0f, maxDelay);
        const int whole = (int) smoothedDelay;
        const float frac = smoothedDelay - (float) whole;

        int r = writeIndex - whole;
        if (r < 0)
            r += lineLength;
        // Interpolation goes towards the earlier sample: with writeIndex 10 and a delay of 2.25,
        // the tap is 0.75 of slot 8 plus 0.25 of slot 7.
        const int older = r == 0 ? lineLength - 1 : r - 1;
        const float tapL = lineLeft[(size_t) r] + frac * (lineLeft[(size_t) older] - lineLeft[(size_t) r]);
        const float tapR = lineRight[(size_t) r] + frac * (lineRight[(size_t) older] - lineRight[(size_t) r]);

        float hL = tapL - dcInLeft + dcPole * dcOutLeft;
        float hR = tapR - dcInRight + dcPole * dcOutRight;
        dcInLeft = tapL;
        dcInRight = tapR;
        // Stored before the width stage scales hL and hR, so that those cuts stay out of the
        // blocker's history.
        dcOutLeft = hL;
        dcOutRight = hR;

        float fbL = s.feedbackGain * hL;
        float fbR = s.feedbackGain * hR;
        if (s.filterOn)
        {
            fbL = (float) filterLeft.getSample (fbL);
            fbR = (float) filterRight.getSample (fbR);
        }

        // Without ping-pong, width changes the feedback of one side only: 0.5 silences the left
        // feedback, 1 inverts it, and negative values do the same on the right. With ping-pong on,
        // width scales the heard echo further down instead.
        if (! s.pingPongOn)
        {
            if (s.width > offThreshold)
                fbL *= 1.0f - 2.0f * s.width;
            else if (s.width < -offThreshold)
                fbR *= 1.0f + 2.0f * s.width;
        }

        // Both sides share one bound: a louder-side input of 0.5 gives 2, and anything up to 0.25
        // gives the floor of 1, which also holds while the echo rings on in silence.
        const float bound = std::max (inputHeadroom * std::max (std::abs (xL), std::abs (xR)), 1.0f);
        lineLeft[(size_t) writeIndex] = limit (xL + fbL, bound);
        lineRight[(size_t) writeIndex] = limit (xR + fbR, bound);
        if (++writeIndex >= lineLength)
            writeIndex = 0;

        // The phase gains 1 per delay time and wraps at 2, so a full sweep there and back takes
        // two echoes. A delay above 1 keeps the step below 1, so one subtraction is enough to
        // wrap.
        if (advancePingPong && smoothedDelay > 1.0f)
        {
            pingPongPhase += 1.0f / smoothedDelay;
            if (pingPongPhase >= 2.0f)
                pingPongPhase -= 2.0f;
        }
        // The lines run on at any mix, so that a mix put back hears what they would hold then.
        if (! s.heard)
            continue;

        const float tri = pingPongPhase < 1.0f ? pingPongPhase : 2.0f - pingPongPhase;
        // Pan 0 leaves the left echo whole and takes the right down to 1 - absPingPong; pan 1 does
        // the opposite. A negative amount therefore starts the sweep from the other side.
        const float pan = s.pingPong >= 0.0f ? tri : 1.0f - tri;

        if (s.widthWithPingPong)
        {
            // Positive width thins each side while the echo pans away from it, negative the reverse.
            const float leftCut = s.width > 0.0f ? 1.0f - pan : pan;
            hL *= 1.0f - 2.0f * absWidth * leftCut;
            hR *= 1.0f - 2.0f * absWidth * (1.0f - leftCut);
        }

        float yL = xL * (1.0f - s.mix) + (1.0f - pan * absPingPong) * hL * s.mix;
        float yR = xR * (1.0f - s.mix) + (1.0f - (1.0f - pan) * absPingPong) * hR * s.mix;
        if (clampOutput)
        {
            yL = std::clamp (yL, -1.0f, 1.0f);
            yR = std::clamp (yR, -1.0f, 1.0f);
        }

        outLeft[n] = yL;
        if (outRight != nullptr)
            outRight[n] = yR;
    }
}

void DelayNode::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (enabled == nullptr || ! enabled->load())
        return;

    // A view on the two channels; a mono chain hands the same samples twice.
    float* channels[] = { left, right };
    // The view refers to the caller's samples without copying them. Passed as two channels, a
    // shared buffer would have its left result overwritten by the right; as one, it carries the
    // left side's echo.
    juce::AudioBuffer<float> view (channels, right != left ? 2 : 1, numSamples);
    engine.process (view);
}
