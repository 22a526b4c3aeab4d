#include "engine/EffectsChain.h"

EffectsChain::EffectsChain()
    : stages { &extraFilter, &chorus, &delay, &reverb, &freeze, &tanhComp, &mainVol },
      publishedOrder (defaultOrder())
{
    extraFilter.setSwitch (&extraFilterOn);
    chorus.setSwitch (&chorusOn);
    delay.setSwitch (&delayOn);
    reverb.setSwitch (&reverbOn);
    freeze.setSwitch (&freezeOn);
    tanhComp.setSwitch (&tanhCompOn);
    mainVol.setSwitch (&mainVolOn);
    applyPublishedOrder();
}

EffectsChain::PackedOrder EffectsChain::defaultOrder() noexcept
{
    PackedOrder packed = numEffects;
    for (int i = 0; i < numEffects; ++i)
        packed |= (PackedOrder) i << (countBits + entryBits * i);
    return packed;
}

void EffectsChain::prepare (double rate, int newBlockSize, int numChannels)
{
    juce::ignoreUnused (numChannels);
    sampleRate = rate;
    blockSize = newBlockSize;
    wireParamCache();

    for (SignalNode* stage : std::initializer_list<SignalNode*> { &chorus, &delay, &reverb, &extraFilter, &freeze,
                                                                  &tanhComp, &mainVol })
        stage->prepare (sampleRate, blockSize);
}

void EffectsChain::wireParamCache() noexcept
{
    chorus.setParamCache (paramCache);
    reverb.setParamCache (paramCache);
    extraFilter.setParamCache (paramCache);
    tanhComp.setParamCache (paramCache);
    mainVol.setParamCache (paramCache);
    extraFilter.setVowelFlags (vowelSet, vowelContrast);
}

void EffectsChain::reset() noexcept
{
    for (SignalNode* stage : std::initializer_list<SignalNode*> { &chorus, &delay, &reverb, &extraFilter, &freeze,
                                                                  &tanhComp, &mainVol })
        stage->reset();
}

void EffectsChain::setOrder (const char* codes, int count) noexcept
{
    PackedOrder packed = 0;
    int stored = 0;
    for (int i = 0; codes != nullptr && i < count && stored < maxStages; ++i)
    {
        for (int s = 0; s < numEffects; ++s)
            if (codes[i] == effectLetters[(size_t) s])
            {
                packed |= (PackedOrder) s << (countBits + entryBits * stored);
                ++stored;
                break;
            }
    }
    publishedOrder.store (packed | (PackedOrder) stored, std::memory_order_release);
}

int EffectsChain::getNumStages() const noexcept
{
    return countOf (publishedOrder.load (std::memory_order_acquire));
}

SignalNode* EffectsChain::getStage (int index) noexcept
{
    const auto packed = publishedOrder.load (std::memory_order_acquire);
    if (index < 0 || index >= countOf (packed))
        return nullptr;
    return stages[(size_t) stageIndexAt (packed, index)];
}

void EffectsChain::applyPublishedOrder() noexcept
{
    const auto packed = publishedOrder.load (std::memory_order_acquire);
    if (packed == appliedOrder)
        return;

    appliedOrder = packed;
    numStages = countOf (packed);
    for (int i = 0; i < numStages; ++i)
        order[(size_t) i] = stages[(size_t) stageIndexAt (packed, i)];
}

void EffectsChain::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (requests.peek() != 0 && (requests.take() & resetRequest) != 0)
        reset();

    if (paramCache != chorus.getParamCache())
        wireParamCache();

    applyPublishedOrder();
    // With no stage nothing writes: the buffer keeps its mark of silence for the stages after.
    if (buffer.getNumChannels() < 1 || numStages == 0)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;
    const int numSamples = buffer.getNumSamples();

    for (int i = 0; i < numStages; ++i)
        order[(size_t) i]->processStereo (left, right, numSamples);
}
