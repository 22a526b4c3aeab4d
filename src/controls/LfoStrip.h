#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>
#include "controls/KnobController.h"
#include "controls/LfoDisplay.h"
#include "controls/SlotButton.h"

// The controls of one LFO: the preview, the Speed, Depth, Phase and Exponential
// knobs and a block with the retrigger "R", per-voice "P" and note-sync buttons.
// The strip only builds and configures them; the editor binds them and moves
// them into its slot grid, so the strip itself is never shown. Message thread only.
class LfoStrip : public juce::Component
{
public:
    static constexpr juce::juce_wchar noteSymbol = 0x2669;
    static constexpr juce::uint32 buttonBg = SlotButton::defaultBg;
    static constexpr juce::uint32 perVoiceText = 0xFF77BBFF;
    static constexpr float syncedAlpha = 0.4f;
    static constexpr double syncTimePerBeat = 500.0;
    static constexpr double beatTolerance = 0.001;

    // One row of the note-value menu; the item id is the row's index + 1.
    struct NoteValue
    {
        const char* label;
        double beats;          // 0: note sync off
    };
    static constexpr int numNoteValues = 27;
    static const std::array<NoteValue, numNoteValues> noteValues;

    // The block of the three buttons; it lays them out and recolours them on a right-click.
    class ButtonSlot : public juce::Component
    {
    public:
        ButtonSlot();
        ~ButtonSlot() override;

        // Places for the size, "R" beside "P" when "P" shows: R, P, note sync.
        static std::array<juce::Rectangle<int>, 3> placesFor (juce::Rectangle<int> bounds, bool perVoiceShown) noexcept;

        void mouseDown (const juce::MouseEvent&) override;
        void resized() override;

        SlotButton retrigButton { "R" };
        SlotButton perVoiceButton { "P" };
        SlotButton noteSyncButton { juce::String() };
        juce::String colourGroup;                       // empty: the plain colour pop-up
        std::function<void (juce::Colour)> onGroupColour;
        std::function<void()> onColourChanged;

    private:
        void applyColour (juce::Colour);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonSlot)
    };

    explicit LfoStrip (int index);
    ~LfoStrip() override;

    // Shows a stored note value on the note-sync button; no callback, the sync time stays.
    void syncNoteSyncButton (double beats);
    void setNameStripHeight (int height);

    // The 27 note values as item ids 1..27.
    static juce::PopupMenu buildNoteMenu();
    // Opens the note-value menu at the note-sync button; its result goes to applyNoteMenuResult.
    void showNoteMenu();
    // 1..27 chooses a note value and calls back; anything else changes nothing.
    void applyNoteMenuResult (int result);

    void resized() override {}

    double noteSyncTime = 0.0;                          // beats x 500, 0 while note sync is off
    double shownBeats = 0.0;                            // the note length the button shows, 0 for off
    std::function<void (double syncTime, double beats)> onNoteSyncChosen;
    LfoDisplay display;
    KnobController speedKnob { "Speed" };
    KnobController depthKnob { "Depth" };
    KnobController phaseKnob { "Phase" };
    KnobController expKnob { "Exponential" };
    ButtonSlot buttons;

private:
    // The note-sync button off (the note symbol on the dark box) or showing a label on the preview's colour.
    void showNoteSync (const juce::String& label, bool synced);

    OwnedMenuWindow menuWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoStrip)
};
