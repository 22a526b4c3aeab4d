#pragma once

#include <juce_core/juce_core.h>

namespace zeln::host
{

/** The largest gain the knobs allow with the limiter off, for the loudest block a healthy
    instance can give. At the ends of their knobs, a voice gives at most 16 before its filters
    (the oscillator and the magnets held within +-2, the sub and five extra oscillators +-1 each,
    the main-voice boost +6 dB); the pre-filter 1,388 (two stages at Q 37.25); the voice filter
    63.1 x 1,388 (+36 dB of drive); pan and layers 2; and 64 voices sound at once. The master
    effects add the extra filter's 63.1 x 1,388, the chorus 4, the delay 6 (its line within four
    times its input), the reverb 4 (its loop soft-limited), the saturator 2, the main volume 2,
    the DC blocker 2, the gain 1. Their product is about 1.7e19: the loudest legal patches stay
    below 1e9, and the fuzz's healthy seeds below 200. */
constexpr double largestLegalPeak = 16.0 * 1388.0 * 63.1 * 1388.0 * 2.0 * 64.0
                                    * 63.1 * 1388.0 * 4.0 * 6.0 * 4.0 * 2.0 * 2.0 * 2.0;

/** The loudest block peak the fuzz accepts. No setting of the knobs reaches past it, so a block
    beyond it comes from a stage that ran away, however soon it stops growing: a filter that
    turned unstable for a few blocks left peaks of 3.5e21 and 7.4e26 behind. A stage that grows
    without end passes it on its way to the largest float; one that is no longer finite reaches
    the host as silence, and the fuzz counts each block the plug-in's guard silenced as a failure
    too. */
constexpr float fuzzPeakBound = (float) largestLegalPeak;

/** Whether a block's peak is one no setting reaches: a stage ran away. */
constexpr bool ranAway (float blockPeak) noexcept { return blockPeak > fuzzPeakBound; }

/** What the plug-in's module exports for host tools: the blocks whose output its guard silenced,
    over every instance in the process. */
constexpr const char* silencedBlocksExport = "zelnSilencedBlocks";

/** The parameter fuzz: a seeded, fixed amount of hostile host traffic through one instance.
    Returns the process exit code. */
int runFuzz (const juce::File& bundle, const juce::StringArray& fuzzArgs);

} // namespace zeln::host
