#pragma once

#include <JuceHeader.h>

class ZelnProcessor;
class ZelnEditor;

// The two-row preset strip in the first three cells of the top row.
class CompactPresetBrowser : public juce::Component
{
public:
    void scanPresets() {}

    // The strip shows the processor's current preset; every load ends with this.
    void syncFromProcessor();
    juce::String shownName;

    ZelnProcessor* processor = nullptr;
    ZelnEditor* editor = nullptr;
};
