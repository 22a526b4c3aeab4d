/*
 * Checks the mapping between buffer positions, 0 to 1 on both axes, and pixels inside the plot.
 * bufferToScreen is the drawn direction; spawnToBuffer and dragToBuffer are two ways back that
 * agree in most views and part where a view value is negative or the pointer leaves the plot. The
 * first tests compare single points with numbers worked out by hand, the later ones send a drawn
 * point back and expect the buffer position it came from. The tests share only the constant plot
 * area and build each View afresh, so they can run in any order.
 */
#include <gtest/gtest.h>
#include "editor/WaveformView.h"

namespace WaveformViewTests
{

// The waveform screen's view mapping on a 403 x 203 screen (a 400 x 200 plot from
// (1.5, 1.5)), in pixels to 1e-3.

namespace
{
using WaveformView::View;

const auto area = WaveformView::PlotArea::of ({ 0.0f, 0.0f, 403.0f, 203.0f });
constexpr float pixelTolerance = 1.0e-3f;
// The pixel tolerance in buffer units: 0.001 pixel over 400 pixels is 2.5e-6 of a cycle.
constexpr float bufferToleranceX = pixelTolerance / 400.0f;

// The pointer to member lets a table row name the one view value it changes. The others keep their
// defaults, which the "all off" rows expect to draw linearly.
View viewWith (float View::*value, float amount)
{
    View v;
    v.*value = amount;
    return v;
}
} // namespace

TEST (WaveformView, PlotAreaLeavesAMarginAndNeverGoesNegative)
{
    EXPECT_FLOAT_EQ (area.left, 1.5f);
    EXPECT_FLOAT_EQ (area.width, 400.0f);
    EXPECT_FLOAT_EQ (area.mid(), 101.5f);
    EXPECT_TRUE (area.usable());

    // The margins take 3 pixels off each dimension, so a width of 2 would come out as -1 and is
    // held at 0. The height of 3.5 below leaves 0.5, and that must already count as unusable, so
    // testing for zero alone is not enough.
    const auto thin = WaveformView::PlotArea::of ({ 0.0f, 0.0f, 2.0f, 203.0f });
    EXPECT_EQ (thin.width, 0.0f);
    EXPECT_FALSE (thin.usable());
    EXPECT_FALSE (WaveformView::PlotArea::of ({ 0.0f, 0.0f, 403.0f, 3.5f }).usable());
}

TEST (WaveformView, HorizontalMappingBothWays)
{
    // The flags choose which directions a row checks. A row with only one flag gives a pair of
    // numbers that is claimed for that direction alone.
    struct Case
    {
        const char* name;
        View view;
        float bufferX, screenX;
        bool forward, inverse;
    };
    // Zoom X 0.5 shows the buffer window 0.375 to 0.625 on the screen band 0.2 to 0.8 and squeezes
    // the rest into the sides: 0.1 lands at 0.1 x 0.2 / 0.375 = 0.05333, which is pixel 1.5 +
    // 21.3333 = 22.8333. With phase 0.25, 0.1 becomes -0.15 and wraps to 0.85, pixel 341.5. Zoom X
    // -0.25 halves distances from the middle, so 0 lands at 0.25, pixel 101.5.
    const Case cases[] = {
        { "all off: linear", {}, 0.25f, 101.5f, true, true },
        { "zoom X 0.5, left of the window", viewWith (&View::zoomX, 0.5f), 0.1f, 22.8333f, true, false },
        { "zoom X 0.5, right of the window", viewWith (&View::zoomX, 0.5f), 0.7f, 337.5f, true, false },
        { "zoom X 0.5, window edge", viewWith (&View::zoomX, 0.5f), 0.625f, 321.5f, false, true },
        { "phase 0.25", viewWith (&View::phase, 0.25f), 0.1f, 341.5f, true, true },
        { "warp X 1", viewWith (&View::warpX, 1.0f), 0.25f, 34.8333f, true, true },
        { "zoom X -0.25", viewWith (&View::zoomX, -0.25f), 0.0f, 101.5f, true, false },
        { "centre X 0.5 puts the middle at 0.75", viewWith (&View::centreX, 0.5f), 0.5f, 301.5f, true, true },
        { "zoom X 0.1: the window maps onto itself", viewWith (&View::zoomX, 0.1f), 0.2f, 81.5f, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.forward)
            EXPECT_NEAR (WaveformView::bufferToScreen ({ c.bufferX, 0.5f }, c.view, area).x, c.screenX, pixelTolerance);
        if (c.inverse)
        {
            EXPECT_NEAR (WaveformView::spawnToBuffer ({ c.screenX, 101.5f }, c.view, area).x, c.bufferX, bufferToleranceX);
            EXPECT_NEAR (WaveformView::dragToBuffer ({ c.screenX, 101.5f }, c.view, area).x, c.bufferX, bufferToleranceX);
        }
    }
}

TEST (WaveformView, VerticalMappingBothWays)
{
    struct Case
    {
        const char* name;
        View view;
        float bufferY, screenY;
        bool inverse;
    };
    // Zoom Y 0.5 shows the buffer band 0.341886 to 0.658114 on the screen band 0.2 to 0.8, so 0.25
    // lands at 0.25 x 0.2 / 0.341886 = 0.14625 of the height, pixel 30.7495. Centre Y 0.5 moves
    // the middle up to a quarter of the height, pixel 51.5, whereas the same centre X moves it
    // right.
    const Case cases[] = {
        { "all off: linear", {}, 0.5f, 101.5f, true },
        { "centre Y 0.5", viewWith (&View::centreY, 0.5f), 0.5f, 51.5f, true },
        { "zoom Y 0.2 is below the band's factor", viewWith (&View::zoomY, 0.2f), 0.3f, 61.5f, true },
        { "zoom Y 0.5, band edge", viewWith (&View::zoomY, 0.5f), 0.341886f, 41.5f, true },
        { "zoom Y 0.5, outer squeeze", viewWith (&View::zoomY, 0.5f), 0.25f, 30.7495f, true },
        { "zoom Y 0.5, middle", viewWith (&View::zoomY, 0.5f), 0.5f, 101.5f, true },
        { "zoom Y -0.5 flattens towards the middle", viewWith (&View::zoomY, -0.5f), 0.0f, 69.8772f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (WaveformView::bufferToScreen ({ 0.5f, c.bufferY }, c.view, area).y, c.screenY, pixelTolerance);
        // The negative zoom row is checked only as drawn, because a spawn ignores a negative zoom
        // Y, as the next test shows.
        if (c.inverse)
        {
            EXPECT_NEAR (WaveformView::spawnToBuffer ({ 201.5f, c.screenY }, c.view, area).y, c.bufferY, 1.0e-5f);
            EXPECT_NEAR (WaveformView::dragToBuffer ({ 201.5f, c.screenY }, c.view, area).y, c.bufferY, 1.0e-5f);
        }
    }
}

TEST (WaveformView, SpawnAndDragDifferWhereTheViewSaysSo)
{
    // A negative zoom Y squeezes the drawing, but a new magnet lands by the unzoomed height.
    const auto zoomedOutY = viewWith (&View::zoomY, -0.5f);
    // Pixel 51.5 is 50 of 200, so the plain height 0.25 comes back although the drawing is
    // flattened.
    EXPECT_NEAR (WaveformView::spawnToBuffer ({ 201.5f, 51.5f }, zoomedOutY, area).y, 0.25f, 1.0e-6f);

    // Zoomed out, the spawn wraps into the cycle while the drag runs on past it (the caller clamps).
    const auto zoomedOutX = viewWith (&View::zoomX, -0.25f);
    // Pixel 51.5 is 0.125 of the width. Undoing the halving gives 0.5 - 0.375 x 2 = -0.25, which
    // the spawn wraps to 0.75.
    EXPECT_NEAR (WaveformView::spawnToBuffer ({ 51.5f, 101.5f }, zoomedOutX, area).x, 0.75f, 1.0e-5f);
    EXPECT_NEAR (WaveformView::dragToBuffer ({ 51.5f, 101.5f }, zoomedOutX, area).x, -0.25f, 1.0e-5f);
    EXPECT_NEAR (WaveformView::spawnToBuffer ({ 101.5f, 101.5f }, zoomedOutX, area).x, 0.0f, 1.0e-5f);

    // Outside the plot a spawn clamps to the cycle, a drag does not.
    EXPECT_EQ (WaveformView::spawnToBuffer ({ -40.0f, 260.0f }, {}, area), juce::Point<float> (0.0f, 1.0f));
    // Both points lie off the plot: (-38.5 - 1.5) / 400 = -0.1 and (261.5 - 1.5) / 200 = 1.3.
    const auto drag = WaveformView::dragToBuffer ({ -38.5f, 261.5f }, {}, area);
    EXPECT_NEAR (drag.x, -0.1f, 1.0e-6f);
    EXPECT_NEAR (drag.y, 1.3f, 1.0e-6f);
}

// A magnet put where the pointer is stays under the pointer: the spawn and drag mappings
// undo the drawn mapping when the phase turns the cycle under another view value.
TEST (WaveformView, PhaseWithOtherViewValuesRoundTrips)
{
    struct Case
    {
        const char* name;
        View view;
    };
    // The phase is written last, so the other value must be a different member or it would be
    // overwritten.
    auto with = [] (float phase, float View::*other, float amount)
    {
        auto v = viewWith (other, amount);
        v.phase = phase;
        return v;
    };
    const Case cases[] = {
        { "phase and zoom X in", with (0.25f, &View::zoomX, 0.5f) },
        { "phase and zoom X out", with (0.25f, &View::zoomX, -0.25f) },
        { "phase and centre X", with (0.25f, &View::centreX, 0.5f) },
        { "phase and warp X", with (0.4f, &View::warpX, 0.5f) },
        { "phase and magnet zoom", with (0.25f, &View::magZoom, 0.3f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Taking off the phase alone leaves these between 0.15 and 0.55, clear of the cycle's
        // ends. A tiny rounding error therefore cannot turn a 0 into a 1 and fail the comparison.
        for (float x : { 0.55f, 0.7f, 0.8f })
        {
            const auto drawn = WaveformView::bufferToScreen ({ x, 0.5f }, c.view, area);
            EXPECT_NEAR (WaveformView::spawnToBuffer (drawn, c.view, area).x, x, 1.0e-5f) << x;
            EXPECT_NEAR (WaveformView::dragToBuffer (drawn, c.view, area).x, x, 1.0e-5f) << x;
        }
    }
}

TEST (WaveformView, MagnetOffsetsRoundTrip)
{
    struct Case
    {
        const char* name;
        float magCentre, magZoom;
    };
    const Case cases[] = {
        { "centre pulls in", 0.4f, 0.0f },
        { "centre pushes out", -0.2f, 0.0f },
        { "zoom spreads", 0.0f, 0.2f },
        { "zoom squeezes", 0.0f, -0.5f },
        { "both", 0.3f, 0.3f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        View v;
        v.magCentre = c.magCentre;
        v.magZoom = c.magZoom;
        for (float x : { 0.3f, 0.45f, 0.5f, 0.6f })
        {
            // The y is fixed at the plot's middle, so only the horizontal offsets are undone. Only
            // the drag is held to the exact round trip here.
            const float screenX = WaveformView::bufferToScreen ({ x, 0.5f }, v, area).x;
            EXPECT_NEAR (WaveformView::dragToBuffer ({ screenX, 101.5f }, v, area).x, x, 1.0e-5f) << x;
        }
    }

    // A magnet centre of +1 pulls everything to the middle; the inverse stays finite.
    View full;
    full.magCentre = 1.0f;
    EXPECT_NEAR (WaveformView::bufferToScreen ({ 0.1f, 0.5f }, full, area).x, 201.5f, 1.0e-4f);
    // Every buffer position is drawn at 201.5, so no single inverse exists. The pointer is tried
    // on that spot and away from it, and only a finite drag and a spawn within the cycle are asked
    // for. The range check also fails on NaN.
    for (float screenX : { 201.5f, 260.0f })
    {
        EXPECT_TRUE (std::isfinite (WaveformView::dragToBuffer ({ screenX, 101.5f }, full, area).x)) << screenX;
        const float spawned = WaveformView::spawnToBuffer ({ screenX, 101.5f }, full, area).x;
        EXPECT_TRUE (spawned >= 0.0f && spawned <= 1.0f) << screenX;
    }
}

TEST (WaveformView, InverseHelpers)
{
    // The centre map and its inverse, across the whole range of the centre.
    for (float centre : { -1.0f, -0.5f, 0.0f, 0.3f, 1.0f })
        for (float u : { 0.1f, 0.4f, 0.5f, 0.7f, 0.9f })
            EXPECT_NEAR (CenterXY::centerX (WaveformView::centreMap (u, centre), centre), u, 1.0e-6f) << centre << " " << u;

    // Zoom X 0.1: screen 0.2 .. 0.8 maps onto the buffer window 0.12 .. 0.88.
    const float z = WaveformView::zoomFactorX (0.1f);
    // The window is 1 - 2 x 0.12107 = 0.75786 wide, wider than the 0.6 of the screen band. The
    // inverse helper still stretches the band over it, while bufferToScreen leaves 0.2 where it is
    // at this zoom.
    const auto w = WaveformView::FocusWindow::of (z);
    EXPECT_NEAR (invertFocusContextX (0.2f, 0.1f, z, 0.0f), w.lo, 1.0e-6f);
    EXPECT_NEAR (invertFocusContextX (0.8f, 0.1f, z, 0.0f), w.hi, 1.0e-6f);
    EXPECT_NEAR (w.lo, 0.12107f, 1.0e-5f);

    // The constrained lens leaves the window's ends and everything outside alone.
    EXPECT_FLOAT_EQ (CenterXY::warpXLensConstrained (0.1f, 1.0f, 0.25f, 0.75f), 0.1f);
    EXPECT_NEAR (CenterXY::warpXLensConstrained (0.25f, 1.0f, 0.25f, 0.75f), 0.25f, 1.0e-6f);
    EXPECT_NEAR (CenterXY::warpXLensConstrained (0.5f, 1.0f, 0.25f, 0.75f), 0.5f, 1.0e-6f);
    // A window of no width must hand the input back; scaling by its width would divide by zero.
    EXPECT_FLOAT_EQ (CenterXY::warpXLensConstrained (0.5f, 1.0f, 0.5f, 0.5f), 0.5f);
}

} // namespace WaveformViewTests
