/*
 * Paints the waveform screen: background, guides, traces, magnets, markers and an overlay, each
 * covering what came before. One paint first brings the paused snapshot up to date, then resolves
 * the view into a TraceView that the trace and guide code shares. Traces become paths with one
 * point per pixel column, and the zoomed looks come from stroking the same path again under
 * different clips. Magnets take their geometry from the WaveformView functions instead, using
 * either live records or the paused snapshot. With fewer than two main samples, only the
 * background, a midline and the overlay are drawn.
 */
#include "editor/WaveformScreen.h"
#include "controls/ControlFont.h"
#include "controls/MagnetNumberButton.h"
#include "editor/MagnetColours.h"
#include "engine/MagnetData.h"
#include "processor/DebugLog.h"
#include "engine/Wrap.h"

#include <chrono>
#include <cmath>

namespace
{
constexpr float screenCornerRadius = 6.0f;
constexpr float traceStroke = 1.5f;
constexpr float guideAlpha = 0.35f;
constexpr float contextEdge = 0.0001f;          // a context span this narrow reads the buffer's first sample
constexpr float focusRowsShare = 0.3f;          // the focus rectangle keeps at least this share of the height per side
constexpr float focusRowsAmplitude = 0.5f;

constexpr float selectedBrighter = 0.4f;
constexpr float fieldAlpha = 0.25f;
constexpr float selectedFieldAlpha = 0.35f;
constexpr float outlineAlpha = 0.3f;
constexpr float outlineStroke = 3.0f;
constexpr float ringStroke = 1.5f;
constexpr float minimumFieldPx = 9.0f;
constexpr float minimumRadius = 0.0001f;
constexpr float nucleusMinimum = 3.5f;
constexpr float nucleusScale = 6.0f;
constexpr float signAlpha = 0.95f;
constexpr float signShare = 0.63f;
constexpr float signStroke = 1.5f;
constexpr float movingVelocity = 0.0001f;
constexpr float phaseDash[] = { 4.0f, 7.0f };

constexpr float bandHeightShare = 0.25f;
constexpr float bandAlpha = 0.15f;
constexpr float bandTextAlpha = 0.8f;
constexpr float bandFontShare = 0.45f;
constexpr float badgeWidthShare = 0.06f;
constexpr float badgeHeightShare = 0.08f;
constexpr float badgeInset = 4.0f;
constexpr float badgeCorner = 3.0f;
constexpr float badgeAlpha = 0.1f;
constexpr float badgeTextAlpha = 0.5f;
constexpr float badgeFontShare = 0.6f;

constexpr int logEveryPaints = 48;
constexpr int loggedSamples = 64;


// Draws with the clip narrowed to r; the previous clip comes back afterwards.
template <typename Draw>
void clipped (juce::Graphics& g, juce::Rectangle<float> r, Draw&& draw)
{
    // The clip is rounded outwards to whole pixels, so a fractional edge keeps its last row or
    // column; two clips that meet at such an edge can both cover the shared pixels, and the later
    // stroke shows there.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (r.getSmallestIntegerContainer());
    draw();
}

void stroke (juce::Graphics& g, const juce::Path& path, juce::Colour colour)
{
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (traceStroke));
}

void horizontalLine (juce::Graphics& g, float y, float left, float right)
{
    g.drawLine (left, y, right, y, 1.0f);
}

void verticalLine (juce::Graphics& g, float x, float top, float bottom)
{
    g.drawLine (x, top, x, bottom, 1.0f);
}
} // namespace

// The view values the trace is drawn with, resolved once per paint.
struct WaveformScreen::TraceView
{
    WaveformView::PlotArea area;
    WaveformView::View live;
    float zoomY = 0.0f;          // the block value, not the raw parameter
    float g = 1.0f;              // 10^zoomY
    float centreY = 0.0f;        // smoothed
    // True only for zooming in; zooming out is recognised separately by a value below the negative
    // threshold.
    bool zoomXOn = false, zoomYOn = false;
    // Order is lo, hi, a, b: lo and hi are fractions of the cycle, a and b the fractions of the
    // screen they are drawn at. The default covers everything, so code that reads the window
    // without zoom still gets the full width.
    WaveformView::FocusWindow window { 0.0f, 1.0f, 0.0f, 1.0f };

    float columnX (float fraction) const noexcept { return area.left + area.width * fraction; }
    juce::Rectangle<float> focusColumns() const noexcept
    {
        return zoomXOn ? juce::Rectangle<float>::leftTopRightBottom (columnX (window.a), area.top, columnX (window.b),
                                                                     area.top + area.height)
                       : juce::Rectangle<float> (area.left, area.top, area.width, area.height);
    }
    float bandTop() const noexcept { return area.mid() - WaveformView::bandShare * area.half(); }
    float bandBottom() const noexcept { return area.mid() + WaveformView::bandShare * area.half(); }

    // Turns an amplitude into a pixel row, with +1 at the top. A strong zoom in goes through the
    // band mapping, zooming out scales by g, and a zoom in still below minimumBandZoom draws
    // unscaled. With zoomY at -1, g is 0.1, so a full-scale sample sits a tenth of the half height
    // above the middle.
    float rowOf (float v) const noexcept
    {
        if (zoomYOn && g >= WaveformView::minimumBandZoom)
            return WaveformView::bandToScreenY (v, zoomY, area);
        const float scaled = zoomY < -WaveformView::offThreshold ? g * v : v;
        const float mid = area.mid(), half = area.half();
        return juce::jlimit (mid - half, mid + half, mid - half * scaled);
    }
};

// Reads the samples at fraction t by linear interpolation, with t limited to 0..1. With n = 5 and
// t = 0.6 the position is 2.4, so the result is sample 2 plus 0.4 of the step to sample 3. No
// samples read as silence.
float WaveformScreen::sampleAt (const float* samples, int n, float t) noexcept
{
    if (n < 1)
        return 0.0f;
    const float position = juce::jlimit (0.0f, 1.0f, t) * (float) (n - 1);
    const int i = (int) position;
    // At t = 1 there is no following sample to blend with; returning here keeps samples[i + 1]
    // inside the buffer, also when n is 1.
    if (i >= n - 1)
        return samples[n - 1];
    const float f = position - (float) i;
    return samples[i] + f * (samples[i + 1] - samples[i]);
}

// A magnet with its own colours blends between those two; otherwise both ends come from the global
// pair. Polarity is passed in rather than read from the record, so a paused magnet can be coloured
// by its snapshot.
juce::Colour WaveformScreen::magnetColour (const MagnetData& record, float polarity) noexcept
{
    const bool own = record.ownColours.load();
    return MagnetColours::polarity (polarity, own ? juce::Colour (record.colourLow.load()) : MagnetNumberButton::globalBlue,
                                    own ? juce::Colour (record.colourHigh.load()) : MagnetNumberButton::globalRed);
}

WaveformScreen::TraceView WaveformScreen::traceView() const
{
    TraceView v;
    v.area = plotArea();
    v.live = liveView();
    // The paused snapshot holds its view at phase zero as well, so traces and magnets stay aligned
    // while paused.
    if (paused())
        v.live.phase = 0.0f;
    // A source that is not wired up counts as zero, which means no zoom and no centre shift.
    v.zoomY = viewSources.zoomY != nullptr ? viewSources.zoomY->load() : 0.0f;
    v.g = std::pow (10.0f, v.zoomY);
    v.centreY = viewSources.centreY != nullptr ? viewSources.centreY->load() : 0.0f;
    v.zoomXOn = v.live.zoomX > WaveformView::offThreshold;
    v.zoomYOn = v.zoomY > WaveformView::offThreshold;
    if (v.zoomXOn)
        v.window = WaveformView::FocusWindow::of (WaveformView::zoomFactorX (v.live.zoomX));
    return v;
}

// Copies the magnets and the view once per pause. The first paint while paused takes the copy,
// later paints keep it, and the first paint after resuming drops it so that the next pause starts
// afresh. paint() calls this before drawing any magnet, since paintMagnet may read the copy.
void WaveformScreen::takePausedSnapshot (const WaveformView::View& live)
{
    if (! paused())
    {
        pausedSnapshotValid = false;
        return;
    }
    // Without magnets the snapshot stays invalid, so a later paint in the same pause tries again.
    if (pausedSnapshotValid || magnets == nullptr)
        return;

    // The loop stops at numMagnetSlots even when more magnets are wired up, because the snapshot
    // is indexed by the same number; paintMagnets uses the same limit.
    for (int i = 0; i < juce::jmin (magnetCount, numMagnetSlots); ++i)
    {
        const auto& record = magnets[i];
        pausedMagnets[(size_t) i] = { record.x.load(), record.y.load(), record.radius.load(), record.polarity.load() };
    }
    pausedView = live;
    pausedView.phase = 0.0f;
    // Magnet centre and magnet zoom are read from their sources here and replace whatever the live
    // view carried for them.
    pausedView.magCentre = viewSources.magCentre != nullptr ? viewSources.magCentre->load() : 0.0f;
    pausedView.magZoom = viewSources.magZoom != nullptr ? viewSources.magZoom->load() : 0.0f;
    pausedSnapshotValid = true;
}

//==============================================================================
void WaveformScreen::paint (juce::Graphics& g)
{
    const auto started = std::chrono::steady_clock::now();
    takePausedSnapshot (liveView());
    const auto view = traceView();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (juce::Colour (backgroundColour));
    g.fillRoundedRectangle (bounds, screenCornerRadius);

    // A line needs two points. The overlay is still drawn so that a frozen or paused screen says
    // so even when empty, and the paint time keeps the value of the last full paint.
    if (mainTrace.count < 2)
    {
        g.setColour (juce::Colour (emptyMidlineColour));
        horizontalLine (g, bounds.getCentreY(), bounds.getX(), bounds.getRight());
        paintOverlay (g, view.area);
        return;
    }

    paintGuides (g, view);
    // One drawable group trace is enough for the group display; with neither, the ordinary traces
    // are shown even though the switch is on.
    const bool groups = groupDisplayOn != nullptr && groupDisplayOn->load()
                        && (group0Trace.count >= 2 || group1Trace.count >= 2);
    if (groups)
        paintGroupTraces (g, view);
    else
        paintTraces (g, view);

    if (view.zoomXOn)
    {
        g.setColour (juce::Colours::white);
        verticalLine (g, view.columnX (view.window.a), view.area.top, view.area.top + view.area.height);
        verticalLine (g, view.columnX (view.window.b), view.area.top, view.area.top + view.area.height);
    }

    paintMagnets (g, view.area);
    paintMarkers (g, view);
    paintOverlay (g, view.area);

    // Half a pixel inwards puts the one-pixel stroke wholly inside the bounds; on the edge itself,
    // half of it would be cut off.
    g.setColour (juce::Colour (borderColour));
    g.drawRoundedRectangle (bounds.reduced (0.5f), screenCornerRadius, 1.0f);

    logDrawing (view.area);
    paintTimeUs = std::chrono::duration<float, std::micro> (std::chrono::steady_clock::now() - started).count();
}

void WaveformScreen::paintGuides (juce::Graphics& g, const TraceView& v) const
{
    const auto& a = v.area;
    const float right = a.left + a.width, bottom = a.top + a.height;
    if (WaveformView::isOn (v.centreY))
    {
        g.setColour (juce::Colour (guideColour).withAlpha (guideAlpha));
        horizontalLine (g, a.mid() - v.g * v.centreY * a.half(), a.left, right);
    }

    g.setColour (juce::Colours::white);
    // Zoomed out, two lines show where amplitudes +1 and -1 now land, using the same g as rowOf,
    // so the trace stays between them.
    if (v.zoomY < -WaveformView::offThreshold)
    {
        horizontalLine (g, a.mid() - a.half() * v.g, a.left, right);
        horizontalLine (g, a.mid() + a.half() * v.g, a.left, right);
    }
    // The same idea sideways: a zoom X of -0.5 gives a factor of 0.25, so the cycle's ends are
    // marked at 0.375 and 0.625 of the width.
    if (v.live.zoomX < -WaveformView::offThreshold)
    {
        const float z = WaveformView::zoomFactorX (v.live.zoomX);
        verticalLine (g, v.columnX (0.5f - 0.5f * z), a.top, bottom);
        verticalLine (g, v.columnX (0.5f + 0.5f * z), a.top, bottom);
    }
}

// Walks the plot's pixel columns, picks a sample for each and adds one point to path. While zoomed
// in vertically it also fills band, the same trace with its amplitude held within 1/g. The context
// trace supplies the columns outside the focus window; when it is null, the trace itself does.
// Both paths come back empty for a trace of fewer than two samples, and callers test for that.
void WaveformScreen::buildTracePaths (const Trace& trace, const Trace* context, const TraceView& v, juce::Path& path,
                                      juce::Path& band) const
{
    path.clear();
    band.clear();
    if (trace.count < 2)
        return;

    const auto& w = v.window;
    const Trace& outside = context != nullptr ? *context : trace;
    const float bandLimit = 1.0f / v.g;
    const int columns = (int) std::floor (v.area.width);
    // Dividing by width minus one lets the last column reach t = 1: with a width of 400, column
    // 399 reads the final sample. The lower limit of 1 avoids dividing by zero in a plot one pixel
    // wide.
    const float lastColumn = juce::jmax (v.area.width - 1.0f, 1.0f);
    bool penDown = false;

    for (int c = 0; c < columns; ++c)
    {
        const float x = v.area.left + (float) c;
        const float t = (float) c / lastColumn;
        float value = 0.0f;
        if (! v.zoomXOn)
        {
            value = sampleAt (trace.samples.data(), trace.count, t);
        }
        else if (t >= w.a && t <= w.b)
        {
            // Inside the window the trace is read from end to end, so its first sample lands on a
            // and its last on b.
            value = sampleAt (trace.samples.data(), trace.count, (t - w.a) / (w.b - w.a));
        }
        else
        {
            // No context to draw: lifting the pen leaves a gap, and the next drawable column
            // begins a new sub-path instead of a line across it.
            if (outside.count < 2)
            {
                penDown = false;
                continue;
            }
            // Outside the window the position is a fraction of the whole cycle, with 0..lo spread
            // over 0..a and hi..1 over b..1. At a factor of 4 the window is 0.375..0.625 drawn at
            // 0.2..0.8, so t = 0.1 reads 0.1875 and t = 0.9 reads 0.8125. The edge tests keep both
            // divisors away from zero.
            const float at = t < w.a ? (w.a <= contextEdge ? 0.0f : w.lo * t / w.a)
                                     : w.hi + (1.0f - w.hi) * (t - w.b) / juce::jmax (1.0f - w.b, contextEdge);
            value = sampleAt (outside.samples.data(), outside.count, at);
        }

        const float y = v.rowOf (value);
        // Excursions beyond 1/g are held at the limit, so under band zoom this path runs along the
        // band's edge where the trace leaves it.
        const float by = v.rowOf (juce::jlimit (-bandLimit, bandLimit, value));
        if (! penDown)
        {
            path.startNewSubPath (x, y);
            if (v.zoomYOn)
                band.startNewSubPath (x, by);
            penDown = true;
            continue;
        }
        path.lineTo (x, y);
        if (v.zoomYOn)
            band.lineTo (x, by);
    }
}

void WaveformScreen::paintTraces (juce::Graphics& g, const TraceView& v)
{
    buildTracePaths (mainTrace, &secondTrace, v, mainPath, mainBand);
    if (mainPath.isEmpty())
        return;
    // Without zooming in there is no focus to set apart, so one stroke is enough.
    if (! v.zoomXOn && ! v.zoomYOn)
    {
        stroke (g, mainPath, traceColour);
        return;
    }

    const auto& a = v.area;
    const auto columns = v.focusColumns();
    // From here the same path is stroked repeatedly under narrower clips, and the order matters:
    // context colour everywhere, band colour in the focus columns, trace colour in the focus rows,
    // then the parts beyond the band, and the band path last.
    stroke (g, mainPath, juce::Colour (contextTraceColour));
    if (v.zoomYOn)
        clipped (g, columns, [&] { stroke (g, mainPath, juce::Colour (bandTraceColour)); });

    auto focus = columns;
    if (v.zoomYOn)
    {
        // Rows kept on each side of the middle: half the height divided by g, but never less than
        // 0.3 of the height. At g = 1.25 that is 0.4 of the height, at g = 10 it is 0.3.
        const float reach = a.height * juce::jmax (focusRowsShare, focusRowsAmplitude / v.g);
        focus = columns.withTop (a.mid() - reach).withBottom (a.mid() + reach);
    }
    clipped (g, focus, [&] { stroke (g, mainPath, traceColour); });

    if (! v.zoomYOn || mainBand.isEmpty())
        return;
    g.setColour (juce::Colours::white);
    horizontalLine (g, v.bandTop(), a.left, a.left + a.width);
    horizontalLine (g, v.bandBottom(), a.left, a.left + a.width);
    clipped (g, columns.withBottom (v.bandTop()), [&] { stroke (g, mainPath, juce::Colour (outOfBandColour)); });
    clipped (g, columns.withTop (v.bandBottom()), [&] { stroke (g, mainPath, juce::Colour (outOfBandColour)); });
    clipped (g, columns, [&] { stroke (g, mainBand, traceColour); });
}

// Draws group 0, group 1 and the main trace in that order, so the main trace ends up on top. No
// context trace is passed, so each one fills the columns outside the window from its own samples.
void WaveformScreen::paintGroupTraces (juce::Graphics& g, const TraceView& v)
{
    buildTracePaths (group0Trace, nullptr, v, group0Path, group0Band);
    buildTracePaths (group1Trace, nullptr, v, group1Path, group1Band);
    buildTracePaths (mainTrace, nullptr, v, mainPath, mainBand);

    const auto columns = v.focusColumns();
    // The layers point at member paths that were rebuilt just above, so the paths must not be
    // rebuilt again until both loops are done.
    const struct { const juce::Path* path; const juce::Path* band; juce::Colour colour; } layers[] = {
        { &group0Path, &group0Band, group0Colour },
        { &group1Path, &group1Band, group1Colour },
        { &mainPath, &mainBand, traceColour },
    };

    for (const auto& layer : layers)
    {
        const auto& path = *layer.path;
        if (path.isEmpty())
            continue;
        if (v.zoomXOn)
            stroke (g, path, juce::Colour (contextTraceColour));
        if (! v.zoomYOn)
        {
            clipped (g, columns, [&] { stroke (g, path, layer.colour); });
            continue;
        }
        // Three strips split the focus columns at the band's edges: above and below take the
        // out-of-band colour, and only the middle takes the layer's own.
        clipped (g, columns.withBottom (v.bandTop()), [&] { stroke (g, path, juce::Colour (outOfBandColour)); });
        clipped (g, columns.withTop (v.bandBottom()), [&] { stroke (g, path, juce::Colour (outOfBandColour)); });
        clipped (g, columns.withTop (v.bandTop()).withBottom (v.bandBottom()), [&] { stroke (g, path, layer.colour); });
    }

    if (! v.zoomYOn)
        return;
    g.setColour (juce::Colours::white);
    horizontalLine (g, v.bandTop(), v.area.left, v.area.left + v.area.width);
    horizontalLine (g, v.bandBottom(), v.area.left, v.area.left + v.area.width);
    // A second loop, so that every band path lies above all the layers and the white band lines;
    // inside the first loop, a later layer would cover an earlier one's band.
    for (const auto& layer : layers)
        if (! layer.band->isEmpty())
            clipped (g, columns, [&] { stroke (g, *layer.band, layer.colour); });
}

//==============================================================================
void WaveformScreen::paintMagnets (juce::Graphics& g, const WaveformView::PlotArea& area) const
{
    if (magnets == nullptr)
        return;
    // One view is fetched for the whole pass, so the magnets are all placed by the same values.
    const auto view = currentView();
    for (int i = 0; i < juce::jmin (magnetCount, numMagnetSlots); ++i)
        if (magnets[i].exists.load())
            paintMagnet (g, i, view, area);
}

// Draws one magnet and its wrapped copies: a field, a ring, a nucleus and a polarity sign.
// Position, radius and polarity come from the snapshot while the paused view is shown; group, mute
// and colour settings are read live. Each side's reach is measured separately, because the lens
// and centre X can stretch the two sides differently.
void WaveformScreen::paintMagnet (juce::Graphics& g, int i, const WaveformView::View& view,
                                  const WaveformView::PlotArea& area) const
{
    const auto& record = magnets[i];
    const bool asPaused = showsPausedView();
    const auto& still = pausedMagnets[(size_t) i];
    const float x = asPaused ? still.x : record.x.load();
    float r = asPaused ? still.radius : record.radius.load();
    const float p = asPaused ? still.polarity : record.polarity.load();

    auto centre = magnetToScreen (i);
    // b follows the magnet through centre, magnet zoom and phase, in the order bufferToFractionX
    // applies them, because radiusEdgeToScreenX expects a position that already has these. The
    // radius grows with magnet zoom only.
    float b = WaveformView::magnetCentreOffset (x, view.magCentre);
    if (WaveformView::isOn (view.magZoom))
    {
        const float s = WaveformView::magnetZoomScale (view.magZoom);
        b = 0.5f + s * (b - 0.5f);
        r *= s;
    }
    if (WaveformView::isOn (view.phase))
        b = wrapUnit (b - view.phase);
    const bool zoomedIn = view.zoomX > WaveformView::offThreshold;
    // Zoomed in, the forward mapping leaves out the lens and centre X while the radius edges
    // include them. Taking the centre from the edge mapping keeps the nucleus inside its own ring.
    if (zoomedIn)
        centre.x = WaveformView::radiusEdgeToScreenX (b, view, area);

    const bool selected = i == selectedMagnet || multiSelected[(size_t) i];
    const auto polarity = magnetColour (record, p);
    const auto field = selected ? polarity.brighter (selectedBrighter) : polarity;
    const int group = record.group.load();
    const auto nucleusColour = group == 0 ? group0Colour : group == 1 ? group1Colour : polarity;
    const auto ringColour = record.muted.load() ? juce::Colour (mutedRingColour) : field;
    const bool outline = outlineMagnets != nullptr && outlineMagnets->load();

    const float zf = WaveformView::zoomFactorX (view.zoomX);
    const float gy = WaveformView::zoomFactorY (view.zoomY);
    // Distance between sideways copies, in plot widths. Zoomed out it equals the zoom factor, so
    // copies sit one shrunken cycle apart; zoomed in it stays 1 until the factor reaches
    // minimumBandZoom and grows from there.
    const float k = ! zoomedIn ? zf : zf >= WaveformView::minimumBandZoom ? zf / WaveformView::minimumBandZoom : 1.0f;
    const bool horizontalCopies = ! zoomedIn || record.openLR.load();
    const bool verticalCopies = record.openDU.load();

    auto clip = juce::Rectangle<float> (area.left, area.top, area.width, area.height);
    // Zoomed out, drawing is held to the strip the cycle occupies: k = 0.25 leaves 0.375 to 0.625
    // of the width, and the copies show only where a field wraps over the strip's edge.
    if (zf < WaveformView::minimumBandZoom)
        clip = clip.withLeft (area.left + area.width * (0.5f - 0.5f * k)).withRight (area.left + area.width * (0.5f + 0.5f * k));
    if (verticalCopies)
        clip = clip.withTop (area.mid() - 0.5f * gy * area.height).withBottom (area.mid() + 0.5f * gy * area.height);

    const int horizontalCount = horizontalCopies ? 3 : 1;
    const int verticalCount = verticalCopies ? 3 : 1;
    // Shared by rows and columns: the first entry is the magnet itself, so a count of 1 draws no
    // copies.
    constexpr float copySign[] = { 0.0f, -1.0f, 1.0f };

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (clip.getSmallestIntegerContainer());

    for (int row = 0; row < verticalCount; ++row)
        for (int column = 0; column < horizontalCount; ++column)
        {
            const float offset = copySign[column];
            const juce::Point<float> c { centre.x + offset * k * area.width, centre.y + copySign[row] * gy * area.height };

            float left = c.x - WaveformView::radiusEdgeToScreenX (b - r + offset, view, area);
            float right = WaveformView::radiusEdgeToScreenX (b + r + offset, view, area) - c.x;
            // A negative reach means an edge was mapped to the wrong side of the centre; both
            // sides then fall back to the plain scaled radius.
            if (juce::jmin (left, right) < 0.0f)
                left = right = k * r * area.width;
            const float reach = juce::jmax (left, right);
            // Small fields are enlarged until the longer side reaches 9 pixels, keeping their
            // proportions: 3 and 6 become 4.5 and 9. When both are zero there is no proportion to
            // keep, so each side becomes 9.
            if (reach < minimumFieldPx)
            {
                const float scale = reach > 0.0f ? minimumFieldPx / reach : 1.0f;
                left = reach > 0.0f ? left * scale : minimumFieldPx;
                right = reach > 0.0f ? right * scale : minimumFieldPx;
            }
            // The height follows the longer side, so 4.5 and 9 give an ellipse 13.5 wide and 18
            // tall, and its middle can lie beside the nucleus.
            const float radiusPx = juce::jmax (left, right);
            const auto ellipse = juce::Rectangle<float>::leftTopRightBottom (c.x - left, c.y - radiusPx, c.x + right,
                                                                             c.y + radiusPx);
            if (! ellipse.intersects (clip))
                continue;

            if (! outline)
            {
                g.setColour (field.withAlpha (selected ? selectedFieldAlpha : fieldAlpha));
                g.fillEllipse (ellipse);
            }
            else if (selected)
            {
                g.setColour (juce::Colours::white.withAlpha (outlineAlpha));
                g.drawEllipse (ellipse, outlineStroke);
            }
            g.setColour (ringColour);
            g.drawEllipse (ellipse, ringStroke);

            // Drawn width compared with the radius's unstretched width: 160 pixels for a radius of
            // 0.1 in a 400 pixel plot is 2. A radius near zero would divide by almost nothing, so
            // it counts as 1.
            const float magnification = r <= minimumRadius ? 1.0f : (left + right) / (2.0f * r * area.width);
            const float nucleus = juce::jmax (nucleusMinimum, nucleusScale * juce::jmin (magnification, k));
            g.setColour (nucleusColour);
            g.fillEllipse (juce::Rectangle<float> (2.0f * nucleus, 2.0f * nucleus).withCentre (c));

            const float arm = signShare * nucleus;
            g.setColour (juce::Colours::white.withAlpha (signAlpha));
            g.drawLine (c.x - arm, c.y, c.x + arm, c.y, signStroke);
            // The horizontal bar is already drawn; adding the upright makes a plus for polarities
            // up to and including 0.5, and a minus remains above that.
            if (p <= 0.5f)
                g.drawLine (c.x, c.y - arm, c.x, c.y + arm, signStroke);
        }
}

//==============================================================================
void WaveformScreen::paintMarkers (juce::Graphics& g, const TraceView& v) const
{
    const auto& a = v.area;
    const float bottom = a.top + a.height;
    if (WaveformView::isOn (v.live.centreX))
    {
        // Centre X runs from -1 to 1, so 0.5 becomes 0.75 of the cycle. Zoomed in, that share is
        // taken within the window: between 0.2 and 0.8 it lands at 0.65.
        const float c = 0.5f + 0.5f * v.live.centreX;
        g.setColour (juce::Colour (guideColour).withAlpha (guideAlpha));
        verticalLine (g, v.columnX (v.zoomXOn ? v.window.a + (v.window.b - v.window.a) * c : c), a.top, bottom);
    }

    if (! WaveformView::isOn (v.live.phase) || magnets == nullptr)
        return;
    bool moving = false;
    for (int i = 0; i < magnetCount; ++i)
    {
        const auto& m = magnets[i];
        if (! m.exists.load())
            continue;
        // A single existing magnet with openLR suppresses the phase marker, so the loop has to see
        // every magnet before movement counts.
        if (m.openLR.load())
            return;
        moving = moving || std::abs (m.velX.load()) > movingVelocity || std::abs (m.velY.load()) > movingVelocity;
    }
    if (! moving)
        return;
    // Marks the seam where the turned cycle starts over: a phase of 0.25 puts it at 0.75 of the
    // width.
    const float x = v.columnX (wrapUnit (1.0f - v.live.phase));
    g.setColour (juce::Colour (contextTraceColour));
    g.drawDashedLine ({ x, a.top, x, bottom }, phaseDash, (int) std::size (phaseDash));
}

void WaveformScreen::paintOverlay (juce::Graphics& g, const WaveformView::PlotArea& a) const
{
    // Frozen takes precedence in the text when both states hold.
    if (frozen || paused())
    {
        const float h = bandHeightShare * a.height;
        const auto band = juce::Rectangle<float> (a.left, a.mid() - 0.5f * h, a.width, h);
        g.setColour (juce::Colours::white.withAlpha (bandAlpha));
        g.fillRect (band);
        g.setColour (juce::Colours::white.withAlpha (bandTextAlpha));
        g.setFont (ControlFont::bold (bandFontShare * h));
        g.drawText (frozen ? "Frozen" : "Paused", band, juce::Justification::centred, false);
    }

    // The sample count is tested again because paint() also calls this for an empty screen, which
    // shows no badge.
    if (mainTrace.count < 2 || looperPlaying == nullptr || ! looperPlaying->load())
        return;
    const float w = badgeWidthShare * a.width, h = badgeHeightShare * a.height;
    const auto badge = juce::Rectangle<float> (a.left + a.width - badgeInset - w, a.top + badgeInset, w, h);
    g.setColour (juce::Colours::white.withAlpha (badgeAlpha));
    g.fillRoundedRectangle (badge, badgeCorner);
    g.setColour (juce::Colours::white.withAlpha (badgeTextAlpha));
    g.setFont (ControlFont::plain (badgeFontShare * h));
    g.drawText ("PLAY", badge, juce::Justification::centred, false);
}

void WaveformScreen::logDrawing (const WaveformView::PlotArea& area) const
{
    // Logs on paints 1, 49, 97 and so on. Only full paints get here, so the main trace has at
    // least two samples and indexing it below is valid.
    if (++paintCount % logEveryPaints != 1)
        return;

    // Finds the largest absolute sample; the strict comparison keeps the first of several equal
    // peaks.
    int peak = 0;
    for (int i = 1; i < mainTrace.count; ++i)
        if (std::abs (mainTrace.samples[(size_t) i]) > std::abs (mainTrace.samples[(size_t) peak]))
            peak = i;
    const float peakFraction = (float) peak / (float) juce::jmax (mainTrace.count - 1, 1);

    if (DebugLog::wants ("drag"))
        DebugLog::log ("drag", "PAINT peakAt=" + juce::String (peakFraction, 4) + " peak="
                                   + juce::String (mainTrace.samples[(size_t) peak], 4) + " zoomY="
                                   + juce::String (viewSources.zoomY != nullptr ? viewSources.zoomY->load() : 0.0f, 4));

    if (DebugLog::wants ("wf"))
    {
        juce::String line ("WF first=");
        for (int i = 0; i < juce::jmin (loggedSamples, mainTrace.count); ++i)
            line << juce::String (mainTrace.samples[(size_t) i], 3) << " ";
        DebugLog::log ("wf", line);
        // Samples the trace at the stored magnet x, before any view offset, phase or zoom.
        for (int m = 0; magnets != nullptr && m < magnetCount; ++m)
            if (magnets[m].exists.load())
                DebugLog::log ("wf", "DISPLAY mag[" + juce::String (m) + "] wfAtMagnet="
                                         + juce::String (sampleAt (mainTrace.samples.data(), mainTrace.count,
                                                                   magnets[m].x.load()), 4));
    }

    if (DebugLog::wants ("magvis") && magnets != nullptr)
        for (int m = 0; m < magnetCount; ++m)
            if (magnets[m].exists.load())
                DebugLog::log ("magvis", "MAG[" + juce::String (m) + "] nucleusX="
                                             + juce::String (magnetToScreen (m).x, 1) + " peakX="
                                             + juce::String (area.left + peakFraction * area.width, 1));
}
