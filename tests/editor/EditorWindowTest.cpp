#include <gtest/gtest.h>
#include "TempHome.h"
#include "controls/MiniKnob.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// On a real (virtual) display: the editor opens as a window, paints its
// background colour and can be resized within its limits.
TEST (EditorWindow, OpensPaintsAndResizesWithinLimits)
{
    TempHome home;
    ZelnProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    editor->addToDesktop (juce::ComponentPeer::windowIsResizable);
    editor->setVisible (true);
    ASSERT_NE (editor->getPeer(), nullptr);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (image.getPixelAt (5, editor->getHeight() - 5).getARGB(), MiniKnob::editorBgColour.getARGB());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    auto bounds = juce::Rectangle<int> (0, 0, 100, 100);
    constrainer->setBoundsForComponent (editor.get(), bounds, false, false, false, false);
    EXPECT_EQ (editor->getWidth(), 400);
    EXPECT_EQ (editor->getHeight(), 300);

    editor->setVisible (false);
    editor->removeFromDesktop();
}
