#pragma once

#include <JuceHeader.h>

class ZelnProcessor;
class ZelnEditor;

// The preset pop-up; the editor keeps it as a hidden child and shows it on request.
class PresetBrowser : public juce::Component
{
public:
    // Until the browser has its list and buttons, showing only brings the pop-up up.
    void show (ZelnProcessor&, ZelnEditor&)
    {
        setVisible (true);
        toFront (false);
    }
};
