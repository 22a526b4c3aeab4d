/*
 * Checks an envelope graph in three respects: how times and levels become pixels, how mouse drags
 * become new times, levels and curves, and how presses turn into assignments while a modulation
 * source is armed. Painting stores the hit geometry, that is the sustain column and the curve
 * dots, and the mouse code works from it. A test therefore sets the times, repaints, reads a
 * position and only then starts a gesture. Results are read from the graph's fields and from the
 * lists its callbacks fill.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "controls/ColourPopupTestFixture.h"
#include "controls/EnvGraph.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

namespace EnvGraphTests
{

using testsupport::MouseGesture;
using testsupport::rightButton;

namespace
{
// Source numbers for the router. The two kinds assign differently: a press with the LFO armed uses
// the value as a centre, a drag with the envelope armed starts from it.
constexpr int lfo1 = 2;
constexpr int env1 = 0;

// A 208 x 108 graph, painted once so that its hit geometry exists: inner area 4..204 x 4..104.
class Graph : public CaughtColourPopup
{
protected:
    void SetUp() override
    {
        CaughtColourPopup::SetUp();
        // The inner area is 200 x 100 pixels, so at full depth one vertical pixel is 0.01 of the
        // level.
        graph.setSize (208, 108);
        graph.onCurveChanged = [this] (int point, float c) { curves.emplace_back (point, c); };
        graph.onEnvelopeChanged = [this] (float a, float d, float s, float r) { envelopes.push_back ({ a, d, s, r }); };
        graph.onModeToggled = [this] (bool on) { modes.push_back (on); };
    }

    void paint() { testsupport::render (graph); }

    // Writes the fields directly and then paints, because the column and the dots stay where the
    // last paint put them. A gesture aimed without the repaint would use old positions.
    void setTimes (float a, float d, float s, float r)
    {
        graph.attack = a;
        graph.decay = d;
        graph.sustain = s;
        graph.release = r;
        paint();
    }

    // Returns a copy, so a caller can keep the point as a drag's start while the graph changes.
    // Call it after setTimes.
    juce::Point<float> columnCentre() const { return graph.sustainArea.getCentre(); }

    EnvGraph graph;
    std::vector<std::pair<int, float>> curves;
    std::vector<std::array<float, 4>> envelopes;
    std::vector<bool> modes;
};
} // namespace

TEST_F (Graph, ZeroTimesGiveTheSustainColumnTheWholeWidth)
{
    // All three times are zero, so there is no total to divide by, and the column must still get a
    // finite width: the full 200 pixels.
    setTimes (0.0f, 0.0f, 0.8f, 0.0f);
    EXPECT_FLOAT_EQ (graph.sustainArea.getX(), 4.0f);
    EXPECT_FLOAT_EQ (graph.sustainArea.getRight(), 204.0f);
    EXPECT_FLOAT_EQ (graph.sustainArea.getY(), 4.0f);
    EXPECT_FLOAT_EQ (graph.sustainArea.getBottom(), 104.0f);
}

TEST_F (Graph, LevelsMapUpsideDownWithANegativeDepthAndIntoTheLowerPartWithASmallOne)
{
    struct Case { float depth, level, y; };
    // At depth 1 the y is 104 - 100 * level. A depth of 0.5 halves the travel, so level 1 lands at
    // 54, and -1 starts from the top instead. A depth of 2 would reach -96 and is held at 4.
    const Case cases[] = { { 1.0f, 0.0f, 104.0f },  { 1.0f, 1.0f, 4.0f },    { -1.0f, 0.0f, 4.0f },
                           { -1.0f, 1.0f, 104.0f }, { 0.5f, 1.0f, 54.0f },   { 0.5f, 0.0f, 104.0f },
                           { 2.0f, 1.0f, 4.0f } };   // clamped into the area
    for (const auto& c : cases)
    {
        const auto geo = EnvGraph::geometryFor ({ 0.0f, 0.0f, 208.0f, 108.0f }, 0.5f, 0.5f, 1.0f, c.depth);
        EXPECT_FLOAT_EQ (geo.levelY (c.level), c.y) << c.depth << " " << c.level;
    }
}

TEST_F (Graph, CurveDotDragsBendTheirSegments)
{
    struct Case { int point; float dy; float curve; };
    // The curve changes by 1 per 100 pixels and is held to 0.1..4. Dragging down raises the attack
    // curve but lowers decay and release, so 100 pixels take the attack from 1 to 2, while the
    // decay would reach 0 and stops at 0.1.
    const Case cases[] = { { 0, 100.0f, 2.0f }, { 0, 1000.0f, 4.0f }, { 1, 100.0f, 0.1f }, { 2, 100.0f, 0.1f },
                           { 1, -100.0f, 2.0f }, { 0, -1000.0f, 0.1f } };
    for (const auto& c : cases)
    {
        // Every case starts from curve 1, since the previous one left a changed value. The reset
        // comes before setTimes so that its repaint already uses it.
        graph.attackCurve = graph.decayCurve = graph.releaseCurve = 1.0f;
        setTimes (0.5f, 0.5f, 0.5f, 1.0f);
        curves.clear();

        // The dot is copied before the press, so the drag distance is measured from a fixed point
        // even if the graph moves its dots.
        const auto dot = graph.curvePoints[(size_t) c.point];
        MouseGesture drag (graph, dot);
        EXPECT_EQ (graph.dragMode, EnvGraph::curveDrag);
        drag.dragTo ({ dot.x, dot.y + c.dy });
        drag.release();

        EXPECT_NEAR (graph.curveOf (c.point), c.curve, 1e-5f) << c.point << " " << c.dy;
        ASSERT_EQ (curves.size(), 1u);
        EXPECT_EQ (curves[0].first, c.point);
        EXPECT_NEAR (curves[0].second, c.curve, 1e-5f);
        EXPECT_EQ (graph.dragMode, EnvGraph::noDrag);
    }
}

TEST_F (Graph, SustainDragShiftsTimeAndLevel)
{
    setTimes (0.5f, 0.5f, 0.8f, 1.0f);
    const auto start = columnCentre();

    MouseGesture (graph, start).dragTo ({ start.x + 100.0f, start.y }).release();
    ASSERT_EQ (envelopes.size(), 1u);
    // The total of 2.0 stays the same: 0.5 moves from release to attack plus decay, and their
    // equal shares grow from 0.5 to 0.75 each.
    EXPECT_NEAR (envelopes[0][0], 0.75f, 1e-5f);
    EXPECT_NEAR (envelopes[0][1], 0.75f, 1e-5f);
    EXPECT_NEAR (envelopes[0][2], 0.8f, 1e-5f);
    EXPECT_NEAR (envelopes[0][3], 0.5f, 1e-5f);
    EXPECT_NEAR (graph.release, 0.5f, 1e-5f);

    // The first drag changed the times, so they are set again and the column's centre is read
    // anew.
    setTimes (0.5f, 0.5f, 0.8f, 1.0f);
    const auto again = columnCentre();
    MouseGesture (graph, again).dragTo ({ again.x, again.y + 50.0f }).release();
    // 50 of the 100 pixels are half the level range, so 0.8 falls to 0.3, and a purely vertical
    // drag leaves the times alone.
    EXPECT_NEAR (graph.sustain, 0.3f, 1e-5f);
    EXPECT_NEAR (graph.attack, 0.5f, 1e-5f);
    EXPECT_NEAR (graph.release, 1.0f, 1e-5f);

    // Far right: attack+decay keep at most 95 % of the total; far up: full sustain.
    setTimes (1.0f, 3.0f, 0.5f, 2.0f);
    const auto far = columnCentre();
    MouseGesture (graph, far).dragTo ({ far.x + 5000.0f, far.y - 5000.0f }).release();
    // The total is 6, of which attack plus decay may take 5.7, leaving 0.3. The 5.7 keeps the 1 to
    // 3 ratio: 1.425 and 4.275.
    EXPECT_NEAR (graph.release, 0.3f, 1e-4f);
    EXPECT_NEAR (graph.attack, 1.425f, 1e-4f);
    EXPECT_NEAR (graph.decay, 4.275f, 1e-4f);
    EXPECT_FLOAT_EQ (graph.sustain, 1.0f);
}

TEST_F (Graph, ShrunkGraphIgnoresASustainDragInItsOldColumn)
{
    setTimes (0.5f, 0.5f, 0.8f, 1.0f);
    const auto oldColumn = columnCentre();
    // Margins of 4 on each side leave no inner area in 6 pixels, so there is no width or height to
    // convert a drag with.
    graph.setSize (6, 6);
    paint();   // draws nothing, keeps the old hit geometry
    EXPECT_EQ (graph.sustainArea.getCentre(), oldColumn);

    // The old column still accepts the press, although the point now lies outside the graph. The
    // drag must end without a report and without writing a value that is not finite.
    MouseGesture drag (graph, oldColumn);
    drag.dragTo ({ oldColumn.x + 30.0f, oldColumn.y + 20.0f });
    drag.release();

    EXPECT_TRUE (envelopes.empty());
    EXPECT_TRUE (std::isfinite (graph.attack) && std::isfinite (graph.sustain) && std::isfinite (graph.release));
    EXPECT_FLOAT_EQ (graph.sustain, 0.8f);
}

TEST_F (Graph, RightClickOnTheColumnSwitchesAdrAndElsewhereRecolours)
{
    setTimes (0.5f, 0.5f, 0.8f, 1.0f);
    // A copy of the column, so the three edge clicks use the same coordinates whatever the mode
    // switch does to the graph.
    const auto column = graph.sustainArea;

    // The left and top edges belong to the column, as the next click also shows. The right edge
    // does not, so a click there opens the colour pop-up.
    testsupport::click (graph, { column.getX(), column.getCentreY() }, rightButton);
    EXPECT_TRUE (graph.adrMode);
    EXPECT_EQ (modes, std::vector<bool> { true });
    EXPECT_EQ (launches, 0);

    testsupport::click (graph, { column.getX(), column.getY() }, rightButton);
    EXPECT_FALSE (graph.adrMode);
    EXPECT_EQ (modes, (std::vector<bool> { true, false }));

    testsupport::click (graph, { column.getRight(), column.getCentreY() }, rightButton);
    EXPECT_EQ (modes.size(), 2u);
    EXPECT_EQ (launches, 1);

    // The plain pop-up recolours the graph alone and reports it.
    int changes = 0;
    graph.onColourChanged = [&changes] { ++changes; };
    auto* selector = opened<DismissableColourSelector>();
    ASSERT_NE (selector, nullptr);
    pick (*selector, juce::Colours::orange);
    EXPECT_EQ (graph.colour, juce::Colours::orange);
    EXPECT_EQ (changes, 1);
}

TEST_F (Graph, VoiceMarkersSitOnTheirStages)
{
    const auto geo = EnvGraph::geometryFor ({ 0.0f, 0.0f, 208.0f, 108.0f }, 0.5f, 0.5f, 1.0f, 1.0f);
    struct Case { int stage; float level, sustain, x; };
    // The x follows from how far the level has travelled through its stage: decay from 1 to 0.6 at
    // level 0.8 is (1 - 0.8) / (1 - 0.6) = 0.5, release from 0.6 at level 0.3 is also 0.5. Sustain
    // 1 in decay and sustain 0 in release leave no distance to divide by, so the marker goes to
    // the segment's end. A stage outside 1 to 4 falls back to the left edge.
    const Case cases[] = {
        { 1, 0.5f, 0.6f, geo.left + 0.5f * geo.aw },
        { 2, 0.8f, 0.6f, geo.aEnd + 0.5f * geo.dw },
        { 2, 0.9f, 1.0f, geo.aEnd + geo.dw },          // no decay to sustain 1: the end of the segment
        { 3, 0.6f, 0.6f, geo.sStart + 0.5f * geo.sw },
        { 4, 0.3f, 0.6f, geo.rStart + 0.5f * geo.rw },
        { 4, 0.3f, 0.0f, geo.rStart + geo.rw },
        { 7, 0.3f, 0.6f, geo.left },
    };
    for (const auto& c : cases)
    {
        const auto p = EnvGraph::markerPosition (geo, c.stage, c.level, c.sustain);
        EXPECT_NEAR (p.x, c.x, 1e-4f) << c.stage;
        EXPECT_NEAR (p.y, geo.levelY (c.level), 1e-4f);
    }
}

// Connects each curve dot to a router and its own parameter slot, and records what an assignment
// on the whole column reports.
class GraphWithRouter : public Graph
{
protected:
    void SetUp() override
    {
        Graph::SetUp();
        for (int i = 0; i < EnvGraph::numCurveDots; ++i)
        {
            graph.curveAssign[(size_t) i].router = &router;
            graph.curveAssign[(size_t) i].targetSlot = slots[i];
        }
        // Both pointers lead to four floats in the order attack, decay, sustain, release. They are
        // copied here so the test can read them after the gesture.
        graph.onGroupAssign = [this] (int source, const float* start, const float* end)
        {
            groupSources.push_back (source);
            groupStart = { start[0], start[1], start[2], start[3] };
            groupEnd = { end[0], end[1], end[2], end[3] };
        };
    }

    // The order must match the dot numbers: 0 is attack, 1 decay and 2 release.
    const int slots[3] = { ParamCache::slotForId ("attackCurve"), ParamCache::slotForId ("decayCurve"),
                           ParamCache::slotForId ("releaseCurve") };
    ModulationRouter router;
    std::vector<int> groupSources;
    std::array<float, 4> groupStart {}, groupEnd {};
};

TEST_F (GraphWithRouter, ArmedSourceDragOnTheColumnAssignsAllFourValues)
{
    setTimes (0.5f, 0.5f, 0.8f, 1.0f);
    router.enterAssignMode (lfo1);
    const auto start = columnCentre();

    MouseGesture drag (graph, start);
    // The press only marks the assignment as pending; the callback gets its start and end values
    // once the drag is released.
    EXPECT_TRUE (graph.groupAssignPending);
    drag.dragTo ({ start.x + 100.0f, start.y + 50.0f });
    drag.release();

    ASSERT_EQ (groupSources, std::vector<int> { lfo1 });
    // The start holds the values at the press, the end those the same drag would have set without
    // an armed source: 0.5 goes over to attack and decay, and the sustain drops by 0.5.
    EXPECT_EQ (groupStart, (std::array<float, 4> { 0.5f, 0.5f, 0.8f, 1.0f }));
    EXPECT_NEAR (groupEnd[0], 0.75f, 1e-5f);
    EXPECT_NEAR (groupEnd[2], 0.3f, 1e-5f);
    EXPECT_NEAR (groupEnd[3], 0.5f, 1e-5f);
    EXPECT_FALSE (graph.groupAssignPending);
    EXPECT_EQ (graph.dragMode, EnvGraph::noDrag);

    // Disarmed before the release: the drag only ends.
    MouseGesture second (graph, columnCentre());
    // The release finds no armed source, so no second group report may follow.
    router.exitAssignMode();
    second.release();
    EXPECT_EQ (groupSources.size(), 1u);
}

TEST_F (GraphWithRouter, ArmedSourcePressOnADotAssignsAsACentrePress)
{
    setTimes (0.5f, 0.5f, 0.8f, 1.0f);
    router.enterAssignMode (lfo1);

    // The decay dot at curve 1 sits at 0.2308 of its range: a centre press of an LFO adds that much.
    const auto dot = graph.curvePoints[1];
    MouseGesture (graph, dot).release();
    ASSERT_EQ (router.getMappingCount (slots[1]), 1);
    // The curve range 0.1..4 spans 3.9, so curve 1 is 0.9 / 3.9, or about 0.2308, above the
    // minimum. That distance becomes the mapping amount.
    EXPECT_NEAR (router.getMappings (slots[1])->get (0).amount, (1.0f - 0.1f) / 3.9f, 1e-5f);
    EXPECT_EQ (router.getMappingCount (slots[0]), 0);
    EXPECT_FLOAT_EQ (graph.decayCurve, 1.0f);   // no curve drag happened
    EXPECT_TRUE (curves.empty());

    // A drag from the dot with an envelope armed also starts at the curve: the curve stays.
    std::vector<float> asked;
    // The handler only records the requested position and does not apply it, so the test can check
    // the request by itself.
    graph.curveAssign[1].onSetNormalised = [&asked] (float v) { asked.push_back (v); };
    router.exitAssignMode();
    router.enterAssignMode (env1);
    MouseGesture (graph, dot).dragTo (dot.translated (0.0f, -20.0f)).release();
    ASSERT_EQ (router.getMappingCount (slots[1]), 2);
    // The envelope's mapping comes second, at index 1. Dragging 20 pixels up gives it an amount of
    // 0.1.
    EXPECT_NEAR (router.getMappings (slots[1])->get (1).amount, 0.1f, 1e-5f);
    ASSERT_EQ (asked.size(), 1u);
    // Converts the recorded position back to a curve: 0.1 + 3.9 * 0.2308 is 1, the curve before
    // the drag.
    EXPECT_NEAR (0.1f + 3.9f * asked[0], 1.0f, 1e-5f);

    // The mapped dot paints in its source's colour.
    router.setSourceColour (lfo1, juce::Colours::magenta);
    const auto image = testsupport::render (graph);
    EXPECT_TRUE (testsupport::sameColour (testsupport::pixelAt (image, dot), juce::Colours::magenta))
        << testsupport::describe (testsupport::pixelAt (image, dot));
}

} // namespace EnvGraphTests
