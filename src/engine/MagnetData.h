#pragma once

#include "processor/Handover.h"
#include <atomic>
#include <cstdint>

// One magnet: a point of force on the oscillator's single-cycle waveform.
// Eight records are owned by the processor and edited in place by the engine,
// the physics, the block loop, the state restore and the editor; every field
// is a relaxed cell so that each thread reads whole values without a lock.
struct MagnetData
{
    template <typename T> using Cell = handover::Relaxed<T>;

    Cell<bool> exists { false };
    Cell<float> x { 0.5f };             // 0..1 across the cycle; the glide target while held
    Cell<float> y { 0.5f };             // 0..1, 0 = top; level is 1 - 2y
    Cell<float> radius { 0.1f };        // fraction of the cycle, 0.005..0.5
    Cell<float> force { 1.0f };
    Cell<float> polarity { 0.0f };      // 0..1
    Cell<float> shape { 0.0f };
    Cell<float> resolution { 0.0f };
    Cell<float> phase { 0.0f };
    Cell<float> speedOfs { 0.0f };
    Cell<float> speedYOfs { 0.0f };
    Cell<float> velX { 0.0f };
    Cell<float> velY { 0.0f };
    Cell<float> lastSpeed { 0.0f };
    Cell<bool> colliding { false };
    Cell<float> cooldown { 0.0f };
    Cell<float> dirX { 1.0f };
    Cell<float> dirY { 1.0f };
    Cell<bool> openLR { false };
    Cell<bool> openDU { false };
    Cell<bool> speedLR { true };
    Cell<bool> speedDU { false };
    Cell<bool> muted { false };
    Cell<bool> anchored { false };
    Cell<bool> reversed { false };
    Cell<bool> parked { false };
    Cell<bool> heldByMouse { false };
    Cell<bool> drivenByLooper { false };
    Cell<bool> speedNegative { false };
    Cell<float> anchorLastX { 0.5f };
    Cell<float> unfold { 0.0f };
    Cell<float> bend { 0.0f };
    Cell<float> delay { 0.0f };
    Cell<float> feedback { 0.0f };
    Cell<int32_t> fxType { 0 };         // 0..11; anything else acts as 0
    Cell<int32_t> group { -1 };         // -1 none, 0 and 1 the stereo/octave groups
    Cell<float> posModX { 0.0f };
    Cell<float> posModY { 0.0f };
    Cell<uint32_t> colourLow { 0xFF42A5F5u };
    Cell<uint32_t> colourHigh { 0xFFFF5252u };
    Cell<bool> ownColours { false };    // drawn in colourLow/colourHigh instead of the theme's polarity colours

    static constexpr float minimumRadius = 0.005f;

    // Reach along the cycle for a "magSize" value in -1..1.
    static float radiusForSize (float size) noexcept
    {
        const float r = (size + 1.0f) / 4.0f;
        return r < minimumRadius ? minimumRadius : r;
    }

    // Bipolar "magPolarity" -1..1 to the record's 0..1.
    static float polarityFromParameter (float value) noexcept { return (value + 1.0f) / 2.0f; }
};

// The knob values that a settle of the magnet's travel asked for, standing in for its
// "magLeftRight" and "magUpDown" from the block that drops the travel until the parameter
// writes that go with it land.
struct MagnetKnobPin
{
    struct Axis
    {
        bool on = false;
        float value = 0.0f;         // the knob's new plain value
        float pinnedOver = 0.0f;    // the parameter's value when pinned; once it moves, the parameter rules
    };
    Axis leftRight, upDown;
};

// Settles of the magnets' travel as the motion sees them. The editor raises them and the
// block loop carries them out at the start of a block (src/processor/TravelRequests.h).
struct MagnetSettles
{
    static constexpr int numMagnets = 8;
    static constexpr uint32_t settleBit (int magnet) noexcept { return 1u << magnet; }
    static constexpr uint32_t stopBit (int magnet) noexcept { return 1u << (numMagnets + magnet); }
    static constexpr uint32_t placeBit (int magnet) noexcept { return 1u << (2 * numMagnets + magnet); }

    handover::RequestFlags requests;                  // raised by the editor, taken by the block loop
    MagnetKnobPin pins[numMagnets];                   // audio thread only

    // Audio thread, after the motion read the magnet's knobs: a settle raised since the block took
    // the requests may have written them already, while the travel it drops is still there.
    bool raisedSinceBlockStart (int magnet) const noexcept
    {
        // Whoever wrote a knob read before this raised its settle first.
        std::atomic_thread_fence (std::memory_order_acquire);
        return (requests.peek() & settleBit (magnet)) != 0;
    }
};

// Four position-modulation slots of one magnet. A slot is rewritten by one thread at a time
// (the message thread, or a restore) while blocks read it.
struct MagPosModData
{
    struct Slot
    {
        handover::Relaxed<bool> active { false };
        handover::Relaxed<int32_t> source { -1 };
        handover::Relaxed<float> startX { 0.0f };
        handover::Relaxed<float> startY { 0.0f };
        handover::Relaxed<float> endX { 0.0f };
        handover::Relaxed<float> endY { 0.0f };
        handover::Relaxed<uint32_t> edits { 0 };   // odd while a rewrite is under way

        // Every change of a slot goes through here: a block that reads the slot meanwhile
        // finds the count odd or moved on and leaves the slot out for that block.
        template <typename Edit>
        void rewrite (Edit&& edit) noexcept
        {
            const uint32_t before = edits.load();
            edits.atomic().store (before + 1, std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_release);
            edit (*this);
            edits.atomic().store (before + 2, std::memory_order_release);
        }

        void fill (bool on, int32_t newSource, float x0, float y0, float x1, float y1) noexcept
        {
            rewrite ([=] (Slot& s)
            {
                s.source = newSource;
                s.startX = x0;
                s.startY = y0;
                s.endX = x1;
                s.endY = y1;
                s.active = on;
            });
        }

        void clear() noexcept { fill (false, -1, 0.0f, 0.0f, 0.0f, 0.0f); }

        // Audio thread: the source and the step from start to end, all from one version of the
        // slot; false while the slot is inactive or being rewritten.
        bool readStep (int32_t& sourceOut, float& dx, float& dy) const noexcept
        {
            const uint32_t before = edits.atomic().load (std::memory_order_acquire);
            if ((before & 1u) != 0 || ! active.load())
                return false;
            sourceOut = source.load();
            dx = endX.load() - startX.load();
            dy = endY.load() - startY.load();
            std::atomic_thread_fence (std::memory_order_acquire);
            return edits.load() == before;
        }
    };

    static constexpr int numSlots = 4;
    Slot slots[numSlots];
};
