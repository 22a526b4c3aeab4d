/*
 * Gives engine tests a MagnetEngine wired to a real processor's state, with helpers to place
 * magnets and to render at a chosen cycle phase. The engine takes its position from the
 * oscillator's phase, which stands for the last sample of a block, so the helpers set that phase
 * before calling process. Settings changed through the fixture reach the engine through the bound
 * pointers.
 */
#pragma once

#include "EngineFixture.h"
#include "engine/MagnetEngine.h"

#include <cmath>
#include <memory>
#include <vector>

// One engine bound to the fixture's records, cache, router and flags, over its own oscillator.
class MagnetEngineTest : public ::testing::Test
{
protected:
    MagnetEngineTest() : engine (std::make_unique<MagnetEngine>())
    {
        auto& p = *fixture.processor;
        oscillator.prepare (sampleRate);
        oscillator.setFrequency (440.0f);

        MagnetEngine::Bindings b;
        b.oscillator = &oscillator;
        b.magnets = p.magnets.data();
        b.posMods = p.magPosMods.data();
        b.router = &p.router;
        b.currentSampleOut = &p.router.currentSample;
        b.paramCache = &p.paramCache;
        b.hardWall = &p.flags.hardWall;
        b.sameForm = &p.flags.sameForm;
        b.autoZoom = &p.flags.autoZoom;
        b.delayFeedbackLoop = &p.flags.delayFeedbackLoop;
        b.phaseDelayFull = &p.flags.phaseDelayFull;
        b.zoomOutRepeat = &p.flags.zoomOutRepeat;
        b.octaveMode12 = &p.flags.octaveMode12;
        b.octaveNegativeFM = &p.flags.octNegFM;
        b.normalize = &p.flags.normalize;
        b.viewZoomX = &p.viewZoomX;
        b.viewZoomY = &p.viewZoomY;
        b.autoZoomGainOut = &p.autoZoomFactor;
        b.autoZoomOffsetOut = &p.autoZoomShift;
        engine->bind (b);
        engine->prepare (sampleRate, 512);
        engine->setFrequency (440.0f);
    }

    MagnetData& magnet (int m) { return fixture.magnets()[(size_t) m]; }

    // Level runs from 1 at y = 0 down to -1 at y = 1, so level 0 lands on y = 0.5.
    void place (int m, float x, float level)
    {
        magnet (m).exists = true;
        magnet (m).x = x;
        magnet (m).y = (1.0f - level) / 2.0f;
    }

    // Both must change together, or the phase step and the engine's cycle length would belong to
    // different pitches.
    void setFrequency (float hz)
    {
        oscillator.setFrequency (hz);
        engine->setFrequency (hz);
    }

    // One sample at a known phase: the oscillator's phase after a one-sample block is that sample's phase.
    float processAt (double phase, float input)
    {
        oscillator.phase = phase;
        float sample = input;
        engine->process (&sample, 1);
        return sample;
    }

    // A block whose first sample sits at a known phase.
    void processFrom (double firstPhase, std::vector<float>& block)
    {
        // Works back from the wanted first phase to the one the oscillator must show after the
        // block. At 440 Hz, 128 samples from 0.1 end at 1.367, which wraps to 0.367. The block
        // must not be empty, since size() - 1 would wrap to a huge number.
        const double inc = (double) engine->getFrequency() / sampleRate;
        const double last = firstPhase + (double) (block.size() - 1) * inc;
        oscillator.phase = last - std::floor (last);
        engine->process (block.data(), (int) block.size());
    }

    static constexpr double sampleRate = 44100.0;
    // Order matters: the engine holds raw pointers into the fixture and the oscillator, and being
    // declared last it is destroyed first.
    EngineFixture fixture { sampleRate };
    BufferOscillator oscillator;
    std::unique_ptr<MagnetEngine> engine;
};
