/*
 * Captures a magnet's drag as a base position and a list of (dx, dy) movements, turns it into a
 * path of even steps, and saves and loads the tracks as XML. A track is armed first, then drag
 * events append to it while it is the current one, and finishing it resamples the movements or
 * drops a path that is too short. Public methods take `editLock` and pass the work to the private
 * helpers, which must not lock again because std::mutex is not recursive. A load wipes all tracks
 * before it reads, and checks indices and numbers on the way in.
 */
#include "processor/MagnetRecorder.h"
#include "processor/StateRestore.h"

#include <cmath>

namespace
{
constexpr int pathDecimals = 4;

// Malformed or non-finite numbers read as 0, as juce::String's conversions do for junk; so
// does a number beyond a float's range, which would arrive as infinity.
float finiteFloatOrZero (double v) noexcept
{
    return StateRestore::fitsFloat (v) ? (float) v : 0.0f;
}

// The x and y steps token by token, both texts in one pass; the track takes no more than it
// keeps, and a longer path is read no further.
void readSteps (const juce::String& textX, const juce::String& textY, MagnetRecorder::Track& track)
{
    StateRestore::CommaTokens xs (textX), ys (textY);
    // The size test comes first, so a full track consumes no further tokens. Both lists grow
    // together, which keeps pathX and pathY the same length.
    while (track.pathX.size() < (size_t) MagnetRecorder::maxLoadedSteps && xs.next() && ys.next())
    {
        // Among them the empty token after the final comma; an empty y reads 0.
        if (xs.isEmpty())
            continue;
        track.pathX.push_back (finiteFloatOrZero (xs.toDouble()));
        track.pathY.push_back (finiteFloatOrZero (ys.toDouble()));
    }
}
} // namespace

void MagnetRecorder::Track::clear()
{
    pathX.clear();
    pathY.clear();
    magnet = -1;
    speed = depth = baseX = baseY = 0.0f;
    recording = hasPath = false;
}

juce::String MagnetRecorder::pathText (const std::vector<float>& steps)
{
    juce::String text;
    // Room for a sign, as "-0.1234," takes 8 characters; a longer number only makes the text grow.
    text.preallocateBytes (steps.size() * 9);
    for (auto v : steps)
        text << juce::String (v, pathDecimals) << ",";
    return text;
}

void MagnetRecorder::saveToXml (juce::XmlElement& parent) const
{
    const std::scoped_lock hold (editLock);
    for (int t = 0; t < numTracks; ++t)
    {
        const auto& track = tracks[t];
        // A track without a path is still written when its speed or depth is set. A skipped one
        // comes back cleared, as loading clears every track first.
        if (! track.hasPath && track.speed == 0.0f && track.depth == 0.0f)
            continue;

        auto* e = parent.createNewChildElement ("MotionCapture");
        e->setAttribute ("idx", t);
        e->setAttribute ("mag", track.magnet);
        e->setAttribute ("speed", (double) track.speed);
        e->setAttribute ("depth", (double) track.depth);
        e->setAttribute ("baseX", (double) track.baseX);
        e->setAttribute ("baseY", (double) track.baseY);
        // Arming clears hasPath until the take is finished, so movements of a take in progress are
        // not saved.
        if (track.hasPath)
        {
            e->setAttribute ("pathX", pathText (track.pathX));
            e->setAttribute ("pathY", pathText (track.pathY));
        }
    }
}

void MagnetRecorder::loadFromXml (const juce::XmlElement& parent)
{
    const std::scoped_lock hold (editLock);
    // This also drops every recording flag: currentTrack may still name a track afterwards, but
    // recordingTrack() then gives null and drag events are ignored.
    for (auto& track : tracks)
        track.clear();

    for (auto* e : parent.getChildWithTagNameIterator ("MotionCapture"))
    {
        const int t = e->getIntAttribute ("idx", -1);
        // A missing idx reads as -1 and is skipped here as well.
        if (t < 0 || t >= numTracks)
            continue;

        auto& track = tracks[t];
        const int magnet = e->getIntAttribute ("mag", -1);
        // Only a real magnet index may reach code that indexes the magnet records.
        track.magnet = magnet >= 0 && magnet < numMagnets ? magnet : -1;
        track.speed = finiteFloatOrZero (e->getDoubleAttribute ("speed", 0.0));
        track.depth = finiteFloatOrZero (e->getDoubleAttribute ("depth", 0.0));
        // Where the magnet stood, which is always within the buffer.
        track.baseX = juce::jlimit (0.0f, 1.0f, finiteFloatOrZero (e->getDoubleAttribute ("baseX", 0.0)));
        track.baseY = juce::jlimit (0.0f, 1.0f, finiteFloatOrZero (e->getDoubleAttribute ("baseY", 0.0)));

        const auto textX = e->getStringAttribute ("pathX");
        const auto textY = e->getStringAttribute ("pathY");
        if (textX.isNotEmpty() && textY.isNotEmpty())
        {
            readSteps (textX, textY, track);
            // A single step is not a path, the same rule that finalizeLocked applies.
            track.hasPath = track.pathX.size() > 1;
        }
        track.recording = false;
    }
}

void MagnetRecorder::appendDelta (float dx, float dy)
{
    const std::scoped_lock hold (editLock);
    appendDeltaLocked (dx, dy);
}

// Call with `editLock` held, and use the pointer only while it is. Null means that no track is
// armed or the current one has stopped recording.
MagnetRecorder::Track* MagnetRecorder::recordingTrack() noexcept
{
    if (currentTrack < 0 || currentTrack >= numTracks || ! tracks[currentTrack].recording)
        return nullptr;
    return &tracks[currentTrack];
}

void MagnetRecorder::appendDeltaLocked (float dx, float dy)
{
    if (auto* track = recordingTrack())
    {
        track->pathX.push_back (dx);
        track->pathY.push_back (dy);
    }
}

void MagnetRecorder::finalizeRecording (int t)
{
    const std::scoped_lock hold (editLock);
    finalizeLocked (t);
}

// The old path is gone as soon as the track is armed, while speed and depth stay. A track armed
// earlier keeps its flag and movements, but new events go to this one.
void MagnetRecorder::armTrack (int t)
{
    if (t < 0 || t >= numTracks)
        return;
    const std::scoped_lock hold (editLock);
    currentTrack = t;
    auto& track = tracks[t];
    track.recording = true;
    track.hasPath = false;
    track.pathX.clear();
    track.pathY.clear();
}

void MagnetRecorder::disarmTrack (int t)
{
    if (t < 0 || t >= numTracks)
        return;
    const std::scoped_lock hold (editLock);
    if (tracks[t].recording)
        finalizeLocked (t);
}

void MagnetRecorder::abandonTrack (int t)
{
    if (t < 0 || t >= numTracks)
        return;
    const std::scoped_lock hold (editLock);
    auto& track = tracks[t];
    // Without this test, abandoning a track that is not recording would delete its finished path.
    if (! track.recording)
        return;
    track.recording = false;
    track.hasPath = false;
    track.pathX.clear();
    track.pathY.clear();
    // Another track may have been armed since, and that one must stay current.
    if (currentTrack == t)
        currentTrack = currentMagnet = -1;
}

void MagnetRecorder::clear()
{
    const std::scoped_lock hold (editLock);
    for (auto& track : tracks)
        track.clear();
    currentTrack = currentMagnet = -1;
    drawnX = drawnY = 0.0;
}

bool MagnetRecorder::hasPath (int t) const
{
    if (t < 0 || t >= numTracks)
        return false;
    const std::scoped_lock hold (editLock);
    return tracks[t].hasPath;
}

bool MagnetRecorder::isRecording() const
{
    const std::scoped_lock hold (editLock);
    return currentTrack >= 0 && currentTrack < numTracks && tracks[currentTrack].recording;
}

void MagnetRecorder::recordDragPosition (int magnet, float x, float y)
{
    const std::scoped_lock hold (editLock);
    auto* track = recordingTrack();
    if (track == nullptr)
        return;

    // No movements yet marks the first event. It then appends a (0, 0) step, so the list is not
    // empty at the next event and the base stays put.
    if (track->pathX.empty())
    {
        track->magnet = magnet;
        currentMagnet = magnet;
        track->baseX = x;
        track->baseY = y;
        drawnX = drawnY = 0.0;
    }

    // Measured from the sum of the stored movements, so rounding never accumulates.
    const auto dx = (float) ((double) x - (double) track->baseX - drawnX);
    const auto dy = (float) ((double) y - (double) track->baseY - drawnY);
    // Adds the rounded float that is stored, so the next event makes up for the rounding. With
    // base 0.5, positions 0.6 and 0.75 store 0.1 and then 0.75 - 0.5 - 0.1 = 0.15.
    drawnX += dx;
    drawnY += dy;
    appendDeltaLocked (dx, dy);
}

// Without movements the track stays armed for the next drag. A returned track may still have no
// path, since finalizeLocked drops one that is too short.
MagnetRecorder::FinishedDrag MagnetRecorder::finishDrag()
{
    const std::scoped_lock hold (editLock);
    auto* track = recordingTrack();
    if (track == nullptr || track->pathX.empty())
        return {};

    // Copied first, because finalizeLocked resets currentTrack to -1.
    const FinishedDrag finished { currentTrack, track->magnet, track->baseX, track->baseY };
    finalizeLocked (currentTrack);
    return finished;
}

// Replaces the raw movements, whose lengths depend on how the drag events arrived, by steps
// equally spaced along the path. The caller holds `editLock`.
void MagnetRecorder::finalizeLocked (int t)
{
    if (t < 0 || t >= numTracks)
        return;

    auto& track = tracks[t];
    track.recording = false;
    if (currentTrack == t)
        currentTrack = currentMagnet = -1;

    const size_t moves = juce::jmin (track.pathX.size(), track.pathY.size());
    double length = 0.0;
    for (size_t i = 0; i < moves; ++i)
        length += std::hypot ((double) track.pathX[i], (double) track.pathY[i]);

    if (moves <= 1 || length < minimumPathLength)
    {
        track.pathX.clear();
        track.pathY.clear();
        track.hasPath = false;
        return;
    }

    // Walk the polyline from (0, 0) and emit a point every `step` of arc length.
    const double step = juce::jmax (length / resampledSteps, (double) minimumStep);
    // The small addition keeps a quotient just below a whole number from losing its last step. A
    // remainder shorter than a step is left out: length 0.00125 at step 0.0001 gives 12 steps.
    const auto numSteps = (size_t) std::floor (length / step + 1.0e-6);
    std::vector<float> outX, outY;
    outX.reserve (numSteps);
    outY.reserve (numSteps);

    double segStartX = 0.0, segStartY = 0.0; // start of the current movement
    double segTravelled = 0.0;               // arc length before the current movement
    double lastX = 0.0, lastY = 0.0;         // last emitted point
    size_t seg = 0;
    for (size_t j = 1; j <= numSteps; ++j)
    {
        // Rounding in j * step could otherwise pass the end of the path.
        const double target = juce::jmin ((double) j * step, length);
        // Targets only increase, so `seg` carries on from the previous point: one movement can
        // hold several points, and a point can lie several movements further on.
        for (;;)
        {
            const double dx = track.pathX[seg], dy = track.pathY[seg];
            const double segLength = std::hypot (dx, dy);
            // The last movement takes whatever target is left, so rounding in segTravelled can't
            // push `seg` past the end.
            if (target <= segTravelled + segLength || seg + 1 == moves)
            {
                // The share of this movement that is covered: with 0.3 travelled, a length of 0.2
                // and a target of 0.35, f is 0.25. A movement of zero length would divide by zero,
                // so it counts as done.
                const double f = segLength > 0.0 ? juce::jlimit (0.0, 1.0, (target - segTravelled) / segLength) : 1.0;
                const double px = segStartX + f * dx, py = segStartY + f * dy;
                // Stored as the difference from the last emitted point, so the result has the same
                // (dx, dy) form as the recorded movements.
                outX.push_back ((float) (px - lastX));
                outY.push_back ((float) (py - lastY));
                lastX = px;
                lastY = py;
                break;
            }
            segStartX += dx;
            segStartY += dy;
            segTravelled += segLength;
            ++seg;
        }
    }

    track.pathX = std::move (outX);
    track.pathY = std::move (outY);
    track.hasPath = track.pathX.size() > 1;
}
