#pragma once

#include <JuceHeader.h>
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
// chosen source, and the assign arrow, which the editor adds and places itself.
class SourceDevice : public juce::Component
{
public:
    static constexpr juce::uint32 deviceColour = 0xFF66BB6A;

    SourceDevice() { addAndMakeVisible (button); }

    void resized() override { button.setBounds (getLocalBounds()); }

    std::function<void (ExtSource)> onSourceChanged;
    juce::TextButton button { "Src" };
    ModArrowButton arrow { juce::Colour (deviceColour) };
    ExtSource source = ExtSource::None;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceDevice)
};
