#pragma once

#include <JuceHeader.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>
#include "engine/ZeroPages.h"
#include "processor/Handover.h"

// The freeze keys of a state in decoded form: what a save encodes, and what a restore
// decodes on the message thread and hands to the audio thread ready to use.
struct FreezeRecord
{
    bool active = false;
    int32_t length = 0;
    int32_t writePos = 0;
    double bpm = 120.0;
    int32_t timeSigNum = 4;
    int32_t bars = 4;
    double sampleRate = 44100.0;
    double ppq = 0.0;
    int32_t loopStartBufPos = 0;
    std::vector<float> left, right; // the loop's first samples; empty when the state held none

    bool operator== (const FreezeRecord&) const = default;
};

// Records the finished output without pause into a loop of a number of bars at the host
// tempo and, while active, plays that loop back in step with the host instead.
//
// The buffers are split into pages that each know where their samples are: in the
// buffers, cleared by a reset, or still in the record of a restore. A reset or a restore
// on the audio thread only marks pages; recording, playback and a save take each page's
// samples from where they are, so no block ever clears or copies the whole loop and no
// stale sample is ever played. Silence recorded into a page that holds only zeros leaves
// it as it is: an instance that stays quiet commits none of the loop's memory.
class Freeze
{
public:
    static constexpr int capacity = 12288000;   // samples per channel, whatever the loop length
    static constexpr int defaultBars = 4;

    std::atomic<bool> active { false };         // the editor and a restore write, the audio thread reads
    std::atomic<float> position { 0.0f };       // progress 0..1: the audio thread writes, the editor reads
    std::atomic<int> bars { defaultBars };      // loop length in bars

    Freeze() = default;

    bool hasBuffers() const noexcept { return ! leftBuffer.empty(); }

    // Message thread, while no block runs: allocates both buffers once, at full capacity.
    void prepare (double sampleRate, int blockSize);

    // Positions back to 0 and the whole loop silent; cheap on any thread.
    void reset() noexcept;

    // Loop length from the tempo, numerator, bars and sample rate.
    void updateLength() noexcept;

    // Audio thread, once per block before the voices, with the host's position at the block's
    // first sample as the block loop hands it on (only usable values): true when the block is frozen.
    bool updateTransport (const juce::Optional<juce::AudioPlayHead::PositionInfo>& hostInfo) noexcept;

    // Audio thread: records one stereo sample of the finished output.
    void recordSample (float left, float right) noexcept;
    // Audio thread: records a block, as recordSample would sample by sample.
    void recordBlock (const float* left, const float* right, int numSamples) noexcept;
    // Audio thread: records a block of silence (+0.0), as recordBlock would.
    void recordSilence (int numSamples) noexcept;

    // Audio thread: writes the loop into channels 0 and 1 of the block.
    void playback (juce::AudioBuffer<float>& buffer) noexcept;

    // Message thread, while blocks run: the freeze keys and, while frozen, the loop.
    void saveState (FreezeRecord& out) const;

    // Audio thread, or while no block runs: applies a decoded state without allocating.
    // Its loop is taken page by page later, so the record must stay unchanged until the
    // next reset or restore. False, and nothing changed, while there are no buffers.
    bool restoreState (const FreezeRecord& record) noexcept;
    // The same but for the switch, which it leaves as it is: a restore that hands its record
    // to the audio thread sets the switch itself at once, and a click after that stands.
    bool restoreLoop (const FreezeRecord& record) noexcept;

    // Message thread: count samples of a channel from start on, as playback would read them.
    void readSamples (int channel, int start, int count, float* destination) const noexcept;

    int getLoopLength() const noexcept { return loopLength.load(); }
    int getWritePosition() const noexcept { return writePos.load(); }
    int getLoopStart() const noexcept { return loopStart.load(); }
    double getFreezePosition() const noexcept { return freezePosition.load(); }

    // The raw memory of a channel: a page still waiting to be cleared shows what it held.
    const float* rawChannel (int channel) const noexcept { return channel == 0 ? leftBuffer.data() : rightBuffer.data(); }

private:
    static constexpr int pageSize = 4096;
    static constexpr int numPages = capacity / pageSize;
    static_assert (capacity % pageSize == 0);

    enum PageState : uint8_t
    {
        inBuffers,   // the buffers hold the page
        zeros,       // the buffers hold the page, every sample +0.0 (perhaps never committed)
        cleared,     // silent since a reset; the buffers may still hold older samples
        inRecord     // the page is the record's: the last restore has not copied it yet
    };

    // Audio thread: brings a page into the buffers before it is read, and returns its state.
    PageState takePage (int page) noexcept
    {
        const auto state = (PageState) pages[(size_t) page].load (std::memory_order_relaxed);
        if (state == inBuffers || state == zeros)
            return state;
        return fillPage (page);
    }
    // Audio thread: takePage before samples other than +0.0 may be written.
    void takePageToWrite (int page) noexcept
    {
        if (takePage (page) == zeros)
            pages[(size_t) page].store (inBuffers, std::memory_order_release);
    }
    PageState fillPage (int page) noexcept;

    // recordBlock, or silence without its samples when left is null.
    void record (const float* left, const float* right, int numSamples) noexcept;
    static void copyRun (const float* fromLeft, const float* fromRight, float* toLeft, float* toRight, int run) noexcept;

    // Playback with the host playing: the read position at the host's place in the loop.
    void followHost (int length) noexcept;
    // The first samples after a new tempo moved the read position: from where it was to its new place.
    void fadeToNewPlace (float* outLeft, float* outRight, int numSamples, int length) noexcept;

    // The samples playback would read for one page, from wherever they are.
    void readPage (int channel, int page, int offset, int count, float* destination) const noexcept;

    ZeroedFloats leftBuffer, rightBuffer;                        // allocated by prepare only
    std::array<std::atomic<uint8_t>, numPages> pages;            // the audio thread writes, a save reads
    std::atomic<const FreezeRecord*> source { nullptr };         // the record that inRecord pages belong to

    // The audio thread writes these, a save reads them.
    handover::Relaxed<int> writePos { 0 };
    handover::Relaxed<int> loopLength { 0 };
    handover::Relaxed<int> loopStart { 0 };
    handover::Relaxed<double> sampleRate { 44100.0 };
    handover::Relaxed<float> tempo { 120.0f };
    handover::Relaxed<int> numerator { 4 };
    handover::Relaxed<double> freezePosition { 0.0 };

    // Audio thread only.
    int readPos = 0;
    bool playing = false;
    bool startCaptured = false;
    bool lengthDirty = false;
    double hostLoopStart = 0.0, hostLoopEnd = 0.0;
    double hostPosition = 0.0;
    bool hostPlaying = false, hostLooping = false;
    bool heard = false;              // the last block played from the loop
    bool loopContinues = false;      // this block follows one that played from the loop
    float placedTempo = 0.0f;        // the tempo the read position was last placed at
    bool tempoMovedInFade = false;   // a tempo came while a fade ran; the read position has not followed it yet
    int fadeFrom = 0;                // where the loop was before a new tempo moved it
    int fadeLeft = 0, fadeLength = 0;  // samples of that fade still to come, of all it takes

    JUCE_DECLARE_NON_COPYABLE (Freeze)
};
