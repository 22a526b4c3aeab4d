#include "editor/MagnetMacroStep.h"
#include "processor/MacroMotion.h"
#include <cmath>

namespace MagnetMacroStep
{
void release (Slot& slot) noexcept
{
    slot = Slot {};
}

void releaseAll (Table& table) noexcept
{
    for (auto& slot : table)
        if (slot.active)
            release (slot);
}

int findSlot (const Table& table, int magnet) noexcept
{
    for (int i = 0; i < numSlots; ++i)
        if (table[(size_t) i].active && table[(size_t) i].target == magnet)
            return i;
    return -1;
}

namespace
{
int claim (Table& table, int magnet, float current) noexcept
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = table[(size_t) i];
        if (slot.active)
            continue;
        slot = Slot {};
        slot.active = true;
        slot.target = magnet;
        slot.base = current;
        slot.seen = current;
        return i;
    }
    return -1;
}

// The mean of the existing magnets' values as the blocks play them, for the Macro-Macro pull:
// the audio thread's macros and grabs move those without the host hearing of it.
bool average (const Input& in, float& mean) noexcept
{
    if (in.macroMacro <= MacroMotion::deadZone)
        return false;
    float sum = 0.0f;
    int counted = 0;
    for (const auto& m : in.magnets)
        if (m.exists && m.hasPlayed)
        {
            sum += m.played;
            ++counted;
        }
    if (counted == 0)
        return false;
    mean = sum / (float) counted;
    return true;
}
} // namespace

Result run (const Input& in, State& state, Table& table) noexcept
{
    Result result;
    const float diff = std::abs (in.v - state.lastValue);

    // A dormant macro follows slow drifts without waking, so only a real move wakes it.
    if (state.dormant)
    {
        state.lastValue = in.v;
        if (diff <= wakeDistance)
            return result;
        state.dormant = false;
        result.woke = true;
    }

    if (state.held && ! in.dragging)
        releaseAll (table);
    state.held = in.dragging;

    if (diff > wakeDistance)
    {
        state.stillTicks = 0;
        state.settled = false;
    }
    else if (! state.settled && state.stillTicks++ >= settleTicks - 1)
    {
        releaseAll (table);
        state.settled = true;
        state.dormant = true;
        state.lastValue = in.v;
        result.outcome = Outcome::settledNow;
        return result;
    }

    state.lastValue = in.v;
    result.outcome = Outcome::ran;

    float mean = 0.0f;
    const bool blending = average (in, mean);
    const bool moving = std::abs (in.v) > MacroMotion::deadZone;

    for (int m = 0; m < numMagnets; ++m)
    {
        const auto& magnet = in.magnets[(size_t) m];
        if (! magnet.exists)
        {
            if (const int k = findSlot (table, m); k >= 0)
                release (table[(size_t) k]);
            continue;
        }
        if (m == in.heldMagnet || ! magnet.hasParameter)
            continue;

        int k = findSlot (table, m);
        if (k < 0)
        {
            if (! moving || state.settled)
                continue;
            k = claim (table, m, magnet.value);
            if (k < 0)
                continue;
        }
        auto& slot = table[(size_t) k];

        if (state.settled)
            continue;
        // A value the host or a restore set since the last tick is where the move goes on from.
        if (MacroMotion::setElsewhere (magnet.value, slot.seen))
            slot.started = false;
        slot.seen = magnet.value;
        // The user's drag wins; the slot captures again from the new value afterwards.
        if (magnet.userDragging || ! moving)
        {
            slot.started = false;
            continue;
        }
        if (! slot.started)
            MacroMotion::capture (slot, magnet.value, in.v);

        const float moved = MacroMotion::moved (slot.base, slot.reference, in.v, magnet.reversed);
        const float final = MacroMotion::blend (moved, blending, in.macroMacro, mean);
        if (std::abs (final - magnet.value) > MacroMotion::writeThreshold)
        {
            result.write[(size_t) m] = true;
            result.value[(size_t) m] = final;
            slot.seen = final;
        }
    }
    return result;
}
} // namespace MagnetMacroStep
