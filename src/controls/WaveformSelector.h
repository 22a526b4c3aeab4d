#pragma once

#include <JuceHeader.h>
#include <functional>
#include "controls/ControlColours.h"
#include "controls/OwnedMenu.h"
#include "engine/WaveShapes.h"

// The shape box of the main and the extra oscillators: it previews the chosen
// shape and opens a menu of the eight shapes when clicked. Only a choice in
// the menu calls back; owners write the shape directly. Message thread only,
// except evalWaveform, which the audio thread calls.
class WaveformSelector : public juce::Component
{
public:
    enum Shape : int
    {
        sine = WaveShapes::sine,
        triangle = WaveShapes::triangle,
        saw = WaveShapes::saw,
        square = WaveShapes::square,
        pulse = WaveShapes::pulse,
        noise = WaveShapes::noise,
        silence = WaveShapes::silence,
        customBuffer = WaveShapes::customBuffer
    };

    static constexpr int noShape = 0;
    static constexpr juce::uint32 defaultWaveColour = ControlColours::accentGreen;
    static constexpr juce::uint32 defaultBg = ControlColours::controlBox;
    static constexpr juce::uint32 placeholderColour = 0xFF808080;
    static constexpr float previewInset = 4.0f;
    static constexpr float previewThickness = 2.0f;

    WaveformSelector();
    ~WaveformSelector() override;

    static float evalWaveform (float phase, int shape) noexcept { return WaveShapes::oscillator (phase, shape); }

    // Strokes one cycle of a shape into an area, one point per pixel column; positive values up.
    static void drawWaveform (juce::Graphics&, juce::Rectangle<float> area, int shape, juce::Colour, float thickness);

    // The eight shapes, with their numbers as item ids.
    static juce::PopupMenu buildMenu();
    // Opens the menu upwards; its result goes to applyMenuResult.
    void showMenu();
    // 0 is a dismissed menu and changes nothing; choosing the current shape still calls back.
    void applyMenuResult (int result);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void (Shape)> onShapeChanged;
    juce::String infoText;
    int shape = noShape;
    juce::Colour waveColour { defaultWaveColour };
    juce::Colour bgColour { defaultBg };

private:
    OwnedMenuWindow menuWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformSelector)
};
