#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The extra oscillators and the wave followers, all modules and so hidden.
void ZelnEditor::wireExtraOscsAndWaveFollowers()
{
    // Each panel's Main Vol knob is neither shown nor placed.
    for (auto& osc : extraOscs)
        addToGrid ({ &osc.shapeSelector, &osc.oscVolKnob, &osc.detuneKnob, &osc.panKnob, &osc.fmKnob, &osc.octaveButton },
                   false);

    for (int i = 0; i < numWaveFollowers; ++i)
    {
        auto& display = waveFollowerDisplays[(size_t) i];
        display = std::make_unique<WaveFollowerDisplay>();
        addToGrid ({ display.get(), &waveFollowerDepthKnobs[(size_t) i], &waveFollowerSmoothKnobs[(size_t) i],
                     &waveFollowerArrows[(size_t) i] },
                   false);
    }
}
