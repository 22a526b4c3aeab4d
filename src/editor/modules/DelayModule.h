#pragma once

#include "editor/modules/KnobRowModule.h"

// The delay ("D"): the note-value stepper "Time" and six knobs; its stage runs in the
// effect chain while it is present.
class DelayModule : public KnobRowModule
{
public:
    static constexpr char kindCode = ModuleCode::delay;

    explicit DelayModule (ZelnEditor& owner);

    void wire() override;
    ModuleParts parts (int instance) override;
    bool ownsInside() const noexcept override { return false; }
    void addColourGroups (std::vector<ZelnEditor::ColourGroup>& groups) override;
    void installThemeSaves (const std::function<void()>& save) override;
    std::vector<std::pair<juce::String, DisplayButton*>> themeSteppers() override;
    void setNameStripHeight (int height) override;
    void syncFromParameters() override;
    void tick (bool light) override;

    // The stepper's handlers: its value to "delayTime", a modulation's value to both, the note names.
    void writeTime();
    void setTimeFromNormalised (float normalised);
    void timeMappingChanged();
    static juce::String formatTime (int value);
    // The group's colour: the knobs now, the stepper one message-loop turn later.
    void recolour (juce::Colour c);

    DisplayButton time { "Time" };
    KnobController feedback { "Feedback" };
    KnobController mix { "Mix" };
    KnobController milliseconds { "Milliseconds" };
    KnobController pingPong { "PingPong" };
    KnobController phaseInv { "PhaseInv" };
    KnobController filter { "Filter" };

private:
    // The stepper at a note index, its caption the note's name.
    void showTime (int value);
};
