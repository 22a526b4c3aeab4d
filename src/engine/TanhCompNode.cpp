/*
 * Two output stages that work on the left and right samples in place: a tanh saturator blended
 * with the dry signal, and a volume gain. Each leaves the buffers untouched unless its switch is
 * set and on, a cache is bound and there is at least one sample. Both read their parameters once
 * for the block; if none is active those values serve the whole block, otherwise they are read
 * again before each sample.
 */
#include "engine/TanhCompNode.h"
#include "engine/FastMath.h"

namespace
{
constexpr float driveSpan = 4.0f;   // curve steepness 1 .. 5
}

float TanhCompNode::saturate (float x, float next, float drive, float mix) noexcept
{
    const float k = 1.0f + driveSpan * drive;
    // The second term shapes the midpoint of x and next: with k = 1, x = 0.2 and next = 0.4 the
    // curve is taken at 0.2 and 0.3.
    const float y = 0.5f * (FastMath::tanh (k * x) + FastMath::tanh (k * 0.5f * (x + next)));
    return x * (1.0f - mix) + y * mix;
}

void TanhCompNode::processChannel (float* data, int numSamples, float drive, float mix) noexcept
{
    // Forwards, so that data[n + 1] still holds its input when sample n is shaped.
    for (int n = 0; n < numSamples; ++n)
    {
        // The last sample has no successor in the block and stands in for it, so both curve terms
        // coincide there.
        const float next = n + 1 < numSamples ? data[n + 1] : data[n];
        data[n] = saturate (data[n], next, drive, mix);
    }
}

void TanhCompNode::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (enabled == nullptr || ! enabled->load() || params.getCache() == nullptr || numSamples < 1)
        return;

    params.readBlock();
    // A mono chain hands the same samples twice; they are shaped once.
    const bool stereo = right != left;

    if (! params.anyActive())
    {
        processChannel (left, numSamples, params[driveParam], params[mixParam]);
        if (stereo)
            processChannel (right, numSamples, params[driveParam], params[mixParam]);
        return;
    }

    for (int n = 0; n < numSamples; ++n)
    {
        // One read serves both channels, so left and right share the same drive and mix at sample
        // n.
        params.readActive();
        const bool last = n + 1 == numSamples;
        left[n] = saturate (left[n], last ? left[n] : left[n + 1], params[driveParam], params[mixParam]);
        if (stereo)
            right[n] = saturate (right[n], last ? right[n] : right[n + 1], params[driveParam], params[mixParam]);
    }
}

//==============================================================================
void MainVolNode::processStereo (float* left, float* right, int numSamples) noexcept
{
    if (enabled == nullptr || ! enabled->load() || params.getCache() == nullptr || numSamples < 1)
        return;

    params.readBlock();
    // Without this test a mono buffer would take the gain twice: 1.5 would become 2.25.
    const bool stereo = right != left;

    if (! params.anyActive())
    {
        const float gain = gainPerUnit * params[0];
        juce::FloatVectorOperations::multiply (left, gain, numSamples);
        if (stereo)
            juce::FloatVectorOperations::multiply (right, gain, numSamples);
        return;
    }

    for (int n = 0; n < numSamples; ++n)
    {
        params.readActive();
        const float gain = gainPerUnit * params[0];
        left[n] *= gain;
        if (stereo)
            right[n] *= gain;
    }
}
