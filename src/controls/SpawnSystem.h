#pragma once

#include <JuceHeader.h>
#include <functional>
#include "controls/ControlColours.h"

class SlotGrid;

// The rack's first cell: a plus button that asks for the spawn menu and, once a
// module is spawned, a minus button for delete mode and a move button for move
// mode. A mode's button pulses while the mode is on. Message thread only.
class SpawnSystem : public juce::Component,
                    private juce::Timer
{
public:
    static constexpr int pulseHz = 8;
    static constexpr juce::uint32 buttonBg = ControlColours::controlBox;
    static constexpr juce::uint32 plusColour = ControlColours::accentGreen;
    static constexpr juce::uint32 minusColour = ControlColours::polarityHigh;
    static constexpr juce::uint32 moveColour = ControlColours::polarityLow;

    // Painted entirely by code, without captions.
    class PlusButton : public juce::TextButton
    {
    public:
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    class MinusButton : public juce::TextButton
    {
    public:
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        bool pulse = false;
    };

    class DragButton : public juce::TextButton
    {
    public:
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        bool pulse = false;
    };

    // The places of the plus, minus and move buttons in bounds, with or without the mode buttons.
    struct Layout
    {
        juce::Rectangle<int> plus, minus, move;
    };

    static Layout layoutFor (juce::Rectangle<int> bounds, bool hasSpawned) noexcept;

    // A pulsing sign's alpha at a millisecond count.
    static float pulseAlpha (float milliseconds) noexcept;

    explicit SpawnSystem (SlotGrid& grid);
    ~SpawnSystem() override;

    void setDeleteMode (bool on);
    void setDragMode (bool on);
    void setHasSpawned (bool yes);

    bool isDeleteMode() const noexcept { return deleteMode; }
    bool isDragMode() const noexcept { return moveMode; }
    bool hasSpawned() const noexcept { return spawned; }
    bool isPulsing() const noexcept { return isTimerRunning(); }

    PlusButton& getPlusButton() noexcept { return plusButton; }
    MinusButton& getMinusButton() noexcept { return minusButton; }
    DragButton& getMoveButton() noexcept { return moveButton; }

    void paint (juce::Graphics&) override {}
    void resized() override;

    std::function<void()> onSpawn;
    std::function<void (bool)> onDeleteModeChanged;
    std::function<void (bool)> onDragModeChanged;

private:
    void timerCallback() override;
    void updateTimer();
    template <typename ModeButton>
    void switchMode (bool& mode, ModeButton&, const std::function<void (bool)>& report, bool on);

    SlotGrid& grid;
    bool deleteMode = false;
    bool moveMode = false;
    bool spawned = false;
    PlusButton plusButton;
    MinusButton minusButton;
    DragButton moveButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpawnSystem)
};
