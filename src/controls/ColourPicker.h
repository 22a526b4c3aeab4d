#pragma once

#include <JuceHeader.h>
#include <functional>
#include <memory>
#include "controls/DismissableColourSelector.h"

// The colour pop-ups. Each opens a call-out box next to a control and applies
// every change at once; there is no OK or Cancel. The functions return at
// once and the box owns its content until it closes. Message thread only.
class ColourPicker
{
public:
    using ColourCallback = std::function<void (juce::Colour)>;
    using PairCallback = std::function<void (juce::Colour positive, juce::Colour negative)>;
    using Launcher = std::function<void (std::unique_ptr<juce::Component> content, juce::Rectangle<int> screenArea,
                                         juce::Component* parent)>;

    static constexpr int plainWidth = 300;
    static constexpr int plainHeight = 400;

    // Null in production. When set, pop-ups hand their content to it instead of opening a box.
    static inline Launcher launcher;

    // area is in screen coordinates; with a parent the box lies inside it, else on the desktop.
    // Returns the box, or null when the test launcher took the content.
    static juce::Component* show (juce::Component* parent, juce::Rectangle<int> area, juce::Colour start, ColourCallback callback);
    static void showWithGroup (juce::Component* parent, juce::Rectangle<int> area, juce::Colour start,
                               const juce::String& groupText, const juce::String& individualText,
                               ColourCallback onGroup, ColourCallback onIndividual);
    static void showWithPolarity (juce::Component* parent, juce::Rectangle<int> area, juce::Colour start,
                                  juce::Colour positive, juce::Colour negative,
                                  const juce::String& firstModeText, const juce::String& secondModeText,
                                  PairCallback onAll, PairCallback onThis);

    // The colour pop-up open in a window: its box, the body the user works in and the area its
    // arrow points at, in the window's coordinates. No box when none is open there.
    struct OpenPopup
    {
        juce::Component* box = nullptr;
        juce::Rectangle<int> body, target;
    };

    static OpenPopup findOpen (juce::Component& window);

    // The pop-up of a control that may belong to a colour group: with grouped, the group pop-up with
    // "Group" and "Individual"; otherwise the plain one, which calls onPlain. It opens on the control's
    // top-level component.
    static void showGroupOrPlain (juce::Component& control, juce::Rectangle<int> screenArea, juce::Colour start,
                                  bool grouped, ColourCallback onGroup, ColourCallback onIndividual,
                                  ColourCallback onPlain);

    // A pop-up outlives the control that opened it: the callback runs f (control, colours...) only
    // while the control exists.
    template <typename Control, typename Function>
    static auto whileAlive (Control* control, Function f)
    {
        return [safe = juce::Component::SafePointer<Control> (control), f] (auto... colours)
        {
            if (auto* self = safe.getComponent())
                f (*self, colours...);
        };
    }

    // The "Group" choice of a control with onGroupColour and onColourChanged: the group recolours the
    // control with the rest of its group, then the control reports the change if it is still there.
    template <typename Control>
    static void reportGroupColour (Control& control, juce::Colour c)
    {
        const juce::Component::SafePointer<Control> stillThere (&control);
        if (control.onGroupColour)
            control.onGroupColour (c);
        if (stillThere != nullptr && control.onColourChanged)
            control.onColourChanged();
    }

private:
    // Marks a box as a colour pop-up and keeps the area it points at.
    static inline const juce::Identifier targetProperty { "colourPopupTarget" };

    static juce::Component* launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> screenArea,
                                    juce::Component* parent);
};

// Group pop-up: one colour applied either to the caller's colour group or to the control alone.
class GroupColourPickerPanel : public juce::Component,
                               public juce::ChangeListener
{
public:
    static constexpr int panelWidth = 300;
    static constexpr int panelHeight = 440;

    struct Layout
    {
        juce::Rectangle<int> groupButton, individualButton, selector;
    };

    GroupColourPickerPanel (juce::Colour start, const juce::String& groupText, const juce::String& individualText,
                            ColourPicker::ColourCallback onGroup, ColourPicker::ColourCallback onIndividual);
    ~GroupColourPickerPanel() override;

    static Layout layoutFor (juce::Rectangle<int> bounds) noexcept;

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    DismissableColourSelector& getSelector() noexcept { return *selector; }
    juce::TextButton& getGroupButton() noexcept { return groupButton; }
    juce::TextButton& getIndividualButton() noexcept { return individualButton; }
    bool isGroupMode() const noexcept { return groupMode; }

private:
    void setMode (bool group);

    std::unique_ptr<DismissableColourSelector> selector;
    juce::TextButton groupButton, individualButton;
    ColourPicker::ColourCallback onGroup, onIndividual;
    bool groupMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupColourPickerPanel)
};

// Polarity pop-up: the positive and the negative colour of a magnet, applied to
// all magnets or to this one.
class PolarityColourPickerPanel : public juce::Component,
                                  public juce::ChangeListener
{
public:
    static constexpr int panelWidth = 300;
    static constexpr int panelHeight = 470;
    static constexpr juce::juce_wchar minusSign = 0x2212;

    enum Mode : int { allMagnets = 0, thisMagnet = 1 };
    enum Side : int { positiveSide = 0, negativeSide = 1 };

    struct Layout
    {
        juce::Rectangle<int> firstMode, secondMode, plus, minus, selector;
    };

    PolarityColourPickerPanel (juce::Colour start, juce::Colour positive, juce::Colour negative,
                               const juce::String& firstModeText, const juce::String& secondModeText,
                               ColourPicker::PairCallback onAll, ColourPicker::PairCallback onThis);
    ~PolarityColourPickerPanel() override;

    static Layout layoutFor (juce::Rectangle<int> bounds) noexcept;

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Recolours the four buttons from the mode and the edited side.
    void updateModeButtons();

    DismissableColourSelector& getSelector() noexcept { return *selector; }
    juce::TextButton& getFirstModeButton() noexcept { return firstModeButton; }
    juce::TextButton& getSecondModeButton() noexcept { return secondModeButton; }
    juce::TextButton& getPlusButton() noexcept { return plusButton; }
    juce::TextButton& getMinusButton() noexcept { return minusButton; }
    juce::Colour getPositiveColour() const noexcept { return positiveColour; }
    juce::Colour getNegativeColour() const noexcept { return negativeColour; }

private:
    void setMode (int newMode);
    void editSide (int newSide);
    void notifyMode();

    std::unique_ptr<DismissableColourSelector> selector;
    juce::TextButton firstModeButton, secondModeButton, plusButton, minusButton;
    ColourPicker::PairCallback onAll, onThis;
    juce::Colour positiveColour, negativeColour;
    int mode = allMagnets;
    int side = positiveSide;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolarityColourPickerPanel)
};
