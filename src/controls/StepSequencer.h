#pragma once

#include <JuceHeader.h>
#include <array>
#include "controls/ControlColours.h"
#include "controls/SlotButton.h"
#include "engine/NoteSequencer.h"

// The piano-roll note sequencer: the note engine it carries, and a view of 16
// steps by 25 semitone rows in which notes are added, deleted and resized with
// the mouse, under a row of buttons "Play", "Oct+", "Oct-", "Save", "1".."8".
// The view edits only through the engine's operations, which hand each change
// to the audio thread whole; it reads the running flag and the playing step as
// atomics. Message thread only, apart from the engine's audio-thread half.
class StepSequencer : public juce::Component,
                      private juce::Timer,
                      public NoteSequencer
{
public:
    static constexpr int refreshHz = 30;
    static constexpr int numRows = 25;
    static constexpr int octave = 12;
    static constexpr int highestBaseForOctUp = 95;
    static constexpr int lowestBaseForOctDown = 13;
    static constexpr float edgeZone = 0.2f;              // of a cell's width: the resize handles
    static constexpr juce::uint32 noteColour = ControlColours::polarityLow;
    static constexpr const char* saveCaption = "Save";

    enum DragMode : int
    {
        noDrag = 0,
        movingStart = 1,
        movingEnd = 2,
        stretchingNew = 3
    };

    // The button row and the grid of a view of the given size.
    struct Layout
    {
        std::array<juce::Rectangle<int>, 4 + numSlots> buttons;   // "Play", "Oct+", "Oct-", "Save", "1".."8"
        juce::Rectangle<int> grid;
    };

    static Layout layoutFor (juce::Rectangle<int> bounds) noexcept;

    // "C3" for note 48.
    static juce::String noteName (int note);
    static bool isBlackKey (int note) noexcept;

    StepSequencer();
    ~StepSequencer() override;

    int stepFromX (float x) const noexcept;
    int noteRowFromY (float y) const noexcept;
    float cellW() const noexcept;
    float cellH() const noexcept;
    juce::Rectangle<int> getGridArea() const noexcept { return gridArea; }
    bool isInSaveMode() const noexcept { return saveMode; }

    SlotButton& getPlayButton() noexcept { return buttons[playIndex]; }
    SlotButton& getOctUpButton() noexcept { return buttons[octUpIndex]; }
    SlotButton& getOctDownButton() noexcept { return buttons[octDownIndex]; }
    SlotButton& getSaveButton() noexcept { return buttons[saveIndex]; }
    SlotButton& getSlotButton (int slot) noexcept { return buttons[(size_t) (firstSlotIndex + slot)]; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    static constexpr size_t playIndex = 0, octUpIndex = 1, octDownIndex = 2, saveIndex = 3, firstSlotIndex = 4;

    void timerCallback() override;
    void slotClicked (int slot);
    void paintRow (juce::Graphics&, int row, bool running, int playingStep) const;

    std::array<SlotButton, 4 + numSlots> buttons { SlotButton ("Play"), SlotButton ("Oct+"), SlotButton ("Oct-"),
                                                   SlotButton (saveCaption), SlotButton ("1"), SlotButton ("2"),
                                                   SlotButton ("3"), SlotButton ("4"), SlotButton ("5"),
                                                   SlotButton ("6"), SlotButton ("7"), SlotButton ("8") };
    bool saveMode = false;
    juce::Rectangle<int> gridArea;
    int dragMode = noDrag;
    int dragNote = -1;
    int dragStartStep = 0;
    int dragStartLength = 1;
};
