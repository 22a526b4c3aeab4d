#pragma once

#include <JuceHeader.h>
#include <span>
#include <vector>

#include "editor/PluginEditor.h"
#include "editor/modules/ModuleParts.h"

// A plain value a despawn writes. In the ID, "#" stands for the instance's number:
// the instance plus the offset.
struct ParameterReset
{
    const char* id;
    float value;
    int offset = 0;
};

// A knob of a module: the parameter it follows (none for a knob of an engine value) and the
// key of its colour in the theme file (none for a knob whose colour the theme does not keep).
struct ModuleKnob
{
    KnobController* knob = nullptr;
    juce::String parameterId;
    juce::String themeKey;
    bool refreshesArcs = true;      // its arcs are rebuilt after a modulation source went away
    bool showsModulation = true;    // the tick shows its live modulation
    bool takesNameStrip = true;     // the layout gives it the rack's name-strip height
};

// Everything one kind of rack module does in the editor: its controls, their wiring,
// its place in the rack, what its spawn and despawn do besides showing and hiding it,
// its colour groups, its theme keys and its tick. The editor keeps the spawn order,
// the registers and the generic steps; the record does what is the kind's own.
// Message thread only.
class RackModule
{
public:
    RackModule (ZelnEditor& owner, char kind) noexcept : code (kind), editor (owner) {}
    virtual ~RackModule() = default;

    const char code;

    // Construction: the controls bound, wired and added to the grid, hidden.
    virtual void wire() = 0;
    // The components of an instance in placement order; none for an instance out of range.
    virtual ModuleParts parts (int instance) = 0;
    // False: a component inside one of its parts is not the module's.
    virtual bool ownsInside() const noexcept { return true; }

    // The switch parameter that marks an instance present; empty for none.
    virtual juce::String presenceId (int instance) const;
    // The modulation source of instance 0, whose mappings a despawn clears; -1 for none.
    virtual int firstSource() const noexcept { return -1; }
    // False: despawning the module while it is absent does nothing.
    virtual bool despawnsWhenAbsent() const noexcept { return true; }
    // What it switches on in the processor besides the sound, which the processor takes from the rack.
    virtual void switchEngine (int instance, bool on) { juce::ignoreUnused (instance, on); }
    // After its parts were shown: the controls take what the parameters and the engine hold.
    virtual void spawned (int instance);
    // After its parts were hidden: its parameters and states back to where a new one starts.
    virtual void despawned (int instance);

    // The groups whose colour its controls share, added to the editor's.
    virtual void addColourGroups (std::vector<ZelnEditor::ColourGroup>& groups);
    // Gives every control whose colour the theme file keeps the callback that rewrites it.
    virtual void installThemeSaves (const std::function<void()>& save);
    // The steppers whose two colours the theme keeps, by key.
    virtual std::vector<std::pair<juce::String, DisplayButton*>> themeSteppers() { return {}; }
    // The grid's name-strip height for its controls other than knobs.
    virtual void setNameStripHeight (int height) { juce::ignoreUnused (height); }
    // Its controls other than knobs from the parameters, after they were replaced.
    virtual void syncFromParameters() {}
    // Lays out the insides of its parts once the rack has placed them.
    virtual void placeInside() {}
    // Its controls other than knobs after the host changed their parameters.
    virtual void followHostChanges() {}
    // The editor is closing: what it made that lives outside the editor goes first.
    virtual void editorClosing() {}
    // One display tick while the editor shows; a light tick leaves out what can wait.
    virtual void tick (bool light) { juce::ignoreUnused (light); }

    // Modulation sources: the controls that arm a source and show its colour.
    // Its assign indicators stop blinking; the router is left alone.
    virtual void stopAssignIndicators() {}
    // Every control that stands for one of its sources shows that source's colour.
    virtual void showSourceColours() {}
    // Whether a code names this kind: a kind of several devices has a code for each.
    virtual bool answers (char kind) const noexcept { return kind == code; }

    // Groups the editor makes and controls it treats alike across kinds.
    // The name of the editor's colour group its knobs join; null for none.
    virtual const char* sharedColourGroup() const noexcept { return nullptr; }
    // Its controls that show their help from their own click handlers: info mode gives them its cursor.
    virtual std::vector<juce::Component*> helpFromClick() { return {}; }
    // The steppers whose two colours the theme keeps among the buttons' colours, by key.
    virtual std::vector<std::pair<juce::String, DisplayButton*>> themeButtonSteppers() { return {}; }

    // Its knobs, for the restore, the name strips, the live modulation and the theme.
    const std::vector<ModuleKnob>& knobs() const noexcept { return moduleKnobs; }

protected:
    // Every knob from its parameter, without a callback.
    void syncKnobs();
    void writeResets (std::span<const ParameterReset> resets, int instance);

    ZelnEditor& editor;
    std::vector<ModuleKnob> moduleKnobs;
};
