/*
 * Draws an ADSR envelope and turns mouse gestures on it into new values, which go to the owner
 * through callbacks. geometryFor turns bounds and stage times into pixel positions, and the curve,
 * the voice markers and the sustain drag all work from its result. paint also stores the dot
 * centres and the column rectangle, and mouseDown tests presses against those, so a press matches
 * what was last drawn. mouseDown picks the mode for the whole gesture, mouseDrag follows it and
 * mouseUp closes it; a dot that is busy assigning takes precedence over the mode.
 */
#include "controls/EnvGraph.h"
#include "controls/ColourPicker.h"
#include "processor/DebugLog.h"
#include "processor/ModulationRouter.h"

namespace
{
constexpr float minTimeSeconds = 0.001f;
constexpr float maxAttackDecaySeconds = 5.0f;
constexpr float maxReleaseSeconds = 10.0f;
constexpr float minShare = 0.05f;          // attack+decay keep at least this share of the total time, and leave it too
constexpr float maxShare = 0.95f;
constexpr float shareSpan = 0.5f;          // a drag across the whole width moves the share by this much
constexpr float evenSplit = 0.5f;
// At or below this a sum or a level span counts as zero, and a fixed value replaces the division
// by it.
constexpr float flatThreshold = 0.001f;
constexpr const char* logChannel = "macrodbg";

// These must equal the numbers the owner stores in voiceStages; paint skips 0 and below.
enum Stage : int { attackStage = 1, decayStage = 2, sustainStage = 3, releaseStage = 4 };
} // namespace

// The size of depth scales the height and its sign flips the level. With top 4 and height 100,
// level 1 at depth 0.5 lies at y 54; at depth -0.5 level 0 lies at 54 and level 1 at the bottom,
// 104. The clamp keeps a depth beyond 1 inside the inner area.
float EnvGraph::Geometry::levelY (float level) const noexcept
{
    const auto l = depth >= 0.0f ? level : 1.0f - level;
    return juce::jlimit (top, bottom, bottom - height * std::abs (depth) * l);
}

// Shares the width out in proportion to the times. For a width of 100 with a 0.1, d 0.3 and r 0.3,
// the fixed 0.3 of sustain makes the total 1.0, so the parts are 10, 30, 30 and 30 pixels wide.
EnvGraph::Geometry EnvGraph::geometryFor (juce::Rectangle<float> bounds, float a, float d, float r, float depth) noexcept
{
    Geometry g;
    g.left = bounds.getX() + inset;
    g.top = bounds.getY() + inset;
    // Bounds smaller than twice the inset give a size of zero, which isEmpty reports, rather than
    // a negative one.
    g.width = std::max (bounds.getWidth() - 2.0f * inset, 0.0f);
    g.height = std::max (bounds.getHeight() - 2.0f * inset, 0.0f);
    g.bottom = g.top + g.height;
    g.depth = depth;

    const auto total = std::max (a + d + r + sustainSeconds, minTotalSeconds);
    g.aw = g.width * a / total;
    g.dw = g.width * d / total;
    g.sw = g.width * sustainSeconds / total;
    g.rw = g.width * r / total;
    g.aEnd = g.left + g.aw;
    g.sStart = g.aEnd + g.dw;
    g.rStart = g.sStart + g.sw;
    return g;
}

// A voice supplies its level but not its time, so x is worked back from the level, as if each
// stage were a straight line whatever its curve exponent. An unknown stage stays at the left edge.
juce::Point<float> EnvGraph::markerPosition (const Geometry& g, int stage, float level, float sustainLevel) noexcept
{
    float x = g.left;
    switch (stage)
    {
        case attackStage:
            x = g.left + g.aw * level;
            break;
        case decayStage:
        {
            // Decay falls from 1 to sustain: with sustain 0.8, level 0.9 is halfway. With sustain
            // at about 1 there is no fall to measure, so the marker goes to the end of the stage.
            const auto f = 1.0f - sustainLevel <= flatThreshold ? 1.0f : (1.0f - level) / (1.0f - sustainLevel);
            x = g.aEnd + g.dw * juce::jlimit (0.0f, 1.0f, f);
            break;
        }
        case sustainStage:
            // The level does not change with time here, so the middle of the column stands for the
            // whole stage.
            x = g.sStart + 0.5f * g.sw;
            break;
        case releaseStage:
        {
            // With sustain 0.8, level 0.2 is three quarters through the release. A level above
            // sustain gives a negative share, which the clamp holds at the start.
            const auto f = sustainLevel <= flatThreshold ? 1.0f : 1.0f - level / sustainLevel;
            x = g.rStart + g.rw * juce::jlimit (0.0f, 1.0f, f);
            break;
        }
        default:
            break;
    }
    return { x, g.levelY (level) };
}

EnvGraph::EnvGraph() = default;
EnvGraph::~EnvGraph() = default;

// Returns a reference so that callers can write the exponent as well as read it. Any point other
// than 0 or 1 means the release.
float& EnvGraph::curveOf (int point) noexcept
{
    return point == 0 ? attackCurve : point == 1 ? decayCurve : releaseCurve;
}

// The first dot's router speaks for the whole graph, so a group assign from the column also
// depends on that dot having one.
bool EnvGraph::sourceArmed() const noexcept
{
    const auto* router = curveAssign[0].router;
    return router != nullptr && router->assignSource >= 0;
}

// The mouse handlers ask this before they look at dragMode, because a dot that is assigning leaves
// the mode at noDrag.
int EnvGraph::activeAssignDot() const noexcept
{
    for (int i = 0; i < numCurveDots; ++i)
        if (curveAssign[(size_t) i].isActive())
            return i;
    return -1;
}

// The first active mapping in the table decides the colour, even when several sources feed the
// dot. Without a router, a slot or an active mapping the dot is translucent white.
juce::Colour EnvGraph::dotColour (int point) const noexcept
{
    const auto& assign = curveAssign[(size_t) point];
    if (assign.router != nullptr && assign.targetSlot >= 0)
        if (const auto* table = assign.router->getMappings (assign.targetSlot))
            for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
                if (const auto m = table->get (i); m.active)
                    return assign.router->getSourceColour (m.source);
    return juce::Colours::white.withAlpha (dotAlpha);
}

//==============================================================================
void EnvGraph::paintCurve (juce::Graphics& g, const Geometry& geo) const
{
    // Each loop starts at step 1, since the point for t = 0 is where the previous part ended.
    juce::Path curve;
    curve.startNewSubPath (geo.left, geo.levelY (0.0f));
    for (int i = 1; i <= curveSteps; ++i)
    {
        const auto t = (float) i / (float) curveSteps;
        curve.lineTo (geo.left + geo.aw * t, geo.levelY (std::pow (t, attackCurve)));
    }
    for (int i = 1; i <= curveSteps; ++i)
    {
        const auto t = (float) i / (float) curveSteps;
        // The power runs from 0 to 1, so the level runs from 1 to sustain. With sustain 0.8,
        // halfway through the stage an exponent of 1 gives 0.9 and an exponent of 2 gives 0.95.
        curve.lineTo (geo.aEnd + geo.dw * t, geo.levelY (1.0f - (1.0f - sustain) * std::pow (t, decayCurve)));
    }
    curve.lineTo (geo.rStart, geo.levelY (sustain));
    for (int i = 1; i <= curveSteps; ++i)
    {
        const auto t = (float) i / (float) curveSteps;
        curve.lineTo (geo.rStart + geo.rw * t, geo.levelY (sustain * (1.0f - std::pow (t, releaseCurve))));
    }

    g.setColour (colour);
    g.strokePath (curve, juce::PathStrokeType (curveThickness));

    // The closed copy is made after the stroke, so the base line bounds the fill but is not drawn.
    // It follows level 0, which is not the bottom edge when depth is negative.
    auto area = curve;
    area.lineTo (geo.left + geo.width, geo.levelY (0.0f));
    area.lineTo (geo.left, geo.levelY (0.0f));
    area.closeSubPath();
    g.setColour (colour.withAlpha (fillAlpha));
    g.fillPath (area);
}

void EnvGraph::paint (juce::Graphics& g)
{
    const auto geo = geometryFor (getLocalBounds().toFloat(), attack, decay, release, depth);
    // Too small to draw: the last hit geometry stays.
    if (geo.isEmpty())
        return;
    // Spans the full inner height, so a press above or below the sustain line still counts as on
    // the column.
    sustainArea = geo.sustainArea();

    g.setColour (juce::Colour (backgroundColour));
    g.fillRoundedRectangle ({ geo.left, geo.top, geo.width, geo.height }, cornerRadius);

    paintCurve (g, geo);

    const auto sustainY = geo.levelY (sustain);
    if (adrMode)
    {
        g.setColour (juce::Colour (adrColour));
        g.drawLine (geo.sStart, sustainY, geo.rStart, sustainY, curveThickness);
    }
    g.setColour ((adrMode ? juce::Colour (adrColour) : juce::Colours::white).withAlpha (columnAlpha));
    g.fillRect (sustainArea);

    // The value labels would sit in a band below the inner area, outside the bounds: the knobs show the values.

    const auto half = [] (float curve) { return std::pow (2.0f, -curve); };
    // At half a stage's time the curve has the value 0.5^curve, which is 2^-curve, so the dots lie
    // on the line just drawn. An attack exponent of 1 puts its dot at level 0.5, and 2 puts it at
    // 0.25.
    curvePoints = { juce::Point<float> { geo.left + 0.5f * geo.aw, geo.levelY (half (attackCurve)) },
                    juce::Point<float> { geo.aEnd + 0.5f * geo.dw, geo.levelY (1.0f - (1.0f - sustain) * half (decayCurve)) },
                    juce::Point<float> { geo.rStart + 0.5f * geo.rw,
                                         geo.levelY (sustain * (1.0f - half (releaseCurve))) } };
    for (int i = 0; i < numCurveDots; ++i)
    {
        g.setColour (dotColour (i));
        const auto p = curvePoints[(size_t) i];
        g.fillEllipse (p.x - 0.5f * dotSize, p.y - 0.5f * dotSize, dotSize, dotSize);
    }

    g.setColour (juce::Colours::white.withAlpha (markerAlpha));
    // The owner sets the count freely, so it is capped to the size of the arrays.
    for (int k = 0; k < std::min (voiceMarkerCount, maxVoiceMarkers); ++k)
    {
        if (voiceStages[(size_t) k] <= 0)
            continue;
        const auto p = markerPosition (geo, voiceStages[(size_t) k], voiceLevels[(size_t) k], sustain);
        g.fillEllipse (p.x - 0.5f * markerSize, p.y - 0.5f * markerSize, markerSize, markerSize);
    }
}

//==============================================================================
void EnvGraph::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    dragMode = noDrag;
    dragPoint = -1;

    // Dots come before the column and take a press of any button, so a right-click on a dot
    // neither switches ADR nor opens the colour pop-up. Where dots overlap, the lowest index wins.
    for (int i = 0; i < numCurveDots; ++i)
    {
        if (curvePoints[(size_t) i].getDistanceSquaredFrom (p) >= dotHitRadius * dotHitRadius)
            continue;

        const auto curve = curveOf (i);
        auto& assign = curveAssign[(size_t) i];
        // Started before the assign handler sees the press, so both outcomes run inside the
        // gesture that mouseUp ends.
        gesture.start();
        if (assign.handleMouseDown (e, curveToNormalised (curve), assignCentreX, nullptr, assignStripHeight, 0.0f))
        {
            // A dot has no dial: every press on it assigns as a centre press.
            assign.treatAsCentrePress (curveToNormalised (curve));
            if (DebugLog::wants (logChannel))
                DebugLog::log (logChannel, "CURVE DOT mouseDown intercepted i=" + juce::String (i) + " val="
                                               + juce::String (curveToNormalised (curve), 3) + " active="
                                               + juce::String (assign.isActive() ? 1 : 0));
            repaint();
            return;
        }

        dragMode = curveDrag;
        dragPoint = i;
        // The drag measures from the press and not from the last move, so bringing the pointer
        // back restores the curve it began with.
        dragStart.pointer = p;
        dragStart.curve = curve;
        return;
    }

    const bool inColumn = sustainArea.contains (p);
    if (e.mods.isPopupMenu())
    {
        if (! inColumn)
        {
            openColourPopup();
            return;
        }
        adrMode = ! adrMode;
        if (onModeToggled)
            onModeToggled (adrMode);
        repaint();
        return;
    }

    if (! inColumn)
        return;

    // The drag still moves the values as usual; the copy taken here lets finishPress report where
    // they started.
    if (sourceArmed())
    {
        groupStart = { attack, decay, sustain, release };
        groupAssignPending = true;
    }
    gesture.start();
    dragMode = sustainDrag;
    dragStart = { p, 0.0f, attack, decay, sustain, release };
}

// Moves sustain with the vertical distance and time with the horizontal one, both counted from the
// values at the press. The sum of the three times stays the same unless a limit cuts one of them.
void EnvGraph::dragSustain (juce::Point<float> pointer)
{
    const auto geo = geometryFor (getLocalBounds().toFloat(), attack, decay, release, depth);
    // A graph shrunk to nothing has no scale for the drag: it would write inf or NaN.
    if (geo.isEmpty())
        return;

    const auto& s = dragStart;
    sustain = juce::jlimit (0.0f, 1.0f, s.sustain - (pointer.y - s.pointer.y) / geo.height);

    // Take attack 0.1, decay 0.3 and release 0.4, so f is 0.5. A drag of 40 pixels right on a
    // width of 200 adds 0.1, which leaves 0.8 * 0.4 = 0.32 for the release and 0.48 for attack and
    // decay.
    const auto ad = s.attack + s.decay;
    const auto total = ad + s.release;
    auto f = total > flatThreshold ? ad / total : evenSplit;
    f = juce::jlimit (minShare, maxShare, f + shareSpan * (pointer.x - s.pointer.x) / geo.width);
    release = juce::jlimit (minTimeSeconds, maxReleaseSeconds, total * (1.0f - f));

    // Attack and decay keep their ratio: a share of 0.25 splits 0.48 into 0.12 and 0.36. When both
    // were about zero they are split evenly.
    const auto share = ad > flatThreshold ? s.attack / ad : evenSplit;
    attack = juce::jlimit (minTimeSeconds, maxAttackDecaySeconds, share * total * f);
    decay = juce::jlimit (minTimeSeconds, maxAttackDecaySeconds, (1.0f - share) * total * f);

    if (onEnvelopeChanged)
        onEnvelopeChanged (attack, decay, sustain, release);
    repaint();
}

void EnvGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (const auto i = activeAssignDot(); i >= 0)
    {
        curveAssign[(size_t) i].handleMouseDrag (e, curveToNormalised (curveOf (i)), nullptr);
        repaint();
        return;
    }

    if (dragMode == curveDrag && dragPoint >= 0)
    {
        // Down bends the attack further, up bends decay and release further.
        const auto delta = dragPoint == 0 ? e.position.y - dragStart.pointer.y : dragStart.pointer.y - e.position.y;
        // 50 pixels change the exponent by 0.5. The lower limit stays above zero because t^0 is 1
        // everywhere, which would turn the stage into a step.
        const auto c = juce::jlimit (minCurve, maxCurve, dragStart.curve + curvePerPixel * delta);
        curveOf (dragPoint) = c;
        if (onCurveChanged)
            onCurveChanged (dragPoint, c);
        repaint();
        return;
    }

    if (dragMode == sustainDrag)
        dragSustain (e.position);
}

void EnvGraph::mouseUp (const juce::MouseEvent& e)
{
    // finishPress has several early returns, so the gesture is ended out here, after whatever the
    // release assigns.
    finishPress (e);
    gesture.end();
}

void EnvGraph::finishPress (const juce::MouseEvent& e)
{
    if (groupAssignPending)
    {
        groupAssignPending = false;
        // The source may have been disarmed since the press; the dragged values then stay and
        // nothing is assigned.
        if (onGroupAssign && sourceArmed())
        {
            // A local array, so the receiver must copy what it needs beyond the call.
            const std::array<float, 4> end { attack, decay, sustain, release };
            onGroupAssign (curveAssign[0].router->assignSource, groupStart.data(), end.data());
        }
        dragMode = noDrag;
        return;
    }

    if (const auto i = activeAssignDot(); i >= 0)
    {
        auto& assign = curveAssign[(size_t) i];
        const auto n = curveToNormalised (curveOf (i));
        if (DebugLog::wants (logChannel))
            DebugLog::log (logChannel, "CURVE DOT mouseUp i=" + juce::String (i) + " val=" + juce::String (n, 3)
                                           + " src=" + juce::String (assign.router != nullptr ? assign.router->assignSource : -1));
        assign.handleMouseUp (e, n, nullptr);
        if (DebugLog::wants (logChannel) && assign.router != nullptr)
            DebugLog::log (logChannel, "CURVE DOT after handleMouseUp mappings="
                                           + juce::String (assign.router->getMappingCount (assign.targetSlot)));
        repaint();
        return;
    }

    dragMode = noDrag;
    dragPoint = -1;
}

void EnvGraph::openColourPopup()
{
    // Captures nothing and is handed the graph, so it keeps no pointer of its own to a graph that
    // may be gone while the pop-up is open.
    const auto recolour = [] (EnvGraph& graph, juce::Colour c)
    {
        graph.colour = c;
        graph.repaint();
        if (graph.onColourChanged)
            graph.onColourChanged();
    };
    // The group choice needs both a group name and a callback to report it to.
    ColourPicker::showGroupOrPlain (*this, getScreenBounds(), colour, colourGroup.isNotEmpty() && onGroupColour != nullptr,
                                    ColourPicker::whileAlive (this, &ColourPicker::reportGroupColour<EnvGraph>),
                                    ColourPicker::whileAlive (this, recolour), ColourPicker::whileAlive (this, recolour));
}
