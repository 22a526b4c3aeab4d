/*
 * Loads saved state chunks into a real processor and checks how an open or newly opened editor
 * takes them up. A test picks a spawn order, writes it into a chunk, loads that chunk and calls
 * timerCallback, which is the step that rebuilds the rack. The results are read from the rack and
 * from the visibility of its controls. Where the sound side matters, blocks are processed
 * afterwards, because the effects chain takes the new order in the block loop and not in the tick.
 */
#include "EditorFixture.h"
#include "editor/modules/LooperModule.h"
#include "support/StateChunks.h"
#include "editor/modules/ChorusModule.h"
#include "editor/modules/ReverbModule.h"
#include "editor/modules/MacroModule.h"
#include "editor/modules/EnvelopeModule.h"

namespace EditorHandOffTests
{

// The restore hand-off: a host restore (or a new editor) rebuilds the rack from the
// processor's copy of the spawn order at the next visible tick, and brings the editor's
// own buttons, step values and looper view in line, without touching restored values.

namespace
{
juce::String codesOf (const RackState& rack) { return rack.order.codesText(); }
juce::String indicesOf (const RackState& rack) { return rack.order.indicesText(); }
} // namespace

class EditorHandOff : public EditorFixture
{
protected:
    // The host's chunk of the processor's state with another spawn order.
    juce::MemoryBlock chunkWithOrder (const juce::String& codes, const juce::String& indices)
    {
        // The whole parse is one full expression, so a temporary block returned by save still
        // exists while its bytes are read.
        auto xml = juce::AudioProcessor::getXmlFromBinary (testsupport::save (*processor).getData(),
                                                           (int) testsupport::save (*processor).getSize());
        xml->setAttribute ("spawnOrder", codes);
        xml->setAttribute ("spawnExtraIdx", indices);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    ZelnEditor& restoreAndTick (const juce::String& codes, const juce::String& indices)
    {
        auto& e = editor != nullptr ? *editor : openShown();
        testsupport::load (*processor, chunkWithOrder (codes, indices));
        e.timerCallback();
        return e;
    }

    // The effect chain's stage for each effect letter, as a one-stage order shows it.
    std::map<SignalNode*, char> stagesByLetter()
    {
        // Probing overwrites the chain's order and leaves it holding the last letter tried.
        // Callers therefore build the map before the restore whose order they want to check. The
        // keys are the chain's own stage pointers, so the map fits this processor's chain alone.
        std::map<SignalNode*, char> stages;
        auto& chain = processor->effectsChain;
        for (char letter : EffectsChain::effectLetters)
        {
            chain.setOrder (&letter, 1);
            stages[chain.getStage (0)] = letter;
        }
        return stages;
    }

    // Prepared once, then enough blocks for the silence after a restore to end and the block
    // loop to take the rack's effect order.
    void playPastTheRestore()
    {
        if (! prepared)
        {
            processor->setRateAndBufferSizeDetails (48000.0, 256);
            processor->prepareToPlay (48000.0, 256);
            prepared = true;
        }
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // The comparison is <= so that one block more than restoreSilentBlocks runs: the extra one
        // is the first after the silence.
        for (int b = 0; b <= ZelnProcessor::restoreSilentBlocks; ++b)
            processor->processBlock (buffer, midi);
    }

    bool prepared = false;

    static juce::String effectOrder (EffectsChain& chain, const std::map<SignalNode*, char>& stages)
    {
        juce::String letters;
        for (int i = 0; i < chain.getNumStages(); ++i)
            letters += juce::String::charToString (stages.at (chain.getStage (i)));
        return letters;
    }
};

TEST_F (EditorHandOff, TwoRestoresBeforeATickRebuildOnceFromTheLaterState)
{
    auto& e = openShown();
    e.timerCallback();
    testsupport::load (*processor, chunkWithOrder ("C", "0"));
    testsupport::load (*processor, chunkWithOrder ("R,K", "0,0"));
    e.timerCallback();
    EXPECT_EQ (codesOf (e.rack), "R,K");
    EXPECT_FALSE (e.modules.get<ChorusModule>().amount.isVisible());
    EXPECT_TRUE (e.modules.get<ReverbModule>().size.isVisible());
    EXPECT_TRUE (e.modules.get<MacroModule>().knob.isVisible());
    // Both flags have to be down again: a raised restorePending asks for another rebuild, and a
    // raised restoringState keeps later layout passes from updating the processor's copy.
    EXPECT_FALSE (processor->restorePending.load());
    EXPECT_FALSE (processor->restoringState.load());
    EXPECT_EQ (processor->spawnOrderText, "R,K") << "the closing layout hands the rebuilt order back";
}

TEST_F (EditorHandOff, SavedOrdersComeBackInTheirOrderWithTheirInstances)
{
    struct Case
    {
        const char* codes;
        const char* indices;
        const char* rackCodes;
        const char* rackIndices;
    };
    const Case cases[] = {
        { "L,L,N", "2,0,5", "L,L,N", "2,0,5" },
        { "I,C", "0,0", "C", "0" },                       // the info button stays removed
        { "Y,Y", "5,3", "Y,Y", "0,1" },                   // recorders take the next free number
        { "C,C,Q", "0,0", "C,Q", "0,0" },                 // a single module once; a missing index is the first free
    };
    // The cases share one editor, so each restore also has to clear what the case before it
    // spawned: after the two recorders, no Y may be left in C,Q.
    for (const auto& c : cases)
    {
        auto& e = restoreAndTick (c.codes, c.indices);
        EXPECT_EQ (codesOf (e.rack), c.rackCodes) << c.codes;
        EXPECT_EQ (indicesOf (e.rack), c.rackIndices) << c.codes;
    }

    auto& e = restoreAndTick ("L,L,N", "2,0,5");
    // The spawnable LFO strips start at number 3, so rack index i is strip i + 3: index 2 is strip
    // 5, index 0 is strip 3, and strip 4 stays hidden because index 1 is not in the order.
    // Envelope strips are addressed by the index itself.
    EXPECT_TRUE (e.lfoStrip (5).speedKnob.isVisible());
    EXPECT_TRUE (e.lfoStrip (3).speedKnob.isVisible());
    EXPECT_FALSE (e.lfoStrip (4).speedKnob.isVisible());
    EXPECT_TRUE (e.modules.get<EnvelopeModule>().strips[5]->attackKnob.isVisible());
    EXPECT_FALSE (e.rack.isSpawned (ModuleCode::info));
}

TEST_F (EditorHandOff, TheEffectOrderFollowsTheRestoredRack)
{
    openShown().timerCallback();
    const auto stages = stagesByLetter();
    auto& e = restoreAndTick ("C,D,R,F", "0,0,0,0");
    EXPECT_EQ (codesOf (e.rack), "C,D,R,F");
    playPastTheRestore();
    EXPECT_EQ (effectOrder (processor->effectsChain, stages), "CDRF");

    restoreAndTick ("R,K,C", "0,0,0");
    playPastTheRestore();
    // K is a macro and no stage of the chain, so R,K,C leaves the two effects in rack order as RC.
    EXPECT_EQ (effectOrder (processor->effectsChain, stages), "RC");
}

TEST_F (EditorHandOff, AnEmptyRestoredOrderEmptiesTheRack)
{
    for (const char* empty : { "", "," })
    {
        auto& e = restoreAndTick ("C,K", "0,0");
        ASSERT_EQ (e.rack.order.count, 2);
        restoreAndTick (empty, "");
        EXPECT_EQ (e.rack.order.count, 0) << empty;
        EXPECT_FALSE (e.modules.get<ChorusModule>().amount.isVisible());
        EXPECT_FALSE (e.modules.get<MacroModule>().knob.isVisible());
        EXPECT_EQ (plain ("chorusEnabled"), 0.0f);
        playPastTheRestore();
        EXPECT_EQ (processor->effectsChain.getNumStages(), 0);
    }
}

TEST_F (EditorHandOff, ARestoredFreezeSwitchesTheFreezeOnWithoutARackEntry)
{
    auto& e = restoreAndTick ("Z", "0");
    // The freeze is held as a spawned flag and not as an entry of the order, so the count stays 0
    // while isSpawned answers true.
    EXPECT_EQ (e.rack.order.count, 0);
    EXPECT_TRUE (e.rack.isSpawned (ModuleCode::freeze));
    playPastTheRestore();
    EXPECT_TRUE (processor->effectsChain.freezeOn.load());
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("freezeEnabled")->load(), 1.0f);
}

// The rebuild removes modules from the view only: what the host restored stays.
TEST_F (EditorHandOff, RestoredValuesAndMappingsSurviveAHostRestoreWithTheEditorOpen)
{
    auto& e = openShown();
    e.timerCallback();
    e.spawnModule (ModuleCode::lfo, 0);                                   // LFO 3
    const int lfo3 = 3 + ZelnEditor::lfoSourceOffset;
    const int cutoff = ParamCache::slotForId ("filterCutoff");
    const int lfo3Speed = ParamCache::slotForId ("lfo3Speed");
    // LFO 3 is the source of the first mapping and its speed the target of the second, so a
    // rebuild that cleared the routes on either side of the module would show in the two counts
    // below.
    processor->router.addMapping (lfo3, cutoff, 0.4f);
    processor->router.addMapping (1, lfo3Speed, 0.3f);
    auto* speed = processor->apvts.getParameter ("lfo3Speed");
    speed->setValueNotifyingHost (0.8f);
    processor->apvts.getParameter ("stepVal2_7")->setValueNotifyingHost (0.9f);
    processor->apvts.getParameter ("autoZoomEnabled")->setValueNotifyingHost (1.0f);
    const auto chunk = testsupport::save (*processor);
    ASSERT_TRUE (processor->spawnOrderText.contains ("L"));

    // Moves the speed away from the saved 0.8, so that a reading of 0.8 after the load has to come
    // from the chunk.
    speed->setValueNotifyingHost (0.1f);
    testsupport::load (*processor, chunk);
    e.timerCallback();

    EXPECT_NEAR (speed->getValue(), 0.8f, 1e-6f);
    EXPECT_EQ (processor->router.getMappingCount (cutoff), 1);
    EXPECT_EQ (processor->router.getMappingCount (lfo3Speed), 1);
    EXPECT_TRUE (e.lfoStrip (3).speedKnob.isVisible());
    EXPECT_NEAR (processor->stepSeqEngines[2].getStepValue (7), 0.9f, 1e-6f);
    EXPECT_TRUE (e.autoZoomButton.getToggleState());
}

TEST_F (EditorHandOff, AnEditorOpenedOnARunningProcessorRebuildsItsRack)
{
    {
        auto& first = openShown();
        first.timerCallback();
        first.spawnModule (ModuleCode::chorus, 0);
        first.spawnModule (ModuleCode::envelope, 2);
        // The zoom is set on the view itself; the tick that follows has to hand it on to something
        // that outlives this editor, or the second one could not show 8.
        first.modules.get<LooperModule>().looper.strip.zoom = 8.0f;
        first.timerCallback();
        close();
    }
    auto& second = open();
    EXPECT_FALSE (second.modules.get<ChorusModule>().amount.isVisible())
        << "nothing is spawned before the first visible tick";
    second.addToDesktop (0);
    second.setVisible (true);
    second.timerCallback();
    EXPECT_EQ (codesOf (second.rack), "C,N");
    EXPECT_EQ (indicesOf (second.rack), "0,2");
    EXPECT_TRUE (second.modules.get<ChorusModule>().amount.isVisible());
    EXPECT_FLOAT_EQ (second.modules.get<LooperModule>().looper.strip.zoom, 8.0f);
}

TEST_F (EditorHandOff, TheRestoredLoopRegionIsShownOnlyWhenItHasALength)
{
    struct Case
    {
        float start, end;
        bool shown;
        int index;
    };
    // The shown region comes first so that the other two cases also have to take it away. The
    // third spans 0.0005 and still counts as having no length. An index of -1 means that the
    // playhead is in no region.
    const Case cases[] = { { 0.25f, 0.75f, true, 0 }, { 0.5f, 0.5f, false, -1 }, { 0.5f, 0.5005f, false, -1 } };
    auto& e = openShown();
    e.timerCallback();
    for (const auto& c : cases)
    {
        processor->apvts.getRawParameterValue ("looperLoopStart")->store (c.start);
        processor->apvts.getRawParameterValue ("looperLoopEnd")->store (c.end);
        processor->restorePending = true;
        e.timerCallback();
        const auto& strip = e.modules.get<LooperModule>().looper.strip;
        EXPECT_EQ (strip.region.active, c.shown) << c.start << ".." << c.end;
        EXPECT_EQ (strip.playheadRegion, c.index) << c.start << ".." << c.end;
        if (c.shown)
        {
            EXPECT_FLOAT_EQ (strip.region.start, c.start);
            EXPECT_FLOAT_EQ (strip.region.end, c.end);
        }
    }
}

} // namespace EditorHandOffTests
