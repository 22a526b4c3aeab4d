#include "engine/VoiceFixture.h"
#include "engine/FilterNode.h"
#include "engine/SynthVoice.h"

#include <array>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace FilterNodeTests
{

// The voice filter, stage 10: a stage driven on its own with the real parameter cache,
// then through the voices.
namespace
{
constexpr int block = 512;

std::vector<float> noise (size_t length, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v (length);
    for (auto& x : v)
        x = dist (gen);
    return v;
}

// A filter stage bound to a processor's cache and router, fed with an ENV2 curve of our own.
struct FilterRig
{
    explicit FilterRig (double sampleRate = 44100.0) : f (sampleRate), rate (sampleRate)
    {
        envelope.fill (1.0f);
        node.bind ({ &f.paramCache(), &f.router(), envelope.data(), &vowelSet, &vowelContrast });
        node.prepare (sampleRate, block);
    }

    // Runs the input through in blocks; returns the left output (the right when asked).
    std::pair<std::vector<float>, std::vector<float>> run (std::vector<float> left, std::vector<float> right)
    {
        for (size_t start = 0; start < left.size(); start += block)
        {
            const int n = (int) std::min ((size_t) block, left.size() - start);
            node.processStereo (left.data() + start, right.data() + start, n);
        }
        return { left, right };
    }

    EngineFixture f;
    double rate;
    std::array<float, block> envelope {};
    handover::Relaxed<int> vowelSet { 0 };
    handover::Relaxed<bool> vowelContrast { true };
    FilterNode node;
};

double exponentOf (double hz) { return std::log (hz / 20.0) / std::log (1000.0); }
} // namespace

TEST (FilterNode, EveryVoicesStageTenIsTheFilterLinkedToTheProcessor)
{
    EngineFixture f (48000.0);
    auto& p = *f.processor;
    for (int i = 0; i < p.numVoices; ++i)
    {
        auto* voice = p.voices[(size_t) i];
        auto* stage = voice->filter;
        ASSERT_EQ (static_cast<SignalNode*> (stage), voice->chain.getNode (SynthVoice::filterStage)) << i;
        EXPECT_EQ (stage->getName(), "Filter");
        EXPECT_EQ (stage->paramCache, &p.paramCache) << i;
        EXPECT_EQ (stage->router, &p.router) << i;
        EXPECT_EQ (stage->envelope, voice->modBuffers[1].data()) << i;
        EXPECT_EQ (stage->vowelSet, &p.flags.vowelSet) << i;
        EXPECT_EQ (stage->vowelContrast, &p.flags.vowelContrast) << i;
        EXPECT_EQ (stage->getFilterLeft().getSampleRate(), 48000.0) << i;
    }
}

TEST (FilterNode, Env2ScalesTheNormalisedCutoff)
{
    struct Case { float knob, depth, env; double hz; };
    const Case cases[] = {
        { 1.0f, 1.0f, 1.0f, 19845.0 },                          // 20 kHz, held at 0.45 x 44.1 kHz
        { 1.0f, 0.0f, 1.0f, 20.0 },                             // no depth: 20 Hz whatever the knob
        { 0.3f, 0.0f, 0.4f, 20.0 },
        { 0.6f, 1.0f, 0.5f, 20.0 * std::pow (1000.0, 0.3) },
        { 1.0f, -1.0f, 0.0f, 19845.0 },                         // inverted: the knob's cutoff at ENV2 0
        { 1.0f, -1.0f, 1.0f, 20.0 },
        { 0.8f, -0.5f, 0.5f, 20.0 * std::pow (1000.0, 0.2) },
    };

    for (const auto& c : cases)
    {
        FilterRig rig;
        rig.f.setRaw ("filterCutoff", c.knob);
        rig.f.setRaw ("envDepth2", c.depth);
        rig.envelope.fill (c.env);
        rig.run (noise (block, 1), noise (block, 2));
        EXPECT_NEAR (rig.node.getFilterLeft().getCoefficientCutoff(), c.hz, 1e-4 * c.hz)
            << c.knob << " " << c.depth << " " << c.env;
        EXPECT_EQ (rig.node.getFilterRight().getCoefficientCutoff(), rig.node.getFilterLeft().getCoefficientCutoff());
    }

    // Without an envelope: 20 Hz for a positive depth, the knob's cutoff for a negative one.
    for (float depth : { 1.0f, -1.0f })
    {
        FilterRig rig;
        rig.node.envelope = nullptr;
        rig.f.setRaw ("filterCutoff", 0.5f);
        rig.f.setRaw ("envDepth2", depth);
        rig.run (noise (block, 1), noise (block, 2));
        EXPECT_NEAR (rig.node.getFilterLeft().getCoefficientCutoff(), depth > 0.0f ? 20.0 : 20.0 * std::sqrt (1000.0), 1e-3);
    }
}

TEST (FilterNode, BothChannelsMatchPlainFiltersBitForBit)
{
    // One coefficient computation serves both channels; the output must not change by a bit,
    // also while ENV2 moves the cutoff every sample.
    FilterRig rig;
    rig.f.setRaw ("filterReso", 0.4f);
    rig.f.setRaw ("filterSlope", 0.8f);
    rig.f.setRaw ("filterMorph", 0.3f);
    rig.f.setRaw ("filterDrive", 6.0f);
    for (int i = 0; i < block; ++i)
        rig.envelope[(size_t) i] = 0.2f + 0.6f * (float) i / (float) block;

    const auto inL = noise (4 * block, 3), inR = noise (4 * block, 4);
    const auto [outL, outR] = rig.run (inL, inR);

    Filter plainL, plainR;
    for (auto* f : { &plainL, &plainR })
    {
        f->setSampleRate (44100.0);
        f->setQAndSlope (Filter::qOfResonance (Filter::resonanceValue (0.4f)), 24.0f * 0.8f);
    }
    Filter::Params p;
    p.morph = 0.3f;
    p.drive = 6.0f;
    for (size_t i = 0; i < inL.size(); ++i)
    {
        p.cutoff = FilterNode::cutoffHz (1.0f, 1.0f, rig.envelope[i % block]);
        // Fully wet is still the mix x + 1 (y - x).
        ASSERT_EQ (outL[i], inL[i] + (plainL.process (inL[i], p) - inL[i])) << i;
        ASSERT_EQ (outR[i], inR[i] + (plainR.process (inR[i], p) - inR[i])) << i;
    }
    EXPECT_EQ (rig.node.coefficientUpdates.load(), block);
}

TEST (FilterNode, HeldBlocksAndEditsBetweenThemMatchPlainFiltersBitForBit)
{
    // A block whose settings and envelope value hold runs on what the last block set up; an edit,
    // a new envelope value, a moving envelope (also one that moves only late in the block) or a
    // note-on between blocks must reach the filters as a fresh set-up would.
    struct Step
    {
        const char* id;        // a knob to set before the block, or nullptr
        float value;
        float envelope;        // held through the block; below 0: a rising ramp
        bool noteOn;
        int stepsAt = -1;      // where the envelope steps up a little for the rest of the block
    };
    const Step steps[] = {
        { nullptr, 0.0f, 0.5f, false },           { nullptr, 0.0f, 0.5f, false },
        { "filterDrive", 4.0f, 0.5f, false },     { nullptr, 0.0f, 0.5f, false },
        { "filterMorph", 0.7f, 0.5f, false },     { nullptr, 0.0f, 0.5f, false },
        { "filterMorph", 1.0f, 0.5f, false },     { nullptr, 0.0f, 0.5f, false },
        { "filterSlope", 1.0f, 0.5f, false },     { nullptr, 0.0f, 0.5f, false },
        { "filterSlope", 0.3f, 0.5f, false },     { "filterReso", 0.8f, 0.5f, false },
        { nullptr, 0.0f, 0.5f, false },           { "filterCutoff", 0.7f, 0.5f, false },
        { nullptr, 0.0f, 0.8f, false },           { nullptr, 0.0f, 0.8f, false },
        { nullptr, 0.0f, -1.0f, false },          { nullptr, 0.0f, 0.9f, false },
        { nullptr, 0.0f, 0.9f, false },           { "filterDryWet", 0.5f, 0.9f, false },
        { nullptr, 0.0f, 0.9f, true },            { nullptr, 0.0f, 0.9f, false },
        { "envDepth2", -0.6f, 0.9f, false },      { nullptr, 0.0f, 0.9f, false },
        { nullptr, 0.0f, 0.9f, false, 63 },       { nullptr, 0.0f, 0.9f, false },
        { nullptr, 0.0f, 0.9f, false },           { nullptr, 0.0f, 0.9f, false, 13 },
        { nullptr, 0.0f, 0.9f, false },           { nullptr, 0.0f, 0.9f, false, 40 },
        { nullptr, 0.0f, 0.9f, false, 40 },
    };
    constexpr int n = 64;

    FilterRig rig;
    float cutoff = 1.0f, reso = 0.4f, drive = 0.0f, morph = 0.0f, slope = 0.5f, mix = 1.0f, depth = 1.0f;
    rig.f.setRaw ("filterCutoff", cutoff);
    rig.f.setRaw ("filterReso", reso);
    rig.f.setRaw ("filterDrive", drive);
    rig.f.setRaw ("filterMorph", morph);
    rig.f.setRaw ("filterSlope", slope);
    rig.f.setRaw ("filterDryWet", mix);
    rig.f.setRaw ("envDepth2", depth);
    const std::pair<const char*, float*> knobs[] = { { "filterCutoff", &cutoff }, { "filterReso", &reso },
                                                     { "filterDrive", &drive },   { "filterMorph", &morph },
                                                     { "filterSlope", &slope },   { "filterDryWet", &mix },
                                                     { "envDepth2", &depth } };

    Filter plainL, plainR;
    for (auto* f : { &plainL, &plainR })
        f->setSampleRate (44100.0);
    const auto inL = noise (std::size (steps) * n, 5), inR = noise (std::size (steps) * n, 6);
    for (size_t b = 0; b < std::size (steps); ++b)
    {
        const auto& step = steps[b];
        SCOPED_TRACE (b);
        if (step.id != nullptr)
        {
            rig.f.setRaw (step.id, step.value);
            for (auto [id, knob] : knobs)
                if (std::string (id) == step.id)
                    *knob = step.value;
        }
        for (int i = 0; i < n; ++i)
            rig.envelope[(size_t) i] = step.envelope < 0.0f           ? (float) i / (float) n
                                       : step.stepsAt >= 0 && i >= step.stepsAt ? step.envelope + 0.05f
                                                                              : step.envelope;
        if (step.noteOn)
        {
            rig.node.noteOn (1.0f);
            plainL.reset();
            plainR.reset();
        }

        std::vector<float> left (inL.begin() + (long) (b * n), inL.begin() + (long) ((b + 1) * n));
        std::vector<float> right (inR.begin() + (long) (b * n), inR.begin() + (long) ((b + 1) * n));
        rig.node.processStereo (left.data(), right.data(), n);

        const double q = Filter::qOfResonance (Filter::resonanceValue (reso));
        plainL.setQAndSlope (q, Filter::ownerSlope (24.0f * slope));
        plainR.setQAndSlope (q, Filter::ownerSlope (24.0f * slope));
        Filter::Params p;
        p.drive = drive;
        p.morph = morph;
        for (int i = 0; i < n; ++i)
        {
            const float xL = inL[b * n + (size_t) i], xR = inR[b * n + (size_t) i];
            p.cutoff = FilterNode::cutoffHz (cutoff, depth, rig.envelope[(size_t) i]);
            ASSERT_EQ (left[(size_t) i], xL + mix * (plainL.process (xL, p) - xL)) << i;
            ASSERT_EQ (right[(size_t) i], xR + mix * (plainR.process (xR, p) - xR)) << i;
        }
    }
}

TEST (FilterNode, HeldBlocksInMonoInAPassAndAcrossRateChangesMatchPlainFilters)
{
    // The held path in every form a voice takes it: mono, stereo, and two stages reading in one
    // render pass (the second keeping the first one's reads), with blocks of every length, a rate
    // change between blocks and an edit the first stage reads for both.
    struct Step
    {
        int n;
        const char* id;      // a knob to set before the block, or nullptr
        float value;
        double rate;         // 0 keeps the rate
        float envelope;
    };
    const Step steps[] = {
        { 32, nullptr, 0.0f, 0.0, 0.4f },            { 32, nullptr, 0.0f, 0.0, 0.4f },
        { 7, nullptr, 0.0f, 0.0, 0.4f },             { 1, nullptr, 0.0f, 0.0, 0.4f },
        { 32, nullptr, 0.0f, 48000.0, 0.4f },        { 32, nullptr, 0.0f, 0.0, 0.4f },
        { 32, "filterCutoff", 0.6f, 0.0, 0.4f },     { 32, nullptr, 0.0f, 0.0, 0.4f },
        { 32, "filterSlope", 1.0f, 0.0, 0.4f },      { 32, nullptr, 0.0f, 0.0, 0.4f },
        { 13, nullptr, 0.0f, 0.0, 0.4f },            { 32, nullptr, 0.0f, 0.0, 0.6f },
        { 32, nullptr, 0.0f, 0.0, 0.6f },            { 32, nullptr, 0.0f, 96000.0, 0.6f },
        { 32, "filterMorph", 0.5f, 0.0, 0.6f },      { 32, nullptr, 0.0f, 0.0, 0.6f },
        { 32, "filterDryWet", 0.0f, 0.0, 0.6f },     { 32, nullptr, 0.0f, 0.0, 0.6f },
        { 32, "filterDryWet", 0.7f, 0.0, 0.6f },     { 32, nullptr, 0.0f, 0.0, 0.6f },
        { 32, nullptr, 0.0f, 0.0, 0.6f },
    };
    enum Form { mono, stereo, pass };

    for (const Form form : { mono, stereo, pass })
    {
        SCOPED_TRACE (form);
        FilterRig rig;
        FilterNode second;
        second.bind ({ &rig.f.paramCache(), &rig.f.router(), rig.envelope.data(), &rig.vowelSet, &rig.vowelContrast });
        second.prepare (44100.0, block);
        VoicePass voicePass;
        if (form == pass)
            rig.node.pass = second.pass = &voicePass;
        float cutoff = 0.8f, slope = 0.5f, morph = 0.0f, mix = 1.0f;
        rig.f.setRaw ("filterCutoff", cutoff);
        rig.f.setRaw ("filterReso", 0.3f);
        rig.f.setRaw ("filterSlope", slope);
        rig.f.setRaw ("filterMorph", morph);
        rig.f.setRaw ("filterDryWet", mix);
        rig.f.setRaw ("envDepth2", 1.0f);
        const std::pair<const char*, float*> knobs[] = { { "filterCutoff", &cutoff }, { "filterSlope", &slope },
                                                         { "filterMorph", &morph },   { "filterDryWet", &mix } };

        std::array<Filter, 4> plain;   // left and right of each stage
        for (auto& f : plain)
            f.setSampleRate (44100.0);
        std::mt19937 gen (7);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        for (size_t b = 0; b < std::size (steps); ++b)
        {
            const auto& step = steps[b];
            SCOPED_TRACE (b);
            if (step.id != nullptr)
            {
                rig.f.setRaw (step.id, step.value);
                for (auto [id, knob] : knobs)
                    if (std::string (id) == step.id)
                        *knob = step.value;
            }
            if (step.rate > 0.0)
            {
                rig.node.prepare (step.rate, block);
                second.prepare (step.rate, block);
                for (auto& f : plain)
                    f.setSampleRate (step.rate);
            }
            std::fill_n (rig.envelope.begin(), step.n, step.envelope);

            const double q = Filter::qOfResonance (Filter::resonanceValue (0.3f));
            Filter::Params p;
            p.morph = morph;
            p.cutoff = FilterNode::cutoffHz (cutoff, 1.0f, step.envelope);
            voicePass.lookAtGroups (rig.f.paramCache());
            for (int s = 0; s < (form == pass ? 2 : 1); ++s)
            {
                auto& node = s == 0 ? rig.node : second;
                std::vector<float> left ((size_t) step.n), right ((size_t) step.n);
                for (int i = 0; i < step.n; ++i)
                {
                    left[(size_t) i] = dist (gen);
                    right[(size_t) i] = dist (gen);
                }
                const auto inL = left, inR = right;
                if (form == mono)
                    node.process (left.data(), step.n);
                else
                    node.processStereo (left.data(), right.data(), step.n);

                auto& plainL = plain[(size_t) (2 * s)];
                auto& plainR = plain[(size_t) (2 * s + 1)];
                for (auto* f : { &plainL, &plainR })
                    f->setQAndSlope (q, Filter::ownerSlope (24.0f * slope));
                // A dry block leaves the samples as they are; the filters run on all the same.
                for (size_t i = 0; i < (size_t) step.n; ++i)
                {
                    const float yL = plainL.process (inL[i], p);
                    const float yR = form != mono ? plainR.process (inR[i], p) : 0.0f;
                    if (mix < 0.001f)
                    {
                        ASSERT_EQ (left[i], inL[i]) << i;
                        continue;
                    }
                    ASSERT_EQ (left[i], inL[i] + mix * (yL - inL[i])) << s << " " << i;
                    if (form != mono)
                        ASSERT_EQ (right[i], inR[i] + mix * (yR - inR[i])) << s << " " << i;
                }
            }
        }
    }
}

TEST (FilterNode, HeldRunsAcrossChannelSwitchesNotesAndTimedBlocksMatchPlainFilters)
{
    // Held blocks in a row keep the filters' running state to themselves: a mono block after
    // stereo ones (and back), a note-on, a timed block, a moving envelope, an edit or a look at
    // the filters between them must find the state where plain filters have it.
    struct Step
    {
        bool mono;
        bool noteOn;
        bool timed;
        float envelope;      // held through the block; below 0: a rising ramp
        const char* id;      // a knob to set before the block, or nullptr
        float value;
        bool look;           // compare the stages' filters with the plain ones after the block
    };
    const Step steps[] = {
        { false, false, false, 0.5f, nullptr, 0.0f, false }, { false, false, false, 0.5f, nullptr, 0.0f, false },
        { false, false, false, 0.5f, nullptr, 0.0f, true },  { false, false, false, 0.5f, nullptr, 0.0f, false },
        { true, false, false, 0.5f, nullptr, 0.0f, false },  { true, false, false, 0.5f, nullptr, 0.0f, false },
        { false, false, false, 0.5f, nullptr, 0.0f, false }, { false, false, false, 0.5f, nullptr, 0.0f, false },
        { false, true, false, 0.5f, nullptr, 0.0f, false },  { false, false, false, 0.5f, nullptr, 0.0f, false },
        { false, false, true, 0.5f, nullptr, 0.0f, false },  { false, false, false, 0.5f, nullptr, 0.0f, false },
        { false, false, false, 0.5f, nullptr, 0.0f, true },  { false, false, false, -1.0f, nullptr, 0.0f, false },
        { false, false, false, 0.7f, nullptr, 0.0f, false }, { false, false, false, 0.7f, nullptr, 0.0f, false },
        { true, false, false, 0.7f, nullptr, 0.0f, false },  { true, true, false, 0.7f, nullptr, 0.0f, false },
        { true, false, false, 0.7f, nullptr, 0.0f, true },   { false, false, false, 0.7f, nullptr, 0.0f, false },
        { false, false, false, 0.7f, "filterMorph", 1.0f, false }, { false, false, false, 0.7f, nullptr, 0.0f, false },
        { false, false, false, 0.7f, nullptr, 0.0f, false }, { false, false, false, 0.7f, "filterSlope", 0.9f, false },
        { false, false, false, 0.7f, nullptr, 0.0f, false }, { true, false, false, 0.7f, nullptr, 0.0f, false },
        { true, false, true, 0.7f, nullptr, 0.0f, false },   { false, false, false, 0.7f, nullptr, 0.0f, true },
    };
    constexpr int n = 32;

    FilterRig rig;
    FilterNode second;
    second.bind ({ &rig.f.paramCache(), &rig.f.router(), rig.envelope.data(), &rig.vowelSet, &rig.vowelContrast });
    second.prepare (44100.0, block);
    VoicePass voicePass;
    rig.node.pass = second.pass = &voicePass;
    float slope = 0.5f, morph = 0.0f;
    rig.f.setRaw ("filterCutoff", 0.8f);
    rig.f.setRaw ("filterReso", 0.3f);
    rig.f.setRaw ("filterSlope", slope);
    rig.f.setRaw ("filterMorph", morph);
    rig.f.setRaw ("envDepth2", 1.0f);

    std::array<Filter, 4> plain;   // left and right of each stage
    for (auto& f : plain)
        f.setSampleRate (44100.0);
    std::mt19937 gen (17);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (size_t b = 0; b < std::size (steps); ++b)
    {
        const auto& step = steps[b];
        SCOPED_TRACE (b);
        if (step.id != nullptr)
        {
            rig.f.setRaw (step.id, step.value);
            (std::string (step.id) == "filterMorph" ? morph : slope) = step.value;
        }
        for (int i = 0; i < n; ++i)
            rig.envelope[(size_t) i] = step.envelope < 0.0f ? (float) i / (float) n : step.envelope;

        const double q = Filter::qOfResonance (Filter::resonanceValue (0.3f));
        Filter::Params p;
        p.morph = morph;
        voicePass.lookAtGroups (rig.f.paramCache());
        for (int s = 0; s < 2; ++s)
        {
            auto& node = s == 0 ? rig.node : second;
            auto& plainL = plain[(size_t) (2 * s)];
            auto& plainR = plain[(size_t) (2 * s + 1)];
            if (step.noteOn)
            {
                node.noteOn (1.0f);
                plainL.reset();
                plainR.reset();
            }
            node.timed = step.timed;
            std::vector<float> left ((size_t) n), right ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = dist (gen);
                right[(size_t) i] = dist (gen);
            }
            const auto inL = left, inR = right;
            node.processStereo (left.data(), step.mono ? left.data() : right.data(), n);

            for (auto* f : { &plainL, &plainR })
                f->setQAndSlope (q, Filter::ownerSlope (24.0f * slope));
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                p.cutoff = FilterNode::cutoffHz (0.8f, 1.0f, rig.envelope[i]);
                ASSERT_EQ (left[i], inL[i] + (plainL.process (inL[i], p) - inL[i])) << s << " " << i;
                if (step.mono)
                    ASSERT_EQ (right[i], inR[i]) << s << " " << i;
                else
                    ASSERT_EQ (right[i], inR[i] + (plainR.process (inR[i], p) - inR[i])) << s << " " << i;
            }
            if (step.look)
            {
                // Copies of the stage's filters carry on as copies of the plain ones do.
                Filter lookL = node.getFilterLeft(), lookR = node.getFilterRight(), plainLookL = plainL,
                       plainLookR = plainR;
                for (int i = 0; i < n; ++i)
                {
                    const float x = dist (gen);
                    ASSERT_EQ (lookL.process (x, p), plainLookL.process (x, p)) << s << " " << i;
                    ASSERT_EQ (lookR.process (x, p), plainLookR.process (x, p)) << s << " " << i;
                }
            }
        }
    }
}

TEST (FilterNode, KnobsReachTheFiltersWithTheirFigures)
{
    // Resonance 1 gives Q 37.25; slope knob 0.5 one stage, 0.75 the second blended at one
    // half, 1 two full stages; drive in dB; morph as given.
    struct Case { float reso, slopeKnob, morph, drive; double q; float slope; };
    const Case cases[] = {
        { 0.0f, 0.5f, 0.0f, 0.0f, 0.5, 12.0f },
        { 1.0f, 1.0f, 0.5f, 0.0f, 37.25, 24.0f },
        { 0.5f, 0.75f, 1.0f, 20.0f, 0.5 + 37.5 * 0.245, 18.0f },
        { 0.3f, 0.5f, 0.25f, 6.0f, 0.5 + 13.5 * 0.245, 12.0f },
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.5, 0.5f },       // the slope never goes below half a dB
    };
    const auto input = noise (2 * block, 5);

    for (const auto& c : cases)
    {
        FilterRig rig;
        rig.f.setRaw ("filterCutoff", 0.5f);
        rig.f.setRaw ("filterReso", c.reso);
        rig.f.setRaw ("filterSlope", c.slopeKnob);
        rig.f.setRaw ("filterMorph", c.morph);
        rig.f.setRaw ("filterDrive", c.drive);
        const auto out = rig.run (input, input).first;

        Filter reference;
        reference.setSampleRate (44100.0);
        reference.setQAndSlope (c.q, c.slope);
        Filter::Params p;
        p.cutoff = (float) (20.0 * std::sqrt (1000.0));
        p.morph = c.morph;
        p.drive = c.drive;
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (out[i], reference.process (input[i], p), 1e-4f * (1.0f + std::abs (out[i])))
                << c.reso << " " << c.slopeKnob << " at " << i;
    }
}

TEST (FilterNode, VowelOneInTheClassicSetPeaksAtItsFormants)
{
    // Set 0 with contrast ends on row 2: 350, 2700 and 2900 Hz. A quiet sine keeps the
    // formants' saturation linear; the steady-state gain over frequency peaks once per formant.
    FilterRig rig;
    rig.f.setRaw ("filterVowel", 1.0f);
    constexpr float amplitude = 0.01f;
    constexpr int settle = 2048, window = 4096;

    auto gainAt = [&] (double hz)
    {
        rig.node.reset();
        const double w = 2.0 * juce::MathConstants<double>::pi * hz / rig.rate;
        std::vector<float> x (settle + window);
        for (size_t n = 0; n < x.size(); ++n)
            x[n] = amplitude * (float) std::sin (w * (double) n);
        const auto y = rig.run (x, x).first;
        // Hann-weighted, so a window of partial cycles does not ripple across the grid.
        std::complex<double> bin;
        for (int n = 0; n < window; ++n)
        {
            const double hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / window);
            bin += hann * (double) y[(size_t) (settle + n)] * std::polar (1.0, -w * n);
        }
        return std::abs (bin);
    };

    constexpr double lowest = 150.0, highest = 5000.0, ratio = 1.003;
    std::vector<double> frequency, gain;
    for (double hz = lowest; hz <= highest; hz *= ratio)
    {
        frequency.push_back (hz);
        gain.push_back (gainAt (hz));
    }

    const auto& at = rig.node.getFormants();
    EXPECT_NEAR (at.f1, 350.0f, 0.05f);
    EXPECT_EQ (at.f2, 2700.0f);
    EXPECT_EQ (at.f3, 2900.0f);

    std::vector<double> peaks;
    for (size_t k = 1; k + 1 < gain.size(); ++k)
        if (gain[k] > gain[k - 1] && gain[k] >= gain[k + 1])
            peaks.push_back (frequency[k]);

    ASSERT_EQ (peaks.size(), 3u);
    const double formantHz[] = { 350.0, 2700.0, 2900.0 };
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR (peaks[i], formantHz[i], 0.03 * formantHz[i]) << i;
}

TEST (FilterNode, ADryBlockPassesUnchangedWhileTheFiltersRunOn)
{
    FilterRig rig;
    rig.f.setRaw ("filterCutoff", 0.4f);
    rig.f.setRaw ("filterReso", 0.7f);
    rig.f.setRaw ("filterVowel", 0.5f);
    rig.run (noise (block, 6), noise (block, 7));   // leaves the filters ringing

    rig.f.setRaw ("filterDryWet", 0.0005f);
    const auto inL = noise (block, 8), inR = noise (block, 9);
    const auto [outL, outR] = rig.run (inL, inR);
    EXPECT_EQ (outL, inL);
    EXPECT_EQ (outR, inR);

    // Back to wet, the stage goes on as one that heard the dry block wet.
    FilterRig twin;
    for (auto* r : { &rig, &twin })
    {
        r->f.setRaw ("filterCutoff", 0.4f);
        r->f.setRaw ("filterReso", 0.7f);
        r->f.setRaw ("filterVowel", 0.5f);
    }
    twin.run (noise (block, 6), noise (block, 7));
    twin.run (inL, inR);
    rig.f.setRaw ("filterDryWet", 1.0f);
    EXPECT_EQ (rig.run (noise (block, 10), noise (block, 11)), twin.run (noise (block, 10), noise (block, 11)));
}

TEST (FilterNode, PerSampleModulationReadsTheHostBlockPosition)
{
    // Source 2 holds the first half of a 1024-sample host block wet and the second half dry
    // (filterDryWet 1 - 1): the sub-block at 512 must read the second half.
    FilterRig rig;
    rig.f.setRaw ("filterCutoff", 0.3f);
    auto& row = rig.f.router().sourceBuffers[2];
    std::fill (row.begin(), row.begin() + block, 0.0f);
    std::fill (row.begin() + block, row.begin() + 2 * block, -1.0f);
    rig.f.router().addMapping (2, ParamCache::slotForId ("filterDryWet"), 1.0f);

    const auto input = noise (block, 12);
    rig.node.blockOffset = block;
    EXPECT_EQ (rig.run (input, input).first, input);

    rig.node.blockOffset = 0;
    EXPECT_NE (rig.run (input, input).first, input);
}

//==============================================================================
TEST (FilterInTheVoice, Env2DepthCountsOnce)
{
    // A held saw with ENV2 at its sustain: the depth scales the knob's normalised cutoff and
    // a negative depth inverts the envelope; it does not apply twice.
    struct Case { float depth, sustain2; double exponent; };
    const Case cases[] = {
        { 1.0f, 1.0f, 0.6 },
        { 0.5f, 1.0f, 0.3 },
        { -1.0f, 1.0f, 0.0 },        // full envelope, inverted: the filter closes
        { -1.0f, 0.0f, 0.6 },
        { -0.5f, 0.4f, 0.18 },
        { 0.0f, 1.0f, 0.0 },
    };

    std::vector<float> held;
    for (const auto& c : cases)
    {
        VoiceFixture f;
        f.setParam ("oscShape", (float) BufferOscillator::saw);
        for (int i = 0; i < f.synth().getNumVoices(); ++i)
            f.voice (i).setOscillatorShape (BufferOscillator::saw, &f.processor->flags.subFullQuality);
        f.setRaw ("filterCutoff", 0.6f);
        f.setRaw ("envDepth2", c.depth);
        f.setRaw ("sustain2", c.sustain2);
        f.setRaw ("decay2", 0.05f);
        f.noteOn (60);
        const auto out = f.render (24000);

        const auto voices = f.activeVoices();
        ASSERT_EQ (voices.size(), 1u);
        const double hz = f.voice (voices[0]).filter->getFilterLeft().getCoefficientCutoff();
        EXPECT_NEAR (exponentOf (hz), c.exponent, 1e-3) << c.depth << " " << c.sustain2;
        held.push_back (VoiceFixture::peak (out.left, 19200, 4800));
    }
    // At 20 Hz the saw's fundamental is some 50 dB down.
    EXPECT_LT (held[2], 0.01f * held[0]);
}

TEST (FilterInTheVoice, SecondSubBlockReadsTheSecondHalfOfTheHostBlock)
{
    // Host blocks of 1024: wet (a 20 Hz low-pass) over the first 512 samples, dry after them.
    VoiceFixture f (1024);
    f.setRaw ("filterCutoff", 0.0f);
    auto& row = f.router().sourceBuffers[2];
    std::fill (row.begin(), row.begin() + block, 0.0f);
    std::fill (row.begin() + block, row.begin() + 2 * block, -1.0f);
    f.router().addMapping (2, ParamCache::slotForId ("filterDryWet"), 1.0f);
    f.noteOn (60);
    const auto out = f.render (48 * 1024);

    for (size_t start = 10 * 1024; start < out.size(); start += 1024)
    {
        EXPECT_LT (VoiceFixture::peak (out.left, start + 16, block - 16), 0.02f) << start;
        EXPECT_GT (VoiceFixture::peak (out.left, start + block, block), 0.7f) << start;
    }
}

} // namespace FilterNodeTests
