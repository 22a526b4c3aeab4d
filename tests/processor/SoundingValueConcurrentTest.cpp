#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/ParamCache.h"
#include "processor/PluginProcessor.h"
#include "support/Progress.h"

namespace SoundingValueConcurrentTests
{

// The editor's tick shows what the blocks play: the Macro's grab moves Cutoff's raw value on
// the audio thread while the message thread reads it. The ThreadSanitizer job runs this.
TEST (SoundingValueConcurrent, TheMacroGrabsMovesAreReadWhileAudioRuns)
{
    TempHome home;
    ZelnProcessor processor;
    constexpr int blockSize = 64;
    processor.prepareToPlay (48000.0, blockSize);
    auto* cutoff = processor.apvts.getParameter ("filterCutoff");
    auto* macro = processor.apvts.getParameter ("macro1");
    cutoff->setValueNotifyingHost (0.3f);
    ASSERT_TRUE (processor.router.addMapping (ModulationRouter::macroSource, ParamCache::slotForId ("filterCutoff"), 0.5f));

    testsupport::RoundThread audio ([&, buffer = juce::AudioBuffer<float> (2, blockSize), midi = juce::MidiBuffer()]() mutable
                                    { processor.processBlock (buffer, midi); });

    // The Macro moves between two places; at each the tick reads on until blocks have taken it there.
    constexpr int places = 10, readsPerPlace = 2000, blocksPerPlace = 3;
    int moved = 0, outside = 0;
    const testsupport::Deadline deadline;
    for (int place = 0; place < places; ++place)
    {
        macro->setValueNotifyingHost (macro->convertTo0to1 (place % 2 == 0 ? 1.0f : 0.5f));
        const int until = audio.count() + blocksPerPlace;
        for (int read = 0; read < readsPerPlace || audio.count() < until; ++read)
        {
            ASSERT_FALSE (deadline.passed()) << "blocks stalled";
            const float v = processor.soundingValue (*cutoff);
            outside += v < 0.0f || v > 1.0f ? 1 : 0;
            moved += std::abs (v - cutoff->getValue()) > 0.05f ? 1 : 0;
        }
    }
    audio.stop();
    EXPECT_EQ (outside, 0);
    EXPECT_GT (moved, 0);
}

} // namespace SoundingValueConcurrentTests
