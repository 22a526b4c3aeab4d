#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "TempHome.h"
#include "processor/ParamCache.h"
#include "processor/PluginProcessor.h"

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

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        while (! stop.load())
            processor.processBlock (buffer, midi);
    });

    int moved = 0, outside = 0;
    for (int i = 0; i < 20000 || (moved < 100 && i < 4000000); ++i)
    {
        if (i % 2000 == 0)
            macro->setValueNotifyingHost (macro->convertTo0to1 ((i / 2000) % 2 == 0 ? 1.0f : 0.5f));
        const float v = processor.soundingValue (*cutoff);
        outside += v < 0.0f || v > 1.0f ? 1 : 0;
        moved += std::abs (v - cutoff->getValue()) > 0.05f ? 1 : 0;
    }
    stop = true;
    audio.join();
    EXPECT_EQ (outside, 0);
    EXPECT_GT (moved, 0);
}

} // namespace SoundingValueConcurrentTests
