#pragma once

#include <JuceHeader.h>
#include <memory>

// One processing stage: a voice stage or a master effect stage.
class SignalNode
{
public:
    virtual ~SignalNode() = default;

    // Audio thread: processes or fills one mono block in place.
    virtual void process (float* buffer, int numSamples) noexcept = 0;

    // Audio thread. Mono stages leave the right channel a copy of the left.
    virtual void processStereo (float* left, float* right, int numSamples) noexcept
    {
        process (left, numSamples);
        if (right != left && numSamples > 0)
            juce::FloatVectorOperations::copy (right, left, numSamples);
    }

    // The preparing thread; may allocate.
    virtual void prepare (double sampleRate, int blockSize) = 0;

    // Audio thread, and the message thread on state restore or editor reset.
    virtual void reset() noexcept = 0;

    virtual juce::String getName() const = 0;
    virtual bool isGenerator() const noexcept { return false; }
    virtual void setFrequency (float hz) noexcept { juce::ignoreUnused (hz); }
    virtual void noteOn (float velocity) noexcept { juce::ignoreUnused (velocity); }
    virtual void noteOff() noexcept {}
};

// An ordered, owning list of stages, addressed by index. Its structure changes
// only while its owner is being built, so other threads may hold the pointers
// that getNode returns.
class SignalChain
{
public:
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int defaultBlockSize = 512;

    SignalChain() = default;
    ~SignalChain();

    void prepare (double newSampleRate, int newBlockSize);
    void process (float* buffer, int numSamples) noexcept;
    void processStereo (float* left, float* right, int numSamples) noexcept;
    void reset() noexcept;

    // Construction only. A null node is ignored.
    void addNode (std::unique_ptr<SignalNode> node);
    void insertNode (int index, std::unique_ptr<SignalNode> node);
    std::unique_ptr<SignalNode> removeNode (int index);
    std::unique_ptr<SignalNode> swapNode (int index, std::unique_ptr<SignalNode> node);
    void moveNode (int fromIndex, int toIndex);

    // Replaces the stage at a valid index (the old one is destroyed) or appends.
    void setNode (int index, std::unique_ptr<SignalNode> node);

    SignalNode* getNode (int index) const noexcept;
    int getNumNodes() const noexcept { return nodes.size(); }

    void setFrequency (float hz) noexcept;
    void noteOn (float velocity) noexcept;
    void noteOff() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

private:
    bool isValidIndex (int index) const noexcept { return index >= 0 && index < nodes.size(); }

    juce::OwnedArray<SignalNode> nodes;
    double sampleRate = defaultSampleRate;
    int blockSize = defaultBlockSize;

    JUCE_DECLARE_NON_COPYABLE (SignalChain)
};
