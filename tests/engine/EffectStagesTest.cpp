#include <gtest/gtest.h>
#include "EngineFixture.h"
#include "engine/Chorus.h"
#include "engine/Filter.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace EffectStagesTests
{

namespace
{

constexpr double rate = 44100.0;
constexpr int blockSize = 512;

std::vector<float> noise (int length, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-0.9f, 0.9f);
    std::vector<float> v ((size_t) length);
    for (auto& x : v)
        x = dist (gen);
    return v;
}

// One stage of the processor's chain, alone in the order and switched on.
class EffectStages : public ::testing::Test
{
protected:
    void use (char letter)
    {
        const char codes[] = { letter };
        chain().setOrder (codes, 1);
        switch (letter)
        {
            case 'C': chain().chorusOn = true; break;
            case 'F': chain().extraFilterOn = true; break;
            case '3': chain().tanhCompOn = true; break;
            case 'G': chain().mainVolOn = true; break;
            case 'R': chain().reverbOn = true; break;
            default: break;
        }
    }

    // Runs left and right through the chain in blocks of blockSize (the last one shorter).
    void run (std::vector<float>& left, std::vector<float>& right, int block = blockSize)
    {
        for (size_t start = 0; start < left.size(); start += (size_t) block)
        {
            const int n = (int) std::min<size_t> ((size_t) block, left.size() - start);
            float* channels[] = { left.data() + start, right.data() + start };
            juce::AudioBuffer<float> view (channels, 2, n);
            chain().process (view);
        }
    }

    std::vector<float> runLeft (std::vector<float> left, int block = blockSize)
    {
        auto right = left;
        run (left, right, block);
        return left;
    }

    EffectsChain& chain() { return engine.processor->effectsChain; }

    EngineFixture engine { rate, blockSize };
};

//==============================================================================
// The extra filter rebuilt from its parts: the main filter and, with a vowel, the three
// band-pass formants of one vowel row summed through tanh.
struct ExtraFilterReference
{
    float cutoffKnob = 0.5f, resoKnob = 0.0f, drive = 0.0f, morph = 0.0f, slopeKnob = 0.5f;
    const VowelTables::Formants* vowel = nullptr;
    float vowelWeight = 1.0f;

    std::vector<float> run (const std::vector<float>& x) const
    {
        const float slope = 24.0f * slopeKnob;
        Filter main;
        main.setSampleRate (rate);
        main.setQAndSlope (150.0 * resoKnob * resoKnob * 0.245 + 0.5, std::clamp (slope, 0.5f, 24.0f));
        Filter::Params p;
        p.cutoff = 20.0f * std::pow (1000.0f, cutoffKnob);
        p.drive = drive;
        p.morph = morph;

        std::array<Filter, 3> formants;
        for (auto& f : formants)
        {
            f.setSampleRate (rate);
            f.setQAndSlope (3.3333333 * slope * 0.245 + 0.5, std::clamp (slope, 0.5f, 24.0f));
        }

        std::vector<float> y (x.size());
        for (size_t i = 0; i < x.size(); ++i)
        {
            float v = main.process (x[i], p);
            if (vowel != nullptr)
            {
                float sum = 0.0f;
                const float hz[] = { vowel->f1, vowel->f2, vowel->f3 };
                for (int k = 0; k < 3; ++k)
                {
                    Filter::Params fp;
                    fp.cutoff = hz[k];
                    fp.morph = 0.5f;
                    sum += formants[(size_t) k].process (v, fp);
                }
                v = vowelWeight * std::tanh (0.5f * sum) + (1.0f - vowelWeight) * v;
            }
            y[i] = v;
        }
        return y;
    }
};

void expectNear (const std::vector<float>& actual, const std::vector<float>& expected, float tolerance,
                 const std::string& what)
{
    ASSERT_EQ (actual.size(), expected.size());
    float worst = 0.0f;
    size_t at = 0;
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::abs (actual[i] - expected[i]) > worst)
        {
            worst = std::abs (actual[i] - expected[i]);
            at = i;
        }
    EXPECT_LE (worst, tolerance) << what << ": worst at sample " << at;
}

} // namespace

//==============================================================================
TEST (Chorus, FullAmountWithoutModulationIsHalfTheDryPlusTheTapAt3Point5Ms)
{
    Chorus chorus;
    chorus.prepare (rate);
    std::vector<float> left (400, 0.0f), right (400, 0.0f);
    left[0] = right[0] = 1.0f;
    chorus.process (left.data(), right.data(), 400, { 1.0f, 0.0f, 0.3f, 0.0f });

    // 154.35 samples: the tap is split between samples 154 and 155.
    EXPECT_FLOAT_EQ (left[0], 0.5f);
    EXPECT_NEAR (left[154], 0.65f, 1.0e-5f);
    EXPECT_NEAR (left[155], 0.35f, 1.0e-5f);
    EXPECT_EQ (right, left);
    for (int i : { 1, 100, 153, 156, 399 })
        EXPECT_EQ (left[(size_t) i], 0.0f) << i;
}

TEST (Chorus, At192kHzTheModulatedTapStaysWithinItsWindow)
{
    Chorus chorus;
    chorus.prepare (192000.0);
    const int n = 20000;
    std::vector<float> left ((size_t) n, 0.0f), right ((size_t) n, 0.0f);

    // Impulses every 1000 samples meet the oscillator at many phases.
    for (int i = 0; i < n; i += 1000)
        left[(size_t) i] = right[(size_t) i] = 1.0f;
    const auto input = left;
    chorus.process (left.data(), right.data(), n, { 1.0f, 1.0f, 1.0f, 0.0f });

    // 672 samples of base delay, 288 of modulation either way.
    for (int i = 0; i < n; ++i)
    {
        const int sinceImpulse = i % 1000;
        const bool inWindow = sinceImpulse >= 384 && sinceImpulse <= 961;
        const float tap = left[(size_t) i] - 0.5f * input[(size_t) i];
        if (! inWindow)
            ASSERT_EQ (tap, 0.0f) << i;
    }
    double wet = 0.0;
    for (int i = 0; i < n; ++i)
        wet += left[(size_t) i] - 0.5f * input[(size_t) i];
    EXPECT_NEAR (wet, 20.0, 0.3);   // each impulse's tap, whole but for the sweep across it
}

TEST (Chorus, RateAndDetuneModulatedPastTheirKnobsKeepTheTapsBehindTheWritePosition)
{
    // At 48 kHz the taps sit 168 samples back, swung by up to 72 per unit of detune. A rate below
    // zero once let the phase fall without end, and a detune past 2.33 swung a tap past the write
    // position: either way copies came from anywhere in the 85 ms line. Now the taps stay within
    // their window, and a detune that would pass the write position holds at it.
    struct Case
    {
        float rate, detune;
        int earliest, latest;   // samples after an impulse where its copy may land
    };
    const Case cases[] = {
        { -0.7f, 1.0f, 96, 241 }, { -5.0f, 1.0f, 96, 241 }, { 3.0f, 1.0f, 96, 241 }, { 0.3f, 4.0f, 0, 337 },
    };
    constexpr int spacing = 1000, length = 2 * 48000;
    for (const auto& c : cases)
    {
        Chorus chorus;
        chorus.prepare (48000.0);
        std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
        for (int i = 0; i < length; i += spacing)
            left[(size_t) i] = right[(size_t) i] = 1.0f;
        const auto input = left;
        chorus.process (left.data(), right.data(), length, { 1.0f, c.detune, c.rate, 0.0f });

        for (const auto* side : { &left, &right })
            for (int i = 0; i < length; ++i)
            {
                const int sinceImpulse = i % spacing;
                const float tap = (*side)[(size_t) i] - 0.5f * input[(size_t) i];
                if (sinceImpulse < c.earliest || sinceImpulse > c.latest)
                    ASSERT_EQ (tap, 0.0f) << "rate " << c.rate << " detune " << c.detune << " sample " << i;
            }
    }
}

TEST (Chorus, ToneFilterChorusesOnlyItsBand)
{
    struct Case
    {
        float filter, hz;
        bool passesDry;
    };
    const Case cases[] = {
        { 1.0f, 200.0f, true },      // 12 kHz high-pass: a low tone is not chorused
        { -1.0f, 8000.0f, true },    // 100 Hz low-pass: a high tone is not chorused
        { 0.0f, 200.0f, false },
        { 1.0f, 15000.0f, false },
    };
    EXPECT_NEAR (Chorus::toneCutoff (1.0f), 12000.0f, 0.1f);
    EXPECT_NEAR (Chorus::toneCutoff (-1.0f), 100.0f, 0.01f);

    for (const auto& c : cases)
    {
        Chorus chorus;
        chorus.prepare (rate);
        const int n = 8000;
        std::vector<float> left ((size_t) n), right ((size_t) n);
        for (int i = 0; i < n; ++i)
            left[(size_t) i] = right[(size_t) i] = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * c.hz * i / rate);
        const auto input = left;
        chorus.process (left.data(), right.data(), n, { 1.0f, 0.5f, 0.5f, c.filter });

        float worst = 0.0f;
        for (int i = n / 2; i < n; ++i)
            worst = std::max (worst, std::abs (left[(size_t) i] - input[(size_t) i]));
        if (c.passesDry)
            EXPECT_LT (worst, 0.005f) << c.filter << " at " << c.hz;
        else
            EXPECT_GT (worst, 0.05f) << c.filter << " at " << c.hz;
    }
}

TEST_F (EffectStages, ChorusBelowItsThresholdLeavesTheSignalUntouched)
{
    use ('C');
    engine.setParam ("chorusAmt", 0.0005f);
    const auto input = noise (2000, 1);
    EXPECT_EQ (runLeft (input), input);
}

//==============================================================================
TEST_F (EffectStages, SaturatorAveragesTheCurveAtTheSampleAndHalfWayToTheNext)
{
    use ('3');
    const auto input = noise (1500, 2);

    struct Case
    {
        float drive, mix;
        int block;
    };
    const Case cases[] = { { 0.0f, 1.0f, 512 }, { 1.0f, 0.5f, 512 }, { 0.3f, 1.0f, 1 }, { 0.7f, 0.0f, 100 } };

    for (const auto& c : cases)
    {
        engine.setParam ("tanhDrive", c.drive);
        engine.setParam ("tanhMix", c.mix);
        const auto out = runLeft (input, c.block);

        const float k = 1.0f + 4.0f * c.drive;
        std::vector<float> expected (input.size());
        for (size_t i = 0; i < input.size(); ++i)
        {
            const bool lastOfBlock = (i + 1) % (size_t) c.block == 0 || i + 1 == input.size();
            const float x = input[i], next = lastOfBlock ? x : input[i + 1];
            const float y = 0.5f * (std::tanh (k * x) + std::tanh (k * 0.5f * (x + next)));
            expected[i] = x * (1.0f - c.mix) + y * c.mix;
        }
        expectNear (out, expected, 2.0e-6f, "drive " + std::to_string (c.drive) + " block " + std::to_string (c.block));
    }
}

TEST_F (EffectStages, MainVolumeSpansSilenceToDoubleAmplitude)
{
    use ('G');
    const auto input = noise (700, 3);
    for (const float vol : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        engine.setParam ("mainVol", vol);
        ASSERT_EQ (engine.raw ("mainVol"), vol);
        const auto out = runLeft (input);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (out[i], input[i] * 2.0f * vol) << "mainVol " << vol << " sample " << i;
    }
}

//==============================================================================
TEST_F (EffectStages, ExtraFilterMatchesItsMainFilterAndVowelFormants)
{
    use ('F');
    engine.setParam ("efCutoff", 0.5f);          // 632 Hz
    engine.setParam ("efReso", 0.4f);
    engine.setParam ("efDrive", 6.0f);
    engine.setParam ("efMorph", 0.3f);
    engine.setParam ("efSlope", 0.75f);          // 18 dB per octave: stage 2 blended in at one half
    engine.setParam ("efDryWet", 1.0f);
    engine.setParam ("efFormantShift", 0.5f);    // the formants as the table gives them
    engine.processor->flags.vowelSet = 0;
    engine.processor->flags.vowelContrast = true;

    ExtraFilterReference reference { engine.raw ("efCutoff"), engine.raw ("efReso"), engine.raw ("efDrive"),
                                     engine.raw ("efMorph"), engine.raw ("efSlope") };
    const auto input = noise (3000, 4);

    // Vowel 0 and its entry idle: the formants stay out.
    engine.setParam ("efVowel", 0.0f);
    expectNear (runLeft (input), reference.run (input), 1.0e-6f, "no vowel");

    // Vowel 1, Classic set with contrast: the order's last row, 350 / 2700 / 2900 Hz, at full weight.
    const VowelTables::Formants lastClassic { 350.0f, 2700.0f, 2900.0f };
    reference.vowel = &lastClassic;
    engine.setParam ("efVowel", 1.0f);
    chain().reset();
    expectNear (runLeft (input), reference.run (input), 1.0e-4f, "vowel 1");

    // Vowel 0.025 sits half-way into the fade: half formants, half plain filter, at a
    // position between rows 4 and 0 of the contrast order.
    const auto set = VowelTables::vowelSet (0, true);
    const auto at = VowelTables::formantsAt (set, 0.025f, {});
    reference.vowel = &at;
    reference.vowelWeight = 0.5f;
    engine.setParam ("efVowel", 0.025f);
    chain().reset();
    expectNear (runLeft (input), reference.run (input), 1.0e-4f, "vowel 0.025");
}

TEST_F (EffectStages, ExtraFilterDryWetZeroPassesTheInputWhileTheFiltersRun)
{
    use ('F');
    engine.setParam ("efCutoff", 0.3f);
    engine.setParam ("efDryWet", 0.0f);
    const auto first = noise (1024, 5), second = noise (1024, 6);
    EXPECT_EQ (runLeft (first), first);

    // Wet again: the filter continues from the state the dry block left.
    engine.setParam ("efDryWet", 1.0f);
    ExtraFilterReference reference { engine.raw ("efCutoff") };
    auto both = first;
    both.insert (both.end(), second.begin(), second.end());
    const auto expected = reference.run (both);
    expectNear (runLeft (second), std::vector<float> (expected.begin() + 1024, expected.end()), 1.0e-6f, "second block");
}

//==============================================================================
// A parameter that a modulation source moves is followed sample by sample; with a
// steady source the stage must sound exactly as with the same value set directly.
TEST_F (EffectStages, ModulatedParametersGiveTheSameResultAsTheirValueSetDirectly)
{
    struct Case
    {
        char letter;
        const char* id;
        float value;
    };
    const Case cases[] = {
        { 'C', "chorusAmt", 0.8f }, { 'C', "chorusDetune", 0.6f }, { 'F', "efCutoff", 0.45f },
        { 'F', "efVowel", 0.6f },   { '3', "tanhDrive", 0.7f },    { 'G', "mainVol", 0.9f },
        { 'R', "reverbSize", 0.8f },
    };
    constexpr int source = 2;            // LFO 1's row, steady while the block loop does not run
    constexpr float sourceValue = 0.5f, amount = 0.5f;

    engine.setParam ("chorusAmt", 0.5f);
    engine.setParam ("reverbMix", 0.5f);
    const auto input = noise (6000, 7);   // longer than the reverb's shortest line

    for (const auto& c : cases)
    {
        use (c.letter);
        auto* parameter = engine.apvts().getParameter (c.id);
        const auto range = parameter->getNormalisableRange();
        const int slot = ParamCache::slotForId (c.id);

        // A reset jumps the reverb's pre-delay to the value of the last block: one short
        // block first, so that both runs start from the same place.
        auto freshStart = [this] { runLeft (std::vector<float> (64, 0.0f)); chain().reset(); };

        engine.setParam (c.id, c.value);
        freshStart();
        const auto direct = runLeft (input);

        // The same value as a lower knob plus a quarter of the range from the source.
        freshStart();
        engine.setRaw (c.id, c.value - 0.25f * (range.end - range.start));
        engine.fillSource (source, sourceValue);
        ASSERT_TRUE (engine.router().addMapping (source, slot, amount));
        const auto modulated = runLeft (input);
        EXPECT_TRUE (engine.entry (c.id).active) << c.id;
        engine.router().clearAllMappings();

        expectNear (modulated, direct, 2.0e-5f, c.id);
        engine.setParam (c.id, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }
}

} // namespace EffectStagesTests
