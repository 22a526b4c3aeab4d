#pragma once

#include <JuceHeader.h>
#include <array>
#include <bitset>
#include "engine/MidiReserve.h"
#include "engine/MonoMove.h"

// Rewrites a block's MIDI for mono play: newest key wins, legato keys glide
// instead of retriggering, releasing the newest key glides back to the one
// still held. The glides come out as moves at their samples, beside the MIDI.
// A key is a note on a channel: the same note held on two channels is two keys,
// and the voice ends with the last of them. A glide moves the pitch but not the
// note the voice was started with, so the note passed on last (the sounding note)
// is the one every later note-off names. Keeps its own held-key list of fixed
// size, so it never allocates once prepared.
class MonoMode
{
public:
    static constexpr int maxHeldKeys = 128 * 16;   // every note on every channel

    struct Settings
    {
        bool glideMode = false;
        bool retrigger = true;
    };

    // Message thread: reserves the rewritten buffer, which the audio thread never grows: it
    // holds the rewriting of a full chunk.
    void prepare() { rewritten.ensureSize ((size_t) MidiReserve::capacity); }

    // Audio thread: replaces midi by its mono form and lists the block's moves of the line.
    void process (juce::MidiBuffer& midi, const Settings& settings, MonoMoves& moves) noexcept;

    // Audio thread: mono switched off or its module out of the rack; returns true when notes
    // were held (the glide must be cleared). A sounding note whose key is already up gets its
    // note-off at the start of midi, as no key is left to end it.
    bool release (juce::MidiBuffer& midi) noexcept;

    // Audio thread, every block while mono is off: the keys that start plain voices, which
    // their own releases end should mono take them over.
    void followPlainKeys (const juce::MidiBuffer& midi) noexcept;

    // Audio thread: nothing is held or sounding any more.
    void reset() noexcept
    {
        numHeld = 0;
        sounding = {};
    }

    // Audio thread: the sounding note was stopped from elsewhere (a reset, a re-prepare, the
    // end of a freeze, the voice limit). The keys still down stay held, and the next key
    // starts a voice of its own, as no voice is left to glide.
    void forgetSounding() noexcept { sounding = {}; }

    // The note and channel last passed on, while it sounds; note -1 when none does.
    int soundingNote() const noexcept { return sounding.note; }
    int soundingChannel() const noexcept { return sounding.channel; }

    int heldCount() const noexcept { return numHeld; }
    int heldNote (int i) const noexcept { return held[(size_t) i].note; }

    static float noteHz (int note) noexcept { return 440.0f * std::pow (2.0f, (float) (note - 69) / 12.0f); }

private:
    // A note on a channel: a held key, or the note last passed on to the voices (note -1 when
    // none sounds).
    struct Key
    {
        int note = -1;
        int channel = 1;
        bool operator== (const Key&) const noexcept = default;
    };

    void pressKey (const juce::MidiMessage& message, int position, const Settings& settings, MonoMoves& moves) noexcept;
    void releaseKey (const juce::MidiMessage& message, int position, MonoMoves& moves) noexcept;
    void emit (const juce::MidiMessage& message, int position) noexcept;
    void endSounding (int position) noexcept;
    bool isHeld (Key key) const noexcept;
    void removeKey (Key key) noexcept;
    void appendKey (Key key) noexcept;
    void glideTo (int note, int position, MonoMoves& moves) const noexcept;

    static size_t plainIndex (Key key) noexcept { return (size_t) ((key.channel - 1) & 15) * 128 + (size_t) (key.note & 127); }
    void passRelease (const juce::MidiMessage& message, int position, Key key) noexcept;
    void forgetPlainKeys (int channel) noexcept;

    std::array<Key, maxHeldKeys> held {};
    std::bitset<maxHeldKeys> plainKeys;   // down with a voice of their own, started outside mono
    int numHeld = 0;
    Key sounding;   // only while numHeld > 0
    juce::MidiBuffer rewritten;
    int numRewritten = 0;   // events in rewritten, which a move counts as coming before it
};
