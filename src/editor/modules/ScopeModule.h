#pragma once

#include "controls/OscilloscopeWindow.h"
#include "editor/modules/RackModule.h"

// The oscilloscope ("O"): a window of its own, made on the first spawn and kept; it takes
// no rack cell. The processor fills the scope's ring only while it is present.
class ScopeModule : public RackModule
{
public:
    static constexpr char kindCode = ModuleCode::scope;

    explicit ScopeModule (ZelnEditor& owner) : RackModule (owner, kindCode) {}

    void wire() override {}
    ModuleParts parts (int) override { return {}; }
    void switchEngine (int instance, bool on) override;
    void spawned (int instance) override;
    void editorClosing() override;

    // Makes the window on the first spawn; tests put their own in.
    std::function<std::unique_ptr<OscilloscopeWindow>()> makeWindow = [this]
    { return std::make_unique<OscilloscopeWindow> (editor.processor); };
    std::unique_ptr<OscilloscopeWindow> window;
};
