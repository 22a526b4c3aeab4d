#pragma once

#include <JuceHeader.h>
#include <cmath>
#include <limits>
#include <optional>

// The host's play head as the block loop reads it, once per host block: every reader (step
// sequencers, LFO and delay sync, note sequencer, freeze, looper) gets its values from here.
// A position or tempo that is not finite, a position too far out to count samples from, or a
// tempo of 0 or below counts as not reported, and its last usable value stands in for it: a
// host that sends one bad value keeps its place and its tempo. A host that gives a position
// but no tempo at all plays at its last usable tempo, or at 120 bpm before it has given one,
// for every reader alike. A host that says it plays but gives no usable position has no place
// to follow: it counts as stopped. A chunk that starts later in the block sees the position the
// host has moved on to by then (`at`).
class HostPosition
{
public:
    using Info = juce::AudioPlayHead::PositionInfo;

    // Quarter notes, about 15,000 years at 120 bpm: beyond it a position turned into samples
    // or steps no longer fits the integers that count them.
    static constexpr double farthestQuarters = 1.0e12;
    // The tempo before a host has given one, as the freeze and the tempo readers start out.
    static constexpr double defaultTempo = 120.0;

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
        const auto quarters = info.getPpqPosition();
        if (info.getIsPlaying() && ! (quarters.hasValue() && isUsableQuarters (*quarters)))
            info.setIsPlaying (false);
        keepOrFill (quarters, lastQuarters, isUsableQuarters, [&info] (auto v) { info.setPpqPosition (v); });
        keepOrFill (info.getBpm(), lastBpm, isUsableTempo, [&info] (auto v) { info.setBpm (v); });
        // Without a tempo a position could not move on within a block.
        if (! info.getBpm().hasValue())
            info.setBpm (lastBpm.value_or (defaultTempo));

        if (const auto loop = info.getLoopPoints();
            loop.hasValue() && ! (isUsableQuarters (loop->ppqStart) && isUsableQuarters (loop->ppqEnd)))
            info.setLoopPoints ({});
        if (const auto signature = info.getTimeSignature();
            signature.hasValue() && (signature->numerator < 1 || signature->denominator < 1))
            info.setTimeSignature ({});
        return info;
    }

    // The position offset samples into the block whose start is given: a playing host has moved
    // on by them at the block's tempo, a stopped one stands where it is.
    static juce::Optional<Info> at (const juce::Optional<Info>& start, int offset, double sampleRate) noexcept
    {
        if (offset <= 0 || sampleRate <= 0.0 || ! start.hasValue() || ! start->getIsPlaying())
            return start;
        auto info = *start;
        if (const auto samples = info.getTimeInSamples();
            samples.hasValue() && *samples <= std::numeric_limits<juce::int64>::max() - offset)
            info.setTimeInSamples (*samples + offset);
        if (const auto seconds = info.getTimeInSeconds())
            info.setTimeInSeconds (*seconds + offset / sampleRate);
        const auto quarters = info.getPpqPosition();
        const auto bpm = info.getBpm();
        if (quarters.hasValue() && bpm.hasValue())
            if (const double moved = *quarters + offset * *bpm / (secondsPerMinute * sampleRate); isUsableQuarters (moved))
                info.setPpqPosition (moved);
        return info;
    }

    static bool isUsableQuarters (double v) noexcept { return std::abs (v) <= farthestQuarters; }   // false for NaN
    // Finite as the float the block loop keeps it in.
    static bool isUsableTempo (double v) noexcept { return v > 0.0 && v <= (double) std::numeric_limits<float>::max(); }

private:
    static constexpr double secondsPerMinute = 60.0;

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
