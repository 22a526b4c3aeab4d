#pragma once

#include <JuceHeader.h>

class ZelnProcessor;

// The editor window.
class ZelnEditor : public juce::AudioProcessorEditor,
                   private juce::Timer
{
public:
    static constexpr int defaultWidth = 800;
    static constexpr int defaultHeight = 700;
    static constexpr int minWidth = 400;
    static constexpr int minHeight = 300;
    static constexpr int maxWidth = 4000;
    static constexpr int maxHeight = 3000;
    static constexpr int tickHz = 30;

    explicit ZelnEditor (ZelnProcessor&);
    ~ZelnEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // One display tick; public so that tests can drive it without a message loop.
    void timerCallback() override;

private:
    ZelnProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelnEditor)
};
