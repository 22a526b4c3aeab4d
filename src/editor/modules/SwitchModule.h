#pragma once

#include "editor/modules/RackModule.h"

// A module that is one toggle for an on/off parameter of the engine, hidden until
// spawned: a spawn shows the engine's state, a despawn switches it off.
class SwitchModule : public RackModule
{
public:
    struct Traits
    {
        const char* parameterId;
        const char* help;                   // UTF-8
    };

    SwitchModule (ZelnEditor& owner, char kind, const juce::String& caption, std::function<bool()> engineState,
                  Traits traits);

    void wire() override;
    ModuleParts parts (int instance) override;
    bool ownsInside() const noexcept override { return false; }
    void spawned (int instance) override;
    void despawned (int instance) override;
    void syncFromParameters() override;
    void followHostChanges() override;

    // The click: the toggle's state to the parameter, unless info mode took it.
    void toggled();

    SlotButton button;

private:
    std::function<bool()> engineIsOn;
    Traits traits;
};
