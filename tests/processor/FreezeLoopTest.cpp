#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/PluginProcessor.h"
#include "support/HostTransport.h"
#include "support/Progress.h"
#include "support/ResidentPages.h"
#include "support/StateChunks.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace FreezeLoopTests
{

namespace
{

using testsupport::load;
using testsupport::loadXml;
using testsupport::save;

constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr int fourBars = 352800;       // 4 bars of 4/4 at 120 bpm and 44.1 kHz
constexpr int silentAfterRestore = ZelnProcessor::restoreSilentBlocks;
// What the DC blocker still lets out after the last sounding block, relative to the note.
constexpr float residualShare = 0.05f;

// Instances played through the real block loop by a host whose transport the test moves.
class FreezeLoop : public ::testing::Test
{
protected:
    static std::unique_ptr<ZelnProcessor> make() { return std::make_unique<ZelnProcessor>(); }

    static std::unique_ptr<ZelnProcessor> makePrepared (testsupport::HostTransport& transport)
    {
        auto p = make();
        prepare (*p, transport);
        return p;
    }

    static void prepare (ZelnProcessor& p, testsupport::HostTransport& transport)
    {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
        p.setPlayHead (&transport);
        // A plain sine without magnets: a held note sounds steadily.
        p.apvts.getParameter ("oscShape")->setValueNotifyingHost (0.0f);
        p.apvts.getParameter ("mag0_exists")->setValueNotifyingHost (0.0f);
    }

    static Freeze& freezeOf (ZelnProcessor& p) { return p.effectsChain.getFreeze(); }

    // One block with the given MIDI at its start; the host moves on by the block.
    float runBlock (ZelnProcessor& p, testsupport::HostTransport& transport, juce::MidiBuffer midi = {})
    {
        buffer.setSize (2, blockSize, false, false, true);
        p.processBlock (buffer, midi);
        transport.advance (blockSize, rate);
        return buffer.getMagnitude (0, blockSize);
    }

    static juce::MidiBuffer noteOn (int note)
    {
        juce::MidiBuffer m;
        m.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        return m;
    }

    static SynthVoice* voicePlaying (ZelnProcessor& p, int note)
    {
        for (int v = 1; v < p.numVoices; ++v)
            if (p.voices[(size_t) v]->isVoiceActive() && p.voices[(size_t) v]->getCurrentlyPlayingNote() == note)
                return p.voices[(size_t) v];
        return nullptr;
    }

    static bool anyVoicePlays (ZelnProcessor& p, int note) { return voicePlaying (p, note) != nullptr; }

    static std::unique_ptr<juce::XmlElement> savedXml (ZelnProcessor& p)
    {
        const auto chunk = save (p);
        return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    }

    static int activeVoices (ZelnProcessor& p)
    {
        int count = 0;
        for (int v = 1; v < p.numVoices; ++v)
            count += p.voices[(size_t) v]->isVoiceActive() ? 1 : 0;
        return count;
    }

    TempHome home;
    juce::AudioBuffer<float> buffer { 2, blockSize };
};

} // namespace

// A loop saved while frozen comes back whole in a new instance, whether the host sets the
// state before or after preparing it, and plays the same samples at the same host position.
TEST_F (FreezeLoop, SavedWhileFrozenResumesInANewInstanceInStepWithTheHost)
{
    testsupport::HostTransport host;
    host.play();
    auto a = makePrepared (host);

    runBlock (*a, host, noteOn (57));
    while (host.ppq() < 17.0)   // more than a whole loop of a sounding note
        runBlock (*a, host);
    freezeOf (*a).active = true;
    EXPECT_GT (runBlock (*a, host), 0.01f);      // the frozen loop replaces the voices

    const auto chunk = save (*a);
    FreezeRecord saved;
    freezeOf (*a).saveState (saved);
    ASSERT_EQ ((int) saved.left.size(), fourBars);
    ASSERT_GT (juce::FloatVectorOperations::findMinAndMax (saved.left.data(), fourBars).getEnd(), 0.01f);

    for (const bool restoreBeforePrepare : { true, false })
    {
        SCOPED_TRACE (restoreBeforePrepare ? "restored before prepare" : "restored after prepare");
        testsupport::HostTransport hostB;
        hostB.play();
        hostB.setPpq (host.ppq());
        auto b = make();
        if (restoreBeforePrepare)
            load (*b, chunk);
        prepare (*b, hostB);
        if (! restoreBeforePrepare)
            load (*b, chunk);

        for (int block = 0; block < silentAfterRestore; ++block)
            EXPECT_EQ (runBlock (*b, hostB), 0.0f);
        EXPECT_GT (runBlock (*b, hostB), 0.01f);
        EXPECT_TRUE (freezeOf (*b).active.load());

        FreezeRecord restored;
        freezeOf (*b).saveState (restored);
        ASSERT_EQ ((int) restored.left.size(), fourBars);
        ASSERT_EQ ((int) restored.right.size(), fourBars);
        EXPECT_EQ (std::memcmp (restored.left.data(), saved.left.data(), sizeof (float) * fourBars), 0);
        EXPECT_EQ (std::memcmp (restored.right.data(), saved.right.data(), sizeof (float) * fourBars), 0);
        EXPECT_EQ (restored.loopStartBufPos, saved.loopStartBufPos);
        EXPECT_DOUBLE_EQ (restored.ppq, saved.ppq);   // the text keeps 16 significant digits

        // Both engines at the same host position play the same samples.
        testsupport::HostTransport at;
        at.play();
        at.setPpq (hostB.ppq() + 3.25);
        juce::AudioBuffer<float> fromA (2, blockSize), fromB (2, blockSize);
        ASSERT_TRUE (freezeOf (*a).updateTransport (at.getPosition()));
        ASSERT_TRUE (freezeOf (*b).updateTransport (at.getPosition()));
        freezeOf (*a).playback (fromA);
        freezeOf (*b).playback (fromB);
        EXPECT_GT (fromA.getMagnitude (0, blockSize), 0.01f);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (fromA.getReadPointer (ch), fromB.getReadPointer (ch), sizeof (float) * blockSize), 0);
    }
}

// A restore sets the freeze's switch at once; switching it before the first block after the
// restore, as the Freeze button does, stands against the restored state that the block loop
// takes up later, and a state saved in between holds the switch as it stands.
TEST_F (FreezeLoop, TheSwitchMovedBeforeTheFirstBlockAfterARestoreStands)
{
    testsupport::HostTransport host;
    host.play();
    auto a = makePrepared (host);
    runBlock (*a, host, noteOn (57));
    while (host.ppq() < 17.0)
        runBlock (*a, host);
    freezeOf (*a).active = true;
    runBlock (*a, host);
    const auto savedWhileFrozen = save (*a);
    freezeOf (*a).active = false;
    runBlock (*a, host);
    const auto savedUnfrozen = save (*a);

    for (const bool restoredFrozen : { true, false })
    {
        SCOPED_TRACE (restoredFrozen ? "restored frozen" : "restored not frozen");
        testsupport::HostTransport hostB;
        hostB.play();
        auto b = makePrepared (hostB);
        load (*b, restoredFrozen ? savedWhileFrozen : savedUnfrozen);
        auto& freeze = freezeOf (*b);
        EXPECT_EQ (freeze.active.load(), restoredFrozen) << "at once";

        freeze.active = ! freeze.active.load();
        const auto savedBeforeABlock = savedXml (*b);
        for (int block = 0; block <= silentAfterRestore; ++block)
            runBlock (*b, hostB);
        EXPECT_EQ (freeze.active.load(), ! restoredFrozen);
        EXPECT_EQ (b->freezeFrozenPlaying.load(), ! restoredFrozen);
        runBlock (*b, hostB, noteOn (64));
        EXPECT_EQ (anyVoicePlays (*b, 64), restoredFrozen) << "a note sounds unless frozen";

        ASSERT_NE (savedBeforeABlock, nullptr);
        EXPECT_EQ (savedBeforeABlock->getBoolAttribute ("freezeActive"), ! restoredFrozen);
        EXPECT_FALSE (savedBeforeABlock->hasAttribute ("freezeBufL")) << "a loop only goes with a frozen state that has one";
        const auto savedAfter = savedXml (*b);
        ASSERT_NE (savedAfter, nullptr);
        EXPECT_EQ (savedAfter->getBoolAttribute ("freezeActive"), ! restoredFrozen);
    }
}

TEST_F (FreezeLoop, FrozenBlocksDropMidiAndTheFirstUnfrozenBlockStopsEveryVoice)
{
    testsupport::HostTransport host;
    host.play();
    auto p = makePrepared (host);

    runBlock (*p, host, noteOn (60));
    float noteLevel = 0.0f;
    for (int block = 0; block < 10; ++block)
        noteLevel = runBlock (*p, host);
    ASSERT_GT (noteLevel, 0.05f);
    auto* held = voicePlaying (*p, 60);
    ASSERT_NE (held, nullptr);
    const int rendered = held->samplesSinceStart;

    // The loop's oldest part was never recorded: a frozen block plays that, not the held note,
    // and takes no new note.
    freezeOf (*p).active = true;
    EXPECT_LT (runBlock (*p, host, noteOn (64)), residualShare * noteLevel);
    EXPECT_TRUE (p->freezeFrozenPlaying.load());
    EXPECT_FALSE (anyVoicePlays (*p, 64));
    EXPECT_TRUE (anyVoicePlays (*p, 60));
    EXPECT_EQ (held->samplesSinceStart, rendered);   // held, but not rendered

    host.play (false);
    EXPECT_LT (runBlock (*p, host, noteOn (67)), residualShare * noteLevel);
    EXPECT_FALSE (p->freezeFrozenPlaying.load());
    EXPECT_FALSE (anyVoicePlays (*p, 67));
    host.play();

    // The first block after the frozen stretch stops every voice at once, without tail.
    freezeOf (*p).active = false;
    EXPECT_LT (runBlock (*p, host), residualShare * noteLevel);
    EXPECT_EQ (activeVoices (*p), 0);

    // From then on notes play again.
    EXPECT_GT (runBlock (*p, host, noteOn (62)), 0.05f);
}

// A frozen loop whose text does not decode restores as not frozen; every other key and the
// rest of the state come back. A decoded loop of another length is no fault at all.
TEST_F (FreezeLoop, UndecodableLoopRestoresNotFrozenAndLosesNothingElse)
{
    testsupport::HostTransport host;
    auto p = makePrepared (host);
    runBlock (*p, host);

    std::vector<float> loop (1000);
    for (size_t i = 0; i < loop.size(); ++i)
        loop[i] = 0.001f * (float) i;
    const auto whole = StateRestore::encodeFloats (loop.data(), loop.size());

    struct Case
    {
        const char* what;
        juce::String left;
        bool frozen;
    };
    const Case cases[] = {
        { "a loop shorter than the current one", whole, true },
        { "truncated", whole.dropLastCharacters (10), false },
        { "a character outside the encoding", whole.replaceSection (100, 1, "#"), false },
        { "no byte count", whole.fromFirstOccurrenceOf (".", true, false), false },
        { "a byte count that is not a number", "4x00." + whole.fromFirstOccurrenceOf (".", false, false), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto state = p->getFullState();
        state.setProperty ("freezeActive", true, nullptr);
        state.setProperty ("freezeBars", 2, nullptr);
        state.setProperty ("freezeWritePos", 100, nullptr);
        state.setProperty ("freezeLoopStartBufPos", 7, nullptr);
        state.setProperty ("freezePpq", 12.5, nullptr);
        state.setProperty ("freezeBufL", c.left, nullptr);
        state.setProperty ("freezeBufR", whole, nullptr);
        state.getChildWithProperty ("id", "gain").setProperty ("value", 0.25, nullptr);
        loadXml (*p, *state.createXml());
        EXPECT_EQ (p->pendingFreezeRecord.active, c.frozen);
        EXPECT_EQ (p->pendingFreezeRecord.bars, 2);
        for (int block = 0; block <= silentAfterRestore; ++block)
            runBlock (*p, host);

        // Not frozen, the loop follows the host (4 bars) and records every block from the one
        // that applied it, the first of the silence after the restore, on.
        auto& freeze = freezeOf (*p);
        EXPECT_EQ (freeze.active.load(), c.frozen);
        EXPECT_EQ (freeze.bars.load(), c.frozen ? 2 : 4);
        EXPECT_EQ (freeze.getLoopLength(), c.frozen ? fourBars / 2 : fourBars);
        EXPECT_EQ (freeze.getWritePosition(), c.frozen ? 100 : 100 + (silentAfterRestore + 1) * blockSize);
        EXPECT_EQ (freeze.getLoopStart(), 7);
        EXPECT_EQ (freeze.getFreezePosition(), 12.5);
        EXPECT_EQ (p->apvts.getRawParameterValue ("gain")->load(), 0.25f);

        std::vector<float> held (1001);
        freeze.readSamples (0, 0, 1001, held.data());
        EXPECT_EQ (held[999], c.frozen ? loop[999] : 0.0f);
        EXPECT_EQ (held[1000], 0.0f);

        const auto again = p->getFullState();
        EXPECT_EQ (again.hasProperty ("freezeBufL"), c.frozen);
        EXPECT_EQ ((int) again.getProperty ("freezeBars"), c.frozen ? 2 : 4);
    }
}

// Saves on the message thread while the audio thread records, freezes and plays: none
// waits, none races (the ThreadSanitizer job runs this), and each frozen save holds a
// whole loop.
TEST_F (FreezeLoop, SavesWhileAudioRunsHoldWholeLoops)
{
    testsupport::HostTransport host;
    host.play();
    auto p = makePrepared (host);
    runBlock (*p, host, noteOn (60));

    testsupport::RoundThread audio ([&, own = juce::AudioBuffer<float> (2, blockSize), block = 0]() mutable
    {
        juce::MidiBuffer midi;
        p->processBlock (own, midi);
        host.advance (blockSize, rate);
        if (++block % 50 == 0)
            p->effectsChain.requestReset();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });

    constexpr int saves = 6;
    for (int s = 0; s < saves; ++s)
    {
        SCOPED_TRACE (s);
        ASSERT_TRUE (audio.waitForMore());   // each save meets blocks of its own
        freezeOf (*p).active = s % 2 == 1;
        const auto chunk = save (*p);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        ASSERT_NE (xml, nullptr);
        if (xml->getBoolAttribute ("freezeActive"))
        {
            juce::MemoryBlock left;
            ASSERT_TRUE (left.fromBase64Encoding (xml->getStringAttribute ("freezeBufL")));
            EXPECT_EQ ((int) left.getSize(), 4 * xml->getIntAttribute ("freezeLength"));
        }
        else
            EXPECT_FALSE (xml->hasAttribute ("freezeBufL"));
    }
    audio.stop();
}

// An instance that only idles commits none of the loop's memory, for longer than a loop;
// what it plays then is recorded as ever, and freezing plays it back at once.
TEST_F (FreezeLoop, IdlingCommitsNoLoopMemoryAndALaterNoteStillFreezes)
{
    testsupport::HostTransport host;
    host.play();
    auto p = makePrepared (host);
    auto& freeze = freezeOf (*p);
    auto committed = [&freeze] (int channel)
    { return testsupport::residentPages (freeze.rawChannel (channel), sizeof (float) * (size_t) Freeze::capacity); };

    for (int block = 0; block < 2 * fourBars / blockSize; ++block)
        ASSERT_EQ (runBlock (*p, host), 0.0f);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (committed (channel), 0) << "channel " << channel;

    runBlock (*p, host, noteOn (57));
    for (int block = 0; block < fourBars / blockSize + 1; ++block)
        runBlock (*p, host);
    const long loopPages = (long) (sizeof (float) * fourBars / (size_t) sysconf (_SC_PAGESIZE)) + 1;
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_GE (committed (channel), loopPages - 1) << "channel " << channel;
        EXPECT_LE (committed (channel), loopPages + 1) << "channel " << channel;
    }

    freeze.active = true;
    EXPECT_GT (runBlock (*p, host), 0.01f);
    EXPECT_TRUE (p->freezeFrozenPlaying.load());
}

} // namespace FreezeLoopTests
