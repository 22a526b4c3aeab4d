#include "editor/ModuleDisplays.h"
#include "editor/ParameterWrites.h"
#include "editor/PluginEditor.h"
#include "engine/MagnetEngine.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

// The tick's "Misc" section: the module displays and the magnet slot buttons follow
// the engine. Each writes a display field and repaints only what changed.

namespace
{
constexpr float captureShown = 0.001f;
constexpr int regionLogEvery = 30;

// Shared by every editor, so two open editors still log one line per 30 region ticks.
std::atomic<int> regionLogCounter { 0 };

template <typename T>
void setAndMark (T& field, T value, bool& changed)
{
    if (field != value)
    {
        field = value;
        changed = true;
    }
}
} // namespace

void ZelnEditor::refreshModuleDisplays()
{
    if (rack.isSpawned ('B'))
        refreshLooperStrip();
    refreshSlotButtons();
    refreshFreezeButton();
    refreshPositionModMarks();
}

void ZelnEditor::refreshLooperStrip()
{
    auto& strip = looper.strip;
    const auto spans = ModuleDisplays::looperSpans (processor.hostBpm.load(), processor.getSampleRate(), tickHz);
    strip.framesPerFourBars = spans.frames;
    strip.samplesPerFourBars = spans.samples;

    if (strip.recording)
    {
        auto& frame = strip.history[(size_t) strip.historyHead];
        for (size_t k = 0; k < frame.size(); ++k)
        {
            const auto& magnet = processor.magnets[k];
            frame[k] = { magnet.x.load(), magnet.y.load(), magnet.polarity.load(), magnet.exists.load() };
        }
        const auto ring = ModuleDisplays::afterOneFrame ({ strip.historyHead, strip.frameCount });
        strip.historyHead = ring.writeIndex;
        strip.frameCount = ring.count;
        strip.dirty = true;
    }

    // While recording the ring's newest sample is at the live write head; a capture froze it.
    const int writeHead = processor.looperWriteHead();
    strip.source = { processor.looperY.data(), processor.magnets.data(), processor.looperMagRec.data(),
                     processor.looperSamplesRecorded(),
                     processor.looperRecording.load() ? writeHead : processor.looperFrozenWriteHead.load() };
    if (strip.playing)
        strip.dirty = true;

    syncLooperRegionToHost();

    if (processor.looperPlaying.load())
    {
        const int playhead = ModuleDisplays::playheadOf (processor.looperProgress.load());
        strip.playheadLength = ModuleDisplays::playheadScale;
        if (playhead != strip.playheadPosition)
        {
            strip.playheadPosition = playhead;
            strip.repaint();
            return;
        }
    }
    if (strip.recording || strip.dirty)
        strip.repaint();
}

void ZelnEditor::syncLooperRegionToHost()
{
    const auto& strip = looper.strip;
    if (strip.playheadRegion < 0 && ! strip.region.active)
        return;

    auto& apvts = processor.apvts;
    if (regionLogCounter.fetch_add (1) % regionLogEvery == 0 && DebugLog::wants ("looper"))
    {
        auto number = [] (float v) { return juce::String (v, 3); };
        DebugLog::log ("looper", "TIMER_SYNC pillStart=" + number (strip.region.start) + " pillEnd=" + number (strip.region.end)
                                     + " apvtsStart=" + number (ParameterWrites::raw (apvts, "looperLoopStart"))
                                     + " apvtsEnd=" + number (ParameterWrites::raw (apvts, "looperLoopEnd"))
                                     + " atomStart=" + number (processor.looperLoopStart.load())
                                     + " atomEnd=" + number (processor.looperLoopEnd.load()));
    }
    // The strip holds one region, so index 0 and "shown" both name it.
    ParameterWrites::plain (apvts, "looperLoopStart", strip.region.start);
    ParameterWrites::plain (apvts, "looperLoopEnd", strip.region.end);
}

void ZelnEditor::refreshSlotButtons()
{
    for (int k = 0; k < numMagnets; ++k)
    {
        const auto& magnet = processor.magnets[(size_t) k];
        auto& button = slotButtons[(size_t) k];
        bool changed = false;
        setAndMark (button.occupied, magnet.exists.load(), changed);
        setAndMark (button.muted, magnet.muted.load(), changed);
        setAndMark (button.anchored, magnet.anchored.load(), changed);
        setAndMark (button.reversed, magnet.reversed.load(), changed);
        setAndMark (button.parked, magnet.parked.load(), changed);
        setAndMark (button.size, magnet.radius.load(), changed);
        if (changed)
            button.repaint();
        button.setPolarityBlend (magnet.polarity);
    }
}

void ZelnEditor::refreshFreezeButton()
{
    const bool frozen = freezeButton.isEngaged();
    const bool old = freezeButton.getToggleState();
    freezeButton.setToggleState (frozen, juce::dontSendNotification);
    waveformScreen.frozen = frozen;
    const float progress = freezeButton.progress != nullptr ? freezeButton.progress->load (std::memory_order_acquire) : 0.0f;
    if (old || frozen || progress > captureShown)
        freezeButton.repaint();
}

void ZelnEditor::refreshPositionModMarks()
{
    const auto* engine = processor.displayMagnetEngine.load (std::memory_order_acquire);
    for (int k = 0; k < numMagnets; ++k)
    {
        auto& button = slotButtons[(size_t) k];
        const auto& record = processor.magPosMods[(size_t) k];
        auto neutral = [&button]
        {
            button.modCount = 1;
            button.modDirX[0] = 0.0f;
            button.modDirY[0] = 0.0f;
            button.modColours[0] = juce::Colours::white;
        };

        if (! processor.magnets[(size_t) k].exists)
        {
            neutral();
            continue;
        }

        const bool anyActive = std::any_of (std::begin (record.slots), std::end (record.slots),
                                            [] (const auto& slot) { return slot.active.load(); });
        if (! anyActive || engine == nullptr)
        {
            neutral();
            button.repaint();
            continue;
        }

        int n = 0;
        for (int j = 0; j < MagPosModData::numSlots; ++j)
        {
            const auto& slot = record.slots[j];
            const int source = slot.source;
            if (! slot.active || source < 0)
                continue;
            button.modColours[(size_t) n] = processor.router.getSourceColour (source);
            button.modDirX[(size_t) n] = engine->getPosModOffsetX (k, j);
            button.modDirY[(size_t) n] = engine->getPosModOffsetY (k, j);
            ++n;
        }
        button.modCount = n;
        button.repaint();
    }
}
