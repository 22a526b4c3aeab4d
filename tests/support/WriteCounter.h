#pragma once

#include <JuceHeader.h>

namespace testsupport
{
// Counts what reaches the host: every parameter value a write notifies, and every change
// gesture begun.
class WriteCounter : public juce::AudioProcessorListener
{
public:
    explicit WriteCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~WriteCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++writes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }

    juce::AudioProcessor& processor;
    int writes = 0;
    int gestures = 0;
};
} // namespace testsupport
