#pragma once

#include <vector>

// Motion-capture tracks: one recorded drag path per track.
class MagnetRecorder
{
public:
    static constexpr int numTracks = 8;

    struct Track
    {
        bool recording = false;
        bool hasPath = false;
        int magnet = -1;
        float baseX = 0.5f, baseY = 0.5f;
        std::vector<float> pathX, pathY;
    };

    Track tracks[numTracks];
    int currentTrack = -1;
    int currentMagnet = -1;
};
