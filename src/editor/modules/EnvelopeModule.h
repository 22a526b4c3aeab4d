#pragma once

#include "editor/modules/RackModule.h"

// The envelopes ENV 3 to 8 ("N"): per envelope its strip, with the Attack, Decay, Sustain,
// Release and Depth knobs, the graph with its curve dots and the source's assign arrow.
// The wiring makes the strips.
class EnvelopeModule : public RackModule
{
public:
    static constexpr char kindCode = ModuleCode::envelope;
    static constexpr int numStrips = ZelnEditor::numSpawnableEnvs;
    static constexpr int firstNumber = 3;       // strips[0] is ENV 3

    explicit EnvelopeModule (ZelnEditor& owner);

    void wire() override;
    ModuleParts parts (int instance) override;
    bool ownsInside() const noexcept override { return false; }
    int firstSource() const noexcept override { return ZelnEditor::firstSpawnableEnvSource; }
    // The knobs take what the parameters hold and show their help.
    void spawned (int instance) override;
    void despawned (int instance) override;
    void installThemeSaves (const std::function<void()>& save) override;
    void setNameStripHeight (int height) override;
    void stopAssignIndicators() override;
    void showSourceColours() override;

    // The envelope's number (3..8) arms its source.
    void toggleAssign (int envelope);

    std::array<std::unique_ptr<EnvStrip>, numStrips> strips;
};
