#include <gtest/gtest.h>
#include "controls/ColourPopupTestFixture.h"
#include "controls/EnvGraph.h"
#include "controls/LfoDisplay.h"
#include "controls/LfoStrip.h"
#include "controls/StepSeqDisplay.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

namespace
{
// Opens a panel's colour pop-up with a right-click and reports every colour callback it makes.
struct PanelCase
{
    const char* name;
    std::function<std::unique_ptr<juce::Component> (int& calls)> make;
    juce::Point<float> press;
};

std::vector<PanelCase> panels()
{
    return {
        { "EnvGraph",
          [] (int& calls)
          {
              auto g = std::make_unique<EnvGraph>();
              g->setSize (208, 108);
              testsupport::render (*g);
              g->onColourChanged = [&calls] { ++calls; };
              return std::unique_ptr<juce::Component> (std::move (g));
          },
          { 5.0f, 100.0f } },
        { "LfoDisplay",
          [] (int& calls)
          {
              auto d = std::make_unique<LfoDisplay> (0);
              d->setSize (120, 60);
              d->onColourChanged = [&calls] (juce::Colour) { ++calls; };
              return std::unique_ptr<juce::Component> (std::move (d));
          },
          { 10.0f, 10.0f } },
        { "StepSeqDisplay",
          [] (int& calls)
          {
              auto d = std::make_unique<StepSeqDisplay>();
              d->setSize (320, 80);
              d->onColourChanged = [&calls] { ++calls; };
              return std::unique_ptr<juce::Component> (std::move (d));
          },
          { 10.0f, 10.0f } },
        { "LfoStrip::ButtonSlot",
          [] (int& calls)
          {
              auto b = std::make_unique<LfoStrip::ButtonSlot>();
              b->setSize (40, 40);
              b->onColourChanged = [&calls] { ++calls; };
              return std::unique_ptr<juce::Component> (std::move (b));
          },
          { 0.0f, 0.0f } },
    };
}

class PanelPopups : public CaughtColourPopup {};
} // namespace

TEST_F (PanelPopups, AColourPickedAfterThePanelWentTouchesNothing)
{
    for (const auto& panel : panels())
    {
        int calls = 0;
        auto control = panel.make (calls);
        testsupport::click (*control, panel.press, testsupport::rightButton);
        auto* selector = opened<DismissableColourSelector>();
        ASSERT_NE (selector, nullptr) << panel.name;

        pick (*selector, juce::Colours::orange);
        EXPECT_EQ (calls, 1) << panel.name;

        control.reset();
        pick (*selector, juce::Colours::blue);
        EXPECT_EQ (calls, 1) << panel.name;
        content.reset();
    }
}
