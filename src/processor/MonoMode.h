#pragma once

#include <JuceHeader.h>
#include <array>
#include "processor/Handover.h"

// The glide a mono note follows; written by the block loop, read by the voices
// at note start and during their per-block glide (both on the audio thread).
struct MonoGlideState
{
    float glideTime = 0.0f;
    bool glideOn = false;
    bool legato = false;
    float targetHz = 0.0f;
};

// Rewrites a block's MIDI for mono play: newest note wins, legato notes glide
// instead of retriggering, releasing the newest note glides back to the one
// still held. A glide moves the pitch but not the note the voice was started
// with, so the note passed on last (the sounding note) is the one every later
// note-off names. Keeps its own held-note list of fixed size, so it never
// allocates once prepared.
class MonoMode
{
public:
    static constexpr int maxHeldNotes = 128;

    struct Settings
    {
        float glide = 0.0f;
        bool glideMode = false;
        bool retrigger = true;
    };

    // Message thread: reserves the rewritten buffer so the audio thread never grows it.
    void prepare (int reservedMidiBytes) { rewritten.ensureSize ((size_t) reservedMidiBytes); }

    // Audio thread: replaces midi by its mono form and updates the glide state.
    void process (juce::MidiBuffer& midi, const Settings& settings, MonoGlideState& glide) noexcept;

    // Audio thread: mono switched off or its module out of the rack; returns true when notes
    // were held (the glide must be cleared). A sounding note whose key is already up gets its
    // note-off at the start of midi, as no key is left to end it.
    bool release (juce::MidiBuffer& midi) noexcept;

    // Audio thread: every voice was stopped, so nothing is held or sounding any more.
    void reset() noexcept
    {
        numHeld = 0;
        sounding = {};
    }

    int heldCount() const noexcept { return numHeld; }
    int heldNote (int i) const noexcept { return held[(size_t) i]; }

    static float noteHz (int note) noexcept { return 440.0f * std::pow (2.0f, (float) (note - 69) / 12.0f); }

private:
    // The note and channel last passed on to the voices; note -1 when none sounds.
    struct SoundingNote
    {
        int note = -1;
        int channel = 1;
        bool is (int n, int c) const noexcept { return note == n && channel == c; }
    };

    void pressKey (const juce::MidiMessage& message, int position, const Settings& settings, MonoGlideState& glide) noexcept;
    void releaseKey (const juce::MidiMessage& message, int position, const Settings& settings, MonoGlideState& glide) noexcept;
    void endSounding (juce::MidiBuffer& target, int position) noexcept;
    bool isHeld (int note) const noexcept;
    void removeNote (int note) noexcept;
    void appendNote (int note) noexcept;

    std::array<int, maxHeldNotes> held {};
    int numHeld = 0;
    SoundingNote sounding;   // set while numHeld > 0
    juce::MidiBuffer rewritten;
};
