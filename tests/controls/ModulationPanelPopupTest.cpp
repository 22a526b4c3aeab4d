/*
 * Puts four different modulation panels through the same two colour pop-up scenarios. A table
 * supplies for each panel a factory, the point to right-click and the number of change reports a
 * group pick should cause. The factories hide the differences between the panels, such as where
 * the colour is kept and whether the callback takes an argument, behind one small struct. The
 * tests then loop over the table: one picks a colour for the whole group, the other picks again
 * after the panel has been destroyed.
 */
#include <gtest/gtest.h>
#include "controls/ColourPopupTestFixture.h"
#include "controls/EnvGraph.h"
#include "controls/LfoDisplay.h"
#include "controls/LfoStrip.h"
#include "controls/StepSeqDisplay.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

namespace ModulationPanelPopupTests
{

namespace
{
// What a panel's colour callbacks reported.
struct Reports
{
    int changed = 0;
    std::vector<juce::Colour> grouped;
};

// A panel whose colour pop-up opens with a right-click at a point; in a colour group when asked.
struct Panel
{
    std::unique_ptr<juce::Component> control;
    // Reads the colour through a plain pointer to the control, so it may be called only while the
    // control exists.
    std::function<juce::Colour()> ownColour;
};

struct PanelCase
{
    const char* name;
    // The callbacks set up here keep a reference to the Reports, which therefore has to be
    // declared before the panel and outlive it.
    std::function<Panel (Reports&, bool grouped)> make;
    juce::Point<float> press;
    int changesPerGroupPick;   // the preview reports only its own colour
};

// Works for any control with these two members. Without a group both stay at their defaults, and
// the right-click then opens the plain selector.
template <typename Control>
void joinGroup (Control& c, Reports& r, bool grouped)
{
    if (! grouped)
        return;
    c.colourGroup = "Group";
    c.onGroupColour = [&r] (juce::Colour colour) { r.grouped.push_back (colour); };
}

std::vector<PanelCase> panels()
{
    return {
        { "EnvGraph",
          [] (Reports& r, bool grouped)
          {
              auto g = std::make_unique<EnvGraph>();
              g->setSize (208, 108);
              testsupport::render (*g);
              g->onColourChanged = [&r] { ++r.changed; };
              joinGroup (*g, r, grouped);
              auto* raw = g.get();
              // Moving the unique_ptr hands over ownership but leaves the object where it is, so
              // the raw pointer taken before the move stays valid.
              return Panel { std::move (g), [raw] { return raw->colour; } };
          },
          { 5.0f, 100.0f }, 1 },
        { "LfoDisplay",
          [] (Reports& r, bool grouped)
          {
              auto d = std::make_unique<LfoDisplay> (0);
              d->setSize (120, 60);
              d->onColourChanged = [&r] (juce::Colour) { ++r.changed; };
              joinGroup (*d, r, grouped);
              auto* raw = d.get();
              return Panel { std::move (d), [raw] { return raw->colour; } };
          },
          { 10.0f, 10.0f }, 0 },
        { "StepSeqDisplay",
          [] (Reports& r, bool grouped)
          {
              auto d = std::make_unique<StepSeqDisplay>();
              d->setSize (320, 80);
              d->onColourChanged = [&r] { ++r.changed; };
              joinGroup (*d, r, grouped);
              auto* raw = d.get();
              return Panel { std::move (d), [raw] { return raw->barColour; } };
          },
          { 10.0f, 10.0f }, 1 },
        { "LfoStrip::ButtonSlot",
          [] (Reports& r, bool grouped)
          {
              auto b = std::make_unique<LfoStrip::ButtonSlot>();
              b->setSize (40, 40);
              b->onColourChanged = [&r] { ++r.changed; };
              joinGroup (*b, r, grouped);
              auto* raw = b.get();
              // This slot has its colour read from the button inside it.
              return Panel { std::move (b), [raw] { return raw->retrigButton.textColour; } };
          },
          { 0.0f, 0.0f }, 1 },
    };
}

class PanelPopups : public CaughtColourPopup {};
} // namespace

TEST_F (PanelPopups, GroupModeHandsTheColourToTheGroup)
{
    for (const auto& c : panels())
    {
        Reports reports;
        auto panel = c.make (reports, true);
        // Taken before the pop-up opens, since the pick must leave the panel's own colour as it
        // was.
        const auto before = panel.ownColour();
        testsupport::click (*panel.control, c.press, testsupport::rightButton);
        auto* popup = opened<GroupColourPickerPanel>();
        ASSERT_NE (popup, nullptr) << c.name;
        popup->getGroupButton().onClick();
        // Pressing the group button may send reports of its own; clearing them here means that the
        // checks below count the pick alone. The struct is assigned in place, so the references
        // held by the callbacks stay good.
        reports = {};

        pick (popup->getSelector(), juce::Colours::red);
        EXPECT_EQ (reports.grouped, std::vector<juce::Colour> { juce::Colours::red }) << c.name;
        EXPECT_EQ (reports.changed, c.changesPerGroupPick) << c.name;
        EXPECT_EQ (panel.ownColour(), before) << c.name;   // the group's owner recolours it
        // The loop reuses the fixture, so each panel's pop-up is dropped before the next one
        // opens.
        content.reset();
    }
}

TEST_F (PanelPopups, AColourPickedAfterThePanelWentTouchesNothing)
{
    for (const auto& c : panels())
    {
        Reports reports;
        auto panel = c.make (reports, false);
        testsupport::click (*panel.control, c.press, testsupport::rightButton);
        auto* selector = opened<DismissableColourSelector>();
        ASSERT_NE (selector, nullptr) << c.name;

        // A pick with the panel still alive proves that the selector is connected; without it, the
        // silence checked further down would mean nothing.
        pick (*selector, juce::Colours::orange);
        EXPECT_EQ (panel.ownColour(), juce::Colours::orange) << c.name;
        EXPECT_EQ (reports.changed, 1) << c.name;

        // Destroys the control and the reader that points into it, while the pop-up stays alive in
        // the fixture.
        panel = {};
        pick (*selector, juce::Colours::blue);
        // Still the one report from the orange pick: blue must not reach the destroyed panel's
        // callback.
        EXPECT_EQ (reports.changed, 1) << c.name;
        content.reset();
    }
}

} // namespace ModulationPanelPopupTests
