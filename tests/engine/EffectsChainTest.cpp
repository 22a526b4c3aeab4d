#include <gtest/gtest.h>
#include "EngineFixture.h"
#include "support/Progress.h"

#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace EffectsChainTests
{

namespace
{

constexpr int blockSize = 512;

juce::AudioBuffer<float> noise (int channels, int numSamples, unsigned seed = 3)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-0.8f, 0.8f);
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, dist (gen));
    return buffer;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

void setOrder (EffectsChain& chain, const std::string& codes)
{
    chain.setOrder (codes.data(), (int) codes.size());
}

std::vector<std::string> stageNames (EffectsChain& chain)
{
    std::vector<std::string> names;
    for (int i = 0; i < chain.getNumStages(); ++i)
        names.push_back (chain.getStage (i)->getName().toStdString());
    return names;
}

// The chain of a prepared processor: the real parameter cache and vowel switches.
class EffectsChainTest : public ::testing::Test
{
protected:
    EffectsChain& chain() { return engine.processor->effectsChain; }

    // Every sample of a constant stereo block after the chain.
    float processConstant (float value)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, 64);
        chain().process (buffer);
        return buffer.getSample (1, 63);
    }

    EngineFixture engine { 44100.0, blockSize };
};

} // namespace

TEST_F (EffectsChainTest, OrderKeepsTheEffectLettersInTheirOrderAndAtMostEight)
{
    struct Case
    {
        std::string codes;
        int count;
        std::vector<std::string> stages;
    };
    const Case cases[] = {
        { "CD", 2, { "Chorus", "Delay" } },
        { "DC", 2, { "Delay", "Chorus" } },
        { "KLCQ4D", 6, { "Chorus", "Delay" } },
        { "CDRF3GZCD", 9, { "Chorus", "Delay", "Reverb", "ExtraFilter", "TanhComp", "Main Vol", "Freeze", "Chorus" } },
        { "CC", 2, { "Chorus", "Chorus" } },
        { "CDR", 2, { "Chorus", "Delay" } },
        { "CD", 0, {} },
        { "CD", -1, {} },
    };

    for (const auto& c : cases)
    {
        chain().setOrder (c.codes.data(), c.count);
        EXPECT_EQ (stageNames (chain()), c.stages) << c.codes << " count " << c.count;
    }
}

TEST_F (EffectsChainTest, FreshChainRunsAllSevenStagesInTheDefaultOrderAndPassesTheSignalThrough)
{
    EffectsChain fresh;
    EXPECT_EQ (stageNames (fresh),
               (std::vector<std::string> { "ExtraFilter", "Chorus", "Delay", "Reverb", "Freeze", "TanhComp", "Main Vol" }));

    // All switches off, the processor's chain prepared and wired: bit for bit unchanged.
    const auto input = noise (2, blockSize);
    auto buffer = input;
    for (int block = 0; block < 4; ++block)
        chain().process (buffer);
    EXPECT_TRUE (identical (buffer, input));
}

TEST_F (EffectsChainTest, StagesRunInTheOrderGivenAndOnlyWhileSwitchedOn)
{
    engine.setParam ("mainVol", 1.0f);      // x2
    engine.setParam ("tanhDrive", 0.0f);
    engine.setParam ("tanhMix", 1.0f);
    chain().mainVolOn = true;
    chain().tanhCompOn = true;

    const float x = 0.5f;
    const float saturatedOnce = 0.5f * (std::tanh (x) + std::tanh (x));

    struct Case
    {
        std::string codes;
        float expected;
    };
    const Case cases[] = {
        { "3G", 2.0f * saturatedOnce },                  // saturate, then double
        { "G3", std::tanh (2.0f * x) },                  // double, then saturate
        { "GG", 4.0f * x },                              // a letter given twice runs twice
        { "Z", x },                                      // the freeze stage leaves the signal alone
        { "", x },
    };
    for (const auto& c : cases)
    {
        setOrder (chain(), c.codes);
        EXPECT_NEAR (processConstant (x), c.expected, 1.0e-5f) << c.codes;
    }

    // A stage in the order whose switch is off, and a switch on for a stage not in the order.
    setOrder (chain(), "G");
    chain().mainVolOn = false;
    chain().chorusOn = true;
    engine.setParam ("chorusAmt", 1.0f);
    EXPECT_EQ (processConstant (x), x);

    chain().freezeOn = true;
    setOrder (chain(), "Z");
    EXPECT_EQ (processConstant (x), x);
}

// With no stage in the order the chain leaves a block as it is, its mark of silence included, so
// that the output stage skips that silence; an order sent meanwhile runs at the next block.
TEST_F (EffectsChainTest, AnEmptyOrderKeepsSilenceMarkedAndTheNextOrderRunsAtOnce)
{
    engine.setParam ("mainVol", 1.0f);      // x2
    chain().mainVolOn = true;
    setOrder (chain(), "");
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    chain().process (silence);
    EXPECT_TRUE (silence.hasBeenCleared());
    EXPECT_EQ (processConstant (0.5f), 0.5f);

    setOrder (chain(), "G");
    EXPECT_NEAR (processConstant (0.5f), 1.0f, 1.0e-5f);
}

TEST_F (EffectsChainTest, MonoBufferIsProcessedAsAPairOfTheSameSamples)
{
    engine.setParam ("mainVol", 1.0f);
    engine.setParam ("tanhDrive", 0.5f);
    chain().mainVolOn = true;
    chain().tanhCompOn = true;
    setOrder (chain(), "3G");

    auto mono = noise (1, blockSize);
    auto stereo = noise (2, blockSize);
    stereo.copyFrom (1, 0, mono, 0, 0, blockSize);
    stereo.copyFrom (0, 0, mono, 0, 0, blockSize);

    chain().process (mono);
    chain().process (stereo);

    // Each stage shapes the shared samples once, exactly as it shapes either side of a pair.
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (mono.getSample (0, i), stereo.getSample (0, i)) << i;
}

TEST_F (EffectsChainTest, ResetRequestedWhileAudioRunsClearsTheTailAtTheNextBlock)
{
    auto& delay = chain().delay.engine;
    chain().delayOn = true;
    setOrder (chain(), "D");
    delay.noteIndex = 5;       // 1/16 at 120 bpm: 5512.5 samples
    delay.mix = 1.0f;
    delay.feedback = 0.5f;

    juce::AudioBuffer<float> buffer (2, blockSize);
    auto peak = [&buffer] { return buffer.getMagnitude (0, blockSize); };   // over both channels

    // Let the delay time settle, then feed a burst and wait for its echo.
    buffer.clear();
    for (int block = 0; block < 40; ++block)
        chain().process (buffer);
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    chain().process (buffer);

    float tail = 0.0f;
    for (int block = 0; block < 30; ++block)
    {
        buffer.clear();
        chain().process (buffer);
        tail += peak();
    }
    ASSERT_GT (tail, 0.1f);

    // Now the same burst, and a reset asked for from the message thread while the tail rings.
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    chain().process (buffer);
    std::thread ([this] { chain().requestReset(); }).join();

    float afterReset = 0.0f;
    for (int block = 0; block < 30; ++block)
    {
        buffer.clear();
        chain().process (buffer);
        afterReset += peak();
    }
    EXPECT_LT (afterReset, 1.0e-12f);   // at most the lines' anti-denormal bias
}

// A stage that did not run in a block starts from rest when it runs again, whether its switch
// or the order left it out or the chain was passed by; the freeze stage leaves its loop to the
// block loop, which plays it.
TEST_F (EffectsChainTest, AStageThatComesBackStartsFromRestAndTheFreezeKeepsItsLoop)
{
    auto& delay = chain().delay.engine;
    delay.noteIndex = 5;       // 1/16 at 120 bpm: 5512.5 samples
    delay.mix = 1.0f;
    delay.feedback = 0.9f;
    auto& freeze = chain().getFreeze();
    freeze.updateLength();
    constexpr float looped = 0.25f;

    juce::AudioBuffer<float> buffer (2, blockSize);
    auto silentBlock = [&]
    {
        buffer.clear();
        chain().process (buffer);
    };
    // A burst into the ringing delay, one block of pause, then the loudest of what follows.
    auto tailAfter = [&] (const std::function<void()>& pausedBlock)
    {
        chain().delayOn = true;
        chain().freezeOn = true;
        setOrder (chain(), "DZ");
        for (int block = 0; block < 40; ++block)   // the delay time settles
            silentBlock();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        chain().process (buffer);
        for (int block = 0; block < 20; ++block)
            silentBlock();
        freeze.reset();
        for (int k = 0; k < blockSize; ++k)
            freeze.recordSample (looped, looped);

        pausedBlock();
        float tail = 0.0f;
        for (int block = 0; block < 30; ++block)
        {
            silentBlock();
            tail = std::max (tail, buffer.getMagnitude (0, blockSize));
        }
        return tail;
    };

    struct Case
    {
        const char* what;
        std::function<void()> pausedBlock;
    };
    const Case cases[] = {
        { "switched off", [&] {
              chain().delayOn = false;
              chain().freezeOn = false;
              silentBlock();
              chain().delayOn = true;
              chain().freezeOn = true;
          } },
        { "out of the order", [&] {
              setOrder (chain(), "G");
              silentBlock();
              setOrder (chain(), "DZ");
          } },
        { "passed by", [&] { chain().skipBlock(); } },
    };
    for (const auto& c : cases)
    {
        EXPECT_LT (tailAfter (c.pausedBlock), 1.0e-12f) << c.what;   // at most the lines' anti-denormal bias
        std::vector<float> loop ((size_t) blockSize);
        freeze.readSamples (0, 0, blockSize, loop.data());
        EXPECT_EQ (loop, std::vector<float> ((size_t) blockSize, looped)) << c.what;
    }

    // Moved within the order, a stage that ran in the block before goes on ringing.
    EXPECT_GT (tailAfter ([&] {
                   setOrder (chain(), "ZD");
                   silentBlock();
               }),
               0.1f);
}

// The audio thread sees an order published by the message thread whole: here either
// "GG" (x4) or "Z" (x1), never a count of one with the stages of the other.
TEST_F (EffectsChainTest, OrderChangesWhileAudioRunsAreSeenWhole)
{
    engine.setParam ("mainVol", 1.0f);
    chain().mainVolOn = true;
    setOrder (chain(), "GG");

    // Now and then the editor waits for a block, so that orders and blocks surely meet.
    constexpr int orders = 20000, ordersPerBlock = 1000;
    std::atomic<bool> done { false };
    testsupport::ProgressCount blocks;
    std::thread editor ([this, &done, &blocks] {
        for (int i = 0; i < orders; ++i)
        {
            setOrder (chain(), (i & 1) != 0 ? "GG" : "Z");
            if (i % ordersPerBlock == 0)
                blocks.waitForMore();
        }
        done = true;
    });

    int unexpected = 0;
    while (! done.load())
    {
        const float out = processConstant (0.25f);
        unexpected += (out != 1.0f && out != 0.25f) ? 1 : 0;
        blocks.add();
    }
    editor.join();
    EXPECT_EQ (unexpected, 0) << "of " << blocks.get() << " blocks";
}

// Through the real plug-in: a short note, then its echo one quarter note later.
TEST_F (EffectsChainTest, NoteThroughThePluginEchoesWhenTheDelayIsOn)
{
    constexpr double rate = 48000.0;
    auto render = [] (bool delayOn) {
        EngineFixture fixture (rate, blockSize);
        auto& p = *fixture.processor;
        fixture.setParam ("oscShape", 0.0f);
        fixture.setParam ("release", 0.001f);
        fixture.setParam ("delayTime", 11.0f);       // "1/4": 0.5 s at the default 120 bpm
        fixture.setParam ("delayMix", 0.5f);
        fixture.setParam ("delayFeedback", 0.0f);
        fixture.setParam ("delayEnabled", delayOn ? 1.0f : 0.0f);   // as the host or the Delay module switches it

        juce::AudioBuffer<float> buffer (2, blockSize);
        std::vector<float> out;
        const int total = (int) (1.6 * rate);
        const int noteOnAt = (int) (0.5 * rate), noteOffAt = (int) (0.6 * rate);
        for (int start = 0; start < total; start += blockSize)
        {
            juce::MidiBuffer midi;
            if (noteOnAt >= start && noteOnAt < start + blockSize)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), noteOnAt - start);
            if (noteOffAt >= start && noteOffAt < start + blockSize)
                midi.addEvent (juce::MidiMessage::noteOff (1, 69), noteOffAt - start);
            buffer.clear();
            p.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }

        // Peaks of the note, of the gap after it and of the window where its echo belongs.
        auto peak = [&out] (double from, double to) {
            float m = 0.0f;
            for (auto i = (size_t) (from * rate); i < (size_t) (to * rate); ++i)
                m = std::max (m, std::abs (out[i]));
            return m;
        };
        return std::array<float, 3> { peak (0.52, 0.58), peak (0.8, 0.98), peak (1.02, 1.08) };
    };

    const auto dry = render (false);
    const auto wet = render (true);
    ASSERT_GT (dry[0], 0.05f);
    EXPECT_LT (dry[2], 0.01f * dry[0]);

    // The dry part is halved by the mix; the echo carries the other half.
    EXPECT_NEAR (wet[0], 0.5f * dry[0], 0.05f * dry[0]);
    EXPECT_LT (wet[1], 0.01f * dry[0]);
    EXPECT_NEAR (wet[2], 0.5f * dry[0], 0.1f * dry[0]);
}

} // namespace EffectsChainTests
