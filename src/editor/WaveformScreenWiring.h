#pragma once

#include "editor/WaveformScreen.h"
#include "processor/PluginProcessor.h"

// Hands a waveform screen the processor data it reads and edits, starting on
// magnet 0; the callbacks are left to the caller. The editor and the tests that
// drive a screen on its own share this.
inline void wireScreenToProcessor (WaveformScreen& screen, ZelnProcessor& p)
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
    screen.travelRequests = &p.travelRequests;
}
