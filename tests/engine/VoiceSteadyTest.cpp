/*
 * Renders the same notes and edits through two whole processors, one with sharesReads on in its
 * voices and one with it off, and expects identical bits. SteadyRun owns a processor and logs its
 * output samples and display frames as raw words. The render function plays a fixed script around
 * one edit, and the test compares the two logs for each edit in its table. Edits often toggle on
 * the current value, so the script can apply one edit several times and still change something.
 */
#include <gtest/gtest.h>
#include "TempHome.h"
#include "engine/EnvCompute.h"
#include "processor/PluginProcessor.h"

#include <bit>
#include <functional>
#include <memory>
#include <vector>

namespace VoiceSteadyTests
{

// The display voice passes by the pre-filter reads that only keep its entries awake while they
// hold still, and a held oscillator block is read in one call: sound and frames must come out
// as they do when every voice, the display voice among them, reads each block afresh.
namespace
{
constexpr int hostBlock = 32;
constexpr double rate = 48000.0;
constexpr int lfo1Source = 2;

struct SteadyRun
{
    // Declared before the processor, so it is set up first and torn down last.
    TempHome home;
    std::unique_ptr<ZelnProcessor> p = std::make_unique<ZelnProcessor>();
    juce::AudioBuffer<float> buffer { 2, hostBlock };
    juce::MidiBuffer pending;
    std::vector<uint32_t> bits;

    explicit SteadyRun (bool free)
    {
        p->setRateAndBufferSizeDetails (rate, hostBlock);
        p->prepareToPlay (rate, hostBlock);
        // Set after prepareToPlay and before the first block, so the whole log is made in one
        // mode. Empty voice slots are skipped.
        for (int i = 0; i < p->numVoices; ++i)
            if (auto* v = p->voices[(size_t) i])
                v->sharesReads = free;
        set ("release", 0.01f);
    }

    // Stores straight into the parameter's atomic, in the parameter's own range rather than 0 to
    // 1. The id must exist, as JUCE returns null for an unknown one.
    void set (const char* id, float value) { p->apvts.getRawParameterValue (id)->store (value); }
    float raw (const char* id) { return p->apvts.getRawParameterValue (id)->load(); }

    void map (int source, const char* target, bool on)
    {
        const int slot = ParamCache::slotForId (target);
        if (on)
            p->router.addMapping (source, slot, 0.5f);
        else
            p->router.removeMapping (source, slot);
    }

    // Every sample of the blocks and every frame the display voice pushes, with a frame asked
    // for every third block.
    void record (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // b restarts with each call, so the first block of every stretch asks for a frame:
            // record (4) asks at blocks 0 and 3.
            if (b % 3 == 0)
                p->displayFrameRequest = true;
            // The block gets a copy and the queue is emptied first, so an event plays once.
            juce::MidiBuffer midi (pending);
            pending.clear();
            buffer.clear();
            p->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < hostBlock; ++i)
                    bits.push_back (std::bit_cast<uint32_t> (buffer.getSample (ch, i)));
            // Sized to the full capacity for the pop, then cut to the count it returned.
            std::vector<float> frame (DisplayBuffer::capacity);
            frame.resize ((size_t) p->displayBuffers[0].popBuffer (frame.data(), DisplayBuffer::capacity));
            // The length goes in ahead of the contents, so a missing or shorter frame shows up as
            // a difference even when the values around it agree.
            bits.push_back ((uint32_t) frame.size());
            for (float v : frame)
                bits.push_back (std::bit_cast<uint32_t> (v));
        }
    }
};

struct Edit
{
    const char* name;
    std::function<void (SteadyRun&)> apply;
};

// Applies the edit three times: with no note sounding, with three notes held, and after one of
// them is released. The stretches of blocks between let the values hold still again before the
// next change.
std::vector<uint32_t> render (const Edit& edit, bool free)
{
    SteadyRun run (free);
    run.record (4);   // frames with no note sounding
    edit.apply (run);
    run.record (4);
    for (int note : { 48, 55, 60 })
    {
        // The notes start two blocks apart, so the voices are not in step with one another.
        run.pending.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        run.record (2);
    }
    run.record (6);
    edit.apply (run);
    run.record (9);
    run.pending.addEvent (juce::MidiMessage::noteOff (1, 48), 0);
    run.record (6);
    edit.apply (run);
    run.record (9);
    // bits is a member of a local, which a plain return would copy.
    return std::move (run.bits);
}
} // namespace

TEST (VoiceSteady, DisplayAndVoicesMatchTheFullPathAcrossEdits)
{
    const Edit edits[] = {
        { "nothing", [] (SteadyRun&) {} },
        { "pre-filter cutoff", [] (SteadyRun& r) { r.set ("pfCutoff", r.raw ("pfCutoff") == 0.0f ? 0.6f : -0.3f); } },
        { "cycle skip", [] (SteadyRun& r) { r.set ("pfCycleSkip", r.raw ("pfCycleSkip") == 0.0f ? 0.4f : 0.0f); } },
        { "curvature and dry/wet", [] (SteadyRun& r)
          {
              r.set ("pfCurvature", r.raw ("pfCurvature") == 0.0f ? 0.5f : 0.1f);
              r.set ("pfDryWet", r.raw ("pfDryWet") == 1.0f ? 0.3f : 0.8f);
          } },
        { "ENV2 mapped to the curvature, then unmapped", [] (SteadyRun& r)
          {
              // Maps only when there was nothing to remove, so successive calls alternate.
              if (! r.p->router.removeMapping (EnvCompute::env2Source, ParamCache::slotForId ("pfCurvature")))
                  r.map (EnvCompute::env2Source, "pfCurvature", true);
          } },
        { "LFO mapped to the cutoff", [] (SteadyRun& r)
          {
              r.set ("lfo1Depth", 1.0f);
              r.set ("lfo1Speed", 0.9f);
              r.map (lfo1Source, "pfCutoff", true);
          } },
        { "pitch", [] (SteadyRun& r) { r.set ("pitch", r.raw ("pitch") == 0.0f ? 3.5f : -7.0f); } },
        { "extra oscillator on and off, with a main volume", [] (SteadyRun& r)
          {
              r.p->extraOscSpawned = true;
              // The shape decides the direction and is read before it is written; blend and main
              // volume follow it.
              const bool on = r.raw ("eoShape1") == 0.0f;
              r.set ("eoShape1", on ? 2.0f : 0.0f);
              r.set ("extraOsc2Blend", on ? 0.5f : 0.0f);
              r.set ("extraOsc2MainVol", on ? -0.4f : 0.3f);
          } },
        { "the same note again and a new one", [] (SteadyRun& r)
          {
              // Applied before the script's own notes, this starts 55 and 67 early, and the
              // script's 55 is then the repeat.
              r.pending.addEvent (juce::MidiMessage::noteOn (1, 55, (juce::uint8) 90), 0);
              r.pending.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 80), 0);
          } },
        { "sample rate change", [] (SteadyRun& r)
          {
              // Starting from 48000, the three applications go to 44100, 48000 and 44100, the
              // second with notes held.
              const double newRate = r.p->getSampleRate() == rate ? 44100.0 : rate;
              r.p->setRateAndBufferSizeDetails (newRate, hostBlock);
              r.p->prepareToPlay (newRate, hostBlock);
          } },
    };

    for (const auto& edit : edits)
        EXPECT_TRUE (render (edit, true) == render (edit, false)) << edit.name;
}

} // namespace VoiceSteadyTests
