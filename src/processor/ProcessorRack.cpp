#include "processor/PluginProcessor.h"
#include "engine/Delay.h"
#include "engine/EngineConstants.h"
#include "engine/FDNReverb.h"
#include "processor/StoredOrder.h"

#include <cmath>

// The rack's part of the sound. The processor holds which effect modules, Mono, extra
// oscillators and wave followers the rack has, from a restore or from the editor, and the
// block loop plays them; the effect modules' presence parameters switch their stages, and
// a host that switches one on adds its stage after the rack's own.

namespace
{
constexpr float presenceSwitchOn = 0.5f;
constexpr double tailFloor = 0.001;                 // -60 dB: where a tail counts as gone
constexpr double longestReverbLineSeconds = 0.1139; // the reverb's longest loop
constexpr double maxReverbPreDelaySeconds = FDNReverb::maxPreDelayMs * msToSeconds;
constexpr double maxDelayLineSeconds = 2.0;

bool presenceOn (const std::atomic<float>* p) noexcept
{
    return p != nullptr && p->load (std::memory_order_relaxed) > presenceSwitchOn;
}

// Passes through a loop of gain g until the signal has fallen to the floor.
double passesToFade (double gain) noexcept
{
    if (! (gain > 0.0))
        return 1.0;
    return std::ceil (std::log (tailFloor) / std::log (std::min (gain, 0.999)));
}
} // namespace

void ZelnProcessor::setRackSound (const RackSound& sound) noexcept
{
    rackEffects = sound.packedEffects();
    monoSpawned = sound.mono;
    extraOscSpawned = sound.extraOscs != 0;

    // Only a follower that comes or goes is asked for: one that stays keeps measuring.
    for (int i = 0; i < RackSound::numWaveFollowers; ++i)
    {
        const bool wanted = (sound.waveFollowers & (1u << i)) != 0;
        if (wanted != ((rackSound.waveFollowers & (1u << i)) != 0) || wanted != waveFollowerWanted[(size_t) i].load())
            requestWaveFollower (i, wanted);
    }
    rackSound = sound;
}

// After a restore the rack decides: an effect module in the restored order is present, one
// that is not is absent, and a stored "Z" switches the freeze stage on, as the editor's
// rebuild of that order would leave them.
void ZelnProcessor::matchPresenceToRack()
{
    auto setSwitch = [this] (const char* id, bool on)
    {
        if (auto* parameter = apvts.getParameter (id); parameter != nullptr && (parameter->getValue() > presenceSwitchOn) != on)
            parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
    };
    for (int i = 0; i < RackSound::numEffects; ++i)
        setSwitch (RackSound::presenceIds[(size_t) i], rackSound.hasEffect (RackSound::effectLetters[(size_t) i]));
    if (rackSound.freeze)
        setSwitch ("freezeEnabled", true);
}

// Audio thread: the stages' switches follow their presence parameters, and the order is
// built again only when the rack's effects or the switches moved.
void ZelnProcessor::followRackEffects() noexcept
{
    const auto& presence = blockBindings.presence;
    if (presence[0] == nullptr)
        return;

    auto& chain = effectsChain;
    handover::Relaxed<bool>* switches[RackSound::numEffects] { &chain.extraFilterOn, &chain.chorusOn, &chain.delayOn,
                                                               &chain.reverbOn, &chain.tanhCompOn, &chain.mainVolOn };
    uint32_t on = 0;
    for (int i = 0; i < RackSound::numEffects; ++i)
    {
        const bool switchedOn = presenceOn (presence[(size_t) i]);
        *switches[i] = switchedOn;
        on |= switchedOn ? 1u << i : 0u;
    }

    const auto packed = rackEffects.load();
    if (packed == appliedRackEffects && on == appliedPresence)
        return;
    appliedRackEffects = packed;
    appliedPresence = on;

    std::array<char, RackSound::numEffects> codes {};
    int count = 0;
    uint32_t inRack = 0;
    for (int k = 0; k < RackSound::numEffects; ++k)
    {
        const char letter = (char) ((packed >> (8 * k)) & 0xFF);
        const int index = RackSound::effectIndex (letter);
        if (index < 0)
            break;
        codes[(size_t) count++] = letter;
        inRack |= 1u << index;
    }
    // Switched on by the host without a module yet: after the rack's own, in the chain's order.
    for (int i = 0; i < RackSound::numEffects; ++i)
        if ((on & ~inRack & (1u << i)) != 0)
            codes[(size_t) count++] = RackSound::effectLetters[(size_t) i];
    chain.setOrder (codes.data(), count);
}

double ZelnProcessor::getTailLengthSeconds() const
{
    auto rawOf = [this] (const char* id)
    {
        const auto* p = apvts.getRawParameterValue (id);
        return p != nullptr ? (double) p->load() : 0.0;
    };

    double tail = 0.0;
    if (rawOf ("delayEnabled") > presenceSwitchOn)
    {
        const int row = juce::jlimit (0, Delay::numNotes - 1, (int) rawOf ("delayTime"));
        const double bpm = std::max ((double) effectsChain.delay.engine.bpm.load(), (double) Delay::minBpm);
        const double seconds = juce::jlimit (0.0, maxDelayLineSeconds,
                                             Delay::kNoteBeats[(size_t) row] * secondsPerMinute / bpm
                                                 + rawOf ("delayMs") * msToSeconds);
        const double feedback = std::min (rawOf ("delayFeedback"), (double) Delay::maxFeedback);
        tail += seconds * (passesToFade (feedback) + 1.0);
    }
    if (rawOf ("reverbEnabled") > presenceSwitchOn)
    {
        const double gain = FDNReverb::feedbackGain ((float) juce::jlimit (0.0, 1.0, rawOf ("reverbSize")));
        tail += maxReverbPreDelaySeconds + longestReverbLineSeconds * passesToFade (gain);
    }
    return tail;
}

// Before a save, the order says what plays: an effect the host switched off leaves it, one
// the host switched on joins it after the rest, in the order the block loop plays it.
void ZelnProcessor::matchRackToPresence()
{
    auto codes = juce::StringArray::fromTokens (spawnOrderText, ",", "");
    auto indices = juce::StringArray::fromTokens (spawnExtraIdxText, ",", "");
    if (spawnOrderText.isEmpty())
        codes.clear();
    if (spawnExtraIdxText.isEmpty())
        indices.clear();

    std::array<bool, RackSound::numEffects> on {};
    for (int i = 0; i < RackSound::numEffects; ++i)
    {
        const auto* p = apvts.getRawParameterValue (RackSound::presenceIds[(size_t) i]);
        on[(size_t) i] = presenceOn (p);
    }

    // Built anew in one pass: removing entries one by one from a long stored order costs its square.
    bool changed = false;
    std::array<bool, RackSound::numEffects> present {};
    juce::StringArray keptCodes, keptIndices;
    for (int t = 0; t < codes.size(); ++t)
    {
        const int effect = RackSound::effectIndex (StoredOrder::codeOf (codes[t]));
        if (effect >= 0 && ! on[(size_t) effect])
        {
            changed = true;
            continue;
        }
        if (effect >= 0)
            present[(size_t) effect] = true;
        keptCodes.add (codes[t]);
        if (t < indices.size())
            keptIndices.add (indices[t]);
    }
    for (int t = codes.size(); t < indices.size(); ++t)
        keptIndices.add (indices[t]);
    codes.swapWith (keptCodes);
    indices.swapWith (keptIndices);

    for (int i = 0; i < RackSound::numEffects; ++i)
        if (on[(size_t) i] && ! present[(size_t) i])
        {
            // A shorter index list leaves the entries it lacks without one, as before.
            while (indices.size() < codes.size())
                indices.add ("-1");
            codes.add (juce::String::charToString (RackSound::effectLetters[(size_t) i]));
            indices.add ("0");
            changed = true;
        }

    if (changed)
        takeSpawnOrder (codes.joinIntoString (","), indices.joinIntoString (","));
}
