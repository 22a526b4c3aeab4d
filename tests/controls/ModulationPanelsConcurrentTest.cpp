/*
 * Draws the LFO, envelope and step panels on the test's own thread while a second thread keeps
 * writing the values behind them. The panels get their pointers to the shared values before that
 * thread starts. Step values are written from both sides, by the sequencer call in each block and
 * by the click in each frame. The closing checks are ranges, not exact values, because how frames
 * and blocks interleave differs from run to run.
 */
#include <gtest/gtest.h>
#include "controls/EnvStrip.h"
#include "controls/LfoDisplay.h"
#include "controls/StepSeqDisplay.h"
#include "engine/EngineFixture.h"
#include "engine/Envelope.h"
#include "engine/StepSeqEngine.h"
#include "support/MouseEvents.h"
#include "support/Progress.h"
#include "support/Render.h"

namespace ModulationPanelsConcurrentTests
{

// The module panels read what the audio thread publishes while it keeps
// publishing; run under ThreadSanitizer by scripts/tsan.sh.
TEST (ModulationPanelsConcurrent, PanelsReadWhileTheAudioThreadPublishes)
{
    EngineFixture f;
    handover::Relaxed<float> lfoPhase, lfoOutput;
    std::array<Envelope, EnvStrip::maxVoices> voices;
    StepSeqEngine sequencer;
    auto& attack = f.entry ("attack");
    auto& sustain = f.entry ("sustain");

    LfoDisplay lfo (0);
    lfo.setSize (120, 60);
    lfo.livePhase = &lfoPhase;
    lfo.liveOutput = &lfoOutput;

    EnvStrip strip ("", f.apvts(), f.paramCache());
    strip.graph.setSize (208, 108);
    for (size_t k = 0; k < voices.size(); ++k)
    {
        voices[k].prepare (1000.0);
        strip.voiceEnvelopes[k] = &voices[k];
    }
    strip.voiceEnvelopeCount = EnvStrip::maxVoices;

    StepSeqDisplay steps;
    steps.setSize (320, 80);
    steps.steps = sequencer.stepValueCells();

    Envelope::Params params;
    params.adr = true;
    // The lambda refers to the locals above, so the thread is declared after them and is destroyed
    // before them, even when the ASSERT in the loop returns early. The copy of params and the
    // block counter belong to the lambda alone.
    testsupport::RoundThread audio ([&, params, block = 0]() mutable
    {
        const auto t = (float) (block % 100) / 100.0f;
        lfoPhase = t;
        lfoOutput = 1.0f - 2.0f * t;
        attack.rawValue = 0.5f;
        attack.value = 0.5f + t;
        // t runs from 0 to 0.99, which keeps sustain inside the 0 to 1 range checked at the end.
        sustain.value = t;
        for (auto& env : voices)
        {
            // An idle voice is started again, so a long run does not end with still envelopes.
            if (env.isIdle())
                env.noteOn();
            for (int i = 0; i < 64; ++i)
                env.advance (params);
            env.publish();
        }
        sequencer.setStepValue (block % StepSeqEngine::maxSteps, t);
        ++block;
    });

    // Now and then the editor waits for a block, so that frames and blocks surely meet.
    constexpr int frames = 300, framesPerBlock = 5;
    float lastSustain = -1.0f;
    for (int frame = 0; frame < frames; ++frame)
    {
        if (frame % framesPerBlock == 0)
            ASSERT_TRUE (audio.waitForMore());
        lfo.tick();
        testsupport::render (lfo);
        strip.tick();
        testsupport::render (strip.graph);
        testsupport::click (steps, { (float) (frame % 320), 40.0f });
        testsupport::render (steps);
        lastSustain = strip.graph.sustain;
        EXPECT_LE (strip.graph.voiceMarkerCount, EnvGraph::maxVoiceMarkers);
    }
    audio.stop();

    EXPECT_GE (lastSustain, 0.0f);
    EXPECT_LE (lastSustain, 1.0f);
}

} // namespace ModulationPanelsConcurrentTests
