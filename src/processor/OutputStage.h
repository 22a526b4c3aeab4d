#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include "engine/ZeroBits.h"

// The last steps of every block: the gain ramp, the DC blocker and the brickwall limiter.
namespace OutputStage
{
inline constexpr float dcPole = 0.9993f;

// The output gain moves to each chunk's value in a straight line, so that automation never
// clicks, at a pace set by time rather than by calls. A ramp spans at least its own chunk, the
// chunk before it (whose value it starts from) and the time the value before it held, up to a
// few milliseconds: a step of the host's automation after a value that held a while is not
// taken in one sample of a tiny block. A new value that comes before a ramp is through goes on
// over what is left of it, so that the short chunks after a long one (host blocks of 2049 and 1
// in turn) do not catch up on it in a sample or two. In chunks of one length n whose value
// changes every chunk, every ramp spans its chunk: sample k is scaled by from + k (to - from) / n.
struct GainRamp
{
    static constexpr double shortestSeconds = 0.005;

    float from = 0.5f, to = 0.5f, step = 0.0f;
    int length = 0, done = 0;   // the ramp's samples, and those already played
    int previousChunk = 0;
    int heldFor = 0;            // samples played since the value last changed, up to shortest
    int shortest = shortestAt (48000.0);

    static int shortestAt (double sampleRate) noexcept { return std::max (1, (int) std::lround (shortestSeconds * sampleRate)); }
    void prepare (double sampleRate) noexcept { shortest = shortestAt (sampleRate); }

    float reached() const noexcept { return done >= length ? to : from + (float) done * step; }

    // A chunk of numSamples whose value is target; a ramp already heading there goes on.
    void begin (float target, int numSamples) noexcept
    {
        const bool newValue = std::bit_cast<uint32_t> (target) != std::bit_cast<uint32_t> (to);
        if (done >= length || newValue)
        {
            from = reached();
            to = target;
            length = std::max ({ numSamples, previousChunk, length - done, std::min (heldFor, shortest) });
            done = 0;
            step = length > 0 ? (to - from) / (float) length : 0.0f;
        }
        if (newValue)
            heldFor = 0;
        if (numSamples > 0)
            previousChunk = numSamples;
    }

    // Every channel of the chunk is scaled alike.
    void apply (float* data, int numSamples) const noexcept
    {
        const int ramped = std::clamp (length - done, 0, numSamples);
        for (int k = 0; k < ramped; ++k)
            data[k] *= from + (float) (done + k) * step;
        for (int k = ramped; k < numSamples; ++k)
            data[k] *= to;
    }

    void advance (int numSamples) noexcept
    {
        done = std::min (length, done + numSamples);
        heldFor = std::min (shortest, heldFor + numSamples);
    }
};

// Whether a ramp between the two gains leaves silence (+0.0) as it is: both finite and
// not negative, so every factor is too.
inline bool rampKeepsSilence (float from, float to) noexcept
{
    constexpr uint32_t infinityBits = 0x7f800000u;   // every finite non-negative float lies below
    return std::bit_cast<uint32_t> (from) < infinityBits && std::bit_cast<uint32_t> (to) < infinityBits;
}

// y = x - x1 + 0.9993 y1 per channel, with the state kept across blocks.
struct DcBlocker
{
    float x1 = 0.0f, y1 = 0.0f;

    bool atRest() const noexcept { return std::bit_cast<uint32_t> (x1) == 0 && std::bit_cast<uint32_t> (y1) == 0; }

    void process (float* data, int numSamples) noexcept
    {
        // Silence (+0.0 throughout) into a blocker at rest leaves both as they are.
        if (atRest() && allPositiveZeros (data, numSamples))
            return;

        for (int k = 0; k < numSamples; ++k)
        {
            const float x = data[k];
            const float y = x - x1 + dcPole * y1;
            x1 = x;
            y1 = y;
            data[k] = y;
        }
    }
};

// The output fades out when the host's Bypass begins and back in from 0 after blocks the host
// did not hear (Bypass, the silence after a restore), so that it neither stops nor starts
// mid-waveform. One gain of position / length serves both ways: a fade that turns back midway
// goes on from where it was. The ramps count samples, silent ones too: a fade is a time.
struct Fade
{
    static constexpr double seconds = 0.005;

    int length = lengthAt (48000.0);
    int position = length;   // 0 is silent, length fully heard
    bool heardOnce = false;  // a fresh instance has sent the host nothing to fade out from

    static int lengthAt (double sampleRate) noexcept { return std::max (1, (int) std::lround (seconds * sampleRate)); }

    void prepare (double sampleRate) noexcept
    {
        const bool heard = position >= length;
        length = lengthAt (sampleRate);
        position = heard ? length : std::min (position, length);
    }

    bool silent() const noexcept { return position == 0; }
    void mute() noexcept { position = 0; }

    // Sample k is scaled by (position + k) / length until the gain reaches 1; silence (+0.0
    // throughout, channels may then be null) only moves the ramp on.
    void in (float* const* channels, int numChannels, int numSamples, bool silence) noexcept
    {
        heardOnce = true;
        const int count = std::min (numSamples, length - position);
        if (count <= 0)
            return;
        if (! silence)
            for (int ch = 0; ch < numChannels; ++ch)
                for (int k = 0; k < count; ++k)
                    channels[ch][k] *= (float) (position + k) / (float) length;
        position += count;
    }

    // Sample k is scaled by (position - 1 - k) / length; the samples after the ramp are cleared.
    void out (float* const* channels, int numChannels, int numSamples) noexcept
    {
        if (! heardOnce)
            mute();
        const int count = std::min (numSamples, position);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            for (int k = 0; k < count; ++k)
                channels[ch][k] *= (float) (position - 1 - k) / (float) length;
            std::fill (channels[ch] + count, channels[ch] + numSamples, 0.0f);
        }
        position -= count;
    }
};

// Holds every sample within +-1 with one gain for all channels, so the stereo image holds.
// The gain drops at once to what the loudest channel of a frame allows (no look-ahead, no
// latency) and rises back by a constant factor per sample, i.e. at a steady rate in dB,
// until it sits at exactly 1 again; at 1 with nothing above 1 the samples stay as they are.
struct BrickwallLimiter
{
    // The gain rises by a factor e (8.7 dB) in this time: back from -40 dB within a quarter
    // of a second, yet by at most 1.4 dB between two peaks of a note as low as C3.
    static constexpr double releaseSeconds = 0.05;
    static constexpr double defaultRate = 48000.0;

    float gain = 1.0f;
    float riseFactor = riseFactorAt (defaultRate);

    static float riseFactorAt (double sampleRate) noexcept
    {
        return (float) std::exp (1.0 / (releaseSeconds * std::max (sampleRate, 1.0)));
    }

    void prepare (double sampleRate) noexcept { riseFactor = riseFactorAt (sampleRate); }
    void reset() noexcept { gain = 1.0f; }
    bool atRest() const noexcept { return gain == 1.0f; }

    // The gain for a frame whose loudest channel has magnitude peak.
    float next (float peak) noexcept
    {
        gain = std::min (gain * riseFactor, 1.0f);
        if (peak * gain > 1.0f)
            gain = 1.0f / peak;
        return gain;
    }

    // Silence lets the gain recover as the kernel would, with nothing to scale.
    void passSilence (int numSamples) noexcept
    {
        for (int k = 0; k < numSamples && gain < 1.0f; ++k)
            gain = std::min (gain * riseFactor, 1.0f);
    }

    void process (float* const* channels, int numChannels, int numSamples) noexcept
    {
        if (atRest() && ! anyAboveOne (channels, numChannels, numSamples))
            return;

        for (int k = 0; k < numSamples; ++k)
        {
            float peak = 0.0f;
            for (int ch = 0; ch < numChannels; ++ch)
                peak = std::max (peak, std::abs (channels[ch][k]));
            const float g = next (peak);
            // The clamp only takes up the rounding of 1 / peak.
            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][k] = std::clamp (channels[ch][k] * g, -1.0f, 1.0f);
        }
    }

    // Magnitude bits above those of 1.0f; no early exit, so the loop vectorises.
    static bool anyAboveOne (const float* const* channels, int numChannels, int numSamples) noexcept
    {
        constexpr uint32_t magnitudeBits = 0x7fffffffu, oneBits = 0x3f800000u;
        uint32_t above = 0;
        for (int ch = 0; ch < numChannels; ++ch)
            for (int k = 0; k < numSamples; ++k)
                above |= (std::bit_cast<uint32_t> (channels[ch][k]) & magnitudeBits) > oneBits ? 1u : 0u;
        return above != 0;
    }
};
}
