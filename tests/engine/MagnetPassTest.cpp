#include "engine/VoiceSteps.h"

#include <functional>

namespace MagnetPassTests
{

namespace
{
constexpr int blockSize = 64;
constexpr int lfo1Source = 2;

struct Edit
{
    const char* name;
    std::function<void (VoiceFixture&)> apply;
};

void toggle (VoiceFixture& f, const char* id, float on, float other)
{
    f.setParam (id, f.raw (id) == on ? other : on);
}

void toggleMapping (VoiceFixture& f, int source, const char* target)
{
    const int slot = ParamCache::slotForId (target);
    if (! f.router().removeMapping (source, slot))
        f.router().addMapping (source, slot, 0.5f);
}

// The whole render of staggered notes through the plug-in's voices, the edit coming three times: while
// every voice sounds, while a voice whose note ended sits silent, and after a new note took that voice
// again. The entries fall idle after each edit, as they do two seconds after a move, and each block
// starts with their block values read, as the processor's block does.
VoiceFixture::Stereo renderEdits (const Edit& edit, bool share)
{
    VoiceFixture f (blockSize);
    for (int i = 0; i < f.synth().getNumVoices(); ++i)
        f.voice (i).magnetEngine->sharesReads = share;
    f.setParam ("release", 0.01f);
    for (int m : { 0, 1 })
    {
        f.setParam (m == 0 ? "mag0_exists" : "mag1_exists", 1.0f);
        f.magnets()[(size_t) m].exists = true;
        f.magnets()[(size_t) m].x = m == 0 ? 0.3f : 0.7f;
    }
    f.setParam ("magForce0", 0.7f);
    f.setParam ("magForce1", -0.5f);

    return voiceSteps::render (
        f, { { 48 }, { 55 }, { 60, 0, false, 4 }, { 0, 0, true, 4 }, { 0, 55, false, 6 }, { 0, 0, true, 4 },
             { 64, 0, false, 4 }, { 0, 0, true, 4 } },
        edit.apply, [] (VoiceFixture& v) { v.paramCache().deactivateAll(); },
        [] (VoiceFixture& v) { v.paramCache().readAll(); });
}
} // namespace

// The engines of a render pass keep their magnet set-up on the pass's word: every edit must reach each
// of them, a silent one that comes back included, as it reaches engines that read everything themselves.
TEST (MagnetPass, SharedSetUpMatchesEveryEngineReadingItself)
{
    const Edit edits[] = {
        { "nothing", [] (VoiceFixture&) {} },
        { "force", [] (VoiceFixture& f) { toggle (f, "magForce0", 0.2f, 0.7f); } },
        { "size and shape", [] (VoiceFixture& f)
          {
              toggle (f, "magSize1", 0.4f, -0.3f);
              toggle (f, "magShape1", 0.6f, 0.1f);
          } },
        { "a magnet more or less", [] (VoiceFixture& f)
          {
              const bool exists = f.magnets()[2].exists;
              f.setParam ("mag2_exists", exists ? 0.0f : 1.0f);
              f.magnets()[2].x = 0.5f;
              f.magnets()[2].exists = ! exists;
              f.setParam ("magForce2", 0.6f);
          } },
        { "view zoom and noise", [] (VoiceFixture& f)
          {
              toggle (f, "zoomX", 0.3f, 0.0f);
              toggle (f, "noiseLayer", 0.2f, 0.0f);
          } },
        { "magnet zoom", [] (VoiceFixture& f) { toggle (f, "magZoom", 0.4f, 0.0f); } },
        { "per-voice LFO on a force, mapped and unmapped", [] (VoiceFixture& f)
          {
              f.setParam ("lfo1Depth", 1.0f);
              f.setParam ("lfo1Speed", 0.9f);
              f.setParam ("lfo1PerVoice", 1.0f);
              toggleMapping (f, lfo1Source, "magForce1");
          } },
        { "force macro under an LFO", [] (VoiceFixture& f)
          {
              f.setParam ("lfo1Depth", 1.0f);
              toggleMapping (f, lfo1Source, "magMacroForce");
          } },
        { "a magnet reversed", [] (VoiceFixture& f)
          {
              f.router().addMapping (lfo1Source, ParamCache::slotForId ("magMacroForce"), 0.5f);
              f.magnets()[0].reversed = ! f.magnets()[0].reversed;
          } },
    };

    for (const auto& edit : edits)
    {
        const auto shared = renderEdits (edit, true), own = renderEdits (edit, false);
        EXPECT_TRUE (voiceSteps::sameBits (shared, own)) << edit.name;
    }
}

} // namespace MagnetPassTests
