/*
 * Keeps a category index and a preset index, shows them as two button captions and loads the
 * chosen preset into the editor. A scan fills entries, filtering collects the positions of the
 * matching ones in filteredRows, and presetIndex counts within filteredRows, so a preset is
 * reached through two lookups. Arrow clicks and menu results both end in a changed index and a new
 * caption; a preset choice also loads at once, while a category change loads nothing. init() has
 * to come first, because loading does nothing without the processor and the editor.
 */
#include "editor/CompactPresetBrowser.h"
#include "controls/ControlFont.h"
#include "editor/PluginEditor.h"
#include "engine/Wrap.h"
#include "processor/PluginProcessor.h"

namespace
{
const juce::Colour stripFill (0xFF0A0A18);
const juce::Colour buttonFill (0xFF0A0A1E);
const juce::Colour arrowOnFill (0xFF0A1A2A);
const juce::Colour arrowText (0xFF42A5F5);
const juce::Colour arrowTriangle (0xFF3A3A3A);
const juce::Colour categoryText (0xFF66BB6A);
const juce::Colour presetText (0xFFDDDDDD);

constexpr float arrowInsetX = 0.32f;
constexpr float arrowInsetY = 0.28f;
constexpr int cellInset = 1;
constexpr float stripCaptionShare = 0.45f;   // "Bass" fits its cell in the default window
constexpr float stripMinCaptionHeight = 6.0f;
constexpr int stripCaptionMargin = 2;
constexpr int stripCaptionLines = 2;

// The caption's lines, broken only between words; a line still too wide ends in an ellipsis
// when drawn, as does the last line when more would be needed.
juce::StringArray presetCaptionLines (const juce::String& text, const juce::Font& font, float width, int maxLines)
{
    // The empty quote set makes quotation marks ordinary characters, and dropping empty tokens
    // folds runs of spaces into one break. A blank text gives no lines at all.
    auto words = juce::StringArray::fromTokens (text, " ", "");
    words.removeEmptyStrings();
    juce::StringArray lines;
    for (int i = 0; i < words.size(); ++i)
    {
        // The last line takes every word left at once: measuring it word by word would cost
        // the square of a long name's length on every paint.
        if (lines.size() >= maxLines)
        {
            // With two lines allowed and room for one word each, "Deep Warm Sub Bass" gives "Deep"
            // and "Warm", then the third word finds the list full and the second line becomes
            // "Warm Sub Bass". This step needs a line to append to, so maxLines must be at least
            // 1.
            lines.set (lines.size() - 1, lines[lines.size() - 1] + " " + words.joinIntoString (" ", i));
            break;
        }
        const auto joined = lines.isEmpty() ? words[i] : lines[lines.size() - 1] + " " + words[i];
        // The first word opens a line without being measured, so a single word wider than the
        // button still gets a line.
        if (! lines.isEmpty() && font.getStringWidthFloat (joined) <= width)
            lines.set (lines.size() - 1, joined);
        else
            lines.add (words[i]);
    }
    return lines;
}

// The editor's flat buttons, with their captions in the editor's typeface, growing with the strip.
struct StripButtonLook : ZelnEditor::FlatButtonLnF
{
    // A button 20 pixels high asks for a 9 pixel font; below about 13 pixels the minimum of 6
    // takes over.
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override
    {
        return ControlFont::plain (std::max (stripMinCaptionHeight, stripCaptionShare * (float) buttonHeight));
    }

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool) override
    {
        const auto font = getTextButtonFont (button, button.getHeight());
        const auto area = button.getLocalBounds().reduced (stripCaptionMargin, 0).toFloat();
        // Two lines at 0.45 of the height fit together, but once the minimum font size applies
        // they may not: a 10 pixel button with a 6 pixel font has room for one. The lower limit of
        // 1 keeps the precondition of presetCaptionLines.
        const int fitting = juce::jlimit (1, stripCaptionLines, (int) (area.getHeight() / font.getHeight()));
        const auto lines = presetCaptionLines (button.getButtonText(), font, area.getWidth(), fitting);
        const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
        g.setFont (font);
        g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
        // The lines are centred as one block: two lines of 9 pixels in a 20 pixel button start at
        // 10 - 9 = 1, and the second follows at 10.
        const float top = area.getCentreY() - 0.5f * font.getHeight() * (float) lines.size();
        for (int i = 0; i < lines.size(); ++i)
            g.drawText (lines[i], area.withY (top + font.getHeight() * (float) i).withHeight (font.getHeight()),
                        juce::Justification::centred, true);
    }
};

// Both toggle states get the same colour, so a caption looks alike whether the button is on or
// off.
void setBrowserTextColours (juce::TextButton& b, juce::Colour colour)
{
    b.setColour (juce::TextButton::textColourOffId, colour);
    b.setColour (juce::TextButton::textColourOnId, colour);
}
} // namespace

//==============================================================================
void CompactPresetBrowser::ArrowBtn::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // A pressed button is usually hovered as well, so the press is tested first and wins.
    const auto fill = down ? buttonFill.brighter (ZelnEditor::FlatButtonLnF::downBrightening)
                           : highlighted ? buttonFill.brighter (ZelnEditor::FlatButtonLnF::hoverBrightening)
                                         : buttonFill;
    const auto area = getLocalBounds().toFloat();
    g.setColour (fill);
    g.fillRoundedRectangle (area, ZelnEditor::FlatButtonLnF::cornerShare * area.getHeight());

    const auto corners = triangle (area.getWidth(), area.getHeight(), pointsLeft);
    juce::Path path;
    path.addTriangle (corners[0], corners[1], corners[2]);
    g.setColour (arrowTriangle);
    g.fillPath (path);
}

// Pure geometry, kept apart from the painting. A box of 100 by 50 gives left 32, right 68, top 14
// and bottom 36, with the tip halfway down at 25; the direction only decides which side holds the
// tip.
std::array<juce::Point<float>, 3> CompactPresetBrowser::ArrowBtn::triangle (float width, float height,
                                                                              bool pointsLeft) noexcept
{
    const float left = arrowInsetX * width;
    const float right = std::max (left, width - arrowInsetX * width);
    const float top = arrowInsetY * height;
    const float bottom = std::max (top, height - arrowInsetY * height);
    const float middle = 0.5f * (top + bottom);
    if (pointsLeft)
        return { juce::Point<float> { right, top }, { right, bottom }, { left, middle } };
    return { juce::Point<float> { left, top }, { left, bottom }, { right, middle } };
}

// The left third of the width stays free of buttons. For a width of 100, third is 33 and sixth is
// 16, so the main button gets 67 - 16 - 16 = 35 pixels and absorbs the rounding of the divisions.
// Each cell then loses a pixel on every side.
CompactPresetBrowser::Layout CompactPresetBrowser::layoutFor (int width, int height) noexcept
{
    const int topHeight = height / 2;
    const int third = width / 3;
    const int sixth = width / 6;

    // Main button from the left third on, then prev and next; short of room, the arrows take what is left.
    const auto row = [&] (int y, int rowHeight)
    {
        const int room = width - third;
        const int nextWidth = std::min (sixth, room);
        const int prevWidth = std::min (sixth, room - nextWidth);
        const int mainWidth = room - nextWidth - prevWidth;
        return std::array<juce::Rectangle<int>, 3> {
            juce::Rectangle<int> (third, y, mainWidth, rowHeight).reduced (cellInset),
            juce::Rectangle<int> (third + mainWidth, y, prevWidth, rowHeight).reduced (cellInset),
            juce::Rectangle<int> (third + mainWidth + prevWidth, y, nextWidth, rowHeight).reduced (cellInset)
        };
    };
    const auto top = row (0, topHeight);
    // The lower row takes the remainder of the height, so an odd height leaves no gap: 41 splits
    // into 20 and 21.
    const auto bottom = row (topHeight, height - topHeight);
    return { top[0], top[1], top[2], bottom[0], bottom[1], bottom[2] };
}

//==============================================================================
CompactPresetBrowser::CompactPresetBrowser()
{
    buttonLook = std::make_unique<StripButtonLook>();

    categoryButton.setColour (juce::TextButton::buttonColourId, buttonFill);
    setBrowserTextColours (categoryButton, categoryText);
    presetButton.setColour (juce::TextButton::buttonColourId, buttonFill);
    setBrowserTextColours (presetButton, presetText);
    for (auto* arrow : { &categoryPrev, &categoryNext, &presetPrev, &presetNext })
    {
        arrow->setColour (juce::TextButton::buttonColourId, buttonFill);
        arrow->setColour (juce::TextButton::buttonOnColourId, arrowOnFill);
        setBrowserTextColours (*arrow, arrowText);
    }
    for (auto* b : std::initializer_list<juce::TextButton*> { &categoryButton, &categoryPrev, &categoryNext,
                                                              &presetButton, &presetPrev, &presetNext })
    {
        // The buttons only refer to the look, which the strip owns, so the destructor has to
        // detach them again.
        b->setLookAndFeel (buttonLook.get());
        addAndMakeVisible (b);
    }

    categoryButton.onClick = [this] { showCategoryMenu(); };
    presetButton.onClick = [this] { showPresetMenu(); };
    categoryPrev.onClick = [this] { stepCategory (-1); };
    categoryNext.onClick = [this] { stepCategory (1); };
    presetPrev.onClick = [this] { stepPreset (-1); };
    presetNext.onClick = [this] { stepPreset (1); };
}

// buttonLook is declared after the buttons and members are destroyed in reverse order, so the look
// goes first. Without this loop the buttons would still refer to it at that moment.
CompactPresetBrowser::~CompactPresetBrowser()
{
    for (auto* b : std::initializer_list<juce::TextButton*> { &categoryButton, &categoryPrev, &categoryNext,
                                                              &presetButton, &presetPrev, &presetNext })
        b->setLookAndFeel (nullptr);
}

// Neither pointer is owned, so both objects must outlive their use here. The scan shows the first
// preset of the current category without loading it, which leaves the current sound alone.
void CompactPresetBrowser::init (ZelnProcessor* processorToUse, ZelnEditor* editorToUse)
{
    processor = processorToUse;
    editor = editorToUse;
    scanPresets();
}

void CompactPresetBrowser::scanPresets()
{
    entries = PresetLibrary::scan();
    // filteredRows holds positions in the previous entries, so it must be rebuilt before anything
    // looks up a name or a file.
    filterByCategory();
}

// Category names are compared exactly, and the matches keep the order of the scan. categoryIndex
// is used unchecked, so whoever sets it must keep it within the category table.
void CompactPresetBrowser::filterByCategory()
{
    const juce::String category (ZelnProcessor::kPresetCategories[(size_t) categoryIndex]);
    filteredRows.clear();
    for (int i = 0; i < (int) entries.size(); ++i)
        if (entries[(size_t) i].category == category)
            filteredRows.push_back (i);
    // The old position belonged to another list; zero is the first match, or out of range when
    // there is none, which the readers of presetIndex check for.
    presetIndex = 0;
    categoryButton.setButtonText (category);
    showCurrentName();
}

void CompactPresetBrowser::stepCategory (int delta)
{
    const int n = ZelnProcessor::numPresetCategories;
    // A plain % would give -1 for a step back from index 0, and the result goes straight into an
    // array lookup.
    categoryIndex = positiveModulo (categoryIndex + delta, n);
    filterByCategory();
}

void CompactPresetBrowser::stepPreset (int delta)
{
    const int n = (int) filteredRows.size();
    // An empty category has nothing to step to, and the modulo below needs a divisor other than
    // zero.
    if (n == 0)
        return;
    presetIndex = positiveModulo (presetIndex + delta, n);
    // The caption is set before the load, so that a "Load failed" message is not overwritten at
    // once.
    showCurrentName();
    loadCurrentPreset();
}

void CompactPresetBrowser::loadCurrentPreset()
{
    if (processor == nullptr || editor == nullptr
        || ! juce::isPositiveAndBelow (presetIndex, (int) filteredRows.size()))
        return;
    // A copy, so the name and category used after the restore do not depend on entries staying
    // unchanged meanwhile.
    const auto entry = entries[(size_t) filteredRows[(size_t) presetIndex]];
    if (! entry.file.existsAsFile())
        return;

    // A corrupt or foreign file restores nothing and names nothing, so a project never saves
    // a preset name whose sound was never loaded.
    const auto state = PresetLibrary::loadStateTree (entry.file);
    if (! state.has_value())
    {
        flashLoadFailed();
        return;
    }
    editor->restoreFullState (*state);

    // A name present after the restore is kept; only an empty one is filled in from the list
    // entry.
    if (processor->presetName.isEmpty())
    {
        processor->presetName = entry.name;
        processor->presetCategory = entry.category;
        showCurrentName();
    }
}

void CompactPresetBrowser::syncFromProcessor()
{
    if (processor == nullptr || processor->presetName.isEmpty())
        return;
    const int category = PresetLibrary::categoryIndex (processor->presetCategory);
    // A negative index means the category is not in the table; the strip then stays on the one it
    // was showing.
    if (category >= 0)
        categoryIndex = category;
    filterByCategory();

    for (int row = 0; row < (int) filteredRows.size(); ++row)
        if (entries[(size_t) filteredRows[(size_t) row]].name == processor->presetName)
        {
            presetIndex = row;
            break;
        }
    // The processor's name is shown even if no row matches it. In that case presetIndex is still 0
    // from the filtering, and the next arrow step counts from there. Raising the counter stops a
    // pending caption restore from replacing this name.
    ++captionFlashes;
    presetButton.setButtonText (processor->presetName);
}

//==============================================================================
juce::PopupMenu CompactPresetBrowser::buildCategoryMenu() const
{
    juce::PopupMenu menu;
    // Item numbers start at 1 because a popup menu reports 0 when it is dismissed without a
    // choice.
    for (int i = 0; i < ZelnProcessor::numPresetCategories; ++i)
        menu.addItem (i + 1, ZelnProcessor::kPresetCategories[(size_t) i], true, i == categoryIndex);
    return menu;
}

juce::PopupMenu CompactPresetBrowser::buildPresetMenu() const
{
    juce::PopupMenu menu;
    for (int row = 0; row < (int) filteredRows.size(); ++row)
        menu.addItem (row + 1, entries[(size_t) filteredRows[(size_t) row]].name, true, row == presetIndex);
    return menu;
}

void CompactPresetBrowser::showCategoryMenu()
{
    buildCategoryMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&categoryButton),
                                       categoryMenuCallback());
}

void CompactPresetBrowser::showPresetMenu()
{
    if (filteredRows.empty())
        return;
    buildPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton),
                                     presetMenuCallback());
}

std::function<void (int)> CompactPresetBrowser::categoryMenuCallback()
{
    return [safeThis = juce::Component::SafePointer<CompactPresetBrowser> (this)] (int result)
    {
        if (safeThis != nullptr)
            safeThis->applyCategoryMenuResult (result);
    };
}

std::function<void (int)> CompactPresetBrowser::presetMenuCallback()
{
    return [safeThis = juce::Component::SafePointer<CompactPresetBrowser> (this)] (int result)
    {
        if (safeThis != nullptr)
            safeThis->applyPresetMenuResult (result);
    };
}

void CompactPresetBrowser::applyCategoryMenuResult (int result)
{
    // A dismissed menu arrives as 0, becomes -1 and is rejected here; a result of 3 selects index
    // 2.
    if (! juce::isPositiveAndBelow (result - 1, ZelnProcessor::numPresetCategories))
        return;
    categoryIndex = result - 1;
    filterByCategory();
}

void CompactPresetBrowser::applyPresetMenuResult (int result)
{
    // The list can change while the menu is open, so the result is checked against its present
    // size, not the size it had when the menu was built.
    if (! juce::isPositiveAndBelow (result - 1, (int) filteredRows.size()))
        return;
    presetIndex = result - 1;
    showCurrentName();
    loadCurrentPreset();
}

//==============================================================================
void CompactPresetBrowser::showCurrentName()
{
    // Counting here is what cancels an outstanding restore from flashLoadFailed().
    ++captionFlashes;
    presetButton.setButtonText (juce::isPositiveAndBelow (presetIndex, (int) filteredRows.size())
                                    ? entries[(size_t) filteredRows[(size_t) presetIndex]].name
                                    : noPresetText);
}

void CompactPresetBrowser::flashLoadFailed()
{
    // The timer remembers the count of its own flash. If this flash is number 7 and the user steps
    // on within the delay, the count is 8 when the timer fires, and the newer caption stays.
    const int flash = ++captionFlashes;
    presetButton.setButtonText (loadFailedText);
    juce::Timer::callAfterDelay (loadFailedMs, [safeThis = juce::Component::SafePointer<CompactPresetBrowser> (this), flash]
    {
        if (safeThis != nullptr && safeThis->captionFlashes == flash)
            safeThis->showCurrentName();
    });
}

void CompactPresetBrowser::paint (juce::Graphics& g) { g.fillAll (stripFill); }

void CompactPresetBrowser::resized()
{
    // Only the bounds need updating: fonts, corner radii and triangles are worked out from each
    // button's size when it is painted.
    const auto cells = layoutFor (getWidth(), getHeight());
    categoryButton.setBounds (cells.categoryButton);
    categoryPrev.setBounds (cells.categoryPrev);
    categoryNext.setBounds (cells.categoryNext);
    presetButton.setBounds (cells.presetButton);
    presetPrev.setBounds (cells.presetPrev);
    presetNext.setBounds (cells.presetNext);
}
