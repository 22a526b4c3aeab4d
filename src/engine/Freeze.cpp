#include "engine/Freeze.h"
#include "engine/EngineConstants.h"
#include "engine/Wrap.h"
#include "engine/ZeroBits.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{

constexpr float minimumTempo = 20.0f;
constexpr float quarterBar = 0.25f;         // what bars below one count as
constexpr float maximumBars = 1.0e6f;       // far beyond any loop the buffers hold

// A host's position in quarter notes carries the rounding of its conversion from samples: a
// count of samples this near a whole one is that one, not the sample before it.
constexpr double wholeSampleTolerance = 1.0e-4;

// A new tempo rescales the whole way since the freeze, and so moves the read position by many
// samples at once: the loop fades over to its new place in this time rather than jump.
constexpr double tempoFadeSeconds = 0.01;

// The whole samples of a count, taken into 0 .. length - 1, for counts before the start as well.
int wrapSamples (double samples, int length) noexcept
{
    if (! std::isfinite (samples))
        return 0;
    const double nearest = std::round (samples);
    const double whole = std::abs (samples - nearest) < wholeSampleTolerance ? nearest : std::trunc (samples);
    return (int) positiveModulo (whole, (double) length);
}

} // namespace

//==============================================================================
void Freeze::prepare (double newSampleRate, int blockSize)
{
    juce::ignoreUnused (blockSize);
    sampleRate = newSampleRate;

    if (! hasBuffers())
    {
        leftBuffer = ZeroedFloats ((size_t) capacity);
        rightBuffer = ZeroedFloats ((size_t) capacity);
        for (auto& page : pages)
            page.store (zeros, std::memory_order_relaxed);
    }
    updateLength();
}

void Freeze::reset() noexcept
{
    writePos = 0;
    readPos = 0;
    loopStart = 0;
    playing = false;
    heard = false;
    fadeLeft = 0;

    // Marking is all a reset does: each page is cleared when it is next needed. A page of
    // zeros is silent already.
    if (hasBuffers())
        for (auto& page : pages)
        {
            auto state = page.load (std::memory_order_relaxed);
            while (state != zeros && ! page.compare_exchange_weak (state, cleared, std::memory_order_release))
            {
            }
        }
    source.store (nullptr, std::memory_order_release);
}

void Freeze::updateLength() noexcept
{
    const int b = bars.load();
    const float barCount = b < 1 ? quarterBar : (float) b;
    const float seconds = barCount * (float) std::max (numerator.load(), 1) * (float) secondsPerMinute
                        / std::max (tempo.load(), minimumTempo);
    const double samples = sampleRate.load() * (double) seconds;
    loopLength = samples >= 1.0 ? (int) std::min (samples, (double) capacity) : 1;
}

//==============================================================================
bool Freeze::updateTransport (const juce::Optional<juce::AudioPlayHead::PositionInfo>& hostInfo) noexcept
{
    if (! hasBuffers())
        return false;   // unprepared: nothing moves
    const bool isActive = active.load();
    loopContinues = heard;
    heard = false;

    hostPosition = 0.0;
    hostPlaying = hostLooping = false;

    if (hostInfo.hasValue())
    {
        const auto& info = *hostInfo;
        if (const auto bpm = info.getBpm())
            tempo = (float) *bpm;
        if (const auto signature = info.getTimeSignature())
            numerator = signature->numerator;
        if (const auto ppq = info.getPpqPosition())
            hostPosition = *ppq;
        hostPlaying = info.getIsPlaying();
        hostLooping = info.getIsLooping();

        if (hostLooping)
        {
            if (const auto loop = info.getLoopPoints())
            {
                hostLoopStart = loop->ppqStart;
                hostLoopEnd = loop->ppqEnd;
                if (! isActive)
                {
                    const float loopBars = (float) (hostLoopEnd - hostLoopStart) / (float) std::max (numerator.load(), 1);
                    bars = (int) std::clamp (std::round (loopBars), 1.0f, maximumBars);
                }
            }
        }
        else if (! isActive)
            bars = defaultBars;

        if (! isActive || lengthDirty)
        {
            updateLength();
            lengthDirty = false;
        }
    }

    if (isActive)
    {
        if (loopLength.load() >= 1)
        {
            if (! playing && ! startCaptured)
            {
                readPos = writePos.load();
                loopStart = readPos;
                freezePosition = hostPosition;
                startCaptured = true;
            }
            playing = true;
            return true;
        }
        playing = false;
    }
    else
    {
        playing = false;
        startCaptured = false;
    }

    const int length = loopLength.load();
    if (length < 1)
        return false;

    // Recording follows the host's loop, so the buffer starts where that loop starts.
    if (hostPlaying && hostLooping)
        writePos = wrapSamples (sampleRate.load() * std::max (hostPosition - hostLoopStart, 0.0) * secondsPerMinute
                                    / (double) std::max (tempo.load(), minimumTempo),
                                length);

    position = (float) writePos.load() / (float) length;
    return false;
}

void Freeze::recordSample (float left, float right) noexcept
{
    const int length = loopLength.load();
    if (length < 1 || ! hasBuffers())
        return;

    const int w = writePos.load();
    const int page = w / pageSize;
    const bool silence = (std::bit_cast<uint32_t> (left) | std::bit_cast<uint32_t> (right)) == 0;
    if (! (takePage (page) == zeros && silence))
    {
        takePageToWrite (page);
        handover::storeElement (leftBuffer[(size_t) w], left);
        handover::storeElement (rightBuffer[(size_t) w], right);
    }
    writePos = w + 1 < length ? w + 1 : (w + 1) % length;
}

void Freeze::recordBlock (const float* left, const float* right, int numSamples) noexcept
{
    record (left, right, numSamples);
}

void Freeze::recordSilence (int numSamples) noexcept
{
    record (nullptr, nullptr, numSamples);
}

void Freeze::record (const float* left, const float* right, int numSamples) noexcept
{
    const int length = loopLength.load();
    if (length < 1 || ! hasBuffers())
        return;

    int w = writePos.load();
    for (int i = 0; i < numSamples;)
    {
        // A run within one page that ends at the loop's end at the latest; a position past
        // the end (the loop just shrank) takes one sample and wraps.
        const int run = w < length ? std::min ({ numSamples - i, pageSize - w % pageSize, length - w }) : 1;
        const float* fromLeft = left != nullptr ? left + i : nullptr;
        const float* fromRight = right != nullptr ? right + i : nullptr;
        const int page = w / pageSize;
        bool write = true;
        if (takePage (page) == zeros)
        {
            write = fromLeft != nullptr && ! (allPositiveZeros (fromLeft, run) && allPositiveZeros (fromRight, run));
            if (write)
                pages[(size_t) page].store (inBuffers, std::memory_order_release);
        }
        if (write)
        {
            // The buffers' places taken once: an element store may alias the vectors themselves.
            float* toLeft = leftBuffer.data() + w;
            float* toRight = rightBuffer.data() + w;
            if (fromLeft == nullptr)
                for (int k = 0; k < run; ++k)
                {
                    handover::storeElement (toLeft[k], 0.0f);
                    handover::storeElement (toRight[k], 0.0f);
                }
            else
                copyRun (fromLeft, fromRight, toLeft, toRight, run);
        }
        i += run;
        w = w + run < length ? w + run : (w + run) % length;
        writePos = w;
    }
}

void Freeze::copyRun (const float* fromLeft, const float* fromRight, float* toLeft, float* toRight, int run) noexcept
{
    int k = 0;
    for (; k + 2 <= run; k += 2)
    {
        handover::storeElement (toLeft[k], fromLeft[k]);
        handover::storeElement (toRight[k], fromRight[k]);
        handover::storeElement (toLeft[k + 1], fromLeft[k + 1]);
        handover::storeElement (toRight[k + 1], fromRight[k + 1]);
    }
    for (; k < run; ++k)
    {
        handover::storeElement (toLeft[k], fromLeft[k]);
        handover::storeElement (toRight[k], fromRight[k]);
    }
}

void Freeze::playback (juce::AudioBuffer<float>& buffer) noexcept
{
    const int length = loopLength.load();
    if (length < 1 || ! hasBuffers() || buffer.getNumChannels() < 1)
        return;

    if (hostPlaying)
        followHost (length);

    float* outLeft = buffer.getWritePointer (0);
    float* outRight = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    const int numSamples = buffer.getNumSamples();

    // Runs that end at a page boundary or at the end of the loop, each copied whole.
    int r = readPos;
    for (int i = 0; i < numSamples;)
    {
        const int page = r / pageSize;
        takePage (page);
        // A position left beyond a loop that has since become shorter plays once, then wraps.
        const int loopEnd = r < length ? length : r + 1;
        const int run = std::min ({ numSamples - i, (page + 1) * pageSize - r, loopEnd - r });
        std::copy_n (leftBuffer.data() + r, run, outLeft + i);
        if (outRight != nullptr)
            std::copy_n (rightBuffer.data() + r, run, outRight + i);
        i += run;
        r += run;
        if (r >= length)
            r %= length;
    }
    if (fadeLeft > 0)
        fadeToNewPlace (outLeft, outRight, numSamples, length);
    readPos = r;
    heard = true;
    position = (float) r / (float) length;
}

void Freeze::followHost (int length) noexcept
{
    const float bpm = tempo.load();
    const double elapsed = sampleRate.load() * (hostPosition - freezePosition.load()) * secondsPerMinute
                         / (double) std::max (bpm, minimumTempo);
    const int placed = (loopStart.load() + wrapSamples (elapsed, length)) % length;

    // A tempo that moved while a fade ran has moved the loop, even one back at the placed tempo now.
    const bool newTempo = loopContinues && (bpm != placedTempo || tempoMovedInFade);
    if (newTempo && fadeLeft > 0)
    {
        tempoMovedInFade = true;
        return;   // the fade under way ends first; a later block moves on to the new place
    }
    if (newTempo && placed != readPos)
    {
        fadeFrom = readPos;
        fadeLength = std::max (1, (int) (sampleRate.load() * tempoFadeSeconds));
        fadeLeft = fadeLength;
    }
    else if (placed != readPos || ! loopContinues)
        fadeLeft = 0;   // the host moved: the loop goes with it, as the host's own audio does
    readPos = placed;
    placedTempo = bpm;
    tempoMovedInFade = false;
}

void Freeze::fadeToNewPlace (float* outLeft, float* outRight, int numSamples, int length) noexcept
{
    const int count = std::min (numSamples, fadeLeft);
    int from = fadeFrom;
    for (int i = 0; i < count; ++i)
    {
        if (from >= length)
            from %= length;
        if (i == 0 || from % pageSize == 0)
            takePage (from / pageSize);
        const float toNew = (float) (fadeLength - fadeLeft + i + 1) / (float) (fadeLength + 1);
        outLeft[i] = leftBuffer[(size_t) from] + toNew * (outLeft[i] - leftBuffer[(size_t) from]);
        if (outRight != nullptr)
            outRight[i] = rightBuffer[(size_t) from] + toNew * (outRight[i] - rightBuffer[(size_t) from]);
        ++from;
    }
    fadeFrom = from;
    fadeLeft -= count;
}

//==============================================================================
void Freeze::saveState (FreezeRecord& out) const
{
    out.active = active.load();
    out.length = loopLength.load();
    out.writePos = writePos.load();
    out.bpm = (double) tempo.load();
    out.timeSigNum = numerator.load();
    out.bars = bars.load();
    out.sampleRate = sampleRate.load();
    out.ppq = freezePosition.load();
    out.loopStartBufPos = loopStart.load();

    out.left.clear();
    out.right.clear();
    if (out.active && out.length >= 1 && hasBuffers())
    {
        out.left.resize ((size_t) out.length);
        out.right.resize ((size_t) out.length);
        readSamples (0, 0, out.length, out.left.data());
        readSamples (1, 0, out.length, out.right.data());
    }
}

bool Freeze::restoreState (const FreezeRecord& record) noexcept
{
    if (! hasBuffers())
        return false;

    active = record.active;
    return restoreLoop (record);
}

bool Freeze::restoreLoop (const FreezeRecord& record) noexcept
{
    if (! hasBuffers())
        return false;

    bars = record.bars;
    freezePosition = record.ppq;
    startCaptured = record.active;
    lengthDirty = true;
    playing = false;
    heard = false;
    fadeLeft = 0;
    readPos = 0;

    updateLength();
    const int last = loopLength.load() - 1;
    writePos = juce::jlimit (0, last, (int) record.writePos);
    loopStart = juce::jlimit (0, last, (int) record.loopStartBufPos);

    const auto samples = (int) std::min ({ record.left.size(), record.right.size(), (size_t) capacity });
    if (samples == 0)
        return true;

    // Pages still waiting for an earlier record take its samples before it is let go.
    if (source.load (std::memory_order_relaxed) != nullptr)
        for (int page = 0; page < numPages; ++page)
            if (pages[(size_t) page].load (std::memory_order_relaxed) == inRecord)
                fillPage (page);

    const int wholePages = samples / pageSize;
    source.store (&record, std::memory_order_release);
    for (int page = 0; page < wholePages; ++page)
        pages[(size_t) page].store (inRecord, std::memory_order_release);

    // The page the record ends in: the rest of it keeps its samples.
    if (const int tail = samples % pageSize; tail > 0)
    {
        takePageToWrite (wholePages);
        const auto first = (size_t) wholePages * pageSize;
        for (size_t i = first; i < first + (size_t) tail; ++i)
        {
            handover::storeElement (leftBuffer[i], record.left[i]);
            handover::storeElement (rightBuffer[i], record.right[i]);
        }
    }
    return true;
}

//==============================================================================
Freeze::PageState Freeze::fillPage (int page) noexcept
{
    const auto first = (size_t) page * pageSize;
    const FreezeRecord* record = pages[(size_t) page].load (std::memory_order_relaxed) == inRecord
                                   ? source.load (std::memory_order_acquire)
                                   : nullptr;

    // Element stores: a save on the message thread may be reading the page.
    auto fill = [&] (ZeroedFloats& buffer, const std::vector<float>* from)
    {
        float* to = buffer.data() + first;
        if (from != nullptr)
            for (int i = 0; i < pageSize; ++i)
                handover::storeElement (to[i], (*from)[first + (size_t) i]);
        else
            for (int i = 0; i < pageSize; ++i)
                handover::storeElement (to[i], 0.0f);
    };
    fill (leftBuffer, record != nullptr ? &record->left : nullptr);
    fill (rightBuffer, record != nullptr ? &record->right : nullptr);
    const auto state = record != nullptr ? inBuffers : zeros;
    pages[(size_t) page].store (state, std::memory_order_release);
    return state;
}

void Freeze::readPage (int channel, int page, int offset, int count, float* destination) const noexcept
{
    const auto first = (size_t) page * pageSize + (size_t) offset;
    const auto state = pages[(size_t) page].load (std::memory_order_acquire);

    if (state == zeros)
    {
        std::fill_n (destination, count, 0.0f);
        return;
    }
    if (state == inBuffers)
    {
        const auto& buffer = channel == 0 ? leftBuffer : rightBuffer;
        for (int i = 0; i < count; ++i)
            destination[i] = handover::loadElement (buffer[first + (size_t) i]);
        return;
    }

    if (state == inRecord)
        if (const auto* record = source.load (std::memory_order_acquire))
        {
            // A reset and a smaller restore may have come in since the page was looked at.
            const auto& from = channel == 0 ? record->left : record->right;
            if (first + (size_t) count <= from.size())
            {
                std::copy_n (from.data() + first, count, destination);
                return;
            }
        }

    std::fill_n (destination, count, 0.0f);
}

void Freeze::readSamples (int channel, int start, int count, float* destination) const noexcept
{
    if (! hasBuffers() || start < 0 || count <= 0)
        return;

    count = std::min (count, capacity - start);
    while (count > 0)
    {
        const int page = start / pageSize;
        const int offset = start % pageSize;
        const int run = std::min (count, pageSize - offset);
        readPage (channel, page, offset, run, destination);
        start += run;
        destination += run;
        count -= run;
    }
}
