#include "engine/VoiceFixture.h"

#include <bit>
#include <functional>

namespace VoiceSharedReadsTests
{

namespace
{
// Edits that reach held voices mid-note, between blocks.
struct Edit
{
    const char* name;
    std::function<void (VoiceFixture&)> apply;
    std::function<void (VoiceFixture&)> before {};   // set before the notes start, if any
};

constexpr int lfo1Source = 2;

void map (VoiceFixture& f, int source, const char* target, bool on)
{
    const int slot = ParamCache::slotForId (target);
    if (on)
        f.router().addMapping (source, slot, 0.5f);
    else
        f.router().removeMapping (source, slot);
}

std::vector<uint32_t> render (const Edit& edit, bool share)
{
    VoiceFixture f (64);
    for (int i = 0; i < f.synth().getNumVoices(); ++i)
        f.voice (i).sharesReads = share;
    f.setParam ("release", 0.01f);
    if (edit.before)
        edit.before (f);

    std::vector<uint32_t> bits;
    auto record = [&f, &bits] (int blocks)
    {
        const auto out = f.render (64 * blocks);
        for (const auto* side : { &out.left, &out.right })
            for (float v : *side)
                bits.push_back (std::bit_cast<uint32_t> (v));
    };

    // Started a block apart, so that each voice's own LFO runs at a phase of its own.
    for (int note : { 48, 55, 60, 64 })
    {
        f.noteOn (note);
        record (1);
    }
    record (6);
    edit.apply (f);
    record (10);
    // The first voice of the pass ends: the group is read and noted by a later one from then on.
    f.noteOff (48);
    record (10);
    edit.apply (f);
    record (10);
    return bits;
}
} // namespace

// The voices of a pass keep the block values they read alike (sub amounts, amplitude depth,
// pan split) while their group holds, take the per-voice LFO switches from the pass, keep their
// pitch while the pitch's inputs hold, and a base voice keeps its block for the layers only where
// one may read it: every edit must reach them as it does when each voice reads for itself.
TEST (SynthVoice, SharedBlockReadsMatchEveryVoiceReadingItself)
{
    const Edit edits[] = {
        { "nothing", [] (VoiceFixture&) {} },
        { "sub mix", [] (VoiceFixture& f) { f.setParam ("subMix", f.raw ("subMix") == 0.0f ? 0.6f : 0.2f); } },
        { "sub blend", [] (VoiceFixture& f)
          {
              f.setParam ("subMix", 0.5f);
              f.setParam ("sub2Mix", f.raw ("sub2Mix") == 0.0f ? 0.7f : 0.1f);
          } },
        { "sub mix left to the sub layer", [] (VoiceFixture& f)
          {
              f.processor->flags.subFullQuality = ! f.processor->flags.subFullQuality.load();
              f.setParam ("subMix", 0.6f);
          } },
        { "sub source", [] (VoiceFixture& f) { f.setParam ("subSource", f.raw ("subSource") == 0.0f ? 0.4f : 0.9f); } },
        { "amplitude depth", [] (VoiceFixture& f) { f.setParam ("envDepth", f.raw ("envDepth") == 1.0f ? 0.5f : -0.4f); } },
        { "pan split", [] (VoiceFixture& f) { f.setParam ("pan12", f.raw ("pan12") == 0.0f ? 0.7f : -0.6f); } },
        { "ENV2 mapped to the depth", [] (VoiceFixture& f) { map (f, EnvCompute::env2Source, "envDepth", true); } },
        { "ENV2 mapped to the sub mix", [] (VoiceFixture& f) { map (f, EnvCompute::env2Source, "subMix", true); } },
        { "ENV2 mapped, then unmapped", [] (VoiceFixture& f)
          {
              if (! f.router().removeMapping (EnvCompute::env2Source, ParamCache::slotForId ("pan12")))
                  map (f, EnvCompute::env2Source, "pan12", true);
          } },
        { "pitch", [] (VoiceFixture& f) { f.setParam ("pitch", f.raw ("pitch") == 0.0f ? 3.5f : -7.0f); } },
        { "octave shift", [] (VoiceFixture& f)
          { f.processor->octaveShiftValue = f.processor->octaveShiftValue.load() == 0.0f ? 1.0f : -2.0f; } },
        { "ENV2 mapped to the pitch", [] (VoiceFixture& f) { map (f, EnvCompute::env2Source, "pitch", true); } },
        { "detuned pan pair", [] (VoiceFixture& f) { f.setParam ("pan12Detune", f.raw ("pan12Detune") == 0.0f ? 0.5f : 0.0f); } },
        { "ring-modulated octave", [] (VoiceFixture& f) { f.setParam ("panSplit", f.raw ("panSplit") == 0.0f ? -0.7f : 0.0f); } },
        { "ring-modulated octaves started with their notes", [] (VoiceFixture& f) { f.setParam ("pitch", 2.0f); },
          [] (VoiceFixture& f) { f.setParam ("panSplit", -0.7f); } },
        { "unison detune", [] (VoiceFixture& f)
          { f.synth().unisonDetune = f.synth().unisonDetune.load() == 0.3f ? -0.5f : 0.3f; },
          [] (VoiceFixture& f) { f.synth().unisonCount = 2; } },
        { "held notes moved by the mono glide", [] (VoiceFixture& f)
          {
              // As the block loop hands a legato move to the sounding voices.
              for (int i = 1; i < f.synth().getNumVoices(); ++i)
                  if (auto& v = f.voice (i); v.isVoiceActive())
                  {
                      v.glideOn = true;
                      v.glideTime = 0.01f;
                      v.noteHz *= 1.5f;
                  }
          } },
        { "octave layers started and ended, their voices taken by base notes", [] (VoiceFixture& f)
          {
              const bool layered = f.raw ("panSplit") != 0.0f;
              f.setParam ("panSplit", layered ? 0.0f : 0.7f);
              f.noteOn (layered ? 72 : 67);
              if (layered)
                  f.noteOff (67);
          } },
        { "an extra oscillator added and the main volume moved", [] (VoiceFixture& f)
          {
              // As the block loop hands the extra oscillators' values to every voice.
              for (int i = 0; i < f.synth().getNumVoices(); ++i)
                  if (auto* extra = f.voice (i).extraOsc[1])
                  {
                      const bool adding = extra->shape.load() == ExtraOscNode::shapeNone;
                      extra->shape = adding ? 2 : ExtraOscNode::shapeNone;
                      extra->level = adding ? 0.3f : 0.0f;
                      extra->mainVol = adding ? 0.4f : -0.5f;
                  }
          } },
        { "per-voice LFO on a mapped pan split", [] (VoiceFixture& f)
          {
              f.setParam ("lfo1Depth", 1.0f);
              f.setParam ("lfo1Speed", 0.9f);
              map (f, lfo1Source, "pan12", true);
              f.setParam ("lfo1PerVoice", f.raw ("lfo1PerVoice") > 0.5f ? 0.0f : 1.0f);
          } },
    };

    for (const auto& edit : edits)
        EXPECT_TRUE (render (edit, true) == render (edit, false)) << edit.name;
}

} // namespace VoiceSharedReadsTests
