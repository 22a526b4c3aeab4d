#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>
#include "controls/DragGesture.h"
#include "processor/Handover.h"

// The step values of one modulation step sequencer as a row of up to sixteen
// bars, long and short with the swing, the playing step highlighted. Pressing
// or dragging paints values, one change gesture for the steps of a stroke; a
// right-click recolours. Message thread only; the
// step values are the engine's cells, which the audio thread reads.
class StepSeqDisplay : public juce::Component
{
public:
    static constexpr int maxSteps = 16;
    static constexpr float swingShare = 0.5f;       // swing 1 makes even steps 1.5 and odd steps 0.5 of the base
    static constexpr float cornerRadius = 3.0f;
    static constexpr float barCornerRadius = 1.5f;
    static constexpr float barGap = 1.0f;           // each side of a bar
    static constexpr float highlightBrightening = 0.5f;
    static constexpr juce::uint32 defaultBarColour = 0xFF4488AA;
    static constexpr juce::uint32 defaultCurrentColour = 0xFF66DDFF;

    // Left edges of the steps and the right edge of the last, from x.
    struct StepLayout
    {
        int count = 1;
        std::array<float, maxSteps + 1> edges {};

        // The step whose right edge lies beyond rx (from the row's left), else the last.
        int stepAt (float rx) const noexcept;
    };

    static int shownSteps (int stepCount) noexcept;
    static StepLayout layoutFor (float x, float width, int stepCount, float swing) noexcept;
    // The value of a pointer height: 1 at the top edge, 0 at the bottom edge and below.
    static float valueAt (float pointerY, float y, float height) noexcept;

    StepSeqDisplay();
    ~StepSeqDisplay() override;

    // Writes the value under the pointer into its step and reports it.
    void setStepFromMouse (const juce::MouseEvent&);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    handover::Relaxed<float>* steps = nullptr;        // sixteen cells owned by the sequencer engine
    int stepCount = maxSteps;
    int currentStep = 0;
    float swing = 0.0f;
    juce::Colour barColour { defaultBarColour };
    juce::Colour currentColour { defaultCurrentColour };
    std::function<void (int step, float value)> onStepChanged;
    juce::String colourGroup;                         // empty: the plain colour pop-up
    std::function<void (juce::Colour)> onGroupColour;
    std::function<void()> onColourChanged;
    juce::String infoText;
    DragGesture gesture;                              // held from a press to its release; the owner writes through it

private:
    void openColourPopup();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSeqDisplay)
};
