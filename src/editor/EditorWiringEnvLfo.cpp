#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The envelope and LFO strips: ENV 1 and 2 and LFO 1 and 2 fixed, ENV 3..8 (made
// here) and LFO 3..8 as modules. Only the strips' parts go into the grid.
void ZelnEditor::wireEnvelopesAndLfos()
{
    auto addEnvelope = [this] (EnvStrip& strip, bool visible)
    {
        addToGrid ({ &strip.attackKnob, &strip.decayKnob, &strip.sustainKnob, &strip.releaseKnob, &strip.graph,
                     &strip.depthKnob, &strip.arrow },
                   visible);
    };
    auto addLfo = [this] (LfoStrip& strip, bool visible)
    {
        addToGrid ({ &strip.display, &strip.speedKnob, &strip.depthKnob, &strip.phaseKnob, &strip.expKnob, &strip.buttons },
                   visible);
    };

    addEnvelope (env1Strip, true);
    addEnvelope (env2Strip, true);
    for (int i = 0; i < numSpawnableEnvs; ++i)
    {
        auto& strip = envStrips3to8[(size_t) i];
        strip = std::make_unique<EnvStrip> (juce::String (i + 3), processor.apvts, processor.paramCache);
        addEnvelope (*strip, false);
    }

    for (int i = 0; i < numLfoStrips; ++i)
        addLfo (lfoStrips[(size_t) i], i < firstSpawnableLfo);
}
