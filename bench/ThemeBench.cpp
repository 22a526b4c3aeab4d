#include <benchmark/benchmark.h>

#include "BenchProcessor.h"
#include "editor/PluginEditor.h"

// One rewrite of the colour theme file: every colour change of a colour pop-up runs it,
// including each movement of its selector.
static void BM_SaveColoursToDisk (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto processor = makeUnpreparedBenchProcessor();
    std::unique_ptr<ZelnEditor> editor (static_cast<ZelnEditor*> (processor->createEditor()));
    editor->stopTimer();
    for (int slot = 0; slot < ZelnEditor::numMagnets; ++slot)
        editor->slotButtons[(size_t) slot].useCustomPolarity = true;

    for (auto _ : state)
        editor->saveColoursToDisk();
}
BENCHMARK (BM_SaveColoursToDisk)->Unit (benchmark::kMicrosecond);
