#include "engine/MagnetEngineFixture.h"
#include "engine/SynthVoice.h"
#include "engine/VoiceFixture.h"
#include "engine/VoiceSteps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

namespace MagnetStereoTests
{

// The magnet engine's stereo pair: groups to the sides, position pan, detuned heads,
// negative-knob FM and the inline octave voices.
namespace
{
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

class MagnetStereo : public MagnetEngineTest
{
protected:
    struct Pair
    {
        std::vector<float> left, right;
    };

    MagnetStereo()
    {
        oscillator.fillShape (BufferOscillator::sine);
        for (auto& m : fixture.magnets())
            m.exists = false;
    }

    std::unique_ptr<MagnetEngine> freshEngine()
    {
        auto e = std::make_unique<MagnetEngine>();
        e->bind (engine->getBindings());
        e->prepare (sampleRate, 512);
        e->setFrequency (engine->getFrequency());
        e->noteOn (1.0f);
        return e;
    }

    // Blocks of a sine at the engine's frequency through processStereo, continuing the phase.
    Pair render (MagnetEngine& e, int blocks = 1, int n = 512)
    {
        const double inc = (double) e.getFrequency() / sampleRate;
        Pair out;
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<float> left ((size_t) n), right ((size_t) n);
            for (int i = 0; i < n; ++i)
                left[(size_t) i] = (float) std::sin (twoPi * (phase + i * inc));
            const double last = phase + (n - 1) * inc;
            oscillator.phase = last - std::floor (last);
            e.processStereo (left.data(), right.data(), n);
            out.left.insert (out.left.end(), left.begin(), left.end());
            out.right.insert (out.right.end(), right.begin(), right.end());
            phase = oscillator.phase + inc;
        }
        return out;
    }

    // The same block through the plain mono path.
    std::vector<float> renderMono (MagnetEngine& e, double firstPhase, int n = 512)
    {
        std::vector<float> block ((size_t) n);
        const double inc = (double) e.getFrequency() / sampleRate;
        for (int i = 0; i < n; ++i)
            block[(size_t) i] = (float) std::sin (twoPi * (firstPhase + i * inc));
        processFrom (firstPhase, block);
        return block;
    }

    double phase = 0.0;
};

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}
} // namespace

TEST_F (MagnetStereo, GroupsGoToTheirSidesWithPan12AsTheWidth)
{
    // Magnet 0 pulls the crest to 0, magnet 1 the trough; their regions do not overlap.
    place (0, 0.25f, 0.0f);
    place (1, 0.75f, 0.0f);
    magnet (0).exists = false;
    const auto onlySecond = renderMono (*engine, 0.0);
    magnet (0).exists = true;
    magnet (1).exists = false;
    const auto onlyFirst = renderMono (*freshEngine(), 0.0);
    ASSERT_GT (largestDifference (onlyFirst, onlySecond), 0.5f);

    magnet (0).exists = magnet (1).exists = true;
    magnet (0).group = 0;
    magnet (1).group = 1;
    for (float pan : { 1.0f, 0.5f, 0.0f, -1.0f })
    {
        fixture.setRaw ("pan12", pan);
        auto e = freshEngine();
        phase = 0.0;
        const auto out = render (*e);
        ASSERT_TRUE (e->hasGroups());

        // 1: the first group left, the second right; 0: both sides the same mix; -1: swapped.
        float worst = 0.0f;
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            const float mid = 0.5f * (onlyFirst[i] + onlySecond[i]);
            const float l = mid + std::abs (pan) * (onlyFirst[i] - mid);
            const float r = mid + std::abs (pan) * (onlySecond[i] - mid);
            worst = std::max ({ worst, std::abs (out.left[i] - (pan < 0.0f ? r : l)),
                                std::abs (out.right[i] - (pan < 0.0f ? l : r)) });
        }
        EXPECT_LT (worst, 1.0e-5f) << pan;

        // No ungrouped magnet: the sub oscillator gets silence to shape.
        EXPECT_EQ (e->getSubReferenceLength(), 512) << pan;
        EXPECT_EQ (*std::max_element (e->getSubReference(), e->getSubReference() + 512), 0.0f) << pan;
    }
}

TEST_F (MagnetStereo, PanOscMovesEachPhaseOfTheCycleAcrossTheImage)
{
    // Without groups, position 0.5 at the cycle's start, 1 at a quarter, 0 at three quarters.
    auto position = [] (double p)
    {
        const double q = 2.0 * (p - std::floor (p));
        const double f = q < 1.0 ? (q < 0.5 ? 2.0 * q : 2.0 - 2.0 * q) : (q - 1.0 < 0.5 ? 2.0 * (q - 1.0) : 4.0 - 2.0 * q);
        return (float) (q < 1.0 ? 0.5 + 0.5 * f : 0.5 - 0.5 * f);
    };
    const double inc = 440.0 / sampleRate;
    for (float pan : { 1.0f, -1.0f })
    {
        fixture.setRaw ("pan12", pan);
        auto e = freshEngine();
        phase = 0.1;
        const auto out = render (*e);
        EXPECT_TRUE (e->pannedByPosition());
        for (int i = 0; i < 512; ++i)
        {
            const double p = 0.1 + i * inc;
            const float dry = (float) std::sin (twoPi * p);
            const float pos = position (p);
            // Towards the right: cos and sin of the position; negative: the far side turns into an inverted copy.
            const float gainLeft = pan > 0.0f ? std::cos (pos * juce::MathConstants<float>::halfPi) : 2.0f * pos - 1.0f;
            const float gainRight = pan > 0.0f ? std::sin (pos * juce::MathConstants<float>::halfPi) : 1.0f - 2.0f * pos;
            ASSERT_NEAR (out.left[(size_t) i], gainLeft * dry, 1.0e-4f) << pan << " at " << i;
            ASSERT_NEAR (out.right[(size_t) i], gainRight * dry, 1.0e-4f) << pan << " at " << i;
        }
    }
}

TEST_F (MagnetStereo, LayerVoicesReadTheirCycleWithTwoDetunedHeads)
{
    // "pan12Detune" 1: 25 cents up on the left and down on the right, except on the base voice.
    fixture.setRaw ("pan12Detune", 1.0f);
    const float up = 440.0f * std::exp2 (25.0f / 1200.0f), down = 440.0f * std::exp2 (-25.0f / 1200.0f);
    for (bool base : { false, true })
    {
        auto e = freshEngine();
        e->baseVoice = base;
        e->anyLayer = ! base;
        phase = 0.0;
        const auto out = render (*e, 40);
        const size_t from = 20 * 512, count = 20 * 512;
        EXPECT_NEAR (VoiceFixture::zeroCrossingHz (out.left, from, count, sampleRate), base ? 440.0f : up, 0.3f) << base;
        EXPECT_NEAR (VoiceFixture::zeroCrossingHz (out.right, from, count, sampleRate), base ? 440.0f : down, 0.3f) << base;
    }
}

TEST_F (MagnetStereo, NegativeOctaveKnobPhaseModulatesTheCycle)
{
    // Depth 0.1 x |panSplit|: a layer voice following a base block of constant 1 runs its cycle
    // faster by 0.05 x 0.5 cycles per sample, so it sounds 1102.5 Hz higher at 44.1 kHz.
    fixture.processor->flags.octNegFM = true;
    fixture.setRaw ("panSplit", -0.5f);
    std::array<float, 512> baseBlock;
    baseBlock.fill (1.0f);

    auto layer = freshEngine();
    layer->anyLayer = true;
    layer->baseBlockLink = baseBlock.data();
    phase = 0.0;
    const auto shifted = render (*layer, 4);
    EXPECT_NEAR (VoiceFixture::zeroCrossingHz (shifted.left, 512, 3 * 512, sampleRate), 440.0f + 1102.5f, 2.0f);

    // The base voice modulates itself, unless a magnet's Action source turns the knob.
    auto self = freshEngine();
    phase = 0.0;
    const auto selfModulated = render (*self);
    fixture.router().addMapping (MagnetEngine::firstActionSource, ParamCache::slotForId ("panSplit"), 0.2f);
    auto assigned = freshEngine();
    phase = 0.0;
    const auto plain = render (*assigned);
    phase = 0.0;
    fixture.processor->flags.octNegFM = false;
    const auto reference = render (*freshEngine());
    EXPECT_GT (largestDifference (selfModulated.left, reference.left), 0.1f);
    EXPECT_EQ (largestDifference (plain.left, reference.left), 0.0f);
}

TEST_F (MagnetStereo, OctaveModeSynthesisesTheGroupsOctavesInline)
{
    // A note started before the 1/2 mode: "oct2Up" 0.5 with a group-1 magnet adds the +2 octave
    // waveform at gain 1.0 (a force-0 magnet leaves the waveform as it is).
    fixture.processor->flags.octaveMode12 = true;
    fixture.setRaw ("oct2Up", 0.5f);
    fixture.setRaw ("magForce1", 0.0f);
    place (1, 0.5f, 0.0f);
    magnet (1).force = 0.5f;           // a stale record value: the knob's value counts
    magnet (1).group = 1;

    auto e = freshEngine();
    phase = 0.2;
    const auto out = render (*e);
    const double inc = 440.0 / sampleRate;
    for (int i = 0; i < 512; ++i)
    {
        const float dry = (float) std::sin (twoPi * (0.2 + i * inc));
        const float fourfold = (float) std::sin (twoPi * 4.0 * inc * i);
        ASSERT_NEAR (out.left[(size_t) i] - dry, fourfold, 1.0e-4f) << i;
        ASSERT_EQ (out.right[(size_t) i], out.left[(size_t) i]) << i;
    }
    EXPECT_FALSE (e->hasGroups()) << "the engine rendered without its grouped magnets";
}

// The heads read the cycle as it stands at their own sample, so that the engine sounds the same
// in sub-blocks of every length; until one whole cycle has gone in, they play the block as it is.
// Before, they read samples of their sub-block still to come: a sine of 261.63 Hz in sub-blocks
// of 37 to 333 samples parted from the same in sub-blocks of 512 by 0.033 to 1.0.
TEST_F (MagnetStereo, TheHeadsSoundTheSameInSubBlocksOfEveryLength)
{
    fixture.setRaw ("pan12Detune", 1.0f);
    setFrequency (261.63f);
    constexpr int total = 40 * 512;
    auto renderIn = [this] (int n)
    {
        auto e = freshEngine();
        e->anyLayer = true;
        phase = 0.0;
        return render (*e, total / n, n);
    };
    const auto whole = renderIn (512);
    for (int n : { 64, 100, 256, 37, 333 })
    {
        const auto cut = renderIn (n);
        EXPECT_LT (largestDifference (cut.left, whole.left), 1.0e-5f) << n;
        EXPECT_LT (largestDifference (cut.right, whole.right), 1.0e-5f) << n;
    }
}

// The negative-knob FM reads the cycle as it stands at its own sample, so that it sounds the same
// in sub-blocks of every length: a voice modulating itself, a layer following a base block, and
// the inline octaves of a note begun before the 1/2 mode. Before, process took the whole sub-block
// into the cycle first and the FM read samples still to come: a sine of 261.63 Hz in sub-blocks of
// 1 to 100 samples parted from the same in sub-blocks of 512 by 1.0, in sub-blocks of 256 and 333
// by 0.033.
TEST_F (MagnetStereo, TheNegativeKnobFMSoundsTheSameInSubBlocksOfEveryLength)
{
    struct Case
    {
        const char* name;
        float plusOne, plusTwo;
        bool layer, inlineOctaves;
    };
    const Case cases[] = {
        { "Pan Split -0.5, modulating itself", -0.5f, 0.0f, false, false },
        { "+2 Oct -0.5, following the base block", 0.0f, -0.5f, true, false },
        { "Pan Split -0.5 under the inline +2 octave", -0.5f, 0.5f, false, true },
    };
    constexpr int total = 40 * 512;
    constexpr float baseLevel = 0.5f;
    std::array<float, 512> baseBlock;
    baseBlock.fill (baseLevel);
    setFrequency (261.63f);

    for (const auto& c : cases)
    {
        fixture.setRaw ("panSplit", c.plusOne);
        fixture.setRaw ("oct2Up", c.plusTwo);
        fixture.processor->flags.octaveMode12 = c.inlineOctaves;
        if (c.inlineOctaves)
        {
            fixture.setRaw ("magForce1", 0.0f);
            place (1, 0.5f, 0.0f);
            magnet (1).group = 1;
        }
        auto renderIn = [&] (int n)
        {
            auto e = freshEngine();
            e->anyLayer = c.layer;
            e->baseBlockLink = c.layer ? baseBlock.data() : nullptr;
            phase = 0.0;
            return render (*e, total / n, n).left;
        };
        fixture.processor->flags.octNegFM = false;
        const auto unmodulated = renderIn (512);
        fixture.processor->flags.octNegFM = true;
        const auto whole = renderIn (512);
        ASSERT_GT (largestDifference (whole, unmodulated), 0.1f) << c.name;
        for (int n : { 1, 64, 100, 256, 37, 333 })
            EXPECT_LT (largestDifference (renderIn (n), whole), 1.0e-5f) << c.name << ", sub-blocks of " << n;
    }
}

TEST_F (MagnetStereo, ACycleOfOnePointIsReadAtThatPoint)
{
    // Above half the sample rate the captured cycle holds a single point, each sample in turn;
    // the heads read it rather than the float before the buffer, and so play the block as it is.
    setFrequency (30000.0f);
    phase = 0.0;
    const auto plain = render (*freshEngine());
    fixture.setRaw ("pan12Detune", 1.0f);
    auto e = freshEngine();
    e->anyLayer = true;
    phase = 0.0;
    const auto out = render (*e);
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (out.left[(size_t) i], plain.left[(size_t) i]) << i;
        ASSERT_EQ (out.right[(size_t) i], plain.left[(size_t) i]) << i;
    }
}

//==============================================================================
// Through the processor: the voice runs the magnet engine's split and keeps its own
// position pan away from grouped magnets.
namespace
{
struct VoiceRender
{
    VoiceRender()
    {
        f.setRaw ("oscShape", (float) BufferOscillator::sine);
        f.setRaw ("mag0_exists", 1.0f);
        f.setRaw ("magLeftRight0", -0.5f);       // x = 0.25, the sine's crest
        f.setRaw ("magUpDown0", 0.0f);           // pulled to 0
    }

    VoiceFixture::Stereo play (int blocks)
    {
        VoiceFixture::Stereo out;
        juce::AudioBuffer<float> buffer (2, 512);
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
            f.processor->processBlock (buffer, midi);
            out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
            out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + 512);
        }
        return out;
    }

    EngineFixture f { 48000.0, 512 };
};

} // namespace

TEST (MagnetGroupsInTheVoice, AGroupedMagnetShapesOnlyItsSide)
{
    auto play = [] (float force, float pan)
    {
        VoiceRender v;
        v.f.setRaw ("mag0_cluster", 0.0f);
        v.f.setRaw ("magForce0", force);
        v.f.setRaw ("pan12", pan);
        auto out = v.play (20);
        const long from = 15 * 512;
        out.left.erase (out.left.begin(), out.left.begin() + from);
        out.right.erase (out.right.begin(), out.right.begin() + from);
        return out;
    };

    // A force-0 magnet splits nothing, and the voice adds no position pan while magnets are grouped.
    const auto plain = play (0.0f, 1.0f);
    EXPECT_EQ (largestDifference (plain.left, plain.right), 0.0f);

    // Group 0 on the left pulls the crest there; the right keeps the plain sine.
    const auto split = play (1.0f, 1.0f);
    EXPECT_GT (largestDifference (split.left, plain.left), 0.2f);
    EXPECT_LT (largestDifference (split.right, plain.right), 1.0e-5f);

    // No width: both sides carry the same mix (to rounding: the group signal leaves and rejoins around the pre-filter).
    const auto mono = play (1.0f, 0.0f);
    EXPECT_LT (largestDifference (mono.left, mono.right), 1.0e-6f);
    EXPECT_GT (largestDifference (mono.left, plain.left), 0.1f);
}

TEST (MagnetGroupsInTheVoice, InTheOctaveModeEachLayerSeesItsOwnGroup)
{
    VoiceRender v;
    v.f.setRaw ("octaveMode12", 1.0f);
    v.f.setRaw ("panSplit", 0.5f);
    v.f.setRaw ("oct2Up", 0.5f);
    v.f.setRaw ("splitDetune", 0.5f);
    v.f.setRaw ("oct2Detune", 0.5f);
    v.play (2);

    int seen = 0;
    for (int i = 1; i < v.f.processor->synth.getNumVoices(); ++i)
    {
        auto& voice = *v.f.processor->synth.getSynthVoice (i);
        if (! voice.isVoiceActive())
            continue;
        ++seen;
        const auto& layer = voice.getLayer();
        const auto& engine = *voice.magnetEngine;
        const int expected = layer.octave1 != 0 ? 0 : (layer.octave2 != 0 ? 1 : -2);
        EXPECT_EQ (engine.groupFilter, expected) << i;
        EXPECT_EQ (engine.octaveLayer, layer.octave1 != 0 || layer.octave2 != 0) << i;
        EXPECT_EQ (engine.baseBlockLink != nullptr, ! layer.isUnpaired()) << i;
    }
    EXPECT_GE (seen, 7) << "the base voice and both octaves with their pairs";
}

// The stereo pair's last cycle is kept where the display may read it (the display voice's
// engine), before and after a position pan; the playing voices' engines skip the work.
TEST_F (MagnetStereo, TheDisplayEngineKeepsTheLastStereoCycle)
{
    for (float pan : { 0.0f, 1.0f })
        for (bool display : { true, false })
        {
            SCOPED_TRACE (testing::Message() << "pan " << pan << (display ? " display" : " playing"));
            fixture.setRaw ("pan12", pan);
            auto e = std::make_unique<MagnetEngine>();
            auto links = engine->getBindings();
            links.isDisplay = display;
            e->bind (links);
            e->prepare (sampleRate, 512);
            e->setFrequency (engine->getFrequency());
            e->noteOn (1.0f);
            phase = 0.1;
            const auto out = render (*e, 2);

            // The last sample sits at its phase's place in a cycle of sampleRate / frequency samples.
            const double inc = 440.0 / sampleRate;
            const double last = 0.1 + (double) (out.left.size() - 1) * inc;
            const int length = (int) (sampleRate / 440.0);
            const auto j = (size_t) std::min ((int) (length * (last - std::floor (last))), length - 1);
            ASSERT_NE (out.left.back(), 0.0f);
            if (display)
            {
                EXPECT_EQ (e->getCycleLeft()[j], out.left.back());
                EXPECT_EQ (e->getCycleRight()[j], out.right.back());
            }
            else
            {
                EXPECT_EQ (e->getCycleLeft()[j], 0.0f);
                EXPECT_EQ (e->getCycleRight()[j], 0.0f);
            }
        }
}

//==============================================================================
// The engines of a render pass take the stereo knobs and their set-up from what the pass shares while
// those hold still: every edit between blocks must reach them as it reaches an engine reading itself.
namespace
{
struct StereoEdit
{
    const char* name;
    std::function<void (VoiceFixture&)> apply;
};

void mapStereoKnob (VoiceFixture& f, int source, const char* target)
{
    const int slot = ParamCache::slotForId (target);
    if (! f.router().removeMapping (source, slot))
        f.router().addMapping (source, slot, 0.5f);
}

// Both sides of the whole render, staggered notes first so that each voice's own LFO runs at a phase of its
// own; the edit comes twice, the second time after the pass's first voice has ended.
VoiceFixture::Stereo renderStereoKnobs (const StereoEdit& edit, bool share)
{
    VoiceFixture f (64);
    for (int i = 0; i < f.synth().getNumVoices(); ++i)
        f.voice (i).magnetEngine->sharesReads = share;
    f.setParam ("release", 0.01f);
    f.setParam ("mag0_exists", 1.0f);
    f.magnets()[0].exists = true;
    f.magnets()[0].x = 0.3f;
    f.setParam ("magForce0", 0.7f);

    return voiceSteps::render (f, { { 48 }, { 55 }, { 60 }, { 64, 0, false, 4 }, { 0, 0, true, 6 }, { 0, 48, false, 8 },
                                    { 0, 0, true, 6 } },
                               edit.apply);
}
} // namespace

TEST (MagnetStereoInAPass, SharedKnobReadsMatchEveryEngineReadingItself)
{
    constexpr int lfo1Source = 2;
    auto toggle = [] (VoiceFixture& f, const char* id, float on, float other)
    {
        f.setParam (id, f.raw (id) == on ? other : on);
    };
    const StereoEdit edits[] = {
        { "nothing", [] (VoiceFixture&) {} },
        { "pan", [toggle] (VoiceFixture& f) { toggle (f, "pan12", 0.7f, -0.6f); } },
        { "pan and detune", [toggle] (VoiceFixture& f)
          {
              f.setParam ("pan12", 0.5f);
              toggle (f, "pan12Detune", 0.8f, -0.3f);
          } },
        { "negative knobs with FM", [toggle] (VoiceFixture& f)
          {
              f.processor->flags.octNegFM = true;
              toggle (f, "panSplit", -0.6f, -0.2f);
              toggle (f, "oct2Up", -0.4f, 0.0f);
          } },
        { "ENV2 mapped to the pan, then unmapped", [] (VoiceFixture& f)
          {
              f.setParam ("pan12", 0.3f);
              mapStereoKnob (f, EnvCompute::env2Source, "pan12");
          } },
        { "per-voice LFO on the detune", [] (VoiceFixture& f)
          {
              f.setParam ("lfo1Depth", 1.0f);
              f.setParam ("lfo1Speed", 0.9f);
              f.setParam ("lfo1PerVoice", 1.0f);
              f.setParam ("pan12", 0.4f);
              mapStereoKnob (f, lfo1Source, "pan12Detune");
          } },
        { "octave mode over a grouped magnet", [toggle] (VoiceFixture& f)
          {
              f.magnets()[0].group = 0;
              f.processor->flags.octaveMode12 = true;
              toggle (f, "panSplit", 0.5f, -0.5f);
              toggle (f, "oct2Up", 0.6f, 0.2f);
          } },
    };

    for (const auto& edit : edits)
    {
        const auto shared = renderStereoKnobs (edit, true), own = renderStereoKnobs (edit, false);
        EXPECT_TRUE (voiceSteps::sameBits (shared, own)) << edit.name;
    }
}

} // namespace MagnetStereoTests
