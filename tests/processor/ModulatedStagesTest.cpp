#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "TempHome.h"
#include "support/Parameters.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace ModulatedStagesTests
{

// Single stages driven past their knobs by modulation, each rendered through the processor
// against the same stage with its knob at either end.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

constexpr int lfo1 = 2, lfo2 = 5, macro = 12, env3 = 14, firstStepSeq = 20, firstWaveFollower = 28,
              firstAction = 32;
constexpr int externalSources[] = { 13, 40, 41, 42 };

using testsupport::map;
using testsupport::setPlain;

// One processor on the default patch, with notes played afresh for each render. The brickwall
// limiter is off, so that the stages themselves are heard.
class Player
{
public:
    Player()
    {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
        setPlain (p, "brickwallLimiter", 0.0f);
    }

    // One note, on at the start of block onBlock and off at the start of offBlock; both channels
    // of every block, left then right.
    std::vector<float> play (int note, int onBlock, int offBlock, int numBlocks,
                             const std::function<void (int)>& afterBlock = {})
    {
        for (int v = 0; v < p.synth.getNumVoices(); ++v)
            if (auto* voice = p.synth.getVoice (v); voice->isVoiceActive())
                voice->stopNote (0.0f, false);

        std::vector<float> out;
        for (int b = 0; b < numBlocks; ++b)
        {
            midi.clear();
            if (b == onBlock)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (b == offBlock)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
            if (afterBlock)
                afterBlock (b);
        }
        return out;
    }

    TempHome home;
    ZelnProcessor p;

private:
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

float peakOf (const std::vector<float>& samples, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < samples.size(); ++i)
        peak = std::isfinite (samples[i]) ? std::max (peak, std::abs (samples[i])) : INFINITY;
    return peak;
}
} // namespace

TEST (CurveModulation, ACurvePulledBelowItsKnobPlaysNoLouderThanAtEitherEnd)
{
    // The Macro at -1 takes a curve knob to its bottom and adds its range times the amount: -1.85.
    // ENV1 is heard as the level; ENV5 and ENV8 through a mapping onto the gain.
    const struct { const char* curve; int envelope; } cases[] = {
        { "attackCurve", 1 }, { "decayCurve", 1 }, { "releaseCurve", 1 }, { "releaseCurve5", 5 }, { "decayCurve8", 8 },
    };
    constexpr int note = 48, offBlock = 30, numBlocks = 100;
    constexpr float macroAmount = 0.5f, heardAmount = 0.5f;
    for (const auto& c : cases)
    {
        Player player;
        auto& p = player.p;
        setPlain (p, "oscShape", 3.0f);
        setPlain (p, "attack", 0.05f);   // an attack that spans some blocks
        if (c.envelope > 1)
        {
            const auto n = juce::String (c.envelope);
            setPlain (p, "sustain" + n, 0.5f);
            map (p, env3 + c.envelope - 3, "gain", heardAmount);
        }

        float atEitherEnd = 0.0f;
        for (float end : { 0.0f, 1.0f })
        {
            p.apvts.getParameter (c.curve)->setValueNotifyingHost (end);
            atEitherEnd = std::max (atEitherEnd, peakOf (player.play (note, 0, offBlock, numBlocks)));
        }
        setPlain (p, c.curve, 1.0f);
        setPlain (p, "macro1", -1.0f);
        map (p, macro, c.curve, macroAmount);
        const float modulated = peakOf (player.play (note, 0, offBlock, numBlocks));

        EXPECT_GT (atEitherEnd, 0.1f) << c.curve;
        EXPECT_LE (modulated, 1.01f * atEitherEnd) << c.curve;
    }
}

TEST (ChorusRateModulation, ARateBelowZeroKeepsTheTapsWithinTheirWindow)
{
    // A chorus at full detune runs for a second, then a short note passes through it. Its copies
    // land within the taps' 2..5 ms, so that from there on the output is as quiet as with the
    // rate at either end of its knob, also with the rate pulled to -1 (the oscillator at -1.8 Hz).
    // That phase once fell without end and the taps wandered through the whole line: the note's
    // copies came hundreds and thousands of samples late.
    constexpr int note = 69, onBlock = 200, numBlocks = onBlock + 40;
    constexpr int afterTheLongestTap = 600;   // samples from the note-on: one block of note, its release, 5 ms
    struct Outcome
    {
        float peak = 0.0f, late = 0.0f;
    };
    auto listen = [&] (float rate, bool pulledBelowZero)
    {
        Player player;
        auto& p = player.p;
        setPlain (p, "oscShape", 1.0f);
        setPlain (p, "mag0_exists", 0.0f);
        setPlain (p, "attack", 0.001f);
        setPlain (p, "release", 0.001f);
        setPlain (p, "chorusEnabled", 1.0f);
        setPlain (p, "chorusAmt", 1.0f);
        setPlain (p, "chorusDetune", 1.0f);
        setPlain (p, "chorusRate", rate);
        if (pulledBelowZero)
        {
            setPlain (p, "macro1", -1.0f);
            map (p, macro, "chorusRate", 1.0f);
        }
        const auto out = player.play (note, onBlock, onBlock + 1, numBlocks);
        Outcome o;
        for (int ch = 0; ch < 2; ++ch)
            for (int b = onBlock; b < numBlocks; ++b)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float v = std::abs (out[(size_t) ((2 * b + ch) * blockSize + i)]);
                    o.peak = std::max (o.peak, v);
                    if ((b - onBlock) * blockSize + i >= afterTheLongestTap)
                        o.late = std::max (o.late, v);
                }
        return o;
    };

    const auto atZero = listen (0.0f, false), atOne = listen (1.0f, false), pulled = listen (0.0f, true);
    const float quietAtTheEnds = std::max (atZero.late, atOne.late);
    EXPECT_LT (quietAtTheEnds, 0.05f * atZero.peak);
    EXPECT_GT (pulled.peak, 0.5f * atZero.peak);
    EXPECT_LE (pulled.late, 2.0f * quietAtTheEnds) << "loudest after the taps: " << pulled.late << " of " << pulled.peak;
}

TEST (SmoothingModulation, SmoothingPastItsKnobHoldsASourceInsteadOfDrivingItAway)
{
    // The Macro at +1 takes a smoothing knob to its top and adds its range: 2. Past 1 the wave
    // followers' one-pole step and the Action's slew turned negative, and a source away from its
    // target ran further away without end. Each source stays within its depth of 1.
    struct Case
    {
        const char* smoothing;
        int source;
        std::function<void (ZelnProcessor&)> setUp, afterFirstBlock;
    };
    const Case cases[] = {
        { "wf1Smooth", firstWaveFollower,
          [] (ZelnProcessor& p)
          {
              setPlain (p, "wf1Depth", 1.0f);
              p.requestWaveFollower (0, true);
          },
          // Away from its target, as after any change of the waveform.
          [] (ZelnProcessor& p) { p.waveFollowers[0].smoothed = 0.0f; } },
        { "actionSmooth", firstAction,
          [] (ZelnProcessor& p)
          {
              setPlain (p, "actionEnabled", 1.0f);
              setPlain (p, "actionDepth", 1.0f);
              setPlain (p, "mag1_exists", 1.0f);
              p.magnets[0].x = 0.45f;
              p.magnets[1].x = 0.55f;
          },
          [] (ZelnProcessor&) {} },
    };
    constexpr int note = 60, numBlocks = 400;   // about two seconds
    for (const auto& c : cases)
    {
        Player player;
        auto& p = player.p;
        setPlain (p, "oscShape", 3.0f);
        c.setUp (p);
        setPlain (p, "macro1", 1.0f);
        map (p, macro, c.smoothing, 1.0f);

        float largest = 0.0f;
        player.play (note, 0, numBlocks, numBlocks, [&] (int b)
        {
            if (b == 0)
                c.afterFirstBlock (p);
            const float v = p.router.getSourcePosition (c.source);
            largest = std::isfinite (v) ? std::max (largest, std::abs (v)) : INFINITY;
        });
        EXPECT_LE (largest, 1.0f) << c.smoothing;
    }
}

TEST (SelfModulation, ASourceOnItsOwnDepthSwingsNoFurtherThanItsKnobsAllow)
{
    // A source mapped onto a knob that scales it feeds itself one block later. With that knob
    // held to its range, the source swings no further, and the note sounds no louder, than with
    // the knob at either end of its range and no such mapping. Past the range, an envelope, an
    // LFO, a step sequencer, a wave follower or an external source on its own depth grew block by block to 1e38
    // and beyond, and the amplitude envelope's depth lifted the note past its full level.
    struct Case
    {
        const char* what;
        int source;
        const char* depth;   // the knob that scales the source
        std::function<void (ZelnProcessor&)> setUp;
        std::function<void (ZelnProcessor&)> afterFirstBlock = [] (ZelnProcessor&) {};
    };
    const auto none = [] (ZelnProcessor&) {};
    const auto env3Rests = [] (ZelnProcessor& p) { setPlain (p, "sustain3", 0.5f); };
    const auto lfoRuns = [] (int n)
    {
        return [n] (ZelnProcessor& p)
        {
            setPlain (p, "lfo" + juce::String (n) + "Speed", 0.5f);
            setPlain (p, "lfo" + juce::String (n) + "Depth", 0.5f);
        };
    };
    const Case cases[] = {
        { "ENV1", 0, "envDepth", none },
        { "ENV2", 1, "envDepth2", none },
        { "ENV3", env3, "envDepth3", env3Rests },
        { "ENV3 on the envelopes' depth scale", env3, "envDepthScale", env3Rests },
        { "ENV3 on every depth scale", env3, "allDepth", env3Rests },
        { "ENV3 on the speed-and-depth scale", env3, "allSpeedDepth", env3Rests },
        { "LFO1", lfo1, "lfo1Depth", lfoRuns (1) },
        { "LFO2", lfo2, "lfo2Depth", lfoRuns (2) },
        { "LFO1 on the LFOs' depth scale", lfo1, "lfoDepthScale", lfoRuns (1) },
        { "StepSeq1", firstStepSeq, "stepSeqDepth",
          [] (ZelnProcessor& p)
          {
              for (int k = 0; k < StepSeqEngine::maxSteps; ++k)
                  setPlain (p, ("stepVal0_" + juce::String (k)).toRawUTF8(), 1.0f);
          } },
        // At full smoothing the follower stands still, here where it rests at the top.
        { "WF1", firstWaveFollower, "wf1Depth",
          [] (ZelnProcessor& p)
          {
              setPlain (p, "wf1Smooth", 1.0f);
              setPlain (p, "wf1Depth", 0.5f);
              p.requestWaveFollower (0, true);
          },
          [] (ZelnProcessor& p) { p.waveFollowers[0].smoothed = 1.0f; } },
        { "Source1, the velocity", externalSources[0], "sourceDepth",
          [] (ZelnProcessor& p) { setPlain (p, "sourceType1", 1.0f); } },
    };
    constexpr int note = 60, numBlocks = 200;   // about a second
    constexpr float heard = 0.05f;
    struct Swing
    {
        float source = 0.0f, output = 0.0f;
    };
    auto play = [&] (const Case& c, float depthKnob, float selfAmount)
    {
        Player player;
        auto& p = player.p;
        setPlain (p, "oscShape", 3.0f);
        c.setUp (p);
        map (p, c.source, "gain", heard);
        if (depthKnob >= 0.0f)
            p.apvts.getParameter (c.depth)->setValueNotifyingHost (depthKnob);
        if (selfAmount != 0.0f)
            map (p, c.source, c.depth, selfAmount);
        Swing swing;
        const auto out = player.play (note, 0, numBlocks, numBlocks, [&] (int b)
        {
            if (b == 0)
                c.afterFirstBlock (p);
            for (float v : p.router.sourceBuffers[(size_t) c.source])
                swing.source = std::isfinite (v) ? std::max (swing.source, std::abs (v)) : INFINITY;
        });
        swing.output = peakOf (out);
        return swing;
    };

    for (const auto& c : cases)
    {
        Swing atTheEnds;
        for (float end : { 0.0f, 1.0f })
        {
            const auto s = play (c, end, 0.0f);
            atTheEnds = { std::max (atTheEnds.source, s.source), std::max (atTheEnds.output, s.output) };
        }
        ASSERT_GT (atTheEnds.source, 0.1f) << c.what;
        for (float amount : { 1.0f, -1.0f })
        {
            const auto s = play (c, -1.0f, amount);
            EXPECT_LE (s.source, 1.001f * atTheEnds.source) << c.what << " x " << amount;
            EXPECT_LE (s.output, 1.01f * atTheEnds.output) << c.what << " x " << amount;
        }
    }
}

TEST (GainModulation, DrivesAndLevelsPastTheirKnobsPlayNoLouderThanAtTheirLoudestSetting)
{
    // A saw through a stage whose gain a mapping pushes past its knob: one LFO at full depth, two
    // LFOs, and one LFO with the global depth scales at their tops (eight times its depth). Each
    // plays no louder than the stage with its knob at either end. Past the knob, "filterDrive" at
    // 18 dB with one LFO peaked 18 dB over its knob's top, and 1e15 with the scales at their tops;
    // the second octave layer's gain reached 3, and an extra oscillator's main volume +88 dB.
    struct Case
    {
        const char* target;
        float knob;   // the plain value the modulated renders start from
        std::function<void (ZelnProcessor&)> setUp;
    };
    const Case cases[] = {
        { "filterDrive", 18.0f, [] (ZelnProcessor&) {} },
        { "efDrive", 18.0f, [] (ZelnProcessor& p) { setPlain (p, "efEnabled", 1.0f); } },
        { "extraOsc1MainVol", 0.0f, [] (ZelnProcessor& p) { p.extraOscSpawned = true; } },
        { "oct2Up", 0.5f, [] (ZelnProcessor&) {} },
        { "panSplit", 0.5f, [] (ZelnProcessor&) {} },
        { "mainVol", 0.5f, [] (ZelnProcessor& p) { setPlain (p, "mainVolEnabled", 1.0f); } },
    };
    struct Modulation
    {
        const char* name;
        std::vector<int> lfos;
        bool scalesAtTop;
    };
    const Modulation modulations[] = {
        { "LFO1", { lfo1 }, false }, { "LFO1 and LFO2", { lfo1, lfo2 }, false }, { "LFO1, scales at their tops", { lfo1 }, true },
    };
    constexpr int note = 48, numBlocks = 40;

    for (const auto& c : cases)
    {
        auto render = [&] (float knobEnd, const Modulation* m)
        {
            Player player;
            auto& p = player.p;
            setPlain (p, "oscShape", 3.0f);
            c.setUp (p);
            for (int n : { 1, 2 })
            {
                setPlain (p, "lfo" + juce::String (n) + "Depth", 1.0f);
                setPlain (p, "lfo" + juce::String (n) + "Speed", 0.7f);
            }
            if (m == nullptr)
            {
                p.apvts.getParameter (c.target)->setValueNotifyingHost (knobEnd);
                return peakOf (player.play (note, 0, numBlocks, numBlocks));
            }
            setPlain (p, c.target, c.knob);
            for (int source : m->lfos)
                map (p, source, c.target, 1.0f);
            if (m->scalesAtTop)
                for (const char* scale : { "lfoDepthScale", "allDepth", "allSpeedDepth" })
                    setPlain (p, scale, 1.0f);
            return peakOf (player.play (note, 0, numBlocks, numBlocks));
        };

        const float loudestSetting = std::max (render (0.0f, nullptr), render (1.0f, nullptr));
        ASSERT_GT (loudestSetting, 0.1f) << c.target;
        for (const auto& m : modulations)
            EXPECT_LE (render (0.0f, &m), 1.01f * loudestSetting) << c.target << " pushed by " << m.name;
    }
}

TEST (FeedbackModulation, AnEchoWhoseWidthIsPushedPastItsKnobDiesAsAtTheKnobsEnds)
{
    // A saved patch: the delay with its width knob at 0, feedback 0.5 and mix 0.3, the Macro at -1
    // mapped onto the width at amount 1. Restored into a fresh instance, a 0.3 s note's echo has died
    // away twelve seconds later, as with the knob at either end. With the width pushed past -1 one
    // channel fed back more than it took in, and the echo rang on at -21 dBFS.
    constexpr int note = 60;
    const int noteBlocks = (int) (0.3 * rate / blockSize), laterBlocks = (int) (12.0 * rate / blockSize);
    constexpr float silent = 1.0e-3f;   // -60 dBFS

    auto echoLater = [&] (float widthKnob, bool pushed)
    {
        juce::MemoryBlock state;
        {
            Player saved;
            auto& p = saved.p;
            setPlain (p, "oscShape", 3.0f);
            setPlain (p, "delayEnabled", 1.0f);
            setPlain (p, "delayFeedback", 0.5f);
            setPlain (p, "delayMix", 0.3f);
            setPlain (p, "delayWidth", widthKnob);
            if (pushed)
            {
                setPlain (p, "macro1", -1.0f);
                map (p, macro, "delayWidth", 1.0f);
            }
            p.getStateInformation (state);
        }
        Player restored;
        restored.p.setStateInformation (state.getData(), (int) state.getSize());
        const int total = ZelnProcessor::restoreSilentBlocks + noteBlocks + laterBlocks;
        const auto out = restored.play (note, ZelnProcessor::restoreSilentBlocks, ZelnProcessor::restoreSilentBlocks + noteBlocks,
                                        total);
        const float heard = peakOf (out);
        EXPECT_GT (heard, 0.1f) << "width " << widthKnob;
        const size_t lastSecond = out.size() - (size_t) (2 * rate);   // both channels of the last second
        return peakOf (out, lastSecond);
    };

    EXPECT_LT (echoLater (-1.0f, false), silent);
    EXPECT_LT (echoLater (1.0f, false), silent);
    EXPECT_LT (echoLater (0.0f, true), silent);
}

} // namespace ModulatedStagesTests
