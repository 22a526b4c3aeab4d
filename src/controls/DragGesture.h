#pragma once

#include <JuceHeader.h>
#include <vector>

// The host's change gestures of one pointer drag. Every parameter the drag writes is
// begun once, before its first value, and all are ended together when the drag ends;
// a drag cut off by its control going away (the editor closed under the pointer) ends
// them as well, or a host recording in touch or latch mode would keep them touched.
// Writes outside a drag go to the host plain. Parameters belong to the processor and
// outlive every control. Message thread only.
class DragGesture
{
public:
    DragGesture() = default;
    ~DragGesture();

    // The pointer went down: writes from now on until end() are part of the drag.
    void start() noexcept { held = true; }
    // Begins the parameter's gesture unless this drag already has, and holds the drag.
    void touch (juce::AudioProcessorParameter* parameter);
    // A normalised value to the host, inside the drag's gesture while a drag is held.
    void write (juce::AudioProcessorParameter* parameter, float normalised);
    // Ends every gesture this drag began, in the order begun; the drag is over.
    void end();

    bool isHeld() const noexcept { return held; }

private:
    std::vector<juce::AudioProcessorParameter*> touched;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (DragGesture)
};
