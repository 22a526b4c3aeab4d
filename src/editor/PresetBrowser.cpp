#include "editor/PresetBrowser.h"
#include "controls/ControlFont.h"
#include "controls/MiniKnob.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

namespace
{
struct CompactFlatLook : ZelnEditor::FlatButtonLnF
{
    juce::Font getTextButtonFont (juce::TextButton&, int) override
    {
        return juce::Font (ControlFont::typeface, 12.0f, juce::Font::plain);
    }
};

const juce::Colour panelFill (0xF0141428);
const juce::Colour accent (0xFF42A5F5);
const juce::Colour buttonFill (0xFF0A0A1E);
const juce::Colour fieldFill (0xFF2A2A4A);
const juce::Colour fieldOutline (0xFF555577);
const juce::Colour rowSelected (0xFF1565C0);
const juce::Colour rowPlain (0xFF16213E);
const juce::Colour categoryText (0xFF888899);
constexpr int captionMs = 1000;
constexpr int margin = 10;
constexpr int topRow = 24;
constexpr int categoryRow = 22;
constexpr int bottomRow = 26;
constexpr int gap = 4;
constexpr int dragBand = 40;

void styleToggle (juce::TextButton& b)
{
    b.setClickingTogglesState (true);
    b.setColour (juce::TextButton::buttonColourId, buttonFill);
    b.setColour (juce::TextButton::buttonOnColourId, accent);
    b.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}
} // namespace

PresetBrowser::PresetBrowser()
{
    titleLabel.setText ("Presets", juce::dontSendNotification);
    titleLabel.setFont (juce::Font ("DejaVu Sans", 18.0f, juce::Font::plain));
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setInterceptsMouseClicks (false, false);

    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    closeButton.onClick = [this] { hide(); };

    styleToggle (allButton);
    allButton.setToggleState (true, juce::dontSendNotification);
    allButton.onClick = [this] { selectCategory (-1); };
    for (int i = 0; i < ZelnProcessor::numPresetCategories; ++i)
    {
        auto& b = categoryButtons[(size_t) i];
        b.setButtonText (ZelnProcessor::kPresetCategories[(size_t) i]);
        styleToggle (b);
        b.onClick = [this, i] { selectCategory (i); };
    }

    presetList.setModel (this);
    presetList.setRowHeight (22);
    presetList.setColour (juce::ListBox::backgroundColourId, MiniKnob::editorBgColour);
    presetList.setColour (juce::ListBox::outlineColourId, fieldOutline);
    presetList.setOutlineThickness (1);

    nameEditor.setColour (juce::TextEditor::backgroundColourId, fieldFill);
    nameEditor.setColour (juce::TextEditor::outlineColourId, fieldOutline);
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameEditor.setTextToShowWhenEmpty ("Preset name...", juce::Colour (0xFF666688));
    nameEditor.onReturnKey = [this] { savePreset(); };

    for (int i = 0; i < ZelnProcessor::numPresetCategories; ++i)
        categoryBox.addItem (ZelnProcessor::kPresetCategories[(size_t) i], i + 1);
    categoryBox.setSelectedId (1, juce::dontSendNotification);
    categoryBox.setColour (juce::ComboBox::backgroundColourId, fieldFill);
    categoryBox.setColour (juce::ComboBox::outlineColourId, fieldOutline);
    categoryBox.setColour (juce::ComboBox::textColourId, juce::Colours::white);

    saveButton.setColour (juce::TextButton::buttonColourId, buttonFill);
    saveButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF00C853));
    saveButton.onClick = [this] { savePreset(); };
    deleteButton.setColour (juce::TextButton::buttonColourId, buttonFill);
    deleteButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFFFF5252));
    deleteButton.onClick = [this] { deletePreset(); };

    buttonLook = std::make_unique<CompactFlatLook>();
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
    setSize (popupWidth, popupHeight);
}

PresetBrowser::~PresetBrowser() { presetList.setModel (nullptr); }

//==============================================================================
void PresetBrowser::show (ZelnProcessor& processorToUse, ZelnEditor& editorToUse)
{
    processor = &processorToUse;
    editor = &editorToUse;

    selectedCategory = -1;
    allButton.setToggleState (true, juce::dontSendNotification);
    for (auto& b : categoryButtons)
        b.setToggleState (false, juce::dontSendNotification);

    if (entries.empty())
        scanPresets();
    else
        refreshList();

    if (processor->presetName.isNotEmpty())
    {
        nameEditor.setText (processor->presetName, false);
        selectRowNamed (processor->presetName);
    }

    setBounds ((editor->getWidth() - popupWidth) / 2, (editor->getHeight() - popupHeight) / 2, popupWidth, popupHeight);
    setVisible (true);
    toFront (true);
    if (nameEditor.isShowing())
        nameEditor.grabKeyboardFocus();
}

void PresetBrowser::selectCategory (int category)
{
    selectedCategory = juce::isPositiveAndBelow (category, ZelnProcessor::numPresetCategories) ? category : -1;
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
    filteredRows.clear();
    for (int i = 0; i < (int) entries.size(); ++i)
        if (selectedCategory < 0 || entries[(size_t) i].category == ZelnProcessor::kPresetCategories[(size_t) selectedCategory])
            filteredRows.push_back (i);
    presetList.updateContent();
    presetList.repaint();
}

void PresetBrowser::selectRowNamed (const juce::String& name)
{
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

    const auto name = nameEditor.getText().trim();
    const auto file = UserFiles::fileInFolder (PresetLibrary::folder(), name, PresetLibrary::extension);
    if (! file.has_value())
    {
        flashSaveButton ("Invalid name");
        return;
    }

    if (file->existsAsFile() && confirm)
    {
        const auto message = "A preset named \"" + name + "\" already exists.\nDo you want to overwrite it?";
        confirm ("Overwrite Preset?", message, { "Overwrite", "Cancel" },
                 [safeThis = juce::Component::SafePointer<PresetBrowser> (this), name, target = *file] (int result)
                 {
                     if (safeThis != nullptr && result == 1)
                         safeThis->doSavePreset (name, target);
                 });
        return;
    }
    if (! file->existsAsFile())
        doSavePreset (name, *file);
}

void PresetBrowser::doSavePreset (const juce::String& name, const juce::File& file)
{
    if (processor == nullptr)
        return;
    processor->presetName = name;
    processor->presetCategory = categoryBox.getText();

    juce::MemoryBlock bytes;
    processor->getStateInformation (bytes);
    const bool written = writeFile && writeFile (file, bytes);
    flashSaveButton (written ? "Saved!" : "Save failed");

    scanPresets();
    selectRowNamed (name);
}

void PresetBrowser::deletePreset()
{
    const int row = presetList.getSelectedRow();
    if (! juce::isPositiveAndBelow (row, (int) filteredRows.size()))
        return;
    entries[(size_t) filteredRows[(size_t) row]].file.deleteFile();
    scanPresets();
}

void PresetBrowser::flashSaveButton (const juce::String& text)
{
    saveButton.setButtonText (text);
    juce::Timer::callAfterDelay (captionMs, [safeThis = juce::Component::SafePointer<PresetBrowser> (this)]
    {
        if (safeThis != nullptr)
            safeThis->saveButton.setButtonText ("Save");
    });
}

//==============================================================================
void PresetBrowser::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (! juce::isPositiveAndBelow (row, (int) filteredRows.size()))
        return;
    const auto& entry = entries[(size_t) filteredRows[(size_t) row]];
    nameEditor.setText (entry.name, false);
    if (const int category = PresetLibrary::categoryIndex (entry.category); category >= 0)
        categoryBox.setSelectedId (category + 1, juce::dontSendNotification);
}

void PresetBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! juce::isPositiveAndBelow (row, (int) filteredRows.size()))
        return;
    const auto& entry = entries[(size_t) filteredRows[(size_t) row]];
    g.fillAll (selected ? rowSelected : rowPlain);
    g.setFont (juce::Font ("DejaVu Sans", 14.0f, juce::Font::plain));
    g.setColour (juce::Colours::white);
    g.drawText (entry.name, 8, 0, width - 120, height, juce::Justification::centredLeft, true);
    if (entry.category.isNotEmpty())
    {
        g.setColour (categoryText);
        g.drawText (entry.category, width - 112, 0, 104, height, juce::Justification::centredRight, true);
    }
}

void PresetBrowser::paint (juce::Graphics& g)
{
    g.fillAll (panelFill);
    g.setColour (accent);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 6.0f, 2.0f);
}

void PresetBrowser::resized()
{
    auto area = getLocalBounds().reduced (margin);
    auto top = area.removeFromTop (topRow);
    closeButton.setBounds (top.removeFromRight (topRow));
    titleLabel.setBounds (top);

    area.removeFromRight (topRow);
    area.removeFromTop (gap);
    auto categories = area.removeFromTop (categoryRow);
    const int cell = categories.getWidth() / (ZelnProcessor::numPresetCategories + 1);
    allButton.setBounds (categories.removeFromLeft (cell).reduced (1, 0));
    for (auto& b : categoryButtons)
        b.setBounds (categories.removeFromLeft (cell).reduced (1, 0));

    area.removeFromTop (gap);
    auto bottom = area.removeFromBottom (bottomRow);
    deleteButton.setBounds (bottom.removeFromRight (40).reduced (2, 0));
    saveButton.setBounds (bottom.removeFromRight (50).reduced (2, 0));
    categoryBox.setBounds (bottom.removeFromRight (100).reduced (2, 0));
    nameEditor.setBounds (bottom.reduced (2, 0));

    presetList.setBounds (area.withTrimmedBottom (gap));
}

void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    dragStart = e.eventComponent == this && e.y < dragBand ? e.getPosition() : juce::Point<int> (-1, -1);
}

void PresetBrowser::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStart.x < 0 || e.eventComponent != this)
        return;
    setTopLeftPosition (getPosition() + e.getPosition() - dragStart);
}
