#include "engine/Envelope.h"
#include "processor/DebugLog.h"

#include <algorithm>
#include <cmath>

float Envelope::shaped (float t, float curve) noexcept
{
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
