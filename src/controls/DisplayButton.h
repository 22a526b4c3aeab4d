#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>
#include "controls/DragGesture.h"
#include "controls/ControlColours.h"
#include "controls/ModAssignFunctional.h"

// The stepper for small integer settings: a dark box with the number above a
// name strip. A click steps up and wraps, a vertical drag moves one step per
// 20 pixels. While sources modulate it, one row of cells per source shows the
// values the modulation covers. The owner installs the callbacks and the
// editor's tick writes the rows and the live value. Message thread only.
class DisplayButton : public juce::Component
{
public:
    static constexpr int noLiveValue = -9999;
    static constexpr int numModRanges = 4;
    static constexpr int defaultStripHeight = 14;
    static constexpr int dragThreshold = 4;          // pixels before a press becomes a drag
    static constexpr int pixelsPerStep = 20;
    static constexpr int assignStripHeight = 14;     // what the assignment handler takes the strip to be
    static constexpr juce::uint32 defaultRangeColour = 0xFF66BB6A;
    static constexpr juce::uint32 defaultOrange = 0xFFFF6600;
    static constexpr juce::uint32 defaultBg = ControlColours::controlBox;

    // The values one source's modulation covers, in the control's own units.
    struct ModRange
    {
        bool active = false;
        juce::Colour colour { defaultRangeColour };
        int lo = 0;
        int hi = 0;
    };

    // Where paint puts everything, from the size, the strip height, the number of
    // values and the number of active rows.
    struct Layout
    {
        juce::Rectangle<float> box, text, strip;
        float cellWidth = 0.0f;
        float firstCellX = 0.0f;
        float firstRowY = 0.0f;
        int cells = 0;

        juce::Rectangle<float> cell (int row, int index) const noexcept;
    };

    static Layout layoutFor (int width, int height, int stripHeight, int cells, int activeRows) noexcept;

    explicit DisplayButton (const juce::String& buttonName);
    ~DisplayButton() override;

    // Sets the value to the default; no callback.
    void setRange (int minimum, int maximum, int defaultVal);
    // Clamps; nothing happens when the clamped value is the current one.
    void setValue (int v, bool notify);

    int getValue() const noexcept { return value; }
    int getMinimum() const noexcept { return minValue; }
    int getMaximum() const noexcept { return maxValue; }
    int getDefault() const noexcept { return defaultValue; }
    // (value - minimum) / (maximum - minimum); 0 for an empty range.
    float getNormalised() const noexcept;
    int activeRangeCount() const noexcept;
    bool showsLiveValue() const noexcept;
    // The text in the box and its colour.
    juce::String shownText() const;
    juce::Colour shownTextColour() const noexcept;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onValueChange;
    juce::String infoText;
    juce::String colourGroup;                           // empty: the plain colour pop-up
    std::function<void (juce::Colour)> onGroupColour;
    std::function<void()> onColourChanged;
    std::array<ModRange, numModRanges> modRanges {};
    int liveValue = noLiveValue;                        // written by the editor tick
    std::function<juce::String (int)> formatValue;      // formats the live value
    juce::String name;
    juce::String displayText;                           // shown instead of the number when not empty
    int stripHeight = defaultStripHeight;               // 0 hides the strip
    ModAssignFunctional assign;
    DragGesture gesture;                                // held from a press to its release; the owner writes through it
    juce::Colour valueColour { defaultOrange };
    juce::Colour stripColour { defaultOrange };
    juce::Colour bgColour { defaultBg };

private:
    void openStripPopup();
    void openBoxPopup();
    void changeTo (int v);

    int value = 1;
    int minValue = 1;
    int maxValue = 8;
    int defaultValue = 1;
    int dragStartValue = 0;
    bool dragMoved = false;
    // Info mode or a pop-up took the press; its drag and release then change nothing.
    bool pressConsumed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayButton)
};
