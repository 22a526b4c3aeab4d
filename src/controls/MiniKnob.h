#pragma once

#include <JuceHeader.h>

// The face of a knob; also keeps the process-wide editor background colour.
class MiniKnob : public juce::Component
{
public:
    static constexpr juce::uint32 defaultEditorBg = 0xFF1A1A2E;

    // Shared by every editor in the process; message thread only.
    static juce::Colour editorBgColour;
};
