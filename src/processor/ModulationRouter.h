#pragma once

#include <JuceHeader.h>
#include <array>
#include <atomic>
#include "engine/HeldTail.h"
#include "processor/Handover.h"

// One entry of a target slot's mapping table; a free entry is {false, -1, -1, 0}.
struct ModulationMapping
{
    bool active = false;
    int32_t source = -1;
    int32_t targetSlot = -1;
    float amount = 0.0f;
};

// The modulation matrix: one block buffer and current value per source, and
// up to eight {source, amount} mappings per target slot.
class ModulationRouter
{
public:
    static constexpr int numSources = 43;
    static constexpr int numTargets = 400;
    static constexpr int mappingsPerTarget = 8;
    static constexpr int sourceBufferSize = 2048;
    static constexpr int numVoiceSources = 8;
    static constexpr int numLfos = 8;
    static constexpr juce::uint32 defaultSourceColour = 0xFF42A5F5;
    // The largest amount either way that the editor's gestures set: a full sweep of the control.
    static constexpr float maxAmount = 1.0f;

    // Source numbers with a meaning of their own.
    static constexpr int macroSource = 12;

    // The eight entries of one target slot, each handed over whole between threads.
    class SlotTable
    {
    public:
        // Reads entry i; an entry being rewritten at that moment reads as free.
        ModulationMapping get (int i) const noexcept
        {
            ModulationMapping m;
            if (! entries[(size_t) i].tryRead (m))
                return {};
            return m;
        }

        ModulationMapping operator[] (int i) const noexcept { return get (i); }

        int countActive() const noexcept
        {
            int n = 0;
            for (int i = 0; i < mappingsPerTarget; ++i)
                n += get (i).active ? 1 : 0;
            return n;
        }

        // Writer threads: rewrites entry i through edit (see handover::SeqRecord::update).
        template <typename Edit>
        bool update (int i, Edit&& edit) noexcept
        {
            const bool changed = entries[(size_t) i].update (std::forward<Edit> (edit));
            if (changed)
            {
                edits.fetch_add (1, std::memory_order_release);
                if (allEdits != nullptr)
                    allEdits->fetch_add (1, std::memory_order_release);
            }
            return changed;
        }

        void write (int i, const ModulationMapping& m) noexcept
        {
            update (i, [&m] (ModulationMapping& e) { e = m; return true; });
        }

        // Counts finished edits, so that a reader rescans the table only after one.
        uint32_t generation() const noexcept { return edits.load (std::memory_order_acquire); }

    private:
        friend class ModulationRouter;

        std::array<handover::SeqRecord<ModulationMapping>, mappingsPerTarget> entries;
        std::atomic<uint32_t> edits { 0 };
        std::atomic<uint32_t>* allEdits = nullptr;   // the router's count over every table
    };

    ModulationRouter();

    // Mapping table: written on the message thread, read on the audio thread.
    bool addMapping (int source, int targetSlot, float amount) noexcept;
    bool removeMapping (int source, int targetSlot) noexcept;
    void clearMappingsForParam (int targetSlot) noexcept;
    void clearMappingsForSource (int source) noexcept;
    void clearAllMappings() noexcept;
    int getMappingCount (int targetSlot) const noexcept;
    const SlotTable* getMappings (int targetSlot) const noexcept;
    // Changes with every finished edit of any slot's table.
    uint32_t mappingGeneration() const noexcept { return allEdits.load (std::memory_order_acquire); }
    SlotTable* getMappingsMutable (int targetSlot) noexcept;

    // Source values: written by the audio thread, read by the editor.
    void setSourcePosition (int source, float value) noexcept
    {
        if (isSource (source))
            sourcePositions[(size_t) source].store (value, std::memory_order_relaxed);
    }
    float getSourcePosition (int source) const noexcept
    {
        return isSource (source) ? sourcePositions[(size_t) source].load (std::memory_order_relaxed) : 0.0f;
    }

    // Per-sample source read with the per-voice envelope redirection; audio thread.
    float sourceSample (int source, int sampleIndex) const noexcept
    {
        if (const float* voiceBuffer = voiceBufferFor (source))
            return voiceBuffer[sampleIndex];
        return sourceBuffers[(size_t) source][(size_t) sampleIndex];
    }

    // Audio thread, after a display frame that may have held every row past the block's
    // `valid` samples at its last value: keeps only the records that this leaves true.
    void checkHeldRows (int valid) noexcept
    {
        if (valid < 1 || valid > sourceBufferSize)
            return;
        for (const int source : { 0, 1, 14, 15, 16, 17, 18, 19 })
        {
            auto& held = heldRows[(size_t) source];
            if (held.from != HeldTail::unknown
                && ! (held.from <= valid
                      && std::bit_cast<uint32_t> (sourceBuffers[(size_t) source][(size_t) valid - 1]) == held.bits))
                held.forget();
        }
    }

    // Sum of source sample x amount over the slot's active entries; audio thread.
    float liveSum (int targetSlot, int sampleIndex) const noexcept;

    float* getSourceBuffer (int source) noexcept
    {
        return isSource (source) ? sourceBuffers[(size_t) source].data() : nullptr;
    }

    // Assign mode and display: message thread.
    void enterAssignMode (int source);
    void exitAssignMode();
    static juce::String getSourceName (int source);
    void setSourceColour (int source, juce::Colour colour) noexcept;
    juce::Colour getSourceColour (int source) const noexcept;

    static bool isSource (int source) noexcept { return (unsigned) source < (unsigned) numSources; }
    static bool isTarget (int slot) noexcept { return (unsigned) slot < (unsigned) numTargets; }

    // Audio thread only.
    std::array<std::array<float, sourceBufferSize>, numSources> sourceBuffers {};
    // What the envelope rows (0, 1, 14..19) hold past their per-sample writes, which any voice may make.
    std::array<HeldTail, numSources> heldRows {};
    // How far from its start each LFO row holds +0.0 as its writers left it, all of them LFOs.
    std::array<int, numSources> zerosBelow {};
    int currentSample = 0;
    int blockSamples = 0;
    std::array<bool, numLfos> lfoPerVoice {};
    std::array<const float*, numVoiceSources> voiceSourceBuffers {};

    int assignSource = -1; // message thread only

private:
    const float* voiceBufferFor (int source) const noexcept
    {
        if (source == 0 || source == 1)
            return voiceSourceBuffers[(size_t) source];
        if (source >= 14 && source <= 19)
            return voiceSourceBuffers[(size_t) (source - 12)];
        return nullptr;
    }

    std::array<SlotTable, numTargets> mappings;
    std::atomic<uint32_t> allEdits { 0 };   // any writer thread bumps it, the audio thread reads it
    std::array<std::atomic<float>, numSources> sourcePositions;
    std::array<juce::Colour, numSources> sourceColours;
};
