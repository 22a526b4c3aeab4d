/*
 * Checks the plus, minus and move buttons that share one grid cell, and the delete and drag modes
 * that two of them switch. Clicks and setters follow different rules: a click on one mode button
 * first ends the other mode, while a setter changes its own mode and leaves the other alone. Each
 * change is reported through a callback, and the fixture writes the reports to one list so that
 * their order can be compared. The layout and the pulse are static functions, tested with plain
 * numbers.
 */
#include <gtest/gtest.h>
#include "controls/SlotGrid.h"
#include "controls/SpawnSystem.h"
#include "support/MouseEvents.h"

namespace SpawnSystemTests
{

namespace
{
using Rect = juce::Rectangle<int>;

// The spawn buttons with every report recorded in order.
struct Spawn
{
    // The size and the spawned state come first, because the mode buttons need bounds before a
    // click can reach them. The callbacks hold this, so the fixture must stay where it was built
    // and not be copied.
    Spawn()
    {
        spawn.setSize (40, 40);
        spawn.setHasSpawned (true);
        spawn.onSpawn = [this] { reports.add ("spawn"); };
        spawn.onDeleteModeChanged = [this] (bool on) { reports.add (juce::String ("delete(") + (on ? "true" : "false") + ")"); };
        spawn.onDragModeChanged = [this] (bool on) { reports.add (juce::String ("drag(") + (on ? "true" : "false") + ")"); };
    }

    void clickMinus() { testsupport::click (spawn.getMinusButton(), { 5.0f, 5.0f }); }
    void clickMove() { testsupport::click (spawn.getMoveButton(), { 5.0f, 5.0f }); }
    void clickPlus() { testsupport::click (spawn.getPlusButton(), { 5.0f, 5.0f }); }

    // The grid stands before the spawn buttons because they are built from it; members are made in
    // this order and destroyed in reverse.
    SlotGrid grid;
    SpawnSystem spawn { grid };
    juce::StringArray reports;
};
} // namespace

TEST (SpawnSystem, ButtonsShareTheCellOnceModulesAreSpawned)
{
    EXPECT_EQ (SpawnSystem::layoutFor ({ 0, 0, 40, 40 }, false).plus, Rect (2, 2, 36, 36));
    EXPECT_TRUE (SpawnSystem::layoutFor ({ 0, 0, 40, 40 }, false).minus.isEmpty());

    const auto spawned = SpawnSystem::layoutFor ({ 0, 0, 40, 40 }, true);
    // The 40 pixel cell is cut into halves of 20, and each button gives up 1 pixel on every side:
    // plus is 40 - 2 by 20 - 2, and the two below are 18 square.
    EXPECT_EQ (spawned.plus, Rect (1, 1, 38, 18));
    EXPECT_EQ (spawned.minus, Rect (1, 21, 18, 18));
    EXPECT_EQ (spawned.move, Rect (21, 21, 18, 18));

    // A cell too small for anything gives empty buttons, never negative ones.
    const auto tiny = SpawnSystem::layoutFor ({ 0, 0, 1, 1 }, true);
    EXPECT_EQ (tiny.plus, Rect (1, 1, 0, 0));
    EXPECT_EQ (tiny.move, Rect (1, 1, 0, 0));

    Spawn s;
    EXPECT_EQ (s.spawn.getMinusButton().getBounds(), Rect (1, 21, 18, 18));
    EXPECT_TRUE (s.spawn.getMoveButton().isVisible());

    // The size does not change here, so the new bounds show that the state change itself lays the
    // buttons out again.
    s.spawn.setHasSpawned (false);
    EXPECT_FALSE (s.spawn.getMinusButton().isVisible());
    EXPECT_EQ (s.spawn.getPlusButton().getBounds(), Rect (2, 2, 36, 36));
}

TEST (SpawnSystem, ModeButtonsExcludeEachOtherAndPulseWhileAModeIsOn)
{
    Spawn s;
    s.clickPlus();
    EXPECT_EQ (s.reports, juce::StringArray ("spawn"));
    // Plus reports a spawn but is not a mode, so it starts no pulse.
    EXPECT_FALSE (s.spawn.isPulsing());

    s.reports.clear();
    s.clickMove();
    EXPECT_TRUE (s.spawn.isDragMode());
    EXPECT_TRUE (s.spawn.getMoveButton().pulse);

    // Minus with move mode on: move mode goes off first, then delete mode on.
    s.reports.clear();
    s.clickMinus();
    // The order matters to a listener: with off before on, it is never told of a second mode while
    // the first still counts as on.
    EXPECT_EQ (s.reports, juce::StringArray ("drag(false)", "delete(true)"));
    EXPECT_TRUE (s.spawn.isDeleteMode());
    EXPECT_FALSE (s.spawn.isDragMode());
    EXPECT_TRUE (s.spawn.isPulsing());
    EXPECT_TRUE (s.spawn.getMinusButton().pulse);
    EXPECT_FALSE (s.spawn.getMoveButton().pulse);

    s.reports.clear();
    // A second click on the same button ends its mode, with one report and no change to the other
    // mode.
    s.clickMinus();
    EXPECT_EQ (s.reports, juce::StringArray ("delete(false)"));
    EXPECT_FALSE (s.spawn.isPulsing());

    // Move with delete mode on: the mirror image.
    s.clickMinus();
    s.reports.clear();
    s.clickMove();
    EXPECT_EQ (s.reports, juce::StringArray ("delete(false)", "drag(true)"));
    EXPECT_TRUE (s.spawn.isPulsing());
}

TEST (SpawnSystem, SettersChangeOneModeAndKeepTheTimerWhileTheOtherIsOn)
{
    Spawn s;
    s.spawn.setDragMode (true);
    s.spawn.setDeleteMode (true);             // the setters do not exclude each other
    EXPECT_TRUE (s.spawn.isDragMode());

    s.reports.clear();
    s.spawn.setDeleteMode (false);
    EXPECT_EQ (s.reports, juce::StringArray ("delete(false)"));
    // Both modes share one pulse, so it may stop only when the last of them goes off.
    EXPECT_TRUE (s.spawn.isPulsing());
    s.spawn.setDragMode (false);
    EXPECT_FALSE (s.spawn.isPulsing());

    // Hiding the mode buttons leaves the mode as it was.
    s.spawn.setDeleteMode (true);
    s.spawn.setHasSpawned (false);
    EXPECT_TRUE (s.spawn.isDeleteMode());
    EXPECT_FALSE (s.spawn.getMinusButton().isVisible());

    // Without callbacks the modes still change.
    SlotGrid grid;
    // Calling an empty std::function throws, so each report has to be skipped when no callback is
    // set.
    SpawnSystem bare (grid);
    bare.setSize (40, 40);
    bare.setHasSpawned (true);
    testsupport::click (bare.getMinusButton(), { 5.0f, 5.0f });
    testsupport::click (bare.getPlusButton(), { 5.0f, 5.0f });
    EXPECT_TRUE (bare.isDeleteMode());
}

TEST (SpawnSystem, PulseSwingsBetweenFortyAndAHundredPercent)
{
    EXPECT_NEAR (SpawnSystem::pulseAlpha (0.0f), 0.7f, 1e-6f);
    // The sine reaches its top where 0.008 * x is half pi, at x of about 196. There the value is
    // 0.7 + 0.3 = 1, and at three times that x it is 0.7 - 0.3 = 0.4.
    const float quarter = juce::MathConstants<float>::halfPi / 0.008f;
    EXPECT_NEAR (SpawnSystem::pulseAlpha (quarter), 1.0f, 1e-5f);
    EXPECT_NEAR (SpawnSystem::pulseAlpha (3.0f * quarter), 0.4f, 1e-5f);
}

} // namespace SpawnSystemTests
