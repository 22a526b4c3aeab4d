#pragma once

#include <JuceHeader.h>
#include <atomic>

// Section profiler of the audio block; a component that the editor shows.
class CpuMeter : public juce::Component,
                 private juce::Timer
{
public:
    static constexpr int refreshHz = 10;

    CpuMeter() { startTimerHz (refreshHz); }
    ~CpuMeter() override { stopTimer(); }

    void startBlock() noexcept {}
    void mark (const char* section) noexcept { juce::ignoreUnused (section); }
    void endBlock() noexcept {}
    void closeDetailWindow() {}

    std::atomic<bool> profilingEnabled { false }; // set by the editor, read by the audio thread

private:
    void timerCallback() override {}
};
