#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{

constexpr int blockSize = 512;
constexpr int lfo1Source = 2;

// The real plug-in, driven block by block as a host would, with its output kept.
class ModulationSources : public ::testing::Test
{
protected:
    void prepare (double rate)
    {
        sampleRate = rate;
        p = std::make_unique<ZelnProcessor>();
        p->setRateAndBufferSizeDetails (rate, blockSize);
        p->prepareToPlay (rate, blockSize);
        buffer.setSize (2, blockSize);
    }

    void useSine()
    {
        setNormalised ("oscShape", 0.0f);
        setNormalised ("mag0_exists", 0.0f);
    }

    void setNormalised (const char* id, float v) { p->apvts.getParameter (id)->setValueNotifyingHost (v); }

    void setPlain (const char* id, float v)
    {
        auto* parameter = p->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
    }

    // Runs whole blocks for at least numSamples and appends channel 0 to `left`.
    void run (int numSamples, const juce::MidiBuffer& firstBlockMidi = {})
    {
        for (int done = 0; done < numSamples; done += blockSize)
        {
            juce::MidiBuffer midi;
            if (done == 0)
                midi = firstBlockMidi;
            p->processBlock (buffer, midi);
            EXPECT_TRUE (midi.isEmpty());
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
    }

    float peak (size_t from, size_t count) const
    {
        float m = 0.0f;
        for (size_t i = from; i < from + count && i < left.size(); ++i)
            m = std::max (m, std::abs (left[i]));
        return m;
    }

    float zeroCrossingHz (size_t from, size_t count) const
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (size_t n = from + 1; n < from + count; ++n)
            if (left[n - 1] < 0.0f && left[n] >= 0.0f)
            {
                const double t = (double) (n - 1) + (double) -left[n - 1] / (double) (left[n] - left[n - 1]);
                if (first < 0.0) first = t; else ++crossings;
                last = t;
            }
        return crossings > 0 ? (float) (crossings * sampleRate / (last - first)) : 0.0f;
    }

    TempHome home;
    std::unique_ptr<ZelnProcessor> p;
    juce::AudioBuffer<float> buffer;
    std::vector<float> left;
    double sampleRate = 44100.0;
};

juce::MidiBuffer noteOn (int note)
{
    juce::MidiBuffer m;
    m.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
    return m;
}

} // namespace

// The note sequencer's notes play the voices exactly as host notes do, and a
// stop silences them.
TEST_F (ModulationSources, SequencerNotesSoundThroughThePlugin)
{
    prepare (44100.0);
    useSine();
    run (blockSize);
    left.clear();

    p->stepSequencer.addNote (69, 0, 2);
    p->stepSequencer.start();
    run (2 * 11025);
    EXPECT_GT (peak (0, 11025), 0.05f);
    EXPECT_NEAR (zeroCrossingHz (2000, 10000), 440.0f, 1.0f);

    p->stepSequencer.stop();
    run (3 * 44100);
    EXPECT_FALSE (p->stepSequencer.isRunning());
    EXPECT_LT (peak (left.size() - 4410, 4410), 1.0e-4f);
}

// A note-on restarts the cycle of every LFO whose retrigger switch is on, and
// only those; the sequencer's notes count as note-ons too.
TEST_F (ModulationSources, NoteOnsRetriggerTheLfosThatAskForIt)
{
    for (const bool retrigger : { true, false })
    {
        prepare (48000.0);
        setPlain ("lfo1Depth", 1.0f);
        setPlain ("lfo1Speed", 0.5f);
        setNormalised ("lfo1Retrig", retrigger ? 1.0f : 0.0f);
        run (4 * blockSize);
        ASSERT_GT (p->globalLfos[0].getPhase(), 0.0);

        run (blockSize, noteOn (60));
        EXPECT_EQ (p->globalLfos[0].getPhase() == 0.0, retrigger) << "retrigger " << retrigger;

        run (4 * blockSize);
        p->stepSequencer.addNote (60, 0, 1);
        p->stepSequencer.start();
        run (blockSize);
        EXPECT_EQ (p->globalLfos[0].getPhase() == 0.0, retrigger) << "sequencer note, retrigger " << retrigger;
    }
}

// Per-note step sequencers move once for every note, the sequencer's included.
TEST_F (ModulationSources, SequencerNotesAdvancePerNoteStepSequencers)
{
    prepare (44100.0);
    setNormalised ("stepSeq3PerNote", 1.0f);
    run (blockSize);

    p->stepSequencer.addNote (60, 0, 1);
    p->stepSequencer.addNote (62, 1, 1);
    p->stepSequencer.addNote (64, 3, 1);
    p->stepSequencer.start();
    run (4 * 11025);
    EXPECT_EQ (p->stepSeqEngines[3].getCurrentStep(), 3);
}

// A restored beat sync reaches every global and voice LFO at the next block.
TEST_F (ModulationSources, RestoredBeatSyncReachesGlobalAndVoiceLfos)
{
    prepare (48000.0);
    setPlain ("lfoBeatMult3", 2.0f);
    setPlain ("stepVal6_9", 0.25f);
    const auto state = p->getFullState().createCopy();

    prepare (48000.0);
    p->restoreFromState (state);
    run (blockSize);

    EXPECT_EQ (p->globalLfos[3].getBeatMultiplier(), 2.0);
    EXPECT_DOUBLE_EQ (p->globalLfos[3].getSyncPeriodMs(), 1000.0);   // 60000 / 120 bpm x 2
    EXPECT_EQ (p->globalLfos[2].getBeatMultiplier(), 0.0);
    for (int v = 0; v < p->numVoices; ++v)
        ASSERT_EQ (p->voices[(size_t) v]->voiceLfos[3].getBeatMultiplier(), 2.0) << "voice " << v;
    EXPECT_EQ (p->stepSeqEngines[6].getStepValue (9), 0.25f);
}

// LFO 1 on the output level: a held note swells and fades at the LFO's rate.
TEST_F (ModulationSources, LfoOnTheLevelModulatesAHeldNoteAtItsRate)
{
    prepare (48000.0);
    useSine();
    setPlain ("lfo1Depth", 1.0f);
    p->router.addMapping (lfo1Source, ParamCache::slotForId ("gain"), 0.4f);
    p->globalLfos[0].setBeatSync (1.0, 0.0);   // one beat at 120 bpm: 2 Hz
    run (blockSize);
    left.clear();

    run (3 * 48000, noteOn (60));

    // The level per 10 ms, from 0.5 s on, and its rising crossings of its mean.
    constexpr int window = 480;
    std::vector<double> level;
    for (size_t start = 24000; start + window <= left.size(); start += window)
    {
        double sum = 0.0;
        for (int i = 0; i < window; ++i)
            sum += (double) left[start + (size_t) i] * left[start + (size_t) i];
        level.push_back (std::sqrt (sum / window));
    }
    const double mean = std::accumulate (level.begin(), level.end(), 0.0) / (double) level.size();
    std::vector<size_t> rises;
    for (size_t k = 1; k < level.size(); ++k)
        if (level[k - 1] < mean && level[k] >= mean)
            rises.push_back (k);

    ASSERT_GE (rises.size(), 3u);
    const double seconds = (double) (rises.back() - rises.front()) * window / 48000.0;
    EXPECT_NEAR ((double) (rises.size() - 1) / seconds, 2.0, 0.1);
    const auto [low, high] = std::minmax_element (level.begin(), level.end());
    EXPECT_GT (*high / *low, 2.0) << "the swell must be plainly audible";
}
