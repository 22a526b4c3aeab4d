#include <benchmark/benchmark.h>

#include "BenchProcessor.h"
#include "editor/PluginEditor.h"

// One editor tick with a full rack and 64 modulation mappings on shown knobs: the
// tick runs 30 times a second on the message thread, and a tick over 10 ms makes
// the next one light.
static void BM_EditorTickFullRack (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto processor = makeBenchProcessor (48000.0, 512);
    std::unique_ptr<ZelnEditor> editor (static_cast<ZelnEditor*> (processor->createEditor()));
    auto& e = *editor;
    e.stopTimer();
    e.setSize (1600, 1000);
    e.runTick();

    const auto spawnAll = [&e] (char code, int count)
    {
        for (int i = 0; i < count; ++i)
            e.spawnModule (code, i);
    };
    spawnAll (ModuleCode::stepSeq, 8);
    spawnAll (ModuleCode::lfo, 6);
    spawnAll (ModuleCode::envelope, 6);
    spawnAll (ModuleCode::extraOsc, 5);
    for (const char source : ModuleCode::sources)
        spawnAll (source, 1);
    for (const char code : { ModuleCode::chorus, ModuleCode::delay, ModuleCode::reverb, ModuleCode::saturator,
                             ModuleCode::extraFilter, ModuleCode::macro, ModuleCode::macroMacro, ModuleCode::absolute,
                             ModuleCode::magZoom, ModuleCode::mainVol, ModuleCode::looper, ModuleCode::voices })
        spawnAll (code, 1);

    // 64 mappings from the LFOs and envelopes over the listed knobs that are shown.
    int mapped = 0;
    for (auto* knob : e.modulationKnobs())
    {
        if (mapped == 64)
            break;
        if (knob == nullptr || ! knob->isVisible() || knob->assign.targetSlot < 0)
            continue;
        const int source = 2 + mapped % 8;
        processor->router.addMapping (source, knob->assign.targetSlot, 0.3f);
        processor->router.setSourcePosition (source, 0.1f * (float) (mapped % 10));
        ++mapped;
    }
    for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
        processor->magnets[(size_t) m].exists = true;

    for (auto _ : state)
    {
        e.lastTickMs = 0.0;     // every tick a full one
        e.runTick();
        benchmark::ClobberMemory();
    }
    state.counters["mappings"] = (double) mapped;
    editor.reset();
}
BENCHMARK (BM_EditorTickFullRack)->Unit (benchmark::kMicrosecond);
