#include "EditorFixture.h"
#include "controls/MiniKnob.h"
#include "support/Display.h"
#include "support/MouseEvents.h"
#include "support/StateChunks.h"

namespace EditorWindowTests
{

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

using EditorWindowState = EditorFixture;

TEST_F (EditorWindowState, StoredSizesOpenTheWindowAndConstructionWritesNothing)
{
    struct Case
    {
        juce::var width, height;
        int expectedWidth, expectedHeight;
    };
    const std::vector<Case> cases { { {}, {}, 800, 700 },   { 399, 1000, 800, 1000 }, { 800, 250, 800, 700 },
                                    { "abc", 700, 800, 700 }, { 5000, 700, 4000, 700 } };

    for (const auto& c : cases)
    {
        processor = std::make_unique<ZelnProcessor>();
        auto& state = processor->apvts.state;
        if (! c.width.isVoid())
        {
            state.setProperty ("windowWidth", c.width, nullptr);
            state.setProperty ("windowHeight", c.height, nullptr);
        }
        // What the host restored stays until the editor's timer runs.
        state.setProperty ("spawnOrder", "C", nullptr);
        state.setProperty ("spawnExtraIdx", "0", nullptr);

        auto& e = open();
        const auto label = c.width.toString() + " x " + c.height.toString();
        EXPECT_EQ (e.getWidth(), c.expectedWidth) << label;
        EXPECT_EQ (e.getHeight(), c.expectedHeight) << label;
        EXPECT_EQ (e.grid.getBounds(), e.getLocalBounds().reduced (1)) << label;
        EXPECT_EQ (state.getProperty ("windowWidth"), c.width) << label;
        EXPECT_EQ (state.getProperty ("windowHeight"), c.height) << label;
        EXPECT_EQ (state.getProperty ("spawnOrder"), juce::var ("C")) << label;
        EXPECT_EQ (state.getProperty ("spawnExtraIdx"), juce::var ("0")) << label;
        EXPECT_TRUE (processor->spawnOrderText.isEmpty()) << label;
        close();
    }
}

// A state whose stored size lies beyond the editor's limits, or is no usable number, loaded by the
// host: the window opens on the display within the limits (at the default size for a side that
// is unusable), and ticks and paints there.
TEST_F (EditorWindowState, AStoredSizeBeyondTheLimitsOrUnusableOpensWithinThem)
{
    struct Case
    {
        const char* width;
        const char* height;
        int expectedWidth, expectedHeight;
    };
    const Case cases[] { { "40000", "40000", 4000, 3000 }, { "10000", "10000", 4000, 3000 }, { "4000", "3000", 4000, 3000 },
                         { "nan", "nan", 800, 700 },       { "inf", "-inf", 800, 700 },      { "wide", "1e300", 800, 3000 } };
    for (const auto& c : cases)
    {
        const auto label = juce::String (c.width) + " x " + c.height;
        processor = std::make_unique<ZelnProcessor>();
        auto state = processor->getFullState();
        state.setProperty ("windowWidth", c.width, nullptr);
        state.setProperty ("windowHeight", c.height, nullptr);
        testsupport::load (*processor, testsupport::chunkOf (state));

        auto& e = openAndTick();
        ASSERT_NE (e.getPeer(), nullptr) << label;
        e.getPeer()->performAnyPendingRepaintsNow();
        EXPECT_EQ (e.getWidth(), c.expectedWidth) << label;
        EXPECT_EQ (e.getHeight(), c.expectedHeight) << label;
        e.timerCallback();
        EXPECT_EQ (e.getBounds().getWidth(), c.expectedWidth) << label;
        close();
    }
}

TEST_F (EditorWindowState, OpeningRaisesTheProcessorsFlagsAndClosingClearsThem)
{
    processor->scopeOn = true;
    auto& e = open();
    EXPECT_TRUE (processor->editorOpen.load());
    EXPECT_TRUE (processor->restorePending.load());
    EXPECT_TRUE (processor->fullDisplayMode.load());
    EXPECT_TRUE (e.isTimerRunning());
    EXPECT_EQ (e.getTimerInterval(), 33);

    close();
    EXPECT_FALSE (processor->editorOpen.load());
    EXPECT_FALSE (processor->scopeOn.load());
    EXPECT_EQ (processor->stepSequencer.getParentComponent(), nullptr);
}

// Closed in the middle of drags, the editor lets go of what they held: the magnet follows its
// knobs in the blocks after, and no parameter or macro stays marked as held by the user.
TEST_F (EditorWindowState, ClosingMidDragLetsGoOfWhatTheDragsHeld)
{
    prepareAndProcessBlock();
    auto& e = openAndTick();
    testsupport::placeMagnet (*processor, 0, 0.5f, 0.5f);
    setPlain ("magLeftRight0", 0.0f);
    processBlocks (1);
    auto& screen = e.waveformScreen;
    ASSERT_GE (screen.findMagnetAt (screen.magnetToScreen (0)), 0);
    testsupport::MouseGesture magnetDrag (screen, screen.magnetToScreen (0));
    ASSERT_TRUE (processor->magnets[0].heldByMouse.load());
    auto& cutoff = e.filterCutoffKnob;
    testsupport::MouseGesture (cutoff, cutoff.getLocalBounds().getCentre().toFloat()).dragTo ({ 10.0f, 0.0f });
    auto& macro = e.magnetMacros[0].knob;
    testsupport::MouseGesture (macro, macro.getLocalBounds().getCentre().toFloat()).dragTo ({ 10.0f, 0.0f });
    e.timerCallback();
    ASSERT_GE (processor->heldTargetSlot.load(), 0);
    ASSERT_EQ (processor->heldMagnet.load(), 0);
    ASSERT_NE (processor->macroDragMask.load(), 0);

    close();
    EXPECT_FALSE (processor->magnets[0].heldByMouse.load());
    EXPECT_EQ (processor->heldTargetSlot.load(), -1);
    EXPECT_EQ (processor->heldMagnet.load(), -1);
    EXPECT_EQ (processor->macroDragMask.load(), 0);

    // The host moves the magnet: the blocks put it there at once, with no glide left.
    setPlain ("magLeftRight0", -0.6f);
    processBlocks (1);
    EXPECT_NEAR (processor->magnets[0].x.load(), 0.2f, 1.0e-5f);
}

// The relayout 100 ms after construction finds its editor gone and does nothing
// (run under AddressSanitizer, a late call would read freed memory).
TEST_F (EditorWindowState, AnEditorClosedWithinTheFirst100msIsNeverLaidOutAgain)
{
    open();
    close();
    ASSERT_TRUE (testsupport::pumpMessagesPast (ZelnEditor::constructionRelayoutMs));

    // A second editor over the same processor works as the first did.
    auto& again = open();
    EXPECT_TRUE (processor->editorOpen.load());
    EXPECT_EQ (again.getWidth(), 800);
}

TEST_F (EditorWindowState, TheTickWaitsUntilTheEditorIsShowing)
{
    auto& hidden = open();
    processor->restoringState = true;
    hidden.timerCallback();
    EXPECT_TRUE (processor->restorePending.load());
    EXPECT_TRUE (processor->restoringState);
    close();

    auto& shown = openShown();
    ASSERT_TRUE (shown.isShowing());
    shown.timerCallback();
    EXPECT_FALSE (processor->restorePending.load());
    EXPECT_FALSE (processor->restoringState);
}

// The effect chain keeps the order it ran with until the first visible tick sends the rack's,
// which the next block plays.
TEST_F (EditorWindowState, AnEditorThatIsNeverShownLeavesTheEffectsRunning)
{
    const auto before = processor->effectsChain.getNumStages();
    ASSERT_GT (before, 0);
    open();
    EXPECT_EQ (processor->effectsChain.getNumStages(), before);
    close();
    EXPECT_EQ (processor->effectsChain.getNumStages(), before);

    processor->apvts.state.setProperty ("spawnOrder", "C,R", nullptr);
    processor->apvts.state.setProperty ("spawnExtraIdx", "0,0", nullptr);
    openShown().timerCallback();
    prepareAndProcessBlock();
    EXPECT_EQ (processor->effectsChain.getNumStages(), 2);
}

// Limits set in a layout pass may clamp the size and lay out again: the pass that
// set them must not go on at the size it started with.
TEST_F (EditorWindowState, LayoutNeverRunsAtAStaleSize)
{
    processor->apvts.state.setProperty ("windowWidth", 5000, nullptr);
    processor->apvts.state.setProperty ("windowHeight", 700, nullptr);
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 4000);
    EXPECT_EQ (e.grid.getBounds(), e.getLocalBounds().reduced (1));

    e.getConstrainer()->setSizeLimits (100, 100, 8000, 8000);
    e.setSize (4500, 3200);
    EXPECT_EQ (e.getWidth(), 4000);
    EXPECT_EQ (e.getHeight(), 3000);
    EXPECT_EQ (e.grid.getBounds(), e.getLocalBounds().reduced (1));
    EXPECT_EQ (e.frame.getBounds(), e.getLocalBounds());
}

} // namespace EditorWindowTests
