#include <gtest/gtest.h>
#include "controls/KnobController.h"
#include "processor/ModulationRouter.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

namespace InfoPanelTests
{

namespace
{
constexpr int slot = 30;
constexpr int lfo1 = 2, env2 = 1;

// An editor-sized parent holding a knob with two mappings and the help panel.
class Inspector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.setSize (1000, 600);
        editor.addAndMakeVisible (knob);
        editor.addChildComponent (panel);
        knob.setBounds (930, 100, 40, 54);    // centred at x 950
        knob.assign.router = router.get();
        knob.assign.targetSlot = slot;
        knob.onValueChange = [this] { ++valueChanges; };
        ASSERT_TRUE (router->addMapping (lfo1, slot, 0.2f));
        ASSERT_TRUE (router->addMapping (env2, slot, -0.1f));
    }

    void open() { panel.showForKnob ("Cutoff", help, &knob, &knob); }

    float amount (int record) const { return router->getMappings (slot)->get (record).amount; }

    void press (juce::Point<float> p)
    {
        testsupport::render (panel);   // paint records what a press hits
        testsupport::click (panel, p);
    }

    std::unique_ptr<ModulationRouter> router = std::make_unique<ModulationRouter>();
    juce::Component editor;
    KnobController knob { "Cutoff" };
    InfoPanel panel;
    juce::String help { "Sets where the filter starts to cut. Drag the bars to trim the modulation." };
    int valueChanges = 0;
};
} // namespace

TEST (InfoPanelGeometry, HeightAndPosition)
{
    EXPECT_EQ (InfoPanel::panelHeight (true, 2, 30.0f), 216);
    EXPECT_EQ (InfoPanel::panelHeight (false, 0, 0.0f), 60);
    EXPECT_EQ (InfoPanel::panelHeight (true, 8, 400.0f), 500);
    EXPECT_EQ (InfoPanel::panelHeight (false, 0, 20.2f), 69);

    struct Case { juce::Rectangle<int> anchor; int height; juce::Point<int> at; };
    for (const auto& c : { Case { { 940, 100, 20, 20 }, 216, { 715, 125 } },     // pushed in from the right
                           Case { { 0, 100, 20, 20 }, 100, { 5, 125 } },         // centre held at 145
                           Case { { 400, 500, 40, 60 }, 216, { 280, 279 } },     // no room below: above
                           Case { { 400, 10, 40, 580 }, 216, { 280, 5 } } })     // nor above: raised to 5
        EXPECT_EQ (InfoPanel::panelPosition (c.anchor, 1000, 600, c.height), c.at) << c.anchor.toString();
}

TEST_F (Inspector, OpensNextToTheKnobSizedByItsContent)
{
    open();
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getX(), 715);
    EXPECT_EQ (panel.getY(), 159);
    EXPECT_EQ (panel.getWidth(), 280);
    EXPECT_EQ (panel.getHeight(), InfoPanel::panelHeight (true, 2, InfoPanel::measureTextHeight (help)));
    EXPECT_GT (InfoPanel::measureTextHeight (help), 20.0f);   // wrapped onto more than one line

    testsupport::render (panel);
    EXPECT_EQ (panel.getRowCount(), 2);

    // The same control again closes it; another control moves it.
    open();
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (panel.getKnob(), nullptr);

    juce::Component button;
    editor.addAndMakeVisible (button);
    button.setBounds (100, 300, 60, 20);
    open();
    panel.showForKnob ("Button", "A button.", &button, nullptr);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getAnchor(), &button);
    EXPECT_EQ (panel.getKnob(), nullptr);
    EXPECT_EQ (panel.getHeight(), InfoPanel::panelHeight (false, 0, InfoPanel::measureTextHeight ("A button.")));
    EXPECT_EQ (panel.getPosition(), juce::Point<int> (5, 325));
}

TEST_F (Inspector, AmountBarsWriteTheRecordsAndShowDoubledAmounts)
{
    open();
    testsupport::render (panel);
    const auto bar = panel.getModBar (0);
    ASSERT_GT (bar.getWidth(), 0.0f);

    press ({ bar.getX(), bar.getCentreY() });
    EXPECT_FLOAT_EQ (amount (0), -0.5f);
    EXPECT_EQ (InfoPanel::formatAmount (amount (0)), "-1.000");
    EXPECT_FLOAT_EQ (amount (1), -0.1f);

    // Dragging past the right end stops at +1 shown, 0.5 stored.
    {
        testsupport::MouseGesture g (panel, { bar.getX(), bar.getCentreY() });
        g.dragTo ({ bar.getRight() + 40.0f, bar.getCentreY() });
        g.release();
    }
    EXPECT_FLOAT_EQ (amount (0), 0.5f);

    // The second row edits the second active record, by text.
    const auto box = panel.getModBox (1);
    press (box.getCentre());
    EXPECT_EQ (panel.getEditRow(), 2);
    EXPECT_EQ (panel.getEditor().getText(), "-0.200");
    panel.getEditor().setText ("0.6");
    panel.commitTextEdit();
    EXPECT_FLOAT_EQ (amount (1), 0.3f);
    EXPECT_EQ (panel.getEditRow(), -1);
    EXPECT_FALSE (panel.getEditor().isVisible());

    press (box.getCentre());
    panel.getEditor().setText ("7");
    panel.commitTextEdit();
    EXPECT_FLOAT_EQ (amount (1), 0.5f);

    // The face follows the edited amounts: the envelope's arc now runs from the value to 0.5.
    ASSERT_TRUE (knob.knob.modArcs[0].active);
    EXPECT_FLOAT_EQ (knob.knob.modArcs[0].start, 0.5f);
}

TEST_F (Inspector, ValueBoxAndBarSetTheKnob)
{
    knob.setRange (0.5, 2.0, 1.0);
    open();
    testsupport::render (panel);

    const auto bar = panel.getValueBar();
    press ({ bar.getX() + 0.6f * bar.getWidth(), bar.getCentreY() });
    EXPECT_NEAR (knob.getValue(), 1.4, 1.0e-3);
    EXPECT_EQ (valueChanges, 1);

    press (panel.getValueBox().getCentre());
    EXPECT_EQ (panel.getEditRow(), 0);
    EXPECT_EQ (panel.getEditor().getText(), "1.40");
    panel.getEditor().setText ("abc");
    panel.commitTextEdit();
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);    // text that is no number reads 0, clamped to the range

    press (panel.getValueBox().getCentre());
    panel.getEditor().setText (" 1.25 ");
    panel.hide();                               // closing commits the pending edit
    EXPECT_DOUBLE_EQ (knob.getValue(), 1.25);
    EXPECT_FALSE (panel.isVisible());
}

// Typed text that is no finite number never reaches the knob or a mapping: "nan" is no
// number and reads as 0; infinities and numbers too large for a double clamp to the ends.
TEST_F (Inspector, NonFiniteTextReadsAsZeroOrClampsToTheEnds)
{
    knob.setRange (-1.0, 1.0, 0.5);     // 0 inside the range, so a reading of 0 shows as 0
    open();
    testsupport::render (panel);
    struct Case
    {
        const char* text;
        double value;
        float storedAmount;
    };
    const Case cases[] {
        { "nan", 0.0, 0.0f },
        { "-NaN", 0.0, 0.0f },
        { "inf", 1.0, 0.5f },
        { "-inf", -1.0, -0.5f },
        { "1e999", 1.0, 0.5f },
    };
    for (const auto& c : cases)
    {
        knob.setValue (0.5, false);
        press (panel.getValueBox().getCentre());
        panel.getEditor().setText (c.text);
        panel.commitTextEdit();
        EXPECT_EQ (knob.getValue(), c.value) << c.text;

        press (panel.getModBox (0).getCentre());
        panel.getEditor().setText (c.text);
        panel.commitTextEdit();
        EXPECT_EQ (amount (0), c.storedAmount) << c.text;
    }
}

TEST_F (Inspector, ClicksOutsideTheControlsClose)
{
    open();
    press ({ 5.0f, 5.0f });
    EXPECT_FALSE (panel.isVisible());

    juce::Component button;
    editor.addAndMakeVisible (button);
    panel.showForKnob ("Button", "Help.", &button, nullptr);
    press (panel.getLocalBounds().getCentre().toFloat());
    EXPECT_FALSE (panel.isVisible());
}

TEST_F (Inspector, DisplayValueDecimalsFollowTheRange)
{
    EXPECT_EQ (panel.getDisplayValue(), "");
    struct Case { double max; const char* text; };
    for (const auto& c : { Case { 1.0, "0.500" }, Case { 10.0, "5.00" }, Case { 100.0, "50.0" } })
    {
        knob.setRange (0.0, c.max, 0.5 * c.max);
        panel.hide();
        open();
        EXPECT_EQ (panel.getDisplayValue(), c.text);
        EXPECT_DOUBLE_EQ (panel.getNormalisedValue(), 0.5);
    }
}

} // namespace InfoPanelTests
