// The looper's part of the block loop: recording the magnets' positions into the rings,
// playing them back, and the requests the editor raises for it.
#include "processor/PluginProcessor.h"
#include "engine/MagnetEngine.h"
#include "engine/Wrap.h"
#include "processor/DebugLog.h"

namespace
{
// Stores each magnet's path in its own ring and reads it back over the positions the engine
// already holds for the block. Recording advances one write head shared by the rings; a capture
// freezes that head, and playback measures its loop backwards from the frozen place. Each magnet
// keeps its own phase, speed ratio and direction, while uncaptured ones are written into the rings
// as the loop runs. Editor requests arrive as bits plus a published struct, and the block loop
// applies them itself. Clearing empties the recorded extent and leaves the samples in the rings.
constexpr int looperLogEvery = 100;
constexpr int pingPongReflections = 4;     // then once more only while still below zero
// Without this band a resting scrub of 0 would count as a position and pin the phase to the middle
// of the loop.
constexpr float scrubDeadZone = 0.001f;
constexpr float speedUnset = 0.001f;       // a captured speed below this plays at the captured pace
constexpr float speedTolerance = 0.0001f;

// A missing entry reads as speed 0. Captured that way, it falls below speedUnset and the magnet
// plays at ratio 1.
float looperSpeedOf (const ParamCacheEntry* e) noexcept { return e != nullptr ? e->value.load() : 0.0f; }

// The place after p in a loop of the given length: wrapped, or reflected at both ends while
// playing back and forth (which turns `direction`).
double nextLooperPhase (double p, int d, float ratio, float speed, double length, bool pingPong, int& direction) noexcept
{
    // With length 100, p 99.5 and a forward step of 1, next is 100.5. Wrapped it becomes 0.5; back
    // and forth it becomes 99.5 and the direction turns to -1.
    double next = p + (double) d * (double) ratio * (double) speed;
    if (! pingPong)
        return positiveModulo (next, length);

    auto reflectBelowZero = [&direction] (double& v)
    {
        v = -v;
        direction = direction >= 1 ? -1 : 1;
    };
    // The fixed count bounds the work per sample even when one step spans many loop lengths. Such
    // a step can leave the result above length, so callers wrap the phase before indexing with it.
    for (int reflection = 0; reflection < pingPongReflections; ++reflection)
    {
        if (next >= length)
        {
            next = 2.0 * length - next;
            direction = direction < 0 ? 1 : -1;
        }
        else if (next < 0.0)
            reflectBelowZero (next);
        else
            break;
    }
    if (next < 0.0)
        reflectBelowZero (next);
    return next;
}
} // namespace

// Turns place k of the loop into a ring index. The sum may be negative, because base counts back
// from the frozen head: a head of 200 with 1000 samples recorded starts at -800, which wraps to
// looperCapacity - 800.
int ZelnProcessor::LooperBlock::ringIndex (long long k) const noexcept
{
    return (int) positiveModulo<long long> (base + k, looperCapacity);
}

//==============================================================================
void ZelnProcessor::runLooper (MagnetEngine& engine, int numSamples, float speed) noexcept
{
    float* positionX = engine.getPositionXMutable();
    float* positionY = engine.getPositionYMutable();

    // Recording wins when both flags are set. With neither, the engine's positions pass through
    // unchanged.
    if (looperRecording.load())
        recordLooper (positionX, positionY, numSamples);
    else if (looperPlaying)
        playLooper (positionX, positionY, numSamples, speed);
}

// Appends the block to the rings. The head moves once per sample for all magnets, so one index
// means the same moment in every ring; a magnet that does not exist keeps the old contents of its
// ring.
void ZelnProcessor::recordLooper (const float* positionX, const float* positionY, int numSamples) noexcept
{
    const float bpm = hostBpm.load();
    const float tempo = bpm < 20.0f ? 120.0f : bpm;
    // The usable length is 16 beats, bounded by the ring: at 120 BPM and 48000 Hz that is 0.5 * 16
    // = 8 seconds, or 384000 samples. A tempo below 20, zero included, counts as 120 and so keeps
    // the division sound.
    const int cap = (int) std::min ((double) looperCapacity, getSampleRate() * (60.0 / tempo) * 16.0);

    std::array<bool, numMagnets> exists {};
    for (int m = 0; m < numMagnets; ++m)
        exists[(size_t) m] = magnets[(size_t) m].exists;

    auto extent = looperExtent.load();
    int head = (int) extent.writeHead;
    int recorded = (int) extent.samplesRecorded;

    const auto track = (size_t) MagnetEngine::trackLength;
    for (int i = 0; i < numSamples; ++i)
    {
        for (int m = 0; m < numMagnets; ++m)
            if (exists[(size_t) m])
            {
                const auto at = (size_t) m * looperCapacity + (size_t) head;
                handover::storeElement (looperX[at], positionX[(size_t) m * track + (size_t) i]);
                handover::storeElement (looperY[at], positionY[(size_t) m * track + (size_t) i]);
            }
        head = (head + 1) % looperCapacity;
        // The count stops at cap while the head goes on round the whole ring, so the newest cap
        // samples are the ones that count. If the tempo rises and cap shrinks, the count drops to
        // it at once.
        recorded = recorded >= cap ? cap : recorded + 1;
    }

    // Published after the samples, so a save that sees the new head also sees what lies before it.
    extent.writeHead = (uint64_t) head;
    extent.samplesRecorded = (uint64_t) recorded;
    // Unlike samplesRecorded, this total keeps growing after cap is reached; the mask wraps it
    // within its own bits.
    extent.recordedTotal = (extent.recordedTotal + (uint64_t) numSamples) & LooperExtent::totalMask;
    looperExtent.atomic().store (extent, std::memory_order_release);
}

//==============================================================================
void ZelnProcessor::playLooper (float* positionX, float* positionY, int numSamples, float speed) noexcept
{
    const int recorded = std::min (looperSamplesRecorded(), looperCapacity);
    // Reading between two places needs at least two samples. With fewer, the positions stay as the
    // engine made them.
    if (recorded < 2)
        return;

    LooperBlock block;
    block.recorded = recorded;
    // The loop's bounds are fractions of the recorded span: 1001 samples with start 0.25 and end
    // 0.75 give first 250, last 750 and a length of 500.
    const int first = (int) ((float) (recorded - 1) * looperLoopStart.load());
    const int last = (int) ((float) (recorded - 1) * looperLoopEnd.load());
    // At least 1, since the length is a divisor and a modulus below; an end at or before the start
    // gives a loop of one sample.
    block.loopLength = std::max (1, last - first);
    block.length = (double) block.loopLength;
    // The oldest recorded sample lies `recorded` places before the frozen head, and the loop
    // begins `first` places after it.
    block.base = (long long) first - recorded + looperFrozenWriteHead.load();
    block.speed = speed;
    block.scrubEntry = blockBindings.looperScrub;
    // An active entry is read again for every sample; otherwise the one value read here serves the
    // whole block.
    block.scrubPerSample = block.scrubEntry != nullptr && block.scrubEntry->active;
    block.scrub = block.scrubEntry != nullptr ? block.scrubEntry->readImmediate() : 0.0f;

    for (int i = 0; i < numSamples; ++i)
        playLooperSample (block, positionX, positionY, i);

    if (numSamples >= 1)
        finishLooperBlock (block, positionX, positionY, numSamples);
}

// One sample of playback: magnets not captured overdub the place every captured one follows;
// captured ones read their ring between two places and move on.
void ZelnProcessor::playLooperSample (LooperBlock& block, float* positionX, float* positionY, int i) noexcept
{
    if (block.scrubPerSample)
        block.scrub = block.scrubEntry->read();
    const double length = block.length;
    // Maps scrub from -1..1 onto the loop: with length 500, 0.5 gives 375, and 1 gives 500, held
    // to 499. The result becomes the next phase, so it is heard from the following sample.
    const double scrubPos = juce::jlimit (0.0, length - 1.0, length * (block.scrub + 1.0) / 2.0);
    const bool scrubbing = std::abs (block.scrub) > scrubDeadZone;

    // Taken before the loop below moves the phases on, so overdubbed samples land at the place the
    // captured magnets are reading now.
    double reference = (double) (i % block.loopLength);
    for (int m = 0; m < numMagnets; ++m)
        if (looperMagRec[(size_t) m] && magnets[(size_t) m].exists)
        {
            reference = looperPhase[(size_t) m];
            break;
        }
    const int refIndex = block.ringIndex (positiveModulo<long long> (reference, block.loopLength));

    const auto track = (size_t) MagnetEngine::trackLength;
    for (int m = 0; m < numMagnets; ++m)
    {
        if (! magnets[(size_t) m].exists)
            continue;
        float* xs = looperX.data() + (size_t) m * looperCapacity;
        float* ys = looperY.data() + (size_t) m * looperCapacity;
        float& outX = positionX[(size_t) m * track + (size_t) i];
        float& outY = positionY[(size_t) m * track + (size_t) i];

        if (! looperMagRec[(size_t) m])
        {
            // Overdub the magnets that were not captured; a save may be reading the ring.
            handover::storeElement (xs[refIndex], outX);
            handover::storeElement (ys[refIndex], outY);
            continue;
        }

        const double p = looperPhase[(size_t) m];
        const long long j = (long long) p;
        const float f = (float) (p - (double) j);
        const int i0 = block.ringIndex (positiveModulo<long long> (j, block.loopLength));
        const int i1 = block.ringIndex (positiveModulo<long long> (j + 1, block.loopLength));
        // A phase of 10.25 gives three quarters of place 10 and one quarter of place 11. After the
        // last place the neighbour is the loop's first, because j + 1 is wrapped too.
        outX = (1.0f - f) * xs[i0] + f * xs[i1];
        outY = (1.0f - f) * ys[i0] + f * ys[i1];

        double next = scrubPos;
        if (! scrubbing)
        {
            float ratio = 1.0f;
            const float captured = looperRecSpeed[(size_t) m];
            const float current = looperSpeedOf (blockBindings.magSpeed[(size_t) m]);
            // The ratio follows speed changes since the capture: captured at 0.5 and now at 1.0,
            // the magnet plays twice as fast. The first test also keeps a near-zero captured speed
            // out of the division.
            if (std::abs (captured) >= speedUnset && std::abs (current - captured) >= speedTolerance)
                ratio = current / captured;

            int& direction = looperMagDirection[(size_t) m];
            // Back and forth, each magnet turns on its own, and nextLooperPhase updates its entry
            // through the reference. Otherwise all share looperDirection. Zero counts as forward
            // in both cases.
            const int d = looperPingPong ? (direction == 0 ? 1 : direction) : (looperDirection == 0 ? 1 : looperDirection);
            next = nextLooperPhase (p, d, ratio, block.speed, length, looperPingPong, direction);
        }
        // A NaN or infinite phase would persist from sample to sample, and converting it to an
        // integer index is undefined, so the magnet restarts at the loop's beginning.
        if (! std::isfinite (next))
            next = 0.0;
        looperPhase[(size_t) m] = next;
    }
}

// After a played block: the magnets stand where playback left them, and the editor's
// progress follows the first one.
void ZelnProcessor::finishLooperBlock (const LooperBlock& block, const float* positionX, const float* positionY,
                                       int numSamples) noexcept
{
    const auto track = (size_t) MagnetEngine::trackLength;
    for (int m = 0; m < numMagnets; ++m)
        if (magnets[(size_t) m].exists)
        {
            magnets[(size_t) m].x = positionX[(size_t) m * track + (size_t) numSamples - 1];
            magnets[(size_t) m].y = positionY[(size_t) m * track + (size_t) numSamples - 1];
        }

    for (int m = 0; m < numMagnets; ++m)
        if (magnets[(size_t) m].exists)
        {
            // The phase is wrapped here because a back-and-forth one can reach the length or pass
            // it.
            const double phase = positiveModulo (looperPhase[(size_t) m], block.length);
            looperProgress = (float) (phase / block.length);

            // Counts played blocks, as the loop ends after the first existing magnet; one block in
            // every hundred may log.
            if (++looperLogCounter >= looperLogEvery)
            {
                looperLogCounter = 0;
                if (DebugLog::wants ("wf"))
                {
                    const int index = block.ringIndex ((long long) phase);
                    DebugLog::log ("wf", "LOOPER prog=" + juce::String (looperProgress.load(), 4)
                                             + " phase=" + juce::String (looperPhase[(size_t) m], 1)
                                             + " len=" + juce::String (block.loopLength) + " bufIdx=" + juce::String (index)
                                             + " frozenHead=" + juce::String (looperFrozenWriteHead.load())
                                             + " visible=" + juce::String (block.recorded)
                                             + " magY=" + juce::String (magnets[(size_t) m].y.load(), 4)
                                             + " bufY=" + juce::String (looperY[(size_t) m * looperCapacity + (size_t) index], 4));
                }
            }
            break;
        }
}

//==============================================================================
void ZelnProcessor::requestLooper (uint32_t bits, const LooperRequest& request) noexcept
{
    looperRequest.writeBuffer() = request;
    looperRequest.publish();
    looperRequests.raise (bits);
}

// Stops recording and playback here, but leaves clearing the loop's state to applyLooperRequests.
void ZelnProcessor::forgetLooper()
{
    looperRecording = false;
    if (auto* playing = apvts.getParameter ("looperPlaying"))
        playing->setValueNotifyingHost (0.0f);
    // The block loop's copy too, which it takes again only at its next block: a Recorder added
    // before then reads it to start recording.
    looperPlaying = false;
    // The block loop may be recording this very moment: it drops the recording itself.
    looperRequests.raise (looperRequestForget);
}

void ZelnProcessor::clearLooperRecording() noexcept
{
    // An extent of zero is enough to retire the old samples: a capture needs more than one
    // recorded sample.
    setLooperExtent (0, 0);
    looperFrozenWriteHead = 0;
    looperPhase.fill (0.0);
    looperMagDirection.fill (1);
    for (int m = 0; m < numMagnets; ++m)
    {
        looperMagRec[(size_t) m] = false;
        looperRecSpeed[(size_t) m] = 0.0f;
    }
    looperProgress = 0.0f;
    looperCaptured.atomic().store (false, std::memory_order_seq_cst);
}

// Gives the loop phase matching the host's place in the bar, with barLength in sixteenths. A
// barLength of 16 is 4 quarters; at quarter 5 the place within the bar is 1, a fourth of the way,
// so a loop of 48000 starts at 12000. Without a position, a tempo or a usable bar it starts at 0.
double ZelnProcessor::looperAlignedPhase (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                                          int barLength, int loopLength) noexcept
{
    static constexpr double sixteenthsPerQuarter = 4.0, shortestBar = 0.001;
    if (! position.hasValue() || ! position->getBpm().hasValue())
        return 0.0;
    const double quarters = (double) barLength / sixteenthsPerQuarter;
    if (quarters <= shortestBar)
        return 0.0;
    const double within = positiveModulo (position->getPpqPosition().orFallback (0.0), quarters);
    const double phase = within / quarters * (double) loopLength;
    return std::isfinite (phase) ? phase : 0.0;
}

void ZelnProcessor::applyLooperRequests (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
{
    // A forgetting stays raised until the recording is cleared: a save that finds it raised
    // leaves the loop out, and one that finds it gone finds no recording.
    const auto bits = looperRequests.take (~looperRequestForget) | (looperRequests.peek() & looperRequestForget);
    if (bits == 0)
        return;
    looperRequest.pull();
    const auto& request = looperRequest.readBuffer();
    const int direction = request.direction < 0 ? -1 : 1;
    // First: what the editor asks for after it has forgotten the loop finds no recording.
    if ((bits & looperRequestForget) != 0)
    {
        if (auto* hook = beforeLooperForgotten.load())
            hook (*this);
        clearLooperRecording();
        looperRequests.take (looperRequestForget);
    }

    // A capture passes false and rewrites every magnet, clearing the flag of those that do not
    // exist. An overdub passes true and leaves those as they were.
    auto takeSpeeds = [this] (bool existingOnly)
    {
        for (int m = 0; m < numMagnets; ++m)
        {
            const bool exists = magnets[(size_t) m].exists;
            if (existingOnly && ! exists)
                continue;
            looperMagRec[(size_t) m] = exists;
            looperRecSpeed[(size_t) m] = looperSpeedOf (blockBindings.magSpeed[(size_t) m]);
        }
    };

    // Loaded after any clearing above, so a capture arriving together with a forget sees no
    // samples and is skipped.
    const auto extent = looperExtent.load();
    if ((bits & looperRequestCapture) != 0 && extent.samplesRecorded > 1)
    {
        looperRecording = false;
        // Playback reads from this copy, so later movement of the live head does not shift the
        // loop.
        looperFrozenWriteHead = (int) extent.writeHead;
        takeSpeeds (false);
        looperMagDirection.fill (direction);

        const auto n = std::min ((int) extent.samplesRecorded, looperCapacity);
        const int first = (int) std::floor (request.loopStart * (float) (n - 1));
        const int last = (int) std::floor (request.loopEnd * (float) (n - 1));
        // All magnets start from one phase and drift apart only through their own speed ratios or
        // turns.
        looperPhase.fill (looperAlignedPhase (position, request.barLength, std::max (last - first, 1)));
        // A save that sees the capture also sees its head and flags.
        looperCaptured.atomic().store (true, std::memory_order_release);
    }
    // Once flagged, a magnet stops writing into its ring during playback and reads from it, at the
    // speed it has now as its reference.
    if ((bits & looperRequestOverdub) != 0)
        takeSpeeds (true);
    if ((bits & looperRequestDirection) != 0)
        looperMagDirection.fill (direction);
}
