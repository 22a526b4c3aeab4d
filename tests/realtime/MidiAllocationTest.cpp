#include <gtest/gtest.h>
#include "AllocationCounter.h"
#include "TempHome.h"
#include "processor/PluginProcessor.h"

#include <vector>

namespace MidiAllocationTests
{

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int largestBlock = 16384;
constexpr int chunk = ZelnProcessor::maxChunk;
constexpr int key = 60;
constexpr float heard = 0.01f;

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

} // namespace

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
