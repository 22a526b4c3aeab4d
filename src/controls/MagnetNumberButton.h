#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>
#include "controls/ControlColours.h"

// The button of one magnet slot. An occupied slot shows the magnet's number and
// a circle sized by the magnet in its polarity colour, arcs for its position
// modulations and six corner boxes for the group and the switches. It holds no
// magnet of its own: the editor's tick copies the magnet's state in, and every
// action goes out through the callbacks. Message thread only.
class MagnetNumberButton : public juce::Component
{
public:
    static constexpr int maxModulations = 4;
    static constexpr float dragStartDistance = 5.0f;   // a drag starts beyond this many pixels
    static constexpr float initialSize = 0.1f;         // the circle of a slot that shows no magnet yet
    static constexpr juce::uint32 emptyFill = ControlColours::controlBox;
    static constexpr juce::uint32 defaultGroupColour1 = 0xFFBB77FF;
    static constexpr juce::uint32 defaultGroupColour2 = 0xFFFF8833;
    static constexpr juce::uint32 boxFill = 0xFF1A1A30;
    static constexpr juce::uint32 boxOutline = 0xFF4A4A4A;
    static constexpr juce::uint32 anchorOn = ControlColours::accentGreen;
    static constexpr juce::uint32 reverseOn = ControlColours::polarityLow;
    static constexpr juce::uint32 muteOn = ControlColours::polarityHigh;
    static constexpr juce::uint32 parkOn = 0xFFFFA726;

    // Shared by every magnet slot; the theme may change them. Message thread only.
    static inline juce::Colour globalBlue { ControlColours::polarityLow };   // low polarity of all magnets
    static inline juce::Colour globalRed { ControlColours::polarityHigh };    // high polarity of all magnets
    static inline juce::Colour bgColour { ControlColours::controlBox };     // box of an occupied slot

    enum Box : int { group1Box, group2Box, anchorBox, reverseBox, muteBox, parkBox, numBoxes };

    // Where the boxes and the circle lie, from the bounds.
    struct Geometry
    {
        juce::Rectangle<float> area;
        float boxWidth = 0.0f, boxHeight = 0.0f;

        static Geometry forBounds (juce::Rectangle<float> bounds) noexcept;
        juce::Rectangle<float> box (Box) const noexcept;
        // The box under a point, or numBoxes when there is none.
        Box boxAt (juce::Point<float>) const noexcept;
        juce::Point<float> circleCentre() const noexcept;
        float circleRadius (float magnetSize) const noexcept;
    };

    explicit MagnetNumberButton (int slot);
    ~MagnetNumberButton() override;

    // White blended towards blue (p up to 0.5) or red (above) by twice the distance from 0.5.
    static juce::Colour getPolarityColour (float p) noexcept;
    // The same with this magnet's own colours when it has them.
    juce::Colour getPolarityColourCustom (float p) const noexcept;
    // Repaints only when the colour changes.
    void setPolarityBlend (float p);
    // The position-modulation indicator of a magnet that nothing moves: one white entry at rest.
    void showUnmodulated();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onSelect;
    std::function<void()> onEmptyClick;
    std::function<void()> onDelete;
    std::function<void()> onShiftSelect;
    std::function<void()> onMuteToggled;
    std::function<void()> onAnchorToggled;
    std::function<void()> onReverseToggled;
    std::function<void()> onParkToggled;
    std::function<void (int group)> onGroupChanged;                   // -1 none, 0, 1
    std::function<void (int fromSlot, int toSlot)> onDragCopy;
    std::function<void (int slot)> onDragHover;                       // -1: no empty slot under the pointer
    bool useCustomPolarity = false;
    juce::Colour customBlue { ControlColours::polarityLow };
    juce::Colour customRed { ControlColours::polarityHigh };
    std::function<void (int slot, juce::Colour low, juce::Colour high, bool allMagnets)> onPolarityColours;
    std::function<void (int group, juce::Colour)> onGroupColour;
    juce::Colour groupColour1 { defaultGroupColour1 };
    juce::Colour groupColour2 { defaultGroupColour2 };
    juce::String infoText;
    juce::String emptyInfoText;
    int slotIndex = 0;
    bool occupied = false;
    bool muted = false, anchored = false, reversed = false, parked = false;
    int group = -1;
    bool dragging = false;
    float size = initialSize;
    std::array<float, maxModulations> modDirX {}, modDirY {};
    std::array<juce::Colour, maxModulations> modColours { juce::Colours::white, juce::Colours::white,
                                                          juce::Colours::white, juce::Colours::white };
    int modCount = 0;
    juce::Colour slotColour { ControlColours::polarityLow };
    // Selection marks, written by the editor's magnet selection.
    bool selected = false;
    bool multiSelected = false;
    // Sums of the position-modulation offsets, written by the editor; not drawn.
    float modSumX = 0.0f, modSumY = 0.0f;

private:
    // Whether the presses of the current click sequence all fell on this magnet's face, the first
    // of them while the slot held it: only then does the double-click that ends it delete.
    bool pressesMayDelete = true;

    void notePress (const juce::MouseEvent&, Box);
    void openColourPopup (Box);
    void pressBox (Box);
    MagnetNumberButton* siblingAt (juce::Point<int> screenPosition, bool emptyOnly) const;
    void paintBox (juce::Graphics&, const Geometry&, Box) const;
    void paintModulationArcs (juce::Graphics&, const Geometry&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MagnetNumberButton)
};
