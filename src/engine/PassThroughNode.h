#pragma once

#include "engine/SignalChain.h"

// Holds a voice stage's place in the chain until that stage exists; leaves the signal untouched.
class PassThroughNode : public SignalNode
{
public:
    explicit PassThroughNode (const char* stageName) noexcept : name (stageName) {}

    void process (float*, int) noexcept override {}
    void processStereo (float*, float*, int) noexcept override {}
    void prepare (double, int) override {}
    void reset() noexcept override {}
    juce::String getName() const override { return name; }

private:
    const char* name;
};
