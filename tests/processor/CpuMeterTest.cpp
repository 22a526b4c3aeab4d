/*
 * Checks the CPU meter's arithmetic and report text by feeding it blocks of named sections through
 * the MeterClock fixture and reading back load, shares, names and lines. The expected values
 * depend on the number of blocks run so far, because load and shares are running averages. Each
 * report is therefore compared right after a known sequence of blocks.
 */
#include <gtest/gtest.h>
#include "support/MeterClock.h"

namespace CpuMeterTests
{

using Meter = testsupport::MeterClock;

TEST_F (Meter, LoadAndSharesAreSmoothedFromTheClock)
{
    // The sections fill half the block, so the load moves from 0 to 0.1 * 50 = 5 %. Shares are
    // parts of the measured 0.5, not of the whole block: 0.1 / 0.5 = 20 %.
    runBlock ({ { "Idle", 0.1 }, { "LFOs", 0.4 } });
    EXPECT_NEAR (meter.getLoad(), 5.0f, 1e-4f);
    EXPECT_NEAR (meter.getSectionShare (0), 0.1f * 20.0f, 1e-4f);   // 20 % of the block time, smoothed by 0.1
    EXPECT_NEAR (meter.getSectionShare (1), 0.1f * 80.0f, 1e-4f);

    runBlock ({ { "Idle", 0.1 }, { "LFOs", 0.4 } });
    // The same input again gives 0.9 * 5 + 0.1 * 50 = 9.5.
    EXPECT_NEAR (meter.getLoad(), 9.5f, 1e-4f);
    EXPECT_NEAR (meter.getSectionShare (1), 0.9f * 8.0f + 8.0f, 1e-4f);
}

TEST_F (Meter, SectionsKeepTheirFirstNamesAndOrder)
{
    runBlock ({ { "Idle", 0.01 }, { "LFOs", 0.01 } });
    // Names stick to positions: the second mark already belongs to "LFOs", so "Sequencer" is not
    // taken over, while the third position is new and becomes "KeepAlive".
    runBlock ({ { "Idle", 0.01 }, { "Sequencer", 0.01 }, { "KeepAlive", 0.01 } });
    ASSERT_EQ (meter.getSectionCount(), 3);
    EXPECT_STREQ (meter.getSectionName (0), "Idle");
    EXPECT_STREQ (meter.getSectionName (1), "LFOs");
    EXPECT_STREQ (meter.getSectionName (2), "KeepAlive");

    // A thirteenth mark is not measured.
    meter.startBlock (blockSize, rate);
    for (int i = 0; i < 14; ++i)
        meter.mark ("Extra");
    meter.endBlock();
    EXPECT_EQ (meter.getSectionCount(), CpuMeter::maxSections);
}

TEST_F (Meter, NothingChangesWhileProfilingIsOff)
{
    meter.profilingEnabled = false;
    runBlock ({ { "Idle", 0.5 } });
    EXPECT_EQ (meter.getLoad(), 0.0f);
    EXPECT_EQ (meter.getSectionCount(), 0);

    // A zero sample rate lets the load decay instead of dividing.
    meter.profilingEnabled = true;
    // Gives a load above zero, so that the decay by 0.9 can be told from a reset.
    runBlock ({ { "Idle", 0.5 } });
    const float before = meter.getLoad();
    meter.startBlock (blockSize, 0.0);
    meter.endBlock();
    EXPECT_NEAR (meter.getLoad(), 0.9f * before, 1e-5f);
}

TEST_F (Meter, ReportHeaderBlockLineAndOptionalGuiPart)
{
    runBlock ({ { "Idle", 0.25 }, { "Voices", 0.25 } });
    auto lines = juce::StringArray::fromLines (meter.buildReport());
    EXPECT_EQ (lines[0], "=== ZELN CPU Report ===");
    EXPECT_EQ (lines[1], "Block: 480 samples @ 48.0 kHz (10.00 ms)");
    EXPECT_EQ (lines[2], "Total: 5.0%  Peak: 0.0%");
    EXPECT_EQ (lines[3], "Macro notifies/tick: 0");
    // Two smoothed numbers multiplied: a share of 5 % of a load of 5 % is 0.25 % of the block.
    EXPECT_TRUE (lines.contains ("Idle: 0.25%  (peak 0.00%)"));
    EXPECT_TRUE (lines.contains ("Oscillator: 0.0 us  (peak 0.0 us)"));
    EXPECT_TRUE (lines.contains ("Display thread: 0 us (0.0 ms)"));
    EXPECT_FALSE (lines.contains ("-- GUI timer (message thread, us) --"));

    const char* names[] = { "Params", "ModArcs", "Macro", "Source", "Buttons", "Misc" };
    for (int i = 0; i < 6; ++i)
        meter.guiSections[(size_t) i] = { names[i], 100.0f * (float) (i + 1) };
    meter.guiSectionCount = 6;
    meter.guiTotal = 2100.0f;

    lines = juce::StringArray::fromLines (meter.buildReport());
    const int gui = lines.indexOf ("-- GUI timer (message thread, us) --");
    ASSERT_GE (gui, 0);
    EXPECT_EQ (lines[gui + 1], "Total: 2100 us (2.1 ms)");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (lines[gui + 2 + i], juce::String (names[i]) + ": " + juce::String (100 * (i + 1)) + " us");
}

} // namespace CpuMeterTests
