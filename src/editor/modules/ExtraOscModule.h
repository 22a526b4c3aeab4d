#pragma once

#include "controls/ExtraOsc.h"
#include "editor/MemberArrays.h"
#include "editor/modules/RackModule.h"

class ExtraOscNode;

// The extra oscillators ("E"), up to five: per oscillator a shape selector, the Osc Vol,
// Detune, Pan and FM knobs and an octave stepper, in a colour group of their own. A spawn
// gives the panel and every voice the stored shape and octave; a despawn silences the voices'
// oscillator and puts its parameters back.
class ExtraOscModule : public RackModule
{
public:
    static constexpr char kindCode = ModuleCode::extraOsc;
    static constexpr int numOscs = RackState::numExtraOscs;

    explicit ExtraOscModule (ZelnEditor& owner);

    void wire() override;
    ModuleParts parts (int instance) override;
    bool ownsInside() const noexcept override { return false; }
    void spawned (int instance) override;
    void despawned (int instance) override;
    void installThemeSaves (const std::function<void()>& save) override;
    void setNameStripHeight (int height) override;
    // Its shape and octave after a host change; its knobs follow with the editor's others.
    void followHostChanges() override;
    std::vector<std::pair<juce::String, DisplayButton*>> themeButtonSteppers() override;

    // The voices take the panel's shape and octave at once; the parameters carry them into the state.
    void applyShape (int oscillator);
    // The group's colour on the oscillator's knobs and stepper.
    void recolour (int oscillator, juce::Colour colour);

    std::array<ExtraOsc, numOscs> oscs;

private:
    // Every voice's node of the oscillator.
};
