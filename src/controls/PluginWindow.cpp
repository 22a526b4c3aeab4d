/*
 * Creates the resize corner once the frame sits inside an editor, and moves it to the editor's
 * bottom right on each resize.
 */
#include "controls/PluginWindow.h"

PluginWindow::PluginWindow()
{
    constrainer.setSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
}

PluginWindow::~PluginWindow()
{
    // constrainer is declared after resizeCorner and so is destroyed first; the corner, which
    // points to it, has to go before that.
    resizeCorner.reset();
}

juce::AudioProcessorEditor* PluginWindow::findEditor() const
{
    return findParentComponentOfClass<juce::AudioProcessorEditor>();
}

void PluginWindow::parentHierarchyChanged()
{
    if (resizeCorner != nullptr)
        return;

    auto* editor = findEditor();
    if (editor == nullptr)
        return;

    auto* topLevel = getTopLevelComponent();
    if (topLevel == nullptr)
        return;

    // The corner is a child of the editor but resizes the top-level component.
    resizeCorner = std::make_unique<juce::ResizableCornerComponent> (topLevel, &constrainer);
    editor->addAndMakeVisible (resizeCorner.get());
    resizeCorner->setAlwaysOnTop (true);
}

void PluginWindow::resized()
{
    if (resizeCorner == nullptr)
        return;

    if (auto* editor = findEditor())
    {
        resizeCorner->setBounds (editor->getWidth() - cornerSize, editor->getHeight() - cornerSize, cornerSize, cornerSize);
        resizeCorner->toFront (false);
    }
}
