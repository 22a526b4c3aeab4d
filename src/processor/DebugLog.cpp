#include "processor/DebugLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{

// Read by the static entry points on any thread; written by getInstance() and the destructor.
std::atomic<DebugLog*> liveInstance { nullptr };

// Only guards creation and deletion, which happen on the message thread.
std::mutex lifetimeMutex;

// The built-in channels in table order. "general", "macrosize" and "macrodbg"
// are registered twice; the repeat finds the existing entry.
constexpr const char* registeredChannels[] = {
    "general", "note", "idle", "envparam", "sustain", "sync", "fade", "depth",
    "modassign", "macrodbg", "grabrls", "colours", "filtcpu", "window", "wf",
    "modlag", "zoomx", "drag", "split", "macrosize", "general", "lfostate",
    "lut", "freeze", "state", "stepseq", "source1dbg", "rowdbg", "statedbg",
    "presetdbg", "pvlfo", "mem", "force", "macrodb", "macrosize", "macrodbg",
    "looper", "magvis"
};

bool isContinuationByte (char c) noexcept
{
    return (static_cast<unsigned char> (c) & 0xc0) == 0x80;
}

// Copies "[channel] message" into a slot. A line that does not fit loses its
// tail, never half a character, so the writer always reads valid UTF-8.
int fillSlot (char* dest, const char* channel, const char* message) noexcept
{
    const char* const pieces[] = { "[", channel, "] ", message };
    int used = 0;

    for (const char* piece : pieces)
    {
        for (const char* p = piece; *p != 0; ++p)
        {
            if (used == DebugLog::slotBytes)
            {
                if (isContinuationByte (*p))
                {
                    while (used > 0 && isContinuationByte (dest[used - 1]))
                        --used;

                    if (used > 0)
                        --used;
                }

                return used;
            }

            dest[used++] = *p;
        }
    }

    return used;
}

//==============================================================================
// Statistics of one buffer for compareBuffers, in 32-bit float as the log shows them.
struct BufferStats
{
    static constexpr int numSamplePoints = 5;

    float rms = 0.0f;
    float peak = 0.0f;
    int peakIndex = 0;
    int zeroCrossings = 0;
    std::array<float, numSamplePoints> samples {};
};

// Linear read at a fractional position. Buffers of fewer than two samples have
// no pair to interpolate: one sample is read as a constant, none as silence.
float readInterpolated (const float* x, int n, float position) noexcept
{
    if (n <= 0)
        return 0.0f;

    if (n == 1)
        return x[0];

    const int k = std::clamp (static_cast<int> (std::floor (position)), 0, n - 2);
    const float w = position - static_cast<float> (k);
    return x[k] * (1.0f - w) + x[k + 1] * w;
}

BufferStats measure (const float* x, int n) noexcept
{
    BufferStats s;
    float sumOfSquares = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        sumOfSquares += x[i] * x[i];

        if (std::abs (x[i]) > s.peak)
        {
            s.peak = std::abs (x[i]);
            s.peakIndex = i;
        }

        if (i > 0 && (x[i] >= 0.0f) != (x[i - 1] >= 0.0f))
            ++s.zeroCrossings;
    }

    s.rms = std::sqrt (sumOfSquares / static_cast<float> (std::max (n, 1)));

    for (int p = 0; p < BufferStats::numSamplePoints; ++p)
    {
        const float fraction = static_cast<float> (p) / static_cast<float> (BufferStats::numSamplePoints - 1);
        s.samples[(size_t) p] = readInterpolated (x, n, fraction * static_cast<float> (n - 1));
    }

    return s;
}

// Correlation of the two buffers resampled to the shorter length.
float correlate (const float* a, int lengthA, const float* b, int lengthB) noexcept
{
    const int m = std::min (lengthA, lengthB);

    if (m < 1)
        return 0.0f;

    const float lastStep = static_cast<float> (std::max (m, 2) - 1);
    float sab = 0.0f, saa = 0.0f, sbb = 0.0f;

    for (int i = 0; i < m; ++i)
    {
        const float t = static_cast<float> (i) / lastStep;
        const float va = readInterpolated (a, lengthA, t * static_cast<float> (lengthA - 1));
        const float vb = readInterpolated (b, lengthB, t * static_cast<float> (lengthB - 1));
        sab += va * vb;
        saa += va * va;
        sbb += vb * vb;
    }

    return (saa > 0.0f && sbb > 0.0f) ? sab / std::sqrt (saa * sbb) : 0.0f;
}

constexpr int statDecimals = 4;
constexpr int sampleDecimals = 3;

juce::String describe (juce::StringRef name, int length, const BufferStats& s)
{
    juce::String line;
    line << "  " << name << ": len=" << length
         << " rms=" << juce::String (s.rms, statDecimals)
         << " peak=" << juce::String (s.peak, statDecimals) << "@" << s.peakIndex
         << " zc=" << s.zeroCrossings;
    return line;
}

juce::String listSamples (const BufferStats& s)
{
    juce::StringArray values;

    for (float v : s.samples)
        values.add (juce::String (v, sampleDecimals));

    return values.joinIntoString (",");
}

} // namespace

//==============================================================================
DebugLog::DebugLog()
    : logFile (juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getChildFile (logFileName))
{
    for (std::uint32_t i = 0; i < (std::uint32_t) ringSlots; ++i)
        ring[i].sequence.store (i, std::memory_order_relaxed);

    writeBanner();

    for (const char* name : registeredChannels)
        enableChannel (name, false);

    masterEnabled.store (true, std::memory_order_release);
    startTimerHz (writerHz);
}

DebugLog::~DebugLog()
{
    DebugLog* self = this;
    liveInstance.compare_exchange_strong (self, nullptr, std::memory_order_acq_rel);
    masterEnabled.store (false, std::memory_order_release);
    // The next logger starts with its channels off, and the count with them.
    const int count = std::min (channelsReserved.load (std::memory_order_acquire), maxChannels);
    for (int i = 0; i < count; ++i)
        setEnabled (channels[(size_t) i], false);
    stopTimer();
}

DebugLog& DebugLog::getInstance()
{
    if (auto* existing = liveInstance.load (std::memory_order_acquire))
        return *existing;

    const std::scoped_lock lock (lifetimeMutex);

    if (auto* existing = liveInstance.load (std::memory_order_acquire))
        return *existing;

    auto* created = new DebugLog();
    liveInstance.store (created, std::memory_order_release);
    return *created;
}

void DebugLog::shutdown()
{
    const std::scoped_lock lock (lifetimeMutex);
    delete liveInstance.load (std::memory_order_acquire);
}

//==============================================================================
bool DebugLog::wantsChannel (juce::StringRef channel) noexcept
{
    auto* self = liveInstance.load (std::memory_order_acquire);

    if (self == nullptr || ! masterEnabled.load (std::memory_order_relaxed))
        return false;

    return self->isChannelEnabled (channel);
}

int DebugLog::openChannel (const char* channel) noexcept
{
    if (! masterEnabled.load (std::memory_order_relaxed))
        return -1;

    const int index = findOrCreateChannel (channel);
    return (index >= 0 && channels[(size_t) index].enabled.load (std::memory_order_relaxed)) ? index : -1;
}

void DebugLog::log (juce::StringRef channel, const juce::String& message) noexcept
{
    auto* self = liveInstance.load (std::memory_order_acquire);
    const char* name = channel.text.getAddress();

    if (self != nullptr && self->openChannel (name) >= 0)
        self->queue (name, message.toRawUTF8());
}

void DebugLog::logAudio (juce::StringRef channel, const juce::String& message) noexcept
{
    auto* self = liveInstance.load (std::memory_order_acquire);
    const char* name = channel.text.getAddress();

    const int index = self != nullptr ? self->openChannel (name) : -1;

    if (index < 0)
        return;

    auto& entry = self->channels[(size_t) index];

    if (entry.audioCalls.fetch_add (1, std::memory_order_relaxed) < audioCallsPerLine - 1)
        return;

    entry.audioCalls.store (0, std::memory_order_relaxed);
    self->queue (name, message.toRawUTF8());
}

void DebugLog::compareBuffers (juce::StringRef channel,
                               const float* a, int lengthA, juce::StringRef nameA,
                               const float* b, int lengthB, juce::StringRef nameB)
{
    auto* self = liveInstance.load (std::memory_order_acquire);
    const char* name = channel.text.getAddress();

    if (self == nullptr || self->openChannel (name) < 0)
        return;

    lengthA = std::max (lengthA, 0);
    lengthB = std::max (lengthB, 0);
    const auto statsA = measure (a, lengthA);
    const auto statsB = measure (b, lengthB);
    const float rmsRatio = statsA.rms > 0.0f ? statsB.rms / statsA.rms : 0.0f;

    juce::String entry;
    entry << "=== Buffer Compare: " << nameA << " vs " << nameB << " ===\n"
          << describe (nameA, lengthA, statsA) << "\n"
          << describe (nameB, lengthB, statsB) << "\n"
          << "  corr=" << juce::String (correlate (a, lengthA, b, lengthB), statDecimals)
          << " rmsRatio=" << juce::String (rmsRatio, statDecimals) << "\n"
          << "  samples @0/25/50/75/100%: "
          << nameA << "=[" << listSamples (statsA) << "] "
          << nameB << "=[" << listSamples (statsB) << "]";

    self->queue (name, entry.toRawUTF8());
}

//==============================================================================
int DebugLog::findChannel (const char* name) const noexcept
{
    const int count = std::min (channelsReserved.load (std::memory_order_acquire), maxChannels);

    for (int i = 0; i < count; ++i)
    {
        const auto& entry = channels[(size_t) i];

        // The first letter turns most names away without a call: the audio thread asks per voice.
        if (entry.state.load() == ready && entry.name[0] == name[0] && std::strcmp (entry.name, name) == 0)
            return i;
    }

    return -1;
}

int DebugLog::appendChannel (const char* name, bool enabled) noexcept
{
    const auto nameLength = std::strlen (name);

    if (nameLength >= (size_t) channelNameBytes)
        return -1;

    int index = channelsReserved.load (std::memory_order_relaxed);

    do
    {
        if (index >= maxChannels)
            return -1;
    }
    while (! channelsReserved.compare_exchange_weak (index, index + 1, std::memory_order_acq_rel));

    auto& entry = channels[(size_t) index];
    std::memcpy (entry.name, name, nameLength + 1);
    setEnabled (entry, enabled);
    entry.audioCalls.store (0, std::memory_order_relaxed);
    entry.state.store (ready);

    // Another thread may have created the same name at the same moment; the lower
    // entry wins every lookup, so ours steps aside. If the rival is not ready yet,
    // ours stays as an unreachable duplicate: harmless, and only possible when a
    // new name is first used on two threads at once.
    const int winner = findChannel (name);

    if (winner != index)
    {
        entry.state.store (retired);
        setEnabled (entry, false);
    }

    return winner;
}

int DebugLog::findOrCreateChannel (juce::StringRef name) noexcept
{
    const char* raw = name.text.getAddress();
    const int found = findChannel (raw);
    return found >= 0 ? found : appendChannel (raw, true);
}

void DebugLog::enableChannel (juce::StringRef name, bool on) noexcept
{
    const char* raw = name.text.getAddress();
    const int found = findChannel (raw);
    const int index = found >= 0 ? found : appendChannel (raw, on);

    if (index >= 0)
        setEnabled (channels[(size_t) index], on);
}

void DebugLog::setEnabled (Channel& entry, bool on) noexcept
{
    // The exchange orders the turns of one channel, so the count follows them exactly.
    if (entry.enabled.exchange (on, std::memory_order_relaxed) != on)
        enabledChannels.fetch_add (on ? 1 : -1, std::memory_order_relaxed);
}

bool DebugLog::isChannelEnabled (juce::StringRef name) const noexcept
{
    const int index = findChannel (name.text.getAddress());
    return index >= 0 && channels[(size_t) index].enabled.load (std::memory_order_relaxed);
}

std::vector<DebugLog::ChannelInfo> DebugLog::getChannels() const
{
    std::vector<ChannelInfo> result;
    const int count = std::min (channelsReserved.load (std::memory_order_acquire), maxChannels);

    for (int i = 0; i < count; ++i)
    {
        const auto& entry = channels[(size_t) i];

        // A duplicate left by a simultaneous creation is listed once, as lookups see it.
        if (entry.state.load() == ready && findChannel (entry.name) == i)
            result.push_back ({ juce::String::fromUTF8 (entry.name), entry.enabled.load (std::memory_order_relaxed) });
    }

    return result;
}

//==============================================================================
void DebugLog::queue (const char* channel, const char* message) noexcept
{
    auto position = writePosition.load (std::memory_order_relaxed);
    Slot* slot = nullptr;

    for (;;)
    {
        const auto pending = static_cast<std::int32_t> (position - readPosition.load (std::memory_order_acquire));

        if (pending >= maxPendingLines)
            return; // full: the newest line is dropped rather than waiting for the writer

        slot = &ring[position & ringMask];
        const auto lag = static_cast<std::int32_t> (slot->sequence.load (std::memory_order_acquire) - position);

        if (lag == 0)
        {
            if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (lag < 0)
        {
            return; // the writer has not freed this slot yet
        }
        else
        {
            position = writePosition.load (std::memory_order_relaxed);
        }
    }

    slot->length = fillSlot (slot->text, channel, message);
    slot->sequence.store (position + 1, std::memory_order_release);
}

void DebugLog::timerCallback()
{
    const auto start = readPosition.load (std::memory_order_relaxed);
    auto position = start;
    juce::String text;

    for (;;)
    {
        auto& slot = ring[position & ringMask];

        // Stops at a slot still being filled; it and the lines after it go out next tick.
        if (slot.sequence.load (std::memory_order_acquire) != position + 1)
            break;

        text << juce::String::fromUTF8 (slot.text, slot.length) << "\n";
        slot.sequence.store (position + ringSlots, std::memory_order_release);
        ++position;
    }

    if (position == start)
        return;

    readPosition.store (position, std::memory_order_release);
    logFile.appendText (text, false, false, "\r\n");
}

void DebugLog::clear()
{
    writeBanner();
}

void DebugLog::writeBanner()
{
    logFile.replaceWithText (juce::String (banner) + "\n", false, false, "\r\n");
}
