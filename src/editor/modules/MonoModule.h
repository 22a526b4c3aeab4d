#pragma once

#include "editor/modules/KnobRowModule.h"

// The Mono module ("M"): the "Mono", "L" (legato glide) and "R" (retrigger) toggles in
// one group and the Glide knob. A despawn puts the mono parameters back.
class MonoModule : public KnobRowModule
{
public:
    static constexpr char kindCode = ModuleCode::mono;

    explicit MonoModule (ZelnEditor& owner);

    void wire() override;
    ModuleParts parts (int instance) override;
    void spawned (int instance) override;
    void despawned (int instance) override;
    void followHostChanges() override;
    void placeInside() override;

    // The toggles' clicks, each to its parameter.
    void toggleMono();
    void toggleGlideMode();
    void toggleRetrigger();
    // The three toggles from the parameters.
    void syncToggles();

    juce::TextButton monoButton { "Mono" };
    juce::TextButton leftButton { "L" };
    juce::TextButton rightButton { "R" };
    juce::Component group;
    KnobController glide { "Glide" };

    // The toggles' states, as their callbacks last saw them
    struct Mirror
    {
        bool mono = false;
        bool left = false;
        bool right = false;
    } mirror;
};
