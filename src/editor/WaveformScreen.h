#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>
#include "processor/Handover.h"

class DisplayBuffer;
class MagnetRecorder;
class ModulationRouter;
struct MagnetData;
struct MagPosModData;

// The screen on which magnets are created and edited. It draws the processor's
// first two display buffers; the editor places it over the grid's rows 1 to 8.
class WaveformScreen : public juce::Component
{
public:
    WaveformScreen (DisplayBuffer& mainBuffer, DisplayBuffer& secondBuffer);
    ~WaveformScreen() override;

    // Duration of the last paint in microseconds, for the CPU monitor; message thread.
    static inline float paintTimeUs = 0.0f;

    juce::String infoText;      // shown in info mode; empty: no help
    bool frozen = false;        // the Freeze stage's frozen flag, copied in by the editor tick

    // The published view values the screen reads, in this order.
    enum ViewValue : int
    {
        zoomYValue, centreXValue, centreYValue, phaseValue, zoomXValue, warpXValue, magZoomValue, magCentreValue,
        numViewValues
    };

    // Processor data, handed over by the editor constructor; every pointer is null until then.
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    juce::RangedAudioParameter* leftRightParameter = nullptr;     // of the selected magnet
    juce::RangedAudioParameter* upDownParameter = nullptr;
    juce::RangedAudioParameter* speedParameter = nullptr;
    std::array<const handover::Relaxed<float>*, numViewValues> viewValues {};   // audio thread writes
    const handover::Relaxed<float>* autoDampState = nullptr;
    const handover::Relaxed<bool>* magnetsPaused = nullptr;
    const handover::Relaxed<bool>* looperPlaying = nullptr;
    const handover::Relaxed<bool>* outlineMagnets = nullptr;
    const handover::Relaxed<bool>* groupTraceOn = nullptr;
    handover::Relaxed<bool>* displayActive = nullptr;             // the screen raises it after each refresh
    DisplayBuffer* outputBuffer = nullptr;
    DisplayBuffer* group0Buffer = nullptr;
    DisplayBuffer* group1Buffer = nullptr;
    MagnetRecorder* recorder = nullptr;
    ModulationRouter* router = nullptr;
    MagPosModData* positionMods = nullptr;
    MagnetData* magnets = nullptr;
    int numMagnets = 0;

    // What the screen did, reported to the editor; message thread.
    std::function<void (float amount)> onFlickSpeed;
    std::function<void (int magnet)> onMagnetSelected;
    std::function<void (int magnet)> onMagnetSpawned;
    std::function<void (int magnet)> onMagnetDeleted;
    std::function<void (int fromMagnet, int toMagnet)> onMagnetDuplicated;
    std::function<void (int track)> onRecordingStopped;
    std::function<void (int magnet)> onPositionAssigned;
    std::function<void (int magnet)> onMagnetDragEnd;

private:
    DisplayBuffer& mainBuffer;
    DisplayBuffer& secondBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformScreen)
};
