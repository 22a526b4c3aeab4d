#pragma once

#include <JuceHeader.h>
#include <atomic>

// Process-wide channel logger. Callers test masterEnabled before they build a
// message, so a disabled log costs one relaxed load.
class DebugLog
{
public:
    static inline std::atomic<bool> masterEnabled { false };

    static void log (const char* channel, const juce::String& message)
    {
        juce::ignoreUnused (channel, message);
    }
};
