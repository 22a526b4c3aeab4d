#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "HostBlocks.h"
#include "TempHome.h"
#include "engine/MagnetEngine.h"
#include "engine/PreFilter.h"
#include "engine/SynthVoice.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace FilterAllocationTests
{

// The voice filter with its vowel stage and every shaping of the pre-filter, followed per
// sample through modulation, on voices whose magnets are grouped (so the group signals take
// their own pre-filters) and with the stereo width on: notes through the real block loop at
// several host block sizes, without one heap call.
TEST (RealTimeFilters, VoiceFilterAndPreFiltersMakeNoHeapCall)
{
    TempHome home;
    auto processor = std::make_unique<ZelnProcessor>();
    auto& p = *processor;
    p.setRateAndBufferSizeDetails (44100.0, 4096);
    p.prepareToPlay (44100.0, 4096);

    auto raw = [&p] (const juce::String& id, float value) { p.apvts.getRawParameterValue (id)->store (value); };
    raw ("oscShape", 3.0f);
    raw ("filterCutoff", 0.6f);
    raw ("filterReso", 0.5f);
    raw ("filterVowel", 0.4f);
    raw ("filterDrive", 12.0f);
    raw ("envDepth2", -0.7f);
    raw ("pfCycleSkip", 0.5f);
    raw ("pfCurvature", 0.3f);
    raw ("pfCutoff", -0.4f);
    raw ("pfReso", 0.6f);
    raw ("pfDryWet", 0.8f);
    for (int m = 0; m < 3; ++m)
    {
        const auto n = juce::String (m);
        raw ("mag" + n + "_exists", 1.0f);
        raw ("mag" + n + "_cluster", (float) m - 1.0f);     // ungrouped, first, second
        raw ("magLeftRight" + n, -0.6f + 0.6f * (float) m);
    }
    for (const char* id : { "filterCutoff", "filterVowel", "filterFormantShift", "filterSlope", "filterReso",
                            "pfCycleSkip", "pfCurvature", "pfCutoff", "pfReso", "filterDryWet" })
        p.router.addMapping (2, ParamCache::slotForId (id), 0.3f);
    raw ("lfo1Depth", 1.0f);

    // The editor's width control writes every voice's stage 9.
    for (int v = 0; v < p.numVoices; ++v)
        p.voices[(size_t) v]->getPreFilter()->stereoWidth = 0.7f;

    const int blockSizes[] = { 64, 512, 4096, 1, 700 };
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);

    int groupedBlocks = 0;
    AllocationCounter::reset();
    for (int block = 0; block < 200; ++block)
    {
        const int n = hostblocks::prepareBlock (block, blockSizes, (int) std::size (blockSizes), buffer, midi);

        // Between blocks, as the host and the settings would: vowel sets, the 1/2 mode, the skip.
        raw ("vowelSet", (float) (block % 7));
        raw ("vowelContrast", block % 3 == 0 ? 1.0f : 0.0f);
        raw ("octaveMode12", (block / 50) % 2 == 1 ? 1.0f : 0.0f);
        raw ("pfCycleSkip", block % 40 < 20 ? 0.5f : -3.0f);

        {
            AllocationCounter::Scope counting;
            p.processBlock (buffer, midi);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << block;

        for (int v = 1; v < p.numVoices; ++v)
            if (p.voices[(size_t) v]->isVoiceActive() && p.voices[(size_t) v]->magnetEngine->hasGroups())
            {
                ++groupedBlocks;
                break;
            }
    }
    EXPECT_EQ (AllocationCounter::allocations(), 0);
    EXPECT_EQ (AllocationCounter::releases(), 0);
    EXPECT_GT (groupedBlocks, 50) << "the group signals' pre-filters were hardly used";
}

} // namespace FilterAllocationTests
