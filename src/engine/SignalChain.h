#pragma once

#include <JuceHeader.h>
#include <array>
#include <memory>

// One processing stage of a voice's chain.
class SignalNode
{
public:
    virtual ~SignalNode() = default;
    virtual void process (float* buffer, int numSamples) noexcept { juce::ignoreUnused (buffer, numSamples); }
    virtual void processStereo (float* left, float* right, int numSamples) noexcept { juce::ignoreUnused (left, right, numSamples); }
    virtual void prepare (double sampleRate, int blockSize) { juce::ignoreUnused (sampleRate, blockSize); }
    virtual void reset() noexcept {}
    virtual const char* getName() const noexcept = 0;
    virtual bool isGenerator() const noexcept { return false; }
    virtual void setFrequency (float hz) noexcept { juce::ignoreUnused (hz); }
    virtual void noteOn (int note, float velocity) noexcept { juce::ignoreUnused (note, velocity); }
    virtual void noteOff() noexcept {}
};

// A voice's fixed, index-addressed chain of stages.
class SignalChain
{
public:
    static constexpr int maxNodes = 12;

    void prepare (double rate, int blockSize)
    {
        sampleRate = rate;
        maxBlockSize = blockSize;
        for (auto& node : nodes)
            if (node != nullptr)
                node->prepare (rate, blockSize);
    }

    void reset() noexcept
    {
        for (auto& node : nodes)
            if (node != nullptr)
                node->reset();
    }

    void setNode (int index, std::unique_ptr<SignalNode> node)
    {
        if (index >= 0 && index < maxNodes)
            nodes[(size_t) index] = std::move (node);
    }

    SignalNode* getNode (int index) const noexcept
    {
        return (index >= 0 && index < maxNodes) ? nodes[(size_t) index].get() : nullptr;
    }

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return maxBlockSize; }

private:
    std::array<std::unique_ptr<SignalNode>, maxNodes> nodes;
    double sampleRate = 44100.0;
    int maxBlockSize = 512;
};
