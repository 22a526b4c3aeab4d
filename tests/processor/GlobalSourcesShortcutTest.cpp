/*
 * Runs two processors through the same notes, edits and state load, one left free to take its
 * shortcuts and one whose shortcut flags are lowered before every block. After each block,
 * everything they publish is flattened into float vectors and compared as raw bytes. Each case
 * starts with a fresh pair, so no edit leaks into the next. The free processor's flags are also
 * watched before the edit, because two processors that both took the full path would agree without
 * proving anything. Within a block the order counts: edit, sample the flags, lower them on the
 * twin, process, compare.
 */
#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/PluginProcessor.h"

#include <bit>
#include <cstring>
#include <functional>

namespace GlobalSourcesShortcutTests
{

namespace
{

constexpr int block = 32;
// Router row of each global LFO, by LFO index. The rows are not contiguous, so LFO 1 is looked up
// as row 5 rather than computed from an offset.
constexpr int lfoSources[] = { 2, 5, 6, 7, 8, 9, 10, 11 };
// Sequencer k writes row 20 + k. The mapping case also uses this first row as its modulation
// source.
constexpr int firstStepSeqSource = 20;

// What the block loop's global sources leave for the voices, the editor and the host.
struct Published
{
    // Rows hold whole source buffers, values single readings such as positions and view state,
    // output the audio one channel after the other.
    std::vector<float> rows, values, output;
};

Published publishedBy (ZelnProcessor& p, const juce::AudioBuffer<float>& buffer)
{
    Published s;
    // Copies the row from begin to end rather than just the samples of this block, so stale
    // content left by a skipped write counts as a difference too.
    auto addRow = [&] (int source)
    {
        const auto& row = p.router.sourceBuffers[(size_t) source];
        s.rows.insert (s.rows.end(), row.begin(), row.end());
        s.values.push_back (p.router.getSourcePosition (source));
    };
    for (int i = 0; i < ZelnProcessor::numGlobalLfos; ++i)
    {
        addRow (lfoSources[i]);
        s.values.push_back (p.globalLfos[(size_t) i].getCurrentValue());
    }
    for (int k = 0; k < ZelnProcessor::numStepSeqs; ++k)
    {
        addRow (firstStepSeqSource + k);
        s.values.push_back ((float) p.stepSeqEngines[(size_t) k].getPosition());
        s.values.push_back ((float) p.stepSeqEngines[(size_t) k].getCurrentStep());
    }
    for (const auto& v : p.viewState)
        s.values.push_back (v.load());
    s.values.push_back (p.viewZoomX.load());
    s.values.push_back (p.viewZoomY.load());
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        s.output.insert (s.output.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + buffer.getNumSamples());
    return s;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // The size test comes first so that memcmp stays within both vectors. Comparing bytes is
    // stricter than ==: 0.0f and -0.0f differ, while identical NaNs match.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Stores the plain value straight into the parameter's atomic, without normalising it or going
// through the host notification. The ID must exist, since the lookup gives a null pointer for an
// unknown one.
void setRaw (ZelnProcessor& p, const char* id, float value) { p.apvts.getRawParameterValue (id)->store (value); }

} // namespace

// The global LFOs that sit silent, the step sequencers that rest free in their steps and the
// view smoothing that stood still each skip their work while what they read holds. Whatever
// moves between two blocks must act from the next block: each block matches that of a twin
// forced through every full path, bit for bit.
TEST (GlobalSourcesShortcut, EditsBetweenStillBlocksMatchTheFullPathBitForBit)
{
    using Edit = std::function<void (ZelnProcessor&)>;
    // Both functions run on each twin. The undo is a second change and need not restore the start:
    // the view case moves centerX and then zoomY, and the per-voice case leaves lfo4PerVoice on.
    struct Case
    {
        const char* name;
        Edit edit, undo;
    };
    const Case cases[] = {
        { "nothing", [] (ZelnProcessor&) {}, [] (ZelnProcessor&) {} },
        { "LFO depth", [] (ZelnProcessor& p) { setRaw (p, "lfo3Depth", 0.5f); },
          [] (ZelnProcessor& p) { setRaw (p, "lfo3Depth", 0.0f); } },
        { "LFO depth mapped",
          [] (ZelnProcessor& p) { p.router.addMapping (firstStepSeqSource, p.paramCache.getEntry ("lfo5Depth")->targetSlot, 0.5f); },
          [] (ZelnProcessor& p) { p.router.removeMapping (firstStepSeqSource, p.paramCache.getEntry ("lfo5Depth")->targetSlot); } },
        { "LFO output cleared", [] (ZelnProcessor& p) { p.globalLfos[5].clearModOutput(); },
          [] (ZelnProcessor& p) { p.globalLfos[0].clearModOutput(); } },
        { "per-voice LFO", [] (ZelnProcessor& p) { setRaw (p, "lfo4PerVoice", 1.0f); setRaw (p, "lfo4Depth", 0.7f); },
          [] (ZelnProcessor& p) { setRaw (p, "lfo4Depth", 0.0f); } },
        { "LFO scale", [] (ZelnProcessor& p) { setRaw (p, "lfoDepthScale", 0.9f); },
          [] (ZelnProcessor& p) { setRaw (p, "lfoDepthScale", 0.5f); } },
        { "sequencer speed", [] (ZelnProcessor& p) { setRaw (p, "stepSeq3Speed", 0.9f); },
          [] (ZelnProcessor& p) { setRaw (p, "stepSeq3Speed", 0.2f); } },
        { "sequencer step value", [] (ZelnProcessor& p) { p.stepSeqEngines[5].setStepValue (p.stepSeqEngines[5].getCurrentStep(), 0.9f); },
          [] (ZelnProcessor& p) { p.stepSeqEngines[5].setStepValue (p.stepSeqEngines[5].getCurrentStep(), 0.1f); } },
        { "sequencer switch", [] (ZelnProcessor& p) { setRaw (p, "stepSeq6StepCount", 3.0f); },
          [] (ZelnProcessor& p) { setRaw (p, "stepSeq6PerNote", 1.0f); } },
        { "common speed", [] (ZelnProcessor& p) { setRaw (p, "allSpeed", 0.8f); },
          [] (ZelnProcessor& p) { setRaw (p, "allSpeed", 0.5f); } },
        { "view", [] (ZelnProcessor& p) { setRaw (p, "centerX", 0.3f); },
          [] (ZelnProcessor& p) { setRaw (p, "zoomY", 0.9f); } },
        { "sample rate", [] (ZelnProcessor& p) { p.prepareToPlay (44100.0, block); },
          [] (ZelnProcessor& p) { p.prepareToPlay (96000.0, block); } },
    };

    // A state with a moving LFO, a faster sequencer and another view, loaded in the middle.
    juce::MemoryBlock state;
    {
        // Declared before the processor, so it is destroyed after it. The scope ends both before
        // the cases create their own.
        TempHome home;
        ZelnProcessor other;
        other.prepareToPlay (48000.0, block);
        setRaw (other, "lfo7Depth", 0.3f);
        setRaw (other, "stepSeq2Speed", 0.8f);
        setRaw (other, "centerY", 0.7f);
        other.getStateInformation (state);
    }

    for (const auto& c : cases)
    {
        TempHome home;
        ZelnProcessor free, forced;
        for (auto* p : { &free, &forced })
        {
            p->prepareToPlay (48000.0, block);
            for (int k = 0; k < ZelnProcessor::numStepSeqs; ++k)
                for (int s = 0; s < StepSeqEngine::maxSteps; ++s)
                    p->stepSeqEngines[(size_t) k].setStepValue (s, 0.03f * (float) (s + k));
        }

        // Still from the note at block 30 until the edit, long enough for the view to settle.
        constexpr int editAt = 160, undoAt = 200, secondNoteAt = 230, stateAt = 260, blocks = 320;
        bool lfosRested = false, sequencersRested = false, viewRested = false;
        juce::AudioBuffer<float> freeBuffer (2, block), forcedBuffer (2, block);
        for (int b = 0; b < blocks; ++b)
        {
            SCOPED_TRACE (juce::String (c.name) + " at block " + juce::String (b));
            juce::MidiBuffer notes;
            // The notes start at sample 5, inside a block, on different keys: 30 % 7 gives key 50
            // and 230 % 7 gives key 54. No note-off is sent.
            if (b == 30 || b == secondNoteAt)
                notes.addEvent (juce::MidiMessage::noteOn (1, 48 + b % 7, (juce::uint8) 100), 5);
            for (auto* p : { &free, &forced })
            {
                if (b == editAt)
                    c.edit (*p);
                if (b == undoAt)
                    c.undo (*p);
                if (b == stateAt)
                    p->setStateInformation (state.getData(), (int) state.getSize());
            }
            // Read before this block is processed, so the flags are those the previous block left.
            // Each one has to be up at some point, not all at the same time.
            if (b > 30 && b < editAt)
            {
                lfosRested = lfosRested || free.globalLfosSilent;
                sequencersRested = sequencersRested || free.stepSeqsRestFree;
                viewRested = viewRested || free.viewSmoothingSteady;
            }
            if (b == editAt)
            {
                // The three printed digits tell which shortcut was missed: 101 means the
                // sequencers did not rest.
                EXPECT_TRUE (lfosRested && sequencersRested && viewRested)
                    << lfosRested << sequencersRested << viewRested << ": every shortcut was taken before the edit";
            }

            // Repeated for every block, since processing may raise the flags again, and placed
            // after the edits so that nothing they do can come between this and processBlock.
            forced.globalLfosSilent = false;
            forced.stepSeqsRestFree = false;
            forced.viewSmoothingSteady = false;
            // processBlock may change the MIDI buffer it is given, so each twin gets its own copy
            // of the notes.
            juce::MidiBuffer freeMidi (notes), forcedMidi (notes);
            free.processBlock (freeBuffer, freeMidi);
            forced.processBlock (forcedBuffer, forcedMidi);

            const auto a = publishedBy (free, freeBuffer);
            const auto e = publishedBy (forced, forcedBuffer);
            // Single readings are checked before rows and audio, so a failure names the control
            // state first. A failed ASSERT leaves the whole test, skipping the remaining cases as
            // well.
            ASSERT_TRUE (sameBits (a.values, e.values));
            ASSERT_TRUE (sameBits (a.rows, e.rows));
            ASSERT_TRUE (sameBits (a.output, e.output));
        }
    }
}

} // namespace GlobalSourcesShortcutTests
