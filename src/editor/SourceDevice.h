#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>
#include "controls/ModArrowButton.h"

// The external modulation sources, as "sourceType1".."sourceType4" store them.
enum class ExtSource : int
{
    None = 0,
    VelocityPerVoice,
    NotePitchPerVoice,
    VelocityGlobal,
    NotePitchGlobal,
    ModWheel,
    Aftertouch,
    PitchWheel,
    Expression,
    Sustain,
    Breath,
    CC74
};

// The panel of one external modulation source: the "Src" button that names the
// chosen source and opens the menu of sources, and the assign arrow, which the
// editor adds and places itself.
class SourceDevice : public juce::Component
{
public:
    static constexpr juce::uint32 deviceColour = 0xFF66BB6A;
    static constexpr int numSources = 12;           // menu ids 1..12 stand for the values 0..11
    static constexpr const char* noSourceCaption = "Src";

    SourceDevice();

    void resized() override { button.setBounds (getLocalBounds()); }

    // The menu the button opens, and what a result of it does (0: dismissed, nothing).
    juce::PopupMenu buildSourceMenu() const;
    void applySourceMenuResult (int result);
    void showSourceMenu();

    // Shows the source's caption; a value outside the table shows "Src".
    void setSource (ExtSource s);
    static juce::String captionOf (ExtSource s);

    std::function<void (ExtSource)> onSourceChanged;
    juce::TextButton button { noSourceCaption };
    ModArrowButton arrow { juce::Colour (deviceColour) };
    ExtSource source = ExtSource::None;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceDevice)
};
