/*
 * Draws the magnets' recent motion as coloured traces, with a loop region the user can drag and a
 * view that zooms, and paints the camera and control buttons beside it. For each pixel column,
 * sampling() picks the history or the processor's rings, columnSample() finds the ring index and
 * magnetSample() reads the value. The traces are cached in a bitmap that paint() rebuilds only
 * while dirty is set, and a live pass is drawn over it on every paint. startPlayback() and
 * resumeRecording() switch between the two sources, and fitToBarLength() acts only between those
 * calls.
 */
#include "editor/MagnetLooper.h"
#include "controls/ControlFont.h"
#include "controls/KnobController.h"
#include "controls/MiniKnob.h"
#include "editor/MagnetColours.h"
#include "engine/MagnetData.h"
#include "engine/Wrap.h"

#include <algorithm>
#include <cmath>

namespace
{
// At or below this zoom the view counts as the whole recording, and both view mappings return
// their input unchanged.
constexpr float zoomedThreshold = 1.001f;
constexpr float hitPixels = 8.0f;
constexpr float zoomPerPixel = 0.01f;          // 100 px of vertical drag double or halve the zoom
constexpr int fullBar = 64;                    // sixteenths in the four bars the strip shows
constexpr float smallestShare = 0.01f;
constexpr float shortestStart = 0.99f;

constexpr float stripCorner = 4.0f;
constexpr float traceAlpha = 220.0f;           // of 255, for the newest sample
constexpr float ageFade = 0.4f;                // the oldest sample keeps 1 - ageFade of it
constexpr float liveTraceAlpha = 0.86f;
constexpr float regionFillAlpha = 0.15f;
constexpr float regionOutlineAlpha = 0.4f;
constexpr float regionCorner = 2.0f;
constexpr float recordingLineAlpha = 0.4f;
constexpr float playheadAlpha = 0.8f;
constexpr float playingMarkSize = 4.0f;
constexpr float playingMarkAlpha = 0.5f;

constexpr float buttonCorner = 3.0f;
constexpr float cameraDesignSize = 48.0f;
constexpr float cameraScale = 0.9f;
constexpr float onBrighter = 0.15f;
constexpr float downBrighter = 0.1f;
constexpr float overBrighter = 0.05f;
constexpr float ctrlCornerShare = 0.08f;
constexpr float arrowShaftShare = 0.6f * 0.667f;
constexpr float arrowHeadShare = 0.35f;
constexpr float arrowStroke = 2.0f;
constexpr float ctrlFontShare = 0.5f;

} // namespace

using LoopStrip = MagnetLooper::LoopStrip;

LoopStrip::LoopStrip()
{
    setOpaque (false);
}

juce::Colour LoopStrip::traceColour (float colourValue) noexcept
{
    return MagnetColours::polarity (colourValue, juce::Colour (traceBlue), juce::Colour (traceRed));
}

float LoopStrip::throughView (float t) const noexcept
{
    // The view is 1 / zoom wide around viewCentre. At zoom 2 and centre 0.5, t = 0 gives 0.25 and
    // t = 1 gives 0.75.
    return zoom > zoomedThreshold ? t / zoom + viewCentre - 0.5f / zoom : t;
}

float LoopStrip::fractionAt (float px) const noexcept
{
    return throughView (px / (float) juce::jmax (getWidth(), 1));
}

float LoopStrip::viewOf (float fraction) const noexcept
{
    // The inverse of throughView. A fraction outside the view gives a result below 0 or above 1,
    // so callers that need a place on the strip must clamp it.
    return zoom > zoomedThreshold ? zoom * (fraction - (viewCentre - 0.5f / zoom)) : fraction;
}

//==============================================================================
void LoopStrip::startPlayback (int barSixteenths)
{
    // Forgets an earlier drag, so that the next fitToBarLength() keeps the region's end at the
    // newest sample.
    pillMoved = false;
    recording = false;
    playing = true;
    // The playing flag changes which source sampling() picks, so the cached bitmap no longer
    // matches.
    dirty = true;

    const int bars = barSixteenths > 0 ? barSixteenths : fullBar;
    const float f = (float) bars / (float) fullBar;
    // The region ends at the newest sample and reaches back by its share of the strip: 16
    // sixteenths are 0.25 of 64, so it starts at 0.75.
    region = { f < smallestShare ? shortestStart : 1.0f - juce::jmin (f, 1.0f), 1.0f, true };

    const int frames = juce::jmin (frameCount, historyCapacity);
    // Counted in history frames from the region's start to the newest one: with 1024 frames and
    // start 0.75 it is 1023 - 767 = 256. It is at least 1 even with an empty history, because
    // paint() divides by it.
    playheadLength = juce::jmax ((frames - 1) - (int) std::floor (region.start * (float) (frames - 1)), 1);
    playheadPosition = 0;
    playheadRegion = 0;
}

void LoopStrip::resumeRecording()
{
    // With no playhead region, fitToBarLength() returns false and paint() draws no playhead. The
    // loop region itself stays as it was.
    playheadRegion = -1;
    playheadPosition = playheadLength = 0;
    dirty = true;
    recording = true;
    playing = false;
}

bool LoopStrip::fitToBarLength (int barSixteenths)
{
    if (! playing || playheadRegion < 0)
        return false;
    const float span = juce::jlimit (smallestShare, 1.0f, (float) barSixteenths / (float) fullBar);
    // The start is worked out from the end, so a moved region that would run past the recording
    // slides left and keeps its full length. From start 0.9 with span 0.25 the end stops at 1.0
    // and the start becomes 0.75.
    region.end = pillMoved ? juce::jmin (region.start + span, 1.0f) : 1.0f;
    region.start = region.end - span;
    dirty = true;
    repaint();
    return true;
}

//==============================================================================
void LoopStrip::mouseDown (const juce::MouseEvent& e)
{
    // After an early return zoomDrag and draggedRegion still hold the idle values mouseUp() left,
    // so the drag events that follow change nothing.
    if (KnobController::showHelp (infoTitle, infoText, this) || ! usable())
        return;

    const float t = fractionAt (e.position.x);
    // Divided by the zoom so that the grab zone stays 8 pixels on screen: on a 400-pixel strip it
    // is 0.02 of the recording at zoom 1 and 0.005 at zoom 4.
    const float tolerance = hitPixels / (float) juce::jmax (getWidth(), 1) / zoom;
    draggedRegion = region.active && t >= region.start - tolerance && t <= region.end + tolerance ? 0 : -1;

    // Set for a press on the region too: one drag can zoom with its vertical movement and shift
    // the region with its horizontal one.
    zoomDrag = true;
    pressY = e.position.y;
    zoomAtPress = zoom;
    centreAtPress = viewCentre;
    zoomMovement = 0.0f;

    if (draggedRegion < 0)
        return;
    // The start edge is tested first, so it wins on a region so short that both edges lie within
    // the tolerance.
    draggedPart = std::abs (t - region.start) < tolerance ? -1 : std::abs (t - region.end) < tolerance ? 1 : 0;
    regionAtPress = region;
    pressFraction = t;
}

void LoopStrip::mouseDrag (const juce::MouseEvent& e)
{
    if (! usable())
        return;

    if (zoomDrag)
    {
        // The pointer goes back to the press height after every step, so that it never meets the
        // screen's edge and the next event's movement counts from there again. A pointer still on
        // the press height's screen row has not moved: putting it back would only echo an event.
        const juce::Point<float> back { e.position.x, pressY };
        const auto backOnScreen = localPointToGlobal (back);
        if (juce::roundToInt (localPointToGlobal (e.position).y) != juce::roundToInt (backOnScreen.y))
        {
            // Each step is measured from the press height, so the steps must be added up. Moving
            // down counts as positive and zooms in: 200 pixels in all make the zoom four times
            // that at the press.
            zoomMovement += e.position.y - pressY;
            putPointer (e.source, backOnScreen);
        }
        zoom = juce::jlimit (minZoom, maxZoom, zoomAtPress * std::exp2 (zoomMovement * zoomPerPixel));
        // Keeps the view inside the recording: at zoom 4 it is 0.25 wide, so its centre stays
        // within 0.125..0.875. Starting from centreAtPress each time lets the view return to its
        // old place when the zoom does.
        viewCentre = juce::jlimit (0.5f / zoom, 1.0f - 0.5f / zoom, centreAtPress);
        dirty = true;
        // Runs once per drag; a second pass would save the hidden cursor as the one to restore.
        if (! cursorHidden)
        {
            cursorBeforeHiding = getMouseCursor();
            setMouseCursor (juce::MouseCursor::NoCursor);
            cursorHidden = true;
        }
    }

    if (draggedRegion >= 0)
    {
        // A pointer beyond the strip's sides counts as being on its edge, so in a zoomed view an
        // edge cannot be dragged to a fraction that is out of sight.
        const float px = juce::jlimit (0.0f, 1.0f, e.position.x / (float) getWidth()) * (float) getWidth();
        const float t = juce::jlimit (0.0f, 1.0f, fractionAt (px));
        if (draggedPart > 0)
        {
            region.end = juce::jmax (t, region.start + minimumRegion);
        }
        else if (draggedPart < 0)
        {
            region.start = juce::jmin (t, region.end - minimumRegion);
        }
        else
        {
            const float length = regionAtPress.end - regionAtPress.start;
            // Measured from the state at the press, so rounding does not build up and the length
            // is kept. A region 0.2..0.5 grabbed at 0.25 and dragged to 0.9 would start at 0.85,
            // but is held at 0.7 so that it ends at 1.0.
            region.start = juce::jlimit (0.0f, juce::jmax (1.0f - length, 0.0f), regionAtPress.start + (t - pressFraction));
            region.end = region.start + length;
        }
        // From now on fitToBarLength() keeps the start the user chose, until startPlayback()
        // clears the flag.
        pillMoved = true;
    }
    repaint();
}

void LoopStrip::mouseUp (const juce::MouseEvent&)
{
    zoomDrag = false;
    if (cursorHidden)
    {
        setMouseCursor (cursorBeforeHiding);
        cursorHidden = false;
    }
    if (draggedRegion >= 0 && region.end - region.start < vanishingRegion)
        region.active = false;
    draggedRegion = -1;
    repaint();
}

void LoopStrip::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! usable() || ! region.active)
        return;
    const float t = fractionAt (e.position.x);
    const float tolerance = hitPixels / (float) juce::jmax (getWidth(), 1) / zoom;
    if (t < region.start - tolerance || t > region.end + tolerance)
        return;
    // Only the flag is cleared. Start and end stay, and paint() still places the playhead between
    // them.
    region.active = false;
    repaint();
}

//==============================================================================
LoopStrip::Sampling LoopStrip::sampling() const noexcept
{
    const auto& s = source;
    // The rings are used only when all three pointers are set and more than one sample is
    // recorded; otherwise the history is shown even while playing. In both cases newest is the
    // index after the newest sample, which is why columnSample() subtracts one.
    if (playing && s.bufferY != nullptr && s.magnets != nullptr && s.captureFlags != nullptr && s.recordedSamples > 1)
        return { true, std::min ({ s.recordedSamples, samplesPerFourBars, (int) bufferCapacity }), bufferCapacity,
                 positiveModulo (s.captureEnd, bufferCapacity) };
    return { false, juce::jmin (frameCount, framesPerFourBars, historyCapacity), historyCapacity,
             positiveModulo (historyHead, historyCapacity) };
}

bool LoopStrip::columnSample (const Sampling& s, int column, int& index, float& age) const noexcept
{
    // Needs a width of at least 2, which both callers make sure of before they start their loops.
    const float f = throughView ((float) column / (float) (getWidth() - 1));
    if (f < 0.0f || f > 1.0f)
        return false;
    // The right end of the recording has age 0 and the left end count - 1. In a full history of
    // 1024 frames with the head at 10, age 1023 gives 10 - 1 - 1023 = -1014, which wraps to 10,
    // the oldest frame.
    age = juce::jlimit (0.0f, (float) (s.count - 1), (1.0f - f) * (float) (s.count - 1));
    index = positiveModulo (s.newest - 1 - (int) age, s.capacity);
    return true;
}

bool LoopStrip::magnetSample (const Sampling& s, int m, int index, bool forLiveTrace, Sample& out) const noexcept
{
    if (! s.fromBuffer)
    {
        // A history frame carries its own polarity and exists flag, so a trace can change colour
        // or break along its length.
        const auto& frame = history[(size_t) index][(size_t) m];
        out = { frame.y, frame.colourValue };
        return frame.exists;
    }

    const auto& record = source.magnets[m];
    // Ring samples hold only the height; existence and polarity come from the magnet's present
    // record and apply to the whole trace. The capture flag counts for the bitmap alone, so the
    // live pass also draws magnets that were not captured.
    if (! record.exists.load() || ! (forLiveTrace || source.captureFlags[m].load()))
        return false;
    out = { handover::loadElement (source.bufferY[(size_t) m * bufferCapacity + (size_t) index]), record.polarity.load() };
    return true;
}

float LoopStrip::rowOf (float y) const noexcept
{
    // A position that is no number has no row of its own: it is drawn mid-strip, never
    // converted, which would make the trace run from a row far outside the strip.
    constexpr float middle = 0.5f;
    const float position = std::isnan (y) ? middle : juce::jlimit (0.0f, 1.0f, y);
    const float bottom = (float) getHeight() - 2.0f;
    // Keeps a row free at the top and bottom: at height 100, position 0 gives row 1 and position 1
    // gives 99, held to 98. The inner jmax keeps the limits in order on a very low strip.
    return juce::jlimit (1.0f, juce::jmax (bottom, 1.0f), 1.0f + bottom * position);
}

float LoopStrip::alphaOf (float age, int count) const noexcept
{
    return 1.0f - ageFade * age / (float) juce::jmax (count, 1);
}

void LoopStrip::rebuildTraces()
{
    const int w = getWidth(), h = getHeight();
    if (! traces.isValid() || traces.getWidth() != w || traces.getHeight() != h)
        traces = juce::Image (juce::Image::ARGB, w, h, true);
    else
        traces.clear (traces.getBounds());

    const auto s = sampling();
    // The bitmap is already blank here, so a strip without samples shows no old traces.
    if (s.count < 1 || w < 2 || h < 1)
        return;

    juce::Image::BitmapData pixels (traces, juce::Image::BitmapData::readWrite);
    std::array<int, numMagnets> previousRow;
    previousRow.fill (-1);

    for (int x = 0; x < w; ++x)
    {
        int index = 0;
        float age = 0.0f;
        if (! columnSample (s, x, index, age))
        {
            // Breaks every trace at a column outside the recording, so that nothing is joined
            // across the gap.
            previousRow.fill (-1);
            continue;
        }
        const float alpha = alphaOf (age, s.count) * traceAlpha / 255.0f;
        for (int m = 0; m < numMagnets; ++m)
        {
            Sample sample;
            if (! magnetSample (s, m, index, false, sample))
            {
                previousRow[(size_t) m] = -1;
                continue;
            }
            const int y = (int) rowOf (sample.y);
            // Fills the column from the previous row to this one, so a steep move stays connected:
            // from row 10 to 14 it sets rows 10 to 14. After a gap only the row itself is set.
            const int from = previousRow[(size_t) m] < 0 ? y : previousRow[(size_t) m];
            const auto colour = traceColour (sample.colourValue).withAlpha (alpha);
            for (int row = juce::jmin (from, y); row <= juce::jmax (from, y); ++row)
                if (row >= 0 && row < h)
                    pixels.setPixelColour (x, row, colour);
            previousRow[(size_t) m] = y;
        }
    }
}

void LoopStrip::paintLiveTraces (juce::Graphics& g, const Sampling& s) const
{
    std::array<juce::Point<float>, numMagnets> previous;
    std::array<bool, numMagnets> hasPrevious {};
    for (int x = 0; x < getWidth(); ++x)
    {
        int index = 0;
        float age = 0.0f;
        if (! columnSample (s, x, index, age))
        {
            hasPrevious.fill (false);
            continue;
        }
        const float alpha = alphaOf (age, s.count) * liveTraceAlpha;
        for (int m = 0; m < numMagnets; ++m)
        {
            Sample sample;
            if (! magnetSample (s, m, index, true, sample))
            {
                hasPrevious[(size_t) m] = false;
                continue;
            }
            const juce::Point<float> point { (float) x, rowOf (sample.y) };
            if (hasPrevious[(size_t) m])
            {
                // Each segment takes the colour and alpha of its right-hand, newer point.
                g.setColour (traceColour (sample.colourValue).withAlpha (alpha));
                g.drawLine ({ previous[(size_t) m], point }, 1.0f);
            }
            previous[(size_t) m] = point;
            hasPrevious[(size_t) m] = true;
        }
    }
}

juce::Rectangle<float> LoopStrip::regionBounds() const noexcept
{
    const float w = (float) getWidth();
    // Clamped to the strip, so a region partly out of view is cut at the edge and one wholly out
    // of view shrinks to zero width there.
    const float left = juce::jlimit (0.0f, 1.0f, viewOf (region.start)) * w;
    const float right = juce::jlimit (0.0f, 1.0f, viewOf (region.end)) * w;
    return juce::Rectangle<float>::leftTopRightBottom (left, 1.0f, right, (float) getHeight() - 1.0f);
}

void LoopStrip::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    juce::Path outline;
    outline.addRoundedRectangle (bounds, stripCorner);
    // Everything drawn after this is cut to the rounded corners, including the square bitmap and
    // the playing mark.
    g.reduceClipRegion (outline);
    g.fillAll (juce::Colour (backgroundColour));

    // Below two columns there is no column spacing to draw with.
    const bool drawable = getWidth() >= 2 && getHeight() >= 1;
    if (dirty && drawable)
    {
        // While the strip is too small to draw, dirty stays set and the rebuild waits until there
        // is room.
        rebuildTraces();
        dirty = false;
    }

    if (region.active)
    {
        const auto r = regionBounds();
        g.setColour (regionColour.withAlpha (regionFillAlpha));
        g.fillRoundedRectangle (r, regionCorner);
        g.setColour (regionColour.withAlpha (regionOutlineAlpha));
        g.drawRoundedRectangle (r, regionCorner, 1.0f);
    }

    if (drawable && traces.isValid())
        g.drawImageAt (traces, 0, 0);

    const float w = bounds.getWidth(), h = bounds.getHeight();
    if (recording)
    {
        g.setColour (MiniKnob::stripTextColour.withAlpha (recordingLineAlpha));
        g.drawLine (w - 0.5f, 0.0f, w - 0.5f, h, 1.0f);
    }
    else if (playing && playheadRegion >= 0 && playheadLength > 0)
    {
        // The playhead covers the region in proportion: in 0.5..1.0, position 64 of 256 lies at
        // 0.625. viewOf() then places it in the zoomed view.
        const float at = region.start + (region.end - region.start) * (float) playheadPosition / (float) playheadLength;
        const float x = viewOf (at) * w;
        g.setColour (regionColour.withAlpha (playheadAlpha));
        g.drawLine (x, 0.0f, x, h, 1.0f);
    }

    if (playing)
    {
        g.setColour (juce::Colour (playingMarkColour).withAlpha (playingMarkAlpha));
        g.fillRect (0.0f, 0.0f, playingMarkSize, playingMarkSize);
    }

    // Comes after the bitmap and the playhead, so the live lines lie on top of both.
    if (drawable)
        if (const auto s = sampling(); s.count >= 1)
            paintLiveTraces (g, s);

    g.setColour (juce::Colour (MagnetLooper::borderColour));
    // Inset by half a pixel so that the one-pixel stroke lies fully inside the bounds.
    g.drawRoundedRectangle (bounds.reduced (0.5f), stripCorner, 1.0f);
}

//==============================================================================
void MagnetLooper::paintCamera (juce::Graphics& g, juce::Rectangle<float> bounds, bool lensRight)
{
    g.setColour (juce::Colour (buttonColour));
    g.fillRoundedRectangle (bounds, buttonCorner);

    // Drawn on a 48-unit square around the middle, lens to the right, then mirrored when needed.
    const float scale = juce::jmin (bounds.getWidth(), bounds.getHeight()) / cameraDesignSize * cameraScale;
    juce::Path camera;
    camera.addEllipse (8.0f, 6.0f, 10.0f, 10.0f);           // reels
    camera.addEllipse (20.0f, 6.0f, 10.0f, 10.0f);
    camera.addRoundedRectangle (6.0f, 18.0f, 26.0f, 16.0f, 2.0f);   // body
    camera.startNewSubPath (32.0f, 26.0f);                  // lens
    camera.lineTo (42.0f, 20.0f);
    camera.lineTo (42.0f, 32.0f);
    camera.closeSubPath();

    // The order matters: the drawing's middle goes to the origin first, so that mirroring and
    // scaling work around it, and only then does it move to the middle of the box.
    auto transform = juce::AffineTransform::translation (-24.0f, -24.0f - 2.0f);
    if (! lensRight)
        transform = transform.scaled (-1.0f, 1.0f);
    transform = transform.scaled (scale).translated (bounds.getCentreX(), bounds.getCentreY());
    g.setColour (MiniKnob::stripTextColour);
    g.fillPath (camera, transform);
}

void MagnetLooper::Camera::mouseDown (const juce::MouseEvent&)
{
    if (KnobController::showHelp (infoTitle, infoText, this))
        return;
    // Calling an empty std::function throws, so a camera without a callback does nothing when
    // pressed.
    if (onClick)
        onClick();
}

void MagnetLooper::Camera::paint (juce::Graphics& g)
{
    paintCamera (g, getLocalBounds().toFloat(), lensFacesRight);
}

//==============================================================================
MagnetLooper::CtrlButton::CtrlButton (const juce::String& caption, bool arrow, bool forward)
    : juce::TextButton (caption), drawsArrow (arrow), arrowForward (forward)
{
    // Each click flips the toggle state, from which paintButton() picks the fill and text colours.
    setClickingTogglesState (true);
    setColour (juce::TextButton::buttonColourId, juce::Colour (buttonColour));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (buttonColour).brighter (onBrighter));
    setColour (juce::TextButton::textColourOffId, MiniKnob::stripTextColour);
    setColour (juce::TextButton::textColourOnId, MiniKnob::stripTextColour);
}

void MagnetLooper::CtrlButton::mouseDown (const juce::MouseEvent& e)
{
    // In info mode the button shows its help and neither toggles nor clicks.
    if (KnobController::showHelp (LoopStrip::infoTitle, infoText, this))
        return;
    juce::TextButton::mouseDown (e);
}

void MagnetLooper::CtrlButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    auto fill = findColour (getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    // A press takes precedence over hovering, and either one brightens the colour of the current
    // toggle state.
    if (down)
        fill = fill.brighter (downBrighter);
    else if (highlighted)
        fill = fill.brighter (overBrighter);
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, ctrlCornerShare * juce::jmin (bounds.getWidth(), bounds.getHeight()));

    const auto text = findColour (getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    g.setColour (text);
    if (! drawsArrow)
    {
        g.setFont (ControlFont::plain (ctrlFontShare * bounds.getHeight()));
        g.drawText (getButtonText(), bounds, juce::Justification::centred, false);
        return;
    }

    // About 0.4 of the height: a button 30 pixels high gets a shaft of about 12 pixels and head
    // strokes that reach about 4.2 back.
    const float shaft = arrowShaftShare * bounds.getHeight();
    const float head = arrowHeadShare * shaft;
    const float direction = arrowForward ? 1.0f : -1.0f;
    const auto c = bounds.getCentre();
    const juce::Point<float> tail { c.x - direction * 0.5f * shaft, c.y }, tip { c.x + direction * 0.5f * shaft, c.y };
    g.drawLine ({ tail, tip }, arrowStroke);
    // Both head strokes run from the tip back against the direction at 45 degrees, one up and one
    // down, so the same code draws either arrow.
    g.drawLine ({ tip, tip.translated (-direction * head, -head) }, arrowStroke);
    g.drawLine ({ tip, tip.translated (-direction * head, head) }, arrowStroke);
}
