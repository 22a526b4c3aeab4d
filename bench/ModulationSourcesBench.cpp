/*
 * Times the modulation sources and the note sequencer by calling them directly on a prepared
 * processor, without its processBlock. Each benchmark builds its own processor and sets it up
 * before the loop, so only the processing of 512-sample blocks is measured. The LFOs and step
 * sequencers are observed through the router's source buffers, the note sequencer through the MIDI
 * buffer it is given.
 */
#include <benchmark/benchmark.h>

#include "BenchProcessor.h"

namespace
{
constexpr double sourcesBenchRate = 48000.0;
constexpr int sourcesBenchBlock = 512;

std::unique_ptr<ZelnProcessor> makeProcessor() { return makeBenchProcessor (sourcesBenchRate, sourcesBenchBlock); }

// The eight global LFOs for one 512-sample block. Argument 0: plain; 1: each
// LFO's speed and depth modulated, so both are followed per sample.
void globalLfos (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = makeProcessor();
    auto& p = *processor;
    for (int n = 1; n <= ZelnProcessor::numGlobalLfos; ++n)
    {
        const auto id = "lfo" + juce::String (n);
        p.apvts.getParameter (id + "Depth")->setValueNotifyingHost (1.0f);
        // Spreads the LFOs over five evenly spaced normalised settings: LFO 1 gets 0.25, LFO 4
        // gets 1, LFO 5 gets 0 and LFO 6 starts again at 0.25.
        p.apvts.getParameter (id + "Waveform")->setValueNotifyingHost ((float) (n % 5) / 4.0f);
        if (state.range (0) != 0)
        {
            // The joined string is a temporary that lives to the end of the statement, so the raw
            // pointer stays valid while slotForId uses it.
            p.router.addMapping (20, ParamCache::slotForId ((id + "Speed").toRawUTF8()), 0.2f);
            p.router.addMapping (21, ParamCache::slotForId ((id + "Depth").toRawUTF8()), 0.2f);
        }
    }

    for (auto _ : state)
    {
        for (auto& lfo : p.globalLfos)
            lfo.process (sourcesBenchBlock, true);
        benchmark::DoNotOptimize (p.router.sourceBuffers[2].data());
    }
}
BENCHMARK (globalLfos)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// The eight step sequencers, swung and smoothed, for one 512-sample block.
void stepSequencers (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = makeProcessor();
    auto& p = *processor;
    for (int k = 0; k < ZelnProcessor::numStepSeqs; ++k)
    {
        // The first sequencer's ids carry no number: k = 0 gives "stepSeqSwing" and k = 1 gives
        // "stepSeq1Swing".
        const auto prefix = k == 0 ? juce::String ("stepSeq") : "stepSeq" + juce::String (k);
        p.apvts.getParameter (prefix + "Swing")->setValueNotifyingHost (0.8f);
        p.apvts.getParameter (prefix + "Smooth")->setValueNotifyingHost (0.3f);
    }

    for (auto _ : state)
    {
        for (auto& engine : p.stepSeqEngines)
            engine.process (sourcesBenchBlock);
        benchmark::DoNotOptimize (p.router.sourceBuffers[20].data());
    }
}
BENCHMARK (stepSequencers)->Unit (benchmark::kMicrosecond);

// The note sequencer's per-sample advance over one 512-sample block with a
// full 128-note pattern playing.
void noteSequencer (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = makeProcessor();
    auto& seq = processor->stepSequencer;
    for (int i = 0; i < NoteSequencer::maxNotes; ++i)
        seq.addNote (36 + i % 48, i % NoteSequencer::numSteps, 1 + i % 3);
    seq.start();

    juce::MidiBuffer midi;
    // Reserved up front so that adding events need not allocate inside the timed loop; clear
    // empties the buffer but keeps its storage.
    midi.ensureSize (65536);
    for (auto _ : state)
    {
        midi.clear();
        seq.setBPM (120.0f);
        // The sequencer is started once and never rewound, so each iteration carries on through
        // the pattern where the last one stopped.
        for (int i = 0; i < sourcesBenchBlock; ++i)
            seq.advance (midi, i);
        benchmark::DoNotOptimize (midi.data.data());
    }
}
BENCHMARK (noteSequencer)->Unit (benchmark::kMicrosecond);

} // namespace
