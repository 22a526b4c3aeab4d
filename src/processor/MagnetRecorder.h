#pragma once

#include <JuceHeader.h>
#include <array>
#include <mutex>
#include <vector>

// Motion-capture tracks: one recorded drag path per track, stored with the
// state as "MotionCapture" elements. Edited on the message thread; a host may
// save or load the state on another thread meanwhile, so saving, loading and
// every edit below hold `editLock`. The audio thread never touches the recorder.
class MagnetRecorder
{
public:
    static constexpr int numTracks = 8;
    static constexpr int numMagnets = 8;
    static constexpr int resampledSteps = 500;      // a finalised path has about this many equal steps
    static constexpr float minimumStep = 0.0001f;
    static constexpr float minimumPathLength = 0.001f;
    static constexpr int maxLoadedSteps = 65536;    // bound on what a stored state can make a track hold
    // The attributes of a "MotionCapture" element that a load reads.
    static constexpr std::array<const char*, 8> storedAttributes { "idx", "mag", "speed", "depth",
                                                                   "baseX", "baseY", "pathX", "pathY" };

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

    // A recording that a mouse-up finished: the track, its magnet and where the drag began.
    struct FinishedDrag
    {
        int track = -1;
        int magnet = -1;
        float baseX = 0.0f, baseY = 0.0f;
    };

    void saveToXml (juce::XmlElement& parent) const;
    void loadFromXml (const juce::XmlElement& parent);
    void appendDelta (float dx, float dy);
    void finalizeRecording (int track);

    // Rec button on: the track becomes the current one and records the next drag from scratch.
    void armTrack (int track);
    // Rec button off: finishes the track if it still records.
    void disarmTrack (int track);
    // The recorder module removed: a take still in progress is thrown away, not finished.
    void abandonTrack (int track);
    // Every track empty and none armed, as in a fresh recorder.
    void clear();
    bool hasPath (int track) const;
    // True while the current track records.
    bool isRecording() const;
    // One drag event of a magnet, at the position the drag maps the pointer to: the first
    // event of a recording takes the magnet and its base, each event appends its movement.
    void recordDragPosition (int magnet, float x, float y);
    // Mouse-up: finishes the current track when it holds at least one movement; track -1 otherwise.
    FinishedDrag finishDrag();

    Track tracks[numTracks];
    int currentTrack = -1;
    int currentMagnet = -1;

private:
    static juce::String pathText (const std::vector<float>& steps);
    Track* recordingTrack() noexcept;
    void appendDeltaLocked (float dx, float dy);
    void finalizeLocked (int track);

    mutable std::mutex editLock;
    double drawnX = 0.0, drawnY = 0.0;  // sum of the current recording's movements
};
