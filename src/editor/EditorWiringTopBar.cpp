#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The top bar's SET and SAVE, the effect modules, Action, Freeze, Hard Wall, Norm
// and Main Vol.
void ZelnEditor::wireTopBarAndEffects()
{
    // SET and SAVE are the editor's own, stacked over the preset strip's first cell.
    addAndMakeVisible (topSetButton);
    addAndMakeVisible (topSaveButton);

    addToGrid ({ &freezeButton }, true);
    addToGrid ({ &chorusAmtKnob, &chorusDetuneKnob, &chorusRateKnob, &chorusFilterKnob, &satDriveKnob, &satMixKnob,
                 &delayTimeButton, &delayFeedbackKnob, &delayMixKnob, &delayMsKnob, &delayPingPongKnob,
                 &delayPhaseInvKnob, &delayFilterKnob, &reverbSizeKnob, &reverbPreDelayKnob, &reverbFilterKnob,
                 &reverbDryWetKnob, &autoDampButton, &sameFormButton, &attractionKnob, &repulsionKnob, &frictionKnob,
                 &actionDepthKnob, &actionSmoothKnob, &actionArrow, &hardWallButton, &normButton, &mainVolKnob,
                 &efCutoffKnob, &efResoKnob, &efDriveKnob, &efMorphKnob, &efSlopeKnob, &efDryWetKnob, &efVowelKnob,
                 &efFormantKnob },
               false);
}
