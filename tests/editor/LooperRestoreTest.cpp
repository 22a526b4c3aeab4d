#include "EditorFixture.h"
#include "editor/modules/LooperModule.h"
#include "support/Render.h"
#include "support/StateChunks.h"

#include <cmath>

namespace LooperRestoreTests
{

// A loop that the host's state brings, in a real editor on the display: the Recorder's strip
// draws it and the blocks play it while the editor ticks.

class LooperRestore : public EditorFixture
{
protected:
    static constexpr int ticks = 60;          // two seconds of the editor's clock
    static constexpr int blocksPerTick = 3;   // and one second of sound between them

    MagnetLooper::LoopStrip& strip() { return editor->modules.get<LooperModule>().looper.strip; }
};

// A damaged project: the looper in the rack, magnet 0 captured over 4,800 samples whose heights
// alternate 0.5 and NaN. It opens at once, plays and draws the magnet at mid-height.
TEST_F (LooperRestore, ALoopWithHeightsThatAreNoNumbersOpensPlaysAndDrawsAtMidHeight)
{
    prepareAndProcessBlock();
    testsupport::load (*processor, testsupport::loopChunk (testsupport::heightsWithGaps (4800, 0.5f)));
    auto& e = openAndTick();
    ASSERT_TRUE (e.rack.isSpawned (ModuleCode::looper));
    e.getPeer()->performAnyPendingRepaintsNow();

    for (int t = 0; t < ticks; ++t)
    {
        processBlocks (blocksPerTick);
        ASSERT_NEAR (processor->magnets[0].y.load(), 0.5f, 1.0e-6f) << "tick " << t;
        e.timerCallback();
        e.waveformScreen.timerCallback();
    }
    EXPECT_TRUE (strip().playing);

    // The trace lies along the middle row, and nothing is drawn from it towards the top: column by
    // column, the top row looks as the bottom row does (the region and the playhead cover both alike).
    auto& s = strip();
    ASSERT_GT (s.getHeight(), 8);
    const auto image = testsupport::renderAndSave (s, "looper_restored_gaps");
    constexpr int inset = 4;   // inside the frame and its corner mark
    const int middle = (int) (1.0f + (float) (s.getHeight() - 2) * 0.5f), top = inset, bottom = s.getHeight() - 1 - inset;
    int traced = 0, drawnToTheTop = 0;
    for (int x = inset; x < s.getWidth() - inset; ++x)
    {
        const auto topPixel = image.getPixelAt (x, top);
        traced += testsupport::sameColour (image.getPixelAt (x, middle), topPixel, 3) ? 0 : 1;
        drawnToTheTop += testsupport::sameColour (image.getPixelAt (x, bottom), topPixel, 3) ? 0 : 1;
    }
    EXPECT_GT (traced, s.getWidth() / 2);
    EXPECT_EQ (drawnToTheTop, 0);
}

} // namespace LooperRestoreTests
