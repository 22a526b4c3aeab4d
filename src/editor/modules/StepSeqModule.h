#pragma once

#include "editor/modules/RackModule.h"

// The step sequencers ("Q"): per sequencer its button row (retrigger, per note, note sync, step
// count), Speed, Swing, Smooth and Depth knobs, its step display and its source's assign arrow.
class StepSeqModule : public RackModule
{
public:
    static constexpr char kindCode = ModuleCode::stepSeq;
    static constexpr int numSequencers = ZelnEditor::numStepSeqs;

    explicit StepSeqModule (ZelnEditor& owner);

    void wire() override;
    ModuleParts parts (int instance) override;
    juce::String presenceId (int instance) const override;
    int firstSource() const noexcept override { return ZelnEditor::firstStepSeqSource; }
    // The knobs and the button row take what the parameters hold.
    void spawned (int instance) override;
    // Its parameters, its engine's steps and its display back to where a new one starts.
    void despawned (int instance) override;
    void installThemeSaves (const std::function<void()>& save) override;
    // Every row as its parameters hold it.
    void syncFromParameters() override;
    void followHostChanges() override;
    // The shown displays follow their engine's step, swing and step values.
    void tick (bool light) override;
    void stopAssignIndicators() override;
    void showSourceColours() override;

    // The engine's step cell and the host's parameter take the value.
    void writeStepValue (int sequencer, int step, float value);
    // The toggles have flipped themselves: the parameter and the look follow.
    void retrigToggled (int sequencer);
    void perNoteToggled (int sequencer);
    void showNoteSyncMenu (int sequencer);
    void showStepCountMenu (int sequencer);
    // The menus' results (1..19 note values with 1 "Off", 1..16 steps); anything else does nothing.
    void applyNoteSyncResult (int sequencer, int result);
    void applyStepCountResult (int sequencer, int result);
    // The row as its parameters hold it: after a spawn and after every restore.
    void syncButtons (int sequencer);
    // The group recolours the arrow, not the source.
    void recolour (int sequencer, juce::Colour colour);

    // The button row and the Speed knob for a parameter value.
    void showRetrig (int sequencer, bool on);
    void showPerNote (int sequencer, bool on);
    void showNoteSync (int sequencer, double beats);
    void showStepCount (int sequencer, double value);

    std::array<StepSeqDisplay, numSequencers> displays;
    std::array<ModArrowButton, numSequencers> arrows =
        MemberArrays::of<ModArrowButton, numSequencers> (juce::Colour (ZelnEditor::assignArrowColour));
    std::array<KnobController, numSequencers> speedKnobs = MemberArrays::of<KnobController, numSequencers> (juce::String());
    std::array<KnobController, numSequencers> depthKnobs = MemberArrays::of<KnobController, numSequencers> (juce::String());
    std::array<KnobController, numSequencers> swingKnobs = MemberArrays::of<KnobController, numSequencers> (juce::String());
    std::array<KnobController, numSequencers> smoothKnobs = MemberArrays::of<KnobController, numSequencers> (juce::String());
    std::array<StepSeqButtons, numSequencers> buttons;

private:
    void wireSequencer (int sequencer);
    // True when a step the display shows holds another value than at the last look; takes them.
    bool takeStepValues (int sequencer);

    std::array<std::array<float, StepSeqDisplay::maxSteps>, numSequencers> lastStepValues {};
};
