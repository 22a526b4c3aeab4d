#pragma once

#include <JuceHeader.h>
#include <array>
#include <cstdint>

// What a rack's spawn order means for the sound: the effect stages in rack order, and the
// engine sections the Mono, extra-oscillator and wave-follower modules switch on. A restored
// order and the editor's rack are read by the same rules, so the processor plays a restored
// project the way the editor rebuilds it.
struct RackSound
{
    static constexpr int numEffects = 6;
    // The rack's effect modules in the effect chain's own order, with the parameter that
    // marks each one present.
    static constexpr std::array<char, numEffects> effectLetters { 'F', 'C', 'D', 'R', '3', 'G' };
    static constexpr std::array<const char*, numEffects> presenceIds {
        "efEnabled", "chorusEnabled", "delayEnabled", "reverbEnabled", "tanhCompEnabled", "mainVolEnabled"
    };
    static constexpr char monoCode = 'M';
    static constexpr char extraOscCode = 'E';
    static constexpr char waveFollowerCode = 'H';
    static constexpr char freezeCode = 'Z';
    static constexpr int numExtraOscs = 5;
    static constexpr int numWaveFollowers = 3;

    // The effect letters in rack order, each once.
    std::array<char, numEffects> effects {};
    int effectCount = 0;
    bool mono = false;
    uint32_t extraOscs = 0;       // bit i: extra oscillator i
    uint32_t waveFollowers = 0;   // bit i: wave follower i
    bool freeze = false;          // a stored "Z" switches the freeze stage on

    // The position of a rack effect letter in effectLetters, or -1.
    static int effectIndex (char letter) noexcept;
    bool hasEffect (char letter) const noexcept;

    // The effect letters as one word, one byte each in rack order, for the audio thread.
    uint64_t packedEffects() const noexcept;

    // An order of count entries; an index of -1 asks for the lowest free instance. Entries the
    // editor would not spawn (a module already present, an instance out of range or taken) mean
    // nothing here either.
    static RackSound fromOrder (const char* codes, const int* indices, int count) noexcept;

    // The stored texts, read as StoredOrder reads them for the editor's rebuild.
    static RackSound fromText (const juce::String& codes, const juce::String& indices);

    bool operator== (const RackSound&) const = default;

private:
    void add (char code, int index) noexcept;
};
