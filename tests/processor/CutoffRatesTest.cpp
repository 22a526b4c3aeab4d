#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "TempHome.h"
#include "support/Parameters.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace CutoffRatesTests
{

// Every filter that the instrument runs, set to the ends of its cutoff range and to the highest
// cutoff its control reaches, at every rate from 22.05 to 192 kHz: a filter asked for a cutoff at
// or above half the rate must hold it below, so the output stays finite and as loud as a healthy
// patch plays with the limiter off. The reverb and the delay run theirs in feedback loops at their
// largest gain, where an unstable filter grows without end; the voice filter, the pre-filter and
// the extra filter run on every note, at full resonance.
namespace
{
constexpr int blockSize = 512;
constexpr double noteSeconds = 1.0, tailSeconds = 1.0;
// A chord at full velocity through any of these patches peaks below 4; well below this bound.
constexpr float peakBound = 8.0f;
// Just past the knob's dead zone on either side: the highest low-pass and the lowest high-pass.
constexpr float nearCentre = 0.0015f;

using Settings = std::vector<std::pair<const char*, float>>;

struct Case
{
    const char* name;
    Settings settings;
};

const std::vector<double>& rates()
{
    static const std::vector<double> r { 22050.0, 32000.0, 44100.0, 96000.0, 192000.0 };
    return r;
}

Settings reverb (float damping, bool broken = false)
{
    return { { "reverbEnabled", 1.0f }, { "reverbMix", 1.0f }, { "reverbSize", 1.0f },
             { "reverbDamping", damping }, { "reverbBroken", broken ? 1.0f : 0.0f } };
}

// The delay's line limit keeps even a runaway filter within the bound here; the delay's own
// tests hear what it does to the echoes.
Settings delay (float filter)
{
    return { { "delayEnabled", 1.0f }, { "delayMix", 1.0f }, { "delayFeedback", 0.95f }, { "delayFilter", filter } };
}

Settings voiceFilter (float cutoff, float morph)
{
    return { { "filterCutoff", cutoff }, { "filterMorph", morph }, { "filterReso", 1.0f } };
}

Settings preFilter (float cutoff)
{
    return { { "pfCutoff", cutoff }, { "pfReso", 1.0f } };
}

Settings extraFilter (float cutoff, float morph)
{
    return { { "efEnabled", 1.0f }, { "efCutoff", cutoff }, { "efMorph", morph }, { "efReso", 1.0f } };
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> c {
        { "reverb damping -1", reverb (-1.0f) },
        { "reverb damping highest low-pass", reverb (-nearCentre) },
        { "reverb damping lowest high-pass", reverb (nearCentre) },
        { "reverb damping +1", reverb (1.0f) },
        { "broken reverb highest low-pass", reverb (-nearCentre, true) },
        { "broken reverb damping +1", reverb (1.0f, true) },
        { "delay filter -1", delay (-1.0f) },
        { "delay filter highest low-pass", delay (-nearCentre) },
        { "delay filter lowest high-pass", delay (nearCentre) },
        { "delay filter +1", delay (1.0f) },
        { "voice low-pass closed", voiceFilter (0.0f, 0.0f) },
        { "voice low-pass open", voiceFilter (1.0f, 0.0f) },
        { "voice high-pass closed", voiceFilter (0.0f, 1.0f) },
        { "voice high-pass open", voiceFilter (1.0f, 1.0f) },
        { "pre-filter -1", preFilter (-1.0f) },
        { "pre-filter +1", preFilter (1.0f) },
        { "extra low-pass open", extraFilter (1.0f, 0.0f) },
        { "extra high-pass open", extraFilter (1.0f, 1.0f) },
    };
    return c;
}

struct Heard
{
    float peak = 0.0f;
    long nonFinite = 0;
    int guardedBlocks = 0;   // blocks the output guard silenced
};

// A saw chord held for a second, then its tail, with the limiter off.
Heard play (double rate, const Settings& settings)
{
    TempHome home;
    ZelnProcessor p;
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    testsupport::setPlain (p, "oscShape", 3.0f);   // saw
    testsupport::setPlain (p, "brickwallLimiter", 0.0f);
    for (const auto& [id, value] : settings)
        testsupport::setPlain (p, id, value);

    constexpr std::array<int, 3> chord { 36, 60, 79 };
    const int noteBlocks = (int) (noteSeconds * rate) / blockSize;
    const int totalBlocks = (int) ((noteSeconds + tailSeconds) * rate) / blockSize;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    Heard h;
    for (int b = 0; b < totalBlocks; ++b)
    {
        midi.clear();
        for (int note : chord)
        {
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
            if (b == noteBlocks)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        }
        buffer.clear();
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float v = buffer.getSample (ch, i);
                if (std::isfinite (v))
                    h.peak = std::max (h.peak, std::abs (v));
                else
                    ++h.nonFinite;
            }
    }
    h.guardedBlocks = p.nonFiniteBlocks.load();
    p.releaseResources();
    return h;
}
} // namespace

class CutoffRates : public ::testing::TestWithParam<double>
{
};

TEST_P (CutoffRates, EveryFilterAtItsCutoffEndsStaysFiniteAndBounded)
{
    const double rate = GetParam();
    for (const auto& c : cases())
    {
        const auto h = play (rate, c.settings);
        std::cout << "  " << rate << " Hz, " << c.name << ": peak " << h.peak << ", guarded blocks " << h.guardedBlocks
                  << std::endl;
        EXPECT_EQ (h.nonFinite, 0) << c.name << " at " << rate << " Hz";
        EXPECT_EQ (h.guardedBlocks, 0) << c.name << " at " << rate << " Hz: the output guard silenced blocks";
        EXPECT_LT (h.peak, peakBound) << c.name << " at " << rate << " Hz";
        EXPECT_GT (h.peak, 0.0f) << c.name << " at " << rate << " Hz: nothing was heard";
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, CutoffRates, ::testing::ValuesIn (rates()),
                          [] (const ::testing::TestParamInfo<double>& info)
                          { return std::to_string ((int) info.param) + "Hz"; });

} // namespace CutoffRatesTests
