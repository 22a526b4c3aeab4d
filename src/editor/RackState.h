#pragma once

#include <JuceHeader.h>
#include <array>

// The one-character codes of the rack's modules, as the spawn order stores them.
namespace ModuleCode
{
    inline constexpr char magZoom = '2';
    inline constexpr char saturator = '3';
    inline constexpr char macroMacro = '4';
    inline constexpr char normalize = '5';
    inline constexpr std::array<char, 4> sources { 'S', '6', '7', '8' };   // devices 0..3
    inline constexpr char action = 'A';
    inline constexpr char looper = 'B';
    inline constexpr char chorus = 'C';
    inline constexpr char delay = 'D';
    inline constexpr char extraOsc = 'E';
    inline constexpr char extraFilter = 'F';
    inline constexpr char mainVol = 'G';
    inline constexpr char waveFollower = 'H';
    inline constexpr char info = 'I';
    inline constexpr char absolute = 'J';
    inline constexpr char macro = 'K';
    inline constexpr char lfo = 'L';
    inline constexpr char mono = 'M';
    inline constexpr char envelope = 'N';
    inline constexpr char scope = 'O';
    inline constexpr char saveLoad = 'P';
    inline constexpr char stepSeq = 'Q';
    inline constexpr char reverb = 'R';
    inline constexpr char settings = 'T';
    inline constexpr char cpu = 'U';
    inline constexpr char voices = 'W';
    inline constexpr char hardWall = 'X';
    inline constexpr char motionRecorder = 'Y';
    inline constexpr char freeze = 'Z';

    inline constexpr char first = '2';
    inline constexpr char last = 'Z';
    inline constexpr int range = last - first + 1;

    // The device of a source code, or -1.
    int sourceIndex (char code) noexcept;
}

// One kind of rack module: how many can be present at once, how many grid columns
// it takes, and its entry in the "+" menu (none for kinds that come back only from
// a stored order).
struct ModuleKind
{
    char code;
    int instances;
    int width;
    const char* menuCaption = nullptr;
    int menuId = 0;
};

namespace ModuleCatalogue
{
    inline constexpr std::array<ModuleKind, 32> kinds { {
        { ModuleCode::lfo, 6, 6, "LFO", 6 },
        { ModuleCode::envelope, 6, 10, "ENV", 9 },
        { ModuleCode::stepSeq, 8, 10, "Step Seq", 15 },
        { ModuleCode::sources[0], 1, 3, "Source", 11 },
        { ModuleCode::sources[1], 1, 3 },
        { ModuleCode::sources[2], 1, 3 },
        { ModuleCode::sources[3], 1, 3 },
        { ModuleCode::waveFollower, 3, 3, "Wave Follower", 29 },
        { ModuleCode::action, 1, 8, "Action Formula", 17 },
        { ModuleCode::looper, 1, 8, "Recorder", 27 },
        { ModuleCode::saturator, 1, 2, "Saturator", 33 },
        { ModuleCode::chorus, 1, 4, "Chorus", 1 },
        { ModuleCode::delay, 1, 7, "Delay", 2 },
        { ModuleCode::reverb, 1, 4, "Reverb", 3 },
        { ModuleCode::extraFilter, 1, 8, "Extra Filter", 7 },
        { ModuleCode::mainVol, 1, 1, "Main Vol", 28 },
        { ModuleCode::cpu, 1, 1, "CPU Meter", 23 },
        { ModuleCode::extraOsc, 5, 6 },
        { ModuleCode::mono, 1, 2 },
        { ModuleCode::macro, 1, 2 },
        { ModuleCode::absolute, 1, 1 },
        { ModuleCode::macroMacro, 1, 1 },
        { ModuleCode::magZoom, 1, 1 },
        { ModuleCode::normalize, 1, 1 },
        { ModuleCode::hardWall, 1, 1 },
        { ModuleCode::settings, 1, 1 },
        { ModuleCode::saveLoad, 1, 1 },
        { ModuleCode::voices, 1, 3 },
        { ModuleCode::scope, 1, 0 },
        { ModuleCode::motionRecorder, 8, 3 },
        { ModuleCode::info, 1, 1 },
        { ModuleCode::freeze, 0, 0 },       // never in the order: a stored "Z" switches the freeze on
    } };

    // The kind of a code; null for a code that names none.
    const ModuleKind* find (char code) noexcept;
    // The effect modules, whose codes are also the effect chain's stage letters.
    bool isEffect (char code) noexcept;
}

// The rack's order of spawned modules: a code and an instance index per entry.
// Message thread only.
struct SpawnOrder
{
    static constexpr int capacity = 128;

    bool isFull() const noexcept { return count >= capacity; }
    // False, and nothing changes, when the order is full.
    bool append (char code, int index) noexcept;
    // The last entry of a code, or of a code and an instance; -1 when there is none.
    int lastPosition (char code) const noexcept;
    int lastPosition (char code, int index) const noexcept;
    void removeAt (int position) noexcept;
    // Moves entry from to the gap before entry to (count: the end); false when nothing moves,
    // that is for an entry that does not exist or a gap on either side of it.
    bool move (int from, int to) noexcept;

    // The text form, as the state keeps it: the codes and the indices joined by ",",
    // of the first limit entries at most. An empty order gives two empty texts.
    juce::String codesText (int limit = capacity) const;
    juce::String indicesText (int limit = capacity) const;

    // An order read from its text form as StoredOrder reads it; tokens past the capacity
    // are dropped.
    static SpawnOrder parse (const juce::String& codes, const juce::String& indices);

    std::array<char, capacity> codes {};
    std::array<int, capacity> indices {};
    int count = 0;
};

// The spawned instances of a module kind with several, in the order they were spawned.
struct InstanceList
{
    static constexpr int maxInstances = 8;

    explicit InstanceList (int numInstances) noexcept : capacity (std::min (numInstances, maxInstances)) {}

    bool contains (int instance) const noexcept;
    // The lowest instance not spawned, or -1.
    int firstFree() const noexcept;
    // False for an instance out of range or already in the list.
    bool add (int instance) noexcept;
    bool remove (int instance) noexcept;
    // The most recently spawned instance, or -1.
    int last() const noexcept { return count > 0 ? indices[(size_t) count - 1] : -1; }

    const int capacity;
    std::array<int, maxInstances> indices {};
    int count = 0;
};

// What the rack holds: the spawn order, a spawned flag per single module and the
// instance lists of the counted ones. The four sources count as spawned while
// their device is visible. Message thread only.
struct RackState
{
    static constexpr int numSpawnableLfos = 6;        // LFO 3..8
    static constexpr int numSpawnableEnvs = 6;        // ENV 3..8
    static constexpr int numStepSeqs = 8;
    static constexpr int numExtraOscs = 5;
    static constexpr int numWaveFollowers = 3;
    static constexpr int numMotionRecorders = 8;

    bool isSpawned (char code) const noexcept;
    void setSpawned (char code, bool spawned) noexcept;

    SpawnOrder order;
    InstanceList lfos { numSpawnableLfos };
    InstanceList envs { numSpawnableEnvs };
    InstanceList stepSeqs { numStepSeqs };
    InstanceList extraOscs { numExtraOscs };
    InstanceList waveFollowers { numWaveFollowers };
    int motionRecorders = 0;

private:
    std::array<bool, ModuleCode::range> singles {};
};
