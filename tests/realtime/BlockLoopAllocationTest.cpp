#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "TempHome.h"
#include "processor/PluginProcessor.h"

#include <functional>

namespace BlockLoopAllocationTests
{

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int largestBlock = 8192;
// Host block sizes from a single sample to several of the loop's own chunks.
constexpr int hostBlockSizes[] = { 1, 64, 2048, 2049, 8192 };
constexpr int blocksPerPath = 60;

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// One instance played the way a host plays it: every block's parameter changes
// arrive through the parameters' host path on the audio thread, just before
// processBlock, and are counted with it.
class RealTime : public ::testing::Test
{
protected:
    struct Path
    {
        const char* name;
        std::function<void()> prepare;                    // message thread, between blocks
        std::function<void (int block, juce::MidiBuffer&, int numSamples)> play;   // audio thread
        int channels = 2;                                 // what the host's output bus holds
        int blockSize = 0;                                // 0: the sizes above in turn
        bool bypassedStretches = false;                   // every other stretch of five blocks bypassed
    };

    void SetUp() override
    {
        processor = std::make_unique<ZelnProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, largestBlock);
        processor->prepareToPlay (sampleRate, largestBlock);
        buffer.setSize (2, largestBlock);
        midi.ensureSize (4096);
    }

    ZelnProcessor& p() { return *processor; }

    // What a host's wrapper does with an automation point.
    void automate (const char* id, float normalised)
    {
        auto* parameter = p().apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (normalised);
    }

    void automateShape (int shape) { automate ("oscShape", (float) (shape - 1) / 7.0f); }

    // Runs one path's blocks and reports every heap call made on the audio thread.
    void run (const Path& path)
    {
        SCOPED_TRACE (path.name);
        if (path.prepare)
            path.prepare();

        juce::Random rng (11);
        AllocationCounter::reset();
        for (int block = 0; block < blocksPerPath; ++block)
        {
            const int n = path.blockSize > 0 ? path.blockSize : hostBlockSizes[block % (int) std::size (hostBlockSizes)];
            buffer.setSize (path.channels, n, false, false, true);
            midi.clear();
            midi.addEvent (juce::MidiMessage::pitchWheel (1, rng.nextInt (16384)), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, rng.nextInt (128)), n / 2);

            {
                AllocationCounter::Scope counting;
                path.play (block, midi, n);
                if (path.bypassedStretches && (block / 5) % 2 == 1)
                    p().processBlockBypassed (buffer, midi);
                else
                    p().processBlock (buffer, midi);
            }
            ASSERT_TRUE (allFinite (buffer)) << "block " << block;
        }
        EXPECT_EQ (AllocationCounter::allocations(), 0) << path.name;
        EXPECT_EQ (AllocationCounter::releases(), 0) << path.name;
    }

    static void noteOn (juce::MidiBuffer& m, int note, int position = 0)
    {
        m.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), position);
    }

    static void noteOff (juce::MidiBuffer& m, int note, int position = 0)
    {
        m.addEvent (juce::MidiMessage::noteOff (1, note), position);
    }

    TempHome home;
    std::unique_ptr<ZelnProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

} // namespace

// The audio thread never touches the heap, on any path a host can drive it through.
TEST_F (RealTime, ProcessBlockMakesNoHeapCallOnAnyPath)
{
    // Modulation that makes the loop read entries per sample, sustain among them.
    p().router.addMapping (2, ParamCache::slotForId ("sustain"), 0.5f);
    p().router.addMapping (2, ParamCache::slotForId ("filterCutoff"), 0.5f);
    p().router.addMapping (12, ParamCache::slotForId ("gain"), 0.5f);
    p().router.addMapping (2, ParamCache::slotForId ("magMacroForce"), 0.5f);
    p().extraOscSpawned = true;
    p().requestWaveFollower (0, true);
    p().requestWaveFollower (1, true);
    p().scopeOn = true;

    auto notesComingAndGoing = [] (int block, juce::MidiBuffer& m, int)
    {
        if (block % 6 == 0)
            noteOn (m, 60 + block % 5);
        if (block % 6 == 3)
            noteOff (m, 60 + (block - 3) % 5);
    };

    const Path paths[] = {
        { "held notes through sustain changes", nullptr,
          [this] (int block, juce::MidiBuffer& m, int)
          {
              if (block == 0)
                  noteOn (m, 60);
              automate ("sustain", 0.2f + 0.01f * (float) block);
              automate ("sustain2", 0.9f - 0.01f * (float) block);
              automate ("lfo1Depth", 1.0f);
          } },

        { "every oscillator shape, noise included", nullptr,
          [this] (int block, juce::MidiBuffer& m, int)
          {
              automateShape (1 + block % 8);
              if (block % 8 == 0)
                  noteOn (m, 48 + block % 12);
              if (block % 8 == 5)
                  noteOff (m, 48 + (block - 5) % 12);
          } },

        { "mono on and off", [this] { p().monoSpawned = true; },
          [this] (int block, juce::MidiBuffer& m, int n)
          {
              automate ("monoEnabled", (block / 10) % 2 == 0 ? 1.0f : 0.0f);
              automate ("monoRetrigger", (block / 20) % 2 == 0 ? 0.0f : 1.0f);
              automate ("glideTime", 0.3f);
              // The module leaves the rack and comes back; now and then the host ends every note.
              p().monoSpawned = (block / 15) % 2 == 0;
              noteOn (m, 50 + block % 7, n > 1 ? 1 : 0);
              if (block % 3 == 2)
                  noteOff (m, 50 + (block - 1) % 7);
              if (block % 25 == 24)
                  m.addEvent (juce::MidiMessage::allNotesOff (1), 0);
          } },

        { "looper recording", [this] { p().looperRecording = true; },
          [this] (int block, juce::MidiBuffer& m, int)
          {
              automate ("mag0_exists", 1.0f);
              automate ("magLeftRight0", 0.5f + 0.4f * std::sin ((float) block));
              if (block == 0)
                  noteOn (m, 57);
          } },

        { "looper playback",
          [this]
          {
              // The editor's capture: recording stops and magnet 0's positions play back.
              p().looperRecording = false;
              p().looperFrozenWriteHead = p().looperWriteHead();
              p().looperCaptured = true;
              p().looperMagRec[0] = true;
              p().looperRecSpeed[0] = 0.5f;
          },
          [this] (int block, juce::MidiBuffer& m, int)
          {
              // Camera clicks and arrows reach the block as requests, carried out first thing.
              if (block % 7 == 3)
                  p().requestLooper (block % 2 == 0 ? ZelnProcessor::looperRequestCapture | ZelnProcessor::looperRequestDirection
                                                    : ZelnProcessor::looperRequestOverdub,
                                     { 0.25f, 1.0f, 16, block % 3 == 0 ? -1 : 1 });
              automate ("looperPlaying", 1.0f);
              automate ("looperPingPong", block % 20 < 10 ? 1.0f : 0.0f);
              automate ("looperScrub", block % 30 < 15 ? 0.5f : 0.8f);
              automate ("magSpeed0", 0.7f);
              if (block % 10 == 0)
                  noteOn (m, 62, 0);
          } },

        { "layers and unison", [this] { p().synth.unisonCount = 4; },
          [this] (int block, juce::MidiBuffer& m, int)
          {
              automate ("panSplit", block % 16 < 8 ? 0.9f : 0.2f);
              automate ("splitDetune", 0.7f);
              automate ("oct2Up", 0.8f);
              automate ("pan12Detune", 0.6f);
              automate ("subMix", 0.5f);
              if (block % 6 == 0)
                  noteOn (m, 40 + block % 24);
              if (block % 6 == 4)
                  noteOff (m, 40 + (block - 4) % 24);
          } },

        { "restore and voice-limit requests",
          [this]
          {
              // Both arrive from the message thread; the audio thread carries them out.
              p().restoreFromState (p().getFullState());
              p().voiceLimit = 6;
              p().synth.requestVoiceLimitApply();
          },
          [] (int block, juce::MidiBuffer& m, int)
          {
              if (block % 4 == 0)
                  noteOn (m, 64 + block % 5);
          } },

        { "the host's output bus switched off", nullptr, notesComingAndGoing, 0 },
        { "a mono output bus", nullptr, notesComingAndGoing, 1 },
        // As wide as JUCE's buffers hold channels without the heap, and wider.
        { "a 32-channel output bus, blocks of two chunks", nullptr, notesComingAndGoing, 32, 4096 },
        { "a 40-channel output bus, blocks of two chunks", nullptr, notesComingAndGoing, 40, 4096 },
        { "the host's Bypass on and off", nullptr, notesComingAndGoing, 2, 0, true },
    };

    for (const auto& path : paths)
        run (path);
}

// More events in one chunk than the block's MIDI buffers hold (keys, releases and a controller
// at nearly every sample), with mono off and on, retriggering: what does not fit is dropped rather
// than grown on the audio thread, in host blocks of one chunk and of four. Before, 2 heap calls
// in a host block of one chunk, mono off or on.
TEST_F (RealTime, AFloodOfMidiEventsMakesNoHeapCall)
{
    constexpr int events = 20000;
    p().monoSpawned = true;
    automate ("monoRetrigger", 1.0f);
    for (bool mono : { false, true })
        for (int hostBlock : { 2048, 8192 })
        {
            SCOPED_TRACE (std::string (mono ? "mono on" : "mono off") + ", host blocks of " + std::to_string (hostBlock));
            automate ("monoEnabled", mono ? 1.0f : 0.0f);
            // Built before the count: the host's buffer is its own.
            juce::MidiBuffer flood;
            flood.ensureSize ((size_t) events * 16);
            for (int e = 0; e < events; ++e)
            {
                const int at = (int) ((long) e * hostBlock / events);
                switch (e % 3)
                {
                    case 0:  flood.addEvent (juce::MidiMessage::noteOn (1, 36 + e % 48, (juce::uint8) 100), at); break;
                    case 1:  flood.addEvent (juce::MidiMessage::noteOff (1, 36 + (e - 1) % 48), at); break;
                    default: flood.addEvent (juce::MidiMessage::controllerEvent (1, 1, e % 128), at); break;
                }
            }
            buffer.setSize (2, hostBlock, false, false, true);

            AllocationCounter::reset();
            {
                AllocationCounter::Scope counting;
                p().processBlock (buffer, flood);
            }
            EXPECT_EQ (AllocationCounter::allocations(), 0);
            EXPECT_EQ (AllocationCounter::releases(), 0);
            EXPECT_TRUE (allFinite (buffer));
        }
}

// The guard above is only worth something if the counter sees each kind of heap call.
TEST (AllocationCounter, SeesEveryKindOfHeapCallOnlyInsideAScope)
{
    // Keeps the compiler from pairing up and removing a call and its release.
    auto escape = [] (void* p) { asm volatile ("" : : "g" (p) : "memory"); };

    struct Case { const char* name; std::function<void()> call; long allocations, releases; };
    const Case cases[] = {
        { "operator new", [&] { auto v = std::make_unique<std::vector<float>> (16); escape (v->data()); }, 2, 2 },
        { "malloc", [&] { void* p = std::malloc (8); escape (p); std::free (p); }, 1, 1 },
        { "calloc", [&] { void* p = std::calloc (4, 4); escape (p); std::free (p); }, 1, 1 },
        { "realloc", [&] { void* p = std::malloc (8); escape (p); p = std::realloc (p, 1 << 16); escape (p); std::free (p); }, 2, 1 },
        { "a juce::String", [&] { juce::String s ("built on the audio thread: "); s << 42; escape (&s); }, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AllocationCounter::reset();
        c.call();
        EXPECT_EQ (AllocationCounter::allocations(), 0);
        {
            AllocationCounter::Scope counting;
            c.call();
        }
        EXPECT_GE (AllocationCounter::allocations(), c.allocations);
        EXPECT_GE (AllocationCounter::releases(), c.releases);
    }
}

} // namespace BlockLoopAllocationTests
