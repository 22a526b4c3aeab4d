/*
 * Offers the external sources in a menu and shows the chosen one on the button. A click runs
 * showSourceMenu, whose later result goes to applySourceMenuResult, which calls setSource and then
 * onSourceChanged. setSource on its own does not call onSourceChanged, so a value set from code is
 * shown without being reported as a choice. Both text tables are indexed by the ExtSource value
 * and must keep its order.
 */
#include "editor/SourceDevice.h"

namespace
{
// Indexed by ExtSource; the menu id of a source is its value + 1.
constexpr std::array<const char*, SourceDevice::numSources> menuTexts {
    "None",       "Velocity (per voice)", "Note Pitch (per voice)", "Velocity (global)",
    "Note Pitch (global)", "Mod Wheel", "Aftertouch", "Pitch Wheel", "Expression", "Sustain", "Breath", "CC74",
};

// A table with fewer entries than numSources still compiles and ends in null pointers, so a new
// source needs its text in both tables.
constexpr std::array<const char*, SourceDevice::numSources> captions {
    SourceDevice::noSourceCaption, "VlV", "PtV", "VlG", "PtG", "MW", "AT", "PW", "Exp", "Sus", "Bth", "C74",
};

constexpr int lastPerVoiceSource = (int) ExtSource::NotePitchPerVoice;
} // namespace

SourceDevice::SourceDevice()
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (deviceColour));
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    button.onClick = [this] { showSourceMenu(); };
    addAndMakeVisible (button);
}

juce::PopupMenu SourceDevice::buildSourceMenu() const
{
    juce::PopupMenu menu;
    for (int value = 0; value < numSources; ++value)
    {
        menu.addItem (value + 1, menuTexts[(size_t) value]);
        // "None", then the per-voice sources, then the global ones.
        if (value == (int) ExtSource::None || value == lastPerVoiceSource)
            menu.addSeparator();
    }
    return menu;
}

void SourceDevice::applySourceMenuResult (int result)
{
    // The range test lets 0 through, hence the second test. Result 12 passes and becomes value 11,
    // CC74.
    if (! juce::isPositiveAndNotGreaterThan (result, numSources) || result == 0)
        return;
    // The new source is stored before the callback runs, so a listener that reads the member sees
    // the same value it is passed.
    setSource ((ExtSource) (result - 1));
    if (onSourceChanged)
        onSourceChanged (source);
}

void SourceDevice::showSourceMenu()
{
    buildSourceMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                                     [safe = juce::Component::SafePointer<SourceDevice> (this)] (int result)
                                     {
                                         // The menu is asynchronous and the panel may be deleted
                                         // while it is open; the pointer is then null and the
                                         // result is dropped.
                                         if (auto* self = safe.getComponent())
                                             self->applySourceMenuResult (result);
                                     });
}

juce::String SourceDevice::captionOf (ExtSource s)
{
    const auto value = (int) s;
    return juce::isPositiveAndBelow (value, numSources) ? captions[(size_t) value] : noSourceCaption;
}

void SourceDevice::setSource (ExtSource s)
{
    source = s;
    button.setButtonText (captionOf (s));
}
