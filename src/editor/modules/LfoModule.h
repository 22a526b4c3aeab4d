#pragma once

#include "editor/modules/RackModule.h"

// The LFOs 3 to 8 ("L"): per LFO its strip, with the preview that arms its source, the Speed,
// Depth, Phase and Exp knobs and the button slot. LFO 1 and 2 are the editor's own; the editor
// reaches all eight through ZelnEditor::lfoStrip, so that the knob lists, the theme and the
// colour groups keep the eight together.
class LfoModule : public RackModule
{
public:
    static constexpr char kindCode = ModuleCode::lfo;
    static constexpr int numStrips = RackState::numSpawnableLfos;
    static constexpr int firstNumber = 3;       // strips[0] is LFO 3

    explicit LfoModule (ZelnEditor& owner);

    void wire() override;
    ModuleParts parts (int instance) override;
    bool ownsInside() const noexcept override { return false; }
    int firstSource() const noexcept override { return ZelnEditor::lfoSourceOffset + firstNumber; }
    // The knobs take what the parameters hold and show their help.
    void spawned (int instance) override;
    // Its parameters, its toggles and its note sync back to where a new one starts.
    void despawned (int instance) override;
    void setNameStripHeight (int height) override;
    void stopAssignIndicators() override;
    void showSourceColours() override;

    std::array<LfoStrip, numStrips> strips = MemberArrays::of<LfoStrip, numStrips> (0);
};
