#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>
#include <memory>
#include <vector>
#include "editor/PresetLibrary.h"

class ZelnProcessor;
class ZelnEditor;

// The two-row preset strip in the first three cells of the top row: the category with its
// menu and arrows above, the category's presets below, each arrow step loading at once.
// Message thread only.
class CompactPresetBrowser : public juce::Component
{
public:
    using PresetEntry = PresetLibrary::Entry;

    // A flat box with a grey triangle; the arrows draw themselves whatever the look.
    class ArrowBtn : public juce::TextButton
    {
    public:
        explicit ArrowBtn (bool left) : pointsLeft (left) {}
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        // The triangle's corners inside a box of the given size.
        static std::array<juce::Point<float>, 3> triangle (float width, float height, bool pointsLeft) noexcept;

        bool pointsLeft;
    };

    // The six cells of a strip of the given size, each inset by a pixel.
    struct Layout
    {
        juce::Rectangle<int> categoryButton, categoryPrev, categoryNext;
        juce::Rectangle<int> presetButton, presetPrev, presetNext;
    };
    static Layout layoutFor (int width, int height) noexcept;

    static constexpr int loadFailedMs = 1500;
    static inline const juce::String noPresetText { "---" };
    static inline const juce::String loadFailedText { "Load failed" };

    CompactPresetBrowser();
    ~CompactPresetBrowser() override;

    void init (ZelnProcessor* processorToUse, ZelnEditor* editorToUse);
    void scanPresets();
    void filterByCategory();
    void stepCategory (int delta);
    void stepPreset (int delta);
    void loadCurrentPreset();
    // Follows the processor's preset after a load from the preset pop-up.
    void syncFromProcessor();

    // The menus are built here and shown asynchronously; their results arrive through the apply methods.
    juce::PopupMenu buildCategoryMenu() const;
    juce::PopupMenu buildPresetMenu() const;
    void showCategoryMenu();
    void showPresetMenu();
    void applyCategoryMenuResult (int result);
    void applyPresetMenuResult (int result);
    // What a closing menu calls: nothing once the strip is gone.
    std::function<void (int)> categoryMenuCallback();
    std::function<void (int)> presetMenuCallback();

    void paint (juce::Graphics&) override;
    void resized() override;

    ZelnProcessor* processor = nullptr;
    ZelnEditor* editor = nullptr;
    juce::TextButton categoryButton { "Bass" };
    juce::TextButton presetButton { noPresetText };
    ArrowBtn categoryPrev { true }, categoryNext { false }, presetPrev { true }, presetNext { false };
    int categoryIndex = 0;
    int presetIndex = 0;
    std::vector<PresetEntry> entries;
    std::vector<int> filteredRows;

private:
    void showCurrentName();
    // "Load failed" on the preset button for a while, then the shown preset's name again.
    void flashLoadFailed();

    std::unique_ptr<juce::LookAndFeel> buttonLook;
    int captionFlashes = 0;   // a later flash or step outdates an earlier caption restore
};
