/*
 * Paints a small rotary knob with its modulation rings, live value, source colours and name strip.
 * One KnobGeometry is worked out per paint and handed to the helpers, which share its centre and
 * radii and so line up. The layers go on from back to front, and several rely on a later one to
 * cover part of them, so the order of the calls in paint is part of the design. Values are turned
 * into angles by KnobGeometry::angleFor before anything is stroked.
 */
#include "controls/MiniKnob.h"
#include "controls/ControlFont.h"
#include "processor/DebugLog.h"
#include <cmath>

// Shared by all the knobs. Assigning a new colour repaints nothing by itself; it shows when a knob
// is next painted.
juce::Colour MiniKnob::editorBgColour { MiniKnob::defaultEditorBg };
juce::Colour MiniKnob::stripTextColour { MiniKnob::defaultStripText };

namespace
{
constexpr float minArcSpan = 0.005f;         // radians; shorter arcs are not stroked
constexpr float minValueArcSpan = 0.01f;
constexpr float modRingThickness = 1.0f;
constexpr float modRingAlpha = 0.85f;
constexpr float glowBrightness = 0.4f;
constexpr float glowAlpha = 0.35f;
constexpr float glowExtraThickness = 2.0f;
constexpr float valueBrightnessPerValue = 0.3f;
constexpr float sourceRingThickness = 2.0f;
constexpr float sourceRingInnerAlpha = 0.85f;
constexpr float sourceRingOuterAlpha = 0.3f;
constexpr float discOutlineThickness = 1.5f;
constexpr float pointerThickness = 1.5f;
constexpr float pointerFrom = 0.3f;
constexpr float pointerTo = 0.9f;
constexpr float stripFontFactor = 0.9f;
constexpr float hoverThickness = 1.0f;
constexpr int assignLogEvery = 30;
constexpr float sourceRingInnerGap = 1.0f;
constexpr float sourceRingOuterGap = 2.0f;

// The assignment range: a wide faint glow, a narrower brighter one, then the line itself.
struct GlowPass { float alpha, extraThickness; };
// The order is widest first, so that the opaque pass ends up on top. The extra thickness is added
// to the caller's line width.
constexpr GlowPass assignPasses[] = { { 0.15f, 6.0f }, { 0.35f, 3.0f }, { 1.0f, 0.0f } };

// Angles are in radians clockwise from twelve o'clock, as addCentredArc takes them. Callers pass
// the smaller angle first.
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness,
                juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, cap));
}

void fillDot (juce::Graphics& g, juce::Point<float> at, float dotRadius)
{
    g.fillEllipse (at.x - dotRadius, at.y - dotRadius, 2.0f * dotRadius, 2.0f * dotRadius);
}

void strokeCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness)
{
    g.drawEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, thickness);
}
} // namespace

void ModAssignVisual::paint (juce::Graphics& g, float centreX, float centreY, float radius, float thickness,
                             float startAngle, float arcRange) const
{
    if (! active)
        return;

    // A range may be dragged either way, so the ends are sorted: a start of 0.7 and an end of 0.4
    // stroke from 0.4 to 0.7.
    const auto from = startAngle + std::min (startNorm, endNorm) * arcRange;
    const auto to = startAngle + std::max (startNorm, endNorm) * arcRange;
    const juce::Point<float> centre { centreX, centreY };

    for (const auto& pass : assignPasses)
    {
        g.setColour (juce::Colours::white.withAlpha (pass.alpha));
        strokeArc (g, centre, radius, from, to, thickness + pass.extraThickness);
    }

    // One count serves all the knobs together. Every thirtieth active paint may log, and as wants
    // is asked only then, the text is not built for the other paints.
    static int activePaints = 0;   // message thread only
    if (++activePaints % assignLogEvery == 0 && DebugLog::wants ("modassign"))
        DebugLog::log ("modassign", "PAINT dragStartNorm=" + juce::String (startNorm, 3)
                                        + " dragEndNorm=" + juce::String (endNorm, 3)
                                        + " startAngle=" + juce::String (startAngle, 3)
                                        + " arcRange=" + juce::String (arcRange, 3));
}

MiniKnob::MiniKnob (const juce::String& knobName)
    : name (knobName)
{
}

void MiniKnob::setDisplayValue (float v)
{
    // Clamping comes before the comparison, so a knob already at 1 that is given 1.2 does not
    // repaint.
    v = juce::jlimit (0.0f, 1.0f, v);
    if (v == displayValue)
        return;

    // Must stay ahead of the assignment, because the message shows both the old and the new value.
    if (logChanges && DebugLog::wants ("macrodbg"))
        DebugLog::log ("macrodbg", "setDisplayValue(" + name + ") " + juce::String (displayValue, 4)
                                       + " -> " + juce::String (v, 4));
    displayValue = v;
    repaint();
}

KnobGeometry MiniKnob::geometry() const noexcept
{
    return KnobGeometry::forBounds ((float) getWidth(), (float) getHeight(), (float) drawnStripHeight());
}

juce::Rectangle<int> MiniKnob::stripArea() const noexcept
{
    const auto strip = drawnStripHeight();
    return { stripInset, getHeight() - strip, getWidth() - 2 * stripInset, strip };
}

// Rings outside the track always pass. One on or inside it must leave innerRingClearance around
// the centre disc: with a radius of 14 and an offset of -3 the ring lies at 11, so the disc radius
// plus the clearance may be at most 11.
bool MiniKnob::ringFits (const KnobGeometry& k, int ring) noexcept
{
    const auto offset = ringOffsets[(size_t) ring];
    return offset > 0.0f || k.radius + offset >= k.centreZoneRadius + innerRingClearance;
}

void MiniKnob::paintModRing (juce::Graphics& g, const KnobGeometry& k, int ring, float valueAngle) const
{
    const auto& arc = modArcs[(size_t) ring];
    if (! arc.active || std::isnan (arc.start) || std::isnan (arc.end))
        return;

    const auto a0 = KnobGeometry::angleFor (arc.start);
    // A negative end is a marker, not a position: the arc then runs from its start to the knob's
    // current value and follows it.
    const auto a1 = arc.end < 0.0f ? valueAngle : KnobGeometry::angleFor (arc.end);
    const auto from = std::min (a0, a1);
    const auto to = std::max (a0, a1);
    if (to - from <= minArcSpan)
        return;

    g.setColour (arc.colour.withAlpha (modRingAlpha));
    strokeArc (g, k.centre(), k.radius + ringOffsets[(size_t) ring], from, to, modRingThickness);
}

void MiniKnob::paintLiveValue (juce::Graphics& g, const KnobGeometry& k) const
{
    // A live value at or below noLiveValue means there is none to show.
    if (liveValue <= noLiveValue || std::isnan (displayValue))
        return;

    // Takes its two ends in either order, and leaves out spans too short to be worth stroking.
    const auto segment = [&] (float p0, float p1)
    {
        const auto a0 = KnobGeometry::angleFor (p0);
        const auto a1 = KnobGeometry::angleFor (p1);
        if (std::abs (a1 - a0) > minArcSpan)
            strokeArc (g, k.centre(), k.radius, std::min (a0, a1), std::max (a0, a1), KnobGeometry::trackThickness);
    };

    g.setColour (juce::Colours::white);
    float live;
    // A wrapping value that leaves the range comes back in at the other end, so the path is drawn
    // in two pieces. From 0.9 to a live value of 1.2 they are 0.9 to 1 and 0 to 0.2, with the dot
    // at 0.2. One turn is taken off or added, so live values are expected between -1 and 2.
    if (liveWraps && liveValue > 1.0f)
    {
        live = liveValue - 1.0f;
        segment (displayValue, 1.0f);
        segment (0.0f, live);
    }
    else if (liveWraps && liveValue < 0.0f)
    {
        live = liveValue + 1.0f;
        segment (0.0f, displayValue);
        segment (live, 1.0f);
    }
    else
    {
        live = juce::jlimit (0.0f, 1.0f, liveValue);
        segment (displayValue, live);
    }

    g.setColour (juce::Colour (ControlColours::accentGreen));
    // Drawn even when the segments were too short, so a live value equal to the shown one still
    // has its dot.
    fillDot (g, k.pointAt (KnobGeometry::angleFor (live), k.radius), k.dotRadius);
}

void MiniKnob::paintSourceRing (juce::Graphics& g, const KnobGeometry& k, float valueAngle) const
{
    const auto disc = [&]
    {
        g.setColour (editorBgColour);
        fillDot (g, k.centre(), k.centreZoneRadius);
    };

    // The inner ring covers 0 to 2 pixels beyond the disc edge and the outer one 1 to 3, so they
    // overlap into a fading rim. The disc is then painted again to cover anything that reached
    // inside its edge.
    if (sourceColourCount == 1)
    {
        g.setColour (sourceColours[0].withAlpha (sourceRingInnerAlpha));
        strokeCircle (g, k.centre(), k.centreZoneRadius + sourceRingInnerGap, sourceRingThickness);
        g.setColour (sourceColours[0].withAlpha (sourceRingOuterAlpha));
        strokeCircle (g, k.centre(), k.centreZoneRadius + sourceRingOuterGap, sourceRingThickness);
        disc();
    }
    else if (sourceColourCount >= 2)
    {
        // The circle is shared out equally, so three colours get 120 degrees each. The first slice
        // starts at the pointer's angle, which makes the slices turn with the knob. Butt ends let
        // neighbours meet without running into each other.
        const auto count = std::min (sourceColourCount, maxSourceColours);
        const auto step = juce::MathConstants<float>::twoPi / (float) count;
        for (int i = 0; i < count; ++i)
        {
            const auto from = valueAngle + (float) i * step;
            g.setColour (sourceColours[(size_t) i].withAlpha (sourceRingInnerAlpha));
            strokeArc (g, k.centre(), k.centreZoneRadius + sourceRingInnerGap, from, from + step, sourceRingThickness,
                       juce::PathStrokeType::butt);
            g.setColour (sourceColours[(size_t) i].withAlpha (sourceRingOuterAlpha));
            strokeArc (g, k.centre(), k.centreZoneRadius + sourceRingOuterGap, from, from + step, sourceRingThickness,
                       juce::PathStrokeType::butt);
        }
        disc();
    }

    g.setColour (juce::Colour (ControlColours::discOutline));
    strokeCircle (g, k.centre(), k.centreZoneRadius, discOutlineThickness);
}

void MiniKnob::paintStrip (juce::Graphics& g, const KnobGeometry& k) const
{
    const auto strip = drawnStripHeight();
    if (strip <= 0)
        return;

    // The top is cut to a whole pixel, which keeps the edge of the strip sharp when the dial
    // height is fractional.
    const juce::Rectangle<float> area { (float) stripInset, (float) (int) k.dialHeight,
                                        (float) (getWidth() - 2 * stripInset), (float) strip };
    g.setColour (stripColour);
    g.fillRect (area);
    // The dimming goes over the strip's colour but under the name, so the text keeps its full
    // strength.
    if (stripDimmed)
    {
        g.setColour (juce::Colour (ControlColours::stripDim));
        g.fillRect (area);
    }

    g.setColour (stripTextColour);
    g.setFont (ControlFont::plain (stripFontFactor * (float) strip));
    g.drawText (name, area, juce::Justification::centred, true);
}

void MiniKnob::paint (juce::Graphics& g)
{
    const auto k = geometry();
    const auto centre = k.centre();
    const auto valueAngle = KnobGeometry::angleFor (displayValue);
    const auto t = KnobGeometry::trackThickness;

    // Rings 0 and 1 go under the track, which covers them where they touch; the others go on top
    // of it and are drawn only if they fit.
    paintModRing (g, k, 0, valueAngle);
    paintModRing (g, k, 1, valueAngle);

    g.setColour (editorBgColour);
    strokeArc (g, centre, k.radius, KnobGeometry::startAngle, KnobGeometry::startAngle + KnobGeometry::sweepAngle, t);

    for (int ring = 2; ring < numModArcs; ++ring)
        if (ringFits (k, ring))
            paintModRing (g, k, ring, valueAngle);

    const auto arcFrom = bipolar ? KnobGeometry::twelveOClock : KnobGeometry::startAngle;
    // A bipolar arc grows from twelve o'clock to either side, a plain one from the start of the
    // sweep in one direction only.
    if (std::abs (valueAngle - arcFrom) > minValueArcSpan && (bipolar || valueAngle > arcFrom))
    {
        const auto from = std::min (arcFrom, valueAngle);
        const auto to = std::max (arcFrom, valueAngle);
        // The glow is wider and goes first, so that it shows as a soft edge around the value line.
        // The line brightens with the value, by 0.15 at 0.5 and 0.3 at 1.
        g.setColour (stripColour.brighter (glowBrightness).withAlpha (glowAlpha));
        strokeArc (g, centre, k.radius, from, to, t + glowExtraThickness);
        g.setColour (stripColour.brighter (valueBrightnessPerValue * displayValue));
        strokeArc (g, centre, k.radius, from, to, t);
    }

    paintLiveValue (g, k);
    assignVisual.paint (g, k.centreX, k.centreY, k.radius, t, KnobGeometry::startAngle, KnobGeometry::sweepAngle);

    // The thumb comes after the value, live and assignment arcs so that none of them hides it.
    g.setColour (juce::Colour (ControlColours::thumb));
    fillDot (g, k.pointAt (valueAngle, k.radius), k.dotRadius);

    g.setColour (editorBgColour);
    fillDot (g, centre, k.centreZoneRadius);
    paintSourceRing (g, k, valueAngle);

    // Must follow paintSourceRing, which may paint the disc again and would wipe the pointer out.
    // With a disc radius of 10 the line runs from 3 to 9.
    g.setColour (juce::Colour (ControlColours::pointer));
    g.drawLine ({ k.pointAt (valueAngle, pointerFrom * k.centreZoneRadius),
                  k.pointAt (valueAngle, pointerTo * k.centreZoneRadius) },
                pointerThickness);

    paintStrip (g, k);

    // Last of all, so the hover circles lie over the disc's outline and the track, whose radii
    // they share.
    if (hovered)
    {
        g.setColour (juce::Colours::white);
        strokeCircle (g, centre, k.centreZoneRadius, hoverThickness);
        strokeCircle (g, centre, k.radius, hoverThickness);
    }
}
