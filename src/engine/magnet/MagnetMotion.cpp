// The magnets' motion, run once per block on the display voice's engine: travel or
// physics velocity with wrap-around or bouncing, the glide of held magnets, position
// modulation, the per-sample position tracks, and the Action sources.

#include "engine/MagnetEngine.h"
#include "engine/OnePole.h"
#include "engine/ScaleCurves.h"
#include "processor/DebugLog.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"
#include "engine/EngineConstants.h"
#include "engine/Wrap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>

namespace
{
constexpr float travelRate = 12.0f;              // 0.2 per 1/60 s at a speed magnitude of 1
constexpr float physicsSpeedLimit = 30.0f * 0.0833f;
constexpr float stillness = 1.0e-7f;
constexpr float glideCoefficient = 0.007f;
constexpr float bounceKeeps = 0.85f;             // of the velocity, reversed
constexpr float speedChangeThreshold = 0.0001f;
constexpr float minimumWarpStep = 1.0e-9f;
constexpr float warpEdge = 0.0001f;
constexpr float centerYTravelLimit = 0.999f;
constexpr float actionReachFloor = 0.001f;
constexpr int trajectoryLogPeriod = 500;

// Every trajectoryLogPeriod-th step of a magnet is a candidate for the trajectory log. Only the
// audio thread counts: a load and a store, down to the next candidate.
std::atomic<int> trajectoryCountdown { trajectoryLogPeriod };

inline bool trajectoryDue() noexcept
{
    const int left = trajectoryCountdown.load (std::memory_order_relaxed);
    const bool due = left <= 1;
    trajectoryCountdown.store (due ? trajectoryLogPeriod : left - 1, std::memory_order_relaxed);
    return due;
}

void logTrajectory (int m, float x, float y, float offsetX, float offsetY, float dirX, float dirY, float speed)
{
    DebugLog::log ("drag", "TRAJ mag[" + juce::String (m) + "] pos=(" + juce::String (x, 3) + "," + juce::String (y, 3)
                               + ") speedOfs=" + juce::String (offsetX, 4) + " speedYOfs=" + juce::String (offsetY, 4)
                               + " dirX=" + juce::String (dirX, 1) + " dirY=" + juce::String (dirY, 1)
                               + " speedKnob=" + juce::String (speed, 4));
}

// Distance per sample at speed factor 1, per unit of rate: fine near 0, 30 at full speed.
float speedMagnitude (float s) noexcept
{
    const float a = std::abs (s);
    const float s2 = s * s;
    const float g = a <= 0.1f ? 10.0f : 10.0f + 20.0f * (a - 0.1f) / 0.9f;
    return a * (0.01f + 0.99f * s2 * s2) * g;
}

// The block's new position goes into a record only over the value the block read: a drag
// that wrote a new target meanwhile keeps it, and the next block glides there.
inline void storeUnlessMovedMeanwhile (handover::Relaxed<float>& cell, float read, float reached) noexcept
{
    cell.atomic().compare_exchange_strong (read, reached, std::memory_order_relaxed);
}

inline float clampUnit (float v) noexcept { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Edges of one axis: wrap around, or stop at the edge and report the bounce.
inline bool bounceUnit (float& p) noexcept
{
    if (p < 0.0f || p > 1.0f)
    {
        p = clampUnit (p);
        return true;
    }
    return false;
}


// The warped y runs from +1 at the top to -1 at the bottom.
inline bool bounceLevel (float& v) noexcept
{
    if (std::abs (v) > 1.0f)
    {
        v = v > 0.0f ? 1.0f : -1.0f;
        return true;
    }
    return false;
}

inline void wrapLevel (float& v) noexcept
{
    float w = (1.0f - v) / 2.0f;
    w -= std::floor (w);
    v = 1.0f - 2.0f * w;
}

} // namespace

// The motion's types, named outside the file-local namespace because the engine's members take them.
namespace magnetMotion
{
// The centre warp: with "centerX" or "centerY" away from 0 a magnet travels at constant
// speed in the warped view, so the display position is mapped there and back.
struct CentreWarp
{
    bool xOn = false, yOn = false;
    float cx = 0.5f, cy = 0.0f;

    float xForward (float p) const noexcept
    {
        if (cx <= warpEdge)
            return 2.0f * (p - 0.5f);
        if (cx >= 1.0f - warpEdge)
            return 2.0f * p;
        return p < 0.5f ? cx * 2.0f * p : cx + (1.0f - cx) * 2.0f * (p - 0.5f);
    }

    float xBack (float u) const noexcept
    {
        if (cx <= warpEdge)
            return 0.5f * u + 0.5f;
        if (cx >= 1.0f - warpEdge)
            return 0.5f * u;
        return u >= cx ? 0.5f * (u - cx) / (1.0f - cx) + 0.5f : 0.5f * u / cx;
    }

    float yForward (float y) const noexcept { return MagnetEngine::centreY (1.0f - 2.0f * y, cy); }

    float yBack (float v) const noexcept
    {
        const float q = v >= cy ? (v - cy) / (1.0f - cy) : (v - cy) / (1.0f + cy);
        return (1.0f - q) / 2.0f;
    }
};

// One magnet's travel state, taken from its record for the block and written back after it.
struct Travel
{
    float offsetX, offsetY, velX, velY, dirX, dirY, lastSpeed;
    bool speedNegative;

    explicit Travel (const MagnetData& r) noexcept
        : offsetX (r.speedOfs), offsetY (r.speedYOfs), velX (r.velX), velY (r.velY), dirX (r.dirX), dirY (r.dirY),
          lastSpeed (r.lastSpeed), speedNegative (r.speedNegative)
    {
    }

    void storeInto (MagnetData& r) const noexcept
    {
        r.speedOfs = offsetX;
        r.speedYOfs = offsetY;
        r.velX = velX;
        r.velY = velY;
        r.dirX = dirX;
        r.dirY = dirY;
        r.lastSpeed = lastSpeed;
        r.speedNegative = speedNegative;
    }

    // The sign of the speed knob turns the direction of travel once per change of sign.
    void followSign (float speed) noexcept
    {
        const bool negative = speed < -offThreshold;
        if (negative != speedNegative)
        {
            dirX = -dirX;
            dirY = -dirY;
            speedNegative = negative;
        }
    }
};

// One moving magnet's travel through a block: its state, the view's centre warp and its edges.
struct Mover
{
    Travel travel;
    CentreWarp warp;
    bool travelsX, travelsY, openX, openY, actionOn;

    void bounceX() noexcept
    {
        if (actionOn)
            travel.velX *= -bounceKeeps;
        travel.dirX = -travel.dirX;
    }

    void bounceY() noexcept
    {
        if (actionOn)
            travel.velY *= -bounceKeeps;
        travel.dirY = -travel.dirY;
    }

    // Moves the offset by d in the warped coordinate of x (y: d in level units, up positive).
    void moveWarpedX (float x0, float d) noexcept
    {
        float u = warp.xForward (x0 + travel.offsetX) + d;
        if (openX)
            u = wrapUnit (u);
        else if (bounceUnit (u))
            bounceX();
        travel.offsetX = warp.xBack (u) - x0;
    }

    void moveWarpedY (float y0, float d) noexcept
    {
        float v = warp.yForward (y0 + travel.offsetY) + d;
        if (openY)
            wrapLevel (v);
        else if (bounceLevel (v))
            bounceY();
        travel.offsetY = warp.yBack (v) - y0;
    }

    // The physics takes a changed speed knob as the velocity along the direction of travel.
    void takeSpeed (float s, float magnitude) noexcept
    {
        const float signedMagnitude = (s >= 0.0f ? 1.0f : -1.0f) * magnitude;
        if (travelsX)
            travel.velX = signedMagnitude * travel.dirX;
        if (travelsY)
            travel.velY = signedMagnitude * travel.dirY;
        travel.lastSpeed = s;
    }

    // The physics: the velocity, limited to maxSpeed, moves the offsets.
    void drift (float x0, float y0, float stepScale, float maxSpeed) noexcept
    {
        const float length = std::sqrt (travel.velX * travel.velX + travel.velY * travel.velY);
        if (length > maxSpeed)
        {
            travel.velX *= maxSpeed / length;
            travel.velY *= maxSpeed / length;
        }
        const float dx = travel.velX * stepScale, dy = travel.velY * stepScale;
        if (warp.xOn && std::abs (dx) > minimumWarpStep)
            moveWarpedX (x0, dx);
        else
            travel.offsetX += dx;
        if (warp.yOn && std::abs (dy) > minimumWarpStep)
            moveWarpedY (y0, -2.0f * dy);
        else
            travel.offsetY += dy;
    }

    // Travel: the offsets move by `step` along the direction.
    void travelBy (float x0, float y0, float step) noexcept
    {
        if (travelsX)
        {
            if (warp.xOn)
                moveWarpedX (x0, step * travel.dirX);
            else
                travel.offsetX += step * travel.dirX;
        }
        if (travelsY)
        {
            if (warp.yOn)
                moveWarpedY (y0, -2.0f * step * travel.dirY);
            else
                travel.offsetY += step * travel.dirY;
        }
        if (std::isnan (travel.offsetX))
            travel.offsetX = 0.0f;
        if (std::isnan (travel.offsetY))
            travel.offsetY = 0.0f;
    }

    // The position from the knobs and the offsets, wrapped or bounced at the edges outside the warp.
    void place (float x0, float y0, float& px, float& py) noexcept
    {
        px = x0 + travel.offsetX;
        if (! warp.xOn)
        {
            if (openX)
                px = wrapUnit (px);
            else if (bounceUnit (px))
                bounceX();
            travel.offsetX = px - x0;
        }
        py = y0 + travel.offsetY;
        if (! warp.yOn)
        {
            if (openY)
                py = wrapUnit (py);
            else if (bounceUnit (py))
                bounceY();
            travel.offsetY = py - y0;
        }
    }
};

// A magnet at rest: its travel state and where the block left it, as bits.
using RestState = std::array<uint32_t, 12>;
// Everything but that state that a sample's step depends on, as bits.
using RestInputs = std::array<uint32_t, 8>;

inline uint32_t bitsOf (float v) noexcept { return std::bit_cast<uint32_t> (v); }

inline RestState restState (const Travel& t, float x, float y, float modX, float modY) noexcept
{
    return { bitsOf (t.offsetX), bitsOf (t.offsetY), bitsOf (t.velX), bitsOf (t.velY), bitsOf (t.dirX), bitsOf (t.dirY),
             bitsOf (t.lastSpeed), t.speedNegative ? 1u : 0u, bitsOf (x), bitsOf (y), bitsOf (modX), bitsOf (modY) };
}

inline RestInputs restInputs (float speed, float leftRight, float upDown, float stepScale, float maxSpeed,
                              bool speedEachSample, bool actionOn, const CentreWarp& warp, bool travelsX,
                              bool travelsY, bool openX, bool openY) noexcept
{
    return { bitsOf (speed), bitsOf (leftRight), bitsOf (upDown), bitsOf (stepScale), bitsOf (maxSpeed),
             bitsOf (warp.cx), bitsOf (warp.cy),
             (speedEachSample ? 1u : 0u) | (actionOn ? 2u : 0u) | (warp.xOn ? 4u : 0u) | (warp.yOn ? 8u : 0u)
                 | (travelsX ? 16u : 0u) | (travelsY ? 32u : 0u) | (openX ? 64u : 0u) | (openY ? 128u : 0u) };
}
} // namespace magnetMotion

//==============================================================================
void MagnetEngine::updatePosition (int numSamples, bool actionOn) noexcept
{
    if (links.magnets == nullptr || paramCache == nullptr || tracks == nullptr)
        return;

    const int n = std::max (numSamples, 0);
    uint32_t existing = 0;
#pragma GCC unroll 8
    for (int m = 0; m < numMagnets; ++m)
        existing |= (uint32_t) links.magnets[m].exists.load() << m;

    const MotionBlock block = readMotionBlock (n, actionOn);
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        const auto& record = links.magnets[m];
        if (record.heldByMouse || record.drivenByLooper || paused)
            glideHeldMagnet (m, n);
        else
            moveMagnet (m, block);
    }
    computeActionSources (n, actionOn);
}

MagnetEngine::MotionBlock MagnetEngine::readMotionBlock (int n, bool actionOn) noexcept
{
    auto blockValue = [] (ParamCacheEntry* entry, float fallback) noexcept
    {
        return entry != nullptr ? entry->readImmediate() : fallback;
    };
    MotionBlock b;
    b.n = n;
    b.tracked = std::min (n, trackLength);
    b.actionOn = actionOn;
    const float magSp = blockValue (magSpEntry, 0.5f), allSpeed = blockValue (allSpeedEntry, 0.5f),
                allSpeedDepth = blockValue (allSpeedDepthEntry, 0.5f);
    const float speedFactor = ScaleCurves::magnetSpeed (magSp) * ScaleCurves::speed (allSpeed)
                              * ScaleCurves::speed (allSpeedDepth);
    const float rate = travelRate / (float) sampleRate;
    b.stepScale = speedFactor * rate;
    b.maxSpeed = speedFactor * physicsSpeedLimit;

    const float centerX = blockValue (centerXEntry, 0.0f);
    const float centerY = blockValue (centerYEntry, 0.0f);
    b.warpX = std::abs (centerX) > offThreshold;
    b.warpCentreX = juce::jlimit (-1.0f, 1.0f, centerX) * 0.5f + 0.5f;
    b.warpY = std::abs (centerY) > offThreshold;
    b.warpCentreY = juce::jlimit (-centerYTravelLimit, centerYTravelLimit, centerY);
    return b;
}

// The slots that position-modulate a magnet, in slot order; `anyActive` tells whether one is on at all.
int MagnetEngine::collectPositionSlots (int m, PositionSlot* slots, bool& anyActive) const noexcept
{
    anyActive = false;
    if (links.posMods == nullptr || router == nullptr)
        return 0;
    int numSlots = 0;
    for (int k = 0; k < MagPosModData::numSlots; ++k)
    {
        const auto& slot = links.posMods[m].slots[k];
        if (! slot.active)
            continue;
        anyActive = true;
        int32_t source = -1;
        float dx = 0.0f, dy = 0.0f;
        if (slot.readStep (source, dx, dy) && source >= 0 && source < ModulationRouter::numSources)
            slots[numSlots++] = { source, k, dx, dy, sourceRunsPerVoice (source) };
    }
    return numSlots;
}

// A settled magnet's new place holds for the whole block, whenever its parameter writes land in it.
[[gnu::always_inline]] inline void MagnetEngine::pinKnobs (const MagnetKnobPin& pin, MagnetKnobs& knobs) noexcept
{
    if (pin.leftRight.on)
    {
        knobs.leftRight = pin.leftRight.value;
        knobs.leftRightActive = knobs.leftRightMoves = false;
    }
    if (pin.upDown.on)
    {
        knobs.upDown = pin.upDown.value;
        knobs.upDownActive = knobs.upDownMoves = false;
    }
}

[[gnu::always_inline]] inline MagnetEngine::MagnetKnobs MagnetEngine::readMagnetKnobs (int m) noexcept
{
    MagnetKnobs knobs;
    knobs.speedEntry = speedEntries[(size_t) m];
    knobs.leftRightEntry = leftRightEntries[(size_t) m];
    knobs.upDownEntry = upDownEntries[(size_t) m];
    knobs.speed = knobs.speedEntry->readImmediate();
    knobs.leftRight = knobs.leftRightEntry->readImmediate();
    knobs.upDown = knobs.upDownEntry->readImmediate();
    knobs.speedActive = knobs.speedEntry->active;
    knobs.leftRightActive = knobs.leftRightEntry->active;
    knobs.upDownActive = knobs.upDownEntry->active;
    // An awake entry that no mapping or macro moves holds its block value; its reads are only counted.
    auto moves = [] (const ParamCacheEntry& e) noexcept { return e.active && (e.mappingCount >= 1 || e.macroLink != nullptr); };
    knobs.speedMoves = moves (*knobs.speedEntry);
    knobs.leftRightMoves = moves (*knobs.leftRightEntry);
    knobs.upDownMoves = moves (*knobs.upDownEntry);
    if (links.settles != nullptr)
        pinKnobs (links.settles->pins[m], knobs);
    return knobs;
}

[[gnu::always_inline]] inline void MagnetEngine::countHeldKnobReads (const MagnetKnobs& knobs, int n) noexcept
{
    if (knobs.speedActive && ! knobs.speedMoves)
        knobs.speedEntry->countHeldReads (n);
    if (knobs.leftRightActive && ! knobs.leftRightMoves)
        knobs.leftRightEntry->countHeldReads (n);
    if (knobs.upDownActive && ! knobs.upDownMoves)
        knobs.upDownEntry->countHeldReads (n);
}

[[gnu::always_inline]] inline bool MagnetEngine::anyPositionSlotActive (int m) const noexcept
{
    if (links.posMods == nullptr || router == nullptr)
        return false;
    bool any = false;
    for (const auto& slot : links.posMods[m].slots)
        any = any || slot.active;
    return any;
}

// Whether a magnet that came to rest in an earlier block stays where it is: nothing moves its knobs, no
// slot is on, its record is the resting state and every input is as it was. Then each sample would
// repeat the rest, and every write of the block would leave the record as it is.
[[gnu::always_inline]] inline bool MagnetEngine::restsOn (int m, const MotionBlock& block, const MagnetKnobs& knobs,
                            const magnetMotion::Mover& mover, const MagnetData& record, float x, float y) const noexcept
{
    const auto& resting = restingMotion[(size_t) m];
    const auto& travel = mover.travel;
    if (! resting.known || knobs.speedMoves || knobs.leftRightMoves || knobs.upDownMoves)
        return false;
    // The sign of the speed and the axes of travel leave the state as it is.
    const bool signKept = std::abs (knobs.speed) <= offThreshold || (knobs.speed < -offThreshold) == travel.speedNegative;
    if (! signKept || (! mover.travelsX && magnetMotion::bitsOf (travel.velX) != 0u)
        || (! mover.travelsY && magnetMotion::bitsOf (travel.velY) != 0u))
        return false;
    const bool speedEachSample = knobs.speedActive || std::abs (knobs.speed) > offThreshold;
    return magnetMotion::restInputs (knobs.speed, knobs.leftRight, knobs.upDown, block.stepScale, block.maxSpeed,
                                     speedEachSample, block.actionOn, mover.warp, mover.travelsX, mover.travelsY,
                                     mover.openX, mover.openY)
               == resting.inputs
           && magnetMotion::restState (travel, x, y, record.posModX, record.posModY) == resting.state;
}

// One free magnet through the block: it sits where its knobs put it, or travels (or drifts under
// the physics) sample by sample, with position modulation on top, into its tracks and record.
void MagnetEngine::moveMagnet (int m, const MotionBlock& block) noexcept
{
    auto& record = links.magnets[m];
    const float readX = record.x, readY = record.y;
    glideX[(size_t) m] = glideTargetX[(size_t) m] = readX;
    glideY[(size_t) m] = glideTargetY[(size_t) m] = readY;

    const MagnetKnobs knobs = readMagnetKnobs (m);
    if (links.settles != nullptr && links.settles->raisedSinceBlockStart (m))
    {
        // The knobs may hold the settled place already, while the travel is still on top: the magnet
        // stays where it was for this block, and the next one drops the travel.
        glideHeldMagnet (m, block.n);
        return;
    }
    const bool anySlotActive = anyPositionSlotActive (m);
    float* trackX = tracks->x.data() + (size_t) m * trackLength;
    float* trackY = tracks->y.data() + (size_t) m * trackLength;
    magnetMotion::Travel travel (record);
    // A magnet that neither travels, drifts nor is modulated sits where its knobs put it.
    const bool still = std::abs (knobs.speed) <= offThreshold && ! knobs.speedActive && ! knobs.leftRightActive
                       && ! knobs.upDownActive && std::abs (travel.velX) <= stillness && std::abs (travel.velY) <= stillness
                       && std::abs (travel.offsetX) <= stillness && std::abs (travel.offsetY) <= stillness
                       && ! anySlotActive;
    if (still)
    {
        const float x = clampUnit (travel.offsetX + (knobs.leftRight + 1.0f) / 2.0f);
        const float y = clampUnit (travel.offsetY + (1.0f - knobs.upDown) / 2.0f);
        std::fill_n (trackX, block.tracked, x);
        std::fill_n (trackY, block.tracked, y);
        storeUnlessMovedMeanwhile (record.x, readX, x);
        storeUnlessMovedMeanwhile (record.y, readY, y);
        return;
    }

    magnetMotion::Mover mover { travel, { block.warpX, block.warpY, block.warpCentreX, block.warpCentreY },
                  record.speedLR, record.speedDU, record.openLR, record.openDU, block.actionOn };
    if (! anySlotActive && restsOn (m, block, knobs, mover, record, readX, readY))
    {
        std::fill_n (trackX, block.tracked, readX);
        std::fill_n (trackY, block.tracked, readY);
        countHeldKnobReads (knobs, block.n);
        const bool moving = block.n > 0 && std::abs (knobs.speed) > offThreshold;
        if (trajectoryDue() && moving && DebugLog::masterEnabled.load (std::memory_order_relaxed)
            && DebugLog::wants ("drag"))
            logTrajectory (m, readX, readY, travel.offsetX, travel.offsetY, travel.dirX, travel.dirY, knobs.speed);
        return;
    }

    if (std::abs (knobs.speed) > offThreshold)
        mover.travel.followSign (knobs.speed);
    if (! mover.travelsX)
        mover.travel.velX = 0.0f;
    if (! mover.travelsY)
        mover.travel.velY = 0.0f;

    PositionSlot slots[MagPosModData::numSlots];
    bool slotsActive = false;
    const int numSlots = anySlotActive ? collectPositionSlots (m, slots, slotsActive) : 0;
    MotionEnd end { readX, readY, record.posModX, record.posModY, {}, {}, false };
    runTravel (m, block, knobs, mover, slots, numSlots, end);

    countHeldKnobReads (knobs, block.n);
    mover.travel.storeInto (record);
    storeUnlessMovedMeanwhile (record.x, readX, end.x);
    storeUnlessMovedMeanwhile (record.y, readY, end.y);
    record.posModX = end.modX;
    record.posModY = end.modY;
    if (block.n > 0)
        for (int k = 0; k < numSlots; ++k)
        {
            const size_t cell = (size_t) (m * MagPosModData::numSlots + slots[k].slot);
            posModOffsetX[cell] = end.slotOffsetX[(size_t) k];
            posModOffsetY[cell] = end.slotOffsetY[(size_t) k];
        }

    if (trajectoryDue() && end.moving && DebugLog::masterEnabled.load (std::memory_order_relaxed)
        && DebugLog::wants ("drag"))
        logTrajectory (m, end.x, end.y, mover.travel.offsetX, mover.travel.offsetY, mover.travel.dirX,
                       mover.travel.dirY, knobs.speed);
}

// The samples of one moving magnet. Without a per-sample input each sample is a function of the state
// the one before left: once a sample leaves that state as it found it, every later sample repeats it.
void MagnetEngine::runTravel (int m, const MotionBlock& block, const MagnetKnobs& knobs, magnetMotion::Mover& mover,
                              const PositionSlot* slots, int numSlots, MotionEnd& end) noexcept
{
    auto& travel = mover.travel;
    float* trackX = tracks->x.data() + (size_t) m * trackLength;
    float* trackY = tracks->y.data() + (size_t) m * trackLength;
    float step = block.stepScale * speedMagnitude (knobs.speed);
    const bool speedEachSample = knobs.speedActive || std::abs (knobs.speed) > offThreshold;

    const bool mayRepeat = numSlots == 0 && ! knobs.speedMoves && ! knobs.leftRightMoves && ! knobs.upDownMoves;
    auto stateNow = [&] { return magnetMotion::restState (travel, end.x, end.y, end.modX, end.modY); };
    const auto inputs = magnetMotion::restInputs (knobs.speed, knobs.leftRight, knobs.upDown, block.stepScale,
                                                  block.maxSpeed, speedEachSample, block.actionOn, mover.warp,
                                                  mover.travelsX, mover.travelsY, mover.openX, mover.openY);
    auto& resting = restingMotion[(size_t) m];

    RestingMotion::State before {};
    for (int i = 0; i < block.n; ++i)
    {
        float s = knobs.speed;
        end.moving = false;
        if (speedEachSample)
        {
            if (knobs.speedMoves)
            {
                s = knobs.speedEntry->read();
                step = block.stepScale * speedMagnitude (s);
            }
            end.moving = std::abs (s) > offThreshold;
            if (end.moving)
                travel.followSign (s);
        }
        if (block.actionOn && end.moving && std::abs (s - travel.lastSpeed) > speedChangeThreshold)
            mover.takeSpeed (s, speedMagnitude (s));

        const float x0 = ((knobs.leftRightMoves ? knobs.leftRightEntry->read() : knobs.leftRight) + 1.0f) / 2.0f;
        const float y0 = (1.0f - (knobs.upDownMoves ? knobs.upDownEntry->read() : knobs.upDown)) / 2.0f;
        if (block.actionOn)
            mover.drift (x0, y0, block.stepScale, block.maxSpeed);
        else if (end.moving)
            mover.travelBy (x0, y0, step);
        float px = 0.0f, py = 0.0f;
        mover.place (x0, y0, px, py);

        // Position modulation: every slot moves the magnet; only the slots that run for all
        // voices alike move the tracks, as per-voice sources are added by each voice.
        float sumX = px, sumY = py, trackSumX = px, trackSumY = py;
        const int row = std::min (i, ModulationRouter::sourceBufferSize - 1);
        for (int k = 0; k < numSlots; ++k)
        {
            const auto& slot = slots[k];
            const float a = router->sourceBuffers[(size_t) slot.source][(size_t) row];
            const float ox = slot.dx * a, oy = slot.dy * a;
            sumX += ox;
            sumY += oy;
            end.slotOffsetX[(size_t) k] = ox;
            end.slotOffsetY[(size_t) k] = oy;
            if (! slot.perVoice)
            {
                trackSumX += ox;
                trackSumY += oy;
            }
        }

        end.x = clampUnit (sumX);
        end.y = clampUnit (sumY);
        end.modX = end.x - px;
        end.modY = end.y - py;
        if (i < trackLength)
        {
            trackX[i] = clampUnit (trackSumX);
            trackY[i] = clampUnit (trackSumY);
        }

        if (mayRepeat)
        {
            const auto after = stateNow();
            if (i > 0 && after == before && i < block.tracked)
            {
                std::fill (trackX + i + 1, trackX + block.tracked, trackX[i]);
                std::fill (trackY + i + 1, trackY + block.tracked, trackY[i]);
                resting = { true, inputs, after };
                break;
            }
            before = after;
        }
    }
}

void MagnetEngine::glideHeldMagnet (int m, int numSamples) noexcept
{
    auto& record = links.magnets[m];
    const size_t k = (size_t) m;

    // The record holds the reached position between blocks; anything else in it is a new target.
    const float recordX = record.x, recordY = record.y;
    if (recordX != glideX[k])
        glideTargetX[k] = recordX;
    if (recordY != glideY[k])
        glideTargetY[k] = recordY;

    float gx = glideX[k], gy = glideY[k];
    const float tx = glideTargetX[k], ty = glideTargetY[k];
    float* trackX = tracks->x.data() + k * trackLength;
    float* trackY = tracks->y.data() + k * trackLength;
    const int tracked = std::min (numSamples, trackLength);
    for (int i = 0; i < tracked; ++i)
    {
        gx = onePole (gx, tx, glideCoefficient);
        gy = onePole (gy, ty, glideCoefficient);
        trackX[i] = gx;
        trackY[i] = gy;
    }
    glideX[k] = gx;
    glideY[k] = gy;
    storeUnlessMovedMeanwhile (record.x, recordX, gx);
    storeUnlessMovedMeanwhile (record.y, recordY, gy);
}

//==============================================================================
void MagnetEngine::computeActionSources (int numSamples, bool actionOn) noexcept
{
    if (router == nullptr)
        return;

    constexpr int rowLength = ModulationRouter::sourceBufferSize;
    if (! actionOn)
    {
        // Each row still held at 0 since the last fill would be left as it is.
        if (actionRowsZeroOn == router && actionRowsHeld[0].from == 0 && actionRowsHeld[0].bits == 0)
            return;
        for (int m = 0; m < numMagnets; ++m)
            actionRowsHeld[(size_t) m].fill (router->sourceBuffers[(size_t) (firstActionSource + m)].data(), 0,
                                             rowLength, 0.0f);
        actionRowsZeroOn = router;
        return;
    }
    actionRowsZeroOn = nullptr;

    const int count = std::min (numSamples, std::min (trackLength, rowLength));
    bool alive[numMagnets];
    float radius[numMagnets];
    for (int m = 0; m < numMagnets; ++m)
    {
        const auto& record = links.magnets[m];
        alive[m] = record.exists && ! record.muted;
        radius[m] = record.radius;
        if (alive[m])
            std::fill_n (router->sourceBuffers[(size_t) (firstActionSource + m)].begin(), count, 0.0f);
    }

    // Closeness, summed per magnet over its partners: 1 on the same spot, 0 at the reach.
    for (int m = 0; m < numMagnets; ++m)
        for (int j = m + 1; j < numMagnets; ++j)
        {
            if (! alive[m] || ! alive[j])
                continue;
            const float reach = actionReach > actionReachFloor ? actionReach : radius[m] + radius[j];
            const float* xm = tracks->x.data() + (size_t) m * trackLength;
            const float* ym = tracks->y.data() + (size_t) m * trackLength;
            const float* xj = tracks->x.data() + (size_t) j * trackLength;
            const float* yj = tracks->y.data() + (size_t) j * trackLength;
            float* sumM = router->sourceBuffers[(size_t) (firstActionSource + m)].data();
            float* sumJ = router->sourceBuffers[(size_t) (firstActionSource + j)].data();
            const float inverseReach = 1.0f / reach;
            for (int i = 0; i < count; ++i)
            {
                const float dx = xm[i] - xj[i], dy = ym[i] - yj[i];
                const float d = std::sqrt (dx * dx + dy * dy);
                const float closeness = d < reach ? 1.0f - d * inverseReach : 0.0f;
                sumM[i] += closeness;
                sumJ[i] += closeness;
            }
        }

    // A smoothing modulated past its knob turns the slew negative, which would drive each source
    // away from its target without end: there the sources hold still.
    const float slew = actionSlew > 0.0f ? actionSlew : 0.0f;
    for (int m = 0; m < numMagnets; ++m)
    {
        float* row = router->sourceBuffers[(size_t) (firstActionSource + m)].data();
        if (alive[m])
        {
            float level = actionLevel[(size_t) m];
            for (int i = 0; i < count; ++i)
            {
                const float target = juce::jlimit (-1.0f, 1.0f, row[i] * actionGain);
                level += juce::jlimit (-slew, slew, target - level);
                row[i] = level;
            }
            actionLevel[(size_t) m] = level;
        }
        else
        {
            std::fill_n (row, count, 0.0f);
        }
        const float last = count > 0 ? row[count - 1] : 0.0f;
        auto& held = actionRowsHeld[(size_t) m];
        held.writtenBelow (count);
        held.fill (row, count, rowLength, last);
        router->setSourcePosition (firstActionSource + m, last);
    }
}
