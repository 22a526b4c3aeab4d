#pragma once

#include <JuceHeader.h>
#include <functional>
#include "engine/WaveShapes.h"
#include "controls/OwnedMenu.h"
#include "processor/Handover.h"

// LFO waveforms as stored in "lfo<n>Waveform".
enum class LfoWaveform : int
{
    sine = WaveShapes::lfoSine,
    triangle = WaveShapes::lfoTriangle,
    saw = WaveShapes::lfoSaw,
    square = WaveShapes::lfoSquare,
    sampleAndHold = WaveShapes::lfoSampleAndHold
};

// The animated preview of one LFO: a cycle of its waveform with a dot at the
// running phase. The right fifth opens the waveform menu, a click on the rest
// goes to the owner, a right-click recolours, and it blinks while its LFO is
// being assigned. Message thread only, except evalWaveform, which the audio
// thread calls, and the live values, which the audio thread writes.
class LfoDisplay : public juce::Component,
                   private juce::Timer
{
public:
    static constexpr int refreshHz = 30;
    static constexpr juce::uint32 defaultColour = 0xFF42A5F5;
    static constexpr juce::uint32 menuZoneColour = 0x30FFFFFF;
    static constexpr juce::uint32 menuArrowColour = 0xDDDDDDDD;
    static constexpr float menuZoneShare = 0.2f;       // the right fifth opens the menu
    static constexpr float inset = 4.0f;
    static constexpr float cornerRadius = 4.0f;
    static constexpr float amplitudeShare = 0.4f;       // of the inner height, each side of the centre
    static constexpr float curveThickness = 1.5f;
    static constexpr float dotSize = 6.0f;
    static constexpr float hiddenDepth = 0.001f;
    static constexpr double minCyclesPerSecond = 0.05;
    static constexpr double cyclesPerSecondSpan = 9.95;
    static constexpr int ticksPerBlinkPhase = 6;
    static constexpr float blinkAlpha = 0.25f;

    explicit LfoDisplay (int index);
    ~LfoDisplay() override;

    static float evalWaveform (float phase, int waveform, float shapeValue) noexcept
    {
        return WaveShapes::lfo (phase, waveform, shapeValue);
    }

    // Strokes one cycle of the current waveform into an area, one point per pixel column and one more.
    void drawWaveform (juce::Graphics&, juce::Rectangle<float> area, juce::Colour, float thickness,
                       float phaseOffset) const;

    void setBlinking (bool on);

    // The five waveforms with their numbers + 1 as item ids, the current one ticked.
    static juce::PopupMenu buildMenu (int current);
    // Opens the menu; its result goes to applyMenuResult.
    void showWaveformMenu();
    // 1..5 chooses a waveform and calls back, also for the current one; anything else changes nothing.
    void applyMenuResult (int result);

    // One animation step, as the timer runs it.
    void tick();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void (LfoWaveform)> onWaveformChanged;
    std::function<void()> onClick;
    std::function<void (juce::Colour)> onColourChanged;
    juce::String colourGroup;                           // empty: the plain colour pop-up
    std::function<void (juce::Colour)> onGroupColour;
    juce::String infoText;
    int waveform = (int) LfoWaveform::sine;
    juce::Colour colour { defaultColour };
    // The running LFO's published phase and output; the audio thread writes them once per block.
    const handover::Relaxed<float>* livePhase = nullptr;
    const handover::Relaxed<float>* liveOutput = nullptr;
    // The strip's Speed, Depth, Exponential and Phase knob values.
    const double* speedValue = nullptr;
    const double* depthValue = nullptr;
    const double* shapeValue = nullptr;
    const double* phaseOffsetValue = nullptr;
    double previewPhase = 0.0;
    bool blinking = false;
    int blinkCounter = 0;

private:
    void timerCallback() override { tick(); }
    float shape() const noexcept { return shapeValue != nullptr ? (float) *shapeValue : 0.0f; }
    void openColourPopup();

    OwnedMenuWindow menuWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoDisplay)
};
