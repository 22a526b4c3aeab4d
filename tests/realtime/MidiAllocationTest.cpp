#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "TempHome.h"
#include "processor/PluginProcessor.h"

#include <optional>
#include <vector>

namespace MidiAllocationTests
{

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int largestBlock = 16384;
constexpr int chunk = ZelnProcessor::maxChunk;
constexpr int key = 60;
constexpr int numNotes = 128;
// The note starts in the first chunk; the flood and then the event that ends the note fill the second.
constexpr int floodStart = chunk;
constexpr int endingAt = 2 * chunk - 1;
// The sequencer's gate closes a quarter into its first step of 12,000 samples (120 bpm), in the flood.
constexpr int sequencerGate = 3000;
constexpr int tail = (int) (2 * sampleRate);   // after the note ends, long enough for its release
constexpr int window = (int) (sampleRate / 10);   // the last 100 ms of that, measured
constexpr float silence = 1.0e-4f;
constexpr float heard = 0.01f;

struct Flood
{
    const char* name;
    int events;
    bool noteOffs;   // else mod-wheel moves
};

// How the held note ends: the events before the flood, then the one after it. Without one after,
// the note sequencer plays the note and its gate ends it.
struct Ending
{
    const char* name;
    std::vector<std::pair<int, juce::MidiMessage>> before;
    std::optional<juce::MidiMessage> after;
};

struct Outcome
{
    float peakHeld = 0.0f;   // the first chunk, while the note is held
    float peakLate = 0.0f;   // the last 100 ms of the two seconds after it ends
    int sounding = 0;
    long heapCalls = 0;
};

// The host block that holds the flood, with the flood at its samples there: built once for every
// case that uses it, as JUCE adds each event by a search from the buffer's start.
juce::MidiBuffer floodBlock (const Flood& flood, int hostBlock)
{
    juce::MidiBuffer block;
    block.ensureSize ((size_t) flood.events * 16 + 1024);
    const int offset = floodStart % hostBlock;
    for (int e = 0; e < flood.events; ++e)
    {
        const int at = offset + (int) ((long) e * chunk / flood.events);
        // Note-offs of every key on every channel but the held one.
        const int channel = 1 + e % 16;
        const int note = (e / 16) % (numNotes - 1);
        if (flood.noteOffs)
            block.addEvent (juce::MidiMessage::noteOff (channel, channel == 1 && note >= key ? note + 1 : note), at);
        else
            block.addEvent (juce::MidiMessage::controllerEvent (1, 1, e % 128), at);
    }
    return block;
}

float peakOf (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, start, length));
    return peak;
}

// A plain sine at a gain of 0.2 and the limiter off, mono off or on: a note is easy to hear,
// and its end to measure.
std::unique_ptr<ZelnProcessor> preparedInstance (bool mono)
{
    auto p = std::make_unique<ZelnProcessor>();
    p->setRateAndBufferSizeDetails (sampleRate, largestBlock);
    p->prepareToPlay (sampleRate, largestBlock);
    auto set = [&p] (const char* id, float normalised) { p->apvts.getParameter (id)->setValueNotifyingHost (normalised); };
    set ("oscShape", 0.0f);
    set ("mag0_exists", 0.0f);
    set ("gain", 0.2f);
    set ("brickwallLimiter", 0.0f);
    set ("monoEnabled", mono ? 1.0f : 0.0f);
    p->monoSpawned = mono;
    return p;
}

// One fresh instance played through the flood in host blocks of the flood block's length.
Outcome play (const Ending& ending, const juce::MidiBuffer& flood, int hostBlock, bool mono)
{
    TempHome home;
    const auto processor = preparedInstance (mono);
    auto& p = *processor;
    if (! ending.after.has_value())
    {
        p.stepSequencer.addNote (key, 0, 1);
        p.stepSequencer.start();
    }

    const int end = (ending.after.has_value() ? endingAt : sequencerGate) + tail;
    juce::AudioBuffer<float> buffer (2, hostBlock);
    Outcome outcome;
    AllocationCounter::reset();
    for (int start = 0; start < end; start += hostBlock)
    {
        const bool flooded = start <= floodStart && floodStart < start + hostBlock;
        juce::MidiBuffer midi (flooded ? flood : juce::MidiBuffer());
        for (const auto& [at, message] : ending.before)
            if (start <= at && at < start + hostBlock)
                midi.addEvent (message, at - start);
        if (flooded && ending.after.has_value())
            midi.addEvent (*ending.after, endingAt - start);
        {
            AllocationCounter::Scope counting;
            p.processBlock (buffer, midi);
        }
        if (start < chunk)
            outcome.peakHeld = std::max (outcome.peakHeld, peakOf (buffer, 0, chunk - start));
        const int from = std::max (start, end - window), to = std::min (start + hostBlock, end);
        if (from < to)
            outcome.peakLate = std::max (outcome.peakLate, peakOf (buffer, from - start, to - from));
    }
    outcome.heapCalls = AllocationCounter::allocations() + AllocationCounter::releases();
    for (int v = 0; v < p.synth.getNumVoices(); ++v)
        outcome.sounding += p.synth.getVoice (v)->isVoiceActive() ? 1 : 0;
    return outcome;
}

} // namespace

// A chunk flooded with more MIDI events than its buffers hold still ends every note: what is
// dropped is never a release, and nothing grows on the audio thread, however long the host's
// blocks, with mono off or on. The note-offs that flood past even the room kept for releases
// still end theirs. Before, the release was dropped: 2 s later the output stayed at 0.13 with
// one voice sounding.
TEST (RealTimeMidi, AFloodEndsEveryNoteWithoutAHeapCall)
{
    using M = juce::MidiMessage;
    const auto down = M::noteOn (1, key, (juce::uint8) 100);
    const Ending endings[] = {
        { "the key's note-off", { { 0, down } }, M::noteOff (1, key) },
        { "a note-on of velocity 0", { { 0, down } }, M::noteOn (1, key, (juce::uint8) 0) },
        { "the sustain pedal's release", { { 0, down }, { 10, M::controllerEvent (1, 64, 127) }, { 100, M::noteOff (1, key) } },
          M::controllerEvent (1, 64, 0) },
        { "the sostenuto pedal's release", { { 0, down }, { 10, M::controllerEvent (1, 66, 127) }, { 100, M::noteOff (1, key) } },
          M::controllerEvent (1, 66, 0) },
        { "All Notes Off", { { 0, down } }, M::allNotesOff (1) },
        { "All Sound Off", { { 0, down } }, M::allSoundOff (1) },
        { "the note sequencer's gate", {}, std::nullopt },
    };
    const Flood floods[] = {
        { "7,300 mod-wheel moves", 7300, false },
        { "20,000 mod-wheel moves", 20000, false },
        { "20,000 note-offs", 20000, true },
    };

    for (const auto& flood : floods)
        for (int hostBlock : { chunk, largestBlock })
        {
            const auto block = floodBlock (flood, hostBlock);
            for (const auto& ending : endings)
                for (bool mono : { false, true })
                {
                    SCOPED_TRACE (std::string (ending.name) + " after " + flood.name + ", host blocks of "
                                  + std::to_string (hostBlock) + (mono ? ", mono" : ", poly"));
                    const auto outcome = play (ending, block, hostBlock, mono);
                    EXPECT_GT (outcome.peakHeld, heard);
                    EXPECT_LT (outcome.peakLate, silence);
                    EXPECT_EQ (outcome.sounding, 0);
                    EXPECT_EQ (outcome.heapCalls, 0);
                }
        }
}

// Nothing in the instrument reads a SysEx message, however long: a GS reset's 11 bytes or a
// dump of thousands among notes make no heap call, mono off or on, and the notes around them
// play. Before, 7 heap calls for each SysEx.
TEST (RealTimeMidi, SysExAmongNotesMakesNoHeapCall)
{
    const std::vector<juce::uint8> gsReset { 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7f, 0x00, 0x41 };
    const std::vector<juce::uint8> dump (4096, 0x11);
    for (const auto* body : { &gsReset, &dump })
        for (bool mono : { false, true })
        {
            SCOPED_TRACE (std::to_string (body->size() + 2) + "-byte SysEx" + (mono ? ", mono" : ", poly"));
            TempHome home;
            const auto processor = preparedInstance (mono);
            auto& p = *processor;

            const auto sysEx = juce::MidiMessage::createSysExMessage (body->data(), (int) body->size());
            juce::MidiBuffer midi;
            midi.ensureSize (8192);
            juce::AudioBuffer<float> buffer (2, chunk);
            float peak = 0.0f;
            AllocationCounter::reset();
            for (int block = 0; block < 4; ++block)
            {
                midi.clear();
                midi.addEvent (sysEx, 0);
                midi.addEvent (juce::MidiMessage::noteOn (1, key + block, (juce::uint8) 100), 1);
                midi.addEvent (sysEx, 100);
                midi.addEvent (juce::MidiMessage::noteOff (1, key + block), 1000);
                {
                    AllocationCounter::Scope counting;
                    p.processBlock (buffer, midi);
                }
                peak = std::max (peak, peakOf (buffer, 0, chunk));
            }
            EXPECT_EQ (AllocationCounter::allocations(), 0);
            EXPECT_EQ (AllocationCounter::releases(), 0);
            EXPECT_GT (peak, heard);
        }
}

} // namespace MidiAllocationTests
