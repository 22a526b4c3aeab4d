#include <gtest/gtest-spi.h>
#include "engine/VoiceFixture.h"
#include "support/HostTimeline.h"
#include "support/Parameters.h"
#include "support/Progress.h"
#include <bit>
#include <future>
#include <thread>

namespace SynthTests
{

namespace
{
VoiceLayer layer (int32_t panSide, int32_t octave1, int32_t octave2, int32_t subLayer = 0)
{
    VoiceLayer l;
    l.panSide = panSide;
    l.octave1 = octave1;
    l.octave2 = octave2;
    l.subLayer = subLayer;
    return l;
}

bool sameLayer (const VoiceLayer& a, const VoiceLayer& b)
{
    return a.samePlacement (b) && a.subLayer == b.subLayer;
}

void switchAllLayersOn (VoiceFixture& f)
{
    for (const char* id : { "pan12Detune", "panSplit", "splitDetune", "oct2Up", "oct2Detune", "subMix" })
        f.setParam (id, 0.5f);
    f.processor->flags.subFullQuality = true;
}

const VoiceLayer allLayers[] = {
    layer (0, 0, 0), layer (-1, 0, 0), layer (1, 0, 0),
    layer (0, 2, 0), layer (0, -1, 0), layer (0, 1, 0),
    layer (0, 0, 2), layer (0, 0, -1), layer (0, 0, 1),
    layer (0, 0, 0, 1)
};

std::vector<int> range (int from, int to)
{
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back (i);
    return v;
}
} // namespace

TEST (Synth, HoldsSixtyFourVoicesWithTheDisplayVoiceFirst)
{
    VoiceFixture f;
    ASSERT_EQ (f.synth().getNumVoices(), Synth::maxVoices);
    ASSERT_EQ (f.synth().getNumSounds(), 1);
    EXPECT_TRUE (f.synth().isNoteStealingEnabled());
    for (int i = 0; i < Synth::maxVoices; ++i)
    {
        EXPECT_EQ (f.voice (i).getIndex(), i);
        EXPECT_EQ (f.voice (i).isDisplayVoice(), i == 0);
        EXPECT_EQ (f.processor->voices[(size_t) i], &f.voice (i));
    }
}

TEST (Synth, EachLayerSwitchAddsItsVoices)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> params;
        bool subFull;
        std::vector<VoiceLayer> started;
    };
    const Case cases[] = {
        { "nothing", {}, true, { layer (0, 0, 0) } },
        { "pan pair", { { "pan12Detune", 0.2f } }, true, { layer (0, 0, 0), layer (-1, 0, 0), layer (1, 0, 0) } },
        { "+1 octave", { { "panSplit", 0.2f } }, true, { layer (0, 0, 0), layer (0, 2, 0) } },
        { "negative pan split counts as on", { { "panSplit", -0.3f } }, true, { layer (0, 0, 0), layer (0, 2, 0) } },
        { "split detune alone", { { "splitDetune", 0.7f } }, true, { layer (0, 0, 0) } },
        { "+1 octave pair", { { "panSplit", 0.2f }, { "splitDetune", 0.7f } }, true,
          { layer (0, 0, 0), layer (0, 2, 0), layer (0, -1, 0), layer (0, 1, 0) } },
        { "+2 octave", { { "oct2Up", 0.2f } }, true, { layer (0, 0, 0), layer (0, 0, 2) } },
        { "oct2 detune alone", { { "oct2Detune", 0.2f } }, true, { layer (0, 0, 0) } },
        { "-1 octave", { { "subMix", 0.2f } }, true, { layer (0, 0, 0), layer (0, 0, 0, 1) } },
        { "sub mix without Sub: Full", { { "subMix", 0.2f } }, false, { layer (0, 0, 0) } },
    };

    for (const auto& tc : cases)
    {
        VoiceFixture f;
        for (const auto& [id, value] : tc.params)
            f.setParam (id, value);
        f.processor->flags.subFullQuality = tc.subFull;
        f.noteOn (64);
        f.render (VoiceFixture::block);

        ASSERT_EQ (f.activeVoices(), range (1, 1 + (int) tc.started.size())) << tc.name;
        for (size_t k = 0; k < tc.started.size(); ++k)
            EXPECT_TRUE (sameLayer (f.voice (1 + (int) k).getLayer(), tc.started[k])) << tc.name << " voice " << k;
    }
}

TEST (Synth, AllLayersStartTenVoicesInOrder)
{
    VoiceFixture f;
    switchAllLayersOn (f);
    f.noteOn (60);
    f.render (VoiceFixture::block);

    ASSERT_EQ (f.activeVoices(), range (1, 11));
    for (int k = 0; k < Synth::maxLayers; ++k)
    {
        const auto& v = f.voice (1 + k);
        EXPECT_TRUE (sameLayer (v.getLayer(), allLayers[k])) << k;
        EXPECT_EQ (v.noteVoiceIndex, k);
        EXPECT_EQ (v.noteVoiceCount, Synth::maxLayers);
        EXPECT_EQ (v.getCurrentlyPlayingNote(), 60);
    }
}

TEST (Synth, UnisonStartsCopiesOfTheBaseVoice)
{
    struct Case { int unison; bool panPair; int voices; };
    const Case cases[] = { { 4, false, 4 }, { 2, true, 3 }, { 5, true, 5 }, { 1, false, 1 } };

    for (const auto& tc : cases)
    {
        VoiceFixture f;
        f.synth().unisonCount = tc.unison;
        if (tc.panPair)
            f.setParam ("pan12Detune", 0.5f);
        f.noteOn (60);
        f.render (VoiceFixture::block);

        ASSERT_EQ (f.activeVoices(), range (1, 1 + tc.voices)) << tc.unison;
        for (int k = 0; k < tc.voices; ++k)
        {
            EXPECT_EQ (f.voice (1 + k).noteVoiceIndex, k);
            EXPECT_EQ (f.voice (1 + k).noteVoiceCount, tc.voices);
            const bool layerVoice = tc.panPair && (k == 1 || k == 2);
            EXPECT_EQ (f.voice (1 + k).getLayer().isBase(), ! layerVoice) << tc.unison << " voice " << k;
        }
    }
}

TEST (Synth, VoiceLimitKeepsNoteOnsBelowIt)
{
    VoiceFixture f;
    f.processor->voiceLimit = 8;
    switchAllLayersOn (f);
    f.noteOn (60);
    f.noteOn (64);
    f.render (VoiceFixture::block);

    // Voice 0 never plays, so seven voices sound and the rest of both notes is dropped.
    EXPECT_EQ (f.activeVoices(), range (1, 8));

    f.noteOn (67);
    f.render (VoiceFixture::block);
    for (int i : f.activeVoices())
        EXPECT_LT (i, 8);
}

TEST (Synth, LoweredVoiceLimitStopsVoicesAtTheNextBlock)
{
    VoiceFixture f;
    switchAllLayersOn (f);
    f.noteOn (60);
    f.render (VoiceFixture::block);
    ASSERT_EQ (f.activeVoices(), range (1, 11));

    f.processor->voiceLimit = 4;
    f.synth().requestVoiceLimitApply();
    EXPECT_EQ (f.activeVoices(), range (1, 11));   // the message thread only asks

    f.synth().applyPendingRequests();
    EXPECT_EQ (f.activeVoices(), range (1, 4));
    f.synth().applyPendingRequests();
    EXPECT_EQ (f.activeVoices(), range (1, 4));
}

TEST (Synth, ResetRequestSilencesEveryVoiceAtTheNextBlock)
{
    VoiceFixture f;
    f.synth().unisonCount = 3;
    f.noteOn (60);
    f.noteOn (67);
    f.render (VoiceFixture::block);
    ASSERT_EQ (f.activeVoices().size(), 6u);

    f.synth().requestAllVoicesReset();
    EXPECT_EQ (f.activeVoices().size(), 6u);
    const auto out = f.render (VoiceFixture::block);
    EXPECT_TRUE (f.activeVoices().empty());
    EXPECT_EQ (VoiceFixture::peak (out.left, 0, out.size()), 0.0f);
    EXPECT_EQ (f.processor->recentVoiceCount, 0);
}

TEST (Synth, RetriggerReleasesTheOldVoiceAndCarriesItsLevel)
{
    VoiceFixture f;
    f.noteOn (60);
    f.render (9600);
    ASSERT_EQ (f.activeVoices(), std::vector<int> { 1 });

    f.noteOn (60);
    f.render (VoiceFixture::block);

    EXPECT_NEAR (f.synth().stolenLevel, VoiceFixture::sustainLevel, 1.0e-4f);
    EXPECT_EQ (f.activeVoices(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ (f.voice (1).envCompute->env1.getState(), Envelope::release);
    EXPECT_NE (f.voice (2).envCompute->env1.getState(), Envelope::release);
    // The new attack starts from the old level, not from silence.
    EXPECT_GT (f.voice (2).currentLevel(), 0.7f);
}

TEST (Synth, LayersFollowTheirSwitchWhileNotesAreHeld)
{
    VoiceFixture f;
    f.noteOn (60);
    f.noteOn (64);
    f.render (VoiceFixture::block);
    ASSERT_EQ (f.activeVoices(), range (1, 3));

    f.setParam ("panSplit", 0.5f);
    f.render (VoiceFixture::block);
    ASSERT_EQ (f.activeVoices(), range (1, 5));
    for (int i : { 3, 4 })
    {
        EXPECT_TRUE (sameLayer (f.voice (i).getLayer(), layer (0, 2, 0))) << i;
        EXPECT_EQ (f.voice (i).getCurrentlyPlayingNote(), i == 3 ? 60 : 64);
    }

    // Off for fewer than 94 blocks, then on again: the voices stay and none is added.
    f.setParam ("panSplit", 0.0f);
    f.render (93 * VoiceFixture::block);
    f.setParam ("panSplit", 0.5f);
    f.render (VoiceFixture::block);
    EXPECT_EQ (f.activeVoices(), range (1, 5));
    for (int i : { 3, 4 })
        EXPECT_NE (f.voice (i).envCompute->env1.getState(), Envelope::release);

    // Off for 94 blocks: the octave voices release, the notes keep sounding.
    f.setParam ("panSplit", 0.0f);
    f.render (93 * VoiceFixture::block);
    EXPECT_NE (f.voice (3).envCompute->env1.getState(), Envelope::release);
    f.render (VoiceFixture::block);
    for (int i : { 3, 4 })
        EXPECT_EQ (f.voice (i).envCompute->env1.getState(), Envelope::release) << i;
    f.render (16384);
    EXPECT_EQ (f.activeVoices(), range (1, 3));
}

TEST (Synth, OctaveModeTwelveRaisesNoOctaveEdges)
{
    VoiceFixture f;
    f.setParam ("pan12Detune", 0.5f);
    f.noteOn (60);
    f.render (VoiceFixture::block);
    // The first block's edge comes before the note reaches the voices: only the note-on starts the pair.
    ASSERT_EQ (f.activeVoices(), range (1, 4));

    // Octave mode 1/2 raises no octave edges; the pan pair edge still counts.
    f.processor->flags.octaveMode12 = true;
    f.setParam ("oct2Up", 0.5f);
    f.render (VoiceFixture::block);
    EXPECT_EQ (f.activeVoices(), range (1, 4));
}

// With every voice busy, a new note takes JUCE's choice: the oldest released
// voice first, else the oldest held one that is neither the lowest nor the
// highest note.
TEST (Synth, StealingTakesTheOldestReleasedVoiceThenTheOldestUnprotectedOne)
{
    VoiceFixture f;
    auto voiceOn = [&] (int note)
    {
        for (int i = 1; i < f.synth().getNumVoices(); ++i)
            if (f.voice (i).isVoiceActive() && f.voice (i).getCurrentlyPlayingNote() == note)
                return i;
        return -1;
    };

    for (int note = 30; note < 30 + Synth::maxVoices - 1; ++note)
    {
        f.noteOn (note);
        f.render (VoiceFixture::block);
    }
    ASSERT_EQ (f.activeVoices().size(), (size_t) Synth::maxVoices - 1);

    // Released voices go first, oldest started first, while they still ring out.
    const int of40 = voiceOn (40), of50 = voiceOn (50);
    f.noteOff (50);
    f.noteOff (40);
    f.render (VoiceFixture::block);
    for (auto [note, expected] : { std::pair { 100, of40 }, std::pair { 101, of50 } })
    {
        f.noteOn (note);
        f.render (VoiceFixture::block);
        EXPECT_EQ (voiceOn (note), expected) << note;
    }

    // Every key down: the oldest voice holds the lowest note and stays; the next oldest goes.
    const int of31 = voiceOn (31);
    f.noteOn (102);
    f.render (VoiceFixture::block);
    EXPECT_NE (voiceOn (30), -1);
    EXPECT_EQ (voiceOn (102), of31);
}

// Layer switches that stood still long enough for every quiet layer to retire leave the
// block's check nothing to do; a later edit of any switch, or of octave mode 1/2, still starts
// its voices on the next block and retires them after 94 quiet blocks.
TEST (Synth, SettledLayersStillFollowEveryLaterEdit)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> alreadyOn;   // on since the note, before the layers settle
        const char* switched;                 // nullptr: octave mode 1/2 goes on instead
        std::vector<VoiceLayer> started;      // by the switch, in voice order
        std::vector<VoiceLayer> retired;      // once it has been off (or mode 1/2 on) for 94 blocks
    };
    const Case cases[] = {
        { "+1 octave", {}, "panSplit", { layer (0, 2, 0) }, { layer (0, 2, 0) } },
        { "+2 octave", {}, "oct2Up", { layer (0, 0, 2) }, { layer (0, 0, 2) } },
        { "+1 octave pair", { "panSplit" }, "splitDetune", { layer (0, -1, 0), layer (0, 1, 0) },
          { layer (0, -1, 0), layer (0, 1, 0) } },
        { "+2 octave pair", { "oct2Up" }, "oct2Detune", { layer (0, 0, -1), layer (0, 0, 1) },
          { layer (0, 0, -1), layer (0, 0, 1) } },
        { "pan pair", {}, "pan12Detune", { layer (-1, 0, 0), layer (1, 0, 0) }, { layer (-1, 0, 0), layer (1, 0, 0) } },
        { "octave mode 1/2", { "panSplit", "splitDetune", "oct2Up", "oct2Detune" }, nullptr, {},
          { layer (0, -1, 0), layer (0, 1, 0), layer (0, 0, -1), layer (0, 0, 1) } },
    };
    constexpr int hostBlock = 64, settleBlocks = 2 * Synth::retireAfterQuietBlocks;

    for (const auto& tc : cases)
    {
        VoiceFixture f (hostBlock);
        for (const char* id : tc.alreadyOn)
            f.setParam (id, 0.5f);
        f.noteOn (60);
        f.render (settleBlocks * hostBlock);
        const int before = (int) f.activeVoices().size();

        if (tc.switched != nullptr)
            f.setParam (tc.switched, 0.5f);
        else
            f.processor->flags.octaveMode12 = true;
        f.render (hostBlock);
        const auto active = f.activeVoices();
        ASSERT_EQ ((int) active.size(), before + (int) tc.started.size()) << tc.name;
        for (size_t k = 0; k < tc.started.size(); ++k)
            EXPECT_TRUE (sameLayer (f.voice (active[(size_t) before + k]).getLayer(), tc.started[k])) << tc.name << " " << k;

        // A move that keeps the switch on changes nothing; then it goes off.
        if (tc.switched != nullptr)
        {
            f.render (settleBlocks * hostBlock);
            f.setParam (tc.switched, 0.7f);
            f.render (hostBlock);
            f.setParam (tc.switched, 0.0f);
        }
        auto releasedLayers = [&f]
        {
            std::vector<VoiceLayer> released;
            for (int i : f.activeVoices())
                if (f.voice (i).envCompute->env1.getState() == Envelope::release)
                    released.push_back (f.voice (i).getLayer());
            return released;
        };
        f.render ((Synth::retireAfterQuietBlocks - (tc.switched != nullptr ? 1 : 2)) * hostBlock);
        EXPECT_TRUE (releasedLayers().empty()) << tc.name;
        f.render (hostBlock);
        const auto released = releasedLayers();
        ASSERT_EQ (released.size(), tc.retired.size()) << tc.name;
        for (size_t k = 0; k < released.size(); ++k)
            EXPECT_TRUE (sameLayer (released[k], tc.retired[k])) << tc.name << " " << k;
    }
}

// The block splits at its MIDI events where JUCE's own render splits it: the first event at once,
// a later one only a sub-block after the last split, an event past the range after the render.
TEST (Synth, RenderBlockSplitsAtTheEventsWhereJuceDoes)
{
    struct Event { int sample; int note; bool on; };
    struct Case { const char* name; std::vector<Event> events; };
    const Case cases[] = {
        { "none", {} },
        { "at the start", { { 0, 60, true } } },
        { "one sample in", { { 1, 60, true } } },
        { "inside the first sub-block", { { 17, 60, true } } },
        { "a second event nearer than a sub-block", { { 40, 60, true }, { 50, 64, true } } },
        { "a second event a sub-block on", { { 40, 60, true }, { 72, 64, true }, { 300, 60, false } } },
        { "at the last sample", { { 511, 67, true } } },
    };
    for (const auto& c : cases)
    {
        juce::MidiBuffer midi;
        for (const auto& e : c.events)
            midi.addEvent (e.on ? juce::MidiMessage::noteOn (1, e.note, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, e.note), e.sample);

        VoiceFixture ours, juces;
        juce::AudioBuffer<float> a (2, VoiceFixture::block), b (2, VoiceFixture::block);
        for (int k = 0; k < 3; ++k)
        {
            const auto& events = k == 0 ? midi : juce::MidiBuffer();
            for (auto* f : { &ours, &juces })
            {
                f->synth().applyPendingRequests();
                f->synth().checkOctVoiceSpawn();
                f->processor->router.blockSamples = VoiceFixture::block;
            }
            a.clear();
            b.clear();
            ours.synth().renderBlock (a, events, 0, VoiceFixture::block);
            static_cast<juce::Synthesiser&> (juces.synth()).renderNextBlock (b, events, 0, VoiceFixture::block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < VoiceFixture::block; ++i)
                    ASSERT_EQ (std::bit_cast<uint32_t> (a.getSample (ch, i)), std::bit_cast<uint32_t> (b.getSample (ch, i)))
                        << c.name << " block " << k << " channel " << ch << " sample " << i;
        }
    }
}

// The lock JUCE's synthesiser keeps for its own render and note calls.
struct SynthLock : Synth
{
    static juce::CriticalSection& of (Synth& synth) { return synth.*(&SynthLock::lock); }
};

// The real processor renders a sounding block while another thread holds the synthesiser's lock:
// the audio thread never waits for one.
TEST (Synth, ABlockRendersWhileAnotherThreadHoldsTheSynthLock)
{
    VoiceFixture f;
    juce::AudioBuffer<float> buffer (2, VoiceFixture::block);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    f.processor->processBlock (buffer, midi);
    ASSERT_FALSE (f.activeVoices().empty());

    std::promise<void> held, letGo;
    auto letGoSignal = letGo.get_future();
    std::thread holder ([&]
    {
        const juce::ScopedLock lock (SynthLock::of (f.synth()));
        held.set_value();
        letGoSignal.wait();
    });
    held.get_future().wait();
    auto block = std::async (std::launch::async, [&]
    {
        juce::MidiBuffer none;
        f.processor->processBlock (buffer, none);
    });
    const bool rendered = block.wait_for (testsupport::progressTimeout) == std::future_status::ready;
    letGo.set_value();
    holder.join();
    block.wait();
    EXPECT_TRUE (rendered);
    EXPECT_GT (buffer.getMagnitude (0, 0, VoiceFixture::block), 0.0f);
}

// Played through the processor at the host's times: a saw at "Gain" 0.2, limiter off.
namespace
{
constexpr int sustainPedal = 64, sostenutoPedal = 66, pedalDown = 127;
constexpr float heardLevel = 0.05f, silenceFloor = 1.0e-4f;

// Host blocks of the chord's size, and longer than the block loop's chunk.
constexpr int blockSizes[] { testsupport::chordBlock, 4096, 8192 };

std::unique_ptr<ZelnProcessor> sawInstance (int blockSize = testsupport::chordBlock)
{
    auto p = std::make_unique<ZelnProcessor>();
    testsupport::prepareForChord (*p, blockSize);
    testsupport::setPlain (*p, "oscShape", (float) BufferOscillator::saw);
    testsupport::setPlain (*p, "gain", 0.2f);
    testsupport::setPlain (*p, "brickwallLimiter", 0.0f);
    return p;
}

// Voices of a layer (not the base voice or its unison copies) whose note still holds.
int heldLayerVoices (ZelnProcessor& p)
{
    int count = 0;
    for (int i = 1; i < p.synth.getNumVoices(); ++i)
        if (auto* v = p.synth.getSynthVoice (i); v->holdsNote() && ! v->getLayer().isUnpaired())
            ++count;
    return count;
}
} // namespace

// A layer switched on while a note is held joins that note on its own MIDI channel, so the
// note's own note-off ends it: played through the processor at the host's times.
TEST (Synth, ALayerGrownOnAHeldNoteEndsWithItsNoteOnAnyChannel)
{
    struct Case { int channel; const char* layerSwitch; };
    const Case cases[] = { { 2, "oct2Up" }, { 16, "oct2Up" }, { 2, "panSplit" }, { 2, "pan12Detune" }, { 1, "oct2Up" } };
    constexpr int note = 60;
    constexpr double noteOn = 0.05, layerOn = 0.2, noteOff = 0.5, goneBy = 0.8;
    constexpr double laterOn = 1.8, laterOff = 2.1, laterGone = 2.6, runLength = 3.1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.layerSwitch) + " on channel " + juce::String (c.channel));
        TempHome home;
        auto p = sawInstance();

        testsupport::HostTimeline t;
        t.key (noteOn, note, true, c.channel);
        t.at (layerOn, [&c] (ZelnProcessor& processor) { testsupport::setPlain (processor, c.layerSwitch, 1.0f); });
        t.key (noteOff, note, false, c.channel);
        // The layer stays switched on: a later note starts with it and ends with it.
        t.key (laterOn, note, true, c.channel);
        t.key (laterOff, note, false, c.channel);
        const auto run = testsupport::playTimeline (*p, t, runLength);

        EXPECT_GT (run.quietest (layerOn, noteOff), heardLevel);
        EXPECT_LT (run.loudest (goneBy, laterOn), silenceFloor) << "the second after the note-off";
        EXPECT_GT (run.quietest (laterOn + 0.05, laterOff), heardLevel) << "a later note";
        EXPECT_LT (run.loudest (laterGone, runLength), silenceFloor) << "after the later note";
    }
}

// The same note held on two channels is two notes: each grows its own layer voice, and each
// note-off ends only its own.
TEST (Synth, TheSameNoteOnTwoChannelsGrowsALayerVoiceEach)
{
    VoiceFixture f;
    for (int channel : { 1, 2 })
        f.pending.addEvent (juce::MidiMessage::noteOn (channel, 60, (juce::uint8) 100), 0);
    f.render (VoiceFixture::block);
    f.setParam ("oct2Up", 0.5f);
    f.render (VoiceFixture::block);

    auto octaveVoices = [&f] (int channel, bool released)
    {
        int count = 0;
        for (int i : f.activeVoices())
            if (sameLayer (f.voice (i).getLayer(), layer (0, 0, VoiceLayer::centre)) && f.voice (i).isPlayingChannel (channel)
                && (f.voice (i).envCompute->env1.getState() == Envelope::release) == released)
                ++count;
        return count;
    };
    EXPECT_EQ (octaveVoices (1, false), 1);
    EXPECT_EQ (octaveVoices (2, false), 1);

    f.pending.addEvent (juce::MidiMessage::noteOff (2, 60), 0);
    f.render (VoiceFixture::block);
    EXPECT_EQ (octaveVoices (1, false), 1);
    EXPECT_EQ (octaveVoices (2, true), 1);
}

// A layer switched on joins each note in the state that note is in: under a key that is down,
// or held by the sustain or sostenuto pedal, it sounds and ends with the key or the pedal; a
// note in its release gets none. Before, a layer joining a pedalled or released note sounded
// for good. A note played afterwards starts and ends.
TEST (Synth, ALayerJoinsANoteInTheStateItIsIn)
{
    struct Switch { const char* id; const char* alreadyOn; };
    const Switch switches[] = { { "oct2Up", nullptr }, { "panSplit", nullptr }, { "pan12Detune", nullptr },
                                { "splitDetune", "panSplit" }, { "oct2Detune", "oct2Up" } };
    // How the note ends: its key or pedal let go, the same while the host's Bypass is on, or All Notes Off.
    enum class End { letGo, letGoWhileBypassed, allNotesOff };
    struct State { const char* name; int pedal; bool keyUpFirst; bool joins; End end; };
    const State states[] = {
        { "the key down", 0, false, true, End::letGo },
        { "the key down, let go while bypassed", 0, false, true, End::letGoWhileBypassed },
        { "held by the sustain pedal", sustainPedal, true, true, End::letGo },
        { "held by the sustain pedal, lifted while bypassed", sustainPedal, true, true, End::letGoWhileBypassed },
        { "held by the sustain pedal, ended by All Notes Off", sustainPedal, true, true, End::allNotesOff },
        { "held by the sostenuto pedal", sostenutoPedal, true, true, End::letGo },
        { "in its release", 0, true, false, End::letGo },
    };
    constexpr int note = 60, allNotesOff = 123;
    constexpr double keyOn = 0.05, pedalOn = 0.1, keyOff = 0.3, layerOn = 0.32, joinedBy = 0.4, end = 0.8;
    constexpr double bypassFrom = 0.6, bypassTo = 1.2;
    constexpr double laterOn = 2.0, laterOff = 2.3, runSeconds = 3.8;

    for (int blockSize : blockSizes)
        for (const auto& layer : switches)
            for (const auto& state : states)
            {
                SCOPED_TRACE (std::string (layer.id) + ", " + state.name + ", blocks of " + std::to_string (blockSize));
                TempHome home;
                auto p = sawInstance (blockSize);
                if (layer.alreadyOn != nullptr)
                    testsupport::setPlain (*p, layer.alreadyOn, 1.0f);

                testsupport::HostTimeline t;
                t.blockSize = blockSize;
                t.key (keyOn, note, true);
                if (state.pedal != 0)
                    t.controller (pedalOn, state.pedal, pedalDown);
                t.key (state.keyUpFirst ? keyOff : end, note, false);
                t.at (layerOn, [&layer] (ZelnProcessor& processor) { testsupport::setPlain (processor, layer.id, 1.0f); });
                int joined = -1;
                t.at (joinedBy, [&joined] (ZelnProcessor& processor) { joined = heldLayerVoices (processor); });
                if (state.end == End::allNotesOff)
                    t.controller (end, allNotesOff, 0);
                else if (state.pedal != 0)
                    t.controller (end, state.pedal, 0);
                if (state.end == End::letGoWhileBypassed)
                    t.bypass (bypassFrom, bypassTo);
                t.key (laterOn, note, true);
                t.key (laterOff, note, false);
                const auto run = testsupport::playTimeline (*p, t, runSeconds);

                EXPECT_EQ (joined > 0, state.joins) << joined << " layer voices";
                EXPECT_LT (run.loudest (end + 0.8, laterOn), silenceFloor) << "after the note ends";
                EXPECT_GT (run.quietest (laterOn + 0.05, laterOff), heardLevel) << "a later note";
                EXPECT_LT (run.loudest (laterOff + 0.8, runSeconds), silenceFloor) << "after the later note";
            }
}

// The checks above measure their windows in host blocks of every length: where no later note
// sounds, "a later note" fails also in blocks of 8192 samples, of which its window holds none,
// and a window too short to measure anything fails by itself. Before, both passed unmeasured.
TEST (Synth, ALayerTestsCheckFailsWhereItsWindowHoldsNoSound)
{
    constexpr double laterOn = 2.0, laterOff = 2.3, runSeconds = 3.0;
    for (int blockSize : blockSizes)
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        TempHome home;
        auto p = sawInstance (blockSize);
        testsupport::HostTimeline t;
        t.blockSize = blockSize;
        t.key (0.05, 60, true);
        t.key (0.3, 60, false);
        const auto run = testsupport::playTimeline (*p, t, runSeconds);

        testing::TestPartResultArray noLaterNote, tooShort;
        {
            testing::ScopedFakeTestPartResultReporter intercept (&noLaterNote);
            EXPECT_GT (run.quietest (laterOn + 0.05, laterOff), heardLevel) << "a later note";
        }
        {
            testing::ScopedFakeTestPartResultReporter intercept (&tooShort);
            EXPECT_LT (run.loudest (1.0, 1.001), silenceFloor) << "48 samples";
        }
        EXPECT_GT (noLaterNote.size(), 0) << "a later note that never sounds passed";
        EXPECT_GT (tooShort.size(), 0) << "a window of 48 samples passed";
    }
}

namespace
{
struct TimedEvent
{
    int at;     // sample of the whole render
    juce::MidiMessage message;
};

// A saw instance with the settings, its unison detuned and spread, played the events in host
// blocks of a size: the left channel, then the right, of the first `samples`.
std::vector<float> renderEvents (const std::vector<std::pair<const char*, float>>& settings, int blockSize, int samples,
                                 const std::vector<TimedEvent>& events)
{
    TempHome home;
    auto p = sawInstance (blockSize);
    for (const auto& [id, value] : settings)
        testsupport::setPlain (*p, id, value);
    p->synth.unisonDetune = 0.3f;
    p->synth.unisonSpread = 0.6f;

    juce::AudioBuffer<float> buffer (2, blockSize);
    std::vector<float> out (2 * (size_t) samples);
    for (int start = 0; start < samples; start += blockSize)
    {
        juce::MidiBuffer midi;
        for (const auto& e : events)
            if (e.at >= start && e.at < start + blockSize)
                midi.addEvent (e.message, e.at - start);
        p->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize && start + i < samples; ++i)
                out[(size_t) (ch * samples + start + i)] = buffer.getSample (ch, i);
    }
    return out;
}
} // namespace

// Each layer sounds the same in host blocks of 1, 64, 4096 and 16384 samples as in blocks of 256:
// a chord held through its release, begun and ended inside a block of every size (in blocks of 1,
// which cost a call each, its first tenth of a second). Before, the detuned heads of the pan pair
// (and of the sub voice) read samples of their sub-block that were still to come: with "Pan 1&2
// Detune" at 1 the renders parted by 0.015 in blocks of 64 and 0.0023 in blocks of 4096 (-34 and
// -50 dB against the chord's peak), with SubOct1 as well by 0.087 (-20 dB); every other layer
// stayed within -126 dB. The octave layers ringing with the base voice parted by 0.80 and 1.05 in
// blocks of 4096 and more (-0.4 and +0.3 dB), where the base voice kept only the last of its
// sub-blocks for them.
// The negative-knob FM read samples of its sub-block still to come, and parted by 0.37 to 0.70
// (-4 to +0.5 dB) at every size. Its phase sums the base voice's output for the whole note, so
// there the chord plays without a magnet: a magnet shapes by its exact curve while its knobs are
// awake and by its table once they fall idle, from the start of a block, and the 1e-7 between the
// two would grow.
TEST (Synth, EveryLayerSoundsTheSameInEveryHostBlockSize)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
    };
    const std::pair<const char*, float> noMagnet { "mag0_exists", 0.0f }, negativeFM { "octNegFM", 1.0f };
    const Case cases[] = {
        { "unison with detune and spread", { { "unisonVoices", 3.0f } } },
        { "Pan 1&2", { { "pan12", 0.7f } } },
        { "Pan Split", { { "panSplit", 0.5f } } },
        { "+1 octave pair", { { "panSplit", 0.5f }, { "splitDetune", 1.0f } } },
        { "+2 Oct and its pair", { { "oct2Up", 0.5f }, { "oct2Detune", -1.0f } } },
        { "SubOct1", { { "subMix", 0.5f } } },
        { "Pan 1&2 Detune", { { "pan12Detune", 1.0f } } },
        { "Pan 1&2 Detune, negative", { { "pan12Detune", -0.6f } } },
        { "Pan 1&2 Detune with Pan 1&2", { { "pan12Detune", 1.0f }, { "pan12", 0.7f } } },
        { "Pan 1&2 Detune with SubOct1", { { "pan12Detune", 1.0f }, { "subMix", 0.5f } } },
        { "Pan Split -0.5, ringing with the base", { { "panSplit", -0.5f } } },
        { "+2 Oct -0.5, ringing with the base", { { "oct2Up", -0.5f } } },
        { "Oct Neg FM, Pan Split -0.5", { negativeFM, noMagnet, { "panSplit", -0.5f } } },
        { "Oct Neg FM, +2 Oct -0.5", { negativeFM, noMagnet, { "oct2Up", -0.5f } } },
        { "Oct Neg FM, both negative", { negativeFM, noMagnet, { "panSplit", -0.5f }, { "oct2Up", -0.5f } } },
    };
    constexpr int referenceBlock = testsupport::chordBlock;
    constexpr int noteOn = 19200, noteOff = 43200, length = 72000;
    constexpr int onsetLength = noteOn + 4800;
    struct Size
    {
        int block, length;
    };
    constexpr Size otherSizes[] { { 1, onsetLength }, { 64, length }, { 4096, length }, { 16384, length } };
    constexpr double largestDifferenceDb = -100.0;

    std::vector<TimedEvent> chord;
    for (int note : { 48, 55, 60, 64 })
    {
        chord.push_back ({ noteOn, juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) });
        chord.push_back ({ noteOff, juce::MidiMessage::noteOff (1, note) });
    }
    auto render = [&chord] (const Case& c, int blockSize, int samples)
    {
        return renderEvents (c.settings, blockSize, samples, chord);
    };

    for (const auto& c : cases)
    {
        const auto reference = render (c, referenceBlock, length);
        const auto onset = render (c, referenceBlock, onsetLength);
        ASSERT_GT (testsupport::peakOf (reference), heardLevel) << c.name;
        for (const auto& size : otherSizes)
            EXPECT_LT (testsupport::differenceDb (size.length == length ? reference : onset,
                                                  render (c, size.block, size.length)),
                       largestDifferenceDb)
                << c.name << ", blocks of " << size.block;
    }
}

// The octave layers that ring or phase-modulate with their base voice follow it through events
// inside a block: a key and the next one 1 ms later, a 10 ms grace note, and a mono glide, heard
// the same in host blocks of 32 to 8192 samples as in blocks of 256. Before, the base voice kept
// only its last sub-block for the layers and the FM read samples still to come: every case parted
// at some size, by -4.2 to +0.3 dB against the reference's peak.
TEST (Synth, NegativeOctaveLayersFollowEventsInsideABlockAtEveryHostBlockSize)
{
    using Settings = std::vector<std::pair<const char*, float>>;
    struct Case
    {
        const char* name;
        Settings settings;
    };
    const std::pair<const char*, float> noMagnet { "mag0_exists", 0.0f }, negativeFM { "octNegFM", 1.0f };
    const Case cases[] = {
        { "ringing, both negative", { { "panSplit", -0.5f }, { "oct2Up", -0.5f } } },
        { "ringing, mono glide", { { "panSplit", -0.5f }, { "monoEnabled", 1.0f }, { "glideTime", 0.6f } } },
        { "Oct Neg FM, both negative", { negativeFM, noMagnet, { "panSplit", -0.5f }, { "oct2Up", -0.5f } } },
        { "Oct Neg FM, mono glide", { negativeFM, noMagnet, { "panSplit", -0.5f }, { "monoEnabled", 1.0f }, { "glideTime", 0.6f } } },
    };
    constexpr int length = 60000, keysUp = 30000;
    const std::vector<TimedEvent> events {
        { 5000, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100) },
        { 5048, juce::MidiMessage::noteOn (1, 55, (juce::uint8) 100) },
        { 9000, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) },
        { 9480, juce::MidiMessage::noteOff (1, 60) },
        { 9500, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100) },
        { keysUp, juce::MidiMessage::noteOff (1, 48) },
        { keysUp, juce::MidiMessage::noteOff (1, 55) },
        { keysUp, juce::MidiMessage::noteOff (1, 62) },
    };
    for (const auto& c : cases)
    {
        const auto reference = renderEvents (c.settings, testsupport::chordBlock, length, events);
        ASSERT_GT (testsupport::peakOf (reference), heardLevel) << c.name;
        for (int blockSize : { 32, 64, 1024, 4096, 8192 })
            EXPECT_LT (testsupport::differenceDb (reference, renderEvents (c.settings, blockSize, length, events)), -100.0)
                << c.name << ", blocks of " << blockSize;
    }
}

// Lifting the sostenuto pedal ends the notes it held whose keys are up, and only those: a chord
// still held sounds on as it does under the sustain pedal or none.
TEST (Synth, LiftingTheSostenutoPedalEndsOnlyNotesWhoseKeysAreUp)
{
    struct Case { const char* name; int pedal; double keysUp; double heardUntil; };
    const Case cases[] = {
        { "sostenuto, keys held past the pedal", sostenutoPedal, 1.5, 1.5 },
        { "sustain, keys held past the pedal", sustainPedal, 1.5, 1.5 },
        { "no pedal", 0, 1.5, 1.5 },
        { "sostenuto, keys up under the pedal", sostenutoPedal, 0.4, 0.5 },
    };
    const int chord[] { 48, 52, 55, 60 };
    constexpr double pedalOn = 0.2, pedalOff = 0.5, runSeconds = 3.0;

    for (int blockSize : blockSizes)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + ", blocks of " + std::to_string (blockSize));
            TempHome home;
            auto p = sawInstance (blockSize);
            testsupport::HostTimeline t;
            t.blockSize = blockSize;
            for (int note : chord)
            {
                t.key (0.0, note, true);
                t.key (c.keysUp, note, false);
            }
            if (c.pedal != 0)
            {
                t.controller (pedalOn, c.pedal, pedalDown);
                t.controller (pedalOff, c.pedal, 0);
            }
            const auto run = testsupport::playTimeline (*p, t, runSeconds);
            EXPECT_GT (run.quietest (0.05, c.heardUntil), heardLevel);
            EXPECT_LT (run.loudest (c.heardUntil + 0.8, runSeconds), silenceFloor);
        }
}

} // namespace SynthTests
