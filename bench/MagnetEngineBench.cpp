/*
 * Times the magnet engines apart from the rest of a voice. An EngineSet takes the magnet records,
 * router, parameter cache and flags from one processor and binds standalone engines to them. The
 * first two benchmarks set raw parameters and flags, then feed each engine its own pre-rendered
 * block over and over. Engines follow the display engine's position tracks only once followTracks
 * has bound them, and the display engine then has to move before they process a block. The last
 * benchmark builds no voice engines and times that motion alone.
 */
#include <benchmark/benchmark.h>

#include "engine/MagnetEngine.h"
#include "engine/SynthVoice.h"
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

// A processor's magnet records and one engine per voice over its own saw oscillator, with
// one rendered oscillator block per voice so that only the engine is timed.
struct EngineSet
{
    EngineSet (int numVoices, int numActive)
    {
        processor = std::make_unique<ZelnProcessor>();
        processor->prepareToPlay (benchRate, blockSize);
        for (int m = 0; m < MagnetEngine::numMagnets; ++m)
        {
            auto& record = processor->magnets[(size_t) m];
            record.exists = m < numActive;
            // Places the magnets at the centres of equal slices of the cycle: with eight magnets x
            // is 0.0625, 0.1875 and so on up to 0.9375. Records that do not exist get a place too,
            // so the number of active magnets changes nothing but the exists flags.
            record.x = (m + 0.5f) / MagnetEngine::numMagnets;
            record.y = 0.3f;
            record.fxType = 10;
        }

        for (int v = 0; v < numVoices; ++v)
        {
            auto osc = std::make_unique<BufferOscillator>();
            osc->prepare (benchRate);
            osc->fillShape (BufferOscillator::saw);
            // Each voice is 1% of the base frequency above the one before, so the engines do not
            // all run the same cycle length: voice 0 has 220 Hz, voice 1 222.2 Hz and voice 31
            // 288.2 Hz.
            osc->setFrequency (benchFrequency * (1.0f + 0.01f * (float) v));

            auto engine = std::make_unique<MagnetEngine>();
            MagnetEngine::Bindings b;
            b.oscillator = osc.get();
            b.magnets = processor->magnets.data();
            b.posMods = processor->magPosMods.data();
            b.router = &processor->router;
            b.currentSampleOut = &processor->router.currentSample;
            b.paramCache = &processor->paramCache;
            // The flags are bound by address, not by value, because the benchmarks set some of
            // them only after this constructor has built the engines.
            b.hardWall = &processor->flags.hardWall;
            b.sameForm = &processor->flags.sameForm;
            b.zoomOutRepeat = &processor->flags.zoomOutRepeat;
            b.delayFeedbackLoop = &processor->flags.delayFeedbackLoop;
            b.phaseDelayFull = &processor->flags.phaseDelayFull;
            b.octaveMode12 = &processor->flags.octaveMode12;
            b.octaveNegativeFM = &processor->flags.octNegFM;
            engine->bind (b);
            engine->prepare (benchRate, blockSize);
            // Taken from the oscillator so that the engine's cycle length matches the input
            // rendered below.
            engine->setFrequency (osc->frequency);
            engine->noteOn (1.0f);

            // Rendered once and replayed in every iteration. At 220 Hz a cycle is about 218
            // samples, so 512 samples hold about 2.35 cycles and the waveform jumps where one
            // replay meets the next.
            std::vector<float> input ((size_t) blockSize);
            for (auto& s : input)
                s = osc->nextSample();
            // Moving a unique_ptr hands over ownership but leaves the object where it is, so the
            // oscillator address bound above stays valid, also when the vector grows.
            inputs.push_back (std::move (input));
            oscillators.push_back (std::move (osc));
            engines.push_back (std::move (engine));
        }
    }

    // Stores a plain value straight into the parameter's atomic, with no 0 to 1 conversion and no
    // listener call. The id must exist, since getRawParameterValue returns null for an unknown
    // one.
    void setRaw (const juce::String& id, float value) { processor->apvts.getRawParameterValue (id)->store (value); }

    // Belongs to voice 0 of the processor's own synth and is not one of the engines below, so it
    // is there even when numVoices is 0.
    MagnetEngine& displayEngine() { return *processor->synth.getSynthVoice (0)->magnetEngine; }

    // Every engine follows the display engine's position tracks, as the voices do.
    void followTracks()
    {
        auto& display = displayEngine();
        for (auto& engine : engines)
        {
            // Starts from a copy of the current bindings, so that binding again changes the two
            // tracks and keeps every other pointer.
            auto b = engine->getBindings();
            b.positionXTrack = display.getPositionX();
            b.positionYTrack = display.getPositionY();
            engine->bind (b);
        }
    }

    // Declared first and so destroyed last: the engines hold pointers into the processor and the
    // oscillators, and members are destroyed in reverse order.
    std::unique_ptr<ZelnProcessor> processor;
    std::vector<std::unique_ptr<BufferOscillator>> oscillators;
    std::vector<std::unique_ptr<MagnetEngine>> engines;
    std::vector<std::vector<float>> inputs;
};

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

    EngineSet set (numVoices, numActive);
    // The one difference between the last two kinds of copies; echoesAndMirror and
    // freshEchoesAndMirror use the same delay, feedback and phase amounts.
    set.processor->flags.phaseDelayFull = copies == freshEchoesAndMirror;
    for (int m = 0; m < MagnetEngine::numMagnets; ++m)
    {
        const auto n = juce::String (m);
        // The effect type is fixed in EngineSet, so the effect is switched through its amount.
        set.setRaw ("magFx" + n, effectOn ? 0.6f : 0.0f);
        set.setRaw ("magDelay" + n, echoOn ? 0.05f : 0.0f);
        set.setRaw ("magFeedback" + n, echoOn ? 0.6f : 0.0f);
        set.setRaw ("magPhase" + n, mirrorOn ? 0.3f : 0.0f);
    }

    std::vector<float> block ((size_t) blockSize);
    for (auto _ : state)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            // The engine is handed the buffer itself, so the input is copied in again before each
            // call. This copy is part of the measured time.
            std::copy (set.inputs[(size_t) v].begin(), set.inputs[(size_t) v].end(), block.begin());
            set.engines[(size_t) v]->process (block.data(), blockSize);
            benchmark::DoNotOptimize (block.data());
        }
    }

    // An item is one sample of one voice: 32 voices make 16,384 items per iteration, which keeps
    // the rates comparable between voice counts.
    state.SetItemsProcessed (state.iterations() * numVoices * blockSize);
}

// The stereo pair: what each voice's engine costs through processStereo, against process alone.
enum StereoMode { monoPath, plainStereo, panOscWithHeads, groupsLeftRight, inlineOctaves };

// Arguments: voices, active magnets (half in each group where groups are used), stereo mode,
// magnets travelling (the display engine moves them every block and the voices follow the tracks).
void magnetEngineStereo (benchmark::State& state)
{
    const int numVoices = (int) state.range (0);
    const int numActive = (int) state.range (1);
    const auto mode = (StereoMode) state.range (2);
    const bool travelling = state.range (3) != 0;

    EngineSet set (numVoices, numActive);
    const bool grouped = mode == groupsLeftRight || mode == inlineOctaves;
    for (int m = 0; m < MagnetEngine::numMagnets; ++m)
    {
        // Even magnets go to group 0 and odd ones to group 1, so two active magnets give one per
        // group and eight give four.
        set.processor->magnets[(size_t) m].group = grouped ? m % 2 : -1;
        // Spreads the magnets from -0.875 to 0.875 in steps of 0.25. With two active magnets, both
        // values are negative: -0.875 and -0.625.
        set.setRaw ("magLeftRight" + juce::String (m), (m + 0.5f) / MagnetEngine::numMagnets * 2.0f - 1.0f);
        set.setRaw ("magSpeed" + juce::String (m), travelling ? 0.3f + 0.05f * (float) m : 0.0f);
    }
    // monoPath and plainStereo leave all of these at zero and share every other setting, so the
    // gap between them is the cost of calling processStereo instead of process.
    set.setRaw ("pan12", mode == panOscWithHeads ? 0.7f : (mode == groupsLeftRight ? 0.6f : 0.0f));
    set.setRaw ("pan12Detune", mode == panOscWithHeads ? 0.5f : 0.0f);
    set.setRaw ("panSplit", mode == inlineOctaves ? 0.5f : 0.0f);
    set.setRaw ("oct2Up", mode == inlineOctaves ? 0.5f : 0.0f);
    set.processor->flags.octaveMode12 = mode == inlineOctaves;
    for (auto& engine : set.engines)
        engine->anyLayer = mode == panOscWithHeads;     // the heads run on layer voices

    auto& display = set.displayEngine();
    if (travelling)
        set.followTracks();

    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    for (auto _ : state)
    {
        // Runs once per block, before any voice, so that all voices read the tracks of the current
        // block. Its cost is shared by all voices in the result.
        if (travelling)
            display.updatePosition (blockSize, false);
        for (int v = 0; v < numVoices; ++v)
        {
            // Only the left buffer carries input; the right one is never refilled and keeps what
            // the previous call left in it.
            std::copy (set.inputs[(size_t) v].begin(), set.inputs[(size_t) v].end(), left.begin());
            if (mode == monoPath)
                set.engines[(size_t) v]->process (left.data(), blockSize);
            else
                set.engines[(size_t) v]->processStereo (left.data(), right.data(), blockSize);
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
    }

    state.SetItemsProcessed (state.iterations() * numVoices * blockSize);
}

// The display engine's motion for one block: eight travelling magnets, with the physics
// velocity and the Action sources, and with position modulation on every magnet.
void magnetMotionBlock (benchmark::State& state)
{
    const bool actionOn = state.range (0) != 0;
    const bool modulated = state.range (1) != 0;

    // No voice engines are needed, as the loop uses just the processor's records and its display
    // engine.
    EngineSet set (0, MagnetEngine::numMagnets);
    for (int m = 0; m < MagnetEngine::numMagnets; ++m)
    {
        set.setRaw ("magSpeed" + juce::String (m), 0.3f + 0.05f * (float) m);
        set.processor->magnets[(size_t) m].speedDU = m % 2 == 0;
        auto& slot = set.processor->magPosMods[(size_t) m].slots[0];
        // Reads source 2, whose buffer is filled with a constant 0.5 below. The slot is set up in
        // both cases and only its active flag follows the argument.
        slot.source = 2;
        slot.endX = 0.2f;
        slot.endY = 0.1f;
        slot.active = modulated;
    }
    set.processor->router.sourceBuffers[2].fill (0.5f);

    Action action;
    auto& display = set.displayEngine();
    display.actionReach = 0.3f;
    display.actionSlew = 0.001f;
    for (auto _ : state)
    {
        // Works on the magnet records before the display engine moves for the same block, and
        // counts towards the measured time.
        if (actionOn)
            action.simulate (set.processor->magnets.data(), MagnetEngine::numMagnets, 0.3f, 0.2f, 0.09f);
        display.updatePosition (blockSize, actionOn);
        benchmark::DoNotOptimize (display.getPositionX());
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

} // namespace

BENCHMARK (magnetEngineBlock)
    ->ArgsProduct ({ { 8, 32 }, { 1, 8 }, { 0, 1 }, { noCopies, echoes, mirror, echoesAndMirror, freshEchoesAndMirror } })
    ->ArgNames ({ "voices", "magnets", "fx", "copies" })
    ->Unit (benchmark::kMicrosecond);

// Makes 20 runs: two magnet counts, five stereo modes, travelling or not. The mode appears in the
// run's name as its enum number, so stereo:4 is inlineOctaves.
BENCHMARK (magnetEngineStereo)
    ->ArgsProduct ({ { 64 }, { 2, 8 }, { monoPath, plainStereo, panOscWithHeads, groupsLeftRight, inlineOctaves }, { 0, 1 } })
    ->ArgNames ({ "voices", "magnets", "stereo", "travelling" })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (magnetMotionBlock)
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 } })
    ->ArgNames ({ "action", "posmod" })
    ->Unit (benchmark::kMicrosecond);
