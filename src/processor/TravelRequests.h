#pragma once

#include "engine/MagnetData.h"
#include "processor/Handover.h"
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

// Ends of a magnet's travel that the editor asks for and the audio thread carries out
// at the start of its next block. The travel offsets and velocities belong to the block
// that moves the magnet: one running while the editor wrote them itself would store its
// old values back over them, and the magnet would land off by the old offset.
//
// Settling folds the offset into the knobs, so the magnet stays where it is (or goes
// where the caller puts it) and travels on from there; stopping also drops its velocities.
// A magnet that the mouse holds is settled after its knobs were written. Any other is
// settled with its new place before its knobs are written, and no block plays the new
// knobs with the old offset or the old knobs without it: the block that drops the offset
// plays the place, which stands in for the knobs until their writes land, and a block that
// finds the knobs written before it took the request keeps the magnet where it was.
class TravelRequests
{
public:
    static constexpr int numMagnets = MagnetSettles::numMagnets;

    // New plain values of a magnet's "magLeftRight" and "magUpDown".
    struct Place
    {
        float leftRight = 0.0f, upDown = 0.0f;
    };

    // Message thread, before any block runs: where each magnet's knobs are read.
    void bindKnobs (int magnet, const std::atomic<float>* leftRight, const std::atomic<float>* upDown) noexcept
    {
        if (magnet >= 0 && magnet < numMagnets)
            knobs[(size_t) magnet] = { leftRight, upDown };
    }

    // Message thread: for a magnet whose knobs were written while the mouse held it.
    void settle (int magnet, bool stop) noexcept
    {
        if (magnet < 0 || magnet >= numMagnets)
            return;
        state.requests.raise (MagnetSettles::settleBit (magnet) | (stop ? MagnetSettles::stopBit (magnet) : 0u));
    }

    // Message thread: the magnet settles at the place, whose knob writes follow this call.
    void settleAt (int magnet, bool stop, Place place) noexcept
    {
        if (magnet < 0 || magnet >= numMagnets)
            return;
        places[(size_t) magnet].write (place);
        state.requests.raise (MagnetSettles::settleBit (magnet) | MagnetSettles::placeBit (magnet)
                              | (stop ? MagnetSettles::stopBit (magnet) : 0u));
    }

    // Whether a request for the magnet still waits for the audio thread.
    bool pending (int magnet) const noexcept
    {
        return magnet >= 0 && magnet < numMagnets
               && (state.requests.peek() & (MagnetSettles::settleBit (magnet) | MagnetSettles::stopBit (magnet))) != 0;
    }

    // What the magnets' motion reads of the settles.
    const MagnetSettles& forMotion() const noexcept { return state; }

    // Audio thread, at the start of a block (or before audio runs).
    void apply (MagnetData* magnets, int count) noexcept
    {
        if (anyPinned)
            releaseWrittenPins();
        if (magnets == nullptr || state.requests.peek() == 0)
            return;
        const auto bits = state.requests.take();
        for (int m = 0; m < std::min (count, numMagnets); ++m)
        {
            auto& record = magnets[m];
            if ((bits & MagnetSettles::settleBit (m)) != 0)
            {
                record.speedOfs = 0.0f;
                record.speedYOfs = 0.0f;
            }
            if ((bits & MagnetSettles::stopBit (m)) != 0)
            {
                record.velX = 0.0f;
                record.velY = 0.0f;
            }
            if ((bits & MagnetSettles::placeBit (m)) != 0)
                pinPlace (m);
        }
    }

private:
    // Below this the parameter already holds the place: a value's round trip through its range loses less.
    static constexpr float landedTolerance = 1.0e-5f;

    struct KnobSources
    {
        const std::atomic<float>* leftRight = nullptr;
        const std::atomic<float>* upDown = nullptr;
    };

    // A knob whose parameter does not hold the place yet takes it until the parameter moves.
    static void pinAxis (MagnetKnobPin::Axis& axis, const std::atomic<float>* source, float place) noexcept
    {
        const float now = source != nullptr ? source->load (std::memory_order_relaxed) : place;
        axis = { std::abs (now - place) > landedTolerance, place, now };
    }

    static bool moved (const MagnetKnobPin::Axis& axis, const std::atomic<float>* source) noexcept
    {
        return source == nullptr
               || std::bit_cast<uint32_t> (source->load (std::memory_order_relaxed))
                      != std::bit_cast<uint32_t> (axis.pinnedOver);
    }

    void pinPlace (int m) noexcept
    {
        Place place;
        // A place being rewritten belongs to a newer request, which the next block takes.
        if (! places[(size_t) m].tryRead (place))
            return;
        auto& pin = state.pins[m];
        pinAxis (pin.leftRight, knobs[(size_t) m].leftRight, place.leftRight);
        pinAxis (pin.upDown, knobs[(size_t) m].upDown, place.upDown);
        anyPinned = anyPinned || pin.leftRight.on || pin.upDown.on;
    }

    // Once its parameter moved, the write landed (or another took its place): the parameter rules again.
    void releaseWrittenPins() noexcept
    {
        bool any = false;
        for (int m = 0; m < numMagnets; ++m)
        {
            auto& pin = state.pins[m];
            for (auto [axis, source] : { std::pair { &pin.leftRight, knobs[(size_t) m].leftRight },
                                         std::pair { &pin.upDown, knobs[(size_t) m].upDown } })
            {
                if (axis->on && moved (*axis, source))
                    axis->on = false;
                any = any || axis->on;
            }
        }
        anyPinned = any;
    }

    MagnetSettles state;
    // Written by the editor before it raises the place's request, read by the audio thread that takes it.
    std::array<handover::SeqRecord<Place>, numMagnets> places;
    std::array<KnobSources, numMagnets> knobs {};   // bound before audio runs
    bool anyPinned = false;                          // audio thread only
};
