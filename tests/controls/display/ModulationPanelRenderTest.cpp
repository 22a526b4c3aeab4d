/*
 * Draws the envelope graph, LFO preview, LFO button block and step editor over a grid cell's
 * colour and compares chosen pixels with blends worked out from the components' own colours. The
 * menu tests use a real window instead: they count open menus through JUCE's modal component
 * manager and pump messages until the menus are gone, as closing takes effect while messages run.
 * Both also delete the menu's owner while the menu is open and check that no callback follows.
 */
#include <gtest/gtest.h>
#include "controls/ColourPicker.h"
#include "controls/EnvGraph.h"
#include "controls/LfoDisplay.h"
#include "controls/LfoStrip.h"
#include "controls/MiniKnob.h"
#include "controls/ModArrowButton.h"
#include "controls/StepSeqDisplay.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"
#include "support/Display.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

namespace ModulationPanelRenderTests
{

using testsupport::describe;
using testsupport::pixelAt;
using testsupport::render;
using testsupport::sameColour;
using testsupport::writePng;

namespace
{
const juce::Colour cell { 0xFF404050 };   // the slot cell behind the panels
constexpr int lfo1 = 2;

// Over the slot cell, as the panels sit in the grid.
juce::Image renderAndSave (juce::Component& c, const juce::String& name)
{
    return testsupport::renderAndSave (c, name, cell);
}

// All three channels have to reach the limit, so white and light greys pass while a strong single
// hue fails. Callers lower the limit where white is drawn translucent or its edges are blended.
bool bright (juce::Colour c, int atLeast = 190)
{
    return c.getRed() >= atLeast && c.getGreen() >= atLeast && c.getBlue() >= atLeast;
}

// An open pop-up menu counts as a modal component, so 0 means closed and 1 means open.
int modalCount()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}
} // namespace

TEST (ModulationPanelRender, EnvelopeGraphWithAdrVoicesAndAMappedAttackDot)
{
    ModulationRouter router;
    router.setSourceColour (lfo1, juce::Colour (0xFFFF9800));
    // The router's mapping and the graph's assignment below have to name the same slot, or the dot
    // would not find its source's colour.
    const auto attackCurveSlot = ParamCache::slotForId ("attackCurve");
    router.addMapping (lfo1, attackCurveSlot, 0.3f);

    EnvGraph graph;
    graph.setSize (208, 108);
    graph.attack = 0.5f;
    graph.decay = 0.5f;
    graph.sustain = 0.6f;
    graph.release = 1.0f;
    graph.adrMode = true;
    graph.curveAssign[0].router = &router;
    graph.curveAssign[0].targetSlot = attackCurveSlot;
    // Stage 3 is the sustain and stage 4 the release. The first voice holds the sustain level, and
    // the second has fallen from 0.6 to 0.45.
    graph.voiceStages = { 3, 4 };
    graph.voiceLevels = { 0.6f, 0.45f };
    graph.voiceMarkerCount = 2;

    const auto image = renderAndSave (graph, "env_graph_adr_voices");
    // Worked out from the same times as the graph's, so the sample points land in the columns it
    // draws.
    const auto geo = EnvGraph::geometryFor (graph.getLocalBounds().toFloat(), 0.5f, 0.5f, 1.0f, 1.0f);
    const juce::Colour background (EnvGraph::backgroundColour), red (EnvGraph::adrColour);

    // The mapped attack dot in its source's colour, the others white at 0.7.
    EXPECT_TRUE (sameColour (pixelAt (image, graph.curvePoints[0]), router.getSourceColour (lfo1)))
        << describe (pixelAt (image, graph.curvePoints[0]));
    // White at 0.7 gives at least 178 in each channel on whatever lies below, which is why the
    // limit here is 170.
    EXPECT_TRUE (bright (pixelAt (image, graph.curvePoints[1]), 170)) << describe (pixelAt (image, graph.curvePoints[1]));

    // Markers: sustain mid-column on the sustain line, release a quarter in (0.45 of 0.6).
    const auto sustainMarker = EnvGraph::markerPosition (geo, 3, 0.6f, 0.6f);
    // The place along the release column comes from how far the level has fallen and not from a
    // time: 1 - 0.45 / 0.6 = 0.25.
    const auto releaseMarker = EnvGraph::markerPosition (geo, 4, 0.45f, 0.6f);
    EXPECT_NEAR (sustainMarker.x, geo.sStart + 0.5f * geo.sw, 1e-4f);
    EXPECT_NEAR (releaseMarker.x, geo.rStart + 0.25f * geo.rw, 1e-4f);
    // A margin of 4 leaves 100 of the 108 pixels for the levels, so 0.45 lies at 4 + 0.55 * 100 =
    // 59.
    EXPECT_FLOAT_EQ (releaseMarker.y, 59.0f);
    for (const auto p : { sustainMarker, releaseMarker })
        EXPECT_TRUE (bright (pixelAt (image, p))) << p.toString() << " " << describe (pixelAt (image, p));

    // ADR: the red line on the sustain level across the column, the column tinted red.
    const auto sustainY = geo.levelY (0.6f);
    // Four pixels left of the release is still inside the sustain column but clear of the marker
    // in its middle.
    EXPECT_TRUE (sameColour (pixelAt (image, { geo.rStart - 4.0f, sustainY }), red, 8))
        << describe (pixelAt (image, { geo.rStart - 4.0f, sustainY }));
    EXPECT_TRUE (sameColour (pixelAt (image, { geo.rStart - 4.0f, 20.0f }), background.overlaidWith (red.withAlpha (0.04f)), 2))
        << describe (pixelAt (image, { geo.rStart - 4.0f, 20.0f }));
    // This point is in the release column above the curve, where neither the tint nor the fill
    // reaches.
    EXPECT_TRUE (sameColour (pixelAt (image, { 160.0f, 10.0f }), background, 1));
    EXPECT_TRUE (sameColour (pixelAt (image, { 1.0f, 50.0f }), cell, 0));   // outside the inner area
    // Under the curve the fill in the curve's colour at 0.12.
    EXPECT_TRUE (sameColour (pixelAt (image, { 160.0f, 100.0f }), background.overlaidWith (graph.colour.withAlpha (0.12f)), 2));
}

TEST (ModulationPanelRender, LfoPreviewBlinking)
{
    LfoDisplay display (0);
    display.setSize (120, 60);
    display.setBlinking (true);
    const juce::Colour bg (ModArrowButton::defaultBg);

    const auto image = renderAndSave (display, "lfo_preview_blinking");
    EXPECT_TRUE (sameColour (pixelAt (image, { 30.0f, 52.0f }), bg.overlaidWith (display.colour.withAlpha (0.25f)), 2))
        << describe (pixelAt (image, { 30.0f, 52.0f }));
    // The menu zone from x 96 and its arrow around (108, 30); the dot at phase 0 on the sine's centre.
    const auto zone = bg.overlaidWith (juce::Colour (LfoDisplay::menuZoneColour));
    // The order of the blends matters: the zone goes over the background and the curve's fill over
    // the zone, so the expected colour is built up the same way.
    EXPECT_TRUE (sameColour (pixelAt (image, { 100.0f, 52.0f }), zone.overlaidWith (display.colour.withAlpha (0.25f)), 2))
        << describe (pixelAt (image, { 100.0f, 52.0f }));
    EXPECT_TRUE (bright (pixelAt (image, { 108.0f, 29.0f }), 150)) << describe (pixelAt (image, { 108.0f, 29.0f }));
    EXPECT_TRUE (bright (pixelAt (image, { 4.5f, 30.0f }), 160)) << describe (pixelAt (image, { 4.5f, 30.0f }));
}

TEST (ModulationPanelRender, LfoButtonBlock)
{
    LfoStrip strip (0);
    strip.buttons.setSize (40, 40);
    strip.applyNoteMenuResult (14);   // "1/4t" on the preview's colour at 0.4

    const auto image = renderAndSave (strip.buttons, "lfo_button_block");
    EXPECT_TRUE (sameColour (pixelAt (image, { 3.0f, 3.0f }), juce::Colour (LfoStrip::buttonBg), 2));
    // The note button's fill is translucent, so it is compared as a blend over the cell, while the
    // button above is opaque and has its plain colour.
    EXPECT_TRUE (sameColour (pixelAt (image, { 3.0f, 23.0f }), cell.overlaidWith (strip.display.colour.withAlpha (0.4f)), 2))
        << describe (pixelAt (image, { 3.0f, 23.0f }));
    // The points lie on the left edge, between the two rows and on the right edge. With no
    // tolerance, they show that the buttons leave the cell untouched there.
    for (const auto gap : { juce::Point<float> (0.0f, 10.0f), { 20.0f, 19.5f }, { 39.0f, 30.0f } })
        EXPECT_TRUE (sameColour (pixelAt (image, gap), cell, 0)) << gap.toString();
    EXPECT_EQ (strip.buttons.noteSyncButton.getButtonText(), "1/4t");

    // With R on, P shares the top row.
    strip.buttons.retrigButton.setToggleState (true, juce::dontSendNotification);
    // The toggle was set without a notification, so P is shown by hand here. The block's size
    // stays the same, so JUCE does not call resized() and the row has to be laid out by a direct
    // call.
    strip.buttons.perVoiceButton.setVisible (true);
    strip.buttons.resized();
    const auto withP = renderAndSave (strip.buttons, "lfo_button_block_retrigger");
    EXPECT_TRUE (sameColour (pixelAt (withP, { 10.0f, 3.0f }), juce::Colour (SlotButton::toggledOnFill), 2));
    // The gap between R and P, where the cell shows through.
    EXPECT_TRUE (sameColour (pixelAt (withP, { 20.0f, 10.0f }), cell, 0));
    EXPECT_TRUE (sameColour (pixelAt (withP, { 23.0f, 3.0f }), juce::Colour (LfoStrip::buttonBg), 2));
}

TEST (ModulationPanelRender, StepEditorWithSwing)
{
    // Declared before the display, which is given a bare pointer into this array, so the values
    // outlive it. Step 3 gets 4 / 16 = 0.25, which is 20 of the 80 pixels.
    std::array<handover::Relaxed<float>, StepSeqDisplay::maxSteps> values;
    for (int i = 0; i < StepSeqDisplay::maxSteps; ++i)
        values[(size_t) i] = (float) (i + 1) / 16.0f;

    StepSeqDisplay display;
    display.setSize (320, 80);
    display.steps = values.data();
    // Steps count from 0. Each pair keeps its 40 pixels, and the swing moves 5 of them from the
    // odd step to the even one before it, which turns 20 and 20 into 25 and 15.
    display.swing = 0.5f;
    display.currentStep = 3;

    const auto image = renderAndSave (display, "step_editor_swing");
    // Steps of 25 and 15 pixels: step 2 spans 40..65, step 3 65..80.
    EXPECT_TRUE (sameColour (pixelAt (image, { 72.0f, 78.0f }), juce::Colour (0xFF66DDFF), 1))
        << describe (pixelAt (image, { 72.0f, 78.0f }));
    // Step 2 is not the current one, so it has the ordinary bar colour.
    EXPECT_TRUE (sameColour (pixelAt (image, { 52.0f, 78.0f }), display.barColour, 1));
    // The first pixel of a step stays bare and separates its bar from the one before.
    EXPECT_TRUE (sameColour (pixelAt (image, { 65.0f, 78.0f }), MiniKnob::editorBgColour, 1));
    // Step 2 is 3 / 16 high, or 15 pixels, so this point is far above its bar.
    EXPECT_TRUE (sameColour (pixelAt (image, { 52.0f, 10.0f }), MiniKnob::editorBgColour, 1));
    // Step 3 is 0.25 high: its bar starts at y 60.
    EXPECT_TRUE (sameColour (pixelAt (image, { 72.0f, 61.0f }), juce::Colour (0xFF66DDFF), 1));
    EXPECT_TRUE (sameColour (pixelAt (image, { 72.0f, 58.0f }), MiniKnob::editorBgColour, 1));
}

TEST (ModulationPanelMenus, LfoPreviewOpensItsMenuFromTheRightFifth)
{
    testsupport::DesktopWindow window ({ 100, 300, 400, 300 });
    ASSERT_TRUE (window.active);
    auto display = std::make_unique<LfoDisplay> (0);
    window.addAndMakeVisible (*display);
    display->setBounds (100, 100, 120, 60);
    // Set to a known shape so that the check after the dismissal can tell that the menu left it
    // alone.
    display->waveform = (int) LfoWaveform::saw;
    int clicks = 0, changes = 0;
    display->onClick = [&clicks] { ++clicks; };
    display->onWaveformChanged = [&changes] (LfoWaveform) { ++changes; };

    // The release alone decides between a click and the menu, by its x position, so no press is
    // sent first. The press point passed along is the same, so the event does not look like a
    // drag.
    const auto release = [&display] (float x)
    { display->mouseUp (testsupport::mouseEvent (*display, { x, 30.0f }, { x, 30.0f })); };

    // The zone starts at 96 and includes it: a release at 95 counts as a click, while one at 96
    // opens the menu and adds no click.
    release (0.8f * 120.0f - 1.0f);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (modalCount(), 0);

    release (0.8f * 120.0f);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (modalCount(), 1);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // The menu's result arrives while messages run, so the waveform is read after the menu has
    // gone.
    testsupport::pumpMessagesUntil ([] { return modalCount() == 0; });
    EXPECT_EQ (display->waveform, (int) LfoWaveform::saw);
    EXPECT_EQ (changes, 0);

    // A display deleted while its menu is open leaves the menu nothing to call.
    release (119.0f);
    ASSERT_EQ (modalCount(), 1);
    // Nothing dismisses the menu this time, so it has to close by itself once the display is
    // deleted.
    display.reset();
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([] { return modalCount() == 0; }));
    EXPECT_EQ (changes, 0);
}

TEST (ModulationPanelMenus, NoteSyncButtonOpensTheNoteMenuAndARightClickReachesTheBlock)
{
    testsupport::DesktopWindow window ({ 100, 300, 400, 300 });
    ASSERT_TRUE (window.active);
    auto strip = std::make_unique<LfoStrip> (0);
    // Just the buttons go into the window. The strip owns them and stays outside it, so deleting
    // the strip later takes them out of the window as well.
    window.addAndMakeVisible (strip->buttons);
    strip->buttons.setBounds (100, 100, 40, 40);
    int chosen = 0;
    strip->onNoteSyncChosen = [&chosen] (double, double) { ++chosen; };

    int launches = 0;
    // Stands in for opening the colour box and counts the requests. It refers to a local variable,
    // so it is cleared again before that goes out of scope.
    ColourPicker::launcher = [&launches] (std::unique_ptr<juce::Component>, juce::Rectangle<int>, juce::Component*)
    { ++launches; };
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    // The right clicks land on the child buttons, yet each has to bring up the colour choice of
    // the block around them, which makes two launches.
    for (auto* b : { &strip->buttons.retrigButton, &strip->buttons.noteSyncButton })
        ASSERT_TRUE (testsupport::realClick (*b, { 5.0f, 5.0f }, right));
    testsupport::pumpMessages();
    EXPECT_EQ (launches, 2);
    ColourPicker::launcher = nullptr;
    // Any menu still open is closed first, so the count of 1 below can come only from the left
    // click.
    juce::PopupMenu::dismissAllActiveMenus();
    testsupport::pumpMessagesUntil ([] { return modalCount() == 0; });

    ASSERT_TRUE (testsupport::realClick (strip->buttons.noteSyncButton, { 5.0f, 5.0f }));
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([] { return modalCount() == 1; }));
    // The strip goes while its menu is open: nothing is called.
    strip.reset();
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([] { return modalCount() == 0; }));
    // Closing the menu along with its strip must not pass as a choice.
    EXPECT_EQ (chosen, 0);
}

} // namespace ModulationPanelRenderTests
