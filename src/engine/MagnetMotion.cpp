// The magnets' motion, run once per block on the display voice's engine: travel or
// physics velocity with wrap-around or bouncing, the glide of held magnets, position
// modulation, the per-sample position tracks, and the Action sources.

#include "engine/MagnetEngine.h"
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
// Scaled by the block's speed factor into maxSpeed, which caps the length of a physics velocity,
// not each axis on its own.
constexpr float physicsSpeedLimit = 30.0f * 0.0833f;
// Velocities and offsets up to this size count as none when a magnet is tested for sitting still.
constexpr float stillness = 1.0e-7f;
// Share of the remaining distance covered per sample, so the glide's duration in seconds depends
// on the sample rate. After 512 samples about 0.993^512, or 3 percent, of the distance is left.
constexpr float glideCoefficient = 0.007f;
constexpr float bounceKeeps = 0.85f;             // of the velocity, reversed
// A velocity is set anew only when the speed differs from the last one used by more than this.
constexpr float speedChangeThreshold = 0.0001f;
constexpr float minimumWarpStep = 1.0e-9f;
// Keeps xBack from dividing by a cx or 1 - cx that is nearly 0.
constexpr float warpEdge = 0.0001f;
// Leaves at least 0.001 in 1 - cy and 1 + cy, the divisors in yBack.
constexpr float centerYTravelLimit = 0.999f;
// An actionReach at or below this means no fixed reach: the two radii are added instead.
constexpr float actionReachFloor = 0.001f;
constexpr int trajectoryLogPeriod = 500;

// Every trajectoryLogPeriod-th step of a magnet is a candidate for the trajectory log. Only the
// audio thread counts: a load and a store, down to the next candidate.
std::atomic<int> trajectoryCountdown { trajectoryLogPeriod };

// The countdown is shared by all magnets, so the period is in magnet steps, not blocks. Callers
// ask here before they test any other condition, so that the count advances whether or not a line
// is written.
inline bool trajectoryDue() noexcept
{
    const int left = trajectoryCountdown.load (std::memory_order_relaxed);
    const bool due = left <= 1;
    trajectoryCountdown.store (due ? trajectoryLogPeriod : left - 1, std::memory_order_relaxed);
    return due;
}

// Builds strings, so both callers test the log switches first.
void logTrajectory (int m, float x, float y, float offsetX, float offsetY, float dirX, float dirY, float speed)
{
    DebugLog::log ("drag", "TRAJ mag[" + juce::String (m) + "] pos=(" + juce::String (x, 3) + "," + juce::String (y, 3)
                               + ") speedOfs=" + juce::String (offsetX, 4) + " speedYOfs=" + juce::String (offsetY, 4)
                               + " dirX=" + juce::String (dirX, 1) + " dirY=" + juce::String (dirY, 1)
                               + " speedKnob=" + juce::String (speed, 4));
}

// What updatePosition reads of a record besides `exists`, as bits.
[[gnu::always_inline]] inline std::array<uint32_t, 12> motionFields (const MagnetData& r) noexcept
{
    // Bits are compared instead of values, so a NaN equals itself and -0 differs from +0: equal
    // fields mean exactly the same input.
    auto b = [] (float v) noexcept { return std::bit_cast<uint32_t> (v); };
    // The mouse and looper switches are included so that grabbing a resting magnet ends the
    // repetition and lets the full pass glide it.
    const uint32_t switches = (r.speedNegative ? 1u : 0u) | (r.heldByMouse ? 2u : 0u) | (r.drivenByLooper ? 4u : 0u)
                              | (r.speedLR ? 8u : 0u) | (r.speedDU ? 16u : 0u) | (r.openLR ? 32u : 0u)
                              | (r.openDU ? 64u : 0u);
    return { b (r.x), b (r.y), b (r.speedOfs), b (r.speedYOfs), b (r.velX), b (r.velY), b (r.dirX), b (r.dirY),
             b (r.lastSpeed), b (r.posModX), b (r.posModY), switches };
}

// An entry's awake switch and whether a mapping or macro moves it.
inline uint32_t entryFlags (const ParamCacheEntry& e) noexcept
{
    // Read once, so that both bits describe the same moment. Callers shift the pairs of speed,
    // left-right and up-down by 0, 2 and 4, which makes 1, 4 and 16 the awake bits.
    const bool active = e.active;
    return (active ? 1u : 0u) | (active && (e.mappingCount >= 1 || e.macroLink != nullptr) ? 2u : 0u);
}

// Distance per sample at speed factor 1, per unit of rate: fine near 0, 30 at full speed.
float speedMagnitude (float s) noexcept
{
    // The sign is dropped here, as the direction of travel carries it. At s = 0.5 this gives 0.5 *
    // 0.0719 * 18.9 = 0.68, at s = 1 it gives 1 * 1 * 30 = 30, so half the knob is about 2 percent
    // of full speed.
    const float a = std::abs (s);
    const float s2 = s * s;
    const float g = a <= 0.1f ? 10.0f : 10.0f + 20.0f * (a - 0.1f) / 0.9f;
    return a * (0.01f + 0.99f * s2 * s2) * g;
}

// The block's new position goes into a record only over the value the block read: a drag
// that wrote a new target meanwhile keeps it, and the next block glides there.
inline void storeUnlessMovedMeanwhile (handover::Relaxed<float>& cell, float read, float reached) noexcept
{
    // The strong form does not fail spuriously; a spurious failure would drop a block's movement.
    // A failed exchange overwrites only the local copy `read`, and the result needs no check
    // because the newer value is meant to stay.
    cell.atomic().compare_exchange_strong (read, reached, std::memory_order_relaxed);
}

// A NaN fails both comparisons and passes through unchanged.
inline float clampUnit (float v) noexcept { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The centre warp: with "centerX" or "centerY" away from 0 a magnet travels at constant
// speed in the warped view, so the display position is mapped there and back.
struct CentreWarp
{
    bool xOn = false, yOn = false;
    // cx is the warped place of display x 0.5, within 0 to 1; cy is the warped level of display y
    // 0.5, within -1 to 1. The defaults are the unwarped centre.
    float cx = 0.5f, cy = 0.0f;

    // Stretches the display halves 0 to 0.5 and 0.5 to 1 onto 0 to cx and cx to 1. With cx = 0.75,
    // p = 0.25 gives 0.375 and p = 0.75 gives 0.875.
    float xForward (float p) const noexcept
    {
        // One half has no width left at an extreme centre, so the other half alone is mapped onto
        // 0 to 1. Positions in the collapsed half land outside that range and meet the edge
        // handling.
        if (cx <= warpEdge)
            return 2.0f * (p - 0.5f);
        if (cx >= 1.0f - warpEdge)
            return 2.0f * p;
        return p < 0.5f ? cx * 2.0f * p : cx + (1.0f - cx) * 2.0f * (p - 0.5f);
    }

    // Inverse of xForward, with the same case split; the two must change together. With cx = 0.75,
    // u = 0.875 returns 0.5 * 0.125 / 0.25 + 0.5 = 0.75.
    float xBack (float u) const noexcept
    {
        if (cx <= warpEdge)
            return 0.5f * u + 0.5f;
        if (cx >= 1.0f - warpEdge)
            return 0.5f * u;
        return u >= cx ? 0.5f * (u - cx) / (1.0f - cx) + 0.5f : 0.5f * u / cx;
    }

    // Display y runs 0 at the top to 1 at the bottom, so it is turned into a level of +1 to -1
    // before the centre is applied.
    float yForward (float y) const noexcept { return MagnetEngine::centreY (1.0f - 2.0f * y, cy); }

    // Each side of cy is scaled back by its own width. With cy = 0.5, v = 0.75 gives q = 0.5 and y
    // = 0.25, while v = -0.25 gives q = -0.5 and y = 0.75.
    float yBack (float v) const noexcept
    {
        const float q = v >= cy ? (v - cy) / (1.0f - cy) : (v - cy) / (1.0f + cy);
        return (1.0f - q) / 2.0f;
    }
};

// Edges of one axis: wrap around, or stop at the edge and report the bounce.
inline bool bounceUnit (float& p) noexcept
{
    // Landing exactly on 0 or 1 is no bounce. An overshoot is cut off at the edge, not reflected
    // back inside.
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

// Wraps in the 0 to 1 form and converts back, so a magnet leaving at the top returns from the
// bottom: v = 1.2 gives w = -0.1, wrapped to 0.9, which is v = -0.8.
inline void wrapLevel (float& v) noexcept
{
    float w = (1.0f - v) / 2.0f;
    w -= std::floor (w);
    v = 1.0f - 2.0f * w;
}

// One magnet's travel state, taken from its record for the block and written back after it.
struct Travel
{
    // The offsets are distances from where the knobs put the magnet, so position is knob place
    // plus offset and a turned knob carries a travelling magnet along. lastSpeed is the speed from
    // which the velocity was last set.
    float offsetX, offsetY, velX, velY, dirX, dirY, lastSpeed;
    bool speedNegative;

    explicit Travel (const MagnetData& r) noexcept
        : offsetX (r.speedOfs), offsetY (r.speedYOfs), velX (r.velX), velY (r.velY), dirX (r.dirX), dirY (r.dirY),
          lastSpeed (r.lastSpeed), speedNegative (r.speedNegative)
    {
    }

    // These fields are overwritten unconditionally, unlike x and y, which go through
    // storeUnlessMovedMeanwhile.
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
        // Callers ask only when the speed is beyond offThreshold in either direction; a speed near
        // 0 would otherwise count as positive and turn a magnet that had been running backwards.
        // Going 0.5, -0.5, -0.7, 0.3 turns it at -0.5 and again at 0.3.
        const bool negative = speed < -offThreshold;
        if (negative != speedNegative)
        {
            dirX = -dirX;
            dirY = -dirY;
            speedNegative = negative;
        }
    }
};
} // namespace

//==============================================================================
void MagnetEngine::updatePosition (int numSamples, bool actionOn) noexcept
{
    if (links.magnets == nullptr || paramCache == nullptr)
        return;

    const int n = std::max (numSamples, 0);
    // Motion is stepped for all n samples, but the tracks hold only trackLength of them.
    const int tracked = std::min (n, trackLength);

    uint32_t existing = 0;
#pragma GCC unroll 8
    // Bit m stands for magnet m. The mask is taken once, so the whole call works on the same set
    // of magnets even if one is added or removed meanwhile.
    for (int m = 0; m < numMagnets; ++m)
        existing |= (uint32_t) links.magnets[m].exists.load() << m;

    auto& hold = motionHold;
    // The mapping edits before this call's reads, for the globals' held group.
    const uint32_t generation = paramCache->mappingGeneration();
    // Shared by the repeating path and the full pass; both have by then established the values of
    // these five entries.
    auto noteGlobals = [this, generation]() noexcept
    {
        ParamCacheEntry* const globals[] = { magSpEntry, allSpeedEntry, allSpeedDepthEntry, centerXEntry, centerYEntry };
        paramCache->noteHeld (motionGlobalsHeld, globals, (int) std::size (globals), generation);
    };
    // The group's `held` tells motionRepeats whether it holds now.
    motionGlobalsHeld.held = paramCache->holds (motionGlobalsHeld);
    // Must be asked before hold.known is cleared below. On success the block is reduced to
    // constant tracks and the bookkeeping the full pass would have done.
    if (motionRepeats (existing, n, actionOn))
    {
        // Each global was just found holding its kept value: from here on the group can tell.
        if (! motionGlobalsHeld.held)
            noteGlobals();
        // Every magnet sits where the last call left it: that call's writes, and its counts.
        for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
        {
            const int m = std::countr_zero (bits);
            const auto& record = links.magnets[m];
            const float x = record.x, y = record.y;
            glideX[(size_t) m] = glideTargetX[(size_t) m] = x;
            glideY[(size_t) m] = glideTargetY[(size_t) m] = y;
            std::fill_n (positionX.data() + (size_t) m * trackLength, tracked, x);
            std::fill_n (positionY.data() + (size_t) m * trackLength, tracked, y);
            // Still magnets left the full pass before counting reads or asking for the log, so
            // they do neither here.
            if ((hold.resting & (1u << m)) == 0)
                continue;
            const uint32_t flags = hold.magnets[(size_t) m].entryFlags;
            // An awake entry is charged n reads as if it had been read per sample, so its count
            // matches what the full pass gives.
            if ((flags & 1u) != 0)
                speedEntries[(size_t) m]->countHeldReads (n);
            if ((flags & 4u) != 0)
                leftRightEntries[(size_t) m]->countHeldReads (n);
            if ((flags & 16u) != 0)
                upDownEntries[(size_t) m]->countHeldReads (n);
            if (trajectoryDue() && (hold.moving & (1u << m)) != 0
                && DebugLog::masterEnabled.load (std::memory_order_relaxed) && DebugLog::wants ("drag"))
                logTrajectory (m, x, y, record.speedOfs, record.speedYOfs, record.dirX, record.dirY,
                               speedEntries[(size_t) m]->value.load());
        }
        // Runs even though no magnet moved, since the action levels may still be slewing towards
        // their targets.
        computeActionSources (n, actionOn);
        return;
    }
    // Stays false unless this pass reaches its end with every magnet restful, so a kept picture is
    // not used after something has moved.
    hold.known = false;
    // Whether every magnet sits still or rests in this call, so that the next one may repeat it.
    bool restful = ! paused;
    uint32_t restingMagnets = 0, movingMagnets = 0;

    // A missing entry counts as its neutral value. The same fallbacks stand in motionRepeats and
    // must match these.
    auto blockValue = [] (ParamCacheEntry* entry, float fallback) noexcept
    {
        return entry != nullptr ? entry->readImmediate() : fallback;
    };
    const float magSp = blockValue (magSpEntry, 0.5f), allSpeed = blockValue (allSpeedEntry, 0.5f),
                allSpeedDepth = blockValue (allSpeedDepthEntry, 0.5f);
    const float speedFactor = ScaleCurves::magnetSpeed (magSp) * ScaleCurves::speed (allSpeed)
                              * ScaleCurves::speed (allSpeedDepth);
    const float rate = travelRate / (float) sampleRate;
    // Turns a speed magnitude into distance per sample. At 48 kHz and a speed factor of 1 it is 12
    // / 48000 = 0.00025, so a magnitude of 30 moves 0.0075 per sample.
    const float stepScale = speedFactor * rate;
    const float maxSpeed = speedFactor * physicsSpeedLimit;

    CentreWarp warp;
    const float centerX = blockValue (centerXEntry, 0.0f);
    const float centerY = blockValue (centerYEntry, 0.0f);
    warp.xOn = std::abs (centerX) > offThreshold;
    // Maps -1 to 1 onto 0 to 1: a centerX of 0.5 gives cx = 0.75.
    warp.cx = juce::jlimit (-1.0f, 1.0f, centerX) * 0.5f + 0.5f;
    warp.yOn = std::abs (centerY) > offThreshold;
    warp.cy = juce::jlimit (-centerYTravelLimit, centerYTravelLimit, centerY);

    const bool slotsReadable = links.posMods != nullptr && router != nullptr;

    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        auto& record = links.magnets[m];
        // These magnets only glide to the record's position; their travel state is left alone, so
        // travel resumes with the same direction and velocity. A gliding position may change from
        // block to block, so the call cannot be repeated.
        if (record.heldByMouse || record.drivenByLooper || paused)
        {
            glideHeldMagnet (m, n);
            restful = false;
            continue;
        }
        // Kept as the expected values for the write-back at the end of the magnet's step.
        const float readX = record.x, readY = record.y;
        // Keeps the glide in step with travel, so that a magnet grabbed later glides on from here
        // and not from where it was last released.
        glideX[(size_t) m] = glideTargetX[(size_t) m] = readX;
        glideY[(size_t) m] = glideTargetY[(size_t) m] = readY;

        float* trackX = positionX.data() + (size_t) m * trackLength;
        float* trackY = positionY.data() + (size_t) m * trackLength;
        auto* speedEntry = speedEntries[(size_t) m];
        auto* leftRightEntry = leftRightEntries[(size_t) m];
        auto* upDownEntry = upDownEntries[(size_t) m];
        const float speed = speedEntry->readImmediate();
        const float leftRight = leftRightEntry->readImmediate();
        const float upDown = upDownEntry->readImmediate();
        const bool speedActive = speedEntry->active, leftRightActive = leftRightEntry->active,
                   upDownActive = upDownEntry->active;
        // An awake entry that no mapping or macro moves holds its block value; its reads are only counted.
        auto moves = [] (const ParamCacheEntry& e) noexcept
        {
            return e.active && (e.mappingCount >= 1 || e.macroLink != nullptr);
        };
        const bool speedMoves = moves (*speedEntry), leftRightMoves = moves (*leftRightEntry),
                   upDownMoves = moves (*upDownEntry);

        // The slots that position-modulate this magnet, in slot order.
        PositionSlot slots[MagPosModData::numSlots];
        int numSlots = 0;
        bool anySlotActive = false;
        if (slotsReadable)
            for (int k = 0; k < MagPosModData::numSlots; ++k)
            {
                const auto& slot = links.posMods[m].slots[k];
                if (! slot.active)
                    continue;
                // Set before the step is read: a slot that is switched on but unreadable, or has
                // no valid source, still keeps the magnet from counting as still or restful.
                anySlotActive = true;
                int32_t source = -1;
                float dx = 0.0f, dy = 0.0f;
                // The range check protects the index into router->sourceBuffers. The slot's own
                // number k is stored as well, because this array is packed and its order no longer
                // gives the slot number.
                if (slot.readStep (source, dx, dy) && source >= 0 && source < ModulationRouter::numSources)
                    slots[numSlots++] = { source, k, dx, dy, sourceRunsPerVoice (source) };
            }

        Travel travel (record);
        // Call only after the record has been written back, as the fields kept must be those this
        // call leaves behind for motionRepeats to compare.
        auto keepForRepeat = [&]() noexcept
        {
            auto& kept = hold.magnets[(size_t) m];
            kept.knobs = { std::bit_cast<uint32_t> (speed), std::bit_cast<uint32_t> (leftRight),
                           std::bit_cast<uint32_t> (upDown) };
            kept.entryFlags = entryFlags (*speedEntry) | entryFlags (*leftRightEntry) << 2 | entryFlags (*upDownEntry) << 4;
            kept.fields = motionFields (record);
        };

        // A magnet that neither travels, drifts nor is modulated sits where its knobs put it.
        const bool still = std::abs (speed) <= offThreshold && ! speedActive && ! leftRightActive && ! upDownActive
                           && std::abs (travel.velX) <= stillness && std::abs (travel.velY) <= stillness
                           && std::abs (travel.offsetX) <= stillness && std::abs (travel.offsetY) <= stillness
                           && ! anySlotActive;
        if (still)
        {
            // The knobs run from -1 to 1 and y points down: left-right 0.5 gives x = 0.75, up-down
            // 0.5 gives y = 0.25.
            const float x = clampUnit (travel.offsetX + (leftRight + 1.0f) / 2.0f);
            const float y = clampUnit (travel.offsetY + (1.0f - upDown) / 2.0f);
            std::fill_n (trackX, tracked, x);
            std::fill_n (trackY, tracked, y);
            storeUnlessMovedMeanwhile (record.x, readX, x);
            storeUnlessMovedMeanwhile (record.y, readY, y);
            // Once one magnet is not restful the picture is not used, so nothing more needs
            // keeping.
            if (restful)
                keepForRepeat();
            continue;
        }

        const bool travelsX = record.speedLR, travelsY = record.speedDU;
        const bool openX = record.openLR, openY = record.openDU;
        if (std::abs (speed) > offThreshold)
            travel.followSign (speed);
        // An axis switched off loses its velocity, so it does not drift on in physics mode or
        // start with old speed when switched on again.
        if (! travelsX)
            travel.velX = 0.0f;
        if (! travelsY)
            travel.velY = 0.0f;

        float step = stepScale * speedMagnitude (speed);
        const bool speedEachSample = speedActive || std::abs (speed) > offThreshold;
        bool moving = false;
        // Starting from the values read means that an empty block writes back what it found.
        float x = readX, y = readY;
        float lastModX = record.posModX, lastModY = record.posModY;
        float slotOffsetX[MagPosModData::numSlots] {}, slotOffsetY[MagPosModData::numSlots] {};

        // Without a per-sample input each sample is a function of the state the one before left;
        // once a sample leaves that state as it found it, every later sample repeats it.
        const bool mayRepeat = numSlots == 0 && ! speedMoves && ! leftRightMoves && ! upDownMoves;
        // Holds everything one sample hands to the next, plus the outputs, so two equal states in
        // a row prove a fixed point. A new variable carried between samples must be added here.
        auto stateNow = [&]
        {
            auto b = [] (float v) { return std::bit_cast<uint32_t> (v); };
            return RestingMotion::State { b (travel.offsetX), b (travel.offsetY), b (travel.velX), b (travel.velY),
                                          b (travel.dirX), b (travel.dirY), b (travel.lastSpeed),
                                          travel.speedNegative ? 1u : 0u, b (x), b (y), b (lastModX), b (lastModY) };
        };
        RestingMotion::State before {};
        // Everything but the state that a sample's step depends on.
        const RestingMotion::Inputs inputs {
            std::bit_cast<uint32_t> (speed), std::bit_cast<uint32_t> (leftRight), std::bit_cast<uint32_t> (upDown),
            std::bit_cast<uint32_t> (stepScale), std::bit_cast<uint32_t> (maxSpeed), std::bit_cast<uint32_t> (warp.cx),
            std::bit_cast<uint32_t> (warp.cy),
            (speedEachSample ? 1u : 0u) | (actionOn ? 2u : 0u) | (warp.xOn ? 4u : 0u) | (warp.yOn ? 8u : 0u)
                | (travelsX ? 16u : 0u) | (travelsY ? 32u : 0u) | (openX ? 64u : 0u) | (openY ? 128u : 0u)
        };
        auto& resting = restingMotion[(size_t) m];
        // Starting in the state the last block came to rest in, with the same inputs, every sample repeats it.
        const bool atRest = mayRepeat && resting.known && resting.inputs == inputs && resting.state == stateNow();
        if (atRest)
        {
            // The value the skipped loop would have ended with; it is needed for the trajectory
            // log.
            moving = n > 0 && speedEachSample && std::abs (speed) > offThreshold;
            std::fill_n (trackX, tracked, x);
            std::fill_n (trackY, tracked, y);
        }

        // The direction turns in both modes, but only physics mode loses speed: a velocity of -2
        // becomes 1.7.
        auto bounceX = [&travel, actionOn]
        {
            if (actionOn)
                travel.velX *= -bounceKeeps;
            travel.dirX = -travel.dirX;
        };
        auto bounceY = [&travel, actionOn]
        {
            if (actionOn)
                travel.velY *= -bounceKeeps;
            travel.dirY = -travel.dirY;
        };
        // Moves the offset by d in the warped coordinate of x (y: d in level units, up positive).
        auto moveWarpedX = [&] (float x0, float d)
        {
            float u = warp.xForward (x0 + travel.offsetX) + d;
            if (openX)
                u = wrapUnit (u);
            else if (bounceUnit (u))
                bounceX();
            travel.offsetX = warp.xBack (u) - x0;
        };
        auto moveWarpedY = [&] (float y0, float d)
        {
            float v = warp.yForward (y0 + travel.offsetY) + d;
            if (openY)
                wrapLevel (v);
            else if (bounceLevel (v))
                bounceY();
            travel.offsetY = warp.yBack (v) - y0;
        };

        for (int i = 0; i < (atRest ? 0 : n); ++i)
        {
            float s = speed;
            moving = false;
            if (speedEachSample)
            {
                // One read per sample, so that mappings and macros advance at sample rate; the
                // step has to follow the new speed.
                if (speedMoves)
                {
                    s = speedEntry->read();
                    step = stepScale * speedMagnitude (s);
                }
                moving = std::abs (s) > offThreshold;
                if (moving)
                    travel.followSign (s);
            }

            // Velocity is set only when the speed changes. Setting it every sample would undo the
            // loss and the reversal of each bounce.
            if (actionOn && moving && std::abs (s - travel.lastSpeed) > speedChangeThreshold)
            {
                const float signedMagnitude = (s >= 0.0f ? 1.0f : -1.0f) * speedMagnitude (s);
                if (travelsX)
                    travel.velX = signedMagnitude * travel.dirX;
                if (travelsY)
                    travel.velY = signedMagnitude * travel.dirY;
                travel.lastSpeed = s;
            }

            const float x0 = ((leftRightMoves ? leftRightEntry->read() : leftRight) + 1.0f) / 2.0f;
            const float y0 = (1.0f - (upDownMoves ? upDownEntry->read() : upDown)) / 2.0f;

            if (actionOn)
            {
                // The length is taken before either component changes, so both shrink by the same
                // factor and the direction stays. With maxSpeed 2.5, a velocity of (3, 4) has
                // length 5 and becomes (1.5, 2).
                const float length = std::sqrt (travel.velX * travel.velX + travel.velY * travel.velY);
                if (length > maxSpeed)
                {
                    travel.velX *= maxSpeed / length;
                    travel.velY *= maxSpeed / length;
                }
                const float dx = travel.velX * stepScale, dy = travel.velY * stepScale;
                // A smaller step skips the trip through the warp and back, whose rounding could
                // shift the offset of a magnet with no velocity.
                if (warp.xOn && std::abs (dx) > minimumWarpStep)
                    moveWarpedX (x0, dx);
                else
                    travel.offsetX += dx;
                if (warp.yOn && std::abs (dy) > minimumWarpStep)
                    moveWarpedY (y0, -2.0f * dy);
                else
                    travel.offsetY += dy;
            }
            else if (moving)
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
                // Puts the magnet back at its knob position; a NaN would otherwise stay in the
                // offset, since each step adds to it.
                if (std::isnan (travel.offsetX))
                    travel.offsetX = 0.0f;
                if (std::isnan (travel.offsetY))
                    travel.offsetY = 0.0f;
            }

            float px = x0 + travel.offsetX;
            // Runs even when nothing travels, since turning a knob can push knob plus offset over
            // an edge. The offset is then taken anew: 0.8 + 0.3 = 1.1 stops at 1 and leaves 0.2,
            // so it does not grow beyond the range.
            if (! warp.xOn)
            {
                if (openX)
                    px = wrapUnit (px);
                else if (bounceUnit (px))
                    bounceX();
                travel.offsetX = px - x0;
            }
            float py = y0 + travel.offsetY;
            if (! warp.yOn)
            {
                if (openY)
                    py = wrapUnit (py);
                else if (bounceUnit (py))
                    bounceY();
                travel.offsetY = py - y0;
            }

            // Position modulation: every slot moves the magnet; only the slots that run for all
            // voices alike move the tracks, as per-voice sources are added by each voice.
            float sumX = px, sumY = py, trackSumX = px, trackSumY = py;
            // Samples past the end of the source buffers use their last row.
            const int row = std::min (i, ModulationRouter::sourceBufferSize - 1);
            for (int k = 0; k < numSlots; ++k)
            {
                const auto& slot = slots[k];
                const float a = router->sourceBuffers[(size_t) slot.source][(size_t) row];
                const float ox = slot.dx * a, oy = slot.dy * a;
                sumX += ox;
                sumY += oy;
                slotOffsetX[k] = ox;
                slotOffsetY[k] = oy;
                if (! slot.perVoice)
                {
                    trackSumX += ox;
                    trackSumY += oy;
                }
            }

            // The modulation kept in the record is what remains after clamping: px = 0.9 with a
            // sum of 1.2 gives x = 1 and 0.1. The travel offset is untouched, so modulation does
            // not add up from sample to sample.
            x = clampUnit (sumX);
            y = clampUnit (sumY);
            lastModX = x - px;
            lastModY = y - py;
            if (i < trackLength)
            {
                trackX[i] = clampUnit (trackSumX);
                trackY[i] = clampUnit (trackSumY);
            }

            if (mayRepeat)
            {
                const auto after = stateNow();
                // The first sample has no earlier state to compare with, and trackX[i] must exist
                // for the fill. The samples skipped by the break would repeat this one, so x, y
                // and the travel state are already final.
                if (i > 0 && after == before && i < tracked)
                {
                    std::fill (trackX + i + 1, trackX + tracked, trackX[i]);
                    std::fill (trackY + i + 1, trackY + tracked, trackY[i]);
                    // Kept with its inputs, so it needs no clearing when the magnet moves on: it
                    // applies again only if the same state and inputs return.
                    resting = { true, inputs, after };
                    break;
                }
                before = after;
            }
        }

        // The loop used the block value for these entries without reading them, so the n reads are
        // counted here, in full even if the loop ended early or was skipped.
        if (speedActive && ! speedMoves)
            speedEntry->countHeldReads (n);
        if (leftRightActive && ! leftRightMoves)
            leftRightEntry->countHeldReads (n);
        if (upDownActive && ! upDownMoves)
            upDownEntry->countHeldReads (n);

        travel.storeInto (record);
        storeUnlessMovedMeanwhile (record.x, readX, x);
        storeUnlessMovedMeanwhile (record.y, readY, y);
        record.posModX = lastModX;
        record.posModY = lastModY;
        // With an empty block the slot offsets are still their initial zeros and would overwrite
        // the last real ones.
        if (n > 0)
            for (int k = 0; k < numSlots; ++k)
            {
                const size_t cell = (size_t) (m * MagPosModData::numSlots + slots[k].slot);
                posModOffsetX[cell] = slotOffsetX[k];
                posModOffsetY[cell] = slotOffsetY[k];
            }

        // Rested where it was, with no slot to follow: the next call may repeat this one.
        restful = restful && atRest && ! anySlotActive;
        if (restful)
        {
            keepForRepeat();
            restingMagnets |= 1u << m;
            movingMagnets |= moving ? 1u << m : 0u;
        }

        if (trajectoryDue() && moving && DebugLog::masterEnabled.load (std::memory_order_relaxed)
            && DebugLog::wants ("drag"))
            logTrajectory (m, x, y, travel.offsetX, travel.offsetY, travel.dirX, travel.dirY, speed);
    }

    // Records all that motionRepeats compares. The per-magnet part was filled by keepForRepeat
    // during the loop.
    if (restful)
    {
        hold.known = true;
        hold.records = links.magnets;
        hold.posMods = links.posMods;
        hold.router = router;
        hold.cache = paramCache;
        hold.sampleRate = sampleRate;
        hold.numSamples = n;
        hold.actionOn = actionOn;
        hold.existing = existing;
        hold.resting = restingMagnets;
        hold.moving = movingMagnets;
        hold.globals = { std::bit_cast<uint32_t> (magSp), std::bit_cast<uint32_t> (allSpeed),
                         std::bit_cast<uint32_t> (allSpeedDepth), std::bit_cast<uint32_t> (centerX),
                         std::bit_cast<uint32_t> (centerY) };
        noteGlobals();
    }
    // Comes last because closeness is measured on the tracks filled above.
    computeActionSources (n, actionOn);
}

// Decides whether the last full pass can stand for this block. It must have no side effects, since
// a false answer is followed by the full pass, which does all reads itself. Anything new that
// influences motion must be compared here too.
bool MagnetEngine::motionRepeats (uint32_t existing, int n, bool actionOn) const noexcept
{
    const auto& hold = motionHold;
    if (! hold.known || ! repeatsMotion || hold.existing != existing || hold.numSamples != n || hold.actionOn != actionOn || paused
        || hold.records != links.magnets || hold.posMods != links.posMods || hold.router != router
        || hold.cache != paramCache || hold.sampleRate != sampleRate)
        return false;

    // Each value as readImmediate would give it: held, so read without side effects, and the same bits.
    auto heldAt = [] (const ParamCacheEntry* entry, uint32_t bits) noexcept
    {
        return entry->holdsBlockValue() && std::bit_cast<uint32_t> (entry->value.load()) == bits;
    };
    // While the group updatePosition found holding holds, each of the globals holds as it did when noted.
    const bool globalsHeld = motionGlobalsHeld.held;
    // The order must match hold.globals, which is filled at the end of updatePosition.
    const ParamCacheEntry* const globals[] = { magSpEntry, allSpeedEntry, allSpeedDepthEntry, centerXEntry, centerYEntry };
    constexpr float fallbacks[] = { 0.5f, 0.5f, 0.5f, 0.0f, 0.0f };
    for (size_t k = 0; k < std::size (globals); ++k)
        if (globals[k] == nullptr ? std::bit_cast<uint32_t> (fallbacks[k]) != hold.globals[k]
                                  : ! ((globalsHeld || globals[k]->holdsBlockValue())
                                       && std::bit_cast<uint32_t> (globals[k]->value.load()) == hold.globals[k]))
            return false;

    const bool slotsReadable = links.posMods != nullptr && router != nullptr;
    for (uint32_t bits = existing; bits != 0; bits &= bits - 1)
    {
        const int m = std::countr_zero (bits);
        const auto& kept = hold.magnets[(size_t) m];
        const ParamCacheEntry& speed = *speedEntries[(size_t) m];
        const ParamCacheEntry& leftRight = *leftRightEntries[(size_t) m];
        const ParamCacheEntry& upDown = *upDownEntries[(size_t) m];
        // The flags are compared as well as the values: an entry that has gained a mapping may
        // still show the old value but needs reading per sample from now on.
        if (! heldAt (&speed, kept.knobs[0]) || ! heldAt (&leftRight, kept.knobs[1]) || ! heldAt (&upDown, kept.knobs[2])
            || (entryFlags (speed) | entryFlags (leftRight) << 2 | entryFlags (upDown) << 4) != kept.entryFlags)
            return false;
        // A magnet with a switched-on slot depends on source buffers that may differ in each
        // block, so it is not repeated.
        if (slotsReadable)
            for (const auto& slot : links.posMods[m].slots)
                if (slot.active)
                    return false;
        // Catches a record changed from elsewhere since the last call, such as a new position or a
        // switched travel axis.
        if (motionFields (links.magnets[m]) != kept.fields)
            return false;
    }
    return true;
}

void MagnetEngine::glideHeldMagnet (int m, int numSamples) noexcept
{
    auto& record = links.magnets[m];
    const size_t k = (size_t) m;

    // The record holds the reached position between blocks; anything else in it is a new target.
    const float recordX = record.x, recordY = record.y;
    // An unchanged record keeps the old target, so a glide continues over several blocks after a
    // single drag message.
    if (recordX != glideX[k])
        glideTargetX[k] = recordX;
    if (recordY != glideY[k])
        glideTargetY[k] = recordY;

    float gx = glideX[k], gy = glideY[k];
    const float tx = glideTargetX[k], ty = glideTargetY[k];
    float* trackX = positionX.data() + k * trackLength;
    float* trackY = positionY.data() + k * trackLength;
    const int tracked = std::min (numSamples, trackLength);
    for (int i = 0; i < tracked; ++i)
    {
        // Each sample covers a fixed share of what is left, so the magnet slows as it nears the
        // target: from 0 towards 1 it reaches 0.007, then 0.01395.
        gx += (tx - gx) * glideCoefficient;
        gy += (ty - gy) * glideCoefficient;
        trackX[i] = gx;
        trackY[i] = gy;
    }
    // Stored before the exchange with the record. If a drag wrote meanwhile, the record differs
    // from glideX and the next call takes it as the new target.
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
        if (repeatsMotion && actionRowsZeroOn == router && actionRowsHeld[0].from == 0 && actionRowsHeld[0].bits == 0)
            return;
        for (int m = 0; m < numMagnets; ++m)
            actionRowsHeld[(size_t) m].fill (router->sourceBuffers[(size_t) (firstActionSource + m)].data(), 0,
                                             rowLength, 0.0f);
        actionRowsZeroOn = router;
        return;
    }
    actionRowsZeroOn = nullptr;

    // Limited by both arrays, as each sample reads the tracks and writes a source row.
    const int count = std::min (numSamples, std::min (trackLength, rowLength));
    bool alive[numMagnets];
    float radius[numMagnets];
    for (int m = 0; m < numMagnets; ++m)
    {
        const auto& record = links.magnets[m];
        alive[m] = record.exists && ! record.muted;
        radius[m] = record.radius;
        // Cleared up front, because the pair loop adds to the rows of both magnets.
        if (alive[m])
            std::fill_n (router->sourceBuffers[(size_t) (firstActionSource + m)].begin(), count, 0.0f);
    }

    // Closeness, summed per magnet over its partners: 1 on the same spot, 0 at the reach.
    for (int m = 0; m < numMagnets; ++m)
        for (int j = m + 1; j < numMagnets; ++j)
        {
            if (! alive[m] || ! alive[j])
                continue;
            // With both radii 0 the reach is 0, no distance is below it and the closeness stays 0.
            const float reach = actionReach > actionReachFloor ? actionReach : radius[m] + radius[j];
            const float* xm = positionX.data() + (size_t) m * trackLength;
            const float* ym = positionY.data() + (size_t) m * trackLength;
            const float* xj = positionX.data() + (size_t) j * trackLength;
            const float* yj = positionY.data() + (size_t) j * trackLength;
            float* sumM = router->sourceBuffers[(size_t) (firstActionSource + m)].data();
            float* sumJ = router->sourceBuffers[(size_t) (firstActionSource + j)].data();
            const float inverseReach = 1.0f / reach;
            for (int i = 0; i < count; ++i)
            {
                const float dx = xm[i] - xj[i], dy = ym[i] - yj[i];
                const float d = std::sqrt (dx * dx + dy * dy);
                // With a reach of 0.2, a distance of 0.05 gives 1 - 0.25 = 0.75, and the pair adds
                // it to both magnets.
                const float closeness = d < reach ? 1.0f - d * inverseReach : 0.0f;
                sumM[i] += closeness;
                sumJ[i] += closeness;
            }
        }

    for (int m = 0; m < numMagnets; ++m)
    {
        float* row = router->sourceBuffers[(size_t) (firstActionSource + m)].data();
        if (alive[m])
        {
            // The level carries over from the previous block, so the slew limit also holds across
            // block borders.
            float level = actionLevel[(size_t) m];
            for (int i = 0; i < count; ++i)
            {
                const float target = juce::jlimit (-1.0f, 1.0f, row[i] * actionGain);
                // Moves at most actionSlew per sample, so a magnet coming suddenly into reach
                // makes a ramp and not a jump.
                level += juce::jlimit (-actionSlew, actionSlew, target - level);
                row[i] = level;
            }
            actionLevel[(size_t) m] = level;
        }
        else
        {
            std::fill_n (row, count, 0.0f);
        }
        // The row beyond the block takes this last level, so a reader that runs past count finds a
        // steady value. An empty block gives 0.
        const float last = count > 0 ? row[count - 1] : 0.0f;
        auto& held = actionRowsHeld[(size_t) m];
        held.writtenBelow (count);
        held.fill (row, count, rowLength, last);
        router->setSourcePosition (firstActionSource + m, last);
    }
}
