/*
 * Drives a real processor block by block through requestEngineReset. The fixture prepares one
 * instance, and playChord both starts notes and renders a block. One test steps through request,
 * silence and recovery on a single thread; the other raises requests while a second thread keeps
 * rendering chords, then checks the silence count that both sides change.
 */
#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/PluginProcessor.h"
#include "support/Progress.h"

#include <memory>

namespace EngineResetTests
{

// The engine reset that "Load Init" asks for: the message thread only raises requests,
// the audio thread resets voices, effects and LFOs at its next block, in silence.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

class EngineReset : public ::testing::Test
{
protected:
    EngineReset()
    {
        p->setRateAndBufferSizeDetails (rate, blockSize);
        p->prepareToPlay (rate, blockSize);
    }

    int activeVoices() const
    {
        int n = 0;
        for (int i = 0; i < p->synth.getNumVoices(); ++i)
            n += p->synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return n;
    }

    void playChord (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer notes;
        for (int note : { 48, 55, 60, 64 })
            notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        p->processBlock (buffer, notes);
    }

    // Declared before p, so it is constructed first and destroyed last, and the processor lives
    // entirely within it.
    TempHome home;
    std::unique_ptr<ZelnProcessor> p = std::make_unique<ZelnProcessor>();
};
} // namespace

TEST_F (EngineReset, TheNextBlocksAreSilentAndCarryOutTheResets)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    playChord (buffer);
    const int sounding = activeVoices();
    ASSERT_GT (sounding, 0);
    ASSERT_TRUE (p->router.addMapping (1, 30, 0.5f));
    p->magPosMods[2].slots[1].active = true;
    p->magPosMods[2].slots[1].source = 1;

    p->requestEngineReset();
    // No block has run since the request, so the voices still sound, while the mapping and the
    // modulation slot are already cleared when the call returns.
    EXPECT_EQ (activeVoices(), sounding);
    EXPECT_EQ (p->router.getMappingCount (30), 0);
    EXPECT_FALSE (p->magPosMods[2].slots[1].active.load());
    EXPECT_EQ (p->magPosMods[2].slots[1].source.load(), -1);

    juce::MidiBuffer none;
    for (int b = 0; b < ZelnProcessor::restoreSilentBlocks; ++b)
    {
        buffer.applyGain (0.0f);
        // A full-scale sample in the input: a block that returned without clearing its buffer
        // would show a magnitude of 1 instead of 0.
        buffer.setSample (0, 0, 1.0f);
        p->processBlock (buffer, none);
        EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f) << b;
        EXPECT_EQ (activeVoices(), 0) << b;
    }
    EXPECT_EQ (p->silentBlocks.load(), 0);
    EXPECT_EQ (p->restoreRequests.peek(), 0u);

    // Then the instance plays again.
    playChord (buffer);
    EXPECT_GT (activeVoices(), 0);
}

TEST_F (EngineReset, RequestsWhileAudioRunsNeverLeaveTheSilenceCountWrong)
{
    testsupport::RoundThread audio ([this, own = juce::AudioBuffer<float> (2, blockSize)]() mutable { playChord (own); });

    constexpr int resets = 50;
    for (int r = 0; r < resets; ++r)
    {
        ASSERT_TRUE (audio.waitForMore());   // each request meets a block of its own
        p->requestEngineReset();
    }
    audio.stop();

    // Read only after the audio has stopped. How many silent blocks followed the last request
    // varies from run to run, so any count from 0 to restoreSilentBlocks is right; a negative one
    // would mean counting down past the end.
    const int left = p->silentBlocks.load();
    EXPECT_GE (left, 0);
    EXPECT_LE (left, ZelnProcessor::restoreSilentBlocks);
}

} // namespace EngineResetTests
