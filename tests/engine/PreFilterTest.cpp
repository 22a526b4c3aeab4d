#include "EngineFixture.h"
#include "engine/PreFilter.h"
#include "engine/SynthVoice.h"

#include <cstring>
#include <vector>

namespace
{
TEST (PreFilter, EveryVoicesStageNineIsLinkedToTheCacheRouterAndDisplayVariation)
{
    EngineFixture f (48000.0);
    auto& p = *f.processor;
    for (int i = 0; i < p.numVoices; ++i)
    {
        auto* voice = p.voices[(size_t) i];
        auto* stage = voice->getPreFilter();
        ASSERT_EQ (static_cast<SignalNode*> (stage), voice->chain.getNode (SynthVoice::preFilterStage)) << i;
        EXPECT_EQ (stage->getName(), "PreFilter");
        EXPECT_EQ (stage->paramCache, &p.paramCache) << i;
        EXPECT_EQ (stage->router, &p.router) << i;
        EXPECT_EQ (stage->variation, &p.displayVariation) << i;
        EXPECT_EQ (stage->getSampleRate(), 48000.0) << i;
    }
}

TEST (PreFilter, ReadsItsFiveControlsAndPassesTheSignalThrough)
{
    EngineFixture f;
    auto& stage = *f.processor->voices[3]->getPreFilter();
    f.setRaw ("pfCycleSkip", 2.0f);
    f.setRaw ("pfCurvature", 0.25f);
    f.setRaw ("pfCutoff", -0.5f);
    f.setRaw ("pfReso", 0.75f);
    f.setRaw ("pfDryWet", 0.5f);
    const auto v = stage.currentValues();
    EXPECT_EQ (v.cycleSkip, 2.0f);
    EXPECT_EQ (v.curvature, 0.25f);
    EXPECT_EQ (v.cutoff, -0.5f);
    EXPECT_EQ (v.resonance, 0.75f);
    EXPECT_EQ (v.dryWet, 0.5f);

    // Without a cache the plain values count.
    PreFilter plain;
    plain.setPlainValues ({ 1.0f, 0.0f, 0.0f, 0.0f, 1.0f });
    EXPECT_EQ (plain.currentValues().cycleSkip, 1.0f);

    std::vector<float> left { 0.5f, -0.25f, 1.0f }, right { 0.1f, 0.2f, -0.3f };
    const auto l0 = left, r0 = right;
    stage.processStereo (left.data(), right.data(), 3);
    stage.process (left.data(), 3);
    EXPECT_EQ (left, l0);
    EXPECT_EQ (right, r0);
}
} // namespace
