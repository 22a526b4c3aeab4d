#pragma once

#include <JuceHeader.h>
#include <cmath>
#include <limits>
#include <optional>

// The host's play head as the block loop reads it, once per block: every reader (step
// sequencers, LFO and delay sync, note sequencer, freeze, looper) gets its values from here.
// A position or tempo that is not finite, a position too far out to count samples from, or a
// tempo of 0 or below counts as not reported, and its last usable value stands in for it: a
// host that sends one bad value keeps its place and its tempo.
class HostPosition
{
public:
    using Info = juce::AudioPlayHead::PositionInfo;

    // Quarter notes, about 15,000 years at 120 bpm: beyond it a position turned into samples
    // or steps no longer fits the integers that count them.
    static constexpr double farthestQuarters = 1.0e12;

    // Audio thread.
    juce::Optional<Info> take (juce::AudioPlayHead* playHead) noexcept
    {
        if (playHead == nullptr)
            return {};
        auto reported = playHead->getPosition();
        if (! reported.hasValue())
            return {};
        return usable (*reported);
    }

    juce::Optional<Info> usable (Info info) noexcept
    {
        keepOrFill (info.getPpqPosition(), lastQuarters, isUsableQuarters,
                    [&info] (auto v) { info.setPpqPosition (v); });
        keepOrFill (info.getBpm(), lastBpm, isUsableTempo, [&info] (auto v) { info.setBpm (v); });

        if (const auto loop = info.getLoopPoints();
            loop.hasValue() && ! (isUsableQuarters (loop->ppqStart) && isUsableQuarters (loop->ppqEnd)))
            info.setLoopPoints ({});
        if (const auto signature = info.getTimeSignature();
            signature.hasValue() && (signature->numerator < 1 || signature->denominator < 1))
            info.setTimeSignature ({});
        return info;
    }

    static bool isUsableQuarters (double v) noexcept { return std::abs (v) <= farthestQuarters; }   // false for NaN
    // Finite as the float the block loop keeps it in.
    static bool isUsableTempo (double v) noexcept { return v > 0.0 && v <= (double) std::numeric_limits<float>::max(); }

private:
    // A usable value is kept as the last one; an unusable one is replaced by the last, or
    // dropped while there has been none.
    template <typename Usable, typename Set>
    static void keepOrFill (juce::Optional<double> value, std::optional<double>& last, Usable isUsable, Set set) noexcept
    {
        if (! value.hasValue())
            return;
        if (isUsable (*value))
            last = *value;
        else
            set (last.has_value() ? juce::Optional<double> (*last) : juce::Optional<double>());
    }

    std::optional<double> lastQuarters, lastBpm;   // audio thread only
};
