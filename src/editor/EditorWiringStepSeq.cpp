#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The step sequencers, the motion recorders and the looper, all modules and so hidden.
void ZelnEditor::wireStepSeqsAndLooper()
{
    for (int i = 0; i < numStepSeqs; ++i)
    {
        const auto k = (size_t) i;
        addToGrid ({ &stepSeqDisplays[k], &stepSeqArrows[k], &stepSeqSpeedKnobs[k], &stepSeqDepthKnobs[k],
                     &stepSeqSwingKnobs[k], &stepSeqSmoothKnobs[k], &stepSeqButtons[k] },
                   false);
    }

    for (int i = 0; i < numMotionRecorders; ++i)
        addToGrid ({ &motionRecButtons[(size_t) i], &motionRecSpeedKnobs[(size_t) i], &motionRecDepthKnobs[(size_t) i] },
                   false);

    addToGrid ({ &looper.strip, &looper.cameraButton, &looper.capRecButton, &scrubKnob }, false);
    for (auto& button : looper.ctrlButtons)
        addToGrid ({ &button }, false);
}
