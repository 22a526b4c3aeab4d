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
// still held. Keeps its own held-note list of fixed size, so it never allocates
// once prepared.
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

    // Audio thread: mono switched off; returns true when notes were held (the glide must be cleared).
    bool release() noexcept
    {
        const bool hadNotes = numHeld > 0;
        numHeld = 0;
        return hadNotes;
    }

    int heldCount() const noexcept { return numHeld; }
    int heldNote (int i) const noexcept { return held[(size_t) i]; }

    static float noteHz (int note) noexcept { return 440.0f * std::pow (2.0f, (float) (note - 69) / 12.0f); }

private:
    void removeNote (int note) noexcept;
    void appendNote (int note) noexcept;

    std::array<int, maxHeldNotes> held {};
    int numHeld = 0;
    juce::MidiBuffer rewritten;
};
