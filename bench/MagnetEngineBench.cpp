#include <benchmark/benchmark.h>

#include "engine/MagnetEngine.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int blockSize = 512;
constexpr float benchFrequency = 220.0f;

// What each magnet copies from elsewhere in its cycle.
enum Copies { noCopies, echoes, mirror, echoesAndMirror, freshEchoesAndMirror };

// Arguments: voices (engine instances), active magnets, effect type on (Harm Filter) or off,
// copies (none, seven echo taps, phase mirror, both, both computed afresh in "phaseDelayFull").
void magnetEngineBlock (benchmark::State& state)
{
    const int numVoices = (int) state.range (0);
    const int numActive = (int) state.range (1);
    const bool effectOn = state.range (2) != 0;
    const auto copies = (Copies) state.range (3);
    const bool echoOn = copies == echoes || copies == echoesAndMirror || copies == freshEchoesAndMirror;
    const bool mirrorOn = copies == mirror || copies == echoesAndMirror || copies == freshEchoesAndMirror;

    auto processor = std::make_unique<ZelnProcessor>();
    processor->prepareToPlay (benchRate, blockSize);
    processor->flags.phaseDelayFull = copies == freshEchoesAndMirror;

    for (int m = 0; m < MagnetEngine::numMagnets; ++m)
    {
        auto& record = processor->magnets[(size_t) m];
        record.exists = m < numActive;
        record.x = (m + 0.5f) / MagnetEngine::numMagnets;
        record.y = 0.3f;
        record.fxType = 10;
        processor->apvts.getRawParameterValue ("magFx" + juce::String (m))->store (effectOn ? 0.6f : 0.0f);
        processor->apvts.getRawParameterValue ("magDelay" + juce::String (m))->store (echoOn ? 0.05f : 0.0f);
        processor->apvts.getRawParameterValue ("magFeedback" + juce::String (m))->store (echoOn ? 0.6f : 0.0f);
        processor->apvts.getRawParameterValue ("magPhase" + juce::String (m))->store (mirrorOn ? 0.3f : 0.0f);
    }

    std::vector<std::unique_ptr<BufferOscillator>> oscillators;
    std::vector<std::unique_ptr<MagnetEngine>> engines;
    for (int v = 0; v < numVoices; ++v)
    {
        auto osc = std::make_unique<BufferOscillator>();
        osc->prepare (benchRate);
        osc->fillShape (BufferOscillator::saw);
        osc->setFrequency (benchFrequency * (1.0f + 0.01f * (float) v));

        auto engine = std::make_unique<MagnetEngine>();
        MagnetEngine::Bindings b;
        b.oscillator = osc.get();
        b.magnets = processor->magnets.data();
        b.posMods = processor->magPosMods.data();
        b.router = &processor->router;
        b.currentSampleOut = &processor->router.currentSample;
        b.paramCache = &processor->paramCache;
        b.hardWall = &processor->flags.hardWall;
        b.sameForm = &processor->flags.sameForm;
        b.zoomOutRepeat = &processor->flags.zoomOutRepeat;
        b.delayFeedbackLoop = &processor->flags.delayFeedbackLoop;
        b.phaseDelayFull = &processor->flags.phaseDelayFull;
        engine->bind (b);
        engine->prepare (benchRate, blockSize);
        engine->setFrequency (osc->frequency);

        oscillators.push_back (std::move (osc));
        engines.push_back (std::move (engine));
    }

    // One rendered oscillator block per voice, so only the engine is timed.
    std::vector<std::vector<float>> inputs;
    for (auto& osc : oscillators)
    {
        std::vector<float> input ((size_t) blockSize);
        for (auto& s : input)
            s = osc->nextSample();
        inputs.push_back (std::move (input));
    }

    std::vector<float> block ((size_t) blockSize);
    for (auto _ : state)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            std::copy (inputs[(size_t) v].begin(), inputs[(size_t) v].end(), block.begin());
            engines[(size_t) v]->process (block.data(), blockSize);
            benchmark::DoNotOptimize (block.data());
        }
    }

    state.SetItemsProcessed (state.iterations() * numVoices * blockSize);
}

} // namespace

BENCHMARK (magnetEngineBlock)
    ->ArgsProduct ({ { 8, 32 }, { 1, 8 }, { 0, 1 }, { noCopies, echoes, mirror, echoesAndMirror, freshEchoesAndMirror } })
    ->ArgNames ({ "voices", "magnets", "fx", "copies" })
    ->Unit (benchmark::kMicrosecond);
