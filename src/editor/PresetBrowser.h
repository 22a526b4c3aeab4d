#pragma once

#include <JuceHeader.h>

class ZelnProcessor;
class ZelnEditor;

// The preset pop-up; the editor keeps it as a hidden child and shows it on request.
class PresetBrowser : public juce::Component
{
public:
    void show (ZelnProcessor&, ZelnEditor&) {}
};
