#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>
#include "controls/ControlColours.h"
#include "controls/DragGesture.h"
#include "editor/WaveformView.h"
#include "engine/DisplayBuffer.h"
#include "processor/Handover.h"

struct MagnetData;
struct MagPosModData;
class MagnetRecorder;
class TravelRequests;
class ModulationRouter;

// The screen on which magnets are created, moved, resized, duplicated, deleted,
// flicked and recorded, and position modulation is assigned by dragging. It edits
// the processor's magnet records in place, writes the matching parameters and
// reports every change through its callbacks; a 30 Hz timer takes the newest
// display samples for the drawing. The editor places it over the grid's rows 1
// to 8 and sets the pointers below. Message thread only.
class WaveformScreen : public juce::Component,
                       public juce::Timer
{
public:
    template <typename T> using Cell = handover::Relaxed<T>;

    static constexpr int timerHz = 30;
    static constexpr int numMagnetSlots = 8;
    static constexpr int traceCapacity = DisplayBuffer::capacity;
    static constexpr int staleGroupDeliveries = 4;     // a group trace disappears after this many main deliveries without data
    static constexpr double flickWindowMs = 150.0;     // a release later than this after the last move does not flick
    static constexpr float flickMinimumSpeed = 0.005f; // plot widths per move
    static constexpr float flickSpeedScale = 5.0f;
    static constexpr float newMagnetRadius = 0.1f;
    static constexpr float minimumRadius = 0.01f;
    static constexpr float maximumRadius = 0.5f;
    static constexpr float assignMinimumMove = 0.01f;  // a shorter assigning drag counts as a click
    static constexpr juce::uint32 defaultTraceColour = 0xFF00E676;
    static constexpr juce::uint32 defaultGroup0Colour = 0xFFBB77FF;
    static constexpr juce::uint32 defaultGroup1Colour = 0xFFFF8833;
    static constexpr const char* infoTitle = "Waveform Display";

    // The processor's published view values the live view reads; null: the parameter's raw value.
    struct ViewSources
    {
        const Cell<float>* zoomY = nullptr;        // block value, for the drawing
        const Cell<float>* centreX = nullptr;
        const Cell<float>* centreY = nullptr;      // for the drawing; the mapping reads the tree
        const Cell<float>* phase = nullptr;
        const Cell<float>* zoomX = nullptr;
        const Cell<float>* warpX = nullptr;
        const Cell<float>* magZoom = nullptr;
        const Cell<float>* magCentre = nullptr;
    };

    // A magnet as the paused drawing froze it.
    struct PausedMagnet
    {
        float x = 0.5f, y = 0.5f, radius = 0.1f, polarity = 0.5f;
    };

    struct Trace
    {
        std::array<float, traceCapacity> samples {};
        int count = 0;
    };

    WaveformScreen (DisplayBuffer& mainBuffer, DisplayBuffer& secondBuffer);
    ~WaveformScreen() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void timerCallback() override;
    void paint (juce::Graphics&) override;

    // The drawing's colours.
    static constexpr juce::uint32 backgroundColour = ControlColours::controlBox;
    static constexpr juce::uint32 emptyMidlineColour = 0xFF1A1A3E;
    static constexpr juce::uint32 contextTraceColour = ControlColours::polarityHigh;
    static constexpr juce::uint32 bandTraceColour = 0xFFFF9800;
    static constexpr juce::uint32 outOfBandColour = 0xFFFF0000;
    static constexpr juce::uint32 guideColour = 0xFF4A9EFF;
    static constexpr juce::uint32 borderColour = ControlColours::displayBorder;
    static constexpr juce::uint32 mutedRingColour = ControlColours::polarityHigh;

    // A trace's value at fraction t (0..1) of its n samples, interpolated between neighbours.
    static float sampleAt (const float* samples, int n, float t) noexcept;
    // A magnet's colour: its record's own colours when it has them, else the theme's.
    static juce::Colour magnetColour (const MagnetData& record, float polarity) noexcept;

    void clearMultiSelection();
    // Lets go of every magnet the current gesture holds and ends its change gestures, as when
    // the screen closes mid-drag.
    void abandonGesture();

    // Screen point of a magnet's centre; (0, 0) for an index out of range or without records.
    juce::Point<float> magnetToScreen (int magnet) const;
    // Screen x of a buffer x that already carries phase and the magnet offsets.
    float radiusEdgeToScreenX (float bufferX) const;
    int findMagnetAt (juce::Point<float> p) const;
    int findRadiusEdgeAt (juce::Point<float> p) const;

    // The view the gestures and hit tests use: the paused snapshot while the magnets are
    // paused and a snapshot was taken, else the live view. spawnView() is always live.
    WaveformView::View liveView() const;
    WaveformView::View currentView() const;
    bool showsPausedView() const;
    WaveformView::PlotArea plotArea() const;

    // Action auto-damp state for a flick of the given amount (0..1).
    static float flickDampState (float amount) noexcept;

    // Duration of the last paint in microseconds, for the CPU monitor; message thread.
    static inline float paintTimeUs = 0.0f;

    //==========================================================================
    juce::AudioProcessorValueTreeState* apvts = nullptr;
    // The selected magnet's "magLeftRight", "magUpDown" and "magSpeed"; the selection re-points them.
    juce::RangedAudioParameter* leftRightHandle = nullptr;
    juce::RangedAudioParameter* upDownHandle = nullptr;
    juce::RangedAudioParameter* speedHandle = nullptr;
    ViewSources viewSources;
    Cell<float>* actionImpulse = nullptr;              // written at a flick, read by the Action physics
    const Cell<bool>* magnetsPaused = nullptr;         // the engine copy of "magnetsPaused"
    bool frozen = false;                               // the freeze's loop plays; the editor tick copies it in
    const Cell<bool>* looperPlaying = nullptr;

    std::array<PausedMagnet, numMagnetSlots> pausedMagnets {};
    bool pausedSnapshotValid = false;
    WaveformView::View pausedView;

    DisplayBuffer* fifthBuffer = nullptr;

    std::function<void (float)> onFlickSpeed;
    std::function<void (int)> onMagnetSelected;
    std::function<void (int)> onMagnetSpawned;
    std::function<void (int)> onMagnetDeleted;
    std::function<void (int, int)> onMagnetDuplicated;

    int selectedMagnet = -1;                           // the editor's selection, copied in
    std::array<bool, numMagnetSlots> multiSelected {};

    MagnetRecorder* recorder = nullptr;
    std::function<void (int)> onRecordingStopped;

    ModulationRouter* router = nullptr;
    MagPosModData* posMods = nullptr;

    std::function<void (int)> onPositionAssigned;
    std::function<void (int)> onMagnetDragEnd;

    juce::Colour traceColour { defaultTraceColour };
    juce::String infoText;                             // shown in info mode; empty: no help
    const Cell<bool>* outlineMagnets = nullptr;
    DisplayBuffer* group0Buffer = nullptr;
    DisplayBuffer* group1Buffer = nullptr;
    const Cell<bool>* groupDisplayOn = nullptr;
    juce::Colour group0Colour { defaultGroup0Colour };
    juce::Colour group1Colour { defaultGroup1Colour };

    Cell<bool>* displayFrameRequest = nullptr;         // set every tick: asks the display voice for a frame

    MagnetData* magnets = nullptr;
    int magnetCount = 0;
    TravelRequests* travelRequests = nullptr;          // the audio thread drops a grabbed magnet's travel

    // The gesture.
    int activeMagnet = -1;                             // the magnet the current gesture works on; the tick publishes it
    bool resizing = false;
    bool positionAssignPending = false;
    int assignSource = -1;
    juce::Point<float> grabStart;
    juce::Point<float> lastPointer;                    // fractions of the plot area
    juce::Point<float> dragVelocity;                   // plot fractions per move
    double lastDragTimeMs = 0.0;
    DragGesture gesture;                               // every write from a press to its release
    // Milliseconds for the flick's rest rule; tests put a clock of their own here.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    Trace mainTrace, fifthTrace, secondTrace, group0Trace, group1Trace;
    int group0Staleness = 0, group1Staleness = 0;

private:
    bool isRightClick (const juce::MouseEvent&) const noexcept;
    bool paused() const noexcept;
    float rawValue (const char* parameterId) const;
    float liveValue (const Cell<float>* source, const char* parameterId) const;
    void writePlain (const juce::String& parameterId, float plainValue);
    void writeHandle (juce::RangedAudioParameter* handle, float plainValue);
    // The knobs of a magnet drawn at a place: its position modulation, which the engine adds
    // again once the magnet is let go, is taken off.
    void writePosition (int magnet);
    void writeHandles (int magnet, juce::Point<float> drawn);
    juce::Point<float> positionOf (int magnet) const;
    bool exists (int magnet) const;

    void spawnAt (juce::Point<float> p, bool rightClick);
    void deleteMagnet (int magnet);
    int duplicate (int magnet);
    void grab (int magnet, juce::Point<float> p, bool shift);
    void moveActive (juce::Point<float> p);
    void resizeActive (juce::Point<float> p);
    void finishPress();
    bool finishPositionAssign();
    void finishRecording();
    void flick (int magnet);
    void release (int magnet);
    void logMapping (int magnet, float u, float rawX, const WaveformView::View&) const;

    // The drawing (WaveformScreenPaint.cpp).
    struct TraceView;
    TraceView traceView() const;
    void takePausedSnapshot (const WaveformView::View& live);
    void buildTracePaths (const Trace& trace, const Trace* context, const TraceView&, juce::Path& path,
                          juce::Path& band) const;
    void paintGuides (juce::Graphics&, const TraceView&) const;
    void paintTraces (juce::Graphics&, const TraceView&);
    void paintGroupTraces (juce::Graphics&, const TraceView&);
    void paintMagnets (juce::Graphics&, const WaveformView::PlotArea&) const;
    void paintMagnet (juce::Graphics&, int magnet, const WaveformView::View&, const WaveformView::PlotArea&) const;
    void paintMarkers (juce::Graphics&, const TraceView&) const;
    void paintOverlay (juce::Graphics&, const WaveformView::PlotArea&) const;
    void logDrawing (const WaveformView::PlotArea&) const;

    juce::Path mainPath, mainBand, group0Path, group0Band, group1Path, group1Band;   // reused by every paint
    mutable int paintCount = 0;

    DisplayBuffer& mainBuffer;
    DisplayBuffer& secondBuffer;

    mutable int mappingCalls = 0, zoomedMappingCalls = 0;
    int moveCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformScreen)
};
