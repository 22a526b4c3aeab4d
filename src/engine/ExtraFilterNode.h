#pragma once

#include <JuceHeader.h>
#include <array>
#include "engine/Filter.h"
#include "engine/FollowedParams.h"
#include "engine/FormantBank.h"
#include "engine/SignalChain.h"
#include "engine/VowelTables.h"
#include "processor/Handover.h"

// The master effect stage of letter "F": the voice filter's state-variable filter and
// vowel formants on the summed output, without an envelope, with a dry/wet mix.
class ExtraFilterNode final : public SignalNode
{
public:
    void process (float* buffer, int numSamples) noexcept override { processStereo (buffer, buffer, numSamples); }
    void processStereo (float* left, float* right, int numSamples) noexcept override;
    void prepare (double sampleRate, int blockSize) override;
    void reset() noexcept override;
    juce::String getName() const override { return "ExtraFilter"; }

    void setSwitch (const handover::Relaxed<bool>* onSwitch) noexcept { enabled = onSwitch; }
    void setParamCache (ParamCache* cache) noexcept
    {
        params.bind (cache, paramIds, numParams, { resoParam, driveParam, morphParam, slopeParam, mixParam });
    }
    ParamCache* getParamCache() const noexcept { return params.getCache(); }
    void setVowelFlags (const handover::Relaxed<int>* set, const handover::Relaxed<bool>* contrast) noexcept
    {
        vowelSet = set;
        vowelContrast = contrast;
    }

private:
    enum : size_t { cutoffParam, resoParam, driveParam, morphParam, slopeParam, mixParam, vowelParam,
                    shiftParam, numParams };
    static constexpr std::array<const char*, numParams> paramIds { "efCutoff", "efReso", "efDrive", "efMorph",
                                                                   "efSlope", "efDryWet", "efVowel",
                                                                   "efFormantShift" };

    void buildMainParams (Filter::Params& p) const noexcept;
    void applyMainQAndSlope() noexcept;

    Filter filterLeft, filterRight;
    FollowedParams<numParams> params;
    const handover::Relaxed<bool>* enabled = nullptr;          // the chain's switch, written by the editor
    const handover::Relaxed<int>* vowelSet = nullptr;          // the block loop's copy of "vowelSet"
    const handover::Relaxed<bool>* vowelContrast = nullptr;    // the block loop's copy of "vowelContrast"
    FormantBank formants;
};
