#include <gtest/gtest.h>
#include "TempHome.h"
#include "engine/BufferOscillator.h"
#include "engine/VoiceFixture.h"
#include "processor/OutputStage.h"
#include "processor/PluginProcessor.h"
#include "support/HostTransport.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>

namespace BlockLoopTests
{

namespace
{

constexpr int blockSize = 512;

class BlockLoop : public ::testing::Test
{
protected:
    void prepare (double rate)
    {
        p = std::make_unique<ZelnProcessor>();
        p->setRateAndBufferSizeDetails (rate, blockSize);
        p->prepareToPlay (rate, blockSize);
        buffer.setSize (2, blockSize);
    }

    // A plain sine, so that a note is easy to hear and to measure.
    void useSine()
    {
        setNormalised ("oscShape", 0.0f);
        setNormalised ("mag0_exists", 0.0f);
    }

    void setNormalised (const char* id, float v) { p->apvts.getParameter (id)->setValueNotifyingHost (v); }

    void setPlain (const char* id, float v)
    {
        auto* parameter = p->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
    }

    float runBlock (const juce::MidiBuffer& events = {})
    {
        juce::MidiBuffer midi (events);
        p->processBlock (buffer, midi);
        return buffer.getMagnitude (0, blockSize);
    }

    // One 8192-sample host block with a note-on in its third chunk: silent before the
    // note, sounding after it, and no MIDI handed back.
    void expectALongBlockToSoundFromItsNote()
    {
        constexpr int hostBlock = 8192, notePosition = 5000, margin = 100;
        juce::AudioBuffer<float> longBlock (2, hostBlock);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), notePosition);
        p->processBlock (longBlock, midi);
        EXPECT_TRUE (midi.isEmpty());
        EXPECT_EQ (longBlock.getMagnitude (0, notePosition - margin), 0.0f);
        EXPECT_GT (longBlock.getMagnitude (notePosition + margin, hostBlock - notePosition - margin), 0.01f);
    }

    // Whole blocks for at least numSamples, the first with the given events; channel 0.
    std::vector<float> render (int numSamples, const juce::MidiBuffer& firstBlock = {})
    {
        std::vector<float> left;
        for (int done = 0; done < numSamples; done += blockSize)
        {
            runBlock (done == 0 ? firstBlock : juce::MidiBuffer());
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return left;
    }

    TempHome home;
    std::unique_ptr<ZelnProcessor> p;
    juce::AudioBuffer<float> buffer;
};

juce::MidiBuffer noteOn (int note = 60)
{
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
    return m;
}

// A processor with a saw and a strong wide magnet 3 with an effect amount, heard once it exists.
struct MagnetTwin
{
    std::unique_ptr<ZelnProcessor> q = std::make_unique<ZelnProcessor>();
    juce::AudioBuffer<float> out { 2, blockSize };

    MagnetTwin()
    {
        q->setRateAndBufferSizeDetails (48000.0, blockSize);
        q->prepareToPlay (48000.0, blockSize);
        for (const auto& [id, plain] : { std::pair { "oscShape", (float) BufferOscillator::saw },
                                         std::pair { "autoZoomEnabled", 0.0f }, std::pair { "magForce3", 2.0f },
                                         std::pair { "magSize3", 0.6f }, std::pair { "magFx3", 0.8f } })
            setPlain (id, plain);
    }

    void setPlain (const juce::String& id, float v)
    {
        auto* parameter = q->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
    }

    void run (bool noteOn = false)
    {
        juce::MidiBuffer midi;
        if (noteOn)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 127), 0);
        q->processBlock (out, midi);
    }

    bool soundsAs (const MagnetTwin& other) const
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (std::bit_cast<uint32_t> (out.getSample (ch, i)) != std::bit_cast<uint32_t> (other.out.getSample (ch, i)))
                    return false;
        return true;
    }
};

} // namespace

TEST_F (BlockLoop, FourSilentBlocksAfterARestoreThenSound)
{
    prepare (48000.0);
    useSine();
    runBlock();
    EXPECT_GT (runBlock (noteOn()), 0.01f);

    p->restoreFromState (p->getFullState());
    for (int block = 0; block < 4; ++block)
        EXPECT_EQ (runBlock (noteOn (62 + block)), 0.0f) << "block " << block;

    // The fifth block runs normally and plays the note it brings.
    EXPECT_GT (runBlock (noteOn (67)), 0.01f);
}

// Notes that arrive in the silence after a restore are played unheard, as a host loads a project
// (restore, prepare, play): a chord begun there sounds once the silence ends, counted in host
// blocks however long, as the same chord from an instance that was never restored, faded in
// over the first milliseconds; a chord released there has ended by then. The host's MIDI is
// taken like any other block's, and what the editor and the freeze take from the output holds
// the silence the host heard.
TEST_F (BlockLoop, NotesInTheSilenceAfterARestoreSoundOnceItEnds)
{
    // The largest sample of the scope ring, the editor's output trace and the freeze's recording.
    auto outputSeen = [] (ZelnProcessor& q)
    {
        float largest = 0.0f;
        auto take = [&largest] (const float* samples, int count)
        {
            for (int i = 0; i < count; ++i)
                largest = std::max (largest, std::abs (samples[i]));
        };
        for (float v : q.scopeRing)
            largest = std::max (largest, std::abs (v));
        std::vector<float> samples (DisplayBuffer::capacity);
        const int traced = q.displayBuffers[4].popBuffer (samples.data(), (int) samples.size());
        EXPECT_GT (traced, 0);
        take (samples.data(), traced);
        auto& freeze = q.effectsChain.getFreeze();
        samples.resize ((size_t) freeze.getWritePosition());
        freeze.readSamples (0, 0, (int) samples.size(), samples.data());
        take (samples.data(), (int) samples.size());
        return largest;
    };

    constexpr int silence = ZelnProcessor::restoreSilentBlocks;
    constexpr int held = -1;
    constexpr float soundingLevel = 0.05f, endedLevel = 1.0e-3f;
    struct Case { int hostBlock, onBlock, offBlock; };
    const Case cases[] = {
        { 4096, 1, held }, { 4096, 2, held }, { 64, 1, held }, { 256, 2, held },
        { 4096, 1, 3 }, { 64, 2, 3 },
    };

    juce::MemoryBlock state;
    prepare (48000.0);
    useSine();
    p->getStateInformation (state);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hostBlock) + "-sample blocks, chord in block " + juce::String (c.onBlock)
                      + ", off in block " + juce::String (c.offBlock));
        auto make = [&] (bool restored)
        {
            auto q = std::make_unique<ZelnProcessor>();
            if (restored)
                q->setStateInformation (state.getData(), (int) state.getSize());
            else
                for (const auto* id : { "oscShape", "mag0_exists" })
                    q->apvts.getParameter (id)->setValueNotifyingHost (0.0f);
            q->setRateAndBufferSizeDetails (48000.0, c.hostBlock);
            q->prepareToPlay (48000.0, c.hostBlock);
            q->scopeOn = true;
            return q;
        };
        auto restored = make (true), plain = make (false);

        // A second past the silence, by when a released chord has died away.
        const int numBlocks = silence + 48000 / c.hostBlock;
        const int fadeLength = OutputStage::Fade::lengthAt (48000.0);
        juce::AudioBuffer<float> heard (2, c.hostBlock), unrestored (2, c.hostBlock);
        float peakAfter = 0.0f;
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;
            for (int note : { 48, 55, 60, 64 })
            {
                if (b == c.onBlock)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), c.hostBlock / 2);
                if (b == c.offBlock)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), c.hostBlock / 3);
            }
            juce::MidiBuffer plainMidi (midi);
            restored->processBlock (heard, midi);
            plain->processBlock (unrestored, plainMidi);
            ASSERT_TRUE (midi.isEmpty()) << "block " << b;
            if (b < silence)
            {
                ASSERT_EQ (heard.getMagnitude (0, c.hostBlock), 0.0f) << "block " << b;
                ASSERT_EQ (heard.getMagnitude (1, 0, c.hostBlock), 0.0f) << "block " << b;
                if (b == silence - 1)
                {
                    EXPECT_EQ (outputSeen (*restored), 0.0f);
                    EXPECT_GT (outputSeen (*plain), 0.0f);
                }
                continue;
            }
            peakAfter = std::max (peakAfter, heard.getMagnitude (0, c.hostBlock));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.hostBlock; ++i)
                {
                    const int sinceSilence = (b - silence) * c.hostBlock + i;
                    float expected = unrestored.getSample (ch, i);
                    if (sinceSilence < fadeLength)
                        expected *= (float) sinceSilence / (float) fadeLength;
                    ASSERT_EQ (std::bit_cast<uint32_t> (heard.getSample (ch, i)), std::bit_cast<uint32_t> (expected))
                        << "block " << b << ", channel " << ch << ", sample " << i;
                }
        }
        if (c.offBlock == held)
            EXPECT_GT (peakAfter, soundingLevel);
        else
            EXPECT_LT (heard.getMagnitude (0, c.hostBlock), endedLevel);
    }
}

// A chord begun in the silence after a host's restore (restore, prepare, play) comes in from 0
// when the silence ends: no step out of the run of zeros or along the fade is larger than the
// chord's own steps allow at the fade's slope. Before, a saw chord cut in at up to 0.69 and a
// sine chord jumped from 0 to 1.0 where its own largest step is 0.055.
TEST_F (BlockLoop, TheSoundAfterTheSilenceOfARestoreComesInFromZero)
{
    constexpr int silence = ZelnProcessor::restoreSilentBlocks;
    constexpr float sawShape = 0.2857f, sineShape = 0.0f;
    struct Case { float shape; int hostBlock, onBlock; };
    const Case cases[] = { { sawShape, 256, 1 }, { sawShape, 256, 3 }, { sawShape, 4096, 3 }, { sineShape, 256, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.shape == sineShape ? "sine" : "saw") + ", " + juce::String (c.hostBlock)
                      + "-sample blocks, chord in block " + juce::String (c.onBlock));
        ZelnProcessor source;
        for (const auto& [id, v] : { std::pair { "oscShape", c.shape }, std::pair { "mag0_exists", 0.0f },
                                     std::pair { "brickwallLimiter", 0.0f }, std::pair { "gain", 0.2f } })
            source.apvts.getParameter (id)->setValueNotifyingHost (v);
        juce::MemoryBlock state;
        source.getStateInformation (state);

        ZelnProcessor q;
        q.setStateInformation (state.getData(), (int) state.getSize());
        q.setRateAndBufferSizeDetails (48000.0, c.hostBlock);
        q.prepareToPlay (48000.0, c.hostBlock);

        std::vector<float> left;
        juce::AudioBuffer<float> out (2, c.hostBlock);
        const int numBlocks = silence + std::max (2, 24000 / c.hostBlock);
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == c.onBlock)
                for (int note : { 48, 52, 55, 60 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            q.processBlock (out, midi);
            if (b == silence)
            {
                EXPECT_EQ (out.getSample (0, 0), 0.0f);
                EXPECT_EQ (out.getSample (1, 0), 0.0f);
            }
            left.insert (left.end(), out.getReadPointer (0), out.getReadPointer (0) + c.hostBlock);
        }

        const auto firstHeard = (size_t) (silence * c.hostBlock);
        const int fadeLength = OutputStage::Fade::lengthAt (48000.0);
        auto largestStep = [&left] (size_t from, size_t to)
        {
            float step = 0.0f;
            for (size_t i = from + 1; i < to; ++i)
                step = std::max (step, std::abs (left[i] - left[i - 1]));
            return step;
        };
        const float ownStep = largestStep (firstHeard + (size_t) fadeLength, left.size());
        float peak = 0.0f;
        for (size_t i = firstHeard; i < left.size(); ++i)
            peak = std::max (peak, std::abs (left[i]));
        ASSERT_GT (peak, 0.05f);
        EXPECT_LE (largestStep (firstHeard - 1, firstHeard + (size_t) fadeLength), ownStep + peak / (float) fadeLength);
    }
}

// A restore starts the output from rest: the blocks after its silence carry nothing of the
// sound before it, however much low end that had. Before, the DC blockers kept it and let out
// 0.27 after a chord with the filter's drive at its top.
TEST_F (BlockLoop, ARestoreLeavesNothingOfTheOldSoundInTheOutput)
{
    constexpr int block = 256;
    ZelnProcessor q;
    q.setRateAndBufferSizeDetails (48000.0, block);
    q.prepareToPlay (48000.0, block);
    juce::MemoryBlock plain;
    q.getStateInformation (plain);
    for (const auto& [id, v] : { std::pair { "oscShape", 0.2857f }, std::pair { "brickwallLimiter", 0.0f },
                                 std::pair { "gain", 0.2f }, std::pair { "filterDrive", 1.0f } })
        q.apvts.getParameter (id)->setValueNotifyingHost (v);

    juce::AudioBuffer<float> out (2, block);
    float before = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            for (int note : { 48, 52, 55, 60 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        q.processBlock (out, midi);
        before = std::max (before, out.getMagnitude (0, block));
    }
    ASSERT_GT (before, 0.5f);

    q.setStateInformation (plain.getData(), (int) plain.getSize());
    float after = 0.0f;
    for (int b = 0; b < ZelnProcessor::restoreSilentBlocks + 8; ++b)
    {
        juce::MidiBuffer midi;
        q.processBlock (out, midi);
        after = std::max ({ after, out.getMagnitude (0, 0, block), out.getMagnitude (1, 0, block) });
    }
    EXPECT_EQ (after, 0.0f);
}

// A host block longer than a chunk runs as chunks, each with its slice of the MIDI: it sounds
// bit for bit as the same events given in host blocks of one chunk each, events on the
// chunks' first and last samples included.
TEST_F (BlockLoop, ALongHostBlockPlaysItsEventsOnTheirSamples)
{
    constexpr int chunk = ZelnProcessor::maxChunk, hostBlock = 4 * chunk;
    const std::pair<int, juce::MidiMessage> events[] = {
        { chunk - 1, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) },
        { chunk, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) },
        { 5000, juce::MidiMessage::noteOff (1, 60) },
        { hostBlock - 1, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90) },
    };

    auto renderInBlocksOf = [&] (int length)
    {
        prepare (48000.0);
        useSine();
        juce::AudioBuffer<float> out (2, hostBlock);
        for (int start = 0; start < hostBlock; start += length)
        {
            juce::AudioBuffer<float> block (2, length);
            juce::MidiBuffer midi;
            for (const auto& [at, message] : events)
                if (at >= start && at < start + length)
                    midi.addEvent (message, at - start);
            p->processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, start, block, ch, 0, length);
        }
        return out;
    };

    const auto whole = renderInBlocksOf (hostBlock);
    const auto chunked = renderInBlocksOf (chunk);
    EXPECT_GT (whole.getMagnitude (0, chunk, chunk), 0.01f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < hostBlock; ++i)
            ASSERT_EQ (std::bit_cast<uint32_t> (whole.getSample (ch, i)), std::bit_cast<uint32_t> (chunked.getSample (ch, i)))
                << "channel " << ch << ", sample " << i;
}

// A host may send a block of no samples that carries events, with the output bus on or off.
// They take effect as at the start of the next block: a note released there ends, one begun
// there sounds, each as the same event at the first sample of the next block plays it.
TEST_F (BlockLoop, ABlockOfNoSamplesPlaysItsEvents)
{
    constexpr int twoSeconds = 2 * 48000 / blockSize;
    constexpr float soundingLevel = 0.05f, endedLevel = 1.0e-3f;
    struct Case { const char* name; int channels; bool noteOff; };
    const Case cases[] = {
        { "a note-off", 2, true },
        { "a note-off, output bus off", 0, true },
        { "a note-on", 2, false },
        { "a note-on, output bus off", 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::array<std::unique_ptr<ZelnProcessor>, 2> twins;   // the first takes the event in a block of no samples
        for (auto& twin : twins)
        {
            prepare (48000.0);
            useSine();
            twin = std::move (p);
        }
        const juce::MidiBuffer event = c.noteOff ? [] { juce::MidiBuffer m; m.addEvent (juce::MidiMessage::noteOff (1, 60), 0); return m; }()
                                                 : noteOn();
        std::array<juce::AudioBuffer<float>, 2> out { juce::AudioBuffer<float> (2, blockSize), juce::AudioBuffer<float> (2, blockSize) };
        auto play = [&] (int twin, juce::MidiBuffer events) { twins[(size_t) twin]->processBlock (out[(size_t) twin], events); };

        for (int t = 0; t < 2; ++t)
        {
            play (t, c.noteOff ? noteOn() : juce::MidiBuffer());
            play (t, {});
        }
        juce::AudioBuffer<float> empty (c.channels, 0);
        juce::MidiBuffer inEmpty (event);
        twins[0]->processBlock (empty, inEmpty);
        EXPECT_TRUE (inEmpty.isEmpty());

        float peak = 0.0f;
        for (int b = 0; b < twoSeconds; ++b)
        {
            play (0, {});
            play (1, b == 0 ? event : juce::MidiBuffer());
            peak = std::max (peak, out[0].getMagnitude (0, blockSize));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (std::bit_cast<uint32_t> (out[0].getSample (ch, i)), std::bit_cast<uint32_t> (out[1].getSample (ch, i)))
                        << "block " << b << ", channel " << ch << ", sample " << i;
        }
        const float last = out[0].getMagnitude (0, blockSize);
        if (c.noteOff)
            EXPECT_LT (last, endedLevel);
        else
            EXPECT_GT (peak, soundingLevel);
    }
}

// A host that switches the output bus off goes on sending blocks, with no channels. The
// instance runs through them as if heard: a note released in them has ended when the output
// comes back, and from then on it sounds bit for bit as an instance whose output stayed on.
TEST_F (BlockLoop, BlocksWithoutChannelsRunAsIfHeard)
{
    constexpr int blocksOff = 20;
    constexpr float endedLevel = 1.0e-3f;   // what a DC blocker's tail may leave of a note
    for (const int hostBlock : { blockSize, 3 * ZelnProcessor::maxChunk + 5 })
    {
        SCOPED_TRACE (hostBlock);
        std::array<std::unique_ptr<ZelnProcessor>, 2> twins;   // the second loses its channels
        for (auto& twin : twins)
        {
            prepare (48000.0);
            useSine();
            setPlain ("release", 0.01f);
            p->scopeOn = true;
            twin = std::move (p);
        }
        std::array<juce::AudioBuffer<float>, 2> heard { juce::AudioBuffer<float> (2, hostBlock),
                                                        juce::AudioBuffer<float> (2, hostBlock) };
        juce::AudioBuffer<float> noChannels (0, hostBlock);
        auto play = [&] (int twin, juce::AudioBuffer<float>& out, juce::MidiBuffer events)
        { twins[(size_t) twin]->processBlock (out, events); };

        for (int t = 0; t < 2; ++t)
            play (t, heard[(size_t) t], noteOn());
        ASSERT_GT (heard[1].getMagnitude (0, hostBlock), 0.01f);

        for (int b = 0; b < blocksOff; ++b)
        {
            juce::MidiBuffer events;
            if (b == 1)
                events.addEvent (juce::MidiMessage::noteOff (1, 60), 7);
            play (0, heard[0], events);
            play (1, noChannels, events);
        }

        for (int b = 0; b < 3; ++b)
        {
            SCOPED_TRACE (b);
            for (int t = 0; t < 2; ++t)
                play (t, heard[(size_t) t], b == 1 ? noteOn (64) : juce::MidiBuffer());
            if (b == 0)
                EXPECT_LT (heard[1].getMagnitude (0, hostBlock), endedLevel);
            else
                EXPECT_GT (heard[1].getMagnitude (0, hostBlock), 0.01f);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < hostBlock; ++i)
                    ASSERT_EQ (std::bit_cast<uint32_t> (heard[0].getSample (ch, i)), std::bit_cast<uint32_t> (heard[1].getSample (ch, i)))
                        << "channel " << ch << ", sample " << i;
        }
        EXPECT_EQ (twins[0]->scopeWriteIndex.load(), twins[1]->scopeWriteIndex.load());
    }
}

// Each block's gain ramps from the gain the previous block ended on. Two instances
// play the same note; only one moves its gain, so their ratio is the ramp.
TEST_F (BlockLoop, GainRampStartsFromThePreviousBlocksGain)
{
    prepare (48000.0);
    useSine();
    auto steady = std::move (p);
    prepare (48000.0);
    useSine();
    auto& moved = *p;

    juce::AudioBuffer<float> reference (2, blockSize);
    auto playBoth = [&] (const juce::MidiBuffer& events)
    {
        juce::MidiBuffer a (events), b (events);
        moved.processBlock (buffer, a);
        steady->processBlock (reference, b);
    };

    playBoth (noteOn());
    for (int block = 0; block < 20; ++block)
        playBoth ({});

    // Gain 0.5 -> 1.0, then 1.0 -> 0.25: the second ramp starts where the first ended.
    struct Step { float gain; float from; };
    for (const Step step : { Step { 1.0f, 0.5f }, Step { 0.25f, 1.0f }, Step { 0.25f, 0.25f } })
    {
        SCOPED_TRACE (step.gain);
        setNormalised ("gain", step.gain);
        playBoth ({});
        int checked = 0;
        for (int k = 0; k < blockSize; ++k)
        {
            const float r = reference.getSample (0, k);
            if (std::abs (r) < 0.1f)
                continue;   // near a zero crossing the ratio says little
            const float ramp = step.from + (float) k * (step.gain - step.from) / (float) blockSize;
            EXPECT_NEAR (buffer.getSample (0, k) / r, ramp / 0.5f, 0.01f) << "sample " << k;
            ++checked;
        }
        EXPECT_GT (checked, blockSize / 2);
    }
}

TEST_F (BlockLoop, GainRampsAcrossTheBlockAndTheDcBlockerDecays)
{
    float ones[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    OutputStage::GainRamp ramp;   // from 0.5
    ramp.begin (1.0f, 4);
    ramp.apply (ones, 4);
    const float expected[] = { 0.5f, 0.625f, 0.75f, 0.875f };
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ (ones[k], expected[k]);

    OutputStage::DcBlocker dc;
    std::vector<float> constant (2000, 1.0f);
    dc.process (constant.data(), (int) constant.size());
    for (int k : { 0, 1, 100, 1999 })
        EXPECT_NEAR (constant[(size_t) k], std::pow (0.9993, k), 1e-4) << k;
}

// The gain under a held chord, moved by LFO 1 or by the host's automation. A host block of 2049
// or 4097 samples ends in a chunk of one sample, and host blocks of 2049 and 1 in turn bring two
// such chunks after each long one: the gain must not catch up on the long chunk in those samples.
// At blocks of one sample, a step of the host's automation must not be taken in one either. Each
// against blocks of 256; before, the LFO stepped by 0.17 in blocks of 2049 and 1 in turn (0.0008
// in blocks of 256), and a sine chord under the automation by 0.62 at blocks of one sample and
// by 0.78 in blocks of 2049 and 1 (0.037).
TEST_F (BlockLoop, TheGainRampsByTimeWhateverChunksTheHostBlocksMake)
{
    constexpr double rate = 48000.0, settled = 0.1;
    constexpr float gain = 0.2f, automatedGain = 0.6f, measurable = 0.05f;
    constexpr double automationStepSeconds = 0.1;
    constexpr int lfo1Source = 2;
    const int chord[] { 48, 52, 55, 60 };
    enum class Mover { lfo, automation };

    // Host blocks of the given sizes in turn.
    auto render = [&] (const std::vector<int>& hostBlocks, Mover mover, bool moved, double seconds)
    {
        ZelnProcessor q;
        const int largest = *std::max_element (hostBlocks.begin(), hostBlocks.end());
        q.setRateAndBufferSizeDetails (rate, largest);
        q.prepareToPlay (rate, largest);
        auto setPlain = [&q] (const char* id, float plain)
        {
            auto* parameter = q.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        };
        // A sine under the automation: its own steps are small beside a jump of the gain.
        const auto shape = mover == Mover::automation ? BufferOscillator::sine : BufferOscillator::saw;
        for (const auto& [id, plain] : { std::pair { "oscShape", (float) shape }, std::pair { "gain", gain },
                                         std::pair { "brickwallLimiter", 0.0f }, std::pair { "lfo1Depth", 1.0f },
                                         std::pair { "lfo1Speed", 0.5f } })
            setPlain (id, plain);
        if (moved && mover == Mover::lfo)
            q.router.addMapping (lfo1Source, ParamCache::slotForId ("gain"), 0.25f);

        juce::AudioBuffer<float> block (2, largest);
        std::vector<float> left;
        size_t b = 0;
        for (int start = 0; start < (int) (seconds * rate); ++b)
        {
            const int n = hostBlocks[b % hostBlocks.size()];
            // The host's automation: the gain between two values, a step every tenth of a second.
            if (moved && mover == Mover::automation)
                setPlain ("gain", (int) (start / (automationStepSeconds * rate)) % 2 == 0 ? gain : automatedGain);
            juce::AudioBuffer<float> hostBlock (block.getArrayOfWritePointers(), 2, n);
            juce::MidiBuffer midi;
            if (start == 0)
                for (int note : chord)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            q.processBlock (hostBlock, midi);
            left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
            start += n;
        }
        return left;
    };
    // The largest change of the gain from one sample to the next. A step of the automation
    // leaves the DC blocker's memory of the old gain in the ratio for a while, so there it is the
    // largest change of the output itself: the sine's own steps, the ramp's, or a jump.
    auto largestStep = [&] (const std::vector<int>& hostBlocks, Mover mover, double seconds)
    {
        const auto moved = render (hostBlocks, mover, true, seconds);
        float step = 0.0f;
        if (mover == Mover::automation)
        {
            for (size_t i = (size_t) (settled * rate); i < moved.size(); ++i)
                step = std::max (step, std::abs (moved[i] - moved[i - 1]));
            return step;
        }
        const auto still = render (hostBlocks, mover, false, seconds);
        for (size_t i = (size_t) (settled * rate); i < std::min (moved.size(), still.size()); ++i)
            if (std::abs (still[i]) > measurable && std::abs (still[i - 1]) > measurable)
                step = std::max (step, std::abs (gain * (moved[i] / still[i] - moved[i - 1] / still[i - 1])));
        return step;
    };

    struct Case
    {
        const char* name;
        Mover mover;
        std::vector<int> hostBlocks;
        double seconds;
    };
    const Case cases[] {
        { "LFO, host blocks of 2049", Mover::lfo, { 2049 }, 2.0 },
        { "LFO, host blocks of 4097", Mover::lfo, { 4097 }, 2.0 },
        { "LFO, host blocks of 2049 and 1 in turn", Mover::lfo, { 2049, 1 }, 2.0 },
        { "automation, host blocks of 1", Mover::automation, { 1 }, 0.5 },
        { "automation, host blocks of 2049 and 1 in turn", Mover::automation, { 2049, 1 }, 2.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const float ownStep = largestStep ({ 256 }, c.mover, c.seconds);
        ASSERT_GT (ownStep, 0.0f);
        EXPECT_LT (largestStep (c.hostBlocks, c.mover, c.seconds), 1.5f * ownStep) << "in blocks of 256: " << ownStep;
    }
}

// A frozen loop of NaN samples, as a damaged project may hold, played while the host plays: the
// guard silences what it plays, and the instance's count and the module's count, which the host
// tools read, both see each such block.
TEST_F (BlockLoop, BlocksTheGuardSilencesAreCountedForTheHostTools)
{
    prepare (48000.0);
    testsupport::HostTransport host;
    host.play();
    p->setPlayHead (&host);
    auto& freeze = p->effectsChain.getFreeze();
    FreezeRecord damaged;
    damaged.active = true;
    damaged.left.assign ((size_t) freeze.getLoopLength(), std::numeric_limits<float>::quiet_NaN());
    damaged.right = damaged.left;
    ASSERT_TRUE (freeze.restoreState (damaged));

    const int moduleBefore = zelnSilencedBlocks();
    for (int b = 0; b < 4; ++b)
    {
        runBlock();
        host.advance (blockSize, 48000.0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), 0.0f) << "block " << b;
    }
    EXPECT_GE (p->nonFiniteBlocks.load(), 1);
    EXPECT_EQ (zelnSilencedBlocks() - moduleBefore, p->nonFiniteBlocks.load());
    p->setPlayHead (nullptr);
    p.reset();   // before the record the loop may still take pages from
}

TEST_F (BlockLoop, LooperRecordingIsCappedAtSixteenBeats)
{
    struct Case { double rate; float bpm; int cap; };
    for (auto c : { Case { 44100.0, 120.0f, 352800 }, Case { 48000.0, 60.0f, 384000 } })
    {
        SCOPED_TRACE (c.rate);
        prepare (c.rate);
        p->hostBpm = c.bpm;
        p->looperRecording = true;
        const int blocks = c.cap / blockSize + 20;
        for (int b = 0; b < blocks; ++b)
            runBlock();
        EXPECT_EQ (p->looperSamplesRecorded(), c.cap);
        EXPECT_EQ (p->looperWriteHead(), (blocks * blockSize) % ZelnProcessor::looperCapacity);
    }
}

TEST_F (BlockLoop, ExternalSourcesTakeTheirMidiValues)
{
    prepare (48000.0);
    struct Case { int type; juce::MidiMessage message; float expected; };
    const Case cases[] = {
        { 7, juce::MidiMessage::pitchWheel (1, 8192), 8192.0f / 16383.0f },
        { 5, juce::MidiMessage::controllerEvent (1, 1, 127), 1.0f },
        { 6, juce::MidiMessage::channelPressureChange (1, 64), 64.0f / 127.0f },
        { 11, juce::MidiMessage::controllerEvent (1, 74, 32), 32.0f / 127.0f },
        { 3, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 100.0f / 127.0f },
        { 4, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 60.0f / 127.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        p->apvts.getParameter ("sourceType1")->setValueNotifyingHost ((float) c.type / 11.0f);
        juce::MidiBuffer midi;
        midi.addEvent (c.message, 3);
        runBlock (midi);
        EXPECT_NEAR (p->router.getSourcePosition (13), c.expected, 1e-5f);
        EXPECT_NEAR (p->router.sourceBuffers[13][2047], c.expected, 1e-5f);
    }

    // A negative depth inverts the row.
    setNormalised ("sourceDepth", 0.0f);
    runBlock();
    EXPECT_NEAR (p->router.getSourcePosition (13), -60.0f / 127.0f, 1e-5f);
}

TEST_F (BlockLoop, ScopeRingWrapsOnlyWhileShown)
{
    prepare (48000.0);
    for (int b = 0; b < 5; ++b)
        runBlock();
    EXPECT_EQ (p->scopeWriteIndex.load(), 0);

    p->scopeOn = true;
    for (int b = 0; b < 5; ++b)
        runBlock();
    EXPECT_EQ (p->scopeWriteIndex.load(), (5 * blockSize) % ZelnProcessor::scopeRingSize);
}

TEST_F (BlockLoop, LongHostBlocksAreProcessedInChunksWithoutLosingNotes)
{
    prepare (48000.0);
    useSine();
    runBlock();

    expectALongBlockToSoundFromItsNote();
}

TEST_F (BlockLoop, MonoLegatoGlidesTheSoundingVoiceToTheNewNote)
{
    prepare (48000.0);
    useSine();
    p->monoSpawned = true;
    setNormalised ("monoEnabled", 1.0f);
    setNormalised ("monoRetrigger", 0.0f);
    setNormalised ("glideTime", 0.1f);
    runBlock();

    runBlock (noteOn (60));
    juce::MidiBuffer e4;
    e4.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 127), 0);
    runBlock (e4);

    int sounding = 0;
    for (int v = 1; v < p->numVoices; ++v)
        if (p->voices[(size_t) v]->isVoiceActive())
        {
            ++sounding;
            EXPECT_NEAR (p->voices[(size_t) v]->noteHz, 329.63f, 0.01f);
            EXPECT_TRUE (p->voices[(size_t) v]->glideOn);
        }
    EXPECT_EQ (sounding, 1);
}

TEST_F (BlockLoop, LooperPlaysCapturedPositionsWithScrubAndPingPong)
{
    prepare (48000.0);
    constexpr int recorded = 1000;
    for (int k = 0; k < recorded; ++k)
        p->looperX[(size_t) k] = (float) k / recorded;   // magnet 0's x ramps through the loop
    p->setLooperExtent (recorded, recorded);
    p->looperFrozenWriteHead = recorded;
    p->looperCaptured = true;
    p->looperMagRec[0] = true;
    setNormalised ("looperPlaying", 1.0f);

    // Speed 1 at the default speed knobs: one recorded sample per output sample.
    runBlock();
    EXPECT_NEAR (p->looperPhase[0], 512.0, 1e-6);
    EXPECT_NEAR (p->magnets[0].x, 511.0f / recorded, 1e-6f);

    // Ping-pong: L + 0.3 reflects to L - 0.3 and the direction turns.
    const double loopLength = recorded - 1;
    setNormalised ("looperPingPong", 1.0f);
    p->looperPhase[0] = loopLength - 0.7;
    p->looperMagDirection[0] = 1;
    buffer.setSize (2, 1);
    juce::MidiBuffer none;
    p->processBlock (buffer, none);
    EXPECT_NEAR (p->looperPhase[0], loopLength - 0.3, 1e-6);
    EXPECT_EQ (p->looperMagDirection[0], -1);

    // Scrub 0.5 parks the playhead at three quarters of the loop.
    setNormalised ("looperScrub", 0.75f);
    p->processBlock (buffer, none);
    p->processBlock (buffer, none);
    EXPECT_NEAR (p->looperPhase[0], 0.75 * loopLength, 1e-3);
}

// A pause holds the magnets' own motion only: the looper goes on recording and playing.
TEST_F (BlockLoop, LooperRecordsAndPlaysWhileMagnetsArePaused)
{
    prepare (48000.0);
    setNormalised ("magnetsPaused", 1.0f);
    p->looperRecording = true;
    runBlock();
    runBlock();
    EXPECT_EQ (p->looperSamplesRecorded(), 2 * blockSize);

    constexpr int recorded = 1000;
    p->looperRecording = false;
    for (int k = 0; k < recorded; ++k)
        p->looperX[(size_t) k] = (float) k / recorded;
    p->setLooperExtent (recorded, recorded);
    p->looperFrozenWriteHead = recorded;
    p->looperCaptured = true;
    p->looperMagRec[0] = true;
    p->looperPhase[0] = 0.0;
    setNormalised ("looperPlaying", 1.0f);
    runBlock();
    EXPECT_NEAR (p->looperPhase[0], 512.0, 1e-6);
    EXPECT_NEAR (p->magnets[0].x, 511.0f / recorded, 1e-6f);
}

// A table that already holds the shape is left alone: the first block after
// construction refills nothing, and a host's shape change refills once.
TEST_F (BlockLoop, OscillatorTablesAreRefilledOnlyWhenTheShapeChanges)
{
    prepare (48000.0);
    auto& table = p->voices[1]->oscNode->oscillator.table;

    setNormalised ("oscShape", 5.0f / 7.0f);   // noise: every refill draws a new table
    p->setOscillatorShape (BufferOscillator::noise);
    const auto filled = table;
    runBlock();
    runBlock();
    EXPECT_EQ (table, filled);

    setNormalised ("oscShape", 0.0f);
    runBlock();
    EXPECT_NEAR (table[512], 1.0f, 1e-6f);   // a sine peaks at a quarter of the cycle

    setNormalised ("oscShape", 5.0f / 7.0f);
    runBlock();
    const auto redrawn = table;
    EXPECT_NE (redrawn, filled);
    runBlock();
    EXPECT_EQ (table, redrawn);
}

// The block loop marks its sections for the CPU meter in the order a block
// reaches them; a silent block after a restore runs through all of them, unheard.
TEST_F (BlockLoop, TheCpuMeterRecordsTheLoopsSectionsInOrder)
{
    const std::vector<std::string> sections { "Idle", "LFOs", "Sequencer", "KeepAlive", "Mono+Snap", "ExtraOsc",
                                              "Freeze", "Voices", "Display", "Effects", "Gain" };
    for (const bool restored : { false, true })
    {
        SCOPED_TRACE (restored ? "a silent block after a restore" : "a sounding block");
        prepare (48000.0);
        useSine();
        if (restored)
            p->restoreFromState (p->getFullState());
        p->cpuMeter.profilingEnabled = true;
        runBlock (noteOn());

        std::vector<std::string> recorded;
        for (int i = 0; i < p->cpuMeter.getSectionCount(); ++i)
            recorded.emplace_back (p->cpuMeter.getSectionName (i));
        EXPECT_EQ (recorded, sections);
        EXPECT_GT (p->cpuMeter.getLoad(), 0.0f);
    }
}

// A block that turns out non-finite is silenced before anything reads it: the
// oscilloscope ring never holds a NaN for the editor to draw.
TEST_F (BlockLoop, NonFiniteOutputNeverReachesTheScopeRing)
{
    prepare (48000.0);
    useSine();
    p->scopeOn = true;
    runBlock (noteOn());

    auto* gain = p->apvts.getRawParameterValue ("gain");
    gain->store (std::numeric_limits<float>::quiet_NaN());
    runBlock();
    EXPECT_GT (p->nonFiniteBlocks.load(), 0);
    for (float v : p->scopeRing)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
}

// Ping-pong folds a long step back into the loop at most four times, and once
// more only while the phase is still below zero.
TEST_F (BlockLoop, PingPongReflectsFourTimesThenOnceMoreOnlyBelowZero)
{
    struct Result { double phase; int direction; };
    auto reference = [] (double p, int direction, double loopLength)
    {
        for (int reflection = 0; reflection < 4; ++reflection)
        {
            if (p >= loopLength) { p = 2.0 * loopLength - p; direction = direction < 0 ? 1 : -1; }
            else if (p < 0.0)    { p = -p; direction = direction >= 1 ? -1 : 1; }
        }
        if (p < 0.0)
        {
            p = -p;
            direction = direction >= 1 ? -1 : 1;
        }
        return Result { p, direction };
    };

    prepare (48000.0);
    constexpr int recorded = 1000;
    constexpr int loopLength = 18;
    p->setLooperExtent (recorded, recorded);
    p->looperFrozenWriteHead = recorded;
    p->looperCaptured = true;
    p->looperMagRec[0] = true;
    setNormalised ("looperPlaying", 1.0f);
    setNormalised ("looperPingPong", 1.0f);
    setNormalised ("looperLoopEnd", (loopLength + 0.5f) / (recorded - 1));

    // Full magnet speed and "All Speed": a hundred loop samples per output sample.
    setNormalised ("magSp", 1.0f);
    setNormalised ("allSpeed", 1.0f);
    const double step = (double) (ZelnProcessor::magnetSpeedCurve (1.0f) * ZelnProcessor::commonSpeedCurve (1.0f)
                                  * ZelnProcessor::commonSpeedCurve (0.5f));
    ASSERT_GT (step, 5.0 * loopLength);

    buffer.setSize (2, 1);
    for (int direction : { 1, -1 })
    {
        SCOPED_TRACE (direction);
        p->looperPhase[0] = 0.0;
        p->looperMagDirection[0] = direction;
        juce::MidiBuffer none;
        p->processBlock (buffer, none);

        const auto expected = reference (direction * step, direction, loopLength);
        EXPECT_NEAR (p->looperPhase[0], expected.phase, 1e-9);
        EXPECT_EQ (p->looperMagDirection[0], expected.direction);
    }
}

//==============================================================================
// The modulation sources and the note sequencer in the block loop.

// The note sequencer's notes play the voices exactly as host notes do, and a
// stop silences them.
TEST_F (BlockLoop, SequencerNotesSoundThroughThePlugin)
{
    prepare (VoiceFixture::rate);
    useSine();
    runBlock();

    p->stepSequencer.addNote (69, 0, 2);
    p->stepSequencer.start();
    const auto held = render (2 * 12000);   // two steps at 120 bpm
    EXPECT_GT (VoiceFixture::peak (held, 0, 12000), 0.05f);
    EXPECT_NEAR (VoiceFixture::zeroCrossingHz (held, 2000, 12000), 440.0f, 1.0f);

    p->stepSequencer.stop();
    const auto after = render (3 * 48000);
    EXPECT_FALSE (p->stepSequencer.isRunning());
    EXPECT_LT (VoiceFixture::peak (after, after.size() - 4800, 4800), 1.0e-4f);
}

// A note-on restarts the cycle of every LFO whose retrigger switch is on, and
// only those; the sequencer's notes count as note-ons too.
TEST_F (BlockLoop, NoteOnsRetriggerTheLfosThatAskForIt)
{
    for (const bool retrigger : { true, false })
    {
        prepare (48000.0);
        setPlain ("lfo1Depth", 1.0f);
        setPlain ("lfo1Speed", 0.5f);
        setNormalised ("lfo1Retrig", retrigger ? 1.0f : 0.0f);
        render (4 * blockSize);
        ASSERT_GT (p->globalLfos[0].getPhase(), 0.0);

        runBlock (noteOn (60));
        EXPECT_EQ (p->globalLfos[0].getPhase() == 0.0, retrigger) << "retrigger " << retrigger;

        render (4 * blockSize);
        p->stepSequencer.addNote (60, 0, 1);
        p->stepSequencer.start();
        runBlock();
        EXPECT_EQ (p->globalLfos[0].getPhase() == 0.0, retrigger) << "sequencer note, retrigger " << retrigger;
    }
}

// Per-note step sequencers move once for every note, the sequencer's included.
TEST_F (BlockLoop, SequencerNotesAdvancePerNoteStepSequencers)
{
    prepare (48000.0);
    setNormalised ("stepSeq3PerNote", 1.0f);
    runBlock();

    p->stepSequencer.addNote (60, 0, 1);
    p->stepSequencer.addNote (62, 1, 1);
    p->stepSequencer.addNote (64, 3, 1);
    p->stepSequencer.start();
    render (4 * 12000);
    EXPECT_EQ (p->stepSeqEngines[3].getCurrentStep(), 3);
}

// A restored beat sync reaches every global and voice LFO at the next block.
TEST_F (BlockLoop, RestoredBeatSyncReachesGlobalAndVoiceLfos)
{
    prepare (48000.0);
    setPlain ("lfoBeatMult3", 2.0f);
    setPlain ("stepVal6_9", 0.25f);
    const auto state = p->getFullState().createCopy();

    prepare (48000.0);
    p->restoreFromState (state);
    runBlock();

    EXPECT_EQ (p->globalLfos[3].getBeatMultiplier(), 2.0);
    EXPECT_DOUBLE_EQ (p->globalLfos[3].getSyncPeriodMs(), 1000.0);   // 60000 / 120 bpm x 2
    EXPECT_EQ (p->globalLfos[2].getBeatMultiplier(), 0.0);
    for (int v = 0; v < p->numVoices; ++v)
        ASSERT_EQ (p->voices[(size_t) v]->voiceLfos[3].getBeatMultiplier(), 2.0) << "voice " << v;
    EXPECT_EQ (p->stepSeqEngines[6].getStepValue (9), 0.25f);
}

// LFO 1 on the output level: a held note swells and fades at the LFO's rate.
TEST_F (BlockLoop, LfoOnTheLevelModulatesAHeldNoteAtItsRate)
{
    constexpr int lfo1Source = 2;
    prepare (48000.0);
    useSine();
    setPlain ("lfo1Depth", 1.0f);
    p->router.addMapping (lfo1Source, ParamCache::slotForId ("gain"), 0.4f);
    p->globalLfos[0].setBeatSync (1.0, 0.0);   // one beat at 120 bpm: 2 Hz
    runBlock();

    const auto held = render (3 * 48000, noteOn (60));

    // The level per 10 ms, from 0.5 s on, and its rising crossings of its mean.
    constexpr int window = 480;
    std::vector<double> level;
    for (size_t start = 24000; start + window <= held.size(); start += window)
    {
        double sum = 0.0;
        for (int i = 0; i < window; ++i)
            sum += (double) held[start + (size_t) i] * held[start + (size_t) i];
        level.push_back (std::sqrt (sum / window));
    }
    const double mean = std::accumulate (level.begin(), level.end(), 0.0) / (double) level.size();
    std::vector<size_t> rises;
    for (size_t k = 1; k < level.size(); ++k)
        if (level[k - 1] < mean && level[k] >= mean)
            rises.push_back (k);

    ASSERT_GE (rises.size(), 3u);
    const double seconds = (double) (rises.back() - rises.front()) * window / 48000.0;
    EXPECT_NEAR ((double) (rises.size() - 1) / seconds, 2.0, 0.1);
    const auto [low, high] = std::minmax_element (level.begin(), level.end());
    EXPECT_GT (*high / *low, 2.0) << "the swell must be plainly audible";
}

// The block loop runs exactly the followers the editor asked for, whichever they are,
// and starts or stops each at the next block, the last request winning.
TEST_F (BlockLoop, WaveFollowersRunExactlyWhileAskedFor)
{
    prepare (48000.0);
    for (int f = 1; f <= 3; ++f)
    {
        setPlain (("wf" + juce::String (f) + "Depth").toRawUTF8(), 1.0f);
        setPlain (("wf" + juce::String (f) + "Smooth").toRawUTF8(), 0.0f);
    }
    auto& followers = p->waveFollowers;
    followers[1].smoothed = 0.9f;
    followers[1].target = 0.9f;

    p->requestWaveFollower (0, true);
    p->requestWaveFollower (2, true);
    EXPECT_FALSE (p->waveFollowerRunning[0].load());       // not before the audio thread took it
    runBlock();
    EXPECT_TRUE (p->waveFollowerRunning[0].load());
    EXPECT_FALSE (p->waveFollowerRunning[1].load());
    EXPECT_TRUE (p->waveFollowerRunning[2].load());
    EXPECT_EQ (p->router.getSourcePosition (29), 0.0f);     // follower 1 was never run
    EXPECT_FLOAT_EQ (followers[1].smoothed, 0.9f);

    // Started and stopped between two blocks: stopped, its record at rest.
    followers[1].level = 0.2f;
    p->requestWaveFollower (1, true);
    p->requestWaveFollower (1, false);
    runBlock();
    EXPECT_FALSE (p->waveFollowerRunning[1].load());
    EXPECT_EQ (followers[1].level.load(), 0.5f);

    // Stopped and started again: running, its measurement begun afresh.
    followers[2].maximum = 1.0e9f;
    p->requestWaveFollower (2, false);
    p->requestWaveFollower (2, true);
    runBlock();
    EXPECT_TRUE (p->waveFollowerRunning[2].load());
    EXPECT_LT (followers[2].maximum.load(), 1.0e9f);

    p->requestWaveFollower (0, false);
    p->requestWaveFollower (7, true);                      // no such follower: ignored
    runBlock();
    EXPECT_FALSE (p->waveFollowerRunning[0].load());
    EXPECT_FALSE (p->anyWaveFollowerRunning() && ! p->waveFollowerRunning[2].load());
}

// The switches are copied only after a raw value moves: a move after still blocks, and a
// move back, each reach the block loop's copy in the next block, wherever the switch lies
// among those looked at together.
TEST_F (BlockLoop, SwitchesFollowTheirParametersAfterStillBlocks)
{
    prepare (48000.0);
    // The magnets' own switches are watched while the magnet exists.
    for (auto* id : { "mag3_exists", "mag7_exists" })
        p->apvts.getRawParameterValue (id)->store (1.0f);
    struct Case
    {
        const char* id;
        float raw;
        float (*copied) (ZelnProcessor&);
    };
    const Case cases[] = {
        { "magnetsPaused", 1.0f, [] (ZelnProcessor& q) { return q.flags.magnetsPaused.load() ? 1.0f : 0.0f; } },
        { "delayFeedbackLoop", 1.0f, [] (ZelnProcessor& q) { return q.flags.delayFeedbackLoop.load() ? 1.0f : 0.0f; } },
        { "octNegFM", 1.0f, [] (ZelnProcessor& q) { return q.flags.octNegFM.load() ? 1.0f : 0.0f; } },
        { "mag3_muted", 1.0f, [] (ZelnProcessor& q) { return q.magnets[3].muted.load() ? 1.0f : 0.0f; } },
        { "mag7_parked", 1.0f, [] (ZelnProcessor& q) { return q.magnets[7].parked.load() ? 1.0f : 0.0f; } },
        { "mag7_cluster", 1.0f, [] (ZelnProcessor& q) { return (float) q.magnets[7].group.load(); } },
        { "looperLoopEnd", 0.25f, [] (ZelnProcessor& q) { return q.looperLoopEnd.load(); } },
        { "looperPlaying", 1.0f, [] (ZelnProcessor& q) { return q.looperPlaying.load() ? 1.0f : 0.0f; } },
        { "stepSeqPerNote", 1.0f, [] (ZelnProcessor& q) { return q.stepSeqEngines[0].getSwitches().perNote ? 1.0f : 0.0f; } },
        { "stepSeq3StepCount", 5.0f, [] (ZelnProcessor& q) { return (float) q.stepSeqEngines[3].getSwitches().stepCount; } },
        { "stepSeq7NoteSyncBeat", 0.25f, [] (ZelnProcessor& q) { return (float) q.stepSeqEngines[7].getSwitches().noteSyncBeats; } },
        { "lfoBeatMult2", 4.0f, [] (ZelnProcessor& q) { return (float) q.globalLfos[2].getBeatMultiplier(); } },
        { "lfoBeatMult7", 0.5f, [] (ZelnProcessor& q) { return (float) q.voices[63]->voiceLfos[7].getBeatMultiplier(); } },
        { "stepVal0_0", 0.0f, [] (ZelnProcessor& q) { return q.stepSeqEngines[0].getStepValue (0); } },
        { "stepVal5_11", 0.125f, [] (ZelnProcessor& q) { return q.stepSeqEngines[5].getStepValue (11); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* raw = p->apvts.getRawParameterValue (c.id);
        const float before = raw->load();
        for (int i = 0; i < 3; ++i)
            runBlock();
        raw->store (c.raw);
        runBlock();
        EXPECT_EQ (c.copied (*p), c.raw);
        runBlock();
        raw->store (before);
        runBlock();
        EXPECT_EQ (c.copied (*p), before);
    }
}

// Only the "exists" switch of a magnet that does not exist is watched: a switch the host moves
// while the magnet is absent must reach the block that spawns it, which then sounds as it does
// when the switch moves together with the spawn.
TEST_F (BlockLoop, ASpawnedMagnetSoundsWithTheSwitchesMovedWhileItWasAbsent)
{
    struct Case
    {
        const char* suffix;
        float plain;
        bool heard;   // the switch changes the spawned magnet's sound in this patch
    };
    const Case cases[] = {
        { "muted", 1.0f, true },     { "distortType", 3.0f, true }, { "anchored", 1.0f, true },
        { "cluster", 1.0f, true },   { "openDU", 1.0f, false },     { "openLR", 1.0f, false },
        { "speedLR", 0.0f, false },  { "speedDU", 1.0f, false },    { "reversed", 1.0f, false },
        { "parked", 1.0f, false },
    };
    constexpr int spawned = 3;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.suffix);
        const auto id = "mag" + juce::String (spawned) + "_" + c.suffix;
        const auto exists = "mag" + juce::String (spawned) + "_exists";
        MagnetTwin early, together, plain;
        for (auto* t : { &early, &together, &plain })
        {
            t->run();
            t->run (true);
        }
        early.setPlain (id, c.plain);
        for (int i = 0; i < 3; ++i)
            for (auto* t : { &early, &together, &plain })
                t->run();
        together.setPlain (id, c.plain);
        for (auto* t : { &early, &together, &plain })
        {
            t->setPlain (exists, 1.0f);
            t->run();
        }

        const auto& a = early.q->magnets[spawned];
        const auto& b = together.q->magnets[spawned];
        EXPECT_TRUE (a.exists.load());
        EXPECT_EQ (a.muted.load(), b.muted.load());
        EXPECT_EQ (a.fxType.load(), b.fxType.load());
        EXPECT_EQ (a.openDU.load(), b.openDU.load());
        EXPECT_EQ (a.openLR.load(), b.openLR.load());
        EXPECT_EQ (a.speedLR.load(), b.speedLR.load());
        EXPECT_EQ (a.speedDU.load(), b.speedDU.load());
        EXPECT_EQ (a.anchored.load(), b.anchored.load());
        EXPECT_EQ (a.reversed.load(), b.reversed.load());
        EXPECT_EQ (a.parked.load(), b.parked.load());
        EXPECT_EQ (a.group.load(), b.group.load());
        EXPECT_TRUE (early.soundsAs (together));
        if (c.heard)
            EXPECT_FALSE (early.soundsAs (plain));
    }
}

// A restore that brings a magnet into existence brings its stored switches along, whatever the
// host moved while the magnet was absent: it sounds as the same state restored into a fresh
// instance.
TEST_F (BlockLoop, ARestoredMagnetSoundsWithItsStoredSwitches)
{
    constexpr int restoreSilence = 4;
    MagnetTwin stored;
    stored.setPlain ("mag3_exists", 1.0f);
    stored.setPlain ("mag3_distortType", 3.0f);
    stored.run();
    const auto state = stored.q->getFullState();

    MagnetTwin moved, fresh, absent;
    absent.setPlain ("mag3_distortType", 3.0f);
    for (int i = 0; i < 3; ++i)
        for (auto* t : { &moved, &fresh, &absent })
            t->run();
    moved.setPlain ("mag3_distortType", 7.0f);
    moved.setPlain ("mag3_muted", 1.0f);
    for (int i = 0; i < 3; ++i)
        for (auto* t : { &moved, &fresh, &absent })
            t->run();
    const auto withoutMagnet = absent.q->getFullState();

    moved.q->restoreFromState (state);
    fresh.q->restoreFromState (state);
    absent.q->restoreFromState (withoutMagnet);
    for (int i = 0; i < restoreSilence; ++i)
        for (auto* t : { &moved, &fresh, &absent })
            t->run();
    for (auto* t : { &moved, &fresh, &absent })
        t->run (true);

    EXPECT_EQ (moved.q->magnets[3].fxType.load(), 3);
    EXPECT_FALSE (moved.q->magnets[3].muted.load());
    EXPECT_TRUE (moved.soundsAs (fresh));
    EXPECT_FALSE (moved.soundsAs (absent));
}

// The block loop skips the entries it refreshes while all of them hold their values: each kind
// of edit between still blocks must still reach the value it leaves.
TEST_F (BlockLoop, RefreshedEntriesFollowEachEditAfterStillBlocks)
{
    constexpr int lfo1Source = 2;
    prepare (48000.0);
    struct Case
    {
        const char* id;
        float raw;
        bool viaMapping;   // mapped to LFO 1 and unmapped again before the raw value moves
    };
    const Case cases[] = {
        { "allSpeed", 0.3f, false }, { "sustain", 0.25f, false }, { "pfCutoff", 0.7f, false },
        { "releaseCurve8", 2.0f, false }, { "zoomY", 0.4f, false }, { "sustain3", 0.6f, true },
        { "subMix", 0.5f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& entry = *p->paramCache.getEntry (c.id);
        auto* raw = entry.rawParameter;
        const float before = raw->load();
        for (int i = 0; i < 3; ++i)
            runBlock();
        EXPECT_EQ (entry.value.load(), before);

        if (c.viaMapping)
        {
            p->router.addMapping (lfo1Source, entry.targetSlot, 0.5f);
            runBlock();
            p->router.removeMapping (lfo1Source, entry.targetSlot);
            runBlock();
            EXPECT_EQ (entry.value.load(), before);
        }
        entry.activate();
        runBlock();
        raw->store (c.raw);
        runBlock();
        EXPECT_EQ (entry.value.load(), c.raw);
        runBlock();
        raw->store (before);
        runBlock();
        EXPECT_EQ (entry.value.load(), before);
    }
}

// While the refreshed entries hold, the voices skip their own look at the envelope entries'
// raw values within the block loop: an edit between still blocks must still reach a held note's
// envelopes in the next block, and the synth driven on its own must look for itself.
TEST_F (BlockLoop, HeldVoicesFollowEnvelopeEditsAfterStillBlocks)
{
    prepare (48000.0);
    useSine();
    runBlock (noteOn (60));
    SynthVoice* voice = nullptr;
    for (auto* v : p->voices)
        if (v != nullptr && v->getCurrentlyPlayingNote() == 60)
            voice = v;
    ASSERT_NE (voice, nullptr);
    for (int i = 0; i < 40; ++i)   // every envelope sustains
        runBlock();

    struct Case
    {
        const char* id;
        float raw;
        int envelope;   // 0 = ENV1 .. 7 = ENV8, each sustaining at its raw value
    };
    const Case cases[] = { { "sustain", 0.25f, 0 }, { "sustain3", 0.6f, 2 }, { "sustain8", 0.4f, 7 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* raw = p->apvts.getRawParameterValue (c.id);
        const float before = raw->load();
        const auto& envelope = voice->envCompute->getEnvelope (c.envelope);
        for (int i = 0; i < 3; ++i)
            runBlock();
        EXPECT_EQ (envelope.getLevel(), before);

        raw->store (c.raw);
        runBlock();
        EXPECT_EQ (envelope.getLevel(), c.raw);
        runBlock();
        raw->store (before);
        runBlock();
        EXPECT_EQ (envelope.getLevel(), before);

        // After still blocks, the synth rendered without the block loop.
        raw->store (c.raw);
        juce::MidiBuffer none;
        p->synth.renderBlock (buffer, none, 0, blockSize);
        EXPECT_EQ (envelope.getLevel(), c.raw);
        raw->store (before);
        runBlock();
        EXPECT_EQ (envelope.getLevel(), before);
    }
}

} // namespace BlockLoopTests
