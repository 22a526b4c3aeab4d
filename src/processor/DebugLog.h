#pragma once

#include <JuceHeader.h>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Process-wide channel logger. Any thread queues a line under a named channel;
// a 10 Hz timer on the message thread appends the queued lines to
// Desktop/zeln_debug.log. Every built-in channel starts switched off, so in
// normal use the file holds only its banner.
//
// Producers never allocate, lock or wait: a line is copied byte-wise into a
// fixed slot of a bounded multi-producer ring, and the line is dropped when
// the ring is full. The caller builds the message, so audio code asks
// wants() first and only then pays for the string.
class DebugLog : public juce::Timer,
                 public juce::DeletedAtShutdown
{
public:
    struct ChannelInfo
    {
        juce::String name;
        bool enabled = false;
    };

    static constexpr int maxChannels = 48;
    static constexpr int channelNameBytes = 64;     // longer names are refused like a full table
    static constexpr int ringSlots = 1024;
    static constexpr int maxPendingLines = ringSlots - 1;
    static constexpr int slotBytes = 1024;          // longer lines are cut at a character boundary
    static constexpr int audioCallsPerLine = 4410;  // one line per 0.1 s at 44.1 kHz, once per sample
    static constexpr int writerHz = 10;

    static constexpr const char* logFileName = "zeln_debug.log";
    static constexpr const char* banner = "=== ZELN Debug Log ===";

    // Set at the end of construction, cleared by the destructor; read by any thread.
    static inline std::atomic<bool> masterEnabled { false };

    // Message thread. Creates the logger on the first call, which writes the banner.
    static DebugLog& getInstance();

    // Message thread, while no other thread is logging. Deletes the logger without
    // writing pending lines; the next getInstance() starts a fresh one.
    static void shutdown();

    // Any thread. None of these ever creates the logger; without one they do nothing.
    // True only when the logger exists, the master switch is on and the channel
    // exists and is on; never creates a channel.
    // Audio code asks per block and per voice: with every channel off, one relaxed load answers.
    static bool wants (juce::StringRef channel) noexcept
    {
        return enabledChannels.load (std::memory_order_relaxed) != 0 && wantsChannel (channel);
    }
    static void log (juce::StringRef channel, const juce::String& message) noexcept;
    static void logAudio (juce::StringRef channel, const juce::String& message) noexcept;
    // Builds its text on the calling thread (allocates) only when the channel is on.
    static void compareBuffers (juce::StringRef channel,
                                const float* a, int lengthA, juce::StringRef nameA,
                                const float* b, int lengthB, juce::StringRef nameB);

    // Any thread; allocation-free.
    void enableChannel (juce::StringRef name, bool on) noexcept;
    int findOrCreateChannel (juce::StringRef name) noexcept;
    bool isChannelEnabled (juce::StringRef name) const noexcept;

    // Message thread.
    std::vector<ChannelInfo> getChannels() const;
    juce::File getLogFile() const { return logFile; }
    void clear();

    // The 10 Hz writer; message thread only (tests call it directly to drive the writer).
    void timerCallback() override;

private:
    DebugLog();
    ~DebugLog() override;

    enum ChannelState : int { unused, ready, retired };

    struct Channel
    {
        char name[channelNameBytes] {};                    // written once by the appender before `state` turns ready
        std::atomic<int> state { unused };                 // published by the appender, read by lookups
        std::atomic<bool> enabled { false };               // any thread
        std::atomic<int> audioCalls { 0 };                 // any thread calling logAudio
    };

    struct Slot
    {
        std::atomic<std::uint32_t> sequence { 0 };         // producer publishes the line, writer frees the slot
        int length = 0;                                    // guarded by sequence
        char text[slotBytes];                              // guarded by sequence
    };

    int findChannel (const char* name) const noexcept;
    int appendChannel (const char* name, bool enabled) noexcept;
    void queue (const char* channel, const char* message) noexcept;
    int openChannel (const char* channel) noexcept; // index when a line may be queued, else -1
    void writeBanner();

    static constexpr std::uint32_t ringMask = ringSlots - 1;
    static_assert ((ringSlots & ringMask) == 0, "ring positions wrap by masking");

    static bool wantsChannel (juce::StringRef channel) noexcept;

    // The live logger's channels that are on; any thread. While 0, wants() answers without a lookup.
    static inline std::atomic<int> enabledChannels { 0 };

    // Turns a channel on or off and keeps enabledChannels in step; any thread.
    void setEnabled (Channel& entry, bool on) noexcept;

    std::array<Channel, maxChannels> channels;
    std::atomic<int> channelsReserved { 0 };               // appenders reserve an entry by CAS; lookups scan up to it

    std::array<Slot, ringSlots> ring;
    std::atomic<std::uint32_t> writePosition { 0 };        // producers claim positions by CAS
    std::atomic<std::uint32_t> readPosition { 0 };         // written by the writer, read by producers for the pending cap

    const juce::File logFile;                              // set at construction, message thread

    JUCE_DECLARE_NON_COPYABLE (DebugLog)
};
