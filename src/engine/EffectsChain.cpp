/*
 * Runs the master effects in a user-set order that crosses threads as a single packed word. The
 * message thread encodes the order and stores it; at the start of a block the audio thread loads
 * it, decodes it into stage pointers if it changed, resets the stages that return after a pause,
 * and runs the list in place over the same samples. The stage lists, the switches and the letters
 * share one index, which is also what the packed entries and the bit masks hold.
 */
#include "engine/EffectsChain.h"

EffectsChain::EffectsChain()
    : stages { &extraFilter, &chorus, &delay, &reverb, &freeze, &tanhComp, &mainVol },
      switches { &extraFilterOn, &chorusOn, &delayOn, &reverbOn, &freezeOn, &tanhCompOn, &mainVolOn },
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
    // The count 7 sits in the lowest four bits and index i goes to bit 4 + 4 * i, which makes the
    // word 0x65432107.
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
    // Comes before the stages are prepared, so that they already hold their cache and vowel
    // pointers then.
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

// Unknown codes are skipped, and a repeated letter is stored again, so its stage runs twice. "FxD"
// stores indices 0 and 2 with count 2, the word 0x202. A null pointer or no known letter publishes
// an empty order.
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
    // Count and entry come from one load, so they agree with each other; the order may still have
    // changed since getNumStages, hence the null for an index past the end.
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

// The stages in the order whose switch is on, by bit of their index.
uint32_t EffectsChain::runningStages() const noexcept
{
    uint32_t running = 0;
    for (int i = 0; i < numStages; ++i)
    {
        const int index = stageIndexAt (appliedOrder, i);
        if (switches[(size_t) index]->load())
            running |= 1u << index;
    }
    return running;
}

// A stage that stopped kept its lines and filters as they were; were it to go on from
// there, it would play a sound however long gone. One that comes back starts from rest.
// Moved within the order, a stage that ran in the last block goes on.
void EffectsChain::restartReturningStages (uint32_t running) noexcept
{
    // A stage that ran last block and does not run now is marked as held; when it runs again it is
    // reset once and the mark is cleared. A stage that has not run before has no mark and is not
    // reset.
    heldFromBefore |= ranLastBlock & ~running & ~(1u << freezeIndex);
    const uint32_t returning = running & heldFromBefore;
    for (int index = 0; returning != 0 && index < numEffects; ++index)
        if ((returning & (1u << index)) != 0)
            stages[(size_t) index]->reset();
    heldFromBefore &= ~returning;
    ranLastBlock = running;
}

void EffectsChain::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (requests.peek() != 0 && (requests.take() & resetRequest) != 0)
        reset();

    // The chorus stands for all stages, as wireParamCache sets them together. New vowel pointers
    // alone do not trigger this and need a call of wireParamCache or prepare.
    if (paramCache != chorus.getParamCache())
        wireParamCache();

    applyPublishedOrder();
    const bool playable = buffer.getNumChannels() > 0;
    // Needs the order applied above, as runningStages reads it. It runs even for a buffer without
    // channels, so that such a block counts as a pause for every stage.
    restartReturningStages (playable ? runningStages() : 0u);
    // With no stage nothing writes: the buffer keeps its mark of silence for the stages after.
    if (! playable || numStages == 0)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;
    const int numSamples = buffer.getNumSamples();

    // Switches are not checked here: a stage that is off is still called and, as DelayNode does,
    // returns without touching the samples.
    for (int i = 0; i < numStages; ++i)
        order[(size_t) i]->processStereo (left, right, numSamples);
}
