/*
 * Exercises MagnetNumberButton: its polarity colours, its geometry and what presses, drags,
 * right-clicks and info mode do to it. The Slots fixture stacks four buttons in one panel and has
 * their callbacks append to a log, so a test can check both which callbacks ran and in which
 * order. A press on an occupied slot is sorted by where it lands, in a box or in the middle, while
 * an empty slot treats its whole area alike. The polarity colours for all magnets are static, so
 * they outlast a test and are restored after each Slots test.
 */
#include "ColourPopupTestFixture.h"
#include "controls/MagnetNumberButton.h"
#include "support/InfoMode.h"
#include "support/MouseEvents.h"
#include "support/RepaintCounter.h"

namespace MagnetNumberButtonTests
{

using testsupport::MouseGesture;
using testsupport::rightButton;

namespace
{
// Four 100 x 60 slot buttons stacked in a panel; slot 0 holds a magnet, so does slot 3.
class Slots : public CaughtColourPopup
{
protected:
    void SetUp() override
    {
        CaughtColourPopup::SetUp();
        panel.setBounds (100, 200, 200, 400);
        // Slots are 60 high and 70 apart, so slot i covers y 70i to 70i + 60, with gaps of 10
        // between them. A drag finds its target by these positions.
        for (int i = 0; i < 4; ++i)
        {
            buttons.push_back (std::make_unique<MagnetNumberButton> (i));
            auto& b = *buttons.back();
            panel.addAndMakeVisible (b);
            b.setBounds (0, 70 * i, 100, 60);
            b.onSelect = [this, i] { log.push_back ("select " + std::to_string (i)); };
            b.onShiftSelect = [this, i] { log.push_back ("shift " + std::to_string (i)); };
            b.onEmptyClick = [this, i] { log.push_back ("empty " + std::to_string (i)); };
            b.onDelete = [this, i] { log.push_back ("delete " + std::to_string (i)); };
            b.onMuteToggled = [this] { log.push_back ("mute"); };
            b.onAnchorToggled = [this] { log.push_back ("anchor"); };
            b.onReverseToggled = [this] { log.push_back ("reverse"); };
            b.onParkToggled = [this] { log.push_back ("park"); };
            b.onGroupChanged = [this] (int g) { log.push_back ("group " + std::to_string (g)); };
            b.onDragHover = [this] (int s) { log.push_back ("hover " + std::to_string (s)); };
            b.onDragCopy = [this] (int from, int to)
            {
                log.push_back ("copy " + std::to_string (from) + " " + std::to_string (to));
            };
        }
        buttons[0]->occupied = true;
        buttons[3]->occupied = true;
    }

    void TearDown() override
    {
        // A pick for all magnets writes these statics. Left changed, they would break later tests
        // that expect the default blue and red.
        MagnetNumberButton::globalBlue = juce::Colour (ControlColours::polarityLow);
        MagnetNumberButton::globalRed = juce::Colour (ControlColours::polarityHigh);
        CaughtColourPopup::TearDown();
    }

    MagnetNumberButton& slot (int i) { return *buttons[(size_t) i]; }
    juce::Point<float> boxCentre (int i, MagnetNumberButton::Box b)
    {
        return MagnetNumberButton::Geometry::forBounds (slot (i).getLocalBounds().toFloat()).box (b).getCentre();
    }
    // A point of slot i, in slot 0's coordinates, where a drag from slot 0 would be.
    juce::Point<float> over (int i) const { return { 50.0f, 70.0f * (float) i + 30.0f }; }

    juce::Component panel;
    // Held by pointer so that one button can be destroyed while the others stay; declared after
    // the panel, so the buttons go before their parent.
    std::vector<std::unique_ptr<MagnetNumberButton>> buttons;
    std::vector<std::string> log;
};
} // namespace

TEST (MagnetPolarity, BlendsFromWhiteTowardsTheSideColour)
{
    const auto blue = MagnetNumberButton::globalBlue, red = MagnetNumberButton::globalRed;
    EXPECT_EQ (MagnetNumberButton::getPolarityColour (0.5f), juce::Colours::white);
    EXPECT_EQ (MagnetNumberButton::getPolarityColour (0.0f), blue);
    EXPECT_EQ (MagnetNumberButton::getPolarityColour (1.0f), red);
    // The blend is the distance from 0.5, doubled: 0.25 lies 0.25 away, which is half of the way
    // from white to blue.
    EXPECT_EQ (MagnetNumberButton::getPolarityColour (0.25f), juce::Colours::white.interpolatedWith (blue, 0.5f));

    MagnetNumberButton button (2);
    EXPECT_EQ (button.getPolarityColourCustom (1.0f), red);
    // Until this flag is set the button uses the shared colours. Afterwards both ends come from
    // its own, and changing customRed leaves customBlue as it was.
    button.useCustomPolarity = true;
    button.customRed = juce::Colours::orange;
    EXPECT_EQ (button.getPolarityColourCustom (1.0f), juce::Colours::orange);
    EXPECT_EQ (button.getPolarityColourCustom (0.0f), button.customBlue);
}

TEST (MagnetPolarity, AnUnchangedBlendDoesNotRepaint)
{
    MagnetNumberButton button (0);
    button.setBounds (0, 0, 100, 60);
    // JUCE drops repaints of hidden or empty components, so without bounds and visibility the
    // count could stay 0 whatever the button did.
    button.setVisible (true);
    const auto& repaints = testsupport::countRepaints (button);

    button.setPolarityBlend (0.0f);      // the initial colour is already the blue end
    EXPECT_EQ (repaints, 0);
    button.setPolarityBlend (0.5f);
    EXPECT_EQ (button.slotColour, juce::Colours::white);
    EXPECT_EQ (repaints, 1);
    button.setPolarityBlend (0.5f);
    EXPECT_EQ (repaints, 1);
}

TEST (MagnetGeometry, BoxesSitInTheCornersAndAtTheSides)
{
    // The area is the bounds less half a pixel on each side, 99 x 59. A box is 0.2 x 99 = 19.8
    // wide and 0.29 x 59 = 17.11 high, and the corner boxes sit 2 inside the area.
    const auto g = MagnetNumberButton::Geometry::forBounds ({ 0.0f, 0.0f, 100.0f, 60.0f });
    EXPECT_EQ (g.area, juce::Rectangle<float> (0.5f, 0.5f, 99.0f, 59.0f));
    EXPECT_FLOAT_EQ (g.boxWidth, 19.8f);
    EXPECT_FLOAT_EQ (g.boxHeight, 17.11f);
    EXPECT_EQ (g.box (MagnetNumberButton::group1Box).getPosition(), juce::Point<float> (2.5f, 2.5f));
    EXPECT_FLOAT_EQ (g.box (MagnetNumberButton::group2Box).getX(), 0.5f + 99.0f - 19.8f - 2.0f);
    EXPECT_FLOAT_EQ (g.box (MagnetNumberButton::reverseBox).getY(), 0.5f + (59.0f - 17.11f) / 2.0f);
    EXPECT_FLOAT_EQ (g.box (MagnetNumberButton::muteBox).getY(), 0.5f + 59.0f - 17.11f - 2.0f);
    // numBoxes doubles as the answer for a point in no box.
    EXPECT_EQ (g.boxAt ({ 50.0f, 30.0f }), MagnetNumberButton::numBoxes);
    EXPECT_EQ (g.boxAt (g.box (MagnetNumberButton::parkBox).getCentre()), MagnetNumberButton::parkBox);

    // The circle grows from 0.3 of its largest radius at size 0 to all of it at 0.5.
    EXPECT_EQ (g.circleCentre(), juce::Point<float> (50.0f, 30.0f));
    // 46.5 is half the area's width less 3, and more than half its height. Sizes above 0.5 are
    // held at that radius, so 2 gives the same as 0.5.
    EXPECT_FLOAT_EQ (g.circleRadius (0.0f), 0.3f * 46.5f);
    EXPECT_FLOAT_EQ (g.circleRadius (0.5f), 46.5f);
    EXPECT_FLOAT_EQ (g.circleRadius (2.0f), 46.5f);
}

TEST_F (Slots, GroupBoxesMoveBetweenGroupsAndOut)
{
    // Groups count from 0, so 1 is the second box. A click on the other box moves the magnet to
    // group 0, a second click there takes it out as -1, and from -1 a box puts it straight in.
    slot (0).group = 1;
    testsupport::click (slot (0), boxCentre (0, MagnetNumberButton::group1Box));
    EXPECT_EQ (slot (0).group, 0);
    testsupport::click (slot (0), boxCentre (0, MagnetNumberButton::group1Box));
    EXPECT_EQ (slot (0).group, -1);
    testsupport::click (slot (0), boxCentre (0, MagnetNumberButton::group2Box));
    EXPECT_EQ (log, (std::vector<std::string> { "group 0", "group -1", "group 1" }));
}

TEST_F (Slots, SwitchBoxesFlipAndTheMiddleSelects)
{
    testsupport::click (slot (0), boxCentre (0, MagnetNumberButton::muteBox));
    EXPECT_TRUE (slot (0).muted);
    testsupport::click (slot (0), boxCentre (0, MagnetNumberButton::anchorBox));
    testsupport::click (slot (0), boxCentre (0, MagnetNumberButton::reverseBox));
    testsupport::click (slot (0), boxCentre (0, MagnetNumberButton::parkBox));
    EXPECT_TRUE (slot (0).anchored && slot (0).reversed && slot (0).parked);
    testsupport::click (slot (0), boxCentre (0, MagnetNumberButton::muteBox));
    EXPECT_FALSE (slot (0).muted);

    testsupport::click (slot (0), { 50.0f, 30.0f });
    testsupport::click (slot (0), { 50.0f, 30.0f },
                        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    // Called directly, without the two presses of a real double-click, so the log gains "delete 0"
    // and no further selects.
    slot (0).mouseDoubleClick (testsupport::mouseEvent (slot (0), { 50.0f, 30.0f }, { 50.0f, 30.0f },
                                                        testsupport::leftButton, 2));
    EXPECT_EQ (log, (std::vector<std::string> { "mute", "anchor", "reverse", "park", "mute", "select 0", "shift 0",
                                                "delete 0" }));

    // An empty slot creates a magnet on a left click anywhere, and ignores the rest.
    log.clear();
    // The mute box's position means nothing on an empty slot: the click creates, and muted stays
    // false.
    testsupport::click (slot (1), boxCentre (1, MagnetNumberButton::muteBox));
    testsupport::click (slot (1), { 50.0f, 30.0f }, rightButton);
    slot (1).mouseDoubleClick (testsupport::mouseEvent (slot (1), { 50.0f, 30.0f }, { 50.0f, 30.0f },
                                                        testsupport::leftButton, 2));
    EXPECT_EQ (log, std::vector<std::string> { "empty 1" });
    EXPECT_FALSE (slot (1).muted);
    EXPECT_EQ (launches, 0);
}

TEST_F (Slots, DragsStartBeyondFivePixelsHoverEmptySlotsAndCopyOntoAny)
{
    // 3 across and 4 down is a distance of exactly 5, which is not yet a drag.
    MouseGesture (slot (0), { 50.0f, 30.0f }).dragTo ({ 53.0f, 34.0f }).release();   // 5 pixels
    EXPECT_FALSE (slot (0).dragging);
    EXPECT_EQ (log, std::vector<std::string> { "select 0" });

    log.clear();
    MouseGesture drag (slot (0), { 50.0f, 30.0f });
    // 6 pixels start the drag. The pointer is still over the occupied slot 0, hence the first
    // "hover -1"; the release later sends another -1 before the copy.
    drag.dragTo ({ 50.0f, 36.0f });
    EXPECT_TRUE (slot (0).dragging);
    drag.dragTo (over (2));
    drag.dragTo (over (3));      // occupied: shows nothing
    drag.release();
    EXPECT_FALSE (slot (0).dragging);
    EXPECT_EQ (log, (std::vector<std::string> { "select 0", "hover -1", "hover 2", "hover -1", "hover -1", "copy 0 3" }));

    // A drop on nothing copies nothing; an empty slot cannot be dragged.
    log.clear();
    // x 150 is inside the panel but right of the 100-wide buttons, so the drop has no target.
    MouseGesture (slot (0), { 50.0f, 30.0f }).dragTo ({ 150.0f, 30.0f }).release();
    MouseGesture (slot (1), { 50.0f, 30.0f }).dragTo (over (3)).release();
    EXPECT_EQ (log, (std::vector<std::string> { "select 0", "hover -1", "hover -1", "empty 1" }));
}

TEST_F (Slots, RightClicksOpenGroupAndPolarityColours)
{
    // Kept apart from log, so the later check that log is empty shows that these right-clicks run
    // none of the logged callbacks.
    std::vector<std::string> colours;
    slot (0).onGroupColour = [&colours] (int g, juce::Colour c)
    {
        colours.push_back ("group " + std::to_string (g) + " " + c.toDisplayString (true).toStdString());
    };
    slot (0).onPolarityColours = [&colours] (int s, juce::Colour low, juce::Colour high, bool all)
    {
        colours.push_back ("polarity " + std::to_string (s) + " " + low.toDisplayString (true).toStdString() + " "
                           + high.toDisplayString (true).toStdString() + (all ? " all" : " this"));
    };

    testsupport::click (slot (0), boxCentre (0, MagnetNumberButton::group2Box), rightButton);
    EXPECT_EQ (shownArea, slot (0).getScreenBounds());
    EXPECT_EQ (shownParent, &panel);
    pick (*opened<juce::ColourSelector>(), juce::Colours::yellow);
    EXPECT_EQ (slot (0).groupColour2, juce::Colours::yellow);

    // On the number: both polarity colours, for all magnets or for this one.
    testsupport::click (slot (0), { 50.0f, 30.0f }, rightButton);
    auto* polarity = opened<PolarityColourPickerPanel>();
    ASSERT_NE (polarity, nullptr);
    // The panel's positive colour is the low, blue end and its negative colour the high, red end.
    EXPECT_EQ (polarity->getPositiveColour(), MagnetNumberButton::globalBlue);
    EXPECT_EQ (polarity->getNegativeColour(), MagnetNumberButton::globalRed);
    pick (polarity->getSelector(), juce::Colours::green);
    EXPECT_EQ (MagnetNumberButton::globalBlue, juce::Colours::green);
    EXPECT_FALSE (slot (0).useCustomPolarity);

    // The second mode applies to this magnet alone. Switching to it copies the colours in use, the
    // picked green and the untouched red, into the button's own and reports them once more, now
    // with all false.
    polarity->getSecondModeButton().onClick();
    EXPECT_TRUE (slot (0).useCustomPolarity);
    EXPECT_EQ (slot (0).customBlue, juce::Colours::green);
    EXPECT_EQ (slot (0).customRed, MagnetNumberButton::globalRed);

    EXPECT_EQ (colours, (std::vector<std::string> { "group 1 FFFFFF00", "polarity 0 FF008000 FFFF5252 all",
                                                    "polarity 0 FF008000 FFFF5252 this" }));
    EXPECT_TRUE (log.empty());

    // Without a group callback the group box opens the polarity pop-up too; an empty slot opens nothing.
    slot (3).useCustomPolarity = true;
    slot (3).customBlue = juce::Colours::purple;
    testsupport::click (slot (3), boxCentre (3, MagnetNumberButton::group1Box), rightButton);
    ASSERT_NE (opened<PolarityColourPickerPanel>(), nullptr);
    EXPECT_EQ (opened<PolarityColourPickerPanel>()->getPositiveColour(), juce::Colours::purple);
    const auto before = launches;
    testsupport::click (slot (1), { 50.0f, 30.0f }, rightButton);
    EXPECT_EQ (launches, before);
}

TEST_F (Slots, APopUpOutlivingItsButtonChangesNothing)
{
    int calls = 0;
    slot (3).onPolarityColours = [&calls] (int, juce::Colour, juce::Colour, bool) { ++calls; };
    testsupport::click (slot (3), { 50.0f, 30.0f }, rightButton);
    auto* polarity = opened<PolarityColourPickerPanel>();
    ASSERT_NE (polarity, nullptr);

    // The pop-up outlives the button here, so its handler must notice that the button is gone.
    // Even the static colours, which could still be written, must stay as they were.
    buttons[3].reset();
    pick (polarity->getSelector(), juce::Colours::green);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (MagnetNumberButton::globalBlue, juce::Colour (ControlColours::polarityLow));
}

TEST_F (Slots, InfoModeShowsTheSlotsHelpOrActs)
{
    testsupport::InfoModeOn info;
    info.place (panel, { 100, 200, 200, 400 });

    // Without help the presses act.
    testsupport::click (slot (1), { 50.0f, 30.0f });
    testsupport::click (slot (0), { 50.0f, 30.0f });
    EXPECT_EQ (log, (std::vector<std::string> { "empty 1", "select 0" }));

    // Empty and occupied slots have separate help texts, and the heading for a magnet counts from
    // 1, so slot 3 is "Magnet 4".
    slot (1).emptyInfoText = "Click to create a magnet.";
    slot (3).infoText = "A magnet.";
    log.clear();
    testsupport::click (slot (1), { 50.0f, 30.0f });
    EXPECT_TRUE (info.showsHelp ("Empty Slot"));
    testsupport::click (slot (3), boxCentre (3, MagnetNumberButton::muteBox));
    EXPECT_TRUE (info.showsHelp ("Magnet 4"));
    EXPECT_FALSE (slot (3).muted);
    EXPECT_TRUE (log.empty());

    // A double-click on a magnet with help deletes nothing.
    testsupport::doubleClick (slot (3), { 50.0f, 30.0f });
    // An empty log also means that the presses within the double-click selected nothing.
    EXPECT_TRUE (log.empty());
}

} // namespace MagnetNumberButtonTests
