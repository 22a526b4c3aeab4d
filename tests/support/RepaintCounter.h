#pragma once

#include <JuceHeader.h>

// Counts a component's repaint requests, which otherwise leave no trace without
// a window. The component must be visible and not empty.
namespace testsupport
{

class RepaintCounter : public juce::CachedComponentImage
{
public:
    explicit RepaintCounter (juce::Component& c) : component (c) {}

    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, true); }
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}

    int count = 0;

private:
    juce::Component& component;
};

// Installs a counter that the component owns; the returned count starts at 0.
inline const int& countRepaints (juce::Component& c)
{
    auto* counter = new RepaintCounter (c);
    c.setCachedComponentImage (counter);
    counter->count = 0;
    return counter->count;
}

} // namespace testsupport
