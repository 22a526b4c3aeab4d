#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The Macro knob, the magnet macros, the global magnet controls, the voice layers,
// the global travel toggles and the four external sources.
void ZelnEditor::wireMacrosAndSources()
{
    for (auto& macro : magnetMacros)
        addToGrid ({ &macro.knob }, true);
    addToGrid ({ &macroFxTypeButton, &magCenterKnob, &actionButton, &pauseButton, &pan12Knob, &pan12DetuneKnob,
                 &panSplitKnob, &splitDetuneKnob, &oct2UpKnob, &oct2DetuneKnob, &globalTravelGroup },
               true);

    addToGrid ({ &macroKnob, &macroArrow, &magZoomKnob, &absoluteKnob, &macroMacroKnob }, false);
    for (int i = 0; i < numSources; ++i)
        addToGrid ({ &sourceDevices[(size_t) i], &sourceDepthKnobs[(size_t) i], &sourceDevices[(size_t) i].arrow }, false);
}
