#pragma once

#include "editor/WaveformScreen.h"
#include "processor/PluginProcessor.h"

// Hands a waveform screen everything of a processor that the editor hands it, so
// a screen can be driven on its own; the callbacks are left to the test.
namespace testsupport
{

inline void wireScreen (WaveformScreen& screen, ZelnProcessor& p)
{
    auto& apvts = p.apvts;
    screen.apvts = &apvts;
    screen.leftRightHandle = apvts.getParameter ("magLeftRight0");
    screen.upDownHandle = apvts.getParameter ("magUpDown0");
    screen.speedHandle = apvts.getParameter ("magSpeed0");

    // viewState: centre X, centre Y, phase, zoom X, warp X, magnet zoom, magnet centre.
    auto& v = screen.viewSources;
    v.zoomY = &p.viewZoomY;
    v.centreX = &p.viewState[0];
    v.centreY = &p.viewState[1];
    v.phase = &p.viewState[2];
    v.zoomX = &p.viewState[3];
    v.warpX = &p.viewState[4];
    v.magZoom = &p.viewState[5];
    v.magCentre = &p.viewState[6];

    screen.actionImpulse = &p.actionImpulse;
    screen.magnetsPaused = &p.flags.magnetsPaused;
    screen.looperPlaying = &p.looperPlaying;
    screen.fifthBuffer = &p.displayBuffers[4];
    screen.recorder = &p.magnetRecorder;
    screen.router = &p.router;
    screen.posMods = p.magPosMods.data();
    screen.outlineMagnets = &p.flags.outlineMagnets;
    screen.group0Buffer = &p.displayBuffers[2];
    screen.group1Buffer = &p.displayBuffers[3];
    screen.groupDisplayOn = &p.groupDisplayOn;
    screen.displayFrameRequest = &p.displayFrameRequest;
    screen.magnets = p.magnets.data();
    screen.magnetCount = ZelnProcessor::numMagnets;
}

// No magnet anywhere: neither in the records nor in the "_exists" parameters.
inline void clearMagnets (ZelnProcessor& p)
{
    for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
    {
        p.magnets[(size_t) m].exists = false;
        if (auto* exists = p.apvts.getParameter ("mag" + juce::String (m) + "_exists"))
            exists->setValueNotifyingHost (0.0f);
    }
}

// A magnet as the processor has it after a block: record and parameter agree.
inline void placeMagnet (ZelnProcessor& p, int m, float x, float y, float radius = 0.1f)
{
    auto& record = p.magnets[(size_t) m];
    record.exists = true;
    record.x = x;
    record.y = y;
    record.radius = radius;
    if (auto* exists = p.apvts.getParameter ("mag" + juce::String (m) + "_exists"))
        exists->setValueNotifyingHost (1.0f);
}

inline float plainValue (ZelnProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : std::nanf ("");
}

inline float normalisedValue (ZelnProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    return parameter != nullptr ? parameter->getValue() : std::nanf ("");
}

} // namespace testsupport
