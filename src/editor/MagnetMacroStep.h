#pragma once

#include <array>

// One tick of a magnet macro that the editor runs (turned by its knob, automated, or
// modulated only by the Macro source): which magnets it captures, where it moves them,
// when it settles and when it wakes. A pure function over plain records; the tick
// copies the processor's grab table in and out, reads the parameters and writes the
// results. The move itself is MacroMotion's, shared with the audio thread's macros.
namespace MagnetMacroStep
{
inline constexpr int numMagnets = 8;
inline constexpr int numSlots = 16;
inline constexpr float wakeDistance = 0.01f;     // a move larger than this wakes or keeps it awake
inline constexpr int settleTicks = 30;           // still ticks in a row before it settles (1 s)

// A grab slot: the magnet it moves, its value and the macro's value when the move began.
struct Slot
{
    bool active = false;
    int target = -1;
    float amount = 1.0f;
    float base = 0.5f;
    float reference = 0.0f;      // the anchor
    bool started = false;        // captured
    float seen = 0.0f;           // the magnet's value as the last tick left it
};

using Table = std::array<Slot, numSlots>;

void release (Slot&) noexcept;
void releaseAll (Table&) noexcept;
int findSlot (const Table&, int magnet) noexcept;

struct Magnet
{
    bool exists = false;
    bool reversed = false;
    bool hasParameter = false;   // the per-magnet parameter of this property
    float value = 0.0f;          // its normalised value
    bool hasPlayed = false;      // the raw value the audio thread plays is bound
    float played = 0.0f;         // that raw value, normalised: the Macro-Macro mean is of these
    bool userDragging = false;   // the user drags this very parameter's knob
};

struct Input
{
    float v = 0.0f;              // the macro's bipolar value
    bool dragging = false;       // its knob is being dragged
    float macroMacro = 0.0f;     // "macroMacro", 0..1
    int heldMagnet = -1;         // held by the mouse on the waveform screen
    std::array<Magnet, numMagnets> magnets {};
};

// What carries over from one tick to the next.
struct State
{
    bool held = false;
    float lastValue = 0.0f;
    int stillTicks = 0;
    bool settled = false;
    bool dormant = true;
};

enum class Outcome { asleep, settledNow, ran };

struct Result
{
    Outcome outcome = Outcome::asleep;
    bool woke = false;
    std::array<bool, numMagnets> write {};
    std::array<float, numMagnets> value {};
};

Result run (const Input&, State&, Table&) noexcept;
} // namespace MagnetMacroStep
