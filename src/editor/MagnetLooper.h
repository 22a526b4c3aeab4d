#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>
#include "controls/ControlColours.h"
#include "processor/Handover.h"

struct MagnetData;

// The looper module: a strip with the recorded magnet traces and the loop region,
// two camera buttons and four small control buttons. Not a component: the editor
// puts each part into its grid.
class MagnetLooper
{
public:
    static constexpr int numCtrlButtons = 4;
    enum CtrlButtonIndex : int { forwardButton, backwardButton, retrigButton, barLengthButton };

    static constexpr juce::uint32 buttonColour = ControlColours::controlBox;
    static constexpr juce::uint32 borderColour = ControlColours::displayBorder;

    // The recent motion of the magnets as traces, and the loop region (the "pill") over them.
    // Message thread only; the editor tick feeds the history and the processor's recording.
    class LoopStrip : public juce::Component
    {
    public:
        static constexpr float minZoom = 1.0f;
        static constexpr float maxZoom = 32.0f;
        static constexpr int numMagnets = 8;
        static constexpr int historyCapacity = 1024;      // frames at the tick's rate
        static constexpr int bufferCapacity = 384000;     // samples per magnet in the processor's rings
        static constexpr float minimumRegion = 0.01f;     // edge drags leave the region at least this long
        static constexpr float vanishingRegion = 0.005f;  // a region shorter than this after a drag goes
        static constexpr juce::uint32 backgroundColour = ControlColours::infoBoxFill;
        static constexpr juce::uint32 playingMarkColour = ControlColours::polarityHigh;
        static constexpr juce::uint32 traceBlue = ControlColours::polarityLow;
        static constexpr juce::uint32 traceRed = ControlColours::polarityHigh;
        static constexpr const char* infoTitle = "Magnet Recorder";

        struct Frame
        {
            float x = 0.5f, y = 0.5f;
            float colourValue = 0.5f;    // the magnet's polarity
            bool exists = false;
        };

        struct Region
        {
            float start = 0.0f, end = 1.0f;   // fractions of the shown recording
            bool active = false;
        };

        // What the editor tick hands over from the processor's looper.
        struct Recording
        {
            const float* bufferY = nullptr;                          // magnet m at m * bufferCapacity; relaxed atomics
            const MagnetData* magnets = nullptr;                     // eight
            const handover::Relaxed<bool>* captureFlags = nullptr;   // eight
            int recordedSamples = 0;
            int captureEnd = 0;                                      // the ring index after the newest sample
        };

        LoopStrip();

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        // The recording's fraction under a pixel column, through the zoomed view.
        float fractionAt (float px) const noexcept;
        // A recording fraction's pixel column (fraction of the width) in the zoomed view.
        float viewOf (float fraction) const noexcept;

        // The capture's strip steps: playback starts on the last bar length of the recording.
        void startPlayback (int barSixteenths);
        void resumeRecording();
        // While playing: the region takes the new bar length, from its start when the user moved it,
        // else ending at the newest sample. False when nothing changed.
        bool fitToBarLength (int barSixteenths);

        // A trace's colour for a polarity value.
        static juce::Colour traceColour (float colourValue) noexcept;

        // Puts the pointer at a screen position through its mouse source; a test may watch instead.
        using PointerMover = std::function<void (juce::MouseInputSource, juce::Point<float> screenPosition)>;
        PointerMover putPointer = [] (juce::MouseInputSource source, juce::Point<float> at) { source.setScreenPosition (at); };

        juce::String infoText;
        std::array<std::array<Frame, numMagnets>, historyCapacity> history {};
        int historyHead = 0;                          // the next frame written
        int frameCount = 0;                           // at most historyCapacity
        int framesPerFourBars = historyCapacity;
        int samplesPerFourBars = bufferCapacity;

        bool pillMoved = false;                       // the user dragged the region
        bool recording = false;
        bool playing = false;
        bool dirty = true;                            // the trace bitmap must be rebuilt

        Region region;
        int playheadPosition = 0, playheadLength = 0;
        int playheadRegion = -1;                      // -1: none

        Recording source;

        float zoom = minZoom;
        float viewCentre = 0.5f;                      // 0..1 of the recording
        juce::Colour regionColour { juce::Colours::white };

    private:
        // Which samples the columns show: the processor's rings while a capture plays, else the history.
        struct Sampling
        {
            bool fromBuffer = false;
            int count = 0, capacity = 0, newest = 0;
        };
        struct Sample
        {
            float y = 0.0f, colourValue = 0.5f;
        };

        float throughView (float t) const noexcept;
        Sampling sampling() const noexcept;
        // The ring index and age of a column; false for a column outside the recording.
        bool columnSample (const Sampling&, int column, int& index, float& age) const noexcept;
        bool magnetSample (const Sampling&, int magnet, int index, bool forLiveTrace, Sample&) const noexcept;
        float rowOf (float y) const noexcept;
        float alphaOf (float age, int count) const noexcept;
        void rebuildTraces();
        void paintLiveTraces (juce::Graphics&, const Sampling&) const;
        juce::Rectangle<float> regionBounds() const noexcept;
        bool usable() const noexcept { return getWidth() >= 1; }

        juce::Image traces;

        int draggedRegion = -1;
        int draggedPart = 0;                          // -1 start edge, +1 end edge, 0 body
        Region regionAtPress;
        float pressFraction = 0.0f;
        bool zoomDrag = false;
        float pressY = 0.0f;                          // the height the pointer is put back to
        float zoomAtPress = minZoom, centreAtPress = 0.5f;
        float zoomMovement = 0.0f;
        bool cursorHidden = false;
        juce::MouseCursor cursorBeforeHiding;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopStrip)
    };

    // A dark box with a camera in it that runs its callback when pressed (in info mode: shows its help).
    class Camera : public juce::Component
    {
    public:
        Camera (const char* title, bool lensRight) : infoTitle (title), lensFacesRight (lensRight) {}

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        std::function<void()> onClick;
        juce::String infoText;
        const char* const infoTitle;
        const bool lensFacesRight;
    };

    // Resumes recording.
    class CameraButton : public Camera
    {
    public:
        CameraButton() : Camera ("Resume Recording", true) {}
    };

    // Captures the loop and plays it back.
    class CapRecButton : public Camera
    {
    public:
        CapRecButton() : Camera ("Playback", false) {}
    };

    class CtrlButton : public juce::TextButton
    {
    public:
        explicit CtrlButton (const juce::String& caption, bool arrow = false, bool forward = true);

        void mouseDown (const juce::MouseEvent&) override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        juce::String infoText;
        const bool drawsArrow;
        const bool arrowForward;
    };

    // A camera drawn into bounds, its lens facing right or left.
    static void paintCamera (juce::Graphics&, juce::Rectangle<float> bounds, bool lensRight);

    MagnetLooper() = default;

    LoopStrip strip;
    CameraButton cameraButton;
    CapRecButton capRecButton;
    std::array<CtrlButton, numCtrlButtons> ctrlButtons { { CtrlButton (juce::String(), true, true),
                                                           CtrlButton (juce::String(), true, false),
                                                           CtrlButton ("R"),
                                                           CtrlButton (juce::String::charToString (0x2669)) } };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MagnetLooper)
};
