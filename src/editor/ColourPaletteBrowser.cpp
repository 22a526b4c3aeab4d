#include "editor/ColourPaletteBrowser.h"
#include "controls/CaptionFlash.h"
#include "editor/PluginEditor.h"
#include "editor/PopupLook.h"
#include "editor/ThemeFile.h"

#include <algorithm>

namespace
{
constexpr int rowTextInset = 16;

// A copy that never goes through a delete-then-write: on failure the target keeps its bytes.
// Only a regular file of a theme's size is read: a device or a FIFO would never end or never start.
bool copyBytes (const juce::File& from, const juce::File& to, const UserFiles::Writer& write)
{
    juce::MemoryBlock bytes;
    return write && UserFiles::readRegularFile (from, UserFiles::maxThemeFileBytes, bytes) && write (to, bytes);
}
} // namespace

ColourPaletteBrowser::ColourPaletteBrowser()
{
    PopupLook::styleTitle (titleLabel, "Colour Palettes");
    PopupLook::styleCloseButton (closeButton);
    closeButton.onClick = [this] { setVisible (false); };

    PopupLook::styleList (paletteList, *this);
    PopupLook::styleNameField (nameEditor, "Palette name...");
    nameEditor.onReturnKey = [this] { savePalette(); };

    PopupLook::styleSaveButton (saveButton);
    saveButton.onClick = [this] { savePalette(); };
    PopupLook::styleDeleteButton (deleteButton);
    deleteButton.onClick = [this] { deletePalette(); };

    buttonLook = PopupLook::makeButtonLook();
    saveButton.setLookAndFeel (buttonLook.get());
    deleteButton.setLookAndFeel (buttonLook.get());

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &closeButton, &paletteList, &nameEditor,
                                                             &saveButton, &deleteButton })
        addAndMakeVisible (c);

    confirm = UserFiles::alertWindowFor (*this);
    setSize (popupWidth, popupHeight);
}

ColourPaletteBrowser::~ColourPaletteBrowser() { paletteList.setModel (nullptr); }

//==============================================================================
void ColourPaletteBrowser::show (ZelnEditor* editorToUse)
{
    editor = editorToUse;
    scanPalettes();
    if (editor != nullptr)
        setBounds ((editor->getWidth() - popupWidth) / 2, (editor->getHeight() - popupHeight) / 2, popupWidth, popupHeight);
    setVisible (true);
    toFront (true);
    if (nameEditor.isShowing())
        nameEditor.grabKeyboardFocus();
}

void ColourPaletteBrowser::scanPalettes()
{
    entries.clear();
    auto folder = getPalettesDirectory();
    if (! folder.isDirectory())
        folder.createDirectory();

    for (const auto& file : UserFiles::listRegularFiles (folder, juce::String ("*") + extension))
        entries.push_back ({ file.getFileNameWithoutExtension(), file });
    std::sort (entries.begin(), entries.end(), [] (const PaletteEntry& a, const PaletteEntry& b)
               { return a.name.compareIgnoreCase (b.name) < 0; });

    paletteList.updateContent();
    paletteList.repaint();
}

void ColourPaletteBrowser::selectRowNamed (const juce::String& name)
{
    for (int row = 0; row < (int) entries.size(); ++row)
        if (entries[(size_t) row].name == name)
        {
            paletteList.selectRow (row, false, true);
            return;
        }
}

//==============================================================================
void ColourPaletteBrowser::savePalette()
{
    if (editor == nullptr)
        return;
    const auto name = nameEditor.getText().trim();
    if (name.isEmpty())
    {
        if (nameEditor.isShowing())
            nameEditor.grabKeyboardFocus();
        return;
    }

    const auto folder = getPalettesDirectory();
    const auto paletteFile = UserFiles::fileInFolder (folder, name, extension);
    if (! paletteFile.has_value())
    {
        PopupLook::flashSaveCaption (saveButton, "Invalid name");
        return;
    }

    // The copy must hold the colours as they are now, whatever the answer to the question below;
    // a theme this editor cannot write would give the palette other colours than it shows.
    if (! editor->saveColoursToDisk())
    {
        PopupLook::flashSaveCaption (saveButton, CaptionFlash::saveFailed);
        return;
    }
    const auto themeFile = ThemeFile::getThemeFile();
    if (! folder.isDirectory())
        folder.createDirectory();

    if (paletteFile->existsAsFile())
    {
        if (confirm)
        {
            const auto message = "A palette named \"" + name + "\" already exists.\nDo you want to overwrite it?";
            confirm ("Overwrite Palette?", message, { "Overwrite", "Cancel" },
                     [safeThis = juce::Component::SafePointer<ColourPaletteBrowser> (this), themeFile,
                      target = *paletteFile, name] (int result)
                     {
                         if (safeThis != nullptr && result == 1)
                             safeThis->doSavePalette (themeFile, target, name);
                     });
        }
        return;
    }
    doSavePalette (themeFile, *paletteFile, name);
}

void ColourPaletteBrowser::doSavePalette (const juce::File& themeFile, const juce::File& paletteFile,
                                          const juce::String& name)
{
    PopupLook::flashSaveCaption (saveButton, copyBytes (themeFile, paletteFile, writeFile) ? "Saved!" : CaptionFlash::saveFailed);
    scanPalettes();
    selectRowNamed (name);
}

void ColourPaletteBrowser::loadPalette (int row)
{
    if (editor == nullptr || ! juce::isPositiveAndBelow (row, (int) entries.size()))
        return;
    const auto paletteFile = entries[(size_t) row].file;
    // Gone since the list was shown: the user chose it, so the user hears that nothing came of it.
    if (! paletteFile.existsAsFile())
    {
        PopupLook::flashSaveCaption (saveButton, CaptionFlash::loadFailed);
        return;
    }

    // A failed copy leaves the old theme in place, which is then re-read as it stands. The copy
    // takes its turn with the saves of other editors, which then build on it.
    const auto themeFile = ThemeFile::getThemeFile();
    themeFile.getParentDirectory().createDirectory();
    bool copied = false;
    {
        const UserFiles::FileTurn turn (themeFile);
        copied = turn.held() && copyBytes (paletteFile, themeFile, writeFile);
    }
    if (! copied)
        PopupLook::flashSaveCaption (saveButton, CaptionFlash::loadFailed);
    editor->loadColoursFromDisk();

    // Open pop-up windows show the new colours too.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        desktop.getComponent (i)->repaint();
}

void ColourPaletteBrowser::deletePalette()
{
    const int row = paletteList.getSelectedRow();
    if (! juce::isPositiveAndBelow (row, (int) entries.size()))
        return;
    entries[(size_t) row].file.deleteFile();
    // The row that moves up into the deleted one's place must not be the next "Del"'s target.
    paletteList.deselectAllRows();
    scanPalettes();
}

//==============================================================================
void ColourPaletteBrowser::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (juce::isPositiveAndBelow (row, (int) entries.size()))
        nameEditor.setText (entries[(size_t) row].name, false);
}

void ColourPaletteBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (juce::isPositiveAndBelow (row, (int) entries.size()))
        PopupLook::paintRow (g, entries[(size_t) row].name, width - rowTextInset, height, selected);
}

void ColourPaletteBrowser::paint (juce::Graphics& g) { PopupLook::paintPanel (g, getLocalBounds()); }

void ColourPaletteBrowser::resized()
{
    auto area = PopupLook::layoutTopRow (getLocalBounds(), closeButton, titleLabel);
    nameEditor.setBounds (PopupLook::inCell (PopupLook::layoutBottomRow (area, saveButton, deleteButton)));
    paletteList.setBounds (area.withTrimmedBottom (PopupLook::gap));
}

void ColourPaletteBrowser::mouseDown (const juce::MouseEvent& e) { dragStart = PopupLook::dragStartFor (*this, e); }
void ColourPaletteBrowser::mouseDrag (const juce::MouseEvent& e) { PopupLook::dragPopup (*this, dragStart, e); }
