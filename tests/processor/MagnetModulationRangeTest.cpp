#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "TempHome.h"
#include "support/Parameters.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace MagnetModulationRangeTests
{

// The magnet engine's values that multiply the signal, or whose maths holds only on the knob,
// driven far past their knobs through the processor: the output stays finite and no louder than
// with the knob at either end. Each case uses the path on which the excess would be heard: the sub
// oscillator (the magnets' single-sample form), grouped magnets (their rows reach the sides
// unlimited), the inline octaves of the 1/2 mode, the echo taps' loop mode.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int numBlocks = 16;
constexpr int note = 48;
constexpr int lfo1 = 2, macro = 12;
constexpr float allowedRise = 1.05f;   // about 0.4 dB: held, the renders come within 1% of the references

enum Feature : unsigned
{
    none = 0,
    sub = 1,            // the sub oscillator alone is heard
    groups = 2,         // magnets 0 and 1 in groups 0 and 1
    steps = 4,          // magnet 0 quantised, so that its unfold blends the pull
    feedbackLoop = 8,   // magnet 0 echoes in the loop mode
    inlineOctaves = 16, // the 1/2 mode switched on under a held note: its engine synthesises the octaves
};

using testsupport::setPlain;

// Four sine-shaped magnets at different heights, the depth scales at their tops, the limiter off.
class Rig
{
public:
    explicit Rig (unsigned patchFeatures) : features (patchFeatures)
    {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
        setPlain (p, "oscShape", 1.0f);
        setPlain (p, "brickwallLimiter", 0.0f);
        for (int m = 0; m < 4; ++m)
        {
            const auto n = juce::String (m);
            setPlain (p, "mag" + n + "_exists", 1.0f);
            setPlain (p, "magLeftRight" + n, -0.75f + 0.5f * (float) m);
            setPlain (p, "magUpDown" + n, 0.7f - 0.4f * (float) m);
            setPlain (p, "magSize" + n, -0.2f);
        }
        for (const char* scale : { "lfoDepthScale", "allDepth", "allSpeedDepth", "envDepthScale" })
            setPlain (p, scale, 1.0f);
        setPlain (p, "lfo1Depth", 1.0f);
        setPlain (p, "lfo1Speed", 1.0f);
        if ((features & sub) != 0)
            setPlain (p, "subMix", 1.0f);
        if ((features & (groups | inlineOctaves)) != 0)
        {
            setPlain (p, "mag0_cluster", 0.0f);
            setPlain (p, "mag1_cluster", 1.0f);
        }
        if ((features & steps) != 0)
            setPlain (p, "magResolution0", 0.9f);
        if ((features & feedbackLoop) != 0)
        {
            setPlain (p, "delayFeedbackLoop", 1.0f);
            setPlain (p, "magDelay0", 0.05f);
            setPlain (p, "magFeedback0", 0.5f);
        }
    }

    // One note; `set` places the knob or the modulation, before the note or, with the inline
    // octaves, after the 1/2 mode came on under it. The peak of both channels, or infinity once a
    // sample or a block is not finite; `samples`, when given, receives both channels of each block.
    float render (const std::function<void()>& set, std::vector<float>* samples = nullptr)
    {
        for (int v = 0; v < p.synth.getNumVoices(); ++v)
            if (auto* voice = p.synth.getVoice (v); voice->isVoiceActive())
                voice->stopNote (0.0f, false);
        const bool late = (features & inlineOctaves) != 0;
        setPlain (p, "octaveMode12", 0.0f);
        setPlain (p, "panSplit", 0.0f);
        setPlain (p, "oct2Up", 0.0f);
        if (! late)
            set();

        const int guardedBefore = p.nonFiniteBlocks.load();
        float peak = 0.0f;
        for (int b = 0; b < numBlocks; ++b)
        {
            midi.clear();
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (b == 1 && late)
            {
                setPlain (p, "octaveMode12", 1.0f);
                setPlain (p, "panSplit", 0.5f);
                setPlain (p, "oct2Up", 0.5f);
                set();
            }
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float v = buffer.getSample (ch, i);
                    peak = std::isfinite (v) ? std::max (peak, std::abs (v)) : INFINITY;
                    if (samples != nullptr)
                        samples->push_back (v);
                }
        }
        return p.nonFiniteBlocks.load() == guardedBefore ? peak : INFINITY;
    }

    TempHome home;
    ZelnProcessor p;

private:
    unsigned features;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

struct Case
{
    const char* target;
    unsigned features;
    float macro;        // the Macro knob, mapped at +1
    float lfoAmount;    // LFO 1 at full depth and speed
    float knob = NAN;   // the target's knob while modulated; NAN keeps the patch's
};

// The Macro at an end takes a target a whole knob range past its knob, LFO 1 on top several
// more, both ways. Resolution's fault lies just past its top, where the steps' count nears 0:
// a steady push lands there.
const Case cases[] = {
    { "magForce0", sub, 1, 1 },           { "magForce0", sub, -1, -1 },          { "magForce0", groups, 1, 1 },
    { "magForce0", inlineOctaves, 1, 1 },
    { "magResolution0", sub, 0.0161f, 0, 1 }, { "magResolution0", groups, 0.0161f, 0, 1 },
    { "magFx0", sub, -1, -1 },            { "magFx0", groups, 1, 1 },
    { "magUnfold0", steps, 1, 1 },
    { "magBend0", groups, 1, 1 },         { "magBend0", groups, -1, -1 },
    { "magFeedback0", feedbackLoop, 1, 1 }, { "magFeedback0", groups | feedbackLoop, -1, -1 },
    { "zoomY", groups, 1, 1 },            { "zoomY", inlineOctaves, 1, 1 },
    { "straighten", none, 1, 1 },         { "straighten", none, -1, -1 },
    { "noiseLayer", none, 1, 1 },         { "noiseLayer", none, -1, -1 },
    { "magAbsolute", none, 1, 1 },        { "magAbsolute", groups, 1, 1 },
    { "magCenter", sub, 1, 1 },
    { "pan12", none, 1, 1 },              { "pan12", none, -1, -1 },            { "pan12", groups, 1, 1 },
    { "panSplit", inlineOctaves, 1, 1 },  { "oct2Up", inlineOctaves, 1, 1 },
};
} // namespace

TEST (MagnetModulationRange, HeldTargetsStayFiniteAndNoLouderThanAtTheirKnobsEnds)
{
    for (const auto& c : cases)
    {
        Rig rig (c.features);
        auto& p = rig.p;
        auto* knob = p.apvts.getParameter (c.target);
        ASSERT_NE (knob, nullptr) << c.target;
        const float patchValue = knob->getValue();

        float reference = 0.0f;
        for (float end : { 0.0f, 1.0f })
            reference = std::max (reference, rig.render ([knob, end] { knob->setValueNotifyingHost (end); }));

        const int slot = ParamCache::slotForId (c.target);
        const float peak = rig.render ([&]
        {
            knob->setValueNotifyingHost (std::isnan (c.knob) ? patchValue : knob->convertTo0to1 (c.knob));
            setPlain (p, "macro1", c.macro);
            p.router.addMapping (macro, slot, 1.0f);
            if (c.lfoAmount != 0.0f)
                p.router.addMapping (lfo1, slot, c.lfoAmount);
        });

        EXPECT_TRUE (std::isfinite (peak) && peak <= allowedRise * reference)
            << c.target << " (features " << c.features << ", Macro " << c.macro << ", LFO 1 x " << c.lfoAmount
            << "): peak " << peak << " against " << reference << " at the knob's ends";
    }
}

// Past the knob's end the profile's power loop would grow without bound, and a centre past 1 puts
// the magnets outside the cycle, where every phase counts as within their reach; neither need show as
// a louder output. A steady push past the end sounds as the end itself: the modulated render reads the
// held value sample by sample, the other keeps its block value, and the two forms agree.
TEST (MagnetModulationRange, SteadyPushPastTheKnobsEndSoundsAsTheEnd)
{
    constexpr float tolerance = 1.0e-5f;
    struct Push
    {
        const char* target;
        float end;
        float macro;
    };
    for (const Push& push : { Push { "magShape0", -1.0f, -1.0f }, Push { "magCenter", 1.0f, 1.0f } })
    {
        // Each render on a processor of its own, so that both notes start from the same state.
        auto renderOnce = [&push] (bool pushed)
        {
            Rig rig (none);
            auto& p = rig.p;
            auto* knob = p.apvts.getParameter (push.target);
            std::vector<float> samples;
            rig.render ([&]
            {
                knob->setValueNotifyingHost (knob->convertTo0to1 (push.end));
                if (pushed)
                {
                    setPlain (p, "macro1", push.macro);
                    p.router.addMapping (macro, ParamCache::slotForId (push.target), 1.0f);
                }
            }, &samples);
            return samples;
        };
        const auto atEnd = renderOnce (false);
        const auto pushed = renderOnce (true);

        ASSERT_EQ (atEnd.size(), pushed.size());
        float peak = 0.0f, worst = 0.0f;
        for (size_t i = 0; i < atEnd.size(); ++i)
        {
            peak = std::max (peak, std::abs (atEnd[i]));
            worst = std::max (worst, std::abs (pushed[i] - atEnd[i]));
        }
        EXPECT_GT (peak, 0.1f) << push.target;
        EXPECT_LE (worst, tolerance * peak) << push.target << ": differs by " << worst << " from the end's render, peak "
                                            << peak;
    }
}

} // namespace MagnetModulationRangeTests
