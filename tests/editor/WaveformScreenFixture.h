#pragma once

#include <gtest/gtest.h>
#include "TempHome.h"
#include "editor/WaveformScreen.h"
#include "processor/PluginProcessor.h"
#include "support/MouseEvents.h"
#include "support/ScreenWiring.h"

// A 403 x 203 waveform screen on a real processor, wired as the editor wires it, with
// no magnet placed, a clock the test moves, and every callback written into a log.
// The selection callback re-points the position handles, as the editor's does.
class WaveformScreenFixture : public ::testing::Test
{
protected:
    static constexpr int width = 403, height = 203;

    // Counts the parameter writes that reach the host.
    struct HostWrites : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++count; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        int count = 0;
    };

    WaveformScreenFixture()
    {
        screen.setBounds (0, 0, width, height);
        testsupport::wireScreen (screen, processor);
        testsupport::clearMagnets (processor);
        screen.clock = [this] { return nowMs; };

        screen.onMagnetSelected = [this] (int m)
        {
            note ("Selected", m);
            const auto n = juce::String (m);
            screen.leftRightHandle = processor.apvts.getParameter ("magLeftRight" + n);
            screen.upDownHandle = processor.apvts.getParameter ("magUpDown" + n);
            screen.speedHandle = processor.apvts.getParameter ("magSpeed" + n);
        };
        screen.onMagnetSpawned = [this] (int m) { note ("Spawned", m); };
        screen.onMagnetDeleted = [this] (int m) { note ("Deleted", m); };
        screen.onMagnetDuplicated = [this] (int from, int to)
        {
            events.add ("Duplicated(" + juce::String (from) + "," + juce::String (to) + ")");
        };
        screen.onFlickSpeed = [this] (float) { events.add ("Flick"); };
        screen.onRecordingStopped = [this] (int t) { note ("Stopped", t); };
        screen.onPositionAssigned = [this] (int m) { note ("Assigned", m); };
        screen.onMagnetDragEnd = [this] (int m) { note ("DragEnd", m); };

        processor.addListener (&hostWrites);
    }

    ~WaveformScreenFixture() override { processor.removeListener (&hostWrites); }

    void note (const char* what, int index) { events.add (juce::String (what) + "(" + juce::String (index) + ")"); }
    juce::String log() const { return events.joinIntoString (" "); }

    // The pixel of a buffer position while every view value is off.
    static juce::Point<float> pixel (float x, float y) { return { 1.5f + 400.0f * x, 1.5f + 200.0f * y }; }

    float plain (const juce::String& id) { return testsupport::plainValue (processor, id); }
    float normalised (const juce::String& id) { return testsupport::normalisedValue (processor, id); }
    MagnetData& record (int m) { return processor.magnets[(size_t) m]; }
    void place (int m, float x, float y, float radius = 0.1f) { testsupport::placeMagnet (processor, m, x, y, radius); }

    // One audio block, so that the records take the "_exists" parameters.
    void runBlock()
    {
        if (! prepared)
            processor.prepareToPlay (48000.0, blockSize);
        prepared = true;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    static constexpr int blockSize = 256;

    TempHome home;
    ZelnProcessor processor;
    WaveformScreen screen { processor.displayBuffers[0], processor.displayBuffers[1] };
    juce::StringArray events;
    HostWrites hostWrites;
    double nowMs = 1000.0;
    bool prepared = false;
};
