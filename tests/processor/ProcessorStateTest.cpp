#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/PluginProcessor.h"
#include "support/ChordRender.h"
#include "support/Progress.h"
#include "support/StateChunks.h"
#include "engine/BufferOscNode.h"
#include "engine/ExtraOscNode.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace ProcessorStateTests
{

namespace
{

using testsupport::load;
using testsupport::loadXml;
using testsupport::save;

constexpr int ringSize = ZelnProcessor::looperCapacity;

class ProcessorState : public ::testing::Test
{
protected:
    TempHome home;

    static std::unique_ptr<ZelnProcessor> make() { return std::make_unique<ZelnProcessor>(); }

    static std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
    {
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    static void setValue (ZelnProcessor& p, const juce::String& id, float denormalised)
    {
        auto* param = p.apvts.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (denormalised));
    }

    static float rawValue (ZelnProcessor& p, const juce::String& id) { return p.apvts.getRawParameterValue (id)->load(); }

    static float& ringX (ZelnProcessor& p, int magnet, int index) { return p.looperX[(size_t) magnet * ringSize + (size_t) index]; }

    static std::vector<float> decodeFloats (const juce::String& text)
    {
        juce::MemoryBlock block;
        block.fromBase64Encoding (text);
        std::vector<float> v (block.getSize() / sizeof (float));
        std::memcpy (v.data(), block.getData(), v.size() * sizeof (float));
        return v;
    }

    // A position that tells the ring index it was recorded at.
    static float marker (int index) { return (float) index / (float) ringSize; }

    // A captured, playing recording of n samples whose oldest sample sits at ring index oldest;
    // magnet 0's x holds the marker of the ring index, y its mirror image.
    static void recordLoop (ZelnProcessor& p, int n, int frozenHead)
    {
        for (int i = 0; i < ringSize; ++i)
        {
            ringX (p, 0, i) = marker (i);
            p.looperY[(size_t) i] = 1.0f - marker (i);
        }
        p.magnets[0].exists = true;
        p.setLooperExtent (n, frozenHead);
        p.looperFrozenWriteHead = frozenHead;
        p.looperCaptured = true;
        p.looperPlaying = true;
        p.looperMagRec[0] = true;
        p.looperRecSpeed[0] = 0.25f;
    }

    // Ring index of loop position k as the block loop computes it with loop points 0 and 1.
    static int playbackIndex (const ZelnProcessor& p, int k)
    {
        const int n = p.looperSamplesRecorded();
        return ((p.looperFrozenWriteHead - n + k) % ringSize + ringSize) % ringSize;
    }
};

juce::XmlElement stateWith (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::XmlElement xml ("PARAMETERS");
    for (auto& [key, value] : properties)
        xml.setAttribute (key, value.toString());
    return xml;
}

} // namespace

//==============================================================================
TEST_F (ProcessorState, RoundTripRestoresEverythingAndSavesTheSameBytes)
{
    auto a = make();
    juce::Random rng (20240611);
    for (auto* param : a->getParameters())
        param->setValueNotifyingHost (rng.nextFloat());
    // The looper data below is saved only while it plays, and a restore turns playing on.
    setValue (*a, "looperPlaying", 1.0f);
    setValue (*a, "looperLoopStart", 0.0f);
    setValue (*a, "looperLoopEnd", 1.0f);
    setValue (*a, "mag0_exists", 1.0f);
    // The rack below holds no effect module, so none is switched on.
    for (auto* id : RackSound::presenceIds)
        setValue (*a, id, 0.0f);

    // What the block loop and the editor keep in step with the parameters.
    std::array<float, 8> liveX {}, liveY {};
    for (int i = 0; i < 8; ++i)
    {
        auto& m = a->magnets[(size_t) i];
        m.exists = rawValue (*a, "mag" + juce::String (i) + "_exists") > 0.5f;
        liveX[(size_t) i] = m.x = rng.nextFloat();
        liveY[(size_t) i] = m.y = rng.nextFloat();
        m.dirX = rawValue (*a, "mag" + juce::String (i) + "_dirX");
        m.dirY = rawValue (*a, "mag" + juce::String (i) + "_dirY");
    }
    for (int v = 0; v < a->synth.getNumVoices(); ++v)
        for (int i = 0; i < SynthVoice::numExtraOscs; ++i)
        {
            a->synth.getSynthVoice (v)->extraOsc[(size_t) i]->shape = (int) rawValue (*a, "eoShape" + juce::String (i));
            a->synth.getSynthVoice (v)->extraOsc[(size_t) i]->octave = (int) rawValue (*a, "eoOctave" + juce::String (i));
        }

    a->router.addMapping (5, 12, 0.25f);
    a->router.addMapping (7, 12, -0.5f);
    a->router.addMapping (42, 399, -1.0f);    // the editor's end of the range
    a->router.addMapping (0, 0, 0.125f);
    a->magPosMods[2].slots[1].active = true;
    a->magPosMods[2].slots[1].source = 9;
    a->magPosMods[2].slots[1].startX = 0.25f;
    a->magPosMods[2].slots[1].endY = 0.75f;
    a->spawnOrderText = "L,E,S";
    a->spawnExtraIdxText = "0,3,1";
    a->presetName = "Glass Choir";
    a->presetCategory = "Pads";
    a->looperStripZoom = 2.5f;
    a->looperStripZoomCenter = 0.25f;
    a->magnetRecorder.tracks[3].magnet = 2;
    a->magnetRecorder.tracks[3].baseX = 0.375f;
    a->magnetRecorder.tracks[3].baseY = 0.625f;
    a->magnetRecorder.tracks[3].pathX = { 0.5f, -0.25f };
    a->magnetRecorder.tracks[3].pathY = { 0.125f, 0.0625f };
    a->magnetRecorder.tracks[3].hasPath = true;
    a->magnetRecorder.tracks[6].speed = 0.3f;
    a->synth.unisonDetune = 0.7f;
    a->synth.unisonSpread = 0.9f;
    a->voiceLimit = 24;
    recordLoop (*a, 1000, 1000);

    const auto first = save (*a);

    auto b = make();
    load (*b, first);
    EXPECT_TRUE (b->restorePending.load());
    EXPECT_TRUE (b->restoringState);
    EXPECT_EQ (b->silentBlocks.load(), 4);

    auto paramsA = a->getParameters();
    auto paramsB = b->getParameters();
    ASSERT_EQ (paramsA.size(), paramsB.size());
    for (int p = 0; p < paramsA.size(); ++p)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (paramsA[p]);
        const auto id = ranged->paramID;
        float expected = ranged->getValue();
        for (int i = 0; i < 8; ++i)
        {
            const auto n = juce::String (i);
            const bool exists = a->magnets[(size_t) i].exists;
            if (exists && id == "mag" + n + "_posX")
                expected = liveX[(size_t) i];
            if (exists && id == "mag" + n + "_posY")
                expected = liveY[(size_t) i];
            // An inactive magnet's shaping goes back to its defaults, its switches stay.
            for (const char* base : { "magForce", "magSpeed", "magSpeedY", "magUpDown", "magLeftRight", "magPhase",
                                      "magSize", "magPolarity", "magShape", "magResolution", "magFx", "magUnfold",
                                      "magBend", "magDelay", "magFeedback" })
                if (! exists && id == base + n)
                    expected = ranged->getDefaultValue();
        }
        EXPECT_NEAR (paramsB[p]->getValue(), expected, 1e-6f) << id;
    }

    for (int slot : { 0, 12, 399 })
        for (int k = 0; k < 8; ++k)
        {
            const auto ma = a->router.getMappings (slot)->get (k);
            const auto mb = b->router.getMappings (slot)->get (k);
            EXPECT_EQ (ma.active, mb.active);
            EXPECT_EQ (ma.source, mb.source);
            EXPECT_EQ (ma.amount, mb.amount);
        }
    EXPECT_EQ (b->router.getMappingCount (12), 2);

    const auto& slot = b->magPosMods[2].slots[1];
    EXPECT_TRUE (slot.active.load());
    EXPECT_EQ (slot.source.load(), 9);
    EXPECT_EQ (slot.startX.load(), 0.25f);
    EXPECT_EQ (slot.endY.load(), 0.75f);

    EXPECT_EQ (b->spawnCount, 3);
    EXPECT_EQ (b->spawnCodes[1], 'E');
    EXPECT_EQ (b->spawnIndices[1], 3);
    EXPECT_EQ (b->presetName, "Glass Choir");
    EXPECT_EQ (b->presetCategory, "Pads");
    EXPECT_EQ (b->looperStripZoom, 2.5f);
    EXPECT_EQ (b->looperStripZoomCenter, 0.25f);

    const auto& track = b->magnetRecorder.tracks[3];
    EXPECT_TRUE (track.hasPath);
    EXPECT_EQ (track.magnet, 2);
    EXPECT_EQ (track.pathX, (std::vector<float> { 0.5f, -0.25f }));
    EXPECT_EQ (track.pathY, (std::vector<float> { 0.125f, 0.0625f }));
    EXPECT_EQ (b->magnetRecorder.tracks[6].speed, 0.3f);
    EXPECT_EQ (b->synth.unisonDetune.load(), 0.7f);
    EXPECT_EQ (b->synth.unisonSpread.load(), 0.9f);
    EXPECT_EQ (b->voiceLimit.load(), 24);

    {
        EXPECT_EQ (b->looperSamplesRecorded(), 1000);
        EXPECT_TRUE (b->looperCaptured.load());
        EXPECT_TRUE (b->looperMagRec[0]);
        EXPECT_EQ (b->looperRecSpeed[0], 0.25f);
        for (int k : { 0, 1, 999 })
            EXPECT_EQ (ringX (*b, 0, playbackIndex (*b, k)), ringX (*a, 0, playbackIndex (*a, k)));
    }

    for (int i = 0; i < SynthVoice::numExtraOscs; ++i)
        EXPECT_EQ (b->synth.getSynthVoice (17)->extraOsc[(size_t) i]->shape.load(),
                   a->synth.getSynthVoice (0)->extraOsc[(size_t) i]->shape.load());

    const auto second = save (*b);
    EXPECT_EQ (first, second) << "a restored state saves other bytes";
}

TEST_F (ProcessorState, ModKeysRestoreSourceAndAmountPairs)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> keys;
        std::vector<std::pair<int, float>> expected; // slot 12, entries in order
    };
    const Case cases[] = {
        { "gap closes, amount defaults to 1", { { "mod_12_0_src", "5" }, { "mod_12_0_amt", "0.25" }, { "mod_12_3_src", "7" } },
          { { 5, 0.25f }, { 7, 1.0f } } },
        { "negative source restores nothing", { { "mod_12_0_src", "-1" }, { "mod_12_0_amt", "0.5" } }, {} },
        { "source above 42 dropped", { { "mod_12_0_src", "43" }, { "mod_12_1_src", "999" }, { "mod_12_2_src", "42" } },
          { { 42, 1.0f } } },
        { "non-finite amount dropped", { { "mod_12_0_src", "3" }, { "mod_12_0_amt", "nan" }, { "mod_12_1_src", "4" },
                                         { "mod_12_1_amt", "inf" }, { "mod_12_2_src", "6" } },
          { { 6, 1.0f } } },
        { "amounts beyond the editor's -1..1 held to it", { { "mod_12_0_src", "3" }, { "mod_12_0_amt", "3e38" },
                                                           { "mod_12_1_src", "4" }, { "mod_12_1_amt", "-3e38" },
                                                           { "mod_12_2_src", "5" }, { "mod_12_2_amt", "1e10" },
                                                           { "mod_12_3_src", "6" }, { "mod_12_3_amt", "5" },
                                                           { "mod_12_4_src", "7" }, { "mod_12_4_amt", "-5" },
                                                           { "mod_12_5_src", "8" }, { "mod_12_5_amt", "-0.75" } },
          { { 3, 1.0f }, { 4, -1.0f }, { 5, 1.0f }, { 6, 1.0f }, { 7, -1.0f }, { 8, -0.75f } } },
        { "malformed keys ignored", { { "mod_012_0_src", "3" }, { "mod_12_8_src", "3" }, { "mod_12_0_srcx", "3" },
                                      { "mod_12__src", "3" }, { "mod_12_0_src", "2" } },
          { { 2, 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = make();
        p->router.addMapping (1, 12, 0.5f); // cleared by any restore
        juce::XmlElement xml ("PARAMETERS");
        for (auto& [key, value] : c.keys)
            xml.setAttribute (key, value);
        xml.setAttribute ("mod_400_0_src", "1");
        loadXml (*p, xml);

        const auto* table = p->router.getMappings (12);
        for (int k = 0; k < 8; ++k)
        {
            const auto m = table->get (k);
            if (k < (int) c.expected.size())
            {
                EXPECT_TRUE (m.active) << k;
                EXPECT_EQ (m.source, c.expected[(size_t) k].first) << k;
                EXPECT_EQ (m.amount, c.expected[(size_t) k].second) << k;
                EXPECT_EQ (m.targetSlot, 12);
            }
            else
                EXPECT_FALSE (m.active) << k;
        }
        int total = 0;
        for (int s = 0; s < 400; ++s)
            total += p->router.getMappingCount (s);
        EXPECT_EQ (total, (int) c.expected.size());
    }
}

TEST_F (ProcessorState, SpawnOrder)
{
    auto p = make();

    juce::StringArray seventy, indexes;
    for (int i = 0; i < 70; ++i)
    {
        seventy.add (juce::String::charToString ((juce::juce_wchar) ('A' + i % 26)));
        indexes.add (juce::String (i % 5));
    }
    loadXml (*p, stateWith ({ { "spawnOrder", seventy.joinIntoString (",") }, { "spawnExtraIdx", indexes.joinIntoString (",") } }));
    EXPECT_EQ (p->spawnCount, 64);
    EXPECT_EQ (p->spawnCodes[0], 'A');
    EXPECT_EQ (p->spawnCodes[63], 'A' + 63 % 26);
    EXPECT_EQ (p->spawnIndices[63], 63 % 5);
    EXPECT_EQ (p->spawnOrderText, seventy.joinIntoString (","));

    loadXml (*p, stateWith ({ { "spawnOrder", "L,,S," }, { "spawnExtraIdx", "2,x,-4" } }));
    EXPECT_EQ (p->spawnCount, 4);
    const char codes[] = { 'L', 0, 'S', 0 };
    const int indices[] = { 2, 0, 0, 0 }; // "x" reads as 0, -4 is no module index, the fourth has none
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (p->spawnCodes[(size_t) i], codes[i]) << i;
        EXPECT_EQ (p->spawnIndices[(size_t) i], indices[i]) << i;
    }

    // An empty or missing order empties the rack, in the processor and in the parameter tree.
    for (const bool missing : { false, true })
    {
        loadXml (*p, stateWith ({ { "spawnOrder", "R,L" }, { "spawnExtraIdx", "0,1" } }));
        ASSERT_EQ (p->spawnCount, 2);
        loadXml (*p, missing ? stateWith ({ { "spawnExtraIdx", "9" } }) : stateWith ({ { "spawnOrder", "" } }));
        EXPECT_EQ (p->spawnCount, 0) << missing;
        EXPECT_EQ (p->spawnOrderText, "") << missing;
        EXPECT_EQ (p->apvts.state.getProperty ("spawnOrder").toString(), "") << missing;
        EXPECT_FALSE (p->getRackSound().hasEffect ('R')) << missing;
        EXPECT_EQ (p->getFullState().getProperty ("spawnOrder").toString(), "") << missing;
    }
}

TEST_F (ProcessorState, TreeWithoutParamChildrenGivesEveryDefault)
{
    auto p = make();
    juce::Random rng (7);
    for (auto* param : p->getParameters())
        param->setValueNotifyingHost (rng.nextFloat());

    loadXml (*p, juce::XmlElement ("PARAMETERS"));

    EXPECT_EQ (p->getParameters().size(), 778);
    for (auto* param : p->getParameters())
        EXPECT_EQ (param->getValue(), param->getDefaultValue()) << param->getName (64);
    EXPECT_EQ (p->apvts.state.getNumChildren(), 778);
    EXPECT_TRUE (p->restorePending.load());
}

TEST_F (ProcessorState, RestoreWritesMagnetRecordsAndEngineValues)
{
    auto p = make();
    p->magnets[3].velX = 0.5f;
    juce::XmlElement xml ("PARAMETERS");
    auto param = [&] (const char* id, double value)
    {
        auto* e = xml.createNewChildElement ("PARAM");
        e->setAttribute ("id", id);
        e->setAttribute ("value", value);
    };
    param ("mag3_exists", 1);
    param ("mag3_posX", 0.125);
    param ("mag3_distortType", 7);
    param ("mag3_cluster", 1);
    param ("mag3_muted", 1);
    param ("mag3_dirX", -0.5);
    param ("stepVal2_5", 0.875);
    param ("sourceType3", 9);
    param ("eoShape4", 6);
    param ("eoOctave4", -2);
    param ("lfoBeatMult6", 2);
    param ("oscShape", 3);
    loadXml (*p, xml);

    const auto& m = p->magnets[3];
    EXPECT_TRUE (m.exists.load());
    EXPECT_EQ (m.x.load(), 0.125f);
    EXPECT_EQ (m.fxType.load(), 7);
    EXPECT_EQ (m.group.load(), 1);
    EXPECT_TRUE (m.muted.load());
    EXPECT_TRUE (m.speedLR.load()); // the parameter's default
    EXPECT_EQ (m.dirX.load(), -0.5f);
    EXPECT_EQ (m.velX.load(), 0.0f);
    EXPECT_EQ (p->stepSeqEngines[2].getStepValue (5), 0.875f);
    EXPECT_EQ (p->stepSeqEngines[2].getStepValue (4), 0.5f);
    EXPECT_EQ (p->extSources[2].type.load(), 9);
    EXPECT_EQ (p->synth.getSynthVoice (40)->extraOsc[4]->shape.load(), 6);
    EXPECT_EQ (p->synth.getSynthVoice (40)->extraOsc[4]->octave.load(), -2);
    EXPECT_EQ (p->lfoBeatMult[6].load(), 2.0f);
    p->applyRestoreRequests();   // as the next block does
    EXPECT_DOUBLE_EQ (p->globalLfos[6].getSyncPeriodMs(), 1000.0); // 60000 / 120 bpm x 2
    EXPECT_EQ (p->globalLfos[5].getSyncPeriodMs(), 0.0);
    EXPECT_EQ (p->synth.getSynthVoice (9)->oscNode->oscillator.getShape(), BufferOscillator::saw);
    EXPECT_TRUE (p->pendingFreeze.load());
}

//==============================================================================
TEST_F (ProcessorState, LooperSavesWholeOrTrimmedRecording)
{
    struct Case
    {
        float start, end;
        int samples, writeHead, firstSample;
        double savedStart, savedEnd;
    };
    const Case cases[] = {
        { 0.0f, 1.0f, 1000, 1000, 0, 0.0, 1.0 },
        { 0.0005f, 0.9995f, 1000, 1000, 0, 0.0005, 0.9995 },
        { 0.5f, 0.75f, 379, 379, 435, 64.0f / 378.0f, 314.0f / 378.0f },
        { 0.75f, 0.5f, 1000, 1000, 0, 0.75, 0.5 }, // end before start: everything
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.start << ".." << c.end);
        auto p = make();
        recordLoop (*p, 1000, 1000);
        setValue (*p, "looperLoopStart", c.start);
        setValue (*p, "looperLoopEnd", c.end);

        const auto state = p->getFullState();
        EXPECT_EQ ((int) state.getProperty ("looperSamplesRecorded"), c.samples);
        EXPECT_EQ ((int) state.getProperty ("looperWriteHead"), c.writeHead);
        EXPECT_EQ ((int) state.getProperty ("looperFrozenWriteHead"), c.writeHead);
        EXPECT_EQ ((double) state.getProperty ("looperRecSpeed0"), 0.25);
        EXPECT_TRUE ((bool) state.getProperty ("looperMagRec0"));
        EXPECT_FALSE (state.hasProperty ("looperX1"));

        const auto x = decodeFloats (state.getProperty ("looperX0").toString());
        ASSERT_EQ ((int) x.size(), c.samples);
        EXPECT_EQ (x.front(), marker (c.firstSample));
        EXPECT_EQ (x.back(), marker (c.firstSample + c.samples - 1));

        EXPECT_FLOAT_EQ ((float) (double) state.getChildWithProperty ("id", "looperLoopStart").getProperty ("value"), (float) c.savedStart);
        EXPECT_FLOAT_EQ ((float) (double) state.getChildWithProperty ("id", "looperLoopEnd").getProperty ("value"), (float) c.savedEnd);
    }
}

// A host save on another thread while the block loop forgets the loop, once it holds the request
// and before it has cleared the recording, stores no loop: the request stays raised until then.
// Before, such a save stored the forgotten loop whole (1000 samples).
TEST_F (ProcessorState, ASaveWhileTheBlockLoopForgetsTheLoopStoresNone)
{
    static std::unique_ptr<juce::XmlElement> savedMeanwhile;
    savedMeanwhile.reset();
    auto p = make();
    testsupport::prepareForChord (*p);
    recordLoop (*p, 1000, 1000);
    setValue (*p, "looperPlaying", 1.0f);
    ASSERT_EQ (xmlOf (save (*p))->getIntAttribute ("looperSamplesRecorded"), 1000);

    p->forgetLooper();
    p->beforeLooperForgotten = [] (ZelnProcessor& forgetting) { savedMeanwhile = xmlOf (save (forgetting)); };
    juce::AudioBuffer<float> buffer (2, testsupport::chordBlock);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    p->beforeLooperForgotten = nullptr;

    ASSERT_NE (savedMeanwhile, nullptr) << "the block loop has not forgotten the loop";
    const auto savedAfter = xmlOf (save (*p));
    for (auto* key : { "looperSamplesRecorded", "looperX0" })
    {
        EXPECT_FALSE (savedMeanwhile->hasAttribute (key)) << key;
        EXPECT_FALSE (savedAfter->hasAttribute (key)) << key;
    }
}

TEST_F (ProcessorState, WrappedLooperRecordingPlaysTheSamePositionsAfterReload)
{
    // 16 beats at 120 bpm and 44.1 kHz, recorded until the write head wrapped to 100,000.
    constexpr int n = 352800, frozenHead = 100000;
    auto a = make();
    recordLoop (*a, n, frozenHead);

    const auto state = a->getFullState();
    const auto x = decodeFloats (state.getProperty ("looperX0").toString());
    ASSERT_EQ ((int) x.size(), n);
    // Oldest first: the capture began 352,800 samples before the head, at ring index 131,200.
    EXPECT_EQ (x[0], marker (131200));
    EXPECT_EQ (x[(size_t) (ringSize - 131200 - 1)], marker (383999));
    EXPECT_EQ (x[(size_t) (ringSize - 131200)], marker (0));
    EXPECT_EQ (x.back(), marker (99999));
    EXPECT_EQ ((int) state.getProperty ("looperSamplesRecorded"), n);
    EXPECT_EQ ((int) state.getProperty ("looperFrozenWriteHead"), n);
    EXPECT_EQ ((int) state.getProperty ("looperWriteHead"), n);

    auto b = make();
    b->restoreFromState (state);
    EXPECT_EQ (b->looperSamplesRecorded(), n);
    EXPECT_EQ (b->looperFrozenWriteHead, n);
    EXPECT_EQ (b->looperWriteHead(), n);
    EXPECT_TRUE (b->looperPlaying);
    EXPECT_FALSE (b->looperRecording.load());
    EXPECT_EQ (b->apvts.getRawParameterValue ("looperPlaying")->load(), 1.0f);
    for (int k : { 0, 1, 252799, 252800, 300000, n - 1 })
    {
        EXPECT_EQ (ringX (*b, 0, playbackIndex (*b, k)), ringX (*a, 0, playbackIndex (*a, k))) << k;
        EXPECT_EQ (b->looperY[(size_t) playbackIndex (*b, k)], a->looperY[(size_t) playbackIndex (*a, k)]) << k;
    }
}

TEST_F (ProcessorState, LooperRestoreValidatesCountsHeadsAndArrays)
{
    const auto fourFloats = juce::MemoryBlock (std::vector<float> { 1, 2, 3, 4 }.data(), 16).toBase64Encoding();
    struct Case
    {
        const char* name;
        const char* count;
        const char* head;
        juce::String arrayX;
        int expectedCount, expectedHead;
        bool copied;
    };
    const Case cases[] = {
        { "exact size copies", "4", "3", fourFloats, 4, 3, true },
        { "head taken modulo the ring", "4", "10000000", fourFloats, 4, 10000000 % ringSize, true },
        { "negative head", "4", "-1", fourFloats, 4, ringSize - 1, true },
        { "size mismatch skips the array", "5", "0", fourFloats, 5, 0, false },
        { "forged length prefix", "4", "0", "2000000000." + fourFloats.fromFirstOccurrenceOf (".", false, false), 4, 0, false },
        { "length prefix without data", "4", "0", "16.", 4, 0, false },
        { "count above the ring", "384001", "5", fourFloats, 0, 0, false },
        { "count zero", "0", "5", fourFloats, 0, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = make();
        ringX (*p, 0, 0) = -7.0f;
        loadXml (*p, stateWith ({ { "looperSamplesRecorded", c.count }, { "looperWriteHead", c.head },
                                  { "looperFrozenWriteHead", c.head }, { "looperX0", c.arrayX } }));
        EXPECT_EQ (p->looperSamplesRecorded(), c.expectedCount);
        EXPECT_EQ (p->looperWriteHead(), c.expectedHead);
        EXPECT_EQ (ringX (*p, 0, 0), c.copied ? 1.0f : -7.0f);
        EXPECT_EQ (p->looperCaptured.load(), c.expectedCount > 0);
        EXPECT_FALSE (p->looperRecording.load());
    }
}

// Heights that no magnet can take come back as positions: a finite one held to 0..1, one that is
// no number or infinite as the position before it (mid-height at the start). The loop then plays
// only such positions into the magnet.
TEST_F (ProcessorState, LoopedHeightsThatAreNoPositionsRestoreAsPositionsAndPlayFinite)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::vector<float> stored, restored;
    };
    const Case cases[] = {
        { "0.5 and NaN in turn", testsupport::heightsWithGaps (4800, 0.5f), std::vector<float> (4800, 0.5f) },
        { "NaN first", { nan, nan, 0.25f, nan }, { 0.5f, 0.5f, 0.25f, 0.25f } },
        { "infinities", { 0.75f, inf, -inf, 0.125f }, { 0.75f, 0.75f, 0.75f, 0.125f } },
        { "beyond either end", { 1.5f, -0.25f, 1.0e30f, -1.0e30f }, { 1.0f, 0.0f, 1.0f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = make();
        testsupport::prepareForChord (*p);
        load (*p, testsupport::loopChunk (c.stored));
        const int n = (int) c.stored.size();
        ASSERT_EQ (p->looperSamplesRecorded(), n);
        for (int k = 0; k < n; ++k)
            ASSERT_EQ (p->looperY[(size_t) playbackIndex (*p, k)], c.restored[(size_t) k]) << k;

        const auto [lowest, highest] = std::minmax_element (c.restored.begin(), c.restored.end());
        juce::AudioBuffer<float> buffer (2, testsupport::chordBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b < 40; ++b)
        {
            p->processBlock (buffer, midi);
            constexpr float rounding = 1.0e-6f;   // what blending two neighbours can add
            const float y = p->magnets[0].y;
            ASSERT_TRUE (y >= *lowest - rounding && y <= *highest + rounding) << "block " << b << ": " << y;
        }
        EXPECT_TRUE (p->magnets[0].drivenByLooper.load());
    }
}

// A state without a loop leaves the looper as a fresh instance has it, whatever it held before:
// nothing recorded, captured or played, and nothing recording in the background while blocks run.
// So does one whose "Looper Playing" is on with no loop to play, a switch that stays as stored.
TEST_F (ProcessorState, AStateWithoutALoopLeavesTheLooperAsAFreshInstanceHasIt)
{
    const auto noLoop = testsupport::rackChunk ("", "", {});
    const auto playingNoLoop = testsupport::rackChunk ("", "", { { "looperPlaying", 1.0f } });
    for (const auto& [chunk, heldALoop] : { std::pair { &noLoop, false }, std::pair { &noLoop, true },
                                            std::pair { &playingNoLoop, false }, std::pair { &playingNoLoop, true } })
    {
        SCOPED_TRACE (juce::String (chunk == &noLoop ? "no loop" : "playing, no loop") + " into "
                      + (heldALoop ? "an instance playing a loop" : "a fresh instance"));
        auto p = make();
        p->setRateAndBufferSizeDetails (48000.0, 256);
        p->prepareToPlay (48000.0, 256);
        if (heldALoop)
        {
            recordLoop (*p, 1000, 1000);
            setValue (*p, "looperPlaying", 1.0f);
            p->looperRecording = true;
        }

        load (*p, *chunk);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < 20; ++b)
            p->processBlock (buffer, midi);

        EXPECT_FALSE (p->looperRecording.load());
        EXPECT_FALSE (p->looperCaptured.load());
        EXPECT_EQ (p->looperPlaying.load(), chunk == &playingNoLoop);
        EXPECT_EQ (p->looperSamplesRecorded(), 0);
        for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
        {
            EXPECT_FALSE (p->looperMagRec[(size_t) m].load()) << m;
            EXPECT_FALSE (p->magnets[(size_t) m].drivenByLooper.load()) << m;
        }
        EXPECT_FALSE (p->getFullState().hasProperty ("looperSamplesRecorded"));
    }
}

//==============================================================================
namespace
{
constexpr float sawShape = (float) BufferOscillator::saw;
constexpr float chordGain = 0.2f;

// The chord through the whole block loop: a saw, the limiter off, four unison voices.
juce::MemoryBlock unisonChunk()
{
    return testsupport::rackChunk ("", "", { { "oscShape", sawShape }, { "brickwallLimiter", 0.0f },
                                             { "gain", chordGain }, { "unisonVoices", 4.0f } });
}
} // namespace

// Detune, Spread and the voice count, which no parameter holds, come back with the state and
// play as before the save in an instance that never had an editor.
TEST_F (ProcessorState, UnisonDetuneSpreadAndVoiceLimitPlayAfterAReloadAsBeforeTheSave)
{
    const testsupport::Chord chord;
    auto a = make();
    testsupport::prepareForChord (*a);
    load (*a, unisonChunk());
    a->synth.unisonDetune = 0.7f;
    a->synth.unisonSpread = 0.9f;
    a->voiceLimit = 12;   // four notes of four voices each: some find no voice below 12
    const auto saved = save (*a);
    const auto beforeSave = testsupport::renderChord (*a, chord);

    auto b = make();
    testsupport::prepareForChord (*b);
    load (*b, saved);
    EXPECT_EQ (b->synth.unisonDetune.load(), 0.7f);
    EXPECT_EQ (b->synth.unisonSpread.load(), 0.9f);
    EXPECT_EQ (b->voiceLimit.load(), 12);
    const auto afterReload = testsupport::renderChord (*b, chord);

    EXPECT_GT (testsupport::peakOf (beforeSave), 0.01f);
    EXPECT_LT (testsupport::differenceDb (beforeSave, afterReload), -100.0);
}

// Every state saved before these were stored: 0, 0 and every voice, also in an instance that
// held other values.
TEST_F (ProcessorState, AStateWithoutUnisonValuesOrVoiceLimitLoadsZeroZeroAndEveryVoice)
{
    for (const bool running : { false, true })
    {
        SCOPED_TRACE (running ? "an instance with other values" : "a fresh instance");
        auto p = make();
        if (running)
        {
            p->synth.unisonDetune = 0.7f;
            p->synth.unisonSpread = 0.9f;
            p->voiceLimit = 24;
        }
        load (*p, unisonChunk());
        EXPECT_EQ (p->synth.unisonDetune.load(), 0.0f);
        EXPECT_EQ (p->synth.unisonSpread.load(), 0.0f);
        EXPECT_EQ (p->voiceLimit.load(), Synth::maxVoices);
    }
}

// Values from a file are outside input: held to their ranges, anything not finite or not a
// number the default. Before, a voice count of text read as 0 and was held to 12 voices.
TEST_F (ProcessorState, StoredUnisonValuesAndVoiceLimitAreHeldToTheirRanges)
{
    const struct
    {
        const char *detune, *spread, *limit;
        float expectedDetune, expectedSpread;
        int expectedLimit;
    } cases[] = {
        { "0.25", "0.5", "36", 0.25f, 0.5f, 36 },
        { "1.5", "-0.5", "100", 1.0f, 0.0f, 64 },
        { "nan", "inf", "nan", 0.0f, 0.0f, 64 },
        { "-inf", "junk", "-inf", 0.0f, 0.0f, 64 },
        { "1", "0", "8", 1.0f, 0.0f, 12 },
        { "0.5", "1e300", "20.6", 0.5f, 1.0f, 21 },
        { "0.25", "0.5", "abc", 0.25f, 0.5f, 64 },
        { "0.25", "0.5", "", 0.25f, 0.5f, 64 },
        { "0.25", "0.5", "0x10", 0.25f, 0.5f, 64 },
        { "0.25", "0.5", "36 voices", 0.25f, 0.5f, 64 },
        { " 0.25 ", "0.5", " 3.6e1 ", 0.25f, 0.5f, 36 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.detune) + " " + c.spread + " " + c.limit);
        auto p = make();
        juce::XmlElement xml ("PARAMETERS");
        xml.setAttribute ("unisonDetune", c.detune);
        xml.setAttribute ("unisonSpread", c.spread);
        xml.setAttribute ("voiceLimit", c.limit);
        loadXml (*p, xml);
        EXPECT_EQ (p->synth.unisonDetune.load(), c.expectedDetune);
        EXPECT_EQ (p->synth.unisonSpread.load(), c.expectedSpread);
        EXPECT_EQ (p->voiceLimit.load(), c.expectedLimit);
    }
}

//==============================================================================
TEST_F (ProcessorState, FreezeKeysSurviveUntilTheFreezeStageTakesThem)
{
    std::vector<float> left { 0.5f, -0.25f, 0.125f }, right { 1.0f, 2.0f, 3.0f };
    auto xml = stateWith ({ { "freezeActive", "1" }, { "freezeLength", "3" }, { "freezeWritePos", "20000000" },
                            { "freezeBpm", "96.0" }, { "freezeTimeSigNum", "3" }, { "freezeBars", "2" },
                            { "freezeSampleRate", "48000.0" }, { "freezePpq", "12.5" }, { "freezeLoopStartBufPos", "-5" },
                            { "freezeBufL", StateRestore::encodeFloats (left.data(), left.size()) }, { "freezeBufR", StateRestore::encodeFloats (right.data(), right.size()) } });
    auto p = make();
    loadXml (*p, xml);

    const auto& r = p->pendingFreezeRecord;
    EXPECT_TRUE (p->pendingFreeze.load());
    EXPECT_TRUE (r.active);
    EXPECT_EQ (r.bars, 2);
    EXPECT_EQ (r.ppq, 12.5);
    EXPECT_EQ (r.writePos, Freeze::capacity - 1);
    EXPECT_EQ (r.loopStartBufPos, 0);
    EXPECT_EQ (r.left, left);
    EXPECT_EQ (r.right, right);

    const auto state = p->getFullState();
    for (const char* key : { "freezeBufL", "freezeBufR", "freezeBpm", "freezeSampleRate", "freezeTimeSigNum" })
        EXPECT_EQ (state.getProperty (key).toString(), xml.getStringAttribute (key)) << key;
}

// The loop texts of a state: only JUCE's own encoding of the stated size decodes; a loop
// longer than wanted is cut to its first floats.
TEST_F (ProcessorState, FloatTextsDecodeOnlyWhenWholeAndLongOnesAreCut)
{
    const std::vector<float> v { 1.5f, -2.0f, 0.25f, 8.0f, 3.0f };
    const auto text = StateRestore::encodeFloats (v.data(), v.size());
    ASSERT_TRUE (text.startsWith ("20."));

    struct Case
    {
        const char* what;
        juce::String text;
        int64_t exactFloats, maxFloats, decoded;
    };
    const Case cases[] = {
        { "whole", text, -1, 16, 5 },
        { "cut to the first three", text, -1, 3, 3 },
        { "the exact count", text, 5, 5, 5 },
        { "another exact count", text, 4, 16, -1 },
        { "truncated", text.dropLastCharacters (2), -1, 16, -1 },
        { "a character outside the encoding", text.replaceSection (4, 1, "!"), -1, 16, -1 },
        { "a space inside", text.replaceSection (8, 0, " "), -1, 16, -1 },
        { "a count beyond what JUCE reads", "2147483648." + text.fromFirstOccurrenceOf (".", false, false), -1, 16, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<float> out;
        EXPECT_EQ (StateRestore::decodeFloats (c.text, c.exactFloats, c.maxFloats, out), c.decoded);
        if (c.decoded > 0)
            EXPECT_EQ (out, std::vector<float> (v.begin(), v.begin() + c.decoded));
    }
}

// Against JUCE's own decoder, for every way a text's last characters can fall on its bytes:
// floats of any bits, decoded whole and cut to each shorter length.
TEST_F (ProcessorState, FloatTextsDecodeAsJucesDecoderDoes)
{
    constexpr int mostFloats = 12;
    juce::Random rng (20250301);
    for (int n = 1; n <= mostFloats; ++n)
    {
        std::vector<int> bits ((size_t) n);
        for (auto& word : bits)
            word = rng.nextInt();
        const auto text = juce::MemoryBlock (bits.data(), bits.size() * sizeof (int)).toBase64Encoding();
        juce::MemoryBlock reference;
        ASSERT_TRUE (reference.fromBase64Encoding (text));

        for (int kept = 1; kept <= n; ++kept)
        {
            std::vector<float> out;
            ASSERT_EQ (StateRestore::decodeFloats (text, -1, kept, out), kept) << n;
            EXPECT_EQ (std::memcmp (out.data(), reference.getData(), (size_t) kept * sizeof (float)), 0) << n << " cut to " << kept;
        }
    }
}

//==============================================================================
namespace
{
// The looper records magnet 0's x, which the "audio thread" below sets to the
// block's number: a saved loop in playing order never goes down, and every
// block but the first and last saved fills blockSize samples.
constexpr int recordBlock = 512;
constexpr float blockStep = 1.0e-5f;

struct LoopCheck
{
    int count = 0;
    float newest = 0.0f;
    bool inOrder = true;
};

LoopCheck checkRecordedLoop (const std::vector<float>& xs)
{
    LoopCheck c;
    c.count = (int) xs.size();
    c.newest = xs.empty() ? 0.0f : xs.back();
    int run = 0;
    for (size_t k = 1; k <= xs.size(); ++k)
    {
        ++run;
        if (k == xs.size() || xs[k] != xs[k - 1])
        {
            const bool firstRun = k == (size_t) run;
            if (k < xs.size() && (xs[k] < xs[k - 1] || (! firstRun && run != recordBlock)))
                c.inOrder = false;
            run = 0;
        }
    }
    return c;
}

// Magnet 0 sits where its Left/Right knob puts it: block `number` moves the knob one step on.
float knobFor (int number) { return 2.0f * (float) number * blockStep - 1.0f; }
float positionFor (int number) { return (knobFor (number) + 1.0f) / 2.0f; }

void recordOneBlock (ZelnProcessor& p, juce::AudioBuffer<float>& buffer, int number)
{
    p.apvts.getRawParameterValue ("magLeftRight0")->store (knobFor (number));
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace

// An instance whose looper records magnet 0, with "Looper Playing" on so that a save stores the loop.
class LooperRecordingState : public ProcessorState
{
protected:
    std::unique_ptr<ZelnProcessor> makeRecording()
    {
        auto p = make();
        p->setRateAndBufferSizeDetails (48000.0, recordBlock);
        p->prepareToPlay (48000.0, recordBlock);
        setValue (*p, "mag0_exists", 1.0f);
        setValue (*p, "looperPlaying", 1.0f);
        p->looperRecording = true;
        return p;
    }
};

// A save while the looper records (with "Looper Playing" on, so the loop is stored)
// stores the recording as it stands, ending at the write head: not a stretch of the
// ring that a stale capture head points at.
TEST_F (LooperRecordingState, ASaveDuringRecordingStoresTheRecordingInPlayingOrder)
{
    auto p = makeRecording();

    juce::AudioBuffer<float> buffer (2, recordBlock);
    constexpr int blocks = 100;
    for (int b = 1; b <= blocks; ++b)
        recordOneBlock (*p, buffer, b);

    const auto state = xmlOf (save (*p));
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getIntAttribute ("looperSamplesRecorded"), blocks * recordBlock);
    const auto loop = checkRecordedLoop (decodeFloats (state->getStringAttribute ("looperX0")));
    EXPECT_EQ (loop.count, blocks * recordBlock);
    EXPECT_TRUE (loop.inOrder);
    EXPECT_FLOAT_EQ (loop.newest, positionFor (blocks));

    // Loaded into a fresh instance, the loop plays from its oldest sample.
    auto b = make();
    load (*b, save (*p));
    EXPECT_EQ (b->looperSamplesRecorded(), blocks * recordBlock);
    EXPECT_FLOAT_EQ (b->looperX[(size_t) playbackIndex (*b, 0)], positionFor (1));
    EXPECT_FLOAT_EQ (b->looperX[(size_t) playbackIndex (*b, blocks * recordBlock - 1)], positionFor (blocks));
}

// Saves on the message thread while the audio thread records over a full ring:
// no save waits, none races (the ThreadSanitizer job runs this), and each stores
// a whole loop in playing order, whatever the recording wrote over during its copy.
TEST_F (LooperRecordingState, SaveWhileAudioRunsStoresAWholeLoop)
{
    auto p = makeRecording();

    // Sixteen beats at 120 bpm fill the whole ring, so every new sample replaces the oldest.
    juce::AudioBuffer<float> buffer (2, recordBlock);
    int number = 0;
    while (p->looperSamplesRecorded() < ringSize)
        recordOneBlock (*p, buffer, ++number);
    ASSERT_EQ (p->looperSamplesRecorded(), ringSize);

    // Like a host's audio thread, one block per period (here about ten times real time), but only
    // the blocks let through for the next save: a save, however slowly it gets the core, then
    // loses at most those to the recording that goes on during its copy.
    constexpr int saves = 4, blocksPerSave = 64;
    std::atomic<int> allowed { 0 };
    // Counted in full order, unlike the thread's rounds: a save begun after reading this count
    // holds at least the blocks it counts.
    std::atomic<int> recorded { 0 };
    testsupport::RoundThread audio ([&, own = juce::AudioBuffer<float> (2, recordBlock), next = number]() mutable
    {
        if (recorded.load() >= allowed.load (std::memory_order_relaxed))
        {
            std::this_thread::sleep_for (std::chrono::microseconds (100));
            return;
        }
        recordOneBlock (*p, own, ++next);
        recorded.fetch_add (1);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });

    for (int s = 0; s < saves; ++s)
    {
        SCOPED_TRACE (s);
        allowed.fetch_add (blocksPerSave, std::memory_order_relaxed);
        // The save begins once the recording has.
        ASSERT_TRUE (testsupport::waitUntil ([&] { return recorded.load() > s * blocksPerSave; }, "block"));
        const auto before = positionFor (number + recorded.load());
        const auto state = xmlOf (save (*p));
        ASSERT_NE (state, nullptr);
        const auto loop = checkRecordedLoop (decodeFloats (state->getStringAttribute ("looperX0")));
        EXPECT_TRUE (loop.inOrder);
        EXPECT_GT (loop.count, ringSize / 4);
        EXPECT_EQ (loop.count, state->getIntAttribute ("looperSamplesRecorded"));
        // The frozen head sits just after the newest sample (a full ring's head is back at 0).
        EXPECT_EQ (loop.count % ringSize, state->getIntAttribute ("looperFrozenWriteHead"));
        EXPECT_GE (loop.newest, before);
    }
    audio.stop();
}

} // namespace ProcessorStateTests
