#pragma once

#include "editor/modules/RackModule.h"

// The Voices module ("W"): the unison voice count and the synthesiser's own Detune and
// Spread, which no parameter holds; the two knobs dim while fewer than two voices play.
class VoicesModule : public RackModule
{
public:
    static constexpr char kindCode = ModuleCode::voices;

    explicit VoicesModule (ZelnEditor& owner);

    void wire() override;
    ModuleParts parts (int instance) override;
    void addColourGroups (std::vector<ZelnEditor::ColourGroup>& groups) override;
    void installThemeSaves (const std::function<void()>& save) override;
    std::vector<std::pair<juce::String, DisplayButton*>> themeSteppers() override;
    void setNameStripHeight (int height) override;
    void syncFromParameters() override;
    void followHostChanges() override;

    // The stepper's count to "unisonVoices"; the block loop hands it to the synthesiser.
    void applyVoices();
    // The stepper at a count, the knobs dimmed below two voices; nothing is written.
    void showVoices (int voices);
    // Detune and Spread to the synthesiser.
    void applyDetune();
    void applySpread();
    void recolour (juce::Colour c);

    DisplayButton voices { "Voices" };
    KnobController detune { "Detune" };
    KnobController spread { "Spread" };
};
