/*
 * Renders small slot controls over the slot cell colour and samples pixels at points taken from
 * their layout arithmetic; two more tests run the waveform selector's menu in a desktop window.
 * State is written into the controls before each render, and a control is often changed and
 * rendered again, so the order of the steps matters. The menu tests count JUCE's modal components
 * to learn how many menus are open, and pump messages so that asynchronous closing has happened
 * before the results are read.
 */
#include <gtest/gtest.h>
#include "controls/DisplayButton.h"
#include "controls/MagnetNumberButton.h"
#include "controls/SlotButton.h"
#include "controls/WaveformSelector.h"
#include "support/Display.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

namespace SmallControlRenderTests
{

using testsupport::describe;
using testsupport::pixelAt;
using testsupport::render;
using testsupport::sameColour;
using testsupport::writePng;

namespace
{
const juce::Colour cell { 0xFF404050 };   // the slot cell behind the controls

// Over the slot cell, as the panels sit in the grid.
juce::Image renderAndSave (juce::Component& c, const juce::String& name)
{
    return testsupport::renderAndSave (c, name, cell);
}

// Any trace of the selector's green, also an anti-aliased edge: the backgrounds are grey or blue.
bool tintedGreen (juce::Colour c)
{
    // The 8-bit channels are promoted to int before the subtraction, so a redder colour gives a
    // negative number and not a wrapped one.
    return c.getGreen() - c.getRed() > 20;
}

// Lists each column once, from left to right, because the inner loop stops at the first green
// pixel. The shape test relies on that order to read the extent from front() and back().
std::vector<int> greenColumns (const juce::Image& image)
{
    std::vector<int> columns;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (tintedGreen (image.getPixelAt (x, y)))
            {
                columns.push_back (x);
                break;
            }
    return columns;
}
} // namespace

TEST (SmallControlRender, StepperWithAModulationRowAndALiveValue)
{
    DisplayButton stepper ("Steps");
    stepper.setSize (60, 60);
    stepper.setRange (0, 15, 2);
    const juce::Colour rangeColour { DisplayButton::defaultRangeColour };
    stepper.modRanges[0] = { true, rangeColour, 0, 5 };
    stepper.liveValue = 4;

    const auto image = renderAndSave (stepper, "stepper_live_value");
    const auto dimCell = stepper.bgColour.overlaidWith (rangeColour.withAlpha (0.15f));

    // Cells 2.3125 wide from x 4 in the row at y 41: cell 0 lit, cell 4 live, cell 8 dim.
    EXPECT_TRUE (sameColour (pixelAt (image, { 5.0f, 42.0f }), rangeColour)) << describe (pixelAt (image, { 5, 42 }));
    // Sixteen cells of 2.3125 with 15 gaps of 1 fill 52 pixels, the width of 60 less 4 at each
    // side, so the pitch is 3.3125. Cell 4 starts at 4 + 13.25 = 17.25 and is sampled at 18.25. It
    // lies in the range 0 to 5, yet the live value's opposite hue must win.
    EXPECT_TRUE (sameColour (pixelAt (image, { 4.0f + 4.0f * 3.3125f + 1.0f, 42.0f }), rangeColour.withRotatedHue (0.5f)));
    EXPECT_TRUE (sameColour (pixelAt (image, { 4.0f + 8.0f * 3.3125f + 1.0f, 42.0f }), dimCell));
    EXPECT_TRUE (sameColour (pixelAt (image, { 20.0f, 40.0f }), stepper.bgColour));
    EXPECT_TRUE (sameColour (pixelAt (image, { 20.0f, 44.0f }), stepper.bgColour));

    // Box from x 3, strip below it from y 46 in the strip colour.
    EXPECT_TRUE (sameColour (pixelAt (image, { 2.0f, 20.0f }), cell, 0));
    EXPECT_TRUE (sameColour (pixelAt (image, { 4.0f, 20.0f }), stepper.bgColour));
    EXPECT_TRUE (sameColour (pixelAt (image, { 3.0f, 46.0f }), stepper.stripColour));
    EXPECT_TRUE (sameColour (pixelAt (image, { 3.0f, 45.0f }), cell, 0));

    // The live value differs from the value, so the number is white.
    bool white = false;
    // Looks above the cells, where one near-white pixel is enough, since text edges are blended.
    for (int y = 0; y < 38; ++y)
        for (int x = 3; x < 57; ++x)
            white = white || sameColour (image.getPixelAt (x, y), juce::Colours::white, 10);
    EXPECT_TRUE (white);

    // A second row moves the first up by 3.
    stepper.modRanges[2] = { true, juce::Colours::orange, 10, 15 };
    const auto twoRows = renderAndSave (stepper, "stepper_two_rows");
    // Entry 1 stays unset and takes no row, or the first row would have moved by 6. The new row
    // takes the old one's place at y 42.
    EXPECT_TRUE (sameColour (pixelAt (twoRows, { 5.0f, 39.0f }), rangeColour));
    EXPECT_TRUE (sameColour (pixelAt (twoRows, { 4.0f + 12.0f * 3.3125f + 1.0f, 42.0f }), juce::Colours::orange));
}

TEST (SmallControlRender, MagnetSlotsEmptyOccupiedAndSelected)
{
    MagnetNumberButton button (0);
    button.setSize (100, 60);
    const auto empty = renderAndSave (button, "magnet_slot_empty");
    // An empty slot draws no boxes: the spot where the "M" box appears later has the same fill as
    // the middle.
    EXPECT_TRUE (sameColour (pixelAt (empty, { 50.0f, 30.0f }), juce::Colour (MagnetNumberButton::emptyFill), 0));
    EXPECT_TRUE (sameColour (pixelAt (empty, { 5.0f, 44.0f }), juce::Colour (MagnetNumberButton::emptyFill), 0));

    button.occupied = true;
    button.group = 0;
    button.muted = true;
    button.setPolarityBlend (0.2f);
    const juce::Colour lfoColour { 0xFFFF9800 }, envColour { 0xFFE040FB };
    // Entry 0 points right and entry 1 down. The vectors are 0.1 long, but the arcs are expected
    // at the full radius, so the angle is what counts.
    button.modDirX = { 0.1f, 0.0f };
    button.modDirY = { 0.0f, 0.1f };
    button.modColours[0] = lfoColour;
    button.modColours[1] = envColour;
    button.modCount = 2;
    const auto occupied = renderAndSave (button, "magnet_slot_occupied");

    // Off their letters: the "M" box in the mute red, the "1" box in the first group colour.
    EXPECT_TRUE (sameColour (pixelAt (occupied, { 5.0f, 44.0f }), juce::Colour (0xFFFF5252), 1));
    EXPECT_TRUE (sameColour (pixelAt (occupied, { 5.0f, 5.0f }), button.groupColour1, 1));
    EXPECT_TRUE (sameColour (pixelAt (occupied, { 95.0f, 5.0f }), juce::Colour (MagnetNumberButton::boxFill), 1));

    // The arcs sit on the circle where their directions point: right, and down (screen y).
    const auto g = MagnetNumberButton::Geometry::forBounds ({ 0.0f, 0.0f, 100.0f, 60.0f });
    const auto centre = g.circleCentre();
    const auto r = g.circleRadius (button.size);
    EXPECT_TRUE (sameColour (pixelAt (occupied, { centre.x + r, centre.y }), lfoColour, 8))
        << describe (pixelAt (occupied, { centre.x + r, centre.y }));
    EXPECT_TRUE (sameColour (pixelAt (occupied, { centre.x, centre.y + r }), envColour, 8));
    // Neither direction points left, so the ring keeps the slot's colour there, checked loosely
    // with 80 where the arcs get 8.
    EXPECT_TRUE (sameColour (pixelAt (occupied, { centre.x - r, centre.y }), button.slotColour, 80));
    EXPECT_TRUE (sameColour (pixelAt (occupied, { 50.0f, 44.0f }), MagnetNumberButton::bgColour, 1));

    button.selected = true;
    const auto selected = renderAndSave (button, "magnet_slot_selected");
    EXPECT_TRUE (sameColour (pixelAt (selected, { 1.0f, 30.0f }), juce::Colours::white, 10));
    EXPECT_TRUE (sameColour (pixelAt (occupied, { 1.0f, 30.0f }), MagnetNumberButton::bgColour, 1));

    button.selected = false;
    button.multiSelected = true;
    const auto multi = renderAndSave (button, "magnet_slot_multi_selected");
    const auto outline = pixelAt (multi, { 1.0f, 30.0f });
    // The outline's exact colour is left open: it has to differ from the plain background and from
    // the white of a single selection.
    EXPECT_FALSE (sameColour (outline, MagnetNumberButton::bgColour, 10)) << describe (outline);
    EXPECT_FALSE (sameColour (outline, juce::Colours::white, 10)) << describe (outline);
}

TEST (SmallControlRender, ButtonGroupOneOverThree)
{
    SlotButtonGroup group (SlotButtonGroup::oneOverThree, { "Sync", "1/4", "1/8", "Two\nLines" });
    // Height 41 gives two rows of 20 around a gap at y 20. In the lower row, 100 less two gaps
    // leaves 98 for three buttons: 32, 32 and 34, the remainder of 2 going to the last, so the
    // gaps fall at x 32 and 65.
    group.setSize (100, 41);
    group.getButton (1)->setClickingTogglesState (true);
    group.getButton (1)->setToggleState (true, juce::dontSendNotification);
    const auto image = renderAndSave (group, "slot_button_group_layout4");

    const juce::Colour fill { SlotButton::defaultBg };
    EXPECT_TRUE (sameColour (pixelAt (image, { 3.0f, 3.0f }), fill, 1));
    EXPECT_TRUE (sameColour (pixelAt (image, { 50.0f, 20.0f }), cell, 0));          // the gap row
    EXPECT_TRUE (sameColour (pixelAt (image, { 32.0f, 30.0f }), cell, 0));          // the gap columns
    EXPECT_TRUE (sameColour (pixelAt (image, { 65.0f, 30.0f }), cell, 0));
    EXPECT_TRUE (sameColour (pixelAt (image, { 3.0f, 23.0f }), juce::Colour (SlotButton::toggledOnFill), 1));
    EXPECT_TRUE (sameColour (pixelAt (image, { 68.0f, 23.0f }), fill, 1));
    EXPECT_TRUE (sameColour (pixelAt (image, { 98.0f, 38.0f }), fill, 1));          // the last one is 34 wide
}

TEST (SmallControlRender, ShapeSelectors)
{
    WaveformSelector selector;
    selector.setSize (80, 40);

    const auto none = renderAndSave (selector, "shape_selector_none");
    EXPECT_TRUE (greenColumns (none).empty());
    bool grey = false;
    for (int x = 0; x < 80; ++x)
        grey = grey || sameColour (none.getPixelAt (x, 20), juce::Colour (WaveformSelector::placeholderColour), 30);
    EXPECT_TRUE (grey);   // "Wave"

    selector.shape = WaveformSelector::customBuffer;
    EXPECT_FALSE (greenColumns (renderAndSave (selector, "shape_selector_buffer")).empty());

    // Previews run from column 4 to the last point at x 75, give or take an anti-aliased pixel.
    for (int shape = WaveformSelector::sine; shape <= WaveformSelector::noise; ++shape)
    {
        // The loop steps from sine to noise by number, so each value between them must have a
        // preview. Only the sine image is saved; the others are just rendered.
        selector.shape = shape;
        const auto image = shape == WaveformSelector::sine ? renderAndSave (selector, "shape_selector_sine")
                                                           : render (selector, 1.0f, cell);
        const auto columns = greenColumns (image);
        // Has to stop the test here: front() and back() are undefined on an empty vector.
        ASSERT_FALSE (columns.empty()) << "shape " << shape;
        EXPECT_GE (columns.front(), 3) << "shape " << shape;
        EXPECT_LE (columns.back(), 76) << "shape " << shape;
        // A count of 1 means the column is present, so the trace must reach both ends; the bounds
        // above alone would accept a short piece in the middle.
        EXPECT_TRUE (std::count (columns.begin(), columns.end(), 4) == 1) << "shape " << shape;
        EXPECT_TRUE (std::count (columns.begin(), columns.end(), 74) == 1) << "shape " << shape;
    }

    // Silence: one row at trunc(y + h / 2), from x 4 to x + w - 4.
    selector.shape = WaveformSelector::silence;
    const auto silence = renderAndSave (selector, "shape_selector_silence");
    // A width of 80 gives x 4 up to but not including 76, and a height of 40 gives row 20.
    // Tolerance 0 demands a hard-edged line without blending.
    for (int x = 4; x <= 75; ++x)
        EXPECT_TRUE (sameColour (silence.getPixelAt (x, 20), selector.waveColour, 0)) << x;
    for (const auto p : { juce::Point<int> (3, 20), juce::Point<int> (76, 20), juce::Point<int> (40, 19),
                          juce::Point<int> (40, 21) })
        EXPECT_FALSE (tintedGreen (silence.getPixelAt (p.x, p.y))) << p.toString();
}

TEST (SmallControlRender, ShapeMenuOpensOnClickAndADismissalChangesNothing)
{
    testsupport::DesktopWindow window ({ 100, 300, 400, 300 });
    ASSERT_TRUE (window.active);
    // Held by pointer so that the test can destroy it while its menu is open.
    auto selector = std::make_unique<WaveformSelector>();
    window.addAndMakeVisible (*selector);
    selector->setBounds (100, 200, 80, 40);
    selector->shape = WaveformSelector::saw;
    int calls = 0;
    selector->onShapeChanged = [&calls] (WaveformSelector::Shape) { ++calls; };

    selector->mouseUp (testsupport::mouseEvent (*selector, { 40.0f, 20.0f }, { 40.0f, 20.0f }));
    // Returns true when a menu was open, so this also proves that the click opened one.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // The menu's result arrives through the message queue; without pumping, the zero calls below
    // would prove nothing.
    testsupport::pumpMessages();
    EXPECT_EQ (selector->shape, WaveformSelector::saw);
    EXPECT_EQ (calls, 0);

    // A selector deleted while its menu is open leaves the menu nothing to call.
    selector->mouseUp (testsupport::mouseEvent (*selector, { 40.0f, 20.0f }, { 40.0f, 20.0f }));
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    selector.reset();
    EXPECT_TRUE (testsupport::pumpMessagesUntil (
        [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    EXPECT_EQ (calls, 0);
}

// A selector that goes while its menu is open closes that menu only: a menu another
// editor has open stays.
TEST (SmallControlRender, ASelectorGoingAwayClosesOnlyItsOwnMenu)
{
    testsupport::DesktopWindow window ({ 100, 300, 400, 300 });
    ASSERT_TRUE (window.active);
    juce::Component other;
    window.addAndMakeVisible (other);
    other.setBounds (250, 50, 60, 30);
    int otherResults = 0;
    juce::PopupMenu menu;
    menu.addItem (1, "Other");
    // JUCE also calls back, with 0, when a menu is dismissed without a choice, so the counter
    // would show a dismissal and not just a pick.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&other), [&otherResults] (int) { ++otherResults; });
    const auto modal = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); };
    ASSERT_EQ (modal(), 1);

    auto selector = std::make_unique<WaveformSelector>();
    window.addAndMakeVisible (*selector);
    selector->setBounds (100, 200, 80, 40);
    selector->mouseUp (testsupport::mouseEvent (*selector, { 40.0f, 20.0f }, { 40.0f, 20.0f }));
    ASSERT_EQ (modal(), 2);
    selector.reset();
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&modal] { return modal() == 1; }));
    // A second round of messages gives a late closing of the other menu its chance to show.
    testsupport::pumpMessages();
    EXPECT_EQ (modal(), 1);
    EXPECT_EQ (otherResults, 0);
    // The callback refers to a local counter, so the menu is closed and its result delivered while
    // that still exists.
    juce::PopupMenu::dismissAllActiveMenus();
    testsupport::pumpMessages();
}

} // namespace SmallControlRenderTests
