#include "EditorFixture.h"
#include "editor/modules/LooperModule.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

namespace EditorInfoModeTests
{

// Info mode in the editor: each editor's own info mode, the help panel and the cursors.

using EditorInfoMode = EditorFixture;

// Each editor owns its info mode and help panel. With two editors open, one's INFO leaves the
// other's controls working, each knob's help opens in its own editor, and closing one leaves
// nothing of it in the other: a panel still pointing at a closed editor's knob would read freed
// memory when it paints (AddressSanitizer reports it).
TEST_F (EditorInfoMode, TwoEditorsKeepTheirOwnInfoModeAndHelp)
{
    auto& a = open();
    ZelnProcessor otherProcessor;
    auto b = std::unique_ptr<ZelnEditor> (static_cast<ZelnEditor*> (otherProcessor.createEditor()));
    for (auto* e : { &a, b.get() })
    {
        e->pitchKnob.infoText = "Pitch of the whole instrument.";
        e->pitchKnob.setBounds (100, 100, 30, 52);
    }
    const juce::Point<float> dial { 15.0f, 20.0f };

    // A's INFO on, B's off: B's knob turns, and no help opens anywhere.
    testsupport::click (a.infoButton, { 5.0f, 5.0f });
    const auto before = b->pitchKnob.getValue();
    testsupport::MouseGesture (b->pitchKnob, dial).dragTo (dial.translated (0.0f, -20.0f)).release();
    EXPECT_NE (b->pitchKnob.getValue(), before);
    EXPECT_EQ (a.infoPanel.getKnob(), nullptr);
    EXPECT_EQ (b->infoPanel.getKnob(), nullptr);

    // Both on: each knob's help opens in its own editor, whichever INFO was pressed last.
    testsupport::click (b->infoButton, { 5.0f, 5.0f });
    testsupport::click (b->pitchKnob, dial);
    testsupport::click (a.pitchKnob, dial);
    EXPECT_EQ (b->infoPanel.getKnob(), &b->pitchKnob);
    EXPECT_EQ (a.infoPanel.getKnob(), &a.pitchKnob);

    // B closes; A's panel paints and edits A's own knob.
    b.reset();
    testsupport::render (a.infoPanel);
    const auto bar = a.infoPanel.getValueBar();
    testsupport::click (a.infoPanel, { bar.getX() + 0.25f * bar.getWidth(), bar.getCentreY() });
    EXPECT_NEAR (a.pitchKnob.getValue(), 0.25, 1.0e-3);
}

TEST_F (EditorInfoMode, SwitchingOffClosesTheHelpAndRestoresTheCursors)
{
    auto& e = open();
    e.pitchKnob.infoText = "Pitch of the whole instrument.";
    e.env1Strip.arrow.infoText = "Assigns the envelope.";
    const juce::MouseCursor hand (juce::MouseCursor::PointingHandCursor);
    e.volumeKnob.infoText.clear();
    e.volumeKnob.setMouseCursor (hand);     // no help: its cursor stays whatever it is

    testsupport::click (e.infoButton, { 5.0f, 5.0f });
    ASSERT_TRUE (e.infoMode);
    ASSERT_TRUE (KnobController::infoModeOn (e.pitchKnob));
    const auto info = e.pitchKnob.getMouseCursor();
    EXPECT_NE (info, juce::MouseCursor::NormalCursor);
    EXPECT_EQ (e.env1Strip.arrow.getMouseCursor(), info);
    EXPECT_EQ (e.volumeKnob.getMouseCursor(), hand);
    EXPECT_TRUE (e.infoPanel.getBounds().isEmpty());     // switching on opens nothing yet

    // Freeze, Pause and Action take the info cursor without any help of their own.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &e.freezeButton, &e.pauseButton, &e.actionButton,
                                                                        &e.modules.get<LooperModule>().looper.cameraButton,
                                                                        &e.modules.get<LooperModule>().looper.ctrlButtons[MagnetLooper::retrigButton] })
        EXPECT_EQ (c->getMouseCursor(), info) << c->getName();

    // A click on a knob with help shows it; switching info mode off closes it.
    e.pitchKnob.setBounds (100, 100, 30, 52);
    testsupport::click (e.pitchKnob, { 15.0f, 20.0f });
    EXPECT_TRUE (e.infoPanel.isVisible());

    testsupport::click (e.infoButton, { 5.0f, 5.0f });
    EXPECT_FALSE (e.infoMode);
    EXPECT_FALSE (e.infoPanel.isVisible());
    for (juce::Component* c : std::initializer_list<juce::Component*> { &e.pitchKnob, &e.env1Strip.arrow, &e.freezeButton,
                                                                        &e.pauseButton, &e.actionButton })
        EXPECT_EQ (c->getMouseCursor(), juce::MouseCursor::NormalCursor);
    EXPECT_EQ (e.volumeKnob.getMouseCursor(), hand);
}

// "nan" typed into the help panel's boxes for the Pitch knob and its LFO 1 mapping reads as 0.
// After the tick the knob shows what its parameter holds, and the block with a note plays it:
// a NaN there would have the output guard silence every block.
TEST_F (EditorInfoMode, TypedNanReachesTheKnobItsParameterAndTheBlockAsZero)
{
    constexpr int lfo1 = 2;
    prepareAndProcessBlock();
    auto& e = openAndTick();
    auto& knob = e.pitchKnob;
    knob.infoText = "Pitch of the whole instrument.";
    knob.setBounds (100, 100, 30, 52);
    const juce::Point<float> dial { 15.0f, 20.0f };
    e.lfoStrip (1).display.onClick();
    ASSERT_EQ (processor->router.assignSource, lfo1);
    testsupport::click (knob, dial);
    const int slot = knob.assign.targetSlot;
    ASSERT_EQ (processor->router.getMappingCount (slot), 1);

    setInfoMode (e, true);
    testsupport::click (knob, dial);
    ASSERT_EQ (e.infoPanel.getKnob(), &knob);
    for (const bool valueRow : { true, false })
    {
        testsupport::render (e.infoPanel);      // paint records what a press hits
        const auto box = valueRow ? e.infoPanel.getValueBox() : e.infoPanel.getModBox (0);
        testsupport::click (e.infoPanel, box.getCentre());
        e.infoPanel.getEditor().setText ("nan");
        e.infoPanel.commitTextEdit();
    }
    e.timerCallback();

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    processor->processBlock (buffer, midi);

    EXPECT_EQ (knob.getValue(), 0.0);
    EXPECT_EQ (normalised ("pitch"), 0.0f);
    EXPECT_EQ (processor->router.getMappings (slot)->get (0).amount, 0.0f);
    EXPECT_GT (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f) << "the note sounds";
}

} // namespace EditorInfoModeTests
