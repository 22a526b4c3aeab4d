#include "EditorFixture.h"
#include "editor/modules/LooperModule.h"
#include "support/MouseEvents.h"

namespace EditorInfoModeTests
{

// Info mode in the editor: the process-wide pointers, the help panel and the cursors.

using EditorInfoMode = EditorFixture;

// The newest editor, or the one whose INFO was pressed last, drives info mode; closing it hands
// info mode back to an editor still open, and closing the last one clears the statics.
TEST_F (EditorInfoMode, TheLatestEditorTakesTheStaticsAndClosingItHandsThemBack)
{
    auto& first = open();
    ZelnProcessor otherProcessor;
    auto second = std::unique_ptr<ZelnEditor> (static_cast<ZelnEditor*> (otherProcessor.createEditor()));
    EXPECT_EQ (KnobController::globalInfoButton.getComponent(), &second->infoButton);
    EXPECT_EQ (KnobController::globalInfoPanel.getComponent(), &second->infoPanel);

    second.reset();
    EXPECT_EQ (KnobController::globalInfoButton.getComponent(), &first.infoButton);
    EXPECT_EQ (KnobController::globalInfoPanel.getComponent(), &first.infoPanel);

    // The first editor's info mode works: its knob with help shows the help and does not move.
    testsupport::click (first.infoButton, { 5.0f, 5.0f });
    ASSERT_TRUE (KnobController::infoModeOn());
    first.pitchKnob.infoText = "Pitch of the whole instrument.";
    first.pitchKnob.setBounds (100, 100, 30, 52);
    const auto before = first.pitchKnob.getValue();
    testsupport::MouseGesture (first.pitchKnob, { 15.0f, 20.0f }).dragTo ({ 15.0f, -40.0f }).release();
    EXPECT_TRUE (first.infoPanel.isVisible());
    EXPECT_EQ (first.pitchKnob.getValue(), before);
    testsupport::click (first.infoButton, { 5.0f, 5.0f });

    // Pressing INFO in an older editor makes it the one the controls read.
    auto third = std::unique_ptr<ZelnEditor> (static_cast<ZelnEditor*> (otherProcessor.createEditor()));
    EXPECT_EQ (KnobController::globalInfoButton.getComponent(), &third->infoButton);
    testsupport::click (first.infoButton, { 5.0f, 5.0f });
    EXPECT_EQ (KnobController::globalInfoButton.getComponent(), &first.infoButton);
    testsupport::click (first.infoButton, { 5.0f, 5.0f });

    close();
    EXPECT_EQ (KnobController::globalInfoButton.getComponent(), &third->infoButton);
    third.reset();
    EXPECT_EQ (KnobController::globalInfoButton.getComponent(), nullptr);
    EXPECT_EQ (KnobController::globalInfoPanel.getComponent(), nullptr);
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
    ASSERT_TRUE (KnobController::infoModeOn());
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

} // namespace EditorInfoModeTests
