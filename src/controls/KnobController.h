#pragma once

#include <JuceHeader.h>
#include <functional>
#include "controls/DragGesture.h"
#include "controls/InfoButton.h"
#include "controls/InfoModeHost.h"
#include "controls/InfoPanel.h"
#include "controls/MiniKnob.h"
#include "controls/ModAssignFunctional.h"

// The editor's rotary control: a value inside a range, drawn by its MiniKnob
// face. Vertical drags move it, a double-click resets it, a right-click in
// the name strip recolours it and elsewhere clears its modulation. Every
// press goes to info mode first and to drag-to-assign next. The control never
// touches a parameter: its owner installs the callbacks, and at drag start touches
// its parameters in the knob's gesture, which the release or the knob's end closes.
// Message thread only.
class KnobController : public juce::Component
{
public:
    // True while the info button of the editor that control sits in is switched on.
    static bool infoModeOn (const juce::Component& control) noexcept;
    // In info mode, a control with help shows it in its own editor's help panel instead of acting:
    // returns true when it did. knob is the control to inspect, or null for controls that are no knob.
    static bool showHelp (const juce::String& title, const juce::String& text, juce::Component* anchor,
                          KnobController* knob = nullptr);
    // In info mode, a control with help never acts: not on a double-click or a drag either.
    static bool helpInsteadOfAction (const juce::Component& control, const juce::String& text) noexcept;

    explicit KnobController (const juce::String& knobName);
    ~KnobController() override;

    // Sets the value to the default without clamping and without a callback.
    void setRange (double minimum, double maximum, double defaultVal);
    // Clamps; does nothing when the clamped value is the current one.
    void setValue (double v, bool notify);
    // Pushes the value to the face and rebuilds its modulation arcs from the router.
    void updateDisplay();

    double getValue() const noexcept { return value; }
    // For displays that follow the knob live (the LFO preview); valid for the knob's life.
    const double* valuePointer() const noexcept { return &value; }
    double getMinimum() const noexcept { return minValue; }
    double getMaximum() const noexcept { return maxValue; }
    double getDefault() const noexcept { return defaultValue; }
    bool isDragging() const noexcept { return dragging; }

    // (value - minimum) / (maximum - minimum); 0 for an empty range.
    double getNormalised() const noexcept;

    // The sweep positions of one mapping's arc on a knob at n; an end of -1 ends at the value.
    static std::pair<float, float> arcEnds (int source, float amount, float n) noexcept;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void resized() override;

    std::function<void()> onValueChange;
    std::function<void()> onDragStart;                  // a press that may write: drags and assign presses
    std::function<void()> onDragEnd;
    std::function<void()> onReset;
    juce::String infoText;                              // empty: no help
    juce::String colourGroup;                           // empty: the plain colour pop-up
    std::function<void (juce::Colour)> onGroupColour;
    std::function<void()> onColourChanged;

    MiniKnob knob;
    ModAssignFunctional assign;
    DragGesture gesture;                                // held from such a press to its release

private:
    juce::Rectangle<int> stripBounds() const noexcept;
    void openColourPopup();
    void followDrag (const juce::MouseEvent&);
    void startGesture();
    void finishGesture();

    double value = 0.0;
    double minValue = 0.0;
    double maxValue = 1.0;
    double defaultValue = 0.0;
    double dragStartValue = 0.0;
    bool dragging = false;
    bool firstClickAssigned = false;    // the press that began the clicks went to drag-to-assign
    bool repeatOfAssignClick = false;   // this press repeats it: it and its double-click do nothing

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobController)
};
