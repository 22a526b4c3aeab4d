#pragma once

#include <JuceHeader.h>
#include <vector>

// Motion-capture tracks: one recorded drag path per track, stored with the
// state as "MotionCapture" elements. Message thread only; the audio thread
// never reads the recorder.
class MagnetRecorder
{
public:
    static constexpr int numTracks = 8;
    static constexpr int numMagnets = 8;
    static constexpr int resampledSteps = 500;      // a finalised path has about this many equal steps
    static constexpr float minimumStep = 0.0001f;
    static constexpr float minimumPathLength = 0.001f;
    static constexpr int maxLoadedSteps = 65536;    // bound on what a stored state can make a track hold

    struct Track
    {
        std::vector<float> pathX, pathY; // (dx, dy) steps
        int magnet = -1;
        float speed = 0.0f;
        float depth = 0.0f;
        float baseX = 0.0f, baseY = 0.0f;
        bool recording = false;
        bool hasPath = false;

        void clear();
    };

    void saveToXml (juce::XmlElement& parent) const;
    void loadFromXml (const juce::XmlElement& parent);
    void appendDelta (float dx, float dy);
    void finalizeRecording (int track);

    Track tracks[numTracks];
    int currentTrack = -1;
    int currentMagnet = -1;

private:
    static juce::String pathText (const std::vector<float>& steps);
};
