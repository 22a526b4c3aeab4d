#include "EditorFixture.h"
#include "editor/modules/LooperModule.h"
#include "editor/ModuleDisplays.h"
#include "editor/ParameterWrites.h"
#include "support/MouseEvents.h"
#include "support/RepaintCounter.h"
#include "support/ScreenWiring.h"
#include "support/WriteCounter.h"
#include "editor/modules/DelayModule.h"
#include "editor/modules/ChorusModule.h"
#include "editor/modules/StepSeqModule.h"

namespace EditorTickTests
{

// The editor's 30 Hz tick on a shown editor: live modulation on knobs and steppers,
// the light tick, the CPU monitor's table, the hand-overs to the processor, the Macro
// source's grabs, the magnet macros and the module displays.

namespace
{
constexpr int lfo1 = 2;
constexpr int source1 = 13;

int slotOf (const char* id) { return ParamCache::slotForId (id); }
} // namespace

class EditorTick : public EditorFixture
{
protected:
    ZelnEditor& shownAndTicked()
    {
        auto& e = openShown();
        e.timerCallback();
        return e;
    }

    void setNormalised (const char* id, float v) { processor->apvts.getParameter (id)->setValueNotifyingHost (v); }
    float normalised (const juce::String& id) { return processor->apvts.getParameter (id)->getValue(); }
};

TEST_F (EditorTick, KnobLiveValuesFollowTheirSourcesAndClearWhenTheMappingGoes)
{
    auto& e = shownAndTicked();
    auto& cutoff = e.filterCutoffKnob;
    const int slot = cutoff.assign.targetSlot;
    ASSERT_EQ (slot, slotOf ("filterCutoff"));

    cutoff.setValue (0.3, true);
    processor->router.addMapping (lfo1, slot, 0.5f);
    processor->router.setSourcePosition (lfo1, 0.8f);
    e.timerCallback();
    EXPECT_NEAR (cutoff.knob.liveValue, 0.7f, 1e-5f);

    cutoff.setValue (0.9, true);
    e.timerCallback();
    EXPECT_FLOAT_EQ (cutoff.knob.liveValue, 1.0f);
    cutoff.knob.liveWraps = true;
    e.timerCallback();
    EXPECT_NEAR (cutoff.knob.liveValue, 1.3f, 1e-5f);

    // Only the Macro source: the Macro section owns the knob, the live refresh leaves it.
    processor->router.clearMappingsForParam (slot);
    processor->router.addMapping (ModulationRouter::macroSource, slot, 0.5f);
    cutoff.updateDisplay();
    cutoff.knob.liveValue = 0.42f;
    e.timerCallback();
    EXPECT_FLOAT_EQ (cutoff.knob.liveValue, 0.42f);
    EXPECT_TRUE (std::any_of (cutoff.knob.modArcs.begin(), cutoff.knob.modArcs.end(), [] (auto& a) { return a.active; }));

    processor->router.clearMappingsForParam (slot);
    e.timerCallback();
    EXPECT_FLOAT_EQ (cutoff.knob.liveValue, -1.0f);
    EXPECT_EQ (cutoff.knob.sourceColourCount, 0);
    for (const auto& arc : cutoff.knob.modArcs)
        EXPECT_FALSE (arc.active);

    // Hidden knobs are not refreshed.
    auto& chorus = e.modules.get<ChorusModule>().amount;
    ASSERT_FALSE (chorus.isVisible());
    processor->router.addMapping (lfo1, chorus.assign.targetSlot, 0.5f);
    e.timerCallback();
    EXPECT_FLOAT_EQ (chorus.knob.liveValue, -1.0f);
}

// After a tick longer than 10 ms the next one skips the Source1 arcs and the stepper rows.
TEST_F (EditorTick, ALightTickLeavesSource1ArcsAndStepperRowsAsTheyWere)
{
    auto& e = shownAndTicked();
    auto& cutoff = e.filterCutoffKnob;
    cutoff.setValue (0.5, true);
    processor->router.addMapping (source1, cutoff.assign.targetSlot, 0.25f);
    cutoff.updateDisplay();
    processor->router.setSourcePosition (source1, 0.5f);     // the live refresh adds nothing
    processor->extSources[0].type = 1;
    processor->extSources[0].value = 1.0f;                   // the Source1 arcs add the whole amount

    auto& octave = e.octaveButton;
    ASSERT_GE (octave.assign.targetSlot, 0);
    processor->router.addMapping (lfo1, octave.assign.targetSlot, 0.25f);

    e.lastTickMs = 12.0;
    e.timerCallback();
    EXPECT_FLOAT_EQ (cutoff.knob.liveValue, 0.5f);
    EXPECT_FALSE (octave.modRanges[0].active);
    EXPECT_EQ (octave.liveValue, DisplayButton::noLiveValue);

    ASSERT_LT (e.lastTickMs, 10.0);
    e.timerCallback();
    EXPECT_FLOAT_EQ (cutoff.knob.liveValue, 0.75f);
    EXPECT_TRUE (octave.modRanges[0].active);
    EXPECT_NE (octave.liveValue, DisplayButton::noLiveValue);

    const auto colour = processor->router.getSourceColour (source1);
    const auto arc = std::find_if (cutoff.knob.modArcs.begin(), cutoff.knob.modArcs.end(),
                                   [colour] (auto& a) { return a.active && a.colour == colour; });
    ASSERT_NE (arc, cutoff.knob.modArcs.end());
    EXPECT_FLOAT_EQ (arc->start, 0.75f);
    EXPECT_FLOAT_EQ (arc->end, 0.25f);
}

TEST_F (EditorTick, TheCpuMonitorTableHoldsTheSixSectionsAndTheirSum)
{
    shownAndTicked();
    const auto& meter = processor->cpuMeter;
    ASSERT_EQ (meter.guiSectionCount, 6);
    const char* names[] = { "Params", "ModArcs", "Macro", "Source", "Buttons", "Misc" };
    float sum = 0.0f;
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_STREQ (meter.guiSections[(size_t) i].name, names[i]);
        EXPECT_GE (meter.guiSections[(size_t) i].micros, 0.0f);
        sum += meter.guiSections[(size_t) i].micros;
    }
    EXPECT_FLOAT_EQ (meter.guiTotal, sum);
}

TEST_F (EditorTick, DelayTimeStepperShowsTheRoundedNoteName)
{
    auto& e = shownAndTicked();
    auto* raw = processor->apvts.getRawParameterValue ("delayTime");
    for (const auto& [value, name] : { std::pair { 8.4f, "1/8" }, std::pair { 25.0f, "1/1t" }, std::pair { 4.5f, "1/16" } })
    {
        raw->store (value);
        e.timerCallback();
        EXPECT_EQ (e.modules.get<DelayModule>().time.displayText, juce::String (name)) << value;
    }
}

TEST_F (EditorTick, HandsTheDraggedKnobsSlotAndTheLooperViewToTheProcessor)
{
    auto& e = shownAndTicked();
    EXPECT_EQ (processor->heldTargetSlot.load(), -1);

    const juce::Point<float> centre { 15.0f, 15.0f };
    e.filterCutoffKnob.mouseDown (testsupport::mouseEvent (e.filterCutoffKnob, centre, centre));
    e.timerCallback();
    EXPECT_EQ (processor->heldTargetSlot.load(), slotOf ("filterCutoff"));

    // Two at once: the earlier in the list wins.
    e.pitchKnob.mouseDown (testsupport::mouseEvent (e.pitchKnob, centre, centre));
    e.timerCallback();
    EXPECT_EQ (processor->heldTargetSlot.load(), slotOf ("pitch"));
    e.pitchKnob.mouseUp (testsupport::mouseEvent (e.pitchKnob, centre, centre));
    e.filterCutoffKnob.mouseUp (testsupport::mouseEvent (e.filterCutoffKnob, centre, centre));
    e.timerCallback();
    EXPECT_EQ (processor->heldTargetSlot.load(), -1);

    // The looper's view reaches the processor while the looper is not spawned, and a new editor opens with it.
    e.modules.get<LooperModule>().looper.strip.zoom = 4.0f;
    e.modules.get<LooperModule>().looper.strip.viewCentre = 0.3f;
    e.selectedMagnet = 5;
    e.timerCallback();
    EXPECT_FLOAT_EQ (processor->looperStripZoom.load(), 4.0f);
    EXPECT_FLOAT_EQ (processor->looperStripZoomCenter.load(), 0.3f);
    EXPECT_EQ (processor->selectedMagnet.load(), 5);
    close();
    auto& again = open();
    EXPECT_FLOAT_EQ (again.modules.get<LooperModule>().looper.strip.zoom, 4.0f);
    EXPECT_FLOAT_EQ (again.modules.get<LooperModule>().looper.strip.viewCentre, 0.3f);
}

TEST_F (EditorTick, MacroGrabsShowTheParametersValueAndReachOnTheKnob)
{
    auto& e = shownAndTicked();
    auto& cutoff = e.filterCutoffKnob;
    const int slot = cutoff.assign.targetSlot;
    processor->router.addMapping (ModulationRouter::macroSource, slot, 0.5f);
    cutoff.updateDisplay();
    setNormalised ("filterCutoff", 0.65f);

    auto& grab = processor->grabSlots.slots[3];
    grab.target = slot;
    grab.amount = 0.5f;
    grab.base = 0.6f;
    grab.started = true;
    grab.active = true;
    e.timerCallback();

    EXPECT_NEAR (cutoff.knob.getDisplayValue(), normalised ("filterCutoff"), 1e-6f);
    const auto colour = processor->router.getSourceColour (ModulationRouter::macroSource);
    const auto arc = std::find_if (cutoff.knob.modArcs.begin(), cutoff.knob.modArcs.end(),
                                   [colour] (auto& a) { return a.active && a.colour == colour; });
    ASSERT_NE (arc, cutoff.knob.modArcs.end());
    EXPECT_FLOAT_EQ (arc->start, 1.0f);
    EXPECT_NEAR (arc->end, 0.1f, 1e-6f);

    grab.base = 0.2f;
    e.timerCallback();
    EXPECT_NEAR (arc->start, 0.7f, 1e-6f);
    EXPECT_FLOAT_EQ (arc->end, 0.0f);

    // A grab that has not taken hold yet is not shown.
    grab.started = false;
    grab.base = 0.5f;
    e.timerCallback();
    EXPECT_NEAR (arc->start, 0.7f, 1e-6f);
}

class EditorTickMacros : public EditorTick
{
protected:
    // A parameter's value as the blocks play it: its raw value, which the macros' grabs move.
    float played (const char* id)
    {
        auto* parameter = processor->apvts.getParameter (id);
        return parameter->convertTo0to1 (processor->apvts.getRawParameterValue (id)->load());
    }

    void SetUp() override { processor->prepareToPlay (44100.0, 512); }

    void makeMagnets (std::initializer_list<std::pair<int, float>> sizes)
    {
        for (const auto& [m, value] : sizes)
        {
            processor->magnets[(size_t) m].exists = true;
            setNormalised (("magSize" + juce::String (m)).toRawUTF8(), value);
        }
    }
};

TEST_F (EditorTickMacros, AKnobTurnedMacroMovesEveryMagnetButTheHeldOne)
{
    auto& e = shownAndTicked();
    makeMagnets ({ { 0, 0.4f }, { 1, 0.4f }, { 2, 0.4f } });
    e.waveformScreen.activeMagnet = 1;
    e.selectedMagnet = 0;

    setNormalised ("magMacroSize", 0.51f);     // v = 0.02
    e.timerCallback();
    EXPECT_TRUE (processor->magMacros[ZelnEditor::size].tickOwned.load());
    e.timerCallback();
    setNormalised ("magMacroSize", 1.0f);
    e.timerCallback();
    EXPECT_FLOAT_EQ (normalised ("magSize0"), 1.0f);
    EXPECT_FLOAT_EQ (normalised ("magSize2"), 1.0f);
    EXPECT_FLOAT_EQ (normalised ("magSize1"), 0.4f) << "held on the waveform screen";
    EXPECT_EQ (processor->heldMagnet.load(), 1);
    EXPECT_NEAR (e.magnetKnobs[ZelnEditor::size].getNormalised(), 1.0, 1e-6) << "the selected magnet's knob follows";

    setNormalised ("magMacroSize", 0.51f);
    e.timerCallback();
    EXPECT_NEAR (normalised ("magSize0"), 0.4f, 1e-4f);
}

TEST_F (EditorTickMacros, AMacroThatAnLfoModulatesIsLeftToTheAudioThread)
{
    auto& e = shownAndTicked();
    makeMagnets ({ { 0, 0.4f } });
    e.timerCallback();
    auto& macro = processor->magMacros[ZelnEditor::force];
    EXPECT_TRUE (macro.tickOwned.load());

    setNormalised ("magForce0", 0.4f);
    processor->router.addMapping (lfo1, slotOf ("magMacroForce"), 1.0f);
    setNormalised ("magMacroForce", 1.0f);
    for (int i = 0; i < 3; ++i)
        e.timerCallback();
    EXPECT_FALSE (macro.tickOwned.load());
    EXPECT_FLOAT_EQ (normalised ("magForce0"), 0.4f);
    EXPECT_LT (macro.grab.findSlot (0), 0);

    // Mapped only to the Macro source, it stays the tick's.
    processor->router.clearMappingsForParam (slotOf ("magMacroForce"));
    processor->router.addMapping (ModulationRouter::macroSource, slotOf ("magMacroForce"), 1.0f);
    setNormalised ("magMacroForce", 0.51f);
    for (int i = 0; i < 2; ++i)
        e.timerCallback();
    EXPECT_TRUE (macro.tickOwned.load());
    setNormalised ("magMacroForce", 1.0f);
    e.timerCallback();
    EXPECT_FLOAT_EQ (normalised ("magForce0"), 1.0f);
}

// The Macro's grab moves Cutoff's raw value on the audio thread, which neither the host nor the
// parameter hears of: the knob's value mark shows where the blocks play it.
TEST_F (EditorTickMacros, TheValueMarkFollowsWhatTheMacroGrabPlays)
{
    auto& e = shownAndTicked();
    auto& cutoff = e.filterCutoffKnob;
    setNormalised ("filterCutoff", 0.3f);
    processor->router.addMapping (ModulationRouter::macroSource, cutoff.assign.targetSlot, 0.5f);
    setPlain ("macro1", 0.5f);      // the grab takes hold here
    processBlocks (2, 512);
    setPlain ("macro1", 1.0f);      // and moves Cutoff by half the Macro's move
    processBlocks (2, 512);
    const float moved = played ("filterCutoff");
    ASSERT_GT (std::abs (moved - normalised ("filterCutoff")), 0.05f);

    e.timerCallback();
    EXPECT_NEAR (cutoff.knob.getDisplayValue(), moved, 1e-5f);
}

// The audio thread's magnet macros store the magnets' raw values (as the Macro's grab does for
// Cutoff), which the parameters never hear of: the selected magnet's Left/Right and Down/Up
// knobs show those raw values.
TEST_F (EditorTickMacros, TheSelectedMagnetsPositionKnobsShowTheRawValuesTheBlocksPlay)
{
    auto& e = shownAndTicked();
    testsupport::placeMagnet (*processor, 2, 0.5f, 0.5f);
    e.selectMagnet (2);
    setPlain ("magLeftRight2", 0.0f);
    setPlain ("magUpDown2", 0.0f);
    processor->apvts.getRawParameterValue ("magLeftRight2")->store (0.6f);
    processor->apvts.getRawParameterValue ("magUpDown2")->store (-0.4f);
    e.timerCallback();
    EXPECT_NEAR (e.magnetKnobs[ZelnEditor::leftRight].getNormalised(), played ("magLeftRight2"), 1e-5f);
    EXPECT_NEAR (e.magnetKnobs[ZelnEditor::downUp].getNormalised(), played ("magUpDown2"), 1e-5f);
}

// Macro-Macro pulls what a macro writes towards the mean of the magnets' values as the blocks play
// them: raw values that the audio thread's macros moved without the host hearing of it.
TEST_F (EditorTickMacros, MacroMacroPullsTowardsTheMeanOfTheValuesTheBlocksPlay)
{
    auto& e = shownAndTicked();
    makeMagnets ({ { 0, 0.2f }, { 1, 0.4f }, { 2, 0.9f } });
    const float playedSizes[] = { 0.1f, 0.3f, 0.5f };
    for (int m = 0; m < 3; ++m)
    {
        const auto id = "magSize" + juce::String (m);
        processor->apvts.getRawParameterValue (id)->store (
            processor->apvts.getParameter (id)->convertFrom0to1 (playedSizes[m]));
    }
    ASSERT_FLOAT_EQ (normalised ("magSize2"), 0.9f) << "the host still has its own values";
    setNormalised ("macroMacro", 1.0f);
    e.timerCallback();                          // the tick takes the macro's table

    setNormalised ("magMacroSize", 0.51f);      // wakes, captures and writes the mean
    e.timerCallback();
    processBlocks (1, 512);
    e.timerCallback();

    for (int m = 0; m < 3; ++m)
    {
        const auto id = "magSize" + juce::String (m);
        EXPECT_NEAR (normalised (id), 0.3f, 1e-5f) << m;
        EXPECT_NEAR (played (id.toRawUTF8()), 0.3f, 1e-5f) << m;
    }
}

TEST_F (EditorTickMacros, SlotButtonsAndPositionMarksFollowTheMagnets)
{
    auto& e = shownAndTicked();
    auto& magnet = processor->magnets[2];
    magnet.exists = true;
    magnet.muted = true;
    magnet.radius = 0.3f;
    auto& mods = processor->magPosMods[2];
    mods.slots[0].active = true;
    mods.slots[0].source = lfo1;
    mods.slots[2].active = true;
    mods.slots[2].source = source1;
    e.timerCallback();

    const auto& button = e.slotButtons[2];
    EXPECT_TRUE (button.occupied);
    EXPECT_TRUE (button.muted);
    EXPECT_FLOAT_EQ (button.size, 0.3f);
    ASSERT_NE (processor->displayMagnetEngine.load(), nullptr);
    EXPECT_EQ (button.modCount, 2);
    EXPECT_EQ (button.modColours[0], processor->router.getSourceColour (lfo1));
    EXPECT_EQ (button.modColours[1], processor->router.getSourceColour (source1));

    // A magnet that goes shows one neutral mark, without a repaint.
    magnet.exists = false;
    auto& other = e.slotButtons[4];
    const auto& repaints = testsupport::countRepaints (other);
    e.timerCallback();
    EXPECT_FALSE (button.occupied);
    EXPECT_EQ (button.modCount, 1);
    EXPECT_EQ (button.modColours[0], juce::Colours::white);
    EXPECT_FLOAT_EQ (button.modDirX[0], 0.0f);
    EXPECT_EQ (repaints, 0) << "an empty slot with nothing changed";
}

TEST_F (EditorTick, ModuleDisplaysRepaintOnlyWhenTheirValuesMove)
{
    auto& e = shownAndTicked();
    e.spawnModule (ModuleCode::stepSeq, 0);
    auto& display = e.modules.get<StepSeqModule>().displays[0];
    auto* swing = processor->paramCache.getEntry ("stepSeqSwing");
    ASSERT_NE (swing, nullptr);
    swing->value = 0.3f;
    e.timerCallback();
    EXPECT_FLOAT_EQ (display.swing, 0.3f);

    const auto& displayRepaints = testsupport::countRepaints (display);
    swing->value = 0.3005f;
    e.timerCallback();
    EXPECT_EQ (displayRepaints, 0) << "a swing change of 0.0005 is not shown";
    EXPECT_FLOAT_EQ (display.swing, 0.3f);

    // The Freeze button keeps repainting while a capture runs, switched on or not.
    auto& freeze = processor->effectsChain.getFreeze();
    const auto& freezeRepaints = testsupport::countRepaints (e.freezeButton);
    e.timerCallback();
    EXPECT_EQ (freezeRepaints, 0);
    freeze.position = 0.4f;
    e.timerCallback();
    e.timerCallback();
    EXPECT_EQ (freezeRepaints, 2);
    EXPECT_FALSE (e.freezeButton.getToggleState());

    // The button shows the freeze switched on; the screen says "Frozen" while the loop plays.
    freeze.active = true;
    freeze.position = 0.0f;
    e.timerCallback();
    EXPECT_TRUE (e.freezeButton.getToggleState());
    EXPECT_FALSE (e.waveformScreen.frozen);
    processor->freezeFrozenPlaying = true;
    e.timerCallback();
    EXPECT_TRUE (e.freezeButton.getToggleState());
    EXPECT_TRUE (e.waveformScreen.frozen);
}

// A step value the host moves reaches the engine's cell with the next block, which the display
// never hears of: the tick draws it afresh while the sequencer stands still, and only once.
TEST_F (EditorTick, AStepValueTheHostMovesIsDrawnWhileTheSequencerStandsStill)
{
    prepareAndProcessBlock();
    setNormalised ("stepSeqPerNote", 1.0f);     // it moves only with notes, and none come
    auto& e = shownAndTicked();
    e.spawnModule (ModuleCode::stepSeq, 0);
    e.timerCallback();
    auto& display = e.modules.get<StepSeqModule>().displays[0];
    ASSERT_TRUE (display.isShowing());
    const int step = display.currentStep;

    const auto& repaints = testsupport::countRepaints (display);
    processBlocks (1);
    e.timerCallback();
    EXPECT_EQ (repaints, 0) << "nothing moved";

    setNormalised ("stepVal0_3", 0.9f);
    processBlocks (1);
    e.timerCallback();
    EXPECT_FLOAT_EQ (display.steps[3].load(), 0.9f);
    EXPECT_EQ (display.currentStep, step);
    EXPECT_EQ (repaints, 1);
    e.timerCallback();
    EXPECT_EQ (repaints, 1);
}

TEST_F (EditorTick, TheLooperStripFollowsTheProcessorsLooperWhileSpawned)
{
    auto& e = shownAndTicked();
    auto& strip = e.modules.get<LooperModule>().looper.strip;
    processor->setRateAndBufferSizeDetails (44100.0, 512);
    processor->hostBpm = 120.0f;
    testsupport::clearMagnets (*processor);
    testsupport::placeMagnet (*processor, 3, 0.25f, 0.75f);
    processor->magnets[3].polarity = 0.9f;
    strip.recording = true;
    strip.playing = false;

    // Not spawned: the strip is left alone.
    e.timerCallback();
    EXPECT_EQ (strip.frameCount, 0);

    e.spawnModule (ModuleCode::looper, 0);
    strip.recording = true;
    strip.playing = false;
    for (int i = 0; i < 1100; ++i)
        e.timerCallback();
    EXPECT_EQ (strip.frameCount, MagnetLooper::LoopStrip::historyCapacity);
    EXPECT_EQ (strip.historyHead, 76);
    EXPECT_EQ (strip.framesPerFourBars, 240);
    EXPECT_EQ (strip.samplesPerFourBars, 352800);
    const auto& frame = strip.history[75][3];
    EXPECT_TRUE (frame.exists);
    EXPECT_FLOAT_EQ (frame.x, 0.25f);
    EXPECT_FLOAT_EQ (frame.y, 0.75f);
    EXPECT_FLOAT_EQ (frame.colourValue, 0.9f);
    EXPECT_FALSE (strip.history[75][2].exists);
    EXPECT_EQ (strip.source.bufferY, processor->looperY.data());
    EXPECT_EQ (strip.source.magnets, processor->magnets.data());

    // Playing: the playhead follows the play progress on the tick's scale, repainting only when it moves.
    strip.recording = false;
    processor->looperPlaying = true;
    processor->looperProgress = 0.5f;
    e.timerCallback();
    EXPECT_EQ (strip.playheadPosition, 5000);
    EXPECT_EQ (strip.playheadLength, ModuleDisplays::playheadScale);
    EXPECT_EQ (strip.historyHead, 76) << "no trace is fed while not recording";
    strip.dirty = false;
    const auto& repaints = testsupport::countRepaints (strip);
    e.timerCallback();
    EXPECT_EQ (repaints, 0);
    processor->looperProgress = 0.75f;
    e.timerCallback();
    EXPECT_EQ (strip.playheadPosition, 7500);
    EXPECT_EQ (repaints, 1);

    // A shown region reaches the host's loop points on the next tick.
    strip.region = { 0.2f, 0.6f, true };
    e.timerCallback();
    EXPECT_NEAR (ParameterWrites::raw (processor->apvts, "looperLoopStart"), 0.2f, 1e-6f);
    EXPECT_NEAR (ParameterWrites::raw (processor->apvts, "looperLoopEnd"), 0.6f, 1e-6f);
}

// The tick hands the host the loop region only when the strip moved it: idle ticks write nothing
// a host could take for an edit, each move reaches the host once, at the next tick, and a move of
// the host's own shows on the strip.
TEST_F (EditorTick, TheLoopRegionReachesTheHostOnlyWhenItMovesAndShowsTheHostsMoves)
{
    auto& e = shownAndTicked();
    e.spawnModule (ModuleCode::looper, 0);
    auto& strip = e.modules.get<LooperModule>().looper.strip;
    strip.region = { 0.25f, 0.75f, true };
    e.timerCallback();

    const struct { float start, end; int writes; } moves[] {
        { 0.25f, 0.75f, 0 }, { 0.5f, 0.75f, 1 }, { 0.5f, 0.9f, 1 }, { 0.1f, 0.2f, 2 },
    };
    for (const auto& move : moves)
    {
        SCOPED_TRACE (juce::String (move.start) + ".." + juce::String (move.end));
        strip.region.start = move.start;
        strip.region.end = move.end;
        testsupport::WriteCounter counter (*processor);
        e.timerCallback();
        EXPECT_EQ (counter.writes, move.writes);
        EXPECT_EQ (ParameterWrites::raw (processor->apvts, "looperLoopStart"), move.start);
        EXPECT_EQ (ParameterWrites::raw (processor->apvts, "looperLoopEnd"), move.end);

        constexpr int idleTicks = 10;
        for (int i = 0; i < idleTicks; ++i)
            e.timerCallback();
        EXPECT_EQ (counter.writes, move.writes) << "idle ticks wrote to the host";
    }

    // Loop points the host moves show on the strip and are not written back.
    for (const auto& [start, end] : { std::pair { 0.3f, 0.45f }, std::pair { 0.05f, 0.95f } })
    {
        SCOPED_TRACE (juce::String (start) + ".." + juce::String (end) + " from the host");
        testsupport::WriteCounter counter (*processor);
        processor->apvts.getParameter ("looperLoopStart")->setValueNotifyingHost (start);
        processor->apvts.getParameter ("looperLoopEnd")->setValueNotifyingHost (end);
        const int hostWrites = counter.writes;
        for (int i = 0; i < 3; ++i)
            e.timerCallback();
        EXPECT_EQ (counter.writes, hostWrites);
        EXPECT_EQ (ParameterWrites::raw (processor->apvts, "looperLoopStart"), start);
        EXPECT_EQ (ParameterWrites::raw (processor->apvts, "looperLoopEnd"), end);
        EXPECT_EQ (strip.region.start, start);
        EXPECT_EQ (strip.region.end, end);
    }
}

TEST_F (EditorTickMacros, ReanchorRequestsOfATickOwnedTableAreCarriedOutByTheTick)
{
    auto& e = shownAndTicked();
    makeMagnets ({ { 0, 0.4f } });
    setNormalised ("magMacroSize", 0.51f);     // v = 0.02
    e.timerCallback();
    e.timerCallback();
    auto& macro = processor->magMacros[ZelnEditor::size];
    ASSERT_TRUE (macro.tickOwned.load());

    auto& grab = macro.grab;
    int slot = grab.findSlot (0);
    if (slot < 0)
        slot = grab.claim (0, 1.0f, 0.4f);
    ASSERT_GE (slot, 0);
    grab.slots[slot].base = 0.2f;
    grab.slots[slot].reference = 0.5f;
    grab.slots[slot].started = true;
    setNormalised ("magSize0", 0.7f);
    grab.requestReanchor (slot);

    processor->processMagnetMacros();
    EXPECT_FLOAT_EQ (grab.slots[slot].base.load(), 0.2f) << "the audio thread leaves the tick's table alone";

    e.timerCallback();
    EXPECT_NEAR (grab.slots[slot].base.load(), 0.7f, 1e-6f);
    EXPECT_NEAR (grab.slots[slot].reference.load(), 0.02f, 1e-6f);
    EXPECT_NEAR (normalised ("magSize0"), 0.7f, 1e-6f) << "the still macro moves nothing from the new anchor";
}

} // namespace EditorTickTests
