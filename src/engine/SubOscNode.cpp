/*
 * Plays the main oscillator's table at half and a quarter of its speed and mixes the result into
 * the voice. Both process calls first take the block's amounts through readAmounts and go on to
 * render only if something would sound. The two phases carry over between blocks and move only in
 * render, so they stand still while the sub is silent.
 */
#include "engine/SubOscNode.h"
#include "engine/OnePole.h"
#include "engine/BufferOscillator.h"
#include "engine/MagnetEngine.h"
#include "engine/Wrap.h"
#include "processor/ParamCache.h"

#include <algorithm>

namespace
{
// The cache does not clamp; a modulated amount beyond 0..1 would invert the crossfade.
float amount (float value) noexcept { return juce::jlimit (0.0f, 1.0f, value); }

float subKnobValue (ParamCacheEntry* entry, float fallback) noexcept
{
    return amount (entry != nullptr ? entry->readImmediate() : fallback);
}
} // namespace

void SubOscNode::setParamCache (ParamCache* cache)
{
    paramCache = cache;
    // Looked up by name here once, so that the audio thread only reads through the pointers.
    subMixEntry = cache != nullptr ? cache->getEntry ("subMix") : nullptr;
    octaveBlendEntry = cache != nullptr ? cache->getEntry ("sub2Mix") : nullptr;
    sourceEntry = cache != nullptr ? cache->getEntry ("subSource") : nullptr;
}

void SubOscNode::prepare (double newSampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    sampleRate = newSampleRate;
}

void SubOscNode::reset() noexcept
{
    phaseDown1 = phaseDown2 = 0.0;
    sourceSmoothed = 0.0f;
}

void SubOscNode::noteOn (float velocity) noexcept
{
    juce::ignoreUnused (velocity);
    // The sub starts in phase with the main oscillator.
    const double start = phaseSource != nullptr ? *phaseSource : 0.0;
    phaseDown1 = phaseDown2 = start;
    // Starts the smoothing from zero, so the last note's level does not leak into this one.
    sourceSmoothed = 0.0f;
}

bool SubOscNode::readAmounts (Amounts& a) noexcept
{
    // One load for the whole block: a shape change meanwhile cannot swap the table under render.
    a.table = table.load();
    a.size = tableSize.load();
    if (a.table == nullptr || a.size < 1 || sampleRate <= 0.0)
        return false;

    const auto* full = fullQuality.load();
    // With full quality on, Synth gives the note an extra voice for the sub layer, so mixing it
    // here too would double it. The source amount still applies.
    const bool leftToSubLayer = full != nullptr && full->load();
    if (shared.known)
    {
        a.mix = leftToSubLayer ? 0.0f : amount (shared.mix);
        a.blend = amount (shared.blend);
        a.source = amount (shared.source);
    }
    else
    {
        a.mix = leftToSubLayer ? 0.0f : subKnobValue (subMixEntry, subMix);
        a.blend = subKnobValue (octaveBlendEntry, octaveBlend);
        a.source = subKnobValue (sourceEntry, sourceLevel);
    }
    return a.mix > 0.0f || a.source > 0.0f;
}

void SubOscNode::render (float* buffer, int numSamples, const Amounts& a) noexcept
{
    const float* t = a.table;
    const int size = a.size;
    const float m = a.mix, b = a.blend, s = a.source;
    const double increment = frequency / sampleRate;
    // A path whose weight is at most 0.001 is not read at all, which saves its table lookup and
    // magnet shaping.
    const bool usePath1 = 1.0f - b > pathThreshold;
    const bool usePath2 = b > pathThreshold;
    // The octaves down are shaped by the same magnets as the main signal, each at its own phase.
    const MagnetEngine* engine = magnetEngine.load();
    auto shaped = [engine] (float sample, double phase) noexcept
    {
        return engine != nullptr ? engine->applySampleForce (sample, (float) phase, true) : sample;
    };

    for (int i = 0; i < numSamples; ++i)
    {
        const float d1 = usePath1 ? shaped (BufferOscillator::readWrapped (t, size, phaseDown1), phaseDown1) : 0.0f;
        const float d2 = usePath2 ? shaped (BufferOscillator::readWrapped (t, size, phaseDown2), phaseDown2) : 0.0f;
        const float sub = b * d2 + (1.0f - b) * d1;

        if (s > 0.0f)
        {
            // Added before the crossfade below, so the mix fades this copy along with the voice:
            // at mix 1 only the sub is left.
            sourceSmoothed = onePole (sourceSmoothed, sourceBoost * s * sub, sourceSmoothing);
            buffer[i] += sourceSmoothed;
        }
        if (m > 0.0f)
            buffer[i] = m * sub + (1.0f - m) * buffer[i];

        // Both phases move even when their path is unused, so a later blend change finds them in
        // step. At 441 Hz and 44100 Hz the increment is 0.01, and they move by 0.005 and 0.0025.
        advanceCycle (phaseDown1, octaveDown1 * increment);
        advanceCycle (phaseDown2, octaveDown2 * increment);
    }
}

void SubOscNode::process (float* buffer, int numSamples) noexcept
{
    if (Amounts a; readAmounts (a))
        render (buffer, numSamples, a);
}

void SubOscNode::processStereo (float* left, float* right, int numSamples) noexcept
{
    // The scratch arrays below hold maxBlock samples; any beyond that stay as they are.
    const int n = std::min (numSamples, maxBlock);
    if (n < 1)
        return;
    // Silent and off: the voice passes untouched.
    Amounts a;
    if (! readAmounts (a))
        return;

    // The sub works on a mono reference and adds the same change to both channels. While
    // magnets are grouped the channels differ, so the engine leaves the mono part for it.
    const MagnetEngine* engine = magnetEngine.load();
    const float* reference = engine != nullptr && engine->getSubReferenceLength() >= 1 ? engine->getSubReference() : left;
    float changed[maxBlock];
    float original[maxBlock];
    std::copy (reference, reference + n, changed);
    // The untouched copy is needed because the reference may be the left channel itself, which the
    // first loop overwrites before the right one is done.
    std::copy (reference, reference + n, original);
    render (changed, n, a);

    for (int i = 0; i < n; ++i)
        left[i] += changed[i] - original[i];
    // When both pointers name one buffer, a second pass would add the change twice.
    if (right != left)
        for (int i = 0; i < n; ++i)
            right[i] += changed[i] - original[i];
}
