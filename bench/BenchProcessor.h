#pragma once

#include <JuceHeader.h>
#include <memory>
#include "processor/PluginProcessor.h"

// A processor for a benchmark, with HOME pointed at a scratch folder so that no user
// file is touched. The caller keeps a juce::ScopedJuceInitialiser_GUI alive.
inline std::unique_ptr<ZelnProcessor> makeUnpreparedBenchProcessor()
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zeln-bench-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    return std::make_unique<ZelnProcessor>();
}

// The same, prepared.
inline std::unique_ptr<ZelnProcessor> makeBenchProcessor (double rate, int blockSize)
{
    auto processor = makeUnpreparedBenchProcessor();
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}
