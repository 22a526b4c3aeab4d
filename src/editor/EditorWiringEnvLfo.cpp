#include "editor/HelpTexts.h"
#include "editor/KnobBindings.h"
#include "editor/ParameterWrites.h"
#include "engine/EnvCompute.h"
#include "processor/PluginProcessor.h"

namespace
{
using KnobBindings::help;

constexpr int firstRackEnvelope = 3;
constexpr juce::uint32 env1Colour = 0xFF88FF88;
constexpr juce::uint32 env2Colour = 0xFFFFFFBB;
constexpr juce::uint32 spawnableEnvColour = 0xFF66BB6A;

// The slots of an envelope's Attack, Decay, Sustain, Release and Depth, then its three curves.
std::array<int, 8> envelopeSlots (ParamCache& cache, const juce::String& suffix)
{
    const char* const bases[] { "attack", "decay", "sustain", "release", "envDepth",
                                "attackCurve", "decayCurve", "releaseCurve" };
    std::array<int, 8> slots {};
    for (size_t k = 0; k < slots.size(); ++k)
        slots[k] = KnobBindings::targetSlot (cache, bases[k] + suffix);
    return slots;
}

} // namespace

// The envelope and LFO strips: ENV 1 and 2 and LFO 1 and 2 fixed, ENV 3..8 (made
// here) and LFO 3..8 as modules. Only the strips' parts go into the grid.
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
        const auto slots = envelopeSlots (cache, strip->suffix);
        strip->setRouter (&router, slots[0], slots[1], slots[2], slots[3], slots[4], leave);
        strip->arrow.infoText = help (HelpTexts::envArrow);
        wireEnvCurveKnobs (*strip, { slots[5], slots[6], slots[7] },
                           strip == &env1Strip ? std::array<const char*, 3> { "attackCurve", "decayCurve", "releaseCurve" }
                                               : std::array<const char*, 3> { "attackCurve2", "decayCurve2", "releaseCurve2" });
        strip->graph.onGroupAssign = [this, strip] (int source, const float* start, const float* end)
        { assignEnvGroup (*strip, source, start, end); };
    }

    for (int i = 0; i < numLfoStrips; ++i)
        addLfo (lfoStrips[(size_t) i], i < firstSpawnableLfo);

    for (int i = 0; i < numSpawnableEnvs; ++i)
    {
        const int n = firstRackEnvelope + i;
        auto& owned = envStrips3to8[(size_t) i];
        owned = std::make_unique<EnvStrip> (juce::String (n), processor.apvts, cache);
        auto& strip = *owned;
        addEnvelope (strip, false);

        const auto slots = envelopeSlots (cache, strip.suffix);
        strip.setRouter (&router, slots[0], slots[1], slots[2], slots[3], slots[4], leave);

        const juce::Colour colour (spawnableEnvColour);
        router.setSourceColour (firstSpawnableEnvSource + i, colour);
        showArrowColour (strip.arrow, colour);
        strip.arrow.onColourChanged = [this, n] (juce::Colour c) { setEnvSourceColour (n, c); };
        strip.arrow.onClick = [this, n] { toggleEnvAssign (n); };

        const auto group = "ENV " + juce::String (n);
        // The arrow calls no colour-changed callback after the group's: the group saves the theme.
        const auto recolour = [this, &strip] (juce::Colour c)
        {
            colourEnvStrip (strip, c);
            saveColoursToDisk();
        };
        for (auto* knob : { &strip.attackKnob, &strip.decayKnob, &strip.sustainKnob, &strip.releaseKnob, &strip.depthKnob })
        {
            knob->colourGroup = group;
            knob->onGroupColour = recolour;
        }
        strip.graph.colourGroup = group;
        strip.graph.onGroupColour = recolour;
        strip.arrow.colourGroup = group;
        strip.arrow.onGroupColour = recolour;

        for (int k = 0; k < EnvGraph::numCurveDots; ++k)
        {
            auto& dot = strip.graph.curveAssign[(size_t) k];
            dot.router = &router;
            dot.targetSlot = slots[(size_t) (5 + k)];
            dot.onSetNormalised = [this, &strip, k] (float v) { setEnvCurveFromMod (strip, k, v); };
            dot.onMappingChanged = [this] (int, int, bool) { leaveAssignMode(); };
        }
    }

    for (int n = 1; n <= numLfoStrips; ++n)
        wireLfoStrip (lfoStrips[(size_t) n - 1], n);

    router.setSourceColour (env1Source, juce::Colour (env1Colour));
    router.setSourceColour (env2Source, juce::Colour (env2Colour));
    env1Strip.arrow.onColourChanged = [this] (juce::Colour c) { setEnv1Colour (c); };
    env2Strip.arrow.onColourChanged = [this] (juce::Colour c) { setEnv2Colour (c); };
    env1Strip.arrow.onClick = [this] { toggleEnv12Assign (env1Strip, env1Source); };
    env2Strip.arrow.onClick = [this] { toggleEnv12Assign (env2Strip, env2Source); };
}

// The envelope strips draw the envelopes of voices 1..7; the display voice 0 is never drawn.
void ZelnEditor::wireVoiceEnvelopes()
{
    auto& synth = processor.synth;
    const int numVoices = synth.getNumVoices();
    if (numVoices < 1 || dynamic_cast<SynthVoice*> (synth.getVoice (0)) == nullptr)
        return;

    std::array<EnvStrip*, EnvCompute::numEnvelopes> strips { &env1Strip, &env2Strip };
    for (int i = 0; i < numSpawnableEnvs; ++i)
        strips[(size_t) (2 + i)] = envStrips3to8[(size_t) i].get();

    int taken = 0;
    for (int v = 1; v < numVoices && taken < EnvStrip::maxVoices; ++v)
    {
        auto* voice = dynamic_cast<SynthVoice*> (synth.getVoice (v));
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
