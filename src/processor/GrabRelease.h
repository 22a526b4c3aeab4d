#pragma once

#include "processor/Handover.h"
#include <cstdint>

// Sixteen grab slots: parameters (or magnets) that a macro currently moves
// relative to where they stood when the move began. The audio thread owns the
// slots; the editor reads them for display and asks for releases, which the
// audio thread carries out at the start of its next block.
class GrabRelease
{
public:
    struct Slot
    {
        handover::Relaxed<bool> active { false };
        handover::Relaxed<int32_t> target { -1 };
        handover::Relaxed<float> amount { 1.0f };
        handover::Relaxed<float> base { 0.5f };
        handover::Relaxed<float> reference { 0.0f };
        handover::Relaxed<bool> started { false };
        // Magnet macros: the magnet's parameter as its mover last left it. A value set since (by
        // the host, a drag or a restore) is where the move goes on from.
        handover::Relaxed<float> seen { 0.0f };
    };

    static constexpr int numSlots = 16;

    int findSlot (int target) const noexcept
    {
        for (int i = 0; i < numSlots; ++i)
            if (slots[i].active && slots[i].target == target)
                return i;
        return -1;
    }

    // Audio thread, or a restore while no block runs: takes the first free slot for a new grab;
    // -1 when all are in use.
    int claim (int target, float amount, float base, float seen = 0.0f) noexcept
    {
        for (int i = 0; i < numSlots; ++i)
        {
            auto& slot = slots[i];
            if (slot.active)
                continue;
            slot.target = target;
            slot.amount = amount;
            slot.base = base;
            slot.reference = 0.0f;
            slot.started = false;
            slot.seen = seen;
            slot.active = true;
            return i;
        }
        return -1;
    }

    // Audio thread (or before audio runs): writes the free values at once.
    void release (int index) noexcept
    {
        if (index < 0 || index >= numSlots)
            return;
        auto& slot = slots[index];
        slot.active = false;
        slot.target = -1;
        slot.amount = 1.0f;
        slot.base = 0.5f;
        slot.reference = 0.0f;
        slot.started = false;
        slot.seen = 0.0f;
    }

    // While no block runs (a restore, with processing suspended): every slot free at once, and
    // nothing asked of the old slots is left to act on new ones.
    void releaseAllNow() noexcept
    {
        releaseRequests.take();
        reanchorRequests.take();
        for (int i = 0; i < numSlots; ++i)
            release (i);
    }

    // Message thread: the audio thread releases the slot at its next block.
    void requestRelease (int index) noexcept
    {
        if (index >= 0 && index < numSlots)
            releaseRequests.raise (1u << index);
    }

    // Message thread: at its next pass the side that moves the macro measures the slot's
    // move afresh from the values it finds then (see applyReanchorRequests).
    void requestReanchor (int index) noexcept
    {
        if (index >= 0 && index < numSlots)
            reanchorRequests.raise (1u << index);
    }

    // The side that moves the macro: every requested slot that is still anchored takes its
    // target's current value (baseOf (target), normalised; a negative result leaves the slot
    // alone) as its base and the macro's current value as its anchor.
    bool reanchorRequested() const noexcept { return reanchorRequests.peek() != 0; }
    bool anyRequested() const noexcept { return (releaseRequests.peek() | reanchorRequests.peek()) != 0; }

    template <typename BaseOf>
    void applyReanchorRequests (float anchor, BaseOf&& baseOf) noexcept
    {
        if (reanchorRequests.peek() == 0)
            return;
        const auto bits = reanchorRequests.take();
        for (int i = 0; i < numSlots; ++i)
        {
            auto& slot = slots[i];
            if ((bits & (1u << i)) == 0 || ! slot.active || ! slot.started)
                continue;
            const float base = baseOf ((int) slot.target);
            if (base < 0.0f)
                continue;
            slot.base = base;
            slot.reference = anchor;
        }
    }

    // Audio thread, at the start of a block; true when a request was carried out.
    bool applyReleaseRequests() noexcept
    {
        if (releaseRequests.peek() == 0)
            return false;
        const auto bits = releaseRequests.take();
        for (int i = 0; i < numSlots; ++i)
            if ((bits & (1u << i)) != 0)
                release (i);
        return bits != 0;
    }

    Slot slots[numSlots];

private:
    handover::RequestFlags releaseRequests;
    handover::RequestFlags reanchorRequests;
};
