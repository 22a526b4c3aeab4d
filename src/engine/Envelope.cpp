#include "engine/Envelope.h"
#include "processor/DebugLog.h"

#include <algorithm>
#include <cmath>

float Envelope::shaped (float t, float curve) noexcept
{
    // Modulation can take a curve below its knob's range; at 0 or below, the power throws the
    // level far outside 0..1. NaN passes std::max as it is, to fall back to linear below.
    curve = std::max (curve, minCurve);
    if (curve == 1.0f)
        return t;
    const float v = std::pow (t, curve);
    return std::isfinite (v) ? v : t;
}

void Envelope::noteOn() noexcept
{
    attackStart = level;
    state = attack;
    counter = 0.0;
}

void Envelope::noteOff() noexcept
{
    if (state == idle)
        return;
    releaseStart = level;
    state = release;
    counter = 0.0;
}

void Envelope::reset() noexcept
{
    state = idle;
    level = 0.0f;
    attackStart = 0.0f;
    counter = 0.0;
    publish();
}

float Envelope::advance (const Params& p) noexcept
{
    switch (state)
    {
        case idle:
            return level;

        case attack:
        {
            const double t = stagePosition (std::max (stageSamples (p.attack), minAttackSeconds * sampleRate));
            level = attackStart + (1.0f - attackStart) * shaped ((float) t, p.attackCurve);
            counter += 1.0;
            if (t >= 1.0)
            {
                state = decay;
                level = 1.0f;
                counter = 0.0;
            }
            break;
        }

        case decay:
        {
            const double t = stagePosition (std::max (stageSamples (p.decay), minStageSamples));
            level = 1.0f + shaped ((float) t, p.decayCurve) * (p.sustain - 1.0f);
            counter += 1.0;
            if (t >= 1.0)
            {
                level = p.sustain;
                if (p.adr)
                {
                    releaseStart = p.sustain;
                    state = release;
                    counter = 0.0;
                }
                else
                {
                    state = sustain;
                }
            }
            break;
        }

        case sustain:
        {
            const float old = level;
            level = p.sustain;
            // The line is built only for a listening channel: building it allocates.
            if (std::abs (level - old) > logThreshold && DebugLog::wants ("general"))
                DebugLog::log ("general", "ENV sustain: " + juce::String (old, 6) + " -> " + juce::String (level, 6)
                                              + " delta=" + juce::String (level - old, 6)
                                              + " p.sus=" + juce::String (p.sustain, 6));
            break;
        }

        case release:
        {
            const double length = std::max (stageSamples (p.release), minStageSamples);
            const double t = stagePosition (length);
            if (t >= 1.0)
            {
                state = idle;
                level = 0.0f;
            }
            else
            {
                level = releaseStart * (1.0f - shaped ((float) t, p.releaseCurve));
            }
            counter += 1.0;
            break;
        }
    }

    if (std::abs (level) < silenceFloor)
        level = 0.0f;
    return level;
}

// How many of the next samples, at most limit, lie before the stage's end sample.
int Envelope::samplesBeforeEnd (double length, int limit) const noexcept
{
    const double end = length - stageEndTolerance;
    if (! (end > counter))
        return 0;
    // The counter holds whole numbers, so counter + k is exact.
    int k = (int) std::min (std::ceil (end - counter), (double) limit);
    while (k > 0 && counter + (k - 1) >= end)
        --k;
    while (k < limit && counter + k < end)
        ++k;
    return k;
}

// Samples before the end sample: there the position is counter / length, already within 0..1.
template <typename Shape>
void Envelope::runStage (double length, float* out, int count, Shape&& levelAt) noexcept
{
    if (count < 1)
        return;
    const double start = counter;
    for (int k = 0; k < count; ++k)
    {
        const float v = levelAt ((float) ((start + k) / length));
        out[k] = std::abs (v) < silenceFloor ? 0.0f : v;
    }
    counter = start + count;
    level = out[count - 1];
}

// A stage whose level does not move (a decay to a sustain of 1, a release from 0): the same
// levels as runStage, without working out the positions.
void Envelope::runFlat (float* out, int count, float v) noexcept
{
    if (count < 1)
        return;
    v = std::abs (v) < silenceFloor ? 0.0f : v;
    std::fill_n (out, count, v);
    counter += count;
    level = v;
}

void Envelope::render (const Params& p, float* out, int numSamples) noexcept
{
    int i = 0;
    while (i < numSamples)
    {
        const int limit = numSamples - i;
        switch (state)
        {
            case idle:
                std::fill_n (out + i, limit, level);
                return;

            case sustain:
                out[i] = advance (p);
                std::fill_n (out + i + 1, limit - 1, level);
                return;

            case attack:
            {
                const double length = std::max (stageSamples (p.attack), minAttackSeconds * sampleRate);
                const int run = samplesBeforeEnd (length, limit);
                const float from = attackStart, range = 1.0f - attackStart, curve = p.attackCurve;
                // from + 0 x (a finite curve of the position) is from.
                if (range == 0.0f)
                    runFlat (out + i, run, from);
                else if (curve == 1.0f)
                    runStage (length, out + i, run, [from, range] (float t) { return from + range * t; });
                else
                    runStage (length, out + i, run, [from, range, curve] (float t) { return from + range * shaped (t, curve); });
                i += run;
                break;
            }

            case decay:
            {
                const double length = std::max (stageSamples (p.decay), minStageSamples);
                const int run = samplesBeforeEnd (length, limit);
                const float range = p.sustain - 1.0f, curve = p.decayCurve;
                if (range == 0.0f)
                    runFlat (out + i, run, 1.0f);
                else if (curve == 1.0f)
                    runStage (length, out + i, run, [range] (float t) { return 1.0f + t * range; });
                else
                    runStage (length, out + i, run, [range, curve] (float t) { return 1.0f + shaped (t, curve) * range; });
                i += run;
                break;
            }

            case release:
            {
                const double length = std::max (stageSamples (p.release), minStageSamples);
                const int run = samplesBeforeEnd (length, limit);
                const float from = releaseStart, curve = p.releaseCurve;
                if (from == 0.0f)
                    runFlat (out + i, run, 0.0f);
                else if (curve == 1.0f)
                    runStage (length, out + i, run, [from] (float t) { return from * (1.0f - t); });
                else
                    runStage (length, out + i, run, [from, curve] (float t) { return from * (1.0f - shaped (t, curve)); });
                i += run;
                break;
            }
        }

        // The end sample of a stage, or one the run could not place: the stage change itself.
        if (i < numSamples)
            out[i++] = advance (p);
    }
}
