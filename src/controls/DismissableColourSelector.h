#pragma once

#include <JuceHeader.h>

// The colour selector of every colour pop-up: the current colour on top, RGB
// sliders and the colour space, nothing else, so every colour it gives is
// opaque. A press on the current colour at its top closes the pop-up around it.
class DismissableColourSelector : public juce::ColourSelector
{
public:
    static constexpr int selectorFlags = showColourAtTop | showSliders | showColourspace;
    static constexpr int edgeGap = 4;
    static constexpr int colourSpaceGap = 7;
    static constexpr int dismissZoneHeight = 30;

    DismissableColourSelector();
    ~DismissableColourSelector() override;

    void parentHierarchyChanged() override;

private:
    struct Dismisser : public juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent&) override;
    };

    bool dismisserAttached = false;
    Dismisser dismisser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DismissableColourSelector)
};
