/*
 * Converts between buffer coordinates, where both axes run 0..1 and y = 0 is the top, and screen
 * pixels, and finds the magnet or radius ring under a pointer. Drawing applies magnet centre,
 * magnet zoom and phase first, and the view's lens, centre X and zoom after them; the way back for
 * spawning and dragging undoes the phase and the magnet offsets last. Zooming in sideways gives a
 * middle part of the cycle most of the screen and squeezes the rest into the sides. Nothing is
 * stored here: each call works from the View and PlotArea it is given, so a change to a forward
 * mapping needs the matching change in its inverse and in the hit tests.
 */
#include "editor/WaveformView.h"
#include "engine/MagnetData.h"
#include "engine/Wrap.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr float lensFloor = 1.0e-7f;
constexpr float lensCeiling = 0.99999988f;
constexpr float lensBase = 5.0f;
constexpr float centreEdge = 0.0001f;           // a centre this close to either side maps straight
constexpr float windowEdge = 0.0001f;
constexpr float minimumWindow = 1.0e-6f;
constexpr float lensBlendShare = 0.05f;         // the lens eases back to straight over this share of each end
constexpr float focusLeft = 0.2f;               // the zoomed-in window fills at least this span of the screen
constexpr float focusRight = 0.8f;
constexpr float radiusEdgeCentreScale = 0.98f;
constexpr float centreYLimit = 0.999f;
constexpr float zoomXOctaves = 4.0f;
constexpr float magZoomSpread = 2.0f;
constexpr float magZoomSqueeze = 9.0f;
constexpr float minimumDivisor = 1.0e-6f;
constexpr float noHit = 999999.0f;
constexpr int maxCandidates = 9;

float clamp01 (float v) noexcept { return juce::jlimit (0.0f, 1.0f, v); }

// Turns a centre of -1..1 into a fraction: -1 gives 0, 0 gives 0.5, and 1 gives 1.
float centreFraction (float centre) noexcept
{
    return juce::jlimit (-1.0f, 1.0f, centre) * 0.5f + 0.5f;
}

bool zoomedIn (float zoomX) noexcept { return zoomX > WaveformView::offThreshold; }
bool zoomedOut (float zoomX) noexcept { return zoomX < -WaveformView::offThreshold; }

// Vertical band of a zoom Y above minimumBandZoom: inverse amplitude and the band's edges.
struct Band
{
    // t2 and b2 are the band's upper and lower rows, top and bottom those of the whole plot.
    float inv, t2, b2, top, bottom;

    // The same condition decides the band mapping when drawing (bufferToScreenY); if the two
    // differed, a pointer would no longer match what is under it.
    static bool applies (float zoomY) noexcept
    {
        return zoomY > WaveformView::offThreshold && std::pow (10.0f, zoomY) >= WaveformView::minimumBandZoom;
    }

    static Band of (float zoomY, const WaveformView::PlotArea& area) noexcept
    {
        const float mid = area.mid(), half = area.half();
        const float share = WaveformView::bandShare;
        return { 1.0f / std::pow (10.0f, zoomY), mid - share * half, mid + share * half, mid - half, mid + half };
    }
};

// Undoes the centre shift of bufferToScreenY, which squeezes the upper and lower halves by
// different amounts. With c = 0.5, amplitude 0.5 is drawn at 0.75, and (0.75 - 0.5) / 0.5 brings
// it back. Limiting c to 0.999 keeps both divisors above zero.
float inverseCentreY (float by, float centreY) noexcept
{
    const float c = juce::jlimit (-centreYLimit, centreYLimit, centreY);
    const float b = 1.0f - 2.0f * by;
    const float a = b >= c ? (b - c) / (1.0f - c) : (b - c) / (1.0f + c);
    return (1.0f - a) * 0.5f;
}

// Finds the amplitude for a pixel row, then converts it to a buffer y. Under band zoom it inverts
// bandToScreenY piece by piece: with inv = 0.1 the band's top row gives 0.1, its bottom row -0.1,
// and the plot's edges 1 and -1.
float screenToBufferY (float yy, const WaveformView::View& view, const WaveformView::PlotArea& area) noexcept
{
    float a = 0.0f;
    if (Band::applies (view.zoomY))
    {
        const auto band = Band::of (view.zoomY, area);
        if (yy >= band.t2 && yy <= band.b2)
            a = 2.0f * (1.0f - (yy - band.t2) / (band.b2 - band.t2)) * band.inv - band.inv;
        else if (yy < band.t2)
            a = band.inv + clamp01 ((band.t2 - yy) / (band.t2 - band.top)) * (1.0f - band.inv);
        else
            a = -band.inv - clamp01 ((yy - band.b2) / (band.bottom - band.b2)) * (1.0f - band.inv);
    }
    else
    {
        // A zoom in below minimumBandZoom is drawn unscaled, so the plain conversion is its
        // inverse too.
        a = (area.mid() - yy) / area.half();
    }

    float by = (1.0f - a) * 0.5f;
    if (WaveformView::isOn (view.centreY))
        by = inverseCentreY (by, view.centreY);
    return by;
}

// The zoomed-in inverse, shared by spawn and drag.
float zoomedInScreenToBufferX (float x0, const WaveformView::View& view, float zoomFactor) noexcept
{
    // Beside the window the squeezed sides are spread out again; inside it, centre X, zoom and
    // lens are undone in the reverse of the order radiusEdgeToScreenX applies them. At a factor of
    // 4, x0 = 0.1 gives 0.1875, and x0 = 0.65 is 0.75 of the window and gives 0.5625.
    const auto w = WaveformView::FocusWindow::of (zoomFactor);
    if (x0 < w.a)
        return w.a <= windowEdge ? 0.0f : w.lo * x0 / w.a;
    if (x0 > w.b)
        return 1.0f - w.b <= windowEdge ? 1.0f : w.hi + (1.0f - w.hi) * (x0 - w.b) / (1.0f - w.b);

    float t = (x0 - w.a) / (w.b - w.a);
    // The same 0.98 as in radiusEdgeToScreenX; with any other scale a dragged magnet would drift
    // from the pointer when centre X is on.
    if (WaveformView::isOn (view.centreX))
        t = CenterXY::centerX (t, radiusEdgeCentreScale * view.centreX);
    float bx = (t - 0.5f) / zoomFactor + 0.5f;
    if (WaveformView::isOn (view.warpX))
        bx = CenterXY::warpXLensConstrained (bx, view.warpX, w.lo, w.hi);
    return bx;
}

// The drawing turns the cycle by the phase before it zooms, bends and centres it, so the
// way back turns it last; turned first, a click under zoom, lens or centre X would land
// away from the pointer.
float undoPhase (float bx, const WaveformView::View& view) noexcept
{
    return WaveformView::isOn (view.phase) ? wrapUnit (bx + view.phase) : bx;
}

float inverseMagnetOffsets (float bx, const WaveformView::View& view) noexcept
{
    // Magnet zoom goes first because the forward path applies it last. The scale is positive for
    // any zoom, so the division is defined.
    if (WaveformView::isOn (view.magZoom))
        bx = (bx - 0.5f) / WaveformView::magnetZoomScale (view.magZoom) + 0.5f;

    // A magnet centre of +1 pulls every position to the middle: only the middle maps back.
    const float mc = view.magCentre;
    // Each sign has its own inverse. At -0.5, x = 0.6 is drawn at 0.7, and (0.7 + 0.5) / 2 returns
    // 0.6. Positions that the forward mapping clamped to 0 or 1 cannot be told apart again.
    if (WaveformView::isOn (mc))
        bx = mc > 0.0f ? (bx - 0.5f * mc) / std::max (1.0f - mc, minimumDivisor) : (bx - mc) / (1.0f - 2.0f * mc);
    return bx;
}

// The screen positions at which a magnet is tested: its centre and the wrapped copies.
struct Candidates
{
    std::array<juce::Point<float>, maxCandidates> points;
    int count = 0;

    Candidates (juce::Point<float> centre, bool horizontal, bool vertical, float dx, float dy) noexcept
    {
        addRow (centre, horizontal, dx);
        if (vertical)
        {
            addRow (centre.translated (0.0f, -dy), horizontal, dx);
            addRow (centre.translated (0.0f, dy), horizontal, dx);
        }
    }

    void addRow (juce::Point<float> c, bool horizontal, float dx) noexcept
    {
        // At most three rows of three are added, which is exactly maxCandidates; more copies would
        // need a larger array.
        points[(size_t) count++] = c;
        if (horizontal)
        {
            points[(size_t) count++] = c.translated (-dx, 0.0f);
            points[(size_t) count++] = c.translated (dx, 0.0f);
        }
    }

    const juce::Point<float>* begin() const noexcept { return points.data(); }
    const juce::Point<float>* end() const noexcept { return points.data() + count; }
};

// Pixels from the centre to the farther radius edge; fallback when an edge lies on the wrong side.
float edgeReach (float sx, float b, float r, float fallback, const WaveformView::View& view,
                 const WaveformView::PlotArea& area, float minimum) noexcept
{
    float dL = sx - WaveformView::radiusEdgeToScreenX (b - r, view, area);
    float dR = WaveformView::radiusEdgeToScreenX (b + r, view, area) - sx;
    if (std::min (dL, dR) < 0.0f)
        dL = dR = fallback;
    // The minimum keeps a tiny magnet large enough to hit.
    return std::max ({ dL, dR, minimum });
}

Candidates candidatesFor (const MagnetData& magnet, juce::Point<float> centre, const WaveformView::View& view,
                          const WaveformView::PlotArea& area) noexcept
{
    // Zoomed in, only a magnet with openLR has copies to the sides; otherwise each magnet has
    // them, as when drawing.
    const bool horizontal = ! zoomedIn (view.zoomX) || magnet.openLR.load();
    return Candidates (centre, horizontal, magnet.openDU.load(), area.width * WaveformView::zoomFactorX (view.zoomX),
                       area.height * WaveformView::zoomFactorY (view.zoomY));
}
} // namespace

namespace WaveformView
{
PlotArea PlotArea::of (juce::Rectangle<float> bounds) noexcept
{
    // Bounds smaller than the margins give a size of zero rather than a negative one.
    return { bounds.getX() + margin, bounds.getY() + margin, std::max (bounds.getWidth() - 2.0f * margin, 0.0f),
             std::max (bounds.getHeight() - 2.0f * margin, 0.0f) };
}

juce::Point<float> PlotArea::toFraction (juce::Point<float> p) const noexcept
{
    // Width and height must not be zero. The result is not limited, so a pointer in the margin
    // gives a fraction below 0 or above 1.
    return { (p.x - left) / width, (p.y - top) / height };
}

juce::Point<float> PlotArea::fromFraction (juce::Point<float> f) const noexcept
{
    return { left + f.x * width, top + f.y * height };
}

bool isOn (float value) noexcept { return std::abs (value) > offThreshold; }

// Bends a 0..1 position symmetrically about the middle; k below 1 pushes outwards, above 1 pulls
// inwards. Using 1/k undoes it: with k = 0.2, 0.75 becomes about 0.917, and k = 5 brings that back
// to 0.75. Drawing therefore uses lensBase to the power -warp and the way back uses +warp.
float lens (float u, float k) noexcept
{
    const float d = u - 0.5f;
    const float a = juce::jlimit (lensFloor, lensCeiling, 2.0f * std::abs (d));
    const float r = a / (a + k * (1.0f - a));
    return d >= 0.0f ? 0.5f + 0.5f * r : 0.5f - 0.5f * r;
}

// Moves the middle of the cycle to the centre and stretches each half to fit: with centre 0.5 the
// middle goes to 0.75 and u = 0.25 goes to 0.375. At the extremes one half would shrink to
// nothing, so a straight doubling is used and that half runs off the plot.
float centreMap (float u, float centre) noexcept
{
    const float c = centreFraction (centre);
    if (c <= centreEdge)
        return 2.0f * u - 1.0f;
    if (c >= 1.0f - centreEdge)
        return 2.0f * u;
    if (u < 0.5f)
        return 2.0f * c * u;
    return c + (1.0f - c) * (2.0f * u - 1.0f);
}

// Four octaves each way: 0.5 gives a factor of 4, -0.5 gives 0.25.
float zoomFactorX (float zoomX) noexcept { return isOn (zoomX) ? std::exp2 (zoomXOctaves * zoomX) : 1.0f; }
float zoomFactorY (float zoomY) noexcept { return isOn (zoomY) ? std::pow (10.0f, zoomY) : 1.0f; }

// lo..hi is the part of the cycle in view, a..b where it is drawn. A factor of 4 shows
// 0.375..0.625 at 0.2..0.8; at 1.25 both pairs are 0.1..0.9, so nothing is squeezed yet. Factors
// below 1 would put lo below zero, so callers use this only when zoomed in.
FocusWindow FocusWindow::of (float zoomFactor) noexcept
{
    const float lo = 0.5f - 0.5f / zoomFactor, hi = 0.5f + 0.5f / zoomFactor;
    return { lo, hi, std::min (lo, focusLeft), std::max (hi, focusRight) };
}

// Call only with x outside lo..hi, since anything not below lo is taken to be on the right. At a
// factor of 4, 0.1875 lands at 0.1. When a side has almost no width left, it is pinned to the
// screen's edge instead of dividing by it.
float FocusWindow::squeezedOutside (float x) const noexcept
{
    if (x < lo)
        return lo <= windowEdge ? 0.0f : a * x / lo;
    return 1.0f - hi <= windowEdge ? 1.0f : b + (1.0f - b) * (x - hi) / (1.0f - hi);
}

float magnetZoomScale (float magZoom) noexcept
{
    // Ranges from a tenth at -1, through 1 at zero, to 3 at +1.
    return magZoom > 0.0f ? 1.0f + magZoomSpread * magZoom : 1.0f / (1.0f + magZoomSqueeze * std::abs (magZoom));
}

// Positive values pull towards the middle, reaching it at 1; negative ones push away and stop at
// the ends. At -0.5, 0.6 goes to 0.7, while 0.9 would go to 1.3 and is held at 1.
float magnetCentreOffset (float x, float magCentre) noexcept
{
    if (! isOn (magCentre))
        return x;
    if (magCentre > 0.0f)
        return x + magCentre * (0.5f - x);
    return clamp01 (x - 2.0f * magCentre * (x - 0.5f));
}

float magnetOffsets (float x, const View& view) noexcept
{
    x = magnetCentreOffset (x, view.magCentre);
    if (isOn (view.magZoom))
        x = 0.5f + magnetZoomScale (view.magZoom) * (x - 0.5f);
    return x;
}

float bufferToFractionX (float x, const View& view) noexcept
{
    float p = magnetOffsets (x, view);
    if (isOn (view.phase))
        p = wrapUnit (p - view.phase);

    const float z = zoomFactorX (view.zoomX);
    if (zoomedIn (view.zoomX))
    {
        // Lens and centre X are left out here; the radius edges take them (see radiusEdgeToScreenX).
        const auto w = FocusWindow::of (z);
        if (p < w.lo || p > w.hi)
            return w.squeezedOutside (p);
        return w.a + (w.b - w.a) * (p - w.lo) / (w.hi - w.lo);
    }

    float u = p;
    if (isOn (view.warpX))
        u = lens (u, std::pow (lensBase, -view.warpX));
    if (isOn (view.centreX))
        u = centreMap (u, view.centreX);
    if (zoomedOut (view.zoomX))
        u = 0.5f + (u - 0.5f) * z;
    return u;
}

float bufferToScreenY (float y, const View& view, const PlotArea& area) noexcept
{
    float q = y;
    // The middle amplitude moves to centreY while the top and bottom stay where they are: with
    // 0.5, y = 0.5 becomes 0.25.
    if (isOn (view.centreY))
    {
        const float a = 1.0f - 2.0f * q;
        const float c = juce::jlimit (-centreYLimit, centreYLimit, view.centreY);
        const float shifted = a >= 0.0f ? a * (1.0f - c) + c : a * (1.0f + c) + c;
        q = (1.0f - shifted) * 0.5f;
    }

    const float a = 1.0f - 2.0f * q;
    if (! isOn (view.zoomY))
        return area.top + q * area.height;

    const float g = std::pow (10.0f, view.zoomY);
    if (view.zoomY < 0.0f)
        return area.top + area.height * (1.0f - g * a) * 0.5f;

    const float mid = area.mid(), half = area.half();
    if (g < minimumBandZoom)
        return juce::jlimit (mid - half, mid + half, mid - a * half);
    return bandToScreenY (a, view.zoomY, area);
}

// Amplitudes within 1/g fill the band, and the rest is compressed between the band and the plot's
// edge. At g = 10, 0.05 lies a quarter of the way down the band, and 0.55 halfway from the band's
// top to the plot's top. zoomY must be above zero, or 1 - inv has no usable value; callers check
// that first.
float bandToScreenY (float a, float zoomY, const PlotArea& area) noexcept
{
    const auto band = Band::of (zoomY, area);
    if (std::abs (a) <= band.inv)
        return band.t2 + (1.0f - (a + band.inv) / (2.0f * band.inv)) * (band.b2 - band.t2);
    if (a > band.inv)
        return band.t2 - clamp01 ((a - band.inv) / (1.0f - band.inv)) * (band.t2 - band.top);
    return band.b2 + clamp01 ((-a - band.inv) / (1.0f - band.inv)) * (band.bottom - band.b2);
}

juce::Point<float> bufferToScreen (juce::Point<float> buffer, const View& view, const PlotArea& area) noexcept
{
    return { area.left + bufferToFractionX (buffer.x, view) * area.width, bufferToScreenY (buffer.y, view, area) };
}

// Maps a position that already has the magnet offsets and phase applied. It is not wrapped, so b -
// r or b + r may lie outside 0..1, and the two edges of one magnet may fall in differently scaled
// regions.
float radiusEdgeToScreenX (float b, const View& view, const PlotArea& area) noexcept
{
    const float z = zoomFactorX (view.zoomX);
    float u = b;
    if (zoomedIn (view.zoomX))
    {
        const auto w = FocusWindow::of (z);
        if (b < w.lo || b > w.hi)
        {
            u = w.squeezedOutside (b);
        }
        else
        {
            if (isOn (view.warpX) && w.hi - w.lo >= minimumWindow)
                b = w.lo + (w.hi - w.lo) * lens ((b - w.lo) / (w.hi - w.lo), std::pow (lensBase, -view.warpX));
            // Spreads lo..hi over 0..1, so centre X works within the window before the result is
            // fitted between a and b. At a factor of 4, 0.5625 becomes 0.75 and lands at 0.65.
            u = z * (b - 0.5f) + 0.5f;
            if (isOn (view.centreX))
                u = centreMap (u, juce::jlimit (-1.0f, 1.0f, radiusEdgeCentreScale * view.centreX));
            u = w.a + (w.b - w.a) * u;
        }
    }
    else
    {
        // Edges beyond the cycle skip the lens, which would otherwise hold them at its ends and
        // flatten the field there.
        if (isOn (view.warpX) && b >= 0.0f && b <= 1.0f)
            u = lens (b, std::pow (lensBase, -view.warpX));
        if (isOn (view.centreX))
            u = centreMap (u, view.centreX);
        if (zoomedOut (view.zoomX))
            u = 0.5f + (u - 0.5f) * z;
    }
    return area.left + u * area.width;
}

juce::Point<float> spawnToBuffer (juce::Point<float> p, const View& view, const PlotArea& area) noexcept
{
    const auto n = area.toFraction (p);
    const float x0 = n.x;     // the phase comes back last (undoPhase)
    const float z = zoomFactorX (view.zoomX);

    float bx = 0.0f;
    if (zoomedOut (view.zoomX))
    {
        // A click on a neighbouring copy of the cycle wraps back into it: at a factor of 0.25, x0
        // = 0.7 gives 1.3 and so 0.3.
        bx = wrapUnit ((x0 - (0.5f - 0.5f * z)) / z);
    }
    else if (zoomedIn (view.zoomX))
    {
        bx = zoomedInScreenToBufferX (x0, view, z);
    }
    else
    {
        bx = invertFocusContextX (x0, view.zoomX, z, view.warpX);
        if (isOn (view.centreX))
            bx = CenterXY::centerX (bx, view.centreX);
    }

    bx = inverseMagnetOffsets (undoPhase (bx, view), view);
    // Negative zoom Y is not inverted here: a new magnet lands by the unzoomed height.
    const float by = screenToBufferY (area.top + n.y * area.height, view, area);
    // A new magnet has to start inside the buffer, so clicks in the margin are held at its edges.
    return { clamp01 (bx), clamp01 (by) };
}

juce::Point<float> dragToBuffer (juce::Point<float> p, const View& view, const PlotArea& area) noexcept
{
    const auto n = area.toFraction (p);
    const float x0 = n.x;

    float bx = 0.0f;
    if (zoomedIn (view.zoomX))
    {
        bx = zoomedInScreenToBufferX (x0, view, zoomFactorX (view.zoomX));
    }
    else
    {
        // Unlike a spawn, a drag past the shrunken cycle is not wrapped at this step: at a factor
        // of 0.25, x0 = 0.7 stays 1.3. The factor of 1 passed here plays no part when zoomed out,
        // as the callee works it out from zoomX.
        bx = invertFocusContextX (x0, view.zoomX, 1.0f, view.warpX);
        if (isOn (view.centreX))
            bx = CenterXY::centerX (bx, view.centreX);
    }

    bx = inverseMagnetOffsets (undoPhase (bx, view), view);
    // Neither coordinate is limited, so the caller must expect values outside 0..1.
    return { bx, screenToBufferY (area.top + n.y * area.height, view, area) };
}

// Returns the magnet whose centre, or wrapped copy, is nearest to the pointer among those within
// reach, or -1. The reach is a circle of the longer side, and on equal distances the lower index
// wins.
int findMagnetAt (juce::Point<float> p, const MagnetData* magnets, int count, const View& view,
                  const PlotArea& area) noexcept
{
    if (magnets == nullptr)
        return -1;

    int best = -1;
    float bestDistance = noHit;
    for (int i = 0; i < count; ++i)
    {
        const auto& magnet = magnets[i];
        if (! magnet.exists.load())
            continue;

        const auto centre = bufferToScreen ({ magnet.x.load(), magnet.y.load() }, view, area);
        float r = magnet.radius.load();
        float b = magnetCentreOffset (magnet.x.load(), view.magCentre);
        if (isOn (view.magZoom))
        {
            const float s = magnetZoomScale (view.magZoom);
            b = 0.5f + s * (b - 0.5f);
            r *= s;
        }
        if (isOn (view.phase))
            b = wrapUnit (b - view.phase);

        const float reach = edgeReach (centre.x, b, r, r * area.width, view, area, grabMinimumPx);
        for (const auto& c : candidatesFor (magnet, centre, view, area))
        {
            const float d = p.getDistanceFrom (c);
            if (d < reach && (best < 0 || d < bestDistance))
            {
                best = i;
                bestDistance = d;
            }
        }
    }
    return best;
}

int findRadiusEdgeAt (juce::Point<float> p, const MagnetData* magnets, int count, const View& view,
                      const PlotArea& area) noexcept
{
    if (magnets == nullptr)
        return -1;

    const float zf = zoomFactorX (view.zoomX);
    // Goes from the last magnet to the first and takes the first match, because paintMagnets draws
    // higher indices later and so on top.
    for (int i = count - 1; i >= 0; --i)
    {
        const auto& magnet = magnets[i];
        if (! magnet.exists.load())
            continue;

        const auto centre = bufferToScreen ({ magnet.x.load(), magnet.y.load() }, view, area);
        const float r = magnet.radius.load();
        float b = magnet.x.load();
        if (isOn (view.phase))
            b = wrapUnit (b - view.phase);

        const float ring = edgeReach (centre.x, b, r, zf * area.width * r, view, area, ringMinimumPx);
        for (const auto& c : candidatesFor (magnet, centre, view, area))
        {
            const float d = p.getDistanceFrom (c);
            // The second test keeps the inner half of a small ring free, where the tolerance alone
            // could reach the centre and turn a grab of the magnet into a resize.
            if (std::abs (d - ring) < ringTolerancePx && d > 0.5f * ring)
                return i;
        }
    }
    return -1;
}
} // namespace WaveformView

namespace CenterXY
{
float centerX (float x, float centre) noexcept
{
    const float c = centreFraction (centre);
    if (c <= centreEdge)
        return 0.5f * x + 0.5f;
    if (c >= 1.0f - centreEdge)
        return 0.5f * x;
    if (x < c)
        return 0.5f * x / c;
    return 0.5f + 0.5f * (x - c) / (1.0f - c);
}

// Undoes the drawing lens within lo..hi and leaves everything outside, or a window too narrow to
// divide by, unchanged.
float warpXLensConstrained (float x, float amount, float lo, float hi) noexcept
{
    if (x < lo || x > hi || hi - lo < minimumWindow)
        return x;

    const float u = (x - lo) / (hi - lo);
    float v = WaveformView::lens (u, std::pow (lensBase, amount));
    // Near either end the bend fades out in proportion, so lo and hi map to themselves: at u =
    // 0.02 only 0.4 of the lens's shift is applied.
    if (u < lensBlendShare)
        v = u + (v - u) * (u / lensBlendShare);
    else if (u > 1.0f - lensBlendShare)
        v = u + (v - u) * ((1.0f - u) / lensBlendShare);
    return lo + v * (hi - lo);
}
} // namespace CenterXY

float invertFocusContextX (float x, float zoomX, float zoomFactor, float warpX) noexcept
{
    const bool warpOn = WaveformView::isOn (warpX);
    if (zoomedIn (zoomX))
    {
        const float inv = 1.0f / zoomFactor;
        const float lo = 0.5f - 0.5f * inv, hi = 0.5f + 0.5f * inv;
        float t = 0.0f;
        if (x < focusLeft)
            t = lo * x / focusLeft;
        else if (x > focusRight)
            t = hi + (x - focusRight) / (1.0f - focusRight) * (1.0f - hi);
        else
            t = lo + (x - focusLeft) / (focusRight - focusLeft) * (hi - lo);
        return warpOn ? CenterXY::warpXLensConstrained (t, warpX, lo, hi) : t;
    }

    if (zoomedOut (zoomX))
    {
        const float z2 = std::exp2 (zoomXOctaves * zoomX);
        const float lo2 = 0.5f - 0.5f * z2, hi2 = 0.5f + 0.5f * z2;
        // The lens works on fractions of its range, so unbending inside the shrunken strip and
        // widening afterwards gives the same result as the other way round.
        if (warpOn && x >= lo2 && x <= hi2 && hi2 - lo2 >= minimumWindow)
            x = CenterXY::warpXLensConstrained (x, warpX, lo2, hi2);
        return (x - 0.5f) / z2 + 0.5f;
    }

    if (! warpOn)
        return x;
    // At a factor of 1 the half width is 0.5, so the lens covers the whole cycle.
    const float half = 0.5f / std::max (zoomFactor, 1.0f);
    return CenterXY::warpXLensConstrained (x, warpX, 0.5f - half, 0.5f + half);
}
