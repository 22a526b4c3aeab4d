/*
 * Shows the preset files in a filtered list and turns clicks and typing into loading, saving and
 * deleting them. The scan fills entries, and refreshList derives filteredRows from it, so a list
 * row reaches its preset through both vectors. Saving runs from savePreset, which checks the name
 * and may ask a question, to doSavePreset, which writes and rescans. The processor and editor
 * pointers are null until show has run, and loading and saving do nothing before that.
 */
#include "editor/PresetBrowser.h"
#include "controls/CaptionFlash.h"
#include "editor/PluginEditor.h"
#include "editor/PopupLook.h"
#include "processor/PluginProcessor.h"

namespace
{
const juce::Colour categoryHeaderText (0xFF888899);
constexpr int categoryRow = 22;
constexpr int categoryCell = 100;
// Includes 8 pixels of space at the row's right edge, which paintListBoxItem takes off the text's
// width.
constexpr int categoryColumn = 112;   // the category text's right-hand column in a row

void styleToggle (juce::TextButton& b)
{
    // A click flips the button by itself before onClick runs; selectCategory then sets every
    // filter button afresh, so clicking the active category leaves it lit.
    b.setClickingTogglesState (true);
    b.setColour (juce::TextButton::buttonColourId, PopupLook::buttonFill);
    b.setColour (juce::TextButton::buttonOnColourId, PopupLook::accent);
    b.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}
} // namespace

PresetBrowser::PresetBrowser()
{
    PopupLook::styleTitle (titleLabel, "Presets");
    PopupLook::styleCloseButton (closeButton);
    closeButton.onClick = [this] { hide(); };

    styleToggle (allButton);
    allButton.setToggleState (true, juce::dontSendNotification);
    allButton.onClick = [this] { selectCategory (-1); };
    // The index also runs over categoryButtons, so there must be no more categories than the 12
    // buttons in that array.
    for (int i = 0; i < ZelnProcessor::numPresetCategories; ++i)
    {
        auto& b = categoryButtons[(size_t) i];
        b.setButtonText (ZelnProcessor::kPresetCategories[(size_t) i]);
        styleToggle (b);
        b.onClick = [this, i] { selectCategory (i); };
    }

    PopupLook::styleList (presetList, *this);
    PopupLook::styleNameField (nameEditor, "Preset name...");
    nameEditor.onReturnKey = [this] { savePreset(); };

    // Item ids start at 1 because a ComboBox uses 0 for "nothing selected"; listBoxItemClicked
    // adds the same 1.
    for (int i = 0; i < ZelnProcessor::numPresetCategories; ++i)
        categoryBox.addItem (ZelnProcessor::kPresetCategories[(size_t) i], i + 1);
    categoryBox.setSelectedId (1, juce::dontSendNotification);
    categoryBox.setColour (juce::ComboBox::backgroundColourId, PopupLook::fieldFill);
    categoryBox.setColour (juce::ComboBox::outlineColourId, PopupLook::fieldOutline);
    categoryBox.setColour (juce::ComboBox::textColourId, juce::Colours::white);

    PopupLook::styleSaveButton (saveButton);
    saveButton.onClick = [this] { savePreset(); };
    PopupLook::styleDeleteButton (deleteButton);
    deleteButton.onClick = [this] { deletePreset(); };

    // The buttons only refer to this look. It is declared before them in the class, so it is
    // destroyed after them; keep that order.
    buttonLook = PopupLook::makeButtonLook();
    for (auto* b : { &allButton, &saveButton, &deleteButton })
        b->setLookAndFeel (buttonLook.get());
    for (auto& b : categoryButtons)
        b.setLookAndFeel (buttonLook.get());

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &closeButton, &allButton, &presetList,
                                                             &nameEditor, &categoryBox, &saveButton, &deleteButton })
        addAndMakeVisible (c);
    for (auto& b : categoryButtons)
        addAndMakeVisible (b);

    confirm = UserFiles::alertWindowFor (*this);
    // Triggers resized(), which gives the children their first bounds.
    setSize (popupWidth, popupHeight);
}

// The list's model is this object, so the list is detached before the members and bases are torn
// down.
PresetBrowser::~PresetBrowser() { presetList.setModel (nullptr); }

//==============================================================================
void PresetBrowser::show (ZelnProcessor& processorToUse, ZelnEditor& editorToUse)
{
    processor = &processorToUse;
    editor = &editorToUse;

    // The filter goes back to all presets, so that selectRowNamed below can find the current one
    // whatever its category.
    selectedCategory = -1;
    allButton.setToggleState (true, juce::dontSendNotification);
    for (auto& b : categoryButtons)
        b.setToggleState (false, juce::dontSendNotification);

    // The folder is read only while no entries are held. Later openings reuse the last scan, which
    // saving and deleting renew.
    if (entries.empty())
        scanPresets();
    else
        refreshList();

    if (processor->presetName.isNotEmpty())
    {
        nameEditor.setText (processor->presetName, false);
        selectRowNamed (processor->presetName);
    }

    // Centres the pop-up at each opening, dropping any position it was dragged to: in an 800 by
    // 600 editor it lands at (150, 100).
    setBounds ((editor->getWidth() - popupWidth) / 2, (editor->getHeight() - popupHeight) / 2, popupWidth, popupHeight);
    setVisible (true);
    toFront (true);
    // Keyboard focus can only go to a component that is on screen, so this comes after setVisible
    // and is skipped if a parent is hidden.
    if (nameEditor.isShowing())
        nameEditor.grabKeyboardFocus();
}

void PresetBrowser::selectCategory (int category)
{
    // An index out of range, -1 included, means all presets, so selectedCategory is safe to use as
    // an index whenever it is not negative.
    selectedCategory = juce::isPositiveAndBelow (category, ZelnProcessor::numPresetCategories) ? category : -1;
    // No notification is sent, since that would call onClick and so enter this method again.
    allButton.setToggleState (selectedCategory < 0, juce::dontSendNotification);
    for (int j = 0; j < (int) categoryButtons.size(); ++j)
        categoryButtons[(size_t) j].setToggleState (j == selectedCategory, juce::dontSendNotification);
    refreshList();
}

void PresetBrowser::scanPresets()
{
    entries = PresetLibrary::scan();
    refreshList();
}

void PresetBrowser::refreshList()
{
    // Holds indices into entries, not copies. With categories A, B, A and the filter on A it
    // becomes { 0, 2 }, so row 1 stands for entries[2]. A change to entries must be followed by
    // this rebuild, or the indices go stale.
    filteredRows.clear();
    for (int i = 0; i < (int) entries.size(); ++i)
        if (selectedCategory < 0 || entries[(size_t) i].category == ZelnProcessor::kPresetCategories[(size_t) selectedCategory])
            filteredRows.push_back (i);
    presetList.updateContent();
    // Needed besides updateContent because the new rows may be as many as the old ones and still
    // show other presets.
    presetList.repaint();
}

void PresetBrowser::selectRowNamed (const juce::String& name)
{
    // Two files can carry the same preset name; the first visible one is taken. Without a match,
    // as when the filter hides the preset, the selection is not touched.
    for (int row = 0; row < (int) filteredRows.size(); ++row)
        if (entries[(size_t) filteredRows[(size_t) row]].name == name)
        {
            presetList.selectRow (row, false, true);
            return;
        }
}

//==============================================================================
void PresetBrowser::loadPreset (int row)
{
    if (processor == nullptr || editor == nullptr || ! juce::isPositiveAndBelow (row, (int) filteredRows.size()))
        return;
    const auto file = entries[(size_t) filteredRows[(size_t) row]].file;

    // A file that vanished or is not a whole state restores nothing: the sound, the rack and the name stay.
    if (auto state = PresetLibrary::loadStateTree (file))
        editor->restoreFullState (*state);
    // Runs after a failed load too, when the processor still has its earlier state.
    editor->compactPresets.syncFromProcessor();
}

void PresetBrowser::savePreset()
{
    if (processor == nullptr)
        return;
    if (nameEditor.getText().trim().isEmpty())
    {
        if (nameEditor.isShowing())
            nameEditor.grabKeyboardFocus();
        return;
    }

    // The trimmed text serves both as the file's name and as the name stored in the preset.
    const auto name = nameEditor.getText().trim();
    const auto file = UserFiles::fileInFolder (PresetLibrary::folder(), name, PresetLibrary::extension);
    if (! file.has_value())
    {
        PopupLook::flashSaveCaption (saveButton, "Invalid name");
        return;
    }

    if (file->existsAsFile() && confirm)
    {
        const auto message = "A preset named \"" + name + "\" already exists.\nDo you want to overwrite it?";
        // The answer may come after the pop-up is gone, hence the SafePointer. The name and target
        // are copied, so typing in the field meanwhile does not redirect the save. Any result but
        // 1 leaves the file alone.
        confirm ("Overwrite Preset?", message, { "Overwrite", "Cancel" },
                 [safeThis = juce::Component::SafePointer<PresetBrowser> (this), name, target = *file] (int result)
                 {
                     if (safeThis != nullptr && result == 1)
                         safeThis->doSavePreset (name, target);
                 });
        return;
    }
    // With no confirm function set, an existing file gets here and is left unwritten, as nobody
    // could be asked.
    if (! file->existsAsFile())
        doSavePreset (name, *file);
}

void PresetBrowser::doSavePreset (const juce::String& name, const juce::File& file)
{
    if (processor == nullptr)
        return;
    // The file carries the new name; the instance takes it only once the file is written.
    const auto previousName = processor->presetName;
    const auto previousCategory = processor->presetCategory;
    processor->presetName = name;
    // Read at the moment of writing, so a category picked while the overwrite question was open is
    // the one that counts.
    processor->presetCategory = categoryBox.getText();

    juce::MemoryBlock bytes;
    processor->getStateInformation (bytes);
    // An empty writeFile counts as a failed write, and the old name and category are put back.
    const bool written = writeFile && writeFile (file, bytes);
    if (! written)
    {
        processor->presetName = previousName;
        processor->presetCategory = previousCategory;
    }
    PopupLook::flashSaveCaption (saveButton, written ? "Saved!" : CaptionFlash::saveFailed);

    // The rescan comes first because it replaces entries, from which selectRowNamed looks up the
    // row.
    scanPresets();
    selectRowNamed (name);
}

void PresetBrowser::deletePreset()
{
    const int row = presetList.getSelectedRow();
    if (! juce::isPositiveAndBelow (row, (int) filteredRows.size()))
        return;
    entries[(size_t) filteredRows[(size_t) row]].file.deleteFile();
    // The row that moves up into the deleted one's place must not be the next "Del"'s target.
    presetList.deselectAllRows();
    // What the list shows next follows from the folder, not from the result of deleteFile: a file
    // that could not be removed is listed again.
    scanPresets();
}

//==============================================================================
void PresetBrowser::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (! juce::isPositiveAndBelow (row, (int) filteredRows.size()))
        return;
    const auto& entry = entries[(size_t) filteredRows[(size_t) row]];
    // A single click only fills in the fields, so that Save aims at this preset; the sound changes
    // on a double click.
    nameEditor.setText (entry.name, false);
    // A category the program does not know gives -1, and the box keeps its choice.
    if (const int category = PresetLibrary::categoryIndex (entry.category); category >= 0)
        categoryBox.setSelectedId (category + 1, juce::dontSendNotification);
}

void PresetBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // JUCE may ask for a row beyond the last one, which has no entry to draw.
    if (! juce::isPositiveAndBelow (row, (int) filteredRows.size()))
        return;
    const auto& entry = entries[(size_t) filteredRows[(size_t) row]];
    // In a row 450 wide the name gets 330 pixels, from 8 to 338, and the category runs from 338 to
    // 442, so the two never overlap.
    PopupLook::paintRow (g, entry.name, width - categoryColumn - 8, height, selected);
    if (entry.category.isNotEmpty())
    {
        g.setColour (categoryHeaderText);
        g.drawText (entry.category, width - categoryColumn, 0, categoryColumn - 8, height, juce::Justification::centredRight, true);
    }
}

void PresetBrowser::paint (juce::Graphics& g) { PopupLook::paintPanel (g, getLocalBounds()); }

void PresetBrowser::resized()
{
    auto area = PopupLook::layoutTopRow (getLocalBounds(), closeButton, titleLabel);
    auto categories = area.removeFromTop (categoryRow);
    // With 12 categories, 456 pixels over 13 cells give 35 each; the 1 pixel left over stays empty
    // at the right.
    const int cell = categories.getWidth() / (ZelnProcessor::numPresetCategories + 1);
    allButton.setBounds (categories.removeFromLeft (cell).reduced (1, 0));
    for (auto& b : categoryButtons)
        b.setBounds (categories.removeFromLeft (cell).reduced (1, 0));

    area.removeFromTop (PopupLook::gap);
    // Shrinks area as well, so the list must be placed after it. The name field takes what the
    // three fixed cells leave: 456 - 40 - 50 - 100 = 266 pixels before its inset.
    auto bottom = PopupLook::layoutBottomRow (area, saveButton, deleteButton);
    categoryBox.setBounds (PopupLook::inCell (bottom.removeFromRight (categoryCell)));
    nameEditor.setBounds (PopupLook::inCell (bottom));
    presetList.setBounds (area.withTrimmedBottom (PopupLook::gap));
}

// A press outside the drag band stores (-1, -1), which makes the moves that follow do nothing.
void PresetBrowser::mouseDown (const juce::MouseEvent& e) { dragStart = PopupLook::dragStartFor (*this, e); }
void PresetBrowser::mouseDrag (const juce::MouseEvent& e) { PopupLook::dragPopup (*this, dragStart, e); }
