/*
 * Turns mouse gestures on the plot into edits of the shared magnet records, matching parameter
 * writes and callbacks. A press picks a radius edge, spawns, deletes, duplicates or grabs; drags
 * then resize or move the active magnet, and the release settles an assignment or a recording,
 * flicks and lets go. The heldByMouse flag is the handshake with the audio thread: it is set
 * before a grabbed magnet is worked on and cleared after its modulation slots are in order.
 * Separately, a timer pulls display samples into the traces and asks for a repaint.
 */
#include "editor/WaveformScreen.h"
#include "controls/KnobController.h"
#include "controls/ModAssignFunctional.h"
#include "editor/MagnetRecords.h"
#include "engine/MagnetData.h"
#include "processor/DebugLog.h"
#include "processor/MagnetRecorder.h"
#include "processor/ModulationRouter.h"
#include "processor/TravelRequests.h"

#include <cmath>

namespace
{
constexpr const char* dragLogChannel = "drag";
constexpr int mappingLogEvery = 30;
constexpr int chainLogEvery = 3;
constexpr int dragLogEvery = 5;
constexpr int dragLogDecimals = 4;
constexpr int grabLogDecimals = 3;

constexpr float dampLinearShare = 0.01f;
constexpr float dampPowerShare = 0.99f;
constexpr float dampKnee = 0.1f;
constexpr float dampBaseGain = 10.0f;
constexpr float dampGainRise = 20.0f;

juce::Point<float> clamp01 (juce::Point<float> p) noexcept
{
    return { juce::jlimit (0.0f, 1.0f, p.x), juce::jlimit (0.0f, 1.0f, p.y) };
}

juce::String logged (float v, int decimals = dragLogDecimals) { return juce::String (v, decimals); }

// Pops the newest samples into a trace; true when any came.
bool popInto (DisplayBuffer& buffer, WaveformScreen::Trace& trace) noexcept
{
    // An empty pop leaves count alone, so the previous trace stays available for drawing between
    // deliveries.
    const int n = buffer.popBuffer (trace.samples.data(), WaveformScreen::traceCapacity);
    if (n >= 1)
        trace.count = n;
    return n >= 1;
}

// Ages a group trace by main deliveries rather than by ticks, so a pause in the main signal does
// not wipe it. With a limit of 4, the fourth main delivery in a row without group data empties the
// trace and restarts the count. A null buffer neither refreshes nor ages its trace.
void popGroup (DisplayBuffer* buffer, WaveformScreen::Trace& trace, int& staleness, bool mainDelivered) noexcept
{
    if (buffer != nullptr)
    {
        if (popInto (*buffer, trace))
            staleness = 0;
        else if (mainDelivered)
            ++staleness;
    }
    if (staleness >= WaveformScreen::staleGroupDeliveries)
        trace.count = staleness = 0;
}
} // namespace

WaveformScreen::WaveformScreen (DisplayBuffer& main, DisplayBuffer& second)
    : mainBuffer (main), secondBuffer (second)
{
    startTimerHz (timerHz);
}

WaveformScreen::~WaveformScreen()
{
    // Stopped first, so no tick can arrive while the gesture is being taken down.
    stopTimer();
    // A screen closed mid-drag lets go of what it held, or the audio thread would keep skipping it.
    abandonGesture();
}

void WaveformScreen::abandonGesture()
{
    // Lets go without the flick, the recording finish or the callbacks that a normal release
    // brings. The active magnet may also be in the selection; release() ignores one that is no
    // longer held, so the second call does nothing.
    if (magnets != nullptr)
    {
        if (activeMagnet >= 0 && activeMagnet < magnetCount)
            release (activeMagnet);
        for (int j = 0; j < juce::jmin (magnetCount, numMagnetSlots); ++j)
            if (multiSelected[(size_t) j])
                release (j);
    }
    activeMagnet = -1;
    resizing = false;
    positionAssignPending = false;
    assignSource = -1;
    // Comes last because it closes the parameter gestures opened since the press.
    gesture.end();
}

void WaveformScreen::clearMultiSelection()
{
    // Clears the selection flags alone. The heldByMouse marks stay, and the release loops find the
    // extra magnets through these flags, so let go of held magnets before calling this.
    multiSelected.fill (false);
}

//==============================================================================
float WaveformScreen::flickDampState (float amount) noexcept
{
    // The gain is 10 up to the knee at 0.1 and then climbs linearly to 30. An amount of 0.1 gives
    // about 0.0101, 0.5 gives (0.005 + 0.0309) * 18.9, about 0.68, and 1 gives 30, so gentle
    // flicks stay tiny and hard ones grow steeply.
    const float a = juce::jlimit (0.0f, 1.0f, amount);
    const float gain = a <= dampKnee ? dampBaseGain : dampBaseGain + (a - dampKnee) * dampGainRise / (1.0f - dampKnee);
    return (dampLinearShare * a + dampPowerShare * std::pow (a, 5.0f)) * gain;
}

WaveformView::PlotArea WaveformScreen::plotArea() const
{
    return WaveformView::PlotArea::of (getLocalBounds().toFloat());
}

bool WaveformScreen::paused() const noexcept
{
    // Without a source pointer the magnets count as running.
    return magnetsPaused != nullptr && magnetsPaused->load();
}

bool WaveformScreen::showsPausedView() const
{
    return paused() && pausedSnapshotValid;
}

float WaveformScreen::rawValue (const char* parameterId) const
{
    if (apvts != nullptr)
        if (const auto* raw = apvts->getRawParameterValue (parameterId))
            return raw->load();
    // Reached without a parameter tree or when the tree does not know the ID.
    return 0.0f;
}

float WaveformScreen::liveValue (const Cell<float>* source, const char* parameterId) const
{
    return source != nullptr ? source->load() : rawValue (parameterId);
}

WaveformView::View WaveformScreen::liveView() const
{
    WaveformView::View v;
    v.phase = liveValue (viewSources.phase, "phaseGlobal");
    v.centreX = liveValue (viewSources.centreX, "centerX");
    // Both vertical values come from the parameters, even when viewSources has pointers for them.
    v.centreY = rawValue ("centerY");
    v.zoomX = liveValue (viewSources.zoomX, "zoomX");
    v.warpX = liveValue (viewSources.warpX, "warpX");
    v.zoomY = rawValue ("zoomY");
    v.magCentre = liveValue (viewSources.magCentre, "magCenter");
    v.magZoom = liveValue (viewSources.magZoom, "magZoom");
    return v;
}

WaveformView::View WaveformScreen::currentView() const
{
    return showsPausedView() ? pausedView : liveView();
}

juce::Point<float> WaveformScreen::magnetToScreen (int magnet) const
{
    if (magnets == nullptr || magnet < 0 || magnet >= magnetCount)
        return {};

    const auto view = currentView();
    const auto area = plotArea();
    const float rawX = magnets[magnet].x.load();
    const float u = WaveformView::bufferToFractionX (rawX, view);
    logMapping (magnet, u, rawX, view);
    return { area.left + u * area.width, WaveformView::bufferToScreenY (magnets[magnet].y.load(), view, area) };
}

void WaveformScreen::logMapping (int magnet, float u, float rawX, const WaveformView::View& view) const
{
    const bool zoomedIn = view.zoomX > WaveformView::offThreshold;
    // Testing for 1 after the increment logs calls 1, 31, 61 and so on. The zoomed counter
    // advances just while zoomed in, because && skips the increment otherwise, so it has its own
    // rhythm.
    const bool logZoomed = zoomedIn && ++zoomedMappingCalls % mappingLogEvery == 1;
    const bool logAny = ++mappingCalls % mappingLogEvery == 1;
    if (! (logZoomed || logAny) || ! DebugLog::wants (dragLogChannel))
        return;

    if (logZoomed)
        DebugLog::log (dragLogChannel, "MTS-DIR mdx=" + logged (u) + " rawX=" + logged (rawX) + " cxV=" + logged (view.centreX));
    if (logAny)
        DebugLog::log (dragLogChannel, "MTS m=" + juce::String (magnet) + " rawX=" + logged (rawX) + " mdx=" + logged (u)
                                       + " cxV=" + logged (view.centreX) + " zxV=" + logged (view.zoomX));
}

float WaveformScreen::radiusEdgeToScreenX (float bufferX) const
{
    return WaveformView::radiusEdgeToScreenX (bufferX, currentView(), plotArea());
}

int WaveformScreen::findMagnetAt (juce::Point<float> p) const
{
    return WaveformView::findMagnetAt (p, magnets, magnetCount, currentView(), plotArea());
}

int WaveformScreen::findRadiusEdgeAt (juce::Point<float> p) const
{
    return WaveformView::findRadiusEdgeAt (p, magnets, magnetCount, currentView(), plotArea());
}

//==============================================================================
void WaveformScreen::writePlain (const juce::String& parameterId, float plainValue)
{
    if (apvts != nullptr)
        writeHandle (apvts->getParameter (parameterId), plainValue);
}

void WaveformScreen::writeHandle (juce::RangedAudioParameter* handle, float plainValue)
{
    // Callers pass values in the parameter's own range; the gesture takes them normalised to 0..1.
    // A null handle drops the write.
    if (handle != nullptr)
        gesture.write (handle, handle->convertTo0to1 (plainValue));
}

juce::Point<float> WaveformScreen::positionOf (int magnet) const
{
    return { magnets[magnet].x.load(), magnets[magnet].y.load() };
}

bool WaveformScreen::exists (int magnet) const
{
    return magnets[magnet].exists.load();
}

void WaveformScreen::writePosition (int magnet)
{
    // Buffer places run 0..1 and the knobs -1..1, with the vertical axis turned over: an
    // unmodulated place of (0.75, 0.25) writes 0.5 to both knobs, and (0.5, 0.5) writes 0 to both.
    const auto at = MagnetRecords::unmodulatedPlace (magnets[magnet], positionOf (magnet));
    const auto n = juce::String (magnet);
    writePlain ("magLeftRight" + n, 2.0f * at.x - 1.0f);
    writePlain ("magUpDown" + n, 1.0f - 2.0f * at.y);
}

// The handles are the selected magnet's, which the gestures make the magnet they work on.
void WaveformScreen::writeHandles (int magnet, juce::Point<float> drawn)
{
    // Same mapping as writePosition(), but through the handle pointers instead of IDs, so the
    // magnet passed in must be the one the handles currently belong to.
    const auto at = MagnetRecords::unmodulatedPlace (magnets[magnet], drawn);
    writeHandle (leftRightHandle, 2.0f * at.x - 1.0f);
    writeHandle (upDownHandle, 1.0f - 2.0f * at.y);
}

bool WaveformScreen::isRightClick (const juce::MouseEvent& e) const noexcept
{
    // On Linux the popup-menu test sees the right button only; ctrl-click counts too.
    return e.mods.isRightButtonDown() || e.mods.isCtrlDown();
}

//==============================================================================
void WaveformScreen::mouseDown (const juce::MouseEvent& e)
{
    // A press that shows help ends here, before a gesture starts or a magnet is touched.
    if (KnobController::showHelp (infoTitle, infoText, this))
        return;
    if (magnets == nullptr || ! plotArea().usable())
        return;

    // Opened ahead of the branches below, so the parameter writes of a spawn, deletion or grab
    // belong to one gesture that mouseUp() closes.
    gesture.start();
    const auto p = e.position;
    const bool rightClick = isRightClick (e);
    // The edge test comes before the centre test, so an edge wins where both would match. A
    // right-click skips it and goes on to delete or spawn.
    if (! rightClick)
        if (const int edge = findRadiusEdgeAt (p); edge >= 0)
        {
            // Resizing does not mark the magnet as held, so the engine is not asked to leave it
            // alone and release() has no mark to clear.
            activeMagnet = edge;
            resizing = true;
            if (onMagnetSelected)
                onMagnetSelected (edge);
            return;
        }

    int m = findMagnetAt (p);
    if (m < 0)
    {
        spawnAt (p, rightClick);
        return;
    }
    if (rightClick)
    {
        deleteMagnet (m);
        return;
    }

    const bool shift = e.mods.isShiftDown();
    if (shift)
    {
        // From here on the gesture works on the copy and the original stays where it was. A failed
        // duplicate returns before an active magnet is set, so the following drag does nothing.
        m = duplicate (m);
        if (m < 0)
            return;
    }
    grab (m, p, shift);
}

void WaveformScreen::spawnAt (juce::Point<float> p, bool rightClick)
{
    const auto at = WaveformView::spawnToBuffer (p, liveView(), plotArea());
    const int i = MagnetRecords::firstFreeMagnet (apvts, magnets, magnetCount);
    // No free record: nothing has been changed yet, and the press has no further effect.
    if (i < 0)
        return;

    // The record stays non-existent until the next audio block copies "_exists" into it.
    auto& record = magnets[i];
    MagnetRecords::resetRecord (record);
    record.x = at.x;
    record.y = at.y;
    record.radius = newMagnetRadius;
    record.force = 1.0f;
    record.polarity = rightClick ? 1.0f : 0.0f;

    // Making the new magnet active lets the same press go on to drag it. Pointer and velocity are
    // reset too, or the first drag step would be measured from the previous gesture.
    activeMagnet = i;
    lastPointer = plotArea().toFraction (p);
    dragVelocity = {};

    if (onMagnetSpawned)
        onMagnetSpawned (i);

    const auto n = juce::String (i);
    writePlain ("mag" + n + "_exists", 1.0f);
    writePlain ("mag" + n + "_posX", at.x);
    writePlain ("mag" + n + "_posY", at.y);
    // The record holds polarity as 0 or 1, while the parameter uses -1 or 1. A right-click gives 1
    // in both; a left click gives 0 in the record and -1 here.
    writePlain ("magPolarity" + n, rightClick ? 1.0f : -1.0f);

    if (onMagnetSelected)
        onMagnetSelected (i);
    // The paused drawing uses its own copies, so a magnet added during a pause is entered there as
    // well. The array has 8 places, hence the index test.
    if (pausedSnapshotValid && i < numMagnetSlots)
        pausedMagnets[(size_t) i] = { at.x, at.y, newMagnetRadius, record.polarity.load() };
    // Follows onMagnetSelected, which is where the handles are pointed at the new magnet.
    writeHandles (i, at);
    repaint();
}

void WaveformScreen::deleteMagnet (int magnet)
{
    // Deletion goes through the parameter; the record's own exists flag is not changed here and
    // follows when an audio block copies the value in.
    writePlain ("mag" + juce::String (magnet) + "_exists", 0.0f);
    if (onMagnetDeleted)
        onMagnetDeleted (magnet);
    repaint();
}

int WaveformScreen::duplicate (int magnet)
{
    const int copy = MagnetRecords::firstFreeMagnet (apvts, magnets, magnetCount);
    // Tested before the copy, so a missing callback or a full set of records leaves everything
    // untouched.
    if (copy < 0 || ! onMagnetDuplicated)
        return -1;

    MagnetRecords::copyRecord (magnets[magnet], magnets[copy]);
    onMagnetDuplicated (magnet, copy);

    const auto n = juce::String (copy);
    // Read after the callback, so a position it changed in the record is the one that reaches the
    // parameters.
    const auto at = positionOf (copy);
    writePlain ("mag" + n + "_exists", 1.0f);
    writePlain ("mag" + n + "_posX", at.x);
    writePlain ("mag" + n + "_posY", at.y);
    if (onMagnetSelected)
        onMagnetSelected (copy);
    return copy;
}

void WaveformScreen::grab (int m, juce::Point<float> p, bool shift)
{
    // multiSelected has numMagnetSlots entries while magnetCount is set from outside, so the
    // smaller of the two bounds the loops.
    const int slots = juce::jmin (magnetCount, numMagnetSlots);
    // Pressing a selected magnet keeps the selection, so the group can be dragged by any member.
    // Pressing an unselected one without shift drops it.
    if (! shift && ! (m < numMagnetSlots && multiSelected[(size_t) m]))
        clearMultiSelection();

    activeMagnet = m;
    // Runs an action on the pressed magnet first, then on the other selected magnets that exist.
    // The pressed one is skipped in the loop, so it is not handled twice.
    auto held = [this, m, slots] (auto&& action)
    {
        action (m);
        for (int j = 0; j < slots; ++j)
            if (j != m && multiSelected[(size_t) j] && exists (j))
                action (j);
    };
    // The marks are set before positions are read below, because the audio thread skips held
    // magnets and would otherwise still be moving them.
    held ([this] (int j) { magnets[j].heldByMouse = true; });

    // Each held magnet stays where it is: its place goes into its knobs and the audio thread
    // drops the travel offset; unless paused, it also stops.
    const bool stop = ! paused();
    held ([this, m, stop] (int j)
    {
        if (stop)
            writePlain ("magSpeed" + juce::String (j), 0.0f);
        // The pressed magnet's knobs are written further down through the handles, once the
        // selection has pointed them at it.
        if (j != m)
            writePosition (j);
    });

    lastPointer = plotArea().toFraction (p);
    if (DebugLog::wants (dragLogChannel))
    {
        const auto at = positionOf (m);
        DebugLog::log (dragLogChannel, "GRAB mag[" + juce::String (m) + "] screenPos=(" + logged (p.x, grabLogDecimals) + ","
                                       + logged (p.y, grabLogDecimals) + ") bufPos=(" + logged (at.x, grabLogDecimals) + ","
                                       + logged (at.y, grabLogDecimals) + ")");
    }
    dragVelocity = {};

    if (onMagnetSelected)
        onMagnetSelected (m);
    // Must stay after onMagnetSelected: before it, the handles may still belong to the previously
    // selected magnet, and that one would receive this position.
    writeHandles (m, positionOf (m));
    // Requested after the knob writes, so the place is already in the knobs when the travel offset
    // is dropped. While paused, stop is false and the magnets keep their speed.
    if (travelRequests != nullptr)
        held ([this, stop] (int j) { travelRequests->settle (j, stop); });

    // A waiting assignment source turns this drag into an assignment. The drag itself moves the
    // magnet as usual; finishPositionAssign() compares its end with grabStart.
    if (router != nullptr && router->assignSource >= 0 && posMods != nullptr)
    {
        positionAssignPending = true;
        assignSource = router->assignSource;
        grabStart = positionOf (m);
    }
}

//==============================================================================
void WaveformScreen::mouseDrag (const juce::MouseEvent& e)
{
    if (activeMagnet < 0 || activeMagnet >= magnetCount || magnets == nullptr || ! plotArea().usable())
        return;

    if (resizing)
        resizeActive (e.position);
    else
        moveActive (e.position);
}

void WaveformScreen::resizeActive (juce::Point<float> p)
{
    // The pointer's distance from the magnet's raw position, without the view mapping.
    const auto area = plotArea();
    auto& record = magnets[activeMagnet];
    const auto centre = area.fromFraction (positionOf (activeMagnet));
    // Distance in both directions is measured against the plot width: 200 pixels on a plot 800
    // wide give a radius of 0.25. The limits keep it between 0.01 and 0.5.
    const float r = juce::jlimit (minimumRadius, maximumRadius, p.getDistanceFrom (centre) / area.width);
    record.radius = r;
    // Maps the radius to the knob's range: 0.25 becomes 0, the maximum 0.5 becomes 1 and the
    // minimum 0.01 becomes -0.96.
    writePlain ("magSize" + juce::String (activeMagnet), 4.0f * r - 1.0f);
    repaint();
}

void WaveformScreen::moveActive (juce::Point<float> p)
{
    const int m = activeMagnet;
    const auto view = currentView();
    const auto area = plotArea();
    const auto target = WaveformView::dragToBuffer (p, view, area);

    // Read before the record is overwritten, since the step for the other selected magnets is the
    // difference. The target itself may lie outside 0..1; the record gets the clamped place.
    const auto old = positionOf (m);
    const auto moved = clamp01 (target);
    magnets[m].x = moved.x;
    magnets[m].y = moved.y;
    writePosition (m);
    // The paused drawing works from these frozen copies, so they have to follow the drag as well.
    if (pausedSnapshotValid && m < numMagnetSlots)
    {
        pausedMagnets[(size_t) m].x = moved.x;
        pausedMagnets[(size_t) m].y = moved.y;
    }

    // The others follow the step the active magnet really took, so one pinned at a
    // border holds the whole selection instead of letting the rest run on.
    const auto step = moved - old;
    for (int j = 0; j < juce::jmin (magnetCount, numMagnetSlots); ++j)
    {
        if (j == m || ! multiSelected[(size_t) j] || ! exists (j))
            continue;
        // Followers are clamped one by one: with a step of 0.1, one at 0.95 stops at 1.0 while one
        // at 0.5 reaches 0.6. Their spacing shrinks then, and dragging back does not restore it.
        const auto to = clamp01 (positionOf (j) + step);
        magnets[j].x = to.x;
        magnets[j].y = to.y;
        if (pausedSnapshotValid)
        {
            pausedMagnets[(size_t) j].x = to.x;
            pausedMagnets[(size_t) j].y = to.y;
        }
        writePosition (j);
    }

    ++moveCount;
    if (moveCount % chainLogEvery == 0 && DebugLog::wants (dragLogChannel))
        DebugLog::log (dragLogChannel, "DRAG CHAIN screen=" + logged (area.toFraction (p).x) + " normX=" + logged (target.x)
                                       + " rawX=" + logged (moved.x) + " cxD=" + logged (view.centreX)
                                       + " zxD=" + logged (view.zoomX));

    // The recorder receives the unclamped target, which can differ from the place stored in the
    // record.
    if (recorder != nullptr)
        recorder->recordDragPosition (m, target.x, target.y);

    const auto q = area.toFraction (p);
    // Averages the newest step with the history, half and half: steps of 0.04 from rest give 0.02,
    // 0.03, 0.035. The unit is plot fractions per mouse event, not per second, and lastPointer
    // must be updated after this line.
    dragVelocity = (q - lastPointer) * 0.5f + dragVelocity * 0.5f;
    lastPointer = q;
    lastDragTimeMs = clock();

    if (moveCount % dragLogEvery == 0 && DebugLog::wants (dragLogChannel))
        DebugLog::log (dragLogChannel, "DRAG screen=(" + logged (p.x) + "," + logged (p.y) + ") buf=(" + logged (target.x) + ","
                                       + logged (target.y) + ") vel=(" + logged (dragVelocity.x) + ","
                                       + logged (dragVelocity.y) + ")");

    writeHandles (m, moved);
    repaint();
}

//==============================================================================
void WaveformScreen::mouseUp (const juce::MouseEvent&)
{
    // Finishing still writes parameters for a flick or a recording, so the gesture is ended
    // afterwards.
    finishPress();
    gesture.end();
}

void WaveformScreen::finishPress()
{
    // A settled assignment replaces the rest of the release: no flick follows and onMagnetDragEnd
    // is not called.
    if (finishPositionAssign())
        return;

    positionAssignPending = false;
    // Done while the magnet is still held, so release() below moves its slots to the restored
    // position rather than to the end of the drag.
    finishRecording();

    const int m = activeMagnet;
    const bool valid = m >= 0 && m < magnetCount && magnets != nullptr;
    if (valid)
    {
        // Direction and speed are in place before the engine gets the magnet back.
        flick (m);
        release (m);
    }
    if (magnets != nullptr)
        for (int j = 0; j < juce::jmin (magnetCount, numMagnetSlots); ++j)
            if (multiSelected[(size_t) j] && exists (j))
                release (j);

    if (m >= 0 && onMagnetDragEnd)
        onMagnetDragEnd (m);
    // Reset after the callback, which can therefore still see the gesture's state.
    activeMagnet = -1;
    resizing = false;
}

bool WaveformScreen::finishPositionAssign()
{
    const int m = activeMagnet;
    // Returning false hands the release back to the normal path in finishPress().
    if (! positionAssignPending || m < 0 || m >= magnetCount || posMods == nullptr || magnets == nullptr)
        return false;

    auto& data = posMods[m];
    const auto at = positionOf (m);
    MagPosModData::Slot* holding = nullptr;
    // Looks for the first active slot already driven by this source; it decides whether a plain
    // click removes an assignment or makes one.
    for (auto& slot : data.slots)
        if (slot.active.load() && slot.source.load() == assignSource)
        {
            holding = &slot;
            break;
        }

    // The two axis distances are added, so a move of 0.006 across and 0.005 down makes 0.011 and
    // passes the 0.01 limit.
    const float moved = std::abs (at.x - grabStart.x) + std::abs (at.y - grabStart.y);
    // A source without a slot is assigned even when the magnet was barely moved; removal needs
    // both a short move and an existing slot.
    if (moved >= assignMinimumMove || holding == nullptr)
    {
        // The returned place, not the end of the drag, becomes the magnet's position in the record
        // and the knobs.
        const auto placed = ModAssignFunctional::assignMagnetPosition (assignSource, data, grabStart.x, grabStart.y,
                                                                        at.x, at.y);
        magnets[m].x = placed.x;
        magnets[m].y = placed.y;
        writeHandles (m, placed);
    }
    else
    {
        // A click without moving takes the assignment away again; the magnet stays.
        MagnetRecords::clearSlot (*holding);
    }

    // The slots are complete before the engine may read them again.
    magnets[m].heldByMouse.atomic().store (false, std::memory_order_release);
    // The flags are cleared directly instead of through release(), which would also move the
    // active slots.
    for (int j = 0; j < juce::jmin (magnetCount, numMagnetSlots); ++j)
        if (multiSelected[(size_t) j])
            magnets[j].heldByMouse.atomic().store (false, std::memory_order_release);

    positionAssignPending = false;
    assignSource = -1;
    activeMagnet = -1;
    if (onPositionAssigned)
        onPositionAssigned (m);
    repaint();
    return true;
}

void WaveformScreen::finishRecording()
{
    if (recorder == nullptr)
        return;

    const auto done = recorder->finishDrag();
    // A negative track means there is no recording to close, and an ordinary drag keeps its end
    // position.
    if (done.track < 0)
        return;

    // A recording lasts one drag: the magnet goes back to where the drag began.
    if (magnets != nullptr && done.magnet >= 0 && done.magnet < magnetCount && exists (done.magnet))
    {
        auto& record = magnets[done.magnet];
        record.x = done.baseX;
        record.y = done.baseY;
        writePosition (done.magnet);
        // False leaves the speed alone: the magnet settles at its base without being stopped.
        if (travelRequests != nullptr)
            travelRequests->settle (done.magnet, false);
    }
    if (onRecordingStopped)
        onRecordingStopped (done.track);
}

void WaveformScreen::flick (int m)
{
    // Holding still before letting go cancels the flick: with the window at 150 ms, a release 200
    // ms after the last move clears the velocity. A time of 0 means no move has been made yet.
    if (lastDragTimeMs > 0.0 && clock() - lastDragTimeMs > flickWindowMs)
        dragVelocity = {};

    auto& record = magnets[m];
    const float speed = dragVelocity.getDistanceFromOrigin();
    // Written as a negated comparison so that a NaN speed is turned away too. It also keeps zero
    // from reaching the division below.
    if (! (speed > flickMinimumSpeed) || paused() || record.parked.load())
        return;

    const auto n = juce::String (m);
    record.speedLR = true;
    record.speedDU = true;
    writePlain ("mag" + n + "_speedLR", 1.0f);
    writePlain ("mag" + n + "_speedDU", 1.0f);

    // A velocity of (0.03, 0.04) has speed 0.05, giving amount 0.25 and direction (0.6, 0.8). From
    // a speed of 0.2 upwards the amount stays at 1.
    const float amount = juce::jlimit (0.0f, 1.0f, flickSpeedScale * speed);
    const auto direction = dragVelocity / speed;
    record.dirX = direction.x;
    record.dirY = direction.y;
    writePlain ("mag" + n + "_dirX", direction.x);
    writePlain ("mag" + n + "_dirY", direction.y);

    if (actionImpulse != nullptr)
        *actionImpulse = flickDampState (amount);

    if (DebugLog::wants (dragLogChannel))
        DebugLog::log (dragLogChannel, "FLICK mag[" + n + "] vel=(" + logged (dragVelocity.x) + "," + logged (dragVelocity.y)
                                       + ") speed=" + logged (speed) + " speedVal=" + logged (amount) + " dirX="
                                       + logged (direction.x) + " dirY=" + logged (direction.y) + " magPos=("
                                       + logged (record.x.load()) + "," + logged (record.y.load()) + ")");

    // Written after the direction and the axis switches, so the parameter that sets the magnet
    // moving comes last.
    const auto speedId = "magSpeed" + n;
    writePlain (speedId, amount);
    if (apvts != nullptr && DebugLog::wants (dragLogChannel))
        if (auto* parameter = apvts->getParameter (speedId))
        {
            const auto range = parameter->getNormalisableRange();
            DebugLog::log (dragLogChannel, "SPEED SET param=" + speedId + " speedVal=" + logged (amount) + " normalized="
                                           + logged (parameter->convertTo0to1 (amount)) + " readBack="
                                           + logged (parameter->getValue()) + " range=[" + logged (range.start) + ","
                                           + logged (range.end) + "]");
        }

    if (onFlickSpeed)
        onFlickSpeed (amount);
}

void WaveformScreen::release (int m)
{
    auto& record = magnets[m];
    // Makes repeated calls harmless: finishPress() can reach the active magnet again through the
    // selection.
    if (! record.heldByMouse.load())
        return;

    // The engine leaves a held magnet's slots alone: move them first, then let go.
    if (posMods != nullptr)
        for (auto& slot : posMods[m].slots)
            if (slot.active.load())
                MagnetRecords::moveSlot (slot, positionOf (m));
    // Release order keeps the slot changes ahead of the cleared flag for a thread that reads the
    // flag with acquire.
    record.heldByMouse.atomic().store (false, std::memory_order_release);
}

void WaveformScreen::mouseDoubleClick (const juce::MouseEvent& e)
{
    // JUCE sends the double-click after the second press has gone through mouseDown(), so that
    // press has already been handled as a grab or a spawn.
    if (KnobController::helpInsteadOfAction (*this, infoText) || magnets == nullptr || ! plotArea().usable())
        return;
    if (const int m = findMagnetAt (e.position); m >= 0)
        deleteMagnet (m);
}

//==============================================================================
void WaveformScreen::timerCallback()
{
    // The main buffer goes first because its result decides whether the group traces age in this
    // tick.
    const bool mainDelivered = popInto (mainBuffer, mainTrace);
    popInto (secondBuffer, secondTrace);
    popGroup (group0Buffer, group0Trace, group0Staleness, mainDelivered);
    popGroup (group1Buffer, group1Trace, group1Staleness, mainDelivered);
    if (fifthBuffer != nullptr)
        popInto (*fifthBuffer, fifthTrace);

    // Requested even when no samples came, so magnet movement is still redrawn at the timer's
    // rate.
    repaint();
    if (displayFrameRequest != nullptr)
        *displayFrameRequest = true;
}
