/*
 * Connects the envelope and LFO strips to the router, the parameter cache and the editor's
 * callbacks, and points the envelope strips at the envelopes inside the synth's voices. The two
 * methods meet in the EnvStrip objects: the first makes them usable as controls, the second gives
 * them something live to draw. The strips hold plain pointers into the voices, so these must be
 * wired again if the voices or their first chain node are replaced.
 */
#include "editor/HelpTexts.h"
#include "editor/EnvelopeSlots.h"
#include "editor/modules/EnvelopeModule.h"
#include "editor/ParameterWrites.h"
#include "engine/EnvCompute.h"
#include "processor/PluginProcessor.h"

namespace
{
using KnobBindings::help;

constexpr juce::uint32 env1Colour = 0xFF88FF88;
constexpr juce::uint32 env2Colour = 0xFFFFFFBB;
} // namespace

// The envelope and LFO strips of ENV 1 and 2 and LFO 1 and 2. Only the strips' parts go into the grid.
void ZelnEditor::wireEnvelopesAndLfos()
{
    auto& router = processor.router;
    auto& cache = processor.paramCache;
    const auto addEnvelope = [this] (EnvStrip& strip, bool visible)
    {
        addToGrid ({ &strip.attackKnob, &strip.decayKnob, &strip.sustainKnob, &strip.releaseKnob, &strip.graph,
                     &strip.depthKnob, &strip.arrow },
                   visible);
    };
    const auto addLfo = [this] (LfoStrip& strip, bool visible)
    {
        addToGrid ({ &strip.display, &strip.speedKnob, &strip.depthKnob, &strip.phaseKnob, &strip.expKnob, &strip.buttons },
                   visible);
    };
    const auto leave = [this] { leaveAssignMode(); };

    addEnvelope (env1Strip, true);
    addEnvelope (env2Strip, true);
    for (auto* strip : { &env1Strip, &env2Strip })
    {
        // Eight slots per envelope: the first five go to setRouter, the last three to the curve
        // knobs, in the order of the parameter names passed beside them.
        const auto slots = EnvelopeSlots::of (cache, strip->suffix);
        strip->setRouter (&router, slots[0], slots[1], slots[2], slots[3], slots[4], leave);
        strip->arrow.infoText = help (HelpTexts::envArrow);
        followEnvelopeKnobs (*strip);
        wireEnvCurveKnobs (*strip, { slots[5], slots[6], slots[7] },
                           strip == &env1Strip ? std::array<const char*, 3> { "attackCurve", "decayCurve", "releaseCurve" }
                                               : std::array<const char*, 3> { "attackCurve2", "decayCurve2", "releaseCurve2" });
        // Captures the strip pointer by value, since the loop variable is gone when the callback
        // runs; the strip itself is a member of the editor.
        strip->graph.onGroupAssign = [this, strip] (int source, const float* start, const float* end)
        { assignEnvGroup (*strip, source, start, end); };
    }

    for (auto& strip : lfoStrips)
        addLfo (strip, true);

    // LFO numbers start at 1 and the array at 0, so LFO 1 is lfoStrips[0].
    for (int n = 1; n <= numFixedLfos; ++n)
        wireLfoStrip (lfoStrips[(size_t) n - 1], n);

    router.setSourceColour (env1Source, juce::Colour (env1Colour));
    router.setSourceColour (env2Source, juce::Colour (env2Colour));
    env1Strip.arrow.onColourChanged = [this] (juce::Colour c) { setEnv1Colour (c); };
    env2Strip.arrow.onColourChanged = [this] (juce::Colour c) { setEnv2Colour (c); };
    env1Strip.arrow.onClick = [this] { toggleEnv12Assign (env1Strip, env1Source); };
    env2Strip.arrow.onClick = [this] { toggleEnv12Assign (env2Strip, env2Source); };
}

// The envelope strips draw the envelopes of voices 1..7; the display voice 0 is never drawn.
// The voices are reached without JUCE's synthesiser lock, which the audio thread takes for
// its note events: the editor must never hold up a block.
void ZelnEditor::wireVoiceEnvelopes()
{
    auto& synth = processor.synth;
    const int numVoices = synth.getNumVoices();
    if (numVoices < 1 || synth.getSynthVoice (0) == nullptr)
        return;

    // The index here is the envelope's number within a voice: 0 and 1 are the fixed strips, and
    // spawnable strip 0 follows at 2. The spawnable strips must already exist, as the pointers are
    // used unchecked below.
    std::array<EnvStrip*, EnvCompute::numEnvelopes> strips { &env1Strip, &env2Strip };
    const auto& spawnable = modules.get<EnvelopeModule>().strips;
    for (int i = 0; i < numSpawnableEnvs; ++i)
        strips[(size_t) (2 + i)] = spawnable[(size_t) i].get();

    int taken = 0;
    // Voices without an EnvCompute at node 0 leave no gap: if voice 2 is skipped, voices 1 and 3
    // fill entries 0 and 1.
    for (int v = 1; v < numVoices && taken < EnvStrip::maxVoices; ++v)
    {
        auto* voice = synth.getSynthVoice (v);
        auto* envelopes = voice != nullptr ? dynamic_cast<EnvCompute*> (voice->chain.getNode (0)) : nullptr;
        if (envelopes == nullptr)
            continue;
        for (int e = 0; e < EnvCompute::numEnvelopes; ++e)
            strips[(size_t) e]->voiceEnvelopes[(size_t) taken] = &envelopes->getEnvelope (e);
        ++taken;
    }

    for (auto* strip : strips)
        strip->voiceEnvelopeCount = taken;
}
