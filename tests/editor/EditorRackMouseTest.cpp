/*
 * Checks what mouse presses and drags on an open editor do to the modules in its rack. A press
 * reaches the editor in one of two ways: pressOn calls the editor's own handler with an event made
 * for a chosen component, while sendMouse and realClick send input that the pressed control
 * handles as well. Results are read from the rack's order text, the spawn system's modes and the
 * drag state. The last two tests cover the drag image and the layout after a restored rack.
 */
#include "EditorFixture.h"
#include "support/Display.h"
#include "support/MouseEvents.h"
#include "support/Render.h"
#include "editor/modules/ChorusModule.h"
#include "editor/modules/MotionRecorderModule.h"
#include "editor/modules/MacroModule.h"
#include "editor/modules/EnvelopeModule.h"

namespace EditorRackMouseTests
{

// Delete mode and module drags on a shown editor: presses through the window system
// reach the pressed control first and the editor as the grid's mouse listener next.

namespace
{
// Counts the host gestures of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    // The conditional yields a reference to one of the two counters, so the += lands on that
    // member.
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended) += 1; }
    int begun = 0, ended = 0;
};

// Mouse input as the window system delivers it, at a point of a component on screen.
void sendMouse (juce::Component& target, juce::Point<float> local, juce::ModifierKeys buttons, juce::int64 time)
{
    // A component that is not on screen has no peer. The assertion then leaves this helper but not
    // the test that called it.
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);
    // The peer expects positions relative to its own component, so the target's local point is
    // converted first.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                            peer->getComponent().getLocalPoint (&target, local), buttons,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

// Stands for a held button. Empty modifiers in a later event at the same peer mean that the button
// was let go.
const juce::ModifierKeys leftDown { juce::ModifierKeys::leftButtonModifier };
} // namespace

class EditorRackMouse : public EditorFixture
{
protected:
    ZelnEditor& shownAndTicked()
    {
        auto& e = openShown();
        e.timerCallback();
        return e;
    }

    // A press on the editor as if inside the given component.
    static void pressOn (ZelnEditor& e, juce::Component& c)
    {
        const juce::Point<float> p { 2.0f, 2.0f };
        // Calling the handler directly keeps the press away from the component itself, so a knob
        // given here opens no gesture of its own.
        e.mouseDown (testsupport::mouseEvent (c, p, p));
    }

    // Press, move with the button held, and let go, through the window system.
    bool dragStarts (ZelnEditor& e, juce::Component& c, float distance, juce::String& description)
    {
        const auto start = c.getLocalBounds().getCentre().toFloat();
        auto time = juce::Time::currentTimeMillis();
        sendMouse (c, start, leftDown, time);
        sendMouse (c, start + juce::Point<float> (distance, 0.0f), leftDown, time + 10);
        // Both the drag state and its description are read while the button is still held, because
        // the release below ends the drag.
        const bool active = e.isDragAndDropActive();
        description = e.getCurrentDragDescription().toString();
        // The times rise by 10 ms from event to event, and the release comes at the point the drag
        // reached.
        sendMouse (c, start + juce::Point<float> (distance, 0.0f), {}, time + 20);
        // A drag that ends nowhere slides its image back before it is over.
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&e] { return ! e.isDragAndDropActive(); }, 5000));
        return active;
    }
};

TEST_F (EditorRackMouse, ADeleteModePressOnAModulesPartRemovesItAndLeavesNoGestureOpen)
{
    auto& e = shownAndTicked();
    e.spawnModule (ModuleCode::chorus, 0);
    e.spawnModule (ModuleCode::macro, 0);
    ASSERT_TRUE (e.modules.get<ChorusModule>().amount.isShowing());

    // A press inside a knob (on its face) belongs to the knob's module.
    e.spawnSystem.setDeleteMode (true);
    pressOn (e, e.modules.get<ChorusModule>().amount.knob);
    EXPECT_FALSE (e.rack.isSpawned (ModuleCode::chorus));
    EXPECT_TRUE (e.rack.isSpawned (ModuleCode::macro));
    EXPECT_FALSE (e.spawnSystem.isDeleteMode());

    // Through the window system the knob takes the press too; its gesture ends with the release.
    e.spawnModule (ModuleCode::chorus, 0);
    // The removal above switched delete mode off, so it has to be set again for the second round.
    e.spawnSystem.setDeleteMode (true);
    GestureCounter gestures;
    auto* amount = processor->apvts.getParameter ("chorusAmt");
    amount->addListener (&gestures);
    auto& detune = e.modules.get<ChorusModule>().detune;
    ASSERT_TRUE (testsupport::realClick (detune, detune.getLocalBounds().getCentre().toFloat()));
    ASSERT_TRUE (testsupport::realClick (e, {}));     // nothing more to remove
    // The parameter holds a bare pointer to its listener, so the counter is taken off before it
    // goes out of scope.
    amount->removeListener (&gestures);
    EXPECT_FALSE (e.rack.isSpawned (ModuleCode::chorus));
    EXPECT_FALSE (e.modules.get<ChorusModule>().detune.isDragging());
    EXPECT_FALSE (e.modules.get<ChorusModule>().amount.isDragging());
    EXPECT_EQ (gestures.begun, gestures.ended);
}

TEST_F (EditorRackMouse, PressesOutsideEveryModuleRemoveNothing)
{
    auto& e = shownAndTicked();
    e.spawnModule (ModuleCode::macro, 0);
    e.spawnModule (ModuleCode::chorus, 0);

    struct Case
    {
        const char* what;
        juce::Component* pressed;
        // Tells whether delete mode outlives the press: the first four targets end it without
        // removing a module, the last two leave it on.
        bool deleteModeAfter;
    };
    const Case cases[] = {
        { "an empty cell: the grid itself", &e.grid, false },
        { "the frame", &e.frame, false },
        { "the editor", &e, false },
        { "a fixed control", &e.filterCutoffKnob, false },
        { "the minus button: its own click decides", &e.spawnSystem.getMinusButton(), true },
        { "the spawn buttons' cell", &e.spawnSystem, true },
    };
    for (const auto& c : cases)
    {
        // Set on every pass, since a previous case may have ended the mode.
        e.spawnSystem.setDeleteMode (true);
        pressOn (e, *c.pressed);
        EXPECT_EQ (e.rack.order.codesText(), "K,C") << c.what;
        EXPECT_EQ (e.spawnSystem.isDeleteMode(), c.deleteModeAfter) << c.what;
    }

    // Out of delete mode a press on a module does nothing.
    e.spawnSystem.setDeleteMode (false);
    pressOn (e, e.modules.get<MacroModule>().knob);
    EXPECT_EQ (e.rack.order.codesText(), "K,C");
}

TEST_F (EditorRackMouse, ModulesWithSeveralInstancesLoseTheRightOne)
{
    auto& e = shownAndTicked();
    // The index -1 asks for the next free instance, which gives recorders 0, 1 and 2.
    for (int i = 0; i < 3; ++i)
        e.spawnModule (ModuleCode::motionRecorder, -1);
    e.spawnModule (ModuleCode::lfo, 1);
    e.spawnModule (ModuleCode::lfo, 0);

    e.spawnSystem.setDeleteMode (true);
    pressOn (e, e.modules.get<MotionRecorderModule>().recButtons[0]);
    EXPECT_EQ (e.rack.motionRecorders, 2) << "any recorder pressed removes the newest";
    EXPECT_TRUE (e.modules.get<MotionRecorderModule>().recButtons[0].isVisible());
    EXPECT_FALSE (e.modules.get<MotionRecorderModule>().recButtons[2].isVisible());

    e.spawnSystem.setDeleteMode (true);
    // The strips of spawned LFOs start at 3, so strip 4 belongs to instance 1. Removing it from Y0
    // Y1 L1 L0 leaves the indices 0,1,0.
    pressOn (e, e.lfoStrip (4).depthKnob);
    EXPECT_EQ (e.rack.order.codesText(), "Y,Y,L");
    EXPECT_EQ (e.rack.order.indicesText(), "0,1,0");
}

TEST_F (EditorRackMouse, AMoveModeDragOfFivePixelsStartsTheModulesDrag)
{
    auto& e = shownAndTicked();
    e.spawnModule (ModuleCode::macro, 0);
    e.spawnModule (ModuleCode::chorus, 0);
    e.spawnSystem.setDragMode (true);
    ASSERT_TRUE (e.dropZone.moveModeActive);

    juce::String description;
    EXPECT_FALSE (dragStarts (e, e.modules.get<ChorusModule>().detune, 4.0f, description));
    EXPECT_TRUE (dragStarts (e, e.modules.get<ChorusModule>().detune, 5.0f, description));
    // The number is the module's place in the spawn order: the macro was spawned first and has 0,
    // the chorus has 1.
    EXPECT_EQ (description, "spawn:1");
    EXPECT_TRUE (dragStarts (e, e.modules.get<MacroModule>().knob, 8.0f, description));
    EXPECT_EQ (description, "spawn:0");
    EXPECT_FALSE (dragStarts (e, e.filterCutoffKnob, 8.0f, description)) << "a fixed control is no module";
    EXPECT_FALSE (e.moduleDragActive);

    e.spawnSystem.setDragMode (false);
    EXPECT_FALSE (dragStarts (e, e.modules.get<ChorusModule>().detune, 8.0f, description)) << "move mode off";
}

TEST_F (EditorRackMouse, TheDragImageIsARoundedBoxInTheModulesColour)
{
    const auto colour = juce::Colour (0xFF008916);
    // Pairs of cell size and expected image size. Cells of 6 and 7 pixels give the fallback of 40,
    // and from 8 upwards the image is as large as the cell.
    const std::pair<int, int> sizes[] = { { 6, 40 }, { 7, 40 }, { 8, 8 }, { 30, 30 } };
    for (const auto& [cell, size] : sizes)
    {
        const auto image = ZelnEditor::makeModuleDragImage (colour, cell);
        EXPECT_EQ (image.getWidth(), size) << cell;
        EXPECT_EQ (image.getHeight(), size) << cell;
    }

    const auto image = ZelnEditor::makeModuleDragImage (colour, 30);
    testsupport::writePng (image.rescaled (240, 240, juce::Graphics::lowResamplingQuality), "module_drag_image_x8");
    const auto centre = image.getPixelAt (15, 15);
    // Alpha has 8 bits, so 0.7 can only be met nearly: 178 / 255 is about 0.698.
    EXPECT_NEAR (centre.getFloatAlpha(), 0.7f, 0.01f);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "the corners stay clear";
    const auto edge = image.getPixelAt (15, 2);
    EXPECT_GT (edge.getBrightness(), colour.getBrightness()) << "the outline is brighter";
}

// The rack rebuilt by a hand-off at 1002 x 700: fourteen rows, the second envelope
// alone at the start of the last one, the rest of that row empty.
TEST_F (EditorRackMouse, AHandOffLaysTheRestoredRackOut)
{
    auto& e = openShown();
    e.setSize (1002, 700);
    e.timerCallback();
    // The two texts are parallel lists: the fourth code N pairs with the fourth index 1, the
    // second envelope. Both must be in place before the tick that picks up the pending restore.
    processor->spawnOrderText = "L,C,N,N";
    processor->spawnExtraIdxText = "0,0,0,1";
    processor->restorePending = true;
    e.timerCallback();

    ASSERT_EQ (e.rack.order.codesText(), "L,C,N,N");
    EXPECT_EQ (e.grid.getRows(), 14);
    auto& second = *e.modules.get<EnvelopeModule>().strips[1];
    const int pitchY = e.grid.getCellHeight() + 1;
    EXPECT_EQ (second.attackKnob.getX(), 0);
    // Rows count from 0, so row 13 is the fourteenth. The pitch is a cell's height plus the
    // one-pixel gap.
    EXPECT_EQ (second.attackKnob.getY(), 13 * pitchY);

    const auto image = testsupport::renderAndSave (e, "editor_handoff_1002x700", {}, 1.0f);
    const auto rowY = (float) (e.grid.getY() + 13 * pitchY + pitchY / 2);
    // The arrow's right edge is relative to the grid; adding the grid's position gives the x in
    // the rendered image.
    const auto end = e.grid.getX() + second.arrow.getRight();
    int checked = 0;
    for (int x = end + 4; x < e.grid.getRight() - 40; x += 7, ++checked)
        EXPECT_TRUE (testsupport::sameColour (testsupport::pixelAt (image, { (float) x, rowY }), MiniKnob::editorBgColour))
            << "x " << x << ": " << testsupport::describe (testsupport::pixelAt (image, { (float) x, rowY }));
    // Guards against a loop that sampled few or no points and so passed without checking the row.
    EXPECT_GT (checked, 10);
}

} // namespace EditorRackMouseTests
