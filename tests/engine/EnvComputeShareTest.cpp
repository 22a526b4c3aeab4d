#include "engine/VoiceFixture.h"

#include <bit>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

namespace EnvComputeShareTests
{

namespace
{
// Edits that reach held voices mid-note, between blocks.
struct Edit
{
    const char* name;
    std::function<void (VoiceFixture&)> apply;
    int blocksBefore = 50;   // by then every envelope holds, but for the one edit that needs ENV5 rising
    bool flatDecays = false; // ENV2..ENV8 in decays to a sustain of 1 that end one after another from block 62
};

void mapEnv1 (VoiceFixture& f, const char* target, bool on)
{
    const int slot = ParamCache::slotForId (target);
    if (on)
        f.router().addMapping (EnvCompute::env1Source, slot, 0.5f);
    else
        f.router().removeMapping (EnvCompute::env1Source, slot);
}

struct Run
{
    std::vector<float> output;
    std::vector<uint32_t> envelopes;   // every voice's envelope buffers and the shared rows after every block
    int heldLooks = 0;                 // looks at which a voice told its outputs and the rows held
    int falseHolds = 0;                // of them, those whose buffers and rows differ somewhere
};

// Whether a voice's ENV1..ENV8 outputs and the envelope rows hold the same at every place.
bool outputsInRows (VoiceFixture& f, int voice)
{
    for (size_t k = 0; k < std::size (SynthVoice::envelopeSources); ++k)
    {
        const auto& values = f.voice (voice).modBuffers[(size_t) SynthVoice::envelopeSourceBuffers[k]];
        const auto& row = f.router().sourceBuffers[(size_t) SynthVoice::envelopeSources[k]];
        static_assert (std::tuple_size_v<std::decay_t<decltype (row)>> == EnvCompute::voiceBufferSize);
        if (std::memcmp (values.data(), row.data(), sizeof (float) * (size_t) EnvCompute::voiceBufferSize) != 0)
            return false;
    }
    return true;
}

Run render (const Edit& edit, bool share, bool tellHeld = true)
{
    VoiceFixture f (64);
    for (int i = 0; i < f.synth().getNumVoices(); ++i)
    {
        f.voice (i).envCompute->sharesReads = share;
        f.voice (i).envCompute->tellsHeldOutputs = tellHeld;
    }
    if (edit.flatDecays)
    {
        // ENV1 sustains at once; the others hold 1 through decays that end in different blocks.
        f.setParam ("decay", 0.005f);
        const char* decays[] = { "decay2", "decay3", "decay4", "decay5", "decay6", "decay7", "decay8" };
        for (int k = 0; k < 7; ++k)
            f.setParam (decays[k], 0.09f + 0.01f * (float) k);
    }
    else
    {
        // Every envelope holds after 45 blocks; ENV5 rises for 37.
        for (const char* decay : { "decay", "decay2", "decay4", "decay5", "decay6", "decay7", "decay8" })
            f.setParam (decay, 0.005f);
        f.setParam ("decay3", 0.02f);
        f.setParam ("attack5", 0.05f);
    }

    Run run;
    auto record = [&f, &run] (int numSamples)
    {
        const auto out = f.render (numSamples);
        run.output.insert (run.output.end(), out.left.begin(), out.left.end());
        // The four notes' voices and a free one after them.
        for (int i = 1; i <= 5; ++i)
        {
            // What the next block's loop is told, against the buffers themselves.
            if (f.voice (i).envCompute->rowsHoldOutputs (f.router().heldRows.data()))
            {
                ++run.heldLooks;
                run.falseHolds += outputsInRows (f, i) ? 0 : 1;
            }
            for (int b : SynthVoice::envelopeSourceBuffers)
                for (float v : f.voice (i).modBuffers[(size_t) b])
                    run.envelopes.push_back (std::bit_cast<uint32_t> (v));
            // The stage and level the editor's markers show.
            for (int k = 0; k < EnvCompute::numEnvelopes; ++k)
            {
                const auto& e = f.voice (i).envCompute->getEnvelope (k);
                run.envelopes.push_back ((uint32_t) e.getShownState());
                run.envelopes.push_back (std::bit_cast<uint32_t> (e.getShownLevel()));
            }
        }
        for (int source : SynthVoice::envelopeSources)
        {
            for (float v : f.router().sourceBuffers[(size_t) source])
                run.envelopes.push_back (std::bit_cast<uint32_t> (v));
            run.envelopes.push_back (std::bit_cast<uint32_t> (f.router().getSourcePosition (source)));
        }
    };

    for (int note : { 48, 55, 60, 64 })
        f.noteOn (note);
    for (int b = 0; b < edit.blocksBefore; ++b)
        record (64);
    edit.apply (f);
    for (int b = 0; b < 30; ++b)
        record (64);
    f.noteOff (55);
    f.noteOff (60);
    for (int b = 0; b < 30; ++b)
        record (64);
    return run;
}

// Edits between blocks of held notes, each run from the same start.
const std::vector<Edit>& heldNoteEdits()
{
    static const std::vector<Edit> edits {
        { "nothing", [] (VoiceFixture&) {} },
        { "sustain of ENV3", [] (VoiceFixture& f) { f.setParam ("sustain3", 0.4f); } },
        { "attack of ENV5 while it rises", [] (VoiceFixture& f) { f.setParam ("attack5", 0.2f); }, 30 },
        { "depth of ENV1", [] (VoiceFixture& f) { f.setParam ("envDepth", 0.6f); } },
        { "sustain of ENV2", [] (VoiceFixture& f) { f.setParam ("sustain2", 0.5f); } },
        { "ADR of ENV1 while it holds", [] (VoiceFixture& f) { f.setParam ("env1Adr", 1.0f); } },
        { "envelope speed scale", [] (VoiceFixture& f) { f.setParam ("envSpeedScale", 0.7f); } },
        { "global depth", [] (VoiceFixture& f) { f.setParam ("allDepth", 0.3f); } },
        { "ENV1 mapped to a sustain", [] (VoiceFixture& f) { mapEnv1 (f, "sustain4", true); } },
        // A held read is known by its raw value and the cache's edit count: each edit that leaves
        // the raw value as the pass found it must still reach the voices.
        { "sustain moved and back, read afresh between", [] (VoiceFixture& f)
          {
              const float before = f.raw ("sustain");
              f.setRaw ("sustain", 0.3f);
              f.entry ("sustain").readImmediate();
              f.setRaw ("sustain", before);
          } },
        { "sustain of ENV4 moved and read afresh elsewhere", [] (VoiceFixture& f)
          {
              f.setRaw ("sustain4", 0.2f);
              f.entry ("sustain4").readImmediate();
          } },
        { "decay of ENV6 woken by the editor", [] (VoiceFixture& f)
          { f.entry ("decay6").activate(); } },
        // The shared rows change under held voices that republish their levels.
        { "a fifth note starts", [] (VoiceFixture& f) { f.noteOn (67); } },
        { "a held note struck again", [] (VoiceFixture& f) { f.noteOn (55); } },
        { "a held note released and struck again", [] (VoiceFixture& f)
          {
              f.noteOff (64);
              f.render (64 * 3);
              f.noteOn (64);
          } },
        { "the row of ENV3 forgotten", [] (VoiceFixture& f) { f.router().heldRows[14].forget(); } },
        { "the row of ENV1 rewritten", [] (VoiceFixture& f)
          {
              f.router().sourceBuffers[0].fill (0.25f);
              f.router().heldRows[0].heldEverywhere (0.25f);
          } },
        { "sample rate changed", [] (VoiceFixture& f)
          {
              f.processor->prepareToPlay (44100.0, 64);
              for (int note : { 48, 55, 60, 64 })
                  f.noteOn (note);
          } },
        { "ENV1 mapped and unmapped", [] (VoiceFixture& f)
          {
              mapEnv1 (f, "sustain4", true);
              f.render (64 * 5);
              mapEnv1 (f, "sustain4", false);
          } },
        // Flat decays held block after block count their samples without running.
        { "nothing in flat decays", [] (VoiceFixture&) {}, 50, true },
        { "ADR of ENV2 in its flat decay", [] (VoiceFixture& f) { f.setParam ("env2Adr", 1.0f); }, 50, true },
        { "sustain of ENV3 in its flat decay", [] (VoiceFixture& f) { f.setParam ("sustain3", 0.6f); }, 50, true },
        { "decay of ENV4 shortened to end now", [] (VoiceFixture& f) { f.setParam ("decay4", 0.05f); }, 50, true },
        { "decay of ENV7 lengthened", [] (VoiceFixture& f) { f.setParam ("decay7", 0.3f); }, 50, true },
        { "envelope speed scale in flat decays", [] (VoiceFixture& f) { f.setParam ("envSpeedScale", 0.3f); }, 50, true },
        { "ENV1 mapped to a decay in its flat run", [] (VoiceFixture& f) { mapEnv1 (f, "decay6", true); }, 50, true },
        { "decay of ENV5 woken by the editor", [] (VoiceFixture& f) { f.entry ("decay5").activate(); }, 50, true },
    };
    return edits;
}
} // namespace

// Later voices of a pass keep their envelope reads while its first voice finds no entry
// changed: every edit must reach them as it does when each voice reads for itself.
TEST (EnvCompute, SharedBlockReadsMatchEveryVoiceReadingItself)
{
    const auto& edits = heldNoteEdits();
    for (const auto& edit : edits)
    {
        const auto shared = render (edit, true);
        const auto own = render (edit, false);
        EXPECT_TRUE (shared.output == own.output) << edit.name;
        EXPECT_TRUE (shared.envelopes == own.envelopes) << edit.name;
    }
}

// The block loop copies the newest voice's envelope outputs into the rows, unless both tell they
// hold one value everywhere, the same: through every edit, what it leaves must match the copy
// after a compare of every place, and a voice must never tell of a hold its buffers lack.
TEST (EnvCompute, HeldOutputsLeaveTheRowsAsACompareWould)
{
    int heldLooks = 0;
    for (const auto& edit : heldNoteEdits())
    {
        const auto told = render (edit, true);
        const auto compared = render (edit, true, false);
        EXPECT_TRUE (told.output == compared.output) << edit.name;
        EXPECT_TRUE (told.envelopes == compared.envelopes) << edit.name;
        EXPECT_EQ (told.falseHolds, 0) << edit.name;
        EXPECT_EQ (compared.heldLooks, 0) << edit.name;
        heldLooks += told.heldLooks;
    }
    EXPECT_GT (heldLooks, 0);   // or the copy was never left out
}

// A decay to a sustain of 1 is published as one held value while its stage runs on: the output,
// the voices' buffers and the shared rows must match the per-sample path, which woken sustain
// entries take, through the decay, its end within a block and the sustain after it.
TEST (EnvCompute, FlatDecayPublishesWhatThePerSamplePathWrites)
{
    auto run = [] (bool perSample)
    {
        VoiceFixture f (64);
        const char* sustains[] = { "sustain", "sustain2", "sustain3", "sustain8" };
        for (const char* id : sustains)
            f.setParam (id, 1.0f);
        f.setParam ("decay", 0.04f);
        f.setParam ("decay2", 0.03f);
        f.setParam ("decay3", 0.05f);   // ends within a block
        f.setParam ("envDepth3", 0.7f);
        f.setParam ("decay8", 0.02f);
        f.noteOn (48);
        std::vector<uint32_t> seen;
        for (int b = 0; b < 60; ++b)
        {
            if (b == 10)
                f.noteOn (55);
            if (perSample)
                for (const char* id : sustains)
                    f.entry (id).activate();
            const auto out = f.render (64);
            for (float v : out.left)
                seen.push_back (std::bit_cast<uint32_t> (v));
            for (int i = 1; i <= 3; ++i)
                for (int buffer = 0; buffer < EnvCompute::numVoiceBuffers; ++buffer)
                    for (float v : f.voice (i).modBuffers[(size_t) buffer])
                        seen.push_back (std::bit_cast<uint32_t> (v));
            for (int source : SynthVoice::envelopeSources)
                for (float v : f.router().sourceBuffers[(size_t) source])
                    seen.push_back (std::bit_cast<uint32_t> (v));
        }
        return seen;
    };
    EXPECT_TRUE (run (false) == run (true));
}

} // namespace EnvComputeShareTests
