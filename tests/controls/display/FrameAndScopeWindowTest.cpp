/*
 * Puts the plug-in's frame and its oscilloscope window on a real desktop. The frame looks for an
 * editor above it and places its resize corner on that editor, so dragging the corner resizes the
 * editor and the frame follows through resized(). The oscilloscope reads the processor's ring on a
 * timer; closing it hides it and calls onClose, and the same window can be shown again. A
 * temporary home is set up before each processor is made.
 */
#include <gtest/gtest.h>
#include "TempHome.h"
#include "controls/OscilloscopeWindow.h"
#include "controls/PluginWindow.h"
#include "processor/PluginProcessor.h"
#include "support/Display.h"
#include "support/MouseEvents.h"

namespace FrameAndScopeWindowTests
{

namespace
{
using Rect = juce::Rectangle<int>;

// An editor whose only child is the frame, filling it, as the plug-in's editor has it.
class FrameEditor : public juce::AudioProcessorEditor
{
public:
    explicit FrameEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        addAndMakeVisible (frame);
        // Comes last because it triggers resized(), which gives the frame its bounds.
        setSize (800, 700);
    }

    void resized() override { frame.setBounds (getLocalBounds()); }

    // Direct children are enough, since the corner sits beside the frame and not inside it.
    int countCorners() const
    {
        int n = 0;
        for (auto* c : getChildren())
            n += dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr ? 1 : 0;
        return n;
    }

    PluginWindow frame;
};

void fillScopeWithSine (ZelnProcessor& p)
{
    // The whole ring is filled, so the trace holds the sine wherever reading starts. One cycle
    // takes 100 samples, with the 0.8 peak at sample 25.
    for (int k = 0; k < ZelnProcessor::scopeRingSize; ++k)
        p.scopeRing[(size_t) k] = 0.8f * std::sin (juce::MathConstants<float>::twoPi * (float) k / 100.0f);
    p.scopeWriteIndex = 0;
}
} // namespace

TEST (PluginWindowOnScreen, OneCornerAtTheEditorsBottomRightDraggingWithinTheEditorsLimits)
{
    TempHome home;
    ZelnProcessor processor;
    FrameEditor editor (processor);
    editor.addToDesktop (0);
    editor.setVisible (true);
    ASSERT_NE (editor.getPeer(), nullptr);

    auto* corner = editor.frame.getResizeCorner();
    ASSERT_NE (corner, nullptr);
    EXPECT_EQ (corner->getParentComponent(), &editor);
    EXPECT_TRUE (corner->isAlwaysOnTop());

    // However often the frame is re-parented, the corner stays the one it was.
    juce::Component holder;
    for (int i = 0; i < 3; ++i)
    {
        // Each round takes the frame away from the editor, puts it back, moves it one level deeper
        // into the holder and returns it, so it meets the editor both as its parent and as a more
        // distant ancestor.
        editor.removeChildComponent (&editor.frame);
        editor.addAndMakeVisible (editor.frame);
        editor.addAndMakeVisible (holder);
        holder.addAndMakeVisible (editor.frame);
        editor.addAndMakeVisible (editor.frame);
    }
    EXPECT_EQ (editor.countCorners(), 1);
    EXPECT_EQ (editor.frame.getResizeCorner(), corner);

    for (const auto size : { juce::Point<int> (1000, 600), juce::Point<int> (500, 400), juce::Point<int> (800, 700) })
    {
        editor.setSize (size.x, size.y);
        EXPECT_EQ (corner->getBounds(), Rect (size.x - 16, size.y - 16, 16, 16)) << size.toString();
    }

    // Drags far out and far in stop at the editor's limits, so no larger size is ever kept.
    testsupport::MouseGesture (*corner, { 8.0f, 8.0f }).dragTo ({ 5008.0f, 6008.0f }).release();
    // The drag adds 5000 and 6000 pixels to 800 by 700, which would ask for 5800 by 6700.
    EXPECT_EQ (editor.getWidth(), 4000);
    EXPECT_EQ (editor.getHeight(), 3000);
    EXPECT_EQ (corner->getBounds(), Rect (3984, 2984, 16, 16));

    // Moving back by 5008 pixels from 4000 by 3000 would make both sides negative, so the lower
    // limits hold.
    testsupport::MouseGesture (*corner, { 8.0f, 8.0f }).dragTo ({ -5000.0f, -5000.0f }).release();
    EXPECT_EQ (editor.getWidth(), 400);
    EXPECT_EQ (editor.getHeight(), 300);

    // From 400 by 300 the drag adds 100 and 50; the overshoot of the drag before is not carried
    // over.
    testsupport::MouseGesture (*corner, { 8.0f, 8.0f }).dragTo ({ 108.0f, 58.0f }).release();
    EXPECT_EQ (editor.getBounds().getWidth(), 500);
    EXPECT_EQ (editor.getBounds().getHeight(), 350);

    editor.setVisible (false);
    editor.removeFromDesktop();
}

TEST (PluginWindowOnScreen, NoCornerOutsideAnEditor)
{
    juce::Component parent;
    PluginWindow frame;
    parent.addAndMakeVisible (frame);
    // A plain component is no editor, so there is nothing to carry a corner. The frame is given no
    // bounds either, which leaves its content area empty.
    EXPECT_EQ (frame.getResizeCorner(), nullptr);
    EXPECT_EQ (frame.getContentArea(), Rect());
}

TEST (OscilloscopeWindowOnScreen, CloseButtonHidesTheWindowAndReportsOnce)
{
    TempHome home;
    ZelnProcessor processor;
    OscilloscopeWindow window (processor);
    EXPECT_EQ (window.getName(), "Oscilloscope");
    EXPECT_EQ (window.getWidth(), 400);
    EXPECT_EQ (window.getHeight(), 200);
    // Being on the desktop and being visible are separate: the native window exists from
    // construction but stays hidden until setVisible.
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_FALSE (window.isUsingNativeTitleBar());
    EXPECT_TRUE (window.isResizable());
    EXPECT_EQ (window.getContentComponent(), &window.getDisplay());

    // The display refreshes from the ring on its own timer.
    fillScopeWithSine (processor);
    // Nothing here tells the display to refresh, so the trace can fill only while messages run,
    // and it does so with the window still hidden.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return window.getDisplay().getTrace().size() == 1024; }));

    int closes = 0;
    window.onClose = [&closes] { ++closes; };
    window.setVisible (true);
    auto* close = window.getCloseButton();
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (window.getMinimiseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);

    testsupport::click (*close, { 5.0f, 5.0f });
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (closes, 1);

    // Spawned again, it is the same window.
    window.setVisible (true);
    EXPECT_TRUE (window.isVisible());
    // Closing works again after the window has been reopened, and each close reports once.
    window.closeButtonPressed();
    EXPECT_EQ (closes, 2);
}

} // namespace FrameAndScopeWindowTests
