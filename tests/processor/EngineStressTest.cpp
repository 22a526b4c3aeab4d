#include <gtest/gtest.h>
#include "TempHome.h"
#include "engine/BufferOscillator.h"
#include "processor/PluginProcessor.h"
#include "support/HostTransport.h"
#include "support/Progress.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <cmath>
#include <string>
#include <thread>

namespace EngineStressTests
{

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int largestBlock = 4096;
constexpr int audioSeconds = 10;
// However the two threads share the machine, the audio plays on until the editor has done this much.
constexpr int minimumEdits = 200, minimumRestores = 2;
// Host block sizes, from a single sample to more than one of the loop's own chunks.
constexpr int blockSizes[] = { 256, 64, 1, 512, 1024, 2049, 128, 700 };

void setPlain (ZelnProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Travelling grouped magnets under the physics, a swept filter, the effects, an LFO on a
// target, the note sequencer, display frames with a wave follower and the scope.
void setUpPatch (ZelnProcessor& p)
{
    for (int m = 0; m < 4; ++m)
    {
        const auto n = juce::String (m);
        setPlain (p, "mag" + n + "_exists", 1.0f);
        setPlain (p, "mag" + n + "_cluster", (float) (m % 3) - 1.0f);
        setPlain (p, "mag" + n + "_speedLR", 1.0f);
        setPlain (p, "magSpeed" + n, m % 2 == 0 ? 0.3f : -0.5f);
        setPlain (p, "magLeftRight" + n, -0.6f + 0.4f * (float) m);
        setPlain (p, "magFx" + n, 0.4f);
        setPlain (p, "mag" + n + "_distortType", (float) (3 * m));
    }
    setPlain (p, "magDelay1", 0.05f);
    setPlain (p, "magFeedback1", 0.5f);
    setPlain (p, "actionEnabled", 1.0f);
    setPlain (p, "attraction", 0.3f);
    setPlain (p, "filterCutoff", 0.5f);
    setPlain (p, "filterReso", 0.4f);
    setPlain (p, "pfCycleSkip", 0.3f);
    setPlain (p, "lfo1Depth", 1.0f);
    setPlain (p, "pan12", 0.4f);
    setPlain (p, "delayMix", 0.3f);
    setPlain (p, "reverbMix", 0.3f);
    p.router.addMapping (2, ParamCache::slotForId ("filterCutoff"), 0.4f);

    for (auto* id : { "chorusEnabled", "delayEnabled", "reverbEnabled", "tanhCompEnabled" })
        setPlain (p, id, 1.0f);
    for (int step = 0; step < 16; step += 4)
        p.stepSequencer.addNote (55 + step, step, 2);
    p.stepSequencer.start();
    p.requestWaveFollower (0, true);
    p.scopeOn = true;
}

juce::MemoryBlock stateChunk (ZelnProcessor& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return chunk;
}

} // namespace

// The editor and the host change everything they can while the audio thread renders ten
// seconds of notes and automation: magnets dragged, the effect order rewritten, the note
// pattern edited, the voice limit changed, mappings added and removed, the oscillator shape
// switched and whole states restored. Nothing crashes and every sample is finite; under
// ThreadSanitizer (scripts/tsan.sh) no hand-over between the two threads races.
TEST (EngineStress, EditsFromEveryDirectionWhileAudioRuns)
{
    TempHome home;
    testsupport::HostTransport host;
    auto processor = std::make_unique<ZelnProcessor>();
    auto& p = *processor;
    p.setRateAndBufferSizeDetails (sampleRate, largestBlock);
    p.prepareToPlay (sampleRate, largestBlock);
    p.setPlayHead (&host);
    host.play();

    // Two states to switch between: the bare instrument and the full patch.
    const auto bareState = stateChunk (p);
    setUpPatch (p);
    const auto patchState = stateChunk (p);

    // The block loop re-aims the meter's voice statistics while its report is read here.
    p.cpuMeter.profilingEnabled = true;
    for (auto* s : { &p.cpuMeter.profLfo, &p.cpuMeter.profLfoInt, &p.cpuMeter.profVoice, &p.cpuMeter.profMagnet })
        *s = true;

    std::atomic<bool> audioDone { false }, editorDone { false };
    testsupport::ProgressCount audioBlocks;
    std::atomic<long> nonFinite { 0 };
    std::atomic<long> audibleBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, largestBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        juce::Random rng (7);
        const char* automated[] = { "filterCutoff", "magForce1", "lfo1Speed", "delayMix", "pan12", "gain" };

        for (long rendered = 0, block = 0; rendered < audioSeconds * (long) sampleRate || ! editorDone.load(); ++block)
        {
            const int n = blockSizes[block % (long) std::size (blockSizes)];
            buffer.setSize (2, n, false, false, true);
            midi.clear();
            if (block % 40 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + rng.nextInt (24), (juce::uint8) 110), 0);
            if (block % 40 == 25)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), n / 2);
            midi.addEvent (juce::MidiMessage::pitchWheel (1, rng.nextInt (16384)), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, rng.nextInt (128)), n - 1);

            // A host applies its automation on the audio thread, before the block.
            p.apvts.getParameter (automated[block % (long) std::size (automated)])->setValue (rng.nextFloat());

            // As the plug-in wrapper does: the callback lock held, silence while suspended. A
            // restore suspends the instance for a while (long under a sanitizer): those blocks
            // do not count towards the ten seconds.
            bool suspended;
            {
                const juce::ScopedLock lock (p.getCallbackLock());
                suspended = p.isSuspended();
                if (suspended)
                    buffer.clear();
                else
                    p.processBlock (buffer, midi);
            }
            if (suspended)
            {
                std::this_thread::sleep_for (std::chrono::microseconds (200));
                continue;
            }

            bool loud = false;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float v = buffer.getSample (ch, i);
                    if (! std::isfinite (v))
                        nonFinite.fetch_add (1);
                    loud = loud || std::abs (v) > 1.0e-4f;
                }
            audibleBlocks.fetch_add (loud ? 1 : 0);
            host.advance (n, sampleRate);
            rendered += n;
            audioBlocks.add();

            // A host's audio thread waits for its next period; here about ten times real time.
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        audioDone = true;
    });

    // The message thread: the editor's and the host's side.
    const std::string orders[] = { "FCDRZ3G", "GDRC", "RDC", "CDRF3GZ" };
    const char* targets[] = { "filterCutoff", "magForce0", "pfCutoff", "delayFeedback", "pan12", "gain" };
    juce::Random rng (3);
    int edits = 0, restores = 0, lastRestoreBlock = 0, reports = 0;
    while (! audioDone.load())
    {
        // Each edit meets a block of its own.
        const int seenBlocks = audioBlocks.get();
        if (! testsupport::waitUntil ([&] { return audioBlocks.get() > seenBlocks || audioDone.load(); }, "block"))
            editorDone = true;

        auto& magnet = p.magnets[(size_t) (edits % 4)];
        magnet.heldByMouse = edits % 5 != 4;
        magnet.x = rng.nextFloat();
        magnet.y = rng.nextFloat();

        if (edits % 7 == 0)
        {
            const auto& order = orders[(size_t) (edits / 7) % std::size (orders)];
            const std::vector<int> indices (order.size(), 0);
            p.setRackSound (RackSound::fromOrder (order.data(), indices.data(), (int) order.size()));
        }
        if (edits % 3 == 0)
            p.stepSequencer.addNote (48 + rng.nextInt (24), rng.nextInt (16), 1 + rng.nextInt (3));
        if (edits % 3 == 1 && p.stepSequencer.getNoteCount() > 6)
            p.stepSequencer.removeNote (rng.nextInt (p.stepSequencer.getNoteCount()));
        if (edits % 11 == 0)
        {
            p.voiceLimit = 2 + rng.nextInt (63);
            p.synth.requestVoiceLimitApply();
        }
        const int source = rng.nextInt (ModulationRouter::numSources);
        const int slot = ParamCache::slotForId (targets[rng.nextInt ((int) std::size (targets))]);
        if (edits % 2 == 0)
            p.router.addMapping (source, slot, rng.nextFloat() - 0.5f);
        else
            p.router.removeMapping (source, slot);
        if (edits % 13 == 0)
            p.setOscillatorShape ((BufferOscillator::Shape) (1 + rng.nextInt (8)));
        p.displayFrameRequest = true;
        if (edits % 10 == 0)
            reports += p.cpuMeter.buildReport().contains ("Oscillator: ") ? 1 : 0;

        // A whole state now and then, as a host loads a session or the editor a preset.
        if (audioBlocks.get() - lastRestoreBlock >= 250)
        {
            const auto& chunk = restores % 2 == 0 ? bareState : patchState;
            p.setStateInformation (chunk.getData(), (int) chunk.getSize());
            setUpPatch (p);
            lastRestoreBlock = audioBlocks.get();
            ++restores;
        }

        ++edits;
        if (edits >= minimumEdits && restores >= minimumRestores)
            editorDone = true;
    }
    audio.join();

    std::cout << "blocks " << audioBlocks.get() << " edits " << edits << " restores " << restores
              << " reports " << reports << std::endl;
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GE (restores, 2);
    EXPECT_GT (edits, 100);
    EXPECT_GT (reports, 10);
    EXPECT_GT (audibleBlocks.load(), audioBlocks.get() / 4);
}

} // namespace EngineStressTests
