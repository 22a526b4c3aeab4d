#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>

// The looper module: a strip with the recorded magnet traces and the loop region,
// two camera buttons and four small control buttons. Not a component: the editor
// puts each part into its grid.
class MagnetLooper
{
public:
    static constexpr int numCtrlButtons = 4;
    enum CtrlButtonIndex : int { forwardButton, backwardButton, retrigButton, barLengthButton };

    class LoopStrip : public juce::Component
    {
    public:
        static constexpr float minZoom = 1.0f;
        static constexpr float maxZoom = 32.0f;
        static constexpr int historyCapacity = 1024;      // frames at the tick's rate

        struct Region
        {
            float start = 0.0f, end = 1.0f;   // fractions of the shown recording
            bool active = false;
        };

        juce::String infoText;
        int frameCount = 0;                           // at most historyCapacity
        bool pillMoved = false;                       // the user dragged the region
        bool recording = false;
        bool playing = false;
        bool dirty = true;                            // the trace bitmap must be rebuilt
        Region region;
        int playheadPosition = 0, playheadLength = 0;
        int playheadRegion = -1;                      // -1: none
        float zoom = minZoom;
        float viewCentre = 0.5f;            // 0..1 of the recording
    };

    // Resumes recording.
    class CameraButton : public juce::Component
    {
    public:
        std::function<void()> onClick;
        juce::String infoText;
    };

    // Captures the loop and plays it back.
    class CapRecButton : public juce::Component
    {
    public:
        std::function<void()> onClick;
        juce::String infoText;
    };

    class CtrlButton : public juce::TextButton
    {
    public:
        explicit CtrlButton (const juce::String& caption) : juce::TextButton (caption) { setClickingTogglesState (true); }

        juce::String infoText;
    };

    MagnetLooper() = default;

    LoopStrip strip;
    CameraButton cameraButton;
    CapRecButton capRecButton;
    std::array<CtrlButton, numCtrlButtons> ctrlButtons { { CtrlButton (juce::String()), CtrlButton (juce::String()),
                                                           CtrlButton ("R"),
                                                           CtrlButton (juce::String::charToString (0x2669)) } };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MagnetLooper)
};
