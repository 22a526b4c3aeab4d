#include <benchmark/benchmark.h>

#include "processor/PluginProcessor.h"

#include <cstdlib>
#include <memory>

namespace
{
constexpr double voiceBenchRate = 48000.0;
constexpr int voiceBenchBlock = 512;
constexpr int benchNote = 60;

// The processor reads per-user files at construction; an empty home keeps runs alike.
void useEmptyHome()
{
    static const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getNonexistentChildFile ("zeln-bench-home", "", false);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

// Voices that sound a held sine note as unison copies; false when not every voice started.
bool startUnisonNote (ZelnProcessor& processor, int numVoices, juce::AudioBuffer<float>& buffer)
{
    auto& synth = processor.synth;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        synth.getSynthVoice (i)->setOscillatorShape (BufferOscillator::sine, &processor.flags.subFullQuality);
    synth.unisonCount = numVoices;
    synth.unisonDetune = 0.1f;
    synth.unisonSpread = 0.5f;

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, benchNote, (juce::uint8) 100), 0);
    synth.renderBlock (buffer, midi, 0, voiceBenchBlock);

    int sounding = 0;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        sounding += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
    return sounding == numVoices;
}

// The voices' pitch glides all the time: each block starts it an octave below the note again.
void restartGlides (Synth& synth)
{
    for (int i = 1; i < synth.getNumVoices(); ++i)
        if (auto* v = synth.getSynthVoice (i); v->isVoiceActive())
        {
            v->glideOn = true;
            v->glideTime = 1.0f;
            v->currentHz = 0.5 * v->targetHz;
        }
}

// Argument: the number of sounding voices, all unison copies of one held sine note, gliding
// or not. The "voice_seconds" counter is the render time per second of one voice's audio.
void renderVoices (benchmark::State& state, bool gliding)
{
    useEmptyHome();
    const int numVoices = (int) state.range (0);
    auto processor = std::make_unique<ZelnProcessor>();
    processor->prepareToPlay (voiceBenchRate, voiceBenchBlock);
    auto& synth = processor->synth;

    juce::AudioBuffer<float> buffer (2, voiceBenchBlock);
    if (! startUnisonNote (*processor, numVoices, buffer))
        state.SkipWithError ("not every voice started");

    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.clear();
        if (gliding)
            restartGlides (synth);
        synth.applyPendingRequests();
        synth.checkOctVoiceSpawn();
        synth.renderBlock (buffer, midi, 0, voiceBenchBlock);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double voiceSeconds = (double) state.iterations() * numVoices * voiceBenchBlock / voiceBenchRate;
    state.counters["voice_seconds"] = benchmark::Counter (voiceSeconds, benchmark::Counter::kIsRate
                                                                          | benchmark::Counter::kInvert);
    state.SetItemsProcessed (state.iterations() * numVoices * voiceBenchBlock);
}

void voicesRender (benchmark::State& state) { renderVoices (state, false); }
void voicesGlide (benchmark::State& state) { renderVoices (state, true); }
BENCHMARK (voicesRender)->Arg (8)->Arg (32)->Arg (63)->Unit (benchmark::kMicrosecond);
BENCHMARK (voicesGlide)->Arg (8)->Arg (32)->Arg (63)->Unit (benchmark::kMicrosecond);
} // namespace
