#pragma once

#include "engine/MagnetData.h"
#include "processor/Handover.h"
#include <algorithm>
#include <cstdint>

// Ends of a magnet's travel that the editor asks for and the audio thread carries out
// at the start of its next block. The travel offsets and velocities belong to the block
// that moves the magnet: one running while the editor wrote them itself would store its
// old values back over them, and the magnet would land off by the old offset.
//
// Settling folds the offset into the knobs: the caller has written the magnet's place
// into its "magLeftRight" and "magUpDown" parameters before asking, so the magnet stays
// where it is and travels on from there. Stopping also drops its velocities.
class TravelRequests
{
public:
    static constexpr int numMagnets = 8;

    // Message thread.
    void settle (int magnet, bool stop) noexcept
    {
        if (magnet < 0 || magnet >= numMagnets)
            return;
        requests.raise (settleBit (magnet) | (stop ? stopBit (magnet) : 0u));
    }

    // Whether a request for the magnet still waits for the audio thread.
    bool pending (int magnet) const noexcept
    {
        return magnet >= 0 && magnet < numMagnets && (requests.peek() & (settleBit (magnet) | stopBit (magnet))) != 0;
    }

    // Audio thread, at the start of a block (or before audio runs).
    void apply (MagnetData* magnets, int count) noexcept
    {
        if (magnets == nullptr || requests.peek() == 0)
            return;
        const auto bits = requests.take();
        for (int m = 0; m < std::min (count, numMagnets); ++m)
        {
            auto& record = magnets[m];
            if ((bits & settleBit (m)) != 0)
            {
                record.speedOfs = 0.0f;
                record.speedYOfs = 0.0f;
            }
            if ((bits & stopBit (m)) != 0)
            {
                record.velX = 0.0f;
                record.velY = 0.0f;
            }
        }
    }

private:
    static constexpr uint32_t settleBit (int magnet) noexcept { return 1u << magnet; }
    static constexpr uint32_t stopBit (int magnet) noexcept { return 1u << (numMagnets + magnet); }

    handover::RequestFlags requests;
};
