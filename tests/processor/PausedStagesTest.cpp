#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "TempHome.h"
#include "engine/BufferOscillator.h"
#include "engine/EngineConstants.h"
#include "support/Parameters.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace PausedStagesTests
{

// A stage that pauses and comes back, through the processor as a host drives it: a chord, then
// a master effect's switch, or the mix of an effect or a voice stage, taken down and put back by
// parameter. A stage switched back on starts from rest, so nothing of what it held before is
// heard; a mix put back hears what the stage would hold had the mix never left, as it ran on.
namespace
{
using testsupport::setPlain;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr float inaudible = 1.0e-3f;   // -60 dBFS
const std::vector<int> chord { 48, 52, 55, 60 };

int blockAt (double seconds) { return (int) std::lround (seconds * rate / blockSize); }

struct Setting
{
    const char* id;
    float plain;
};

// One pause: the patch, how long the chord is held, and the parameter taken to a value and
// back at two times.
struct PauseCase
{
    const char* name;
    std::vector<Setting> patch;
    double noteSeconds;
    const char* pausedBy;    // the stage's switch or its mix
    double pauseAt, returnAt;
};

// The delay and the reverb at the default gain, paused after a short chord; the chorus and the
// resonant extra filter at a lower gain, paused within a longer one.
const std::vector<Setting> delayPatch { { "delayEnabled", 1 }, { "delayMix", 1 }, { "delayFeedback", 0.5f } };
const std::vector<Setting> clampedDelayPatch { { "delayEnabled", 1 }, { "delayMix", 1 }, { "delayFeedback", 0.5f },
                                               { "delayFbMode", 1 } };
const std::vector<Setting> largeReverbPatch { { "reverbEnabled", 1 }, { "reverbMix", 1 }, { "reverbSize", 1 } };
const std::vector<Setting> reverbPatch { { "reverbEnabled", 1 }, { "reverbMix", 1 }, { "reverbSize", 0.5f } };
const std::vector<Setting> chorusPatch { { "gain", 0.2f }, { "chorusEnabled", 1 }, { "chorusAmt", 1 } };
const std::vector<Setting> filterPatch { { "gain", 0.2f }, { "efEnabled", 1 }, { "efCutoff", 0.4f }, { "efReso", 0.95f } };
// The voice stages with a mix, as resonant, paused within a held chord.
const std::vector<Setting> voiceFilterPatch { { "gain", 0.2f }, { "filterCutoff", 0.4f }, { "filterReso", 0.95f } };
const std::vector<Setting> lowPassPreFilterPatch { { "gain", 0.2f }, { "pfCutoff", -0.5f }, { "pfReso", 0.95f } };
const std::vector<Setting> highPassPreFilterPatch { { "gain", 0.2f }, { "pfCutoff", 0.5f }, { "pfReso", 0.95f } };

// Each stage switched off during or after the chord and back on into the silence after it. Left
// on, the large reverb would still ring then.
const std::vector<PauseCase> switchCases {
    { "delay", delayPatch, 0.2, "delayEnabled", 0.5, 2.5 },
    { "reverb", largeReverbPatch, 0.2, "reverbEnabled", 0.5, 2.5 },
    { "chorus", chorusPatch, 0.5, "chorusEnabled", 0.3, 2.0 },
    { "extra filter", filterPatch, 0.5, "efEnabled", 0.3, 2.0 },
};

// Each mix taken to 0 and back: into the silence after the chord, and where the stage still
// sounds when the mix returns.
const std::vector<PauseCase> mixCases {
    { "delay", delayPatch, 0.2, "delayMix", 0.5, 2.5 },
    { "delay, clamped", clampedDelayPatch, 0.2, "delayMix", 0.5, 2.5 },
    { "reverb", reverbPatch, 0.2, "reverbMix", 0.5, 2.5 },
    { "large reverb", largeReverbPatch, 0.2, "reverbMix", 0.5, 2.5 },
    { "chorus", chorusPatch, 0.5, "chorusAmt", 0.3, 2.0 },
    { "chorus within the chord", chorusPatch, 0.5, "chorusAmt", 0.2, 0.35 },
    { "extra filter", filterPatch, 0.5, "efDryWet", 0.3, 2.0 },
    { "voice filter", voiceFilterPatch, 2.0, "filterDryWet", 0.3, 1.0 },
    { "pre-filter, low-pass", lowPassPreFilterPatch, 2.0, "pfDryWet", 0.3, 1.0 },
    { "pre-filter, high-pass", highPassPreFilterPatch, 2.0, "pfDryWet", 0.3, 1.0 },
};

// Both channels of every block, left then right, with the chord held for noteSeconds and a
// hook before each block for what the host changes.
std::vector<float> render (const std::vector<Setting>& patch, double noteSeconds, double seconds,
                           const std::function<void (ZelnProcessor&, int)>& beforeBlock)
{
    TempHome home;
    auto p = std::make_unique<ZelnProcessor>();
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    setPlain (*p, "brickwallLimiter", 0.0f);
    setPlain (*p, "oscShape", (float) BufferOscillator::saw);
    for (const auto& s : patch)
        setPlain (*p, s.id, s.plain);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int b = 0; b < blockAt (seconds); ++b)
    {
        beforeBlock (*p, b);
        midi.clear();
        for (int note : chord)
        {
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (b == blockAt (noteSeconds))
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        }
        p->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
    }
    return out;
}

// A second past the return: the paused parameter goes to pausedValue at pauseAt and back to
// its patch value at returnAt.
std::vector<float> render (const PauseCase& c, float pausedValue)
{
    float patchValue = 0.0f;
    return render (c.patch, c.noteSeconds, c.returnAt + 1.0, [&] (ZelnProcessor& p, int block)
    {
        auto* paused = p.apvts.getParameter (c.pausedBy);
        if (block == blockAt (c.pauseAt))
        {
            patchValue = paused->getValue();
            setPlain (p, c.pausedBy, pausedValue);
        }
        if (block == blockAt (c.returnAt))
            paused->setValueNotifyingHost (patchValue);
    });
}

size_t sampleAt (double seconds) { return (size_t) (2 * blockAt (seconds) * blockSize); }

float peakFrom (const std::vector<float>& samples, size_t from)
{
    float peak = 0.0f;
    for (size_t i = from; i < samples.size(); ++i)
        peak = std::max (peak, std::abs (samples[i]));
    return peak;
}

float largestDifferenceFrom (const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    float largest = 0.0f;
    for (size_t i = from; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}
} // namespace

// The input is silent when the switch returns: whatever is heard is from before the pause.
TEST (PausedStages, AStageSwitchedBackOnHearsNothingFromBeforeThePause)
{
    for (const auto& c : switchCases)
    {
        const auto out = render (c, 0.0f);
        const float heard = peakFrom (out, sampleAt (c.returnAt));
        EXPECT_LE (heard, inaudible) << c.name << " heard at " << heard << " after its switch returned";
    }
}

// While the freeze is on the effects do not run, and once it is off they start from rest: the
// echoes of a chord from before the freeze do not come back after it. Before, 0.99 did.
TEST (PausedStages, TheEffectsAfterAFreezeHearNothingFromBeforeIt)
{
    constexpr double freezeAt = 0.5, thawAt = 2.5;
    const auto out = render (delayPatch, 0.2, thawAt + 1.0, [] (ZelnProcessor& p, int block)
    {
        if (block == blockAt (freezeAt) || block == blockAt (thawAt))
            p.effectsChain.getFreeze().active = block == blockAt (freezeAt);
    });
    EXPECT_GT (peakFrom (out, sampleAt (0.3)), 0.1f);
    EXPECT_LE (peakFrom (out, sampleAt (thawAt)), inaudible);
}

// The reference takes the same mix down only to where the stage runs in any case: it never
// stops. The two differ after the return only by what the output's DC blocker still holds of
// the little that was heard differently meanwhile, and not at all once it has let that go.
TEST (PausedStages, AMixPutBackHearsTheStageAsIfItNeverStopped)
{
    constexpr float runningMix = 2.0f * offThreshold;
    constexpr double blockerForgets = 0.2;    // the DC blocker's 30 ms time constant, and more
    constexpr float alike = 1.0e-6f;          // -120 dBFS
    for (const auto& c : mixCases)
    {
        const auto paused = render (c, 0.0f);
        const auto uninterrupted = render (c, runningMix);
        const size_t from = sampleAt (c.returnAt);
        const float difference = largestDifferenceFrom (uninterrupted, paused, from);
        EXPECT_LE (difference, inaudible) << c.name << ": " << peakFrom (paused, from) << " heard after the mix "
                                          << "returned, " << peakFrom (uninterrupted, from) << " without a pause";
        EXPECT_LE (largestDifferenceFrom (uninterrupted, paused, sampleAt (c.returnAt + blockerForgets)), alike)
            << c.name;
    }
}

// Every stage with a mix hears it from the threshold on and never when it is not a number
// (which a host may send): an unheard mix leaves the output exactly as a mix of 0 does, a heard
// one does not. Before, a mix that was not a number silenced the delay and the voice filter,
// and the chorus did not hear its amount at the threshold.
TEST (PausedStages, EveryStageHearsItsMixFromTheThresholdOnAndNeverOneThatIsNotANumber)
{
    struct Edge
    {
        const char* name;
        float mix;
        bool heard;
    };
    const Edge edges[] {
        { "at the threshold", offThreshold, true },
        { "just below it", std::nextafter (offThreshold, 0.0f), false },
        { "not a number", std::numeric_limits<float>::quiet_NaN(), false },
    };
    const std::vector<PauseCase> stages {
        { "delay", delayPatch, 0.2, "delayMix", 0.1, 0.6 },
        { "reverb", reverbPatch, 0.2, "reverbMix", 0.1, 0.6 },
        { "chorus", chorusPatch, 0.5, "chorusAmt", 0.1, 0.6 },
        { "voice filter", voiceFilterPatch, 0.5, "filterDryWet", 0.1, 0.6 },
        { "pre-filter", lowPassPreFilterPatch, 0.5, "pfDryWet", 0.1, 0.6 },
    };
    for (const auto& c : stages)
    {
        const auto unheard = render (c, 0.0f);
        ASSERT_GT (peakFrom (unheard, 0), 0.01f) << c.name;
        for (const auto& e : edges)
        {
            const auto out = render (c, e.mix);
            const float difference = largestDifferenceFrom (unheard, out, 0);
            EXPECT_EQ (difference > 0.0f, e.heard) << c.name << ", " << e.name << ": " << difference << " from a mix of 0, "
                                                   << peakFrom (out, sampleAt (c.pauseAt)) << " heard";
        }
    }
}

// A module moved in the rack ran in the block before: it goes on as it was. The main volume
// at its default passes the signal exactly, so the move itself changes no sample.
TEST (PausedStages, AStageMovedInTheRackGoesOn)
{
    auto patch = delayPatch;
    patch.push_back ({ "mainVolEnabled", 1 });
    auto rackAt = [] (double moveAt)
    {
        return [moveAt] (ZelnProcessor& p, int block)
        {
            if (block == 0)
                p.setRackSound (RackSound::fromText ("D,G", "0,0"));
            if (block == blockAt (moveAt))
                p.setRackSound (RackSound::fromText ("G,D", "0,0"));
        };
    };
    const auto moved = render (patch, 0.2, 1.5, rackAt (0.5));
    const auto unmoved = render (patch, 0.2, 1.5, rackAt (2.0));
    EXPECT_GT (peakFrom (moved, sampleAt (0.5)), 0.1f);
    EXPECT_EQ (largestDifferenceFrom (unmoved, moved, 0), 0.0f);
}

} // namespace PausedStagesTests
