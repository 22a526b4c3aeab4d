#pragma once

#include <JuceHeader.h>
#include <memory>
#include <vector>
#include "editor/UserFiles.h"

class ZelnEditor;

// The pop-up of saved colour palettes: named byte copies of the theme file, saved from it (asking
// before one is overwritten), copied back over it and re-applied, or deleted. The editor keeps it
// as a hidden child.
class ColourPaletteBrowser : public juce::Component, private juce::ListBoxModel
{
public:
    static constexpr int popupWidth = 400;
    static constexpr int popupHeight = 350;
    static constexpr const char* extension = ".zelnpalette";

    struct PaletteEntry
    {
        juce::String name;   // the file name without extension
        juce::File file;
    };

    ColourPaletteBrowser();
    ~ColourPaletteBrowser() override;

    // "Palettes" in the user's "ZELN" folder.
    static juce::File getPalettesDirectory() { return UserFiles::getUserFolder().getChildFile ("Palettes"); }

    void show (ZelnEditor* editorToUse);
    void scanPalettes();
    void savePalette();
    void doSavePalette (const juce::File& themeFile, const juce::File& paletteFile, const juce::String& name);
    void loadPalette (int row);
    void deletePalette();

    int getNumRows() override { return (int) entries.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override { loadPalette (row); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    ZelnEditor* editor = nullptr;
    std::unique_ptr<juce::LookAndFeel> buttonLook;   // outlives the buttons that use it
    juce::Label titleLabel;
    juce::TextButton closeButton { "X" };
    juce::ListBox paletteList;
    juce::TextEditor nameEditor;
    juce::TextButton saveButton { "Save" };
    juce::TextButton deleteButton { "Del" };
    std::vector<PaletteEntry> entries;
    juce::Point<int> dragStart { -1, -1 };

    // The overwrite question and the file write (both copy directions); tests answer and fail them at will.
    UserFiles::Confirmation confirm;
    UserFiles::Writer writeFile = UserFiles::safeReplaceFile;

private:
    void selectRowNamed (const juce::String& name);
};
