#include <gtest/gtest.h>
#include "TempHome.h"
#include "engine/FilterNode.h"
#include "engine/MagnetEngine.h"
#include "processor/PluginProcessor.h"
#include "support/AllFeatures.h"
#include "support/HostTransport.h"

#include <string>
#include <vector>

namespace CpuMeterProfilingTests
{

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

std::unique_ptr<ZelnProcessor> preparedProcessor()
{
    auto p = std::make_unique<ZelnProcessor>();
    p->setRateAndBufferSizeDetails (sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

void runBlock (ZelnProcessor& p, juce::MidiBuffer midi = {})
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    p.processBlock (buffer, midi);
}

juce::MidiBuffer noteOn (int note)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    return midi;
}

// Where the meter's voice statistics point: the voice whose timing cells they are.
int profiledVoice (const ZelnProcessor& p)
{
    const auto* first = p.cpuMeter.voiceStats[0].load();
    for (int v = 0; v < p.numVoices; ++v)
        if (first == &p.voices[(size_t) v]->profileMicros[0])
            return v;
    return -1;
}

void expectAimedAtVoice (const ZelnProcessor& p, int v)
{
    const auto& voice = *p.voices[(size_t) v];
    const auto& meter = p.cpuMeter;
    for (int s = 0; s < CpuMeter::numVoiceStats; ++s)
        EXPECT_EQ (meter.voiceStats[(size_t) s].load(), &voice.profileMicros[(size_t) s]) << s;
    EXPECT_EQ (meter.filterParamMicros.load(), &voice.filter->setupMicros);
    EXPECT_EQ (meter.filterLoopMicros.load(), &voice.filter->loopMicros);
    EXPECT_EQ (meter.filterCoefficientCount.load(), &voice.filter->coefficientUpdates);
    EXPECT_EQ (meter.getMagnetEngine(), voice.magnetEngine);
    for (int s = 0; s < CpuMeter::numMagnetStats; ++s)
        EXPECT_EQ (meter.magnetStats[(size_t) s].load(), &voice.magnetEngine->sectionMicros[(size_t) s]) << s;
}

} // namespace

// The meter starts on the display voice. With "Prof Voice" on, every block re-aims the voice,
// filter and magnet statistics at the first sounding voice from index 1; with no voice
// sounding, or with the switch off, they stay where they are.
TEST (CpuMeterProfiling, ProfVoiceFollowsTheFirstActiveVoice)
{
    TempHome home;
    auto processor = preparedProcessor();
    auto& p = *processor;
    p.cpuMeter.profilingEnabled = true;
    expectAimedAtVoice (p, 0);

    // Switch off: a sounding voice does not move the pointers.
    runBlock (p, noteOn (60));
    EXPECT_EQ (profiledVoice (p), 0);

    p.cpuMeter.profVoice = true;
    runBlock (p, noteOn (64));
    int lowest = p.numVoices;
    for (int v = 1; v < p.numVoices; ++v)
        if (p.voices[(size_t) v]->isVoiceActive())
            lowest = std::min (lowest, v);
    ASSERT_LT (lowest, p.numVoices);
    expectAimedAtVoice (p, lowest);

    // The first voice falls silent: the next block follows the next sounding one.
    p.voices[(size_t) lowest]->stopNote (0.0f, false);
    runBlock (p);
    const int next = profiledVoice (p);
    EXPECT_GT (next, lowest);
    ASSERT_TRUE (next > 0 && p.voices[(size_t) next]->isVoiceActive());
    expectAimedAtVoice (p, next);
    EXPECT_GT (p.cpuMeter.voiceStats[CpuMeter::oscillator].load()->load(), 0.0f);

    // Nothing sounds: the pointers keep the last voice.
    p.synth.allNotesOff (0, false);
    for (int i = 0; i < 4; ++i)
        runBlock (p);
    EXPECT_EQ (profiledVoice (p), next);
}

// A patch with every feature on plays (not frozen) with profiling and all four switches on:
// the report lists the block loop's sections in their order, each with a share of the
// block, and every LFO, voice, filter and magnet-engine timing behind it is above zero.
TEST (CpuMeterProfiling, ReportOfAPatchWithEveryFeatureShowsEverySection)
{
    TempHome home;
    testsupport::HostTransport host;
    auto processor = preparedProcessor();
    auto& p = *processor;
    p.setPlayHead (&host);
    host.play();
    testsupport::switchOnEveryFeature (p);

    auto& meter = p.cpuMeter;
    meter.profilingEnabled = true;
    for (auto* s : { &meter.profLfo, &meter.profLfoInt, &meter.profVoice, &meter.profMagnet })
        *s = true;

    for (int block = 0; block < 60; ++block)
    {
        p.displayFrameRequest = true;
        runBlock (p, block % 20 == 0 ? noteOn (50 + block / 20) : juce::MidiBuffer());
        host.advance (blockSize, sampleRate);
    }
    ASSERT_FALSE (p.effectsChain.getFreeze().active.load());

    const std::vector<std::string> sections { "Idle", "LFOs", "Sequencer", "KeepAlive", "Mono+Snap", "ExtraOsc",
                                              "Freeze", "Voices", "Display", "Effects", "Gain" };
    ASSERT_EQ (meter.getSectionCount(), (int) sections.size());
    for (int i = 0; i < meter.getSectionCount(); ++i)
    {
        EXPECT_EQ (meter.getSectionName (i), sections[(size_t) i]);
        EXPECT_GT (meter.getSectionShare (i), 0.0f) << sections[(size_t) i];
    }

    auto positive = [] (const CpuMeter::Stat* cell) { return cell != nullptr && cell->load() > 0.0f; };
    for (int n = 0; n < CpuMeter::numLfos; ++n)
    {
        EXPECT_TRUE (positive (meter.lfoTimes[(size_t) n])) << "LFO " << n + 1;
        for (int part = 0; part < CpuMeter::lfoParts; ++part)
            EXPECT_TRUE (positive (meter.lfoBreakdown[(size_t) n][(size_t) part])) << "LFO " << n + 1 << " part " << part;
    }
    const int voice = profiledVoice (p);
    EXPECT_GE (voice, 1);
    for (int s = 0; s < CpuMeter::numVoiceStats; ++s)
        EXPECT_TRUE (positive (meter.voiceStats[(size_t) s].load())) << "voice statistic " << s;
    EXPECT_TRUE (positive (meter.filterParamMicros.load()));
    EXPECT_TRUE (positive (meter.filterLoopMicros.load()));
    for (int s = 0; s < CpuMeter::numMagnetStats; ++s)
        EXPECT_TRUE (positive (meter.magnetStats[(size_t) s].load())) << "magnet statistic " << s;

    // The report names them in the same order, and the gates of the followed engine.
    const auto report = meter.buildReport();
    int from = 0;
    std::vector<std::string> expectedOrder;
    for (const auto& s : sections)
        expectedOrder.push_back ("\n" + s + ": ");
    for (const char* line : { "-- LFO breakdown", "\nLFO1: ", "\nLFO8: ", "-- Voice breakdown", "\nOscillator: ",
                              "\n  osc only: ", "\n  magnet: ", "\nSub Source: ", "\nPreFilter: ", "\nFilter: ",
                              "\n  param: ", "\n  loop: ", "\nEnvelope: ", "\nOutput copy: ", "-- MagnetEngine breakdown",
                              "\nForces loop: ", "\n  params: ", "\n  forces: ", "\n  delay: ", "\n  postMag: ",
                              "\n  Y-xforms: ", "\nPreFilter: ", "\nX-transforms: ", "\ncalcCoeffs/blk: ",
                              "\nGates: warp=1 cY=1 zY=1 aZ=1 str=1 nPre=0 nPost=1 split=1" })
        expectedOrder.emplace_back (line);
    for (const auto& piece : expectedOrder)
    {
        const int at = report.indexOf (from, juce::String (piece));
        EXPECT_GE (at, 0) << piece << " after position " << from << " in\n" << report;
        if (at >= 0)
            from = at + (int) piece.size();
    }
}

} // namespace CpuMeterProfilingTests
