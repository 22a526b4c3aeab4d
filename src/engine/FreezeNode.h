#pragma once

#include <JuceHeader.h>
#include "engine/Freeze.h"
#include "engine/SignalChain.h"
#include "processor/Handover.h"

// The freeze stage's place in the effect order (letter "Z"). It leaves the signal alone:
// the block loop drives the freeze engine held here directly; the stage only prepares,
// resets and finally destroys it.
class FreezeNode final : public SignalNode
{
public:
    void process (float*, int) noexcept override {}
    void processStereo (float*, float*, int) noexcept override {}
    void prepare (double sampleRate, int blockSize) override { engine.prepare (sampleRate, blockSize); }
    void reset() noexcept override { engine.reset(); }
    juce::String getName() const override { return "Freeze"; }

    void setSwitch (const handover::Relaxed<bool>* onSwitch) noexcept { enabled = onSwitch; }

    Freeze engine;

private:
    const handover::Relaxed<bool>* enabled = nullptr;   // kept for symmetry; the stage never reads it
};
