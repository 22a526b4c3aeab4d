// Voice 0's render: the envelope sources of the newest voice, and the editor's waveform frames.
#include "engine/SynthVoice.h"
#include "engine/DisplayBuffer.h"
#include "engine/MagnetEngine.h"
#include "engine/PreFilter.h"
#include "engine/Synth.h"
#include "engine/WaveFollowerState.h"
#include "processor/DebugLog.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Used as a modulus on a call counter that is compared with 1, so the line is logged on calls 1,
// 3001, 6001 and so on: the first call reports at once and the rest stay sparse.
constexpr int displayBranchLogPeriod = 3000;
constexpr int fullDisplayLogPeriod = 1000;
constexpr float skipThreshold = 0.001f;
constexpr float centerYThreshold = 0.001f;
constexpr float displayMinimumRadius = 0.01f;

// Wave followers: variation over 64-sample steps against a reference that ramps over 90 frames.
constexpr int followerStride = 64;
constexpr int referenceRampFrames = 90;
constexpr float referenceTolerance = 0.0001f;
constexpr float silentVariation = 0.001f;
constexpr float silentReference = 0.01f;
constexpr float minimumReference = 0.001f;
constexpr float neutralTarget = 0.5f;

// Indices into display.buffers. The group slots are reached as firstGroupDisplay + g, so 2 and 3
// fill the array up to numDisplayBuffers; another group frame would need a larger array.
enum DisplaySlot { mainDisplay = 0, forceDisplay = 1, firstGroupDisplay = 2 };

// Callers test this before they build a message, so the juce::String work is left out of the
// render while the channel is off.
bool logWanted (const char* channel) noexcept
{
    return DebugLog::masterEnabled.load (std::memory_order_relaxed) && DebugLog::wants (channel);
}
} // namespace

//==============================================================================
void SynthVoice::renderDisplay() noexcept
{
    // Done on every call, before any frame request is looked at: the modulation sources must
    // follow the newest voice even when nothing is drawn.
    pointEnvelopeSourcesAtNewestVoice();

    const bool full = display.fullDisplayMode != nullptr && display.fullDisplayMode->load();
    if (++displayCalls % displayBranchLogPeriod == 1 && logWanted ("wf"))
        DebugLog::log ("wf", "DISPLAY BRANCH fullVoice=" + juce::String (full ? 1 : 0)
                                 + " ptr=" + juce::String (display.fullDisplayMode != nullptr ? 1 : 0));

    // A frame the block loop asks for on behalf of the wave followers is always a full one: the
    // followers measure the shaped cycle, whatever the window shows.
    const bool followed = display.followerFrameRequest != nullptr && display.followerFrameRequest->load();
    // displayCycle holds maxDisplayCycle samples and the frame loops index it with n unchecked, so
    // the length must stay within that size.
    const int n = displayCycleLength (display.sampleRate);
    if (full || followed)
        renderFullFrame (n, display.frameRequest != nullptr && display.frameRequest->load(), followed);
    else
        renderSimpleFrame (n);
}

// Walks the recent voices from the last entry back and takes the first that has samples since its
// start. If none has, the router's pointers and positions stay as they were.
void SynthVoice::pointEnvelopeSourcesAtNewestVoice() noexcept
{
    if (router == nullptr || processor == nullptr)
        return;

    for (int i = processor->recentVoiceCount - 1; i >= 0; --i)
    {
        const auto* voice = processor->recentVoices[(size_t) i];
        if (voice == nullptr || voice->samplesSinceStart < 1)
            continue;

        // Left pointing there after this call, so block-rate readers see that voice's envelopes.
        auto& r = *router;   // held once: the position stores would have it fetched again each time
        for (size_t k = 0; k < envelopeSources.size(); ++k)
        {
            // The two tables are read in step: k = 2 takes modBuffers[10] of that voice and sets
            // the position of router source 14, which is ENV3. An entry added to one table needs
            // its partner in the other.
            const float* curve = voice->modBuffers[(size_t) envelopeSourceBuffers[k]].data();
            r.voiceSourceBuffers[k] = curve;
            r.setSourcePosition (envelopeSources[k], curve[0]);
        }
        return;
    }
}

//==============================================================================
float SynthVoice::takePreFilterValues() noexcept
{
    // The display applies the cycle skip to whole frames itself; the stage runs without it.
    if (preFilterNode->paramCache == nullptr)
    {
        preFilterNode->cycleSkip = 0.0f;
        return 0.0f;
    }
    // The skip is cut out of the stage's plain values and handed back, so that applyCycleSkip can
    // apply it to the finished frame. Left in the values, it could take effect twice.
    auto values = preFilterNode->currentValues();
    const float skip = values.cycleSkip;
    values.cycleSkip = 0.0f;
    preFilterNode->setPlainValues (values);
    return skip;
}

void SynthVoice::keepPreFilterEntriesAwake() noexcept
{
    // While the stage's group holds, entries that held their block values, idle, would return
    // them unchanged and change nothing: the read is passed by. Otherwise the stage reads and notes it.
    const auto* cache = preFilterNode->paramCache;
    if (cache != nullptr && ! cache->holds (cache->passGroups[(size_t) VoiceGroup::preFilter]))
        preFilterNode->currentValues();
}

void SynthVoice::renderSimpleFrame (int n) noexcept
{
    // Comes before the request check on purpose: the entries have to be read even in blocks that
    // draw no frame.
    keepPreFilterEntriesAwake();

    if (display.frameRequest == nullptr || ! display.frameRequest->load())
        return;
    // Cleared before the frame is rendered, so a request raised during the rendering survives and
    // gets a frame of its own on a later call.
    display.frameRequest->store (false);

    auto& osc = oscNode->oscillator;
    osc.setFrequency ((float) displayHz);
    osc.resetPhase();
    const float skip = takePreFilterValues();

    // The frame is drawn from phase zero without the plain offset, which is put back afterwards
    // because the oscillator keeps it between frames.
    const float savedOffset = osc.phaseOffset;
    osc.phaseOffset = 0.0f;
    for (int i = 0; i < n; ++i)
        displayCycle[(size_t) i] = osc.nextSample();
    osc.phaseOffset = savedOffset;

    magnetEngine->displaySmoothing = true;
    magnetEngine->setFrequency ((float) displayHz);
    magnetEngine->process (displayCycle.data(), n);

    // Without its cache the stage runs on the plain values that takePreFilterValues has just
    // stored, skip removed. The pointer must come back afterwards, since the next call reads the
    // entries through it.
    auto* cache = preFilterNode->paramCache;
    preFilterNode->paramCache = nullptr;
    preFilterNode->process (displayCycle.data(), n);
    preFilterNode->paramCache = cache;

    applyCycleSkip (displayCycle.data(), n, skip, skipCounters[0]);
    if (auto* target = display.buffers[mainDisplay])
        target->pushBuffer (displayCycle.data(), n);

    // The acquire load makes the captured samples and their length visible before they are
    // compared; the release store below gives up the capture only after the comparison has read
    // it. The flag is cleared even when logging is off, so a finished capture does not stay
    // pending.
    if (owner != nullptr && owner->audioCapReady.load (std::memory_order_acquire))
    {
        if (logWanted ("wf"))
            DebugLog::compareBuffers ("wf", displayCycle.data(), n, "DISPLAY", owner->audioCapBuf.data(),
                                      owner->audioCapLen, "AUDIO");
        owner->audioCapReady.store (false, std::memory_order_release);
    }
}

void SynthVoice::renderFullFrame (int n, bool drawn, bool followed) noexcept
{
    const bool requested = drawn || followed;
    if (++fullDisplayCalls % fullDisplayLogPeriod == 1 && logWanted ("wf"))
        DebugLog::log ("wf", "FULLVOICE doCapture=" + juce::String (requested ? 1 : 0)
                                 + " displayBuf=" + juce::String (display.buffers[mainDisplay] != nullptr ? 1 : 0));
    if (! requested)
        return;
    // Neither pointer needs a null check here: renderDisplay passes true only after it has loaded
    // the flag through that pointer. One frame answers both requests.
    if (drawn)
        display.frameRequest->store (false);
    if (followed)
        display.followerFrameRequest->store (false);
    if (logWanted ("wf"))
        DebugLog::log ("wf", "FULLVOICE CAPTURE START");

    chain.setFrequency ((float) displayHz);
    auto& osc = oscNode->oscillator;
    osc.setFrequency ((float) displayHz);
    osc.resetPhase();
    std::fill_n (displayCycle.begin(), n, 0.0f);
    if (paramCache != nullptr)
        osc.phaseOffsetEntry = displayEntries.phaseGlobal;

    if (display.buffers[forceDisplay] != nullptr)
        renderForceView (n);

    // These three come before the cycles below are rendered: the group copies are taken from the
    // refreshed records, and the modulated reads of a whole frame need the held sources.
    const float skip = takePreFilterValues();
    refreshMagnetRecords();
    holdSources (n);

    auto* shared = magnetEngine->getRecords();
    const bool groupDisplay = display.groupDisplayOn != nullptr && display.groupDisplayOn->load() && shared != nullptr
                              && display.buffers[firstGroupDisplay] != nullptr
                              && display.buffers[firstGroupDisplay + 1] != nullptr;
    bool present[numGroupDisplays] = {};
    if (groupDisplay)
        for (int m = 0; m < numMagnets; ++m)
        {
            const int group = shared[m].group;
            if (shared[m].exists && ! shared[m].muted && group >= 0 && group < numGroupDisplays)
                present[group] = true;
        }

    // Without an audible grouped magnet the engine keeps the shared records and a single main
    // frame shows them all.
    if (! present[0] && ! present[1])
    {
        renderMainFrame (skip, n, followed);
        return;
    }

    // One copy of the records per group and one for the ungrouped magnets.
    for (size_t c = 0; c < groupRecords.size(); ++c)
        for (int m = 0; m < numMagnets; ++m)
        {
            // Copies 0 and 1 belong to the groups and copy 2 to magnets with a negative group. A
            // magnet of group 1 thus exists only in copy 1. The others are marked as not existing
            // instead of being removed, so each magnet keeps its index.
            auto& record = groupRecords[c][(size_t) m];
            record = shared[m];
            const int group = record.group;
            const bool belongs = c < (size_t) numGroupDisplays ? group == (int) c : group < 0;
            if (! belongs)
                record.exists = false;
        }

    for (int g = 0; g < numGroupDisplays; ++g)
    {
        auto* engine = displayEngines[(size_t) g].get();
        if (! present[g] || engine == nullptr || displayPreFilters[(size_t) g] == nullptr)
            continue;
        // Belongs with renderGroupFrame: this call attaches the group's pre-filter as the engine's
        // post stage and that one detaches it after the frame.
        syncDisplayEngine (g);
        engine->setRecords (groupRecords[(size_t) g].data());
        renderGroupFrame (*engine, *display.buffers[firstGroupDisplay + g], skipCounters[(size_t) g + 1], skip, n);
    }

    // The main engine borrows the ungrouped copy for one frame. Without the return to the shared
    // records, it would go on without the grouped magnets, and refreshMagnetRecords would write
    // into the copy.
    magnetEngine->setRecords (groupRecords[numGroupDisplays].data());
    renderMainFrame (skip, n, followed);
    magnetEngine->setRecords (shared);
}

void SynthVoice::renderForceView (int n) noexcept
{
    // The magnets alone over the bare cycle: no warp and no plain phase offset.
    auto& osc = oscNode->oscillator;
    // The warp entries and the offset are saved here and restored at the end, with another phase
    // reset, so the frames that follow start at the top of the cycle with the warp back in place.
    auto* center = osc.warpCenterEntry;
    auto* zoom = osc.warpZoomEntry;
    auto* shape = osc.warpShapeEntry;
    const float offset = osc.phaseOffset;
    osc.warpCenterEntry = osc.warpZoomEntry = osc.warpShapeEntry = nullptr;
    osc.phaseOffset = 0.0f;
    osc.resetPhase();

    for (int i = 0; i < n; ++i)
        displayCycle[(size_t) i] = magnetEngine->applySampleForce (osc.nextSample(), (float) i / (float) n, false);

    if (paramCache != nullptr && displayEntries.centerY != nullptr)
    {
        const float c = displayEntries.centerY->readImmediate();
        if (std::abs (c) > centerYThreshold)
            for (int i = 0; i < n; ++i)
                displayCycle[(size_t) i] = MagnetEngine::centreY (displayCycle[(size_t) i], c);
    }
    display.buffers[forceDisplay]->pushBuffer (displayCycle.data(), n);

    osc.warpCenterEntry = center;
    osc.warpZoomEntry = zoom;
    osc.warpShapeEntry = shape;
    osc.phaseOffset = offset;
    osc.resetPhase();
}

// Only the first entry of a magnet is tested for null, and it stands for all five: they have to be
// bound together.
void SynthVoice::refreshMagnetRecords() noexcept
{
    auto* records = magnetEngine->getRecords();
    if (paramCache == nullptr || records == nullptr)
        return;

    for (int m = 0; m < numMagnets; ++m)
    {
        auto& record = records[m];
        const auto& e = displayEntries.magnet[(size_t) m];
        if (! record.exists || e[0] == nullptr)
            continue;
        // Maps a size of -1 to 1 onto a radius of 0 to 0.5: size 0 gives 0.25, and size -1 is
        // raised to 0.01 so that the radius never reaches zero.
        record.radius = std::max (displayMinimumRadius, (e[0]->readImmediate() + 1.0f) * 0.25f);
        // Held as the magnet engine holds them, so that the records show what sounds.
        record.force = e[1]->heldBlockValue();
        record.polarity = MagnetData::polarityFromParameter (e[2]->readImmediate());
        record.shape = e[3]->heldBlockValue();
        record.resolution = e[4]->heldBlockValue();
    }
}

void SynthVoice::holdSources (int n) noexcept
{
    // A frame is longer than a short block: modulated reads past the block see its last values.
    if (router == nullptr)
        return;
    const int valid = router->blockSamples;
    const int end = std::min (n, ModulationRouter::sourceBufferSize);
    // With 128 valid samples and a frame of 674, samples 128 to 673 take the value of sample 127,
    // as far as the source buffer reaches. An empty block has no last value to repeat, so it
    // leaves here.
    if (valid <= 0 || valid >= n)
        return;
    for (auto& row : router->sourceBuffers)
        std::fill (row.begin() + valid, row.begin() + end, row[(size_t) valid - 1]);
}

void SynthVoice::syncDisplayEngine (int group) noexcept
{
    auto& engine = *displayEngines[(size_t) group];
    auto& pre = *displayPreFilters[(size_t) group];

    engine.followDisplayEngine (*magnetEngine);
    engine.setFrequency ((float) displayHz);

    // Runs after takePreFilterValues has removed the skip, so the copy carries none. With no cache
    // the group's pre-filter stays on these values, and the reset keeps the previous frame's state
    // out of this one.
    pre.setPlainValues (preFilterNode->plainValues());
    pre.setFrequency ((float) displayHz);
    pre.paramCache = nullptr;
    pre.reset();
    engine.postStage = &pre;
}

void SynthVoice::renderGroupFrame (MagnetEngine& engine, DisplayBuffer& target, int32_t& skipCounter, float skip,
                                   int n) noexcept
{
    auto& osc = oscNode->oscillator;
    const float offset = osc.phaseOffset;
    osc.phaseOffset = 0.0f;
    osc.resetPhase();
    oscNode->process (displayCycle.data(), n);
    engine.process (displayCycle.data(), n);
    engine.postStage = nullptr;
    osc.phaseOffset = offset;

    // Each frame kind has its own counter because every call advances it. Two groups sharing one
    // would alternate within a round, and the same group would lose its part each time.
    applyCycleSkip (displayCycle.data(), n, skip, skipCounter);
    target.pushBuffer (displayCycle.data(), n);
}

void SynthVoice::renderMainFrame (float skip, int n, bool followed) noexcept
{
    preFilterNode->reset();
    auto& osc = oscNode->oscillator;
    const float offset = osc.phaseOffset;
    osc.phaseOffset = 0.0f;
    osc.resetPhase();
    oscNode->process (displayCycle.data(), n);

    // The pre-filter has no process call here because it runs as the engine's post stage. It is
    // detached again since renderSimpleFrame calls the pre-filter itself and would otherwise
    // filter twice.
    magnetEngine->postStage = preFilterNode;
    magnetEngine->displaySmoothing = true;
    magnetEngine->setFrequency ((float) displayHz);
    magnetEngine->process (displayCycle.data(), n);
    magnetEngine->postStage = nullptr;
    osc.phaseOffset = offset;

    applyCycleSkip (displayCycle.data(), n, skip, skipCounters[0]);

    if (display.displayVariation != nullptr && n >= 2)
    {
        // Sums the absolute steps between neighbouring samples: silence gives 0, and one sine
        // cycle of amplitude 1 gives about 4. It is taken after the cycle skip, so muted parts
        // lower it.
        float total = 0.0f;
        for (int i = 1; i < n; ++i)
            total += std::abs (displayCycle[(size_t) i] - displayCycle[(size_t) i - 1]);
        display.displayVariation->store (total);
    }
    // Only the block loop's frames move the followers: the screen's own add nothing to the sound.
    if (followed)
        followWaves (n);

    if (auto* target = display.buffers[mainDisplay])
        target->pushBuffer (displayCycle.data(), n);
}

void SynthVoice::followWaves (int n) noexcept
{
    if (display.waveFollowers == nullptr || display.waveFollowerRunning == nullptr || n < 2)
        return;

    for (int f = 0; f < maxWaveFollowers; ++f)
    {
        auto* w = display.waveFollowers[f];
        if (w == nullptr || ! display.waveFollowerRunning[f].load())
            continue;

        float v = 0.0f;
        // A frame of 674 samples gives ten steps, ending at samples 64 to 640; the remainder is
        // not measured. A frame of 64 samples or fewer yields 0.
        for (int j = followerStride; j < n; j += followerStride)
            v += std::abs (displayCycle[(size_t) j] - displayCycle[(size_t) (j - followerStride)]);
        w->variation = v;

        // The reference follows a changed variation over 90 frames; a new record takes it at once.
        float reference = w->reference, rampStart = w->rampStart, rampEnd = w->rampEnd;
        int32_t rampStep = w->rampStep;
        // A negative reference marks a record that has not been measured yet.
        if (reference < 0.0f)
        {
            rampStart = rampEnd = v;
            rampStep = referenceRampFrames;
        }
        else if (std::abs (v - rampEnd) > referenceTolerance)
        {
            // The new ramp starts from the value reached so far, so a change in mid-ramp makes no
            // jump. From 2 to 11 the first frame gives 2.1 and the ninetieth 11. If the variation
            // changes on every frame, the ramp restarts each time and covers a ninetieth of the
            // remaining distance.
            rampStart = reference;
            rampEnd = v;
            rampStep = 1;
        }
        else if (rampStep < referenceRampFrames)
        {
            ++rampStep;
        }
        reference = rampStep >= referenceRampFrames
                        ? rampEnd
                        : rampStart + (rampEnd - rampStart) * (float) rampStep / (float) referenceRampFrames;
        w->reference = reference;
        w->rampStart = rampStart;
        w->rampEnd = rampEnd;
        w->rampStep = rampStep;

        // These only widen here; nothing in this function narrows them again.
        w->minimum = std::min (w->minimum.load(), v);
        w->maximum = std::max (w->maximum.load(), v);

        // Near silence the ratio of two tiny numbers would swing widely, so the target rests at
        // 0.5. Otherwise equal variation and reference give 0.5, 3 against 2 gives 0.75, and twice
        // the reference or more gives 1. As the reference catches up, a steady wave settles back
        // at 0.5.
        if (v < silentVariation && reference < silentReference)
            w->target = neutralTarget;
        else
            w->target = juce::jlimit (0.0f, 1.0f, v / std::max (reference, minimumReference) * neutralTarget);
    }
}

void SynthVoice::applyCycleSkip (float* cycle, int n, float skip, int32_t& counter) noexcept
{
    const float amount = std::abs (skip);
    // Written as a negated comparison so that a NaN also lands here and leaves the frame
    // untouched.
    if (! (amount >= skipThreshold))
    {
        counter = 0;
        return;
    }

    if (amount <= 1.0f)
    {
        // Every second frame loses the part of the cycle the skip mutes.
        counter = counter == 0 ? 1 : 0;
        if (counter != 1)
            return;
        // A skip of 0.25 on 674 samples gives 168: positive skips silence the last 168 samples,
        // negative ones the first 168.
        const int k = std::min ((int) (amount * (float) n), n);
        if (skip >= 0.0f)
            std::fill (cycle + (n - k), cycle + n, 0.0f);
        else
            std::fill (cycle, cycle + k, 0.0f);
        return;
    }

    // Whole skips: s silent frames, then one that shows the waveform.
    const int silent = (int) amount;
    // A skip of 2.7 counts as 2, and its sign no longer matters. The counter then runs 0, 1, 2:
    // frames at 0 and 1 are silent and the one at 2 is shown. Starting from a cleared counter, the
    // first round has one silent frame fewer.
    counter = counter < silent ? counter + 1 : 0;
    if (counter < silent)
        std::fill (cycle, cycle + n, 0.0f);
}
