#pragma once

#include <JuceHeader.h>
#include <array>
#include <memory>
#include <vector>
#include "editor/PresetLibrary.h"
#include "editor/UserFiles.h"

class ZelnProcessor;
class ZelnEditor;

// The preset pop-up: a category filter, the sorted list of presets, a name field, a category
// box, Save (asking before it overwrites) and Del. The editor keeps it as a hidden child.
class PresetBrowser : public juce::Component, private juce::ListBoxModel
{
public:
    using PresetEntry = PresetLibrary::Entry;
    static constexpr int popupWidth = 500;
    static constexpr int popupHeight = 400;

    PresetBrowser();
    ~PresetBrowser() override;

    void show (ZelnProcessor& processorToUse, ZelnEditor& editorToUse);
    void hide() { setVisible (false); }
    void scanPresets();
    void refreshList();
    void loadPreset (int row);
    void savePreset();
    void doSavePreset (const juce::String& name, const juce::File& file);
    void deletePreset();
    void selectCategory (int category);   // -1: all presets

    int getNumRows() override { return (int) filteredRows.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override { loadPreset (row); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    ZelnProcessor* processor = nullptr;
    ZelnEditor* editor = nullptr;
    // The flat button look with a smaller face, so the category names fit their cells too.
    std::unique_ptr<juce::LookAndFeel> buttonLook;
    juce::Label titleLabel;
    juce::TextButton closeButton { "X" };
    juce::TextButton allButton { "All" };
    std::array<juce::TextButton, 12> categoryButtons;
    int selectedCategory = -1;
    juce::ListBox presetList;
    juce::TextEditor nameEditor;
    juce::ComboBox categoryBox;
    juce::TextButton saveButton { "Save" };
    juce::TextButton deleteButton { "Del" };
    std::vector<PresetEntry> entries;
    std::vector<int> filteredRows;
    juce::Point<int> dragStart { -1, -1 };

    // The overwrite question and the file write; tests answer and fail them at will.
    UserFiles::Confirmation confirm;
    UserFiles::Writer writeFile = UserFiles::safeReplaceFile;

private:
    void selectRowNamed (const juce::String& name);
};
