#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>
#include <memory>
#include "processor/Handover.h"

// The Settings panel; its static functions keep the per-user start-up files
// "default.start" and "bgcolour" in the user's "ZELN" folder (UserFiles).
// The editor's own panel is never shown: it carries the wiring, and each opening
// shows a fresh copy in a call-out box. Message thread only.
class Settings : public juce::Component
{
public:
    // The buttons in layout order, top to bottom.
    enum Row : int
    {
        loadInitRow, loadDefaultRow, saveDefaultRow, colourPaletteRow, stripTextRow, bgColourRow,
        magnetsRow, voicesRow, octaveModeRow, octNegRow, phaseDelayRow, zoomOutRow, subRow,
        vowelsRow, vowelOrderRow, reverbRow, numRows
    };

    static constexpr int panelWidth = 220;
    static constexpr int panelHeight = 524;
    static constexpr int edgeGap = 6;
    static constexpr int rowHeight = 28;
    static constexpr int rowGap = 4;
    static constexpr int captionRestoreMs = 800;

    static constexpr juce::uint32 panelFill = 0xF0141428;
    static constexpr juce::uint32 buttonFill = 0xFF0A0A1E;
    static constexpr juce::uint32 loadInitText = 0xFFFF5252;
    static constexpr juce::uint32 loadDefaultText = 0xFF42A5F5;
    static constexpr juce::uint32 saveDefaultText = 0xFF00C853;

    static constexpr int numVowelSets = 7;
    static constexpr std::array<const char*, numVowelSets> names { "Vowels: Classic", "Vowels: AEIOU",
                                                                    "Vowels: Full Spectrum", "Vowels: Mandarin",
                                                                    "Vowels: Turkish", "Vowels: Vietnamese",
                                                                    "Vowels: Taa" };
    static constexpr std::array<int, 5> steps { 12, 24, 36, 48, 64 };

    explicit Settings (juce::AudioProcessorValueTreeState& parameters);
    ~Settings() override;

    static juce::File getStartFile();
    static juce::File getBgColourFile();
    static bool hasStartFile();

    // Applies "default.start" to the processor that owns the tree; a missing,
    // unparsable or foreign file changes nothing.
    static void loadStartupDefaults (juce::AudioProcessorValueTreeState& state);
    // "default.start" as a tree; invalid when missing, unparsable or of another root type.
    static juce::ValueTree readStartFile (const juce::Identifier& rootType);

    static void loadBgColour();
    static void saveBgColour();

    // The rows' places in a panel of the given local bounds.
    static std::array<juce::Rectangle<int>, numRows> rowBounds (juce::Rectangle<int> local) noexcept;
    // The vowel-set caption; an index outside the table shows the first.
    static juce::String vowelSetCaption (int index);
    // The voice limit after a click: the next step, and 12 after the last or after a value that is none.
    static int nextVoiceLimit (int current) noexcept;

    // Opens a fresh copy in a call-out box next to the anchor and returns it; the box owns it.
    Settings* showFrom (juce::Component& anchor);

    // Puts content in a box pointing at the area (screen coordinates) and returns the box.
    // Null in production, where a parentless CallOutBox opens; tests put their own in.
    using Launcher = std::function<juce::Component* (std::unique_ptr<juce::Component> content,
                                                     juce::Rectangle<int> screenArea)>;
    static inline Launcher launcher;

    // Every button whose pointer is set shows the current values.
    void refreshCaptions();
    // The open copy's Voices row shows the current voice limit, which a restore may have changed.
    void showVoiceLimit();

    // Closes the open copy and the background colour pop-up; the copy loses its callbacks and
    // pointers first, since the editor and the processor they reach are going away.
    void closePopups();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton& getButton (Row row) noexcept { return buttons[(size_t) row]; }

    // The engine's copies of the option switches, which the panel reads to caption its buttons.
    struct OptionFlags
    {
        const handover::Relaxed<bool>* zoomOutRepeat = nullptr;
        const handover::Relaxed<bool>* octaveMode12 = nullptr;
        const handover::Relaxed<bool>* octNegFM = nullptr;
        const handover::Relaxed<bool>* phaseDelayFull = nullptr;
        const handover::Relaxed<bool>* outlineMagnets = nullptr;
        const handover::Relaxed<bool>* subFullQuality = nullptr;
        const handover::Relaxed<bool>* reverbBroken = nullptr;
        const handover::Relaxed<int>* vowelSet = nullptr;
        const handover::Relaxed<bool>* vowelContrast = nullptr;
    };

    // Set by the editor; the processor outlives the panel.
    handover::Relaxed<int>* voiceLimit = nullptr;
    OptionFlags engineFlags;
    std::function<void()> onVoicesChanged;
    std::function<void()> onColourPalette;
    std::function<void (juce::ValueTree&)> onBeforeSave;
    std::function<juce::ValueTree()> getStateToSave;
    std::function<void (const juce::ValueTree&)> onLoadState;
    std::function<void()> onLoadInit;

private:
    // One of the eight on/off options: its row, parameter, engine copy and captions.
    struct Option
    {
        Row row;
        const char* parameterId;
        const handover::Relaxed<bool>* OptionFlags::*flag;
        const char* onCaption;
        const char* offCaption;
    };
    static const std::array<Option, 8> options;

    void loadInit();
    void loadDefault();
    void saveDefault();
    void toggleStripText();
    void chooseBackgroundColour();
    void stepVoices();
    void flipOption (const Option& option);
    void stepVowelSet();
    // The caption for 800 ms, then the row's own again, unless the panel has gone.
    void showBriefly (Row row, const juce::String& caption, const juce::String& restored);
    void logSavedValues (const juce::ValueTree& tree);
    void logLoadedValues (const juce::ValueTree& tree);
    void logCurrentValues (const char* prefix);

    void closeCopy();
    static void dismiss (juce::Component::SafePointer<juce::Component>& box);
    static void repaintDesktop();

    juce::AudioProcessorValueTreeState& apvts;
    std::array<juce::TextButton, numRows> buttons;

    // On the editor's panel: the open copy, its box and the background colour pop-up.
    // On a copy: the editor's panel, which takes the colour pop-up's box.
    juce::Component::SafePointer<Settings> openCopy;
    juce::Component::SafePointer<juce::Component> copyBox;
    juce::Component::SafePointer<juce::Component> colourBox;
    juce::Component::SafePointer<Settings> origin;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Settings)
};
