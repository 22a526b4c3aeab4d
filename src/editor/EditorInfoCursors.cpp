/*
 * Switches the mouse cursor over controls that offer help when info mode goes on or off.
 * applyInfoMode stores the mode, closes the panel when it ends and passes on to updateInfoCursors,
 * which a restore also calls directly.
 */
#include "editor/PluginEditor.h"
#include "editor/WaveFollowerDisplay.h"
#include "editor/modules/RackModule.h"

namespace
{
// Whether a direct child of the grid has help; children of any other type are left alone.
bool hasHelp (juce::Component& c)
{
    // The first matching type decides, so a class derived from one tested earlier never reaches a
    // test of its own further down. A new kind of grid control needs a branch here.
    if (auto* knob = dynamic_cast<KnobController*> (&c))
        return knob->infoText.isNotEmpty();
    if (auto* button = dynamic_cast<SlotButton*> (&c))
        return button->infoText.isNotEmpty();
    if (auto* stepper = dynamic_cast<DisplayButton*> (&c))
        return stepper->infoText.isNotEmpty();
    // A slot has two help texts, and either one is enough.
    if (auto* slot = dynamic_cast<MagnetNumberButton*> (&c))
        return slot->infoText.isNotEmpty() || slot->emptyInfoText.isNotEmpty();
    if (auto* strip = dynamic_cast<MagnetLooper::LoopStrip*> (&c))
        return strip->infoText.isNotEmpty();
    if (auto* arrow = dynamic_cast<ModArrowButton*> (&c))
        return arrow->infoText.isNotEmpty();
    if (auto* follower = dynamic_cast<WaveFollowerDisplay*> (&c))
        return follower->infoText.isNotEmpty();
    if (auto* preview = dynamic_cast<LfoDisplay*> (&c))
        return preview->infoText.isNotEmpty();
    return false;
}
} // namespace

void ZelnEditor::updateInfoCursors (bool infoModeOn)
{
    // Leaving info mode sets the normal cursor; whatever cursor a control had before is not
    // remembered.
    const auto cursor = infoModeOn ? InfoButton::getInfoCursor() : juce::MouseCursor (juce::MouseCursor::NormalCursor);

    for (auto* child : grid.getChildren())
        if (hasHelp (*child))
            child->setMouseCursor (cursor);

    if (waveformScreen.infoText.isNotEmpty())
        waveformScreen.setMouseCursor (cursor);

    // These show their help from their own click handlers, whatever their help text.
    for (auto* c : std::initializer_list<juce::Component*> { &freezeButton, &pauseButton, &actionButton })
        c->setMouseCursor (cursor);
    for (const auto& record : modules)
        for (auto* c : record->helpFromClick())
            c->setMouseCursor (cursor);
}

void ZelnEditor::applyInfoMode (bool infoModeOn)
{
    infoMode = infoModeOn;
    if (! infoModeOn)
        infoPanel.hide();
    updateInfoCursors (infoModeOn);
}
