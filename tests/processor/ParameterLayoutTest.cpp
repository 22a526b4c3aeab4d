/*
 * Pins the plugin's parameter list as a host sees it: ids, order, types, ranges, defaults and
 * display names, plus the conversion between normalised positions and real values. A shared holder
 * builds one processor per test suite and collects its parameters in host order; the tests look
 * them up by id or index and compare them with literal expectations. They only read the
 * parameters, so they don't depend on the order they run in. The second suite inherits the fixture
 * and therefore gets a processor of its own.
 */
#include <gtest/gtest.h>
#include "processor/CycleSkipRange.h"
#include "processor/PluginProcessor.h"

#include <set>

namespace ParameterLayoutTests
{

namespace
{

// The layout is built once; a processor is the only owner JUCE allows for it.
struct Layout
{
    Layout()
    {
        // A parameter that isn't ranged is kept as a null entry, so the count stays right and the
        // first test reports it.
        for (auto* p : processor.getParameters())
            params.push_back (dynamic_cast<juce::RangedAudioParameter*> (p));
    }

    // Linear search that needs non-null entries. It returns nullptr for an unknown id, so a caller
    // has to check the result or be sure of the id.
    juce::RangedAudioParameter* find (const juce::String& id) const
    {
        for (auto* p : params)
            if (p->paramID == id)
                return p;
        return nullptr;
    }

    ZelnProcessor processor;
    std::vector<juce::RangedAudioParameter*> params;
};

// One shared instance for the suite: it must die before JUCE shuts down.
std::unique_ptr<Layout> sharedLayout;

// Valid only between SetUpTestSuite and TearDownTestSuite; outside them the pointer is empty.
Layout& layout()
{
    return *sharedLayout;
}

class ParameterLayout : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sharedLayout = std::make_unique<Layout>(); }
    static void TearDownTestSuite() { sharedLayout.reset(); }
};

class CycleSkip : public ParameterLayout {};

} // namespace

TEST_F (ParameterLayout, Holds778UniqueIdsInHostOrder)
{
    auto& params = layout().params;
    ASSERT_EQ (params.size(), 778u);

    std::set<juce::String> ids;
    for (auto* p : params)
    {
        ASSERT_NE (p, nullptr);
        EXPECT_TRUE (ids.insert (p->paramID).second) << "duplicate " << p->paramID;
        EXPECT_EQ (p->getVersionHint(), 1) << p->paramID;
    }

    EXPECT_EQ (params.front()->paramID, "gain");
    EXPECT_EQ (params[1]->paramID, "pitch");
    EXPECT_EQ (params.back()->paramID, "looperBarLength");
    EXPECT_EQ (params.front()->getName (64), "Gain");
    EXPECT_EQ (params.back()->getName (64), "Looper Bar Length");
}

TEST_F (ParameterLayout, OnlyTenIntParameters)
{
    std::set<juce::String> ints;
    for (auto* p : layout().params)
        if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr)
            ints.insert (p->paramID);

    std::set<juce::String> expected { "oscShape", "unisonVoices" };
    for (int n = 1; n <= 8; ++n)
        expected.insert ("lfo" + juce::String (n) + "Waveform");
    EXPECT_EQ (ints, expected);

    // On/off switches and lists such as lfo5Retrig and delayFbMode are floats with an interval of
    // 1 too, so an AudioParameterBool or AudioParameterChoice would fail here.
    for (auto* p : layout().params)
        if (ints.count (p->paramID) == 0)
            EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr) << p->paramID;
}

TEST_F (ParameterLayout, FamiliesKeepTheirOrderWithinAGroup)
{
    auto indexOf = [] (const juce::String& id)
    {
        auto& params = layout().params;
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i]->paramID == id)
                return (int) i;
        // A missing id still fails the comparisons below: if the right-hand id is absent, -1 + 1 =
        // 0 could match only index 0, which is held by gain.
        return -1;
    };

    // Rows of a repeat group are created together for each index.
    EXPECT_EQ (indexOf ("magSpeed0"), indexOf ("magForce0") + 1);
    EXPECT_EQ (indexOf ("magForce1"), indexOf ("magFeedback0") + 1);
    EXPECT_EQ (indexOf ("lfo2Retrig"), indexOf ("lfo2Waveform") + 1);
    EXPECT_EQ (indexOf ("lfo3Speed"), indexOf ("lfo2Retrig") + 1);
    EXPECT_EQ (indexOf ("lfo1Waveform"), indexOf ("oscShape") + 1);
    // The per-voice flags form a run of their own, so index 2 directly follows index 1 here,
    // unlike the LFO rows above.
    EXPECT_EQ (indexOf ("lfo2PerVoice"), indexOf ("lfo1PerVoice") + 1);
    EXPECT_EQ (indexOf ("stepVal1_0"), indexOf ("stepVal0_15") + 1);
    EXPECT_EQ (indexOf ("mag1_exists"), indexOf ("mag0_dirY") + 1);
}

// The default is in real units, not normalised, and an interval of 0 means a continuous range.
struct ParamRow
{
    const char* id;
    float start, end, interval, def;
    const char* name;
};

TEST_F (ParameterLayout, SampleRowsAcrossFamilies)
{
    // Names are spelled out because numbering differs between families: magForce0 is shown as
    // Force 1, but mag0_exists as Mag0 Exists. Limits can differ inside a family as well: release2
    // ends at 10 and release3 at 5.
    const ParamRow rows[] = {
        { "gain", 0, 1, 0, 0.5f, "Gain" },
        { "octaveShift", -3, 3, 1, 0, "Octave" },
        { "magMacroUpDown", -1, 1, 0, 0, "Mag Macro Up/Down" },
        { "magMacroFx", -1, 1, 0, 0, "Mag Macro FX" },
        { "release", 0.001f, 10, 0, 0.3f, "Release" },
        { "decay", 0.001f, 5, 0, 0.1f, "Decay" },
        { "sustain", 0, 1, 0, 0.8f, "Sustain" },
        { "filterDrive", 0, 36, 0, 0, "Drive" },
        { "magForce0", -2, 2, 0, 1, "Force 1" },
        { "magSize7", -1, 1, 0, -0.6f, "Size 8" },
        { "magPolarity3", -1, 1, 0, -1, "Polarity 4" },
        { "magSpeedY2", -1, 1, 0, 0, "Speed Y 3" },
        { "magDelay5", -0.25f, 0.25f, 0, 0, "Delay 6" },
        { "pan12", -1, 1, 0, 0, "Pan 1&2" },
        { "oct2Up", -1, 1, 0, 0, "+2 Oct" },
        { "subMix", 0, 1, 0, 0, "SubOct1" },
        { "wfEnd", -1, 1, 0, 0, "Reserved" },
        { "release2", 0.001f, 10, 0, 0.5f, "Release 2" },
        { "envDepth2", -1, 1, 0, 1, "Env2 Depth" },
        { "decay2", 0.001f, 5, 0, 0.3f, "Decay 2" },
        { "release3", 0.001f, 5, 0, 0.3f, "ENV3 Release" },
        { "sustain8", 0, 1, 0, 1, "ENV8 Sustain" },
        { "attackCurve5", 0.1f, 4, 0, 1, "ENV5 Attack Curve" },
        { "releaseCurve2", 0.1f, 4, 0, 1, "Release Curve 2" },
        { "lfo1Phase", -0.5f, 0.5f, 0, 0, "LFO1 Phase" },
        { "lfo8Speed", 0, 1, 0, 0.3f, "LFO8 Speed" },
        { "lfo5Retrig", 0, 1, 1, 0, "LFO5 Retrig" },
        { "lfo8PerVoice", 0, 1, 1, 0, "LFO8 PerVoice" },
        { "extraOsc3MainVoice", -1, 1, 0, 0, "ExOsc3 AM/FM" },
        { "extraOsc5Blend", -1, 1, 0, 0, "ExOsc5 Osc Vol" },
        { "extraOsc1Detune", -0.5f, 0.5f, 0, 0, "ExOsc1 Detune" },
        { "sourceDepth", -1, 1, 0, 1, "Source 1 Depth" },
        { "sourceSpawned", 0, 1, 1, 0, "Source Spawned" },
        { "source3Spawned", 0, 1, 1, 0, "Source 3 Spawned" },
        { "magZoomSpawned", 0, 1, 1, 0, "Zoom M Spawned" },
        { "stepSeqStepCount", 1, 16, 1, 16, "Step Seq Steps" },
        { "stepSeq1Speed", 0, 1, 0, 0.5f, "StepSeq2 Speed" },
        { "stepSeq7PerNote", 0, 1, 1, 0, "StepSeq8 Per Note" },
        { "stepSeq4NoteSyncBeat", 0, 16, 0, 0, "StepSeq5 Note Sync" },
        { "delayTime", 0, 18, 1, 8, "Delay Time" },
        { "delayFeedback", 0, 0.95f, 0, 0.3f, "Delay Feedback" },
        { "delayMs", -500, 500, 0, 0, "Delay Ms" },
        { "attraction", -1, 1, 0, 0.03f, "Attraction" },
        { "motionRec0Speed", 0, 1, 0, 0, "MotRec1 Speed" },
        { "motionRec7Depth", -1, 1, 0, 0, "MotRec8 Depth" },
        { "wf1Smooth", 0, 1, 0, 0.5f, "WF1 Speed" },
        { "wf4Depth", -1, 1, 0, 0, "WF4 Depth" },
        { "mag0_exists", 0, 1, 1, 1, "Mag0 Exists" },
        { "mag7_exists", 0, 1, 1, 0, "Mag7 Exists" },
        { "mag3_posX", 0, 1, 0, 0.5f, "Mag3 Pos X" },
        { "mag2_distortType", 0, 11, 1, 0, "Mag2 Distort Type" },
        { "mag5_cluster", -1, 7, 1, -1, "Mag5 Cluster" },
        { "mag6_dirY", -1, 1, 0, 1, "Mag6 Dir Y" },
        { "stepVal0_0", 0, 1, 0, 0.5f, "StepSeq1 Step 1" },
        { "stepVal7_15", 0, 1, 0, 0.5f, "StepSeq8 Step 16" },
        { "lfoBeatMult0", 0, 16, 0, 0, "LFO1 Beat Mult" },
        { "sourceType4", 0, 11, 1, 0, "Source 4 Type" },
        { "eoShape0", 0, 8, 1, 0, "ExtraOsc1 Shape" },
        { "eoOctave4", -3, 3, 1, 0, "ExtraOsc5 Octave" },
        { "vowelSet", 0, 6, 1, 0, "Vowel Set" },
        { "delayFbMode", 0, 2, 1, 0, "Delay Fb Mode" },
        { "phaseDelayFull", 0, 1, 1, 1, "Phase Delay Full" },
        { "looperPlayDirFwd", 0, 1, 1, 1, "Looper Direction" },
        { "looperBarLength", 1, 64, 1, 64, "Looper Bar Length" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* p = layout().find (row.id);
        ASSERT_NE (p, nullptr);
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        // getDefaultValue is normalised, so it is converted back to real units first. For skewed
        // rows such as release this passes through a power function, hence a tolerance instead of
        // an exact match.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.def, 1e-6f);
        EXPECT_EQ (p->getName (64), juce::String (row.name));
    }
}

TEST_F (ParameterLayout, IntParametersRangesAndDefaults)
{
    auto* osc = dynamic_cast<juce::AudioParameterInt*> (layout().find ("oscShape"));
    ASSERT_NE (osc, nullptr);
    EXPECT_EQ (osc->getRange().getStart(), 1);
    // JUCE gives the largest allowed value as the end here, so 8 itself can be selected, unlike
    // the usual half-open Range.
    EXPECT_EQ (osc->getRange().getEnd(), 8);
    EXPECT_EQ (osc->get(), 7);

    auto* unison = dynamic_cast<juce::AudioParameterInt*> (layout().find ("unisonVoices"));
    ASSERT_NE (unison, nullptr);
    EXPECT_EQ (unison->getRange().getEnd(), 8);
    EXPECT_EQ (unison->get(), 1);

    auto* wave = dynamic_cast<juce::AudioParameterInt*> (layout().find ("lfo4Waveform"));
    ASSERT_NE (wave, nullptr);
    EXPECT_EQ (wave->getRange().getEnd(), 4);
    EXPECT_EQ (wave->getName (64), "LFO4 Wave");
}

TEST_F (ParameterLayout, EnvelopeTimesUseTheSkewedMapping)
{
    for (const char* id : { "attack", "decay", "release", "attack2", "release5" })
    {
        SCOPED_TRACE (id);
        auto* p = layout().find (id);
        ASSERT_NE (p, nullptr);
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.skew, 0.3f);

        for (float pos : { 0.0f, 0.1f, 0.5f, 0.9f, 1.0f })
        {
            // The skew acts as an exponent of 1 / 0.3 on the position. For decay at 0.5 this is
            // 0.001 + 4.999 * 0.0992, or about 0.497 s.
            const double expected = range.start + (range.end - range.start) * std::pow ((double) pos, 1.0 / 0.3);
            EXPECT_NEAR (range.convertFrom0to1 (pos), expected, 1e-4 * range.end);
        }
    }

    // Half the travel of "release" lands near 1 s of its 10 s, where the ear needs the detail.
    EXPECT_NEAR (layout().find ("release")->convertFrom0to1 (0.5f), 0.001 + 9.999 * std::pow (0.5, 1.0 / 0.3), 1e-4);
}

TEST_F (ParameterLayout, SteppedParametersWithNegativeStartTakeWholeValues)
{
    for (const char* id : { "octaveShift", "eoOctave2", "mag4_cluster" })
    {
        SCOPED_TRACE (id);
        auto* p = layout().find (id);
        ASSERT_NE (p, nullptr);
        // Positions between steps must snap to a grid counted from the start. For octaveShift 0.13
        // gives -3 + 6 * 0.13 = -2.22, which becomes -2; for mag4_cluster it gives -1 + 8 * 0.13 =
        // 0.04, which becomes 0.
        for (float pos : { 0.0f, 0.13f, 0.37f, 0.5f, 0.81f, 1.0f })
        {
            const float v = p->convertFrom0to1 (pos);
            EXPECT_FLOAT_EQ (v, std::round (v));
        }
    }
}

TEST_F (CycleSkip, ConversionsBothWaysAndSnapping)
{
    auto range = layout().find ("pfCycleSkip")->getNormalisableRange();

    // The curve is linear in three pieces: 0.05 to 0.95 covers -1 to 1, and the last 0.05 at each
    // end covers three more units. So 0.975 is halfway through the upper piece, 1 + 3 * 0.5 = 2.5.
    const std::pair<float, float> toValue[] = { { 0.5f, 0.0f }, { 0.05f, -1.0f }, { 0.95f, 1.0f },
                                                { 0.0f, -4.0f }, { 1.0f, 4.0f }, { 0.975f, 2.5f } };
    for (auto [normalised, value] : toValue)
        EXPECT_NEAR (range.convertFrom0to1 (normalised), value, 1e-5f) << normalised;

    // In the inverse, 0.5 lies in the middle piece: 0.5 + 0.45 * 0.5 = 0.725. The tolerance is
    // tighter than above because the steep outer pieces turn a small position error into one 60
    // times larger in value.
    const std::pair<float, float> toNormalised[] = { { 0.0f, 0.5f }, { 2.5f, 0.975f }, { -4.0f, 0.0f },
                                                     { 4.0f, 1.0f }, { -1.0f, 0.05f }, { 0.5f, 0.725f } };
    for (auto [value, normalised] : toNormalised)
        EXPECT_NEAR (range.convertTo0to1 (value), normalised, 1e-6f) << value;

    // Snapping only clamps to -4 and 4; 1.2345 comes back unchanged, so there is no step grid.
    EXPECT_EQ (range.snapToLegalValue (5.0f), 4.0f);
    EXPECT_EQ (range.snapToLegalValue (-7.0f), -4.0f);
    EXPECT_EQ (range.snapToLegalValue (1.2345f), 1.2345f);

    EXPECT_FLOAT_EQ (layout().find ("pfCycleSkip")->getDefaultValue(), 0.5f);

    // A step of 0.25 is exact in binary, so the loop lands on the joins at -1 and 1 and on both
    // ends. It calls the conversion functions directly, without the range object.
    for (float x = -4.0f; x <= 4.0f; x += 0.25f)
        EXPECT_NEAR (CycleSkipRange::toValue (CycleSkipRange::toNormalised (x)), x, 1e-5f) << x;
}

} // namespace ParameterLayoutTests
