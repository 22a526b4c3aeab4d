/*
 * Draws and handles a flat text button, and lays out small groups of them. A press is offered
 * first to the help, then to the row's pop-up, and only what is left reaches juce::TextButton,
 * which does the clicking. Painting works out the font height with fitFontHeight() on each call,
 * so a new caption or size needs no stored state. A group makes its buttons once from the labels,
 * and each resize gets their places from placesFor(), which cuts both directions with cutStrips().
 */
#include "controls/SlotButton.h"
#include "controls/ControlFont.h"
#include "controls/KnobController.h"

namespace
{
constexpr float cornerFactor = 0.08f;
constexpr float downBrightness = 0.1f;
constexpr float hoverBrightness = 0.05f;
constexpr float fontFactor = 0.85f;
constexpr float textMargin = 2.0f;       // each side of the text, inside the box
constexpr int gap = 1;

// Cuts strips of the given sizes one after another from a run of a length, a gap between each two.
// Every strip and gap takes at most what is left. Gives each strip's offset and size.
std::vector<std::pair<int, int>> cutStrips (int length, std::initializer_list<int> sizes)
{
    // Each size yields a strip, of size 0 once the length is used up, so callers can index the
    // result. Length 20 with sizes 9 and 20 gives offset 0 size 9, then a gap, then offset 10 size
    // 10: asking for the whole length means taking the rest.
    std::vector<std::pair<int, int>> strips;
    int left = std::max (length, 0), at = 0;
    const auto cut = [&left, &at] (int size)
    {
        const auto taken = std::clamp (size, 0, left);
        left -= taken;
        at += taken;
        return taken;
    };

    for (const auto size : sizes)
    {
        if (! strips.empty())
            cut (gap);
        // Read before the cut, which moves at past the strip.
        const auto start = at;
        strips.emplace_back (start, cut (size));
    }
    return strips;
}
} // namespace

SlotButton::SlotButton (const juce::String& label)
    : juce::TextButton (label)
{
    setButtonText (label);
}

SlotButton::~SlotButton() = default;

float SlotButton::fitFontHeight (const juce::String& text, float boxWidth, float boxHeight)
{
    const auto lines = juce::StringArray::fromLines (text);
    // Height is shared between two lines at most, here and in paintButton(). A box 22 high gives
    // (22 - 2) / 1 * 0.85 = 17 for one line and 8.5 for two.
    const auto lineCount = text.containsChar ('\n') ? 2 : 1;
    const auto room = boxWidth - 2.0f * textMargin;

    // Each line is measured at the height the lines before it left, so the shrinking adds up.
    auto f = std::max (minFontHeight, (boxHeight - textMargin) / (float) lineCount * fontFactor);
    for (const auto& line : lines)
    {
        const auto width = ControlFont::plain (f).getStringWidthFloat (line);
        if (width > room)
            f = std::max (minFontHeight, room * f / width);
    }
    return f;
}

juce::String SlotButton::getHelpTitle() const
{
    return helpTitle.isNotEmpty() ? helpTitle : getButtonText().removeCharacters ("\r\n");
}

bool SlotButton::pressShowsHelp (const juce::MouseEvent& e) noexcept
{
    // A row that listens to the button receives the event with the button as eventComponent; a
    // press on another kind of component gives false.
    const auto* button = dynamic_cast<const SlotButton*> (e.eventComponent);
    return button != nullptr && KnobController::helpInsteadOfAction (*button, button->infoText);
}

bool SlotButton::isRowPopupClick (const juce::ModifierKeys& mods) const noexcept
{
    return mods.isPopupMenu() || (ctrlClickIsRowPopup && mods.isCtrlDown());
}

void SlotButton::mouseDown (const juce::MouseEvent& e)
{
    // Returning without the base call leaves the button up, so the release that follows does not
    // click. Help is asked first, so it also takes presses meant for the row's pop-up.
    if (KnobController::showHelp (getHelpTitle(), infoText, this))
        return;
    if (isRowPopupClick (e.mods))
        return;
    juce::TextButton::mouseDown (e);
}

void SlotButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! isRowPopupClick (e.mods))
        juce::TextButton::mouseDrag (e);
}

void SlotButton::mouseUp (const juce::MouseEvent& e)
{
    if (! isRowPopupClick (e.mods))
        juce::TextButton::mouseUp (e);
}

void SlotButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    // Inset by half a pixel on each side; the size stops at 0 for a button under one pixel.
    const juce::Rectangle<float> r { bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                     std::max (bounds.getWidth() - 1.0f, 0.0f),
                                     std::max (bounds.getHeight() - 1.0f, 0.0f) };
    const auto corner = cornerFactor * std::min (r.getWidth(), r.getHeight());

    g.setColour (down ? bgColour.brighter (downBrightness) : highlighted ? bgColour.brighter (hoverBrightness) : bgColour);
    g.fillRoundedRectangle (r, corner);
    // The on state is shown only by buttons that toggle when clicked, and its fill goes over the
    // one just drawn.
    if (getClickingTogglesState() && getToggleState())
    {
        g.setColour (juce::Colour (toggledOnFill));
        g.fillRoundedRectangle (r, corner);
    }

    const auto text = getButtonText();
    g.setColour (useTextColour ? textColour : juce::Colours::white);
    g.setFont (ControlFont::plain (fitFontHeight (text, r.getWidth(), r.getHeight())));
    // The scale of 1 forbids squeezing the text sideways, as its height has already been fitted.
    g.drawFittedText (text, r.toNearestInt(), juce::Justification::centred, text.containsChar ('\n') ? 2 : 1, 1.0f);
}

//==============================================================================
SlotButtonGroup::SlotButtonGroup (Layout groupLayout, const juce::StringArray& labels)
    : layout (groupLayout)
{
    for (const auto& label : labels)
    {
        buttons.push_back (std::make_unique<SlotButton> (label));
        addAndMakeVisible (*buttons.back());
    }
}

SlotButtonGroup::~SlotButtonGroup() = default;

SlotButton* SlotButtonGroup::getButton (int i) const noexcept
{
    return i >= 0 && i < getNumButtons() ? buttons[(size_t) i].get() : nullptr;
}

std::vector<juce::Rectangle<int>> SlotButtonGroup::placesFor (Layout l, juce::Rectangle<int> bounds)
{
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    std::vector<juce::Rectangle<int>> places;

    const auto rows = [&] (std::initializer_list<int> heights)
    {
        for (const auto& [offset, height] : cutStrips (h, heights))
            places.push_back ({ x, y + offset, w, height });
    };
    const auto columns = [&] (int top, int height, std::initializer_list<int> widths)
    {
        for (const auto& [offset, width] : cutStrips (w, widths))
            places.push_back ({ x + offset, top, width, height });
    };

    switch (l)
    {
        case twoRows:
            rows ({ (h - 1) / 2, h });
            break;
        case fourRows:
        {
            // The three gaps come off before the split: 25 gives (25 - 3) / 4 = 5 for each row and
            // leaves 2 pixels free at the bottom.
            const auto r = h >= 3 ? (h - 3) >> 2 : h >> 2;
            rows ({ r, r, r, r });
            break;
        }
        case twoColumns:
            columns (y, h, { (w - 1) / 2, w });
            break;
        case twoByTwo:
        {
            const auto h0 = (h - 1) / 2;
            const auto w0 = (w - 1) / 2;
            // Both rows come out equal: h of 20 gives 9 and min (10, 9) = 9 with one pixel left
            // over, where twoRows would make the second row 10.
            const auto halves = cutStrips (h, { h0, std::min (h - h0 - 1, h0) });
            for (const auto& [offset, height] : halves)
                columns (y + offset, height, { w0, std::min (w - w0 - 1, w0) });
            break;
        }
        case oneOverThree:
        {
            const auto halves = cutStrips (h, { (h - 1) / 2, h });
            places.push_back ({ x, y + halves[0].first, w, halves[0].second });
            // The last column takes the remainder: w of 60 gives 19, 19 and 20.
            const auto c = (w - 2) / 3;
            columns (y + halves[1].first, halves[1].second, { c, c, w });
            break;
        }
    }
    return places;
}

void SlotButtonGroup::resized()
{
    // Buttons beyond the layout's places keep the bounds they had.
    const auto places = placesFor (layout, getLocalBounds());
    // A group given fewer labels than its layout places leaves the remaining places empty.
    for (size_t i = 0; i < places.size() && i < buttons.size(); ++i)
        buttons[i]->setBounds (places[i]);
}
