/*
 * Times the oscillator and envelope code on its own, in blocks of 512 samples at 48 kHz. Each
 * benchmark builds its objects and buffers once, before the timed loop, so an iteration covers one
 * block of processing, plus a note-on when an envelope has run out. Objects and buffers carry over
 * from one iteration to the next. Samples are reported as items, which makes the printed item rate
 * samples per second.
 */
#include <benchmark/benchmark.h>

#include "engine/BufferOscNode.h"
#include "engine/EnvCompute.h"
#include "engine/EnvelopeNode.h"

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr double oscBenchRate = 48000.0;
constexpr int oscBenchBlock = 512;
constexpr int cycleLength = 2048;

// Argument: the oscillator shape (1 sine table, 8 custom buffer).
void oscillatorPerSample (benchmark::State& state)
{
    const auto shape = (BufferOscillator::Shape) state.range (0);
    std::vector<float> cycle (cycleLength);
    for (int i = 0; i < cycleLength; ++i)
        cycle[(size_t) i] = std::sin (6.2831853f * (float) i / (float) cycleLength);
    // The node gets the address of this count, not its value, so count and cycle must outlive it;
    // declared first, they are destroyed after it.
    int32_t count = cycleLength;

    BufferOscNode node;
    node.prepare (oscBenchRate, oscBenchBlock);
    node.setFrequency (440.0f);
    node.oscillator.customBuffer = cycle.data();
    node.oscillator.customBufferSize = &count;
    node.oscillator.fillShape (shape);

    std::array<float, BufferOscNode::phaseBufferSize> phases {};
    int32_t sampleIndex = 0;
    node.phaseOut = phases.data();
    node.sampleIndexOut = &sampleIndex;

    std::vector<float> block (oscBenchBlock);
    for (auto _ : state)
    {
        node.process (block.data(), oscBenchBlock);
        benchmark::DoNotOptimize (block.data());
    }
    state.SetItemsProcessed (state.iterations() * oscBenchBlock);
}
BENCHMARK (oscillatorPerSample)->Arg (BufferOscillator::sine)->Arg (BufferOscillator::buffer);

// Argument: the curve exponent of every stage (1 linear, others through pow).
void envelopePerSample (benchmark::State& state)
{
    Envelope::Params params;
    // Benchmark arguments are integers, so the exponent arrives in tenths: 10 gives 1.0 and 25
    // gives 2.5.
    params.attackCurve = params.decayCurve = params.releaseCurve = (float) state.range (0) / 10.0f;
    params.adr = true;  // attack, decay and release in turn without note-off
    Envelope env;
    env.prepare (oscBenchRate);

    for (auto _ : state)
    {
        // Idle is tested only between blocks, so an envelope that ends inside a block is not
        // restarted until the next iteration.
        if (env.isIdle())
            env.noteOn();
        for (int i = 0; i < oscBenchBlock; ++i)
            benchmark::DoNotOptimize (env.advance (params));
    }
    state.SetItemsProcessed (state.iterations() * oscBenchBlock);
}
BENCHMARK (envelopePerSample)->Arg (10)->Arg (25);

// ENV1 and ENV2 with their buffers and the amplitude stage, as a voice without a cache runs them.
void envelopeStagesPerBlock (benchmark::State& state)
{
    std::vector<std::vector<float>> buffers (EnvCompute::numVoiceBuffers,
                                             std::vector<float> (EnvCompute::voiceBufferSize));
    // These point into the vectors held by buffers, which must not be resized from here on.
    std::vector<float*> pointers;
    for (auto& b : buffers)
        pointers.push_back (b.data());

    EnvCompute envs;
    envs.prepare (oscBenchRate, oscBenchBlock);
    envs.setVoiceBuffers (pointers.data());
    EnvelopeNode amp;
    // The amplitude stage shares the first voice buffer and points at env1, so envs must outlive
    // its use here.
    amp.ampCurve = pointers[0];
    amp.env1Link = &envs.env1;

    std::vector<float> left (oscBenchBlock, 0.5f), right (oscBenchBlock, 0.5f);
    for (auto _ : state)
    {
        if (envs.env1.isIdle())
        {
            envs.noteOn (1.0f);
            amp.noteOn (1.0f);
        }
        envs.process (left.data(), oscBenchBlock);
        amp.processStereo (left.data(), right.data(), oscBenchBlock);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.SetItemsProcessed (state.iterations() * oscBenchBlock);
}
BENCHMARK (envelopeStagesPerBlock);

} // namespace
