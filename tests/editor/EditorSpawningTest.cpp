/*
 * Drives a real editor through spawning and removing modules and checks that the rack, the
 * processor and the views agree afterwards. A spawn enters the module in the rack's order and, for
 * kinds with several instances, in a register; a despawn undoes this and also resets parameters
 * and clears mappings, whereas removeModuleView takes away the view and writes no parameter. Most
 * tests open the editor with openAndTick, act through these calls and then read the order, the
 * plain parameter values and the processor's switches. Further tests cover component ownership,
 * the assign indicators and the grid layout.
 */
#include "EditorFixture.h"
#include "editor/modules/ExtraOscModule.h"
#include "editor/modules/LooperModule.h"
#include "engine/ExtraOscNode.h"
#include "support/Render.h"
#include "support/WriteCounter.h"
#include "editor/modules/ChorusModule.h"
#include "editor/modules/CpuModule.h"
#include "editor/modules/HardWallModule.h"
#include "editor/modules/ScopeModule.h"
#include "editor/modules/MonoModule.h"
#include "editor/modules/MotionRecorderModule.h"
#include "editor/modules/ActionModule.h"
#include "editor/modules/MacroModule.h"
#include "editor/modules/WaveFollowerModule.h"
#include "editor/modules/StepSeqModule.h"
#include "editor/modules/SourceModule.h"
#include "editor/modules/EnvelopeModule.h"

namespace EditorSpawningTests
{

// Spawning and despawning modules on a real editor: the guards, the registers and the
// spawn order, the values a despawn puts back, the engine's switches, the mappings of
// a removed source, the view-only removal of a rebuild and the assign indicators.

namespace
{
using testsupport::WriteCounter;

// The module entries of the order as "code index" pairs, for readable failures.
std::string entries (const SpawnOrder& order)
{
    std::string text;
    // Only the first count places of the order are in use. A code of 0 is printed as an
    // underscore, because a null character would be hard to see in a failure message.
    for (int i = 0; i < order.count; ++i)
        text += std::string (1, order.codes[(size_t) i] == 0 ? '_' : order.codes[(size_t) i])
                + std::to_string (order.indices[(size_t) i]) + " ";
    return text;
}
} // namespace

using EditorSpawning = EditorFixture;

TEST_F (EditorSpawning, GuardsTakeTheFirstFreeInstanceAndNeverRegisterOneTwice)
{
    auto& e = openAndTick();

    e.spawnModule (ModuleCode::lfo, 0);
    e.spawnModule (ModuleCode::lfo, 2);
    // With 0 and 2 taken, -1 fills the gap at 1. The new entry still goes to the end of the order,
    // which therefore reads L0 L2 L1 and is not sorted by instance.
    e.spawnModule (ModuleCode::lfo, -1);
    EXPECT_EQ (entries (e.rack.order), "L0 L2 L1 ");
    EXPECT_EQ (e.findFreeLfoSlot(), 3);

    // An index already present, or one past the kind's last, spawns nothing.
    e.spawnModule (ModuleCode::lfo, 0);
    // There are six LFO instances, 0 to 5, so 6 is the first index past the end.
    e.spawnModule (ModuleCode::lfo, 6);
    EXPECT_EQ (entries (e.rack.order), "L0 L2 L1 ");
    EXPECT_EQ (e.rack.lfos.count, 3);

    e.spawnModule (ModuleCode::envelope, 7);
    EXPECT_EQ (e.rack.envs.count, 0);
    // Seven requests for six envelopes: the last one finds no free instance and must change
    // nothing.
    for (int i = 0; i < 7; ++i)
        e.spawnModule (ModuleCode::envelope, -1);
    EXPECT_EQ (e.rack.envs.count, 6);
    EXPECT_EQ (e.findFreeEnvSlot(), -1);
    // Three LFOs and six envelopes make nine entries; the refused spawns left none behind.
    EXPECT_EQ (e.rack.order.count, 9);

    // The finders of every kind with a register.
    EXPECT_EQ (e.findFreeStepSeqSlot(), 0);
    e.spawnModule (ModuleCode::stepSeq, 0);
    e.spawnModule (ModuleCode::stepSeq, 1);
    EXPECT_EQ (e.findFreeStepSeqSlot(), 2);
    // Taking instance 1 first shows that the finder returns the lowest free index, 0, and not the
    // one after the newest.
    e.spawnModule (ModuleCode::extraOsc, 1);
    EXPECT_EQ (e.findFreeExtraOscSlot(), 0);
    e.spawnModule (ModuleCode::waveFollower, -1);
    e.spawnModule (ModuleCode::waveFollower, -1);
    e.spawnModule (ModuleCode::waveFollower, -1);
    EXPECT_EQ (e.findFreeWfSlot(), -1);
    // A fourth request with all three followers present is ignored.
    e.spawnModule (ModuleCode::waveFollower, -1);
    EXPECT_EQ (e.rack.waveFollowers.count, 3);
}

TEST_F (EditorSpawning, DespawnsPutTheirParametersBackToFixedValues)
{
    auto& e = openAndTick();
    struct Case
    {
        const char* label;
        char code;
        int instance;
        const char* id;
        // Plain values, not normalised ones: before is set ahead of the spawn, after is expected
        // once the module is gone.
        float before, after;
    };
    using namespace ModuleCode;
    // The instance counts from 0 within the spawnable ones, while labels and ids use other
    // numbering: LFO instance 1 owns lfo4Speed, and envelope instance 0 owns attack3. Rows with
    // equal before and after values are modules whose removal leaves that parameter alone.
    const std::vector<Case> cases {
        { "reverb mix is 0, not its default", reverb, 0, "reverbMix", 0.7f, 0.0f },
        { "chorus detune", chorus, 0, "chorusDetune", 0.9f, 0.3f },
        { "delay time", ModuleCode::delay, 0, "delayTime", 3.0f, 8.0f },
        { "LFO 4's beat multiplier", lfo, 1, "lfoBeatMult3", 4.0f, 0.0f },
        { "LFO 4's speed", lfo, 1, "lfo4Speed", 0.9f, 0.3f },
        { "ENV 3's attack", envelope, 0, "attack3", 2.0f, 0.01f },
        { "step sequencer 1's speed", stepSeq, 0, "stepSeqSpeed", 0.9f, 0.5f },
        { "step sequencer 4's steps", stepSeq, 3, "stepSeq3StepCount", 5.0f, 16.0f },
        { "step sequencer 4's step 6", stepSeq, 3, "stepVal3_5", 0.9f, 0.5f },
        { "follower 2's smooth", waveFollower, 1, "wf2Smooth", 0.1f, 0.5f },
        { "extra filter cutoff", extraFilter, 0, "efCutoff", 0.2f, 1.0f },
        { "main volume goes to its default", mainVol, 0, "mainVol", 0.9f, 0.5f },
        { "mono retrigger", mono, 0, "monoRetrigger", 0.0f, 1.0f },
        { "action friction", action, 0, "actionFriction", 0.8f, 0.03f },
        { "saturator keeps its drive", saturator, 0, "tanhDrive", 0.7f, 0.7f },
        { "saturator keeps its mix", saturator, 0, "tanhMix", 0.2f, 0.2f },
        { "a source keeps its depth", sources[0], 0, "sourceDepth", -0.4f, -0.4f },
    };
    for (const auto& c : cases)
    {
        // The value is written before the spawn, so the first check shows that spawning keeps a
        // stored value and the second shows what the removal writes.
        setPlain (c.id, c.before);
        e.spawnModule (c.code, c.instance);
        EXPECT_NEAR (plain (c.id), c.before, 1.0e-3f) << c.label;
        e.despawnModule (c.code, c.instance);
        EXPECT_NEAR (plain (c.id), c.after, 1.0e-3f) << c.label;
        // An empty order after each case also means that the next case starts from an empty rack.
        EXPECT_EQ (e.rack.order.count, 0) << c.label;
    }
}

TEST_F (EditorSpawning, SpawnsMarkTheModulePresentAndReadItsKnobs)
{
    auto& e = openAndTick();

    setPlain ("chorusDetune", 0.8f);
    e.spawnModule (ModuleCode::chorus, 0);
    EXPECT_TRUE (processor->getRackSound().hasEffect (ModuleCode::chorus));
    EXPECT_EQ (plain ("chorusEnabled"), 1.0f);
    EXPECT_TRUE (e.modules.get<ChorusModule>().detune.isVisible());
    const auto& detune = e.modules.get<ChorusModule>().detune;
    // Both sides are normalised here, since the knob and the parameter's getValue work in 0 to 1,
    // unlike the fixture's plain values.
    EXPECT_NEAR (detune.getValue(), processor->apvts.getParameter ("chorusDetune")->getValue(), 1.0e-6);
    e.despawnModule (ModuleCode::chorus, 0);
    EXPECT_FALSE (processor->getRackSound().hasEffect (ModuleCode::chorus));
    EXPECT_EQ (plain ("chorusEnabled"), 0.0f);
    EXPECT_FALSE (e.modules.get<ChorusModule>().detune.isVisible());

    e.spawnModule (ModuleCode::stepSeq, 2);
    EXPECT_EQ (plain ("stepSeq2Spawned"), 1.0f);
    // The step is changed in the engine and the step count in the display, so the removal is seen
    // to reset both places and not just the parameters.
    processor->stepSeqEngines[2].setStepValue (7, 0.1f);
    e.modules.get<StepSeqModule>().displays[2].stepCount = 4;
    e.despawnModule (ModuleCode::stepSeq, 2);
    EXPECT_EQ (plain ("stepSeq2Spawned"), 0.0f);
    EXPECT_EQ (processor->stepSeqEngines[2].getStepValue (7), 0.5f);
    EXPECT_EQ (e.modules.get<StepSeqModule>().displays[2].stepCount, 16);

    e.spawnModule (ModuleCode::mono, 0);
    EXPECT_TRUE (processor->monoSpawned.load());
    // The synchronous notification runs the button's handler before the next line, so the despawn
    // meets a module whose mono mode was really switched on.
    e.modules.get<MonoModule>().monoButton.setToggleState (true, juce::sendNotificationSync);
    e.despawnModule (ModuleCode::mono, 0);
    EXPECT_FALSE (processor->monoSpawned.load());
    EXPECT_FALSE (e.modules.get<MonoModule>().monoButton.getToggleState());
    EXPECT_FALSE (e.modules.get<MonoModule>().mirror.mono);

    // Followers run exactly while present, whichever instances those are.
    e.spawnModule (ModuleCode::waveFollower, 0);
    e.spawnModule (ModuleCode::waveFollower, 2);
    EXPECT_TRUE (processor->waveFollowerWanted[0].load());
    EXPECT_FALSE (processor->waveFollowerWanted[1].load());
    EXPECT_TRUE (processor->waveFollowerWanted[2].load());
    // Set by hand, to show that the removal also clears the display's own flag.
    e.modules.get<WaveFollowerModule>().displays[2]->active = true;
    e.despawnModule (ModuleCode::waveFollower, 0);
    e.despawnModule (ModuleCode::waveFollower, 2);
    EXPECT_FALSE (processor->waveFollowerWanted[0].load());
    EXPECT_FALSE (processor->waveFollowerWanted[2].load());
    EXPECT_FALSE (e.modules.get<WaveFollowerModule>().displays[2]->active);

    // The LFO strip's buttons and note sync go off with it, and its preview stops.
    e.spawnModule (ModuleCode::lfo, 3);
    // Spawnable LFOs begin at strip 3, so instance 3 is strip 6.
    auto& strip = e.lfoStrip (6);
    EXPECT_EQ (strip.speedKnob.infoText, "LFO speed. How fast the LFO oscillates.");
    // Changed without a notification: only the button's look is on, and the despawn has to clear
    // it all the same.
    strip.buttons.retrigButton.setToggleState (true, juce::dontSendNotification);
    strip.noteSyncTime = 250.0;
    strip.display.setBlinking (true);
    e.despawnModule (ModuleCode::lfo, 3);
    EXPECT_FALSE (strip.buttons.retrigButton.getToggleState());
    EXPECT_EQ (strip.noteSyncTime, 0.0);
    EXPECT_FALSE (strip.display.blinking);

    // The CPU meter profiles while present.
    e.spawnModule (ModuleCode::cpu, 0);
    EXPECT_TRUE (processor->cpuMeter.profilingEnabled.load());
    e.despawnModule (ModuleCode::cpu, 0);
    EXPECT_FALSE (processor->cpuMeter.profilingEnabled.load());

    // Buttons take the engine's switches on a spawn and go off with the module.
    processor->flags.hardWall = true;
    processor->flags.sameForm = true;
    e.spawnModule (ModuleCode::hardWall, 0);
    e.spawnModule (ModuleCode::action, 0);
    EXPECT_TRUE (e.modules.get<HardWallModule>().button.getToggleState());
    EXPECT_TRUE (e.modules.get<ActionModule>().sameFormButton.getToggleState());
    // An impulse still pending when the Action is removed must be zeroed with it.
    processor->actionImpulse = 0.4f;
    e.despawnModule (ModuleCode::hardWall, 0);
    e.despawnModule (ModuleCode::action, 0);
    EXPECT_FALSE (e.modules.get<HardWallModule>().button.getToggleState());
    EXPECT_FALSE (e.modules.get<ActionModule>().sameFormButton.getToggleState());
    EXPECT_EQ (processor->actionImpulse.load(), 0.0f);

    // The looper: ready to record unless it plays; its view and loop go back on removal.
    e.spawnModule (ModuleCode::looper, 0);
    EXPECT_TRUE (processor->looperRecording.load());
    // The zoom is held both in the strip and in the processor. Both are changed here, and both
    // must return to 1.
    e.modules.get<LooperModule>().looper.strip.zoom = 4.0f;
    processor->looperStripZoom = 4.0f;
    setPlain ("looperLoopEnd", 0.6f);
    e.despawnModule (ModuleCode::looper, 0);
    EXPECT_EQ (e.modules.get<LooperModule>().looper.strip.zoom, 1.0f);
    EXPECT_EQ (processor->looperStripZoom, 1.0f);
    EXPECT_EQ (plain ("looperLoopEnd"), 0.0f);
    // Recording is cleared by hand so that the next check can tell whether the spawn switched it
    // on; with the looper playing it must stay off.
    processor->looperRecording = false;
    processor->looperPlaying = true;
    e.spawnModule (ModuleCode::looper, 0);
    EXPECT_FALSE (processor->looperRecording.load());
}

// A capture sets the loop; the loop goes with the module, and a respawned module never
// brings it back into the loop points at its next tick.
TEST_F (EditorSpawning, ARespawnedLooperStartsWithoutTheRemovedOnesLoop)
{
    auto& e = openAndTick();
    e.spawnModule (ModuleCode::looper, 0);
    prepareAndProcessBlock();
    setPlain ("looperBarLength", 32.0f);
    e.looperCapture();
    // Without an active region and a loop of real length, the checks after the removal would hold
    // for no reason.
    ASSERT_TRUE (e.modules.get<LooperModule>().looper.strip.region.active);
    ASSERT_GT (plain ("looperLoopEnd") - plain ("looperLoopStart"), 0.1f);

    e.despawnModule (ModuleCode::looper, 0);
    EXPECT_FALSE (e.modules.get<LooperModule>().looper.strip.region.active);
    e.spawnModule (ModuleCode::looper, 0);
    // The tick comes after the respawn because a region left over in the strip could be written
    // into the loop points there.
    e.timerCallback();
    EXPECT_EQ (plain ("looperLoopStart"), 0.0f);
    EXPECT_EQ (plain ("looperLoopEnd"), 0.0f);
}

// Only -1 asks for the lowest free instance; a stored index below it spawns nothing.
TEST_F (EditorSpawning, AnIndexBelowMinusOneSpawnsNothing)
{
    auto& e = openAndTick();
    e.spawnModule (ModuleCode::lfo, -2);
    e.spawnModule (ModuleCode::envelope, -5);
    e.spawnModule (ModuleCode::stepSeq, -2);
    e.spawnModule (ModuleCode::extraOsc, -3);
    e.spawnModule (ModuleCode::waveFollower, -2);
    EXPECT_EQ (e.rack.order.count, 0);

    // A stored order: "-2" names no instance, "-1" the lowest free one.
    auto state = processor->getFullState();
    // Codes and indices pair up by position: L with -2, N with -7 and L with -1. The last pair
    // alone spawns something, and with no LFO present it gets instance 0.
    state.setProperty ("spawnOrder", "L,N,L", nullptr);
    state.setProperty ("spawnExtraIdx", "-2,-7,-1", nullptr);
    e.restoreFullState (state);
    EXPECT_EQ (entries (e.rack.order), "L0 ");
}

TEST_F (EditorSpawning, TheScopeWindowIsMadeOnceAndShownWhilePresent)
{
    auto& e = openAndTick();
    int made = 0;
    // The factory is replaced by one that counts its calls, so a second window for the same module
    // would show up as a count of 2.
    e.modules.get<ScopeModule>().makeWindow = [this, &made]
    {
        ++made;
        return std::make_unique<OscilloscopeWindow> (*processor);
    };

    e.spawnModule (ModuleCode::scope, 0);
    ASSERT_NE (e.modules.get<ScopeModule>().window, nullptr);
    EXPECT_TRUE (e.modules.get<ScopeModule>().window->isVisible());
    EXPECT_TRUE (processor->scopeOn.load());
    EXPECT_TRUE (e.modules.get<ScopeModule>().window->onClose != nullptr);
    EXPECT_EQ (e.rack.order.codesText(), "O");

    e.despawnModule (ModuleCode::scope, 0);
    EXPECT_FALSE (e.modules.get<ScopeModule>().window->isVisible());
    EXPECT_FALSE (processor->scopeOn.load());
    e.spawnModule (ModuleCode::scope, 0);
    // Hiding keeps the window object; the second spawn shows it again without calling the factory.
    EXPECT_EQ (made, 1);
    EXPECT_TRUE (e.modules.get<ScopeModule>().window->isVisible());
    // Destroys the window within the test, before the fixture takes down the editor and the
    // processor.
    e.modules.get<ScopeModule>().window.reset();
}

TEST_F (EditorSpawning, AbsentModulesWriteNothing)
{
    auto& e = openAndTick();
    // Attached after the editor has opened and ticked, so writes made while opening are not
    // counted.
    WriteCounter counter (*processor);

    e.despawnModule (ModuleCode::stepSeq, 3);
    e.despawnModule (ModuleCode::lfo, 0);
    e.despawnModule (ModuleCode::envelope, 5);
    e.despawnModule (ModuleCode::waveFollower, 1);
    e.despawnModule (ModuleCode::extraOsc, 4);
    EXPECT_EQ (counter.writes, 0);

    e.spawnModule (ModuleCode::mainVol, 0);
    e.despawnModule (ModuleCode::mainVol, 0);
    // Shows that the counter does see a real removal; without this, the zero counts around it
    // would prove little.
    EXPECT_GT (counter.writes, 0);
    counter.writes = 0;
    e.despawnModule (ModuleCode::mainVol, 0);
    EXPECT_EQ (counter.writes, 0);
    EXPECT_FALSE (processor->effectsChain.mainVolOn.load());
}

TEST_F (EditorSpawning, SourcesTakeTheFirstHiddenDeviceAndRecordersGoLastFirst)
{
    auto& e = openAndTick();
    // The code of the first source with -1 means any hidden device. Three requests show devices 0,
    // 1 and 2, each entered under its own code: S, 6 and 7.
    e.spawnModule (ModuleCode::sources[0], -1);
    e.spawnModule (ModuleCode::sources[0], -1);
    e.spawnModule (ModuleCode::sources[0], -1);
    e.despawnModule (ModuleCode::sources[1], 1);
    ASSERT_EQ (entries (e.rack.order), "S0 72 ");       // the code is the device's own, "7" for device 2
    EXPECT_EQ (e.rack.order.codesText(), "S,7");
    EXPECT_EQ (plain ("source2Spawned"), 0.0f);

    WriteCounter counter (*processor);
    // Device 1 is already hidden and 4 is not a shown device, so neither call may write or alter
    // the order.
    e.despawnModule (ModuleCode::sources[1], 1);
    e.despawnModule (ModuleCode::sources[0], 4);
    EXPECT_EQ (counter.writes, 0);
    EXPECT_EQ (e.rack.order.codesText(), "S,7");

    // Device 1 is the first hidden one again. It joins at the end of the order, after device 2, so
    // the index list reads 0,2,1.
    e.spawnModule (ModuleCode::sources[0], -1);
    EXPECT_EQ (e.rack.order.codesText(), "S,7,6");
    EXPECT_EQ (e.rack.order.indicesText(), "0,2,1");
    EXPECT_TRUE (e.modules.get<SourceModule>().devices[1].isVisible());
    EXPECT_EQ (plain ("source2Spawned"), 1.0f);

    // Recorders 0, 1, 2: any despawn removes recorder 2 and stops its recording.
    for (int i = 0; i < 3; ++i)
        e.spawnModule (ModuleCode::motionRecorder, -1);
    // Arms the track of the recorder that will be removed, so the despawn has to deal with a take
    // that is still running.
    processor->magnetRecorder.armTrack (2);
    for (const float x : { 0.2f, 0.4f, 0.6f })    // a take in progress: removing its recorder throws it away
        processor->magnetRecorder.recordDragPosition (0, x, 0.5f);
    e.modules.get<MotionRecorderModule>().recButtons[2].setToggleState (true, juce::dontSendNotification);
    e.modules.get<MotionRecorderModule>().recButtons[2].setButtonText ("Stop");
    // The index 0 is not followed: recorders are kept as a count, so the newest, recorder 2, goes
    // and the remaining ones are still 0 and 1.
    e.despawnModule (ModuleCode::motionRecorder, 0);
    EXPECT_EQ (e.rack.motionRecorders, 2);
    EXPECT_TRUE (e.modules.get<MotionRecorderModule>().recButtons[0].isVisible());
    EXPECT_FALSE (e.modules.get<MotionRecorderModule>().recButtons[2].isVisible());
    EXPECT_FALSE (processor->magnetRecorder.tracks[2].recording);
    EXPECT_FALSE (processor->magnetRecorder.tracks[2].hasPath);
    EXPECT_TRUE (processor->magnetRecorder.tracks[2].pathX.empty());
    // The discarded take must not reach the saved state either, so no child for it may exist.
    EXPECT_EQ (processor->getFullState().getChildWithName ("MotionCapture").isValid(), false);
    EXPECT_EQ (processor->magnetRecorder.currentTrack, -1);
    EXPECT_FALSE (e.modules.get<MotionRecorderModule>().recButtons[2].getToggleState());
    EXPECT_EQ (e.modules.get<MotionRecorderModule>().recButtons[2].getButtonText(), "Rec");
    EXPECT_EQ (e.rack.order.codesText(), "S,7,6,Y,Y");
    EXPECT_EQ (e.rack.order.indicesText(), "0,2,1,0,1");
}

TEST_F (EditorSpawning, ARemovedSourceTakesOnlyItsOwnMappings)
{
    auto& e = openAndTick();
    auto& router = processor->router;
    const int cutoff = ParamCache::slotForId ("filterCutoff");
    const int drive = ParamCache::slotForId ("filterDrive");
    e.spawnModule (ModuleCode::envelope, 0);
    e.spawnModule (ModuleCode::envelope, 1);
    // Envelope instance i is modulation source 14 + i. Giving the two envelopes different targets
    // lets the counts tell whose mapping was removed.
    ASSERT_TRUE (router.addMapping (14, cutoff, 0.5f));
    ASSERT_TRUE (router.addMapping (15, drive, 0.5f));

    e.despawnModule (ModuleCode::envelope, 0);
    EXPECT_EQ (router.getMappingCount (cutoff), 0);
    EXPECT_EQ (router.getMappingCount (drive), 1);

    // A step sequencer, an LFO and a follower clear theirs: 20 + i, 6 + i and 28 + i.
    for (const auto& [source, spawn, despawn] :
         std::vector<std::tuple<int, std::function<void()>, std::function<void()>>> {
             { 22, [&] { e.spawnModule (ModuleCode::stepSeq, 2); }, [&] { e.despawnModule (ModuleCode::stepSeq, 2); } },
             { 7, [&] { e.spawnModule (ModuleCode::lfo, 1); }, [&] { e.despawnModule (ModuleCode::lfo, 1); } },
             { 30, [&] { e.spawnModule (ModuleCode::waveFollower, 2); }, [&] { e.despawnModule (ModuleCode::waveFollower, 2); } } })
    {
        // The module has to be present before its mapping is added, so that the mapping's loss can
        // come only from the despawn.
        spawn();
        ASSERT_TRUE (router.addMapping (source, cutoff, 0.3f));
        despawn();
        EXPECT_EQ (router.getMappingCount (cutoff), 0) << source;
    }
    // The mapping of the envelope that was never removed outlives the removal of every other
    // source here.
    EXPECT_EQ (router.getMappingCount (drive), 1);
}

TEST_F (EditorSpawning, RandomSpawnsKeepTheChainRegistersAndOrderInStep)
{
    auto& e = openAndTick();

    using Step = std::function<void (int)>;
    // Spawns and despawns stand in pairs, so both are picked about equally often. The argument
    // runs from 0 to 63; i % 8 - 1, for example, gives -1 to 6, which covers the request for any
    // free instance, the valid LFO indices 0 to 5 and one past the end.
    const std::vector<Step> steps {
        [&] (int i) { e.spawnModule (ModuleCode::lfo, i % 8 - 1); },        [&] (int i) { e.despawnModule (ModuleCode::lfo, i % 6); },
        [&] (int i) { e.spawnModule (ModuleCode::envelope, i % 8 - 1); },        [&] (int i) { e.despawnModule (ModuleCode::envelope, i % 6); },
        [&] (int i) { e.spawnModule (ModuleCode::stepSeq, i % 9 - 1); },    [&] (int i) { e.despawnModule (ModuleCode::stepSeq, i % 8); },
        [&] (int i) { e.spawnModule (ModuleCode::extraOsc, i % 6 - 1); },   [&] (int i) { e.despawnModule (ModuleCode::extraOsc, i % 5); },
        [&] (int i) { e.spawnModule (ModuleCode::waveFollower, i % 4 - 1); }, [&] (int i) { e.despawnModule (ModuleCode::waveFollower, i % 3); },
        [&] (int) { e.spawnModule (ModuleCode::sources[0], -1); },                 [&] (int i) { e.despawnModule (ModuleCode::sources[0], i % 4); },
        [&] (int) { e.spawnModule (ModuleCode::motionRecorder, -1); },         [&] (int i) { e.despawnModule (ModuleCode::motionRecorder, i); },
        [&] (int) { e.spawnModule (ModuleCode::chorus, 0); },   [&] (int) { e.despawnModule (ModuleCode::chorus, 0); },
        [&] (int) { e.spawnModule (ModuleCode::delay, 0); },    [&] (int) { e.despawnModule (ModuleCode::delay, 0); },
        [&] (int) { e.spawnModule (ModuleCode::reverb, 0); },   [&] (int) { e.despawnModule (ModuleCode::reverb, 0); },
        [&] (int) { e.spawnModule (ModuleCode::saturator, 0); }, [&] (int) { e.despawnModule (ModuleCode::saturator, 0); },
        [&] (int) { e.spawnModule (ModuleCode::extraFilter, 0); }, [&] (int) { e.despawnModule (ModuleCode::extraFilter, 0); },
        [&] (int) { e.spawnModule (ModuleCode::mainVol, 0); },  [&] (int) { e.despawnModule (ModuleCode::mainVol, 0); },
        [&] (int) { e.spawnModule (ModuleCode::macro, 0); },    [&] (int) { e.despawnModule (ModuleCode::macro, 0); },
        [&] (int) { e.spawnModule (ModuleCode::mono, 0); },     [&] (int) { e.despawnModule (ModuleCode::mono, 0); },
        [&] (int) { e.spawnModule (ModuleCode::action, 0); },   [&] (int) { e.despawnModule (ModuleCode::action, 0); },
        [&] (int) { e.spawnModule (ModuleCode::voices, 0); },   [&] (int) { e.despawnModule (ModuleCode::voices, 0); },
        [&] (int) { e.spawnModule (ModuleCode::hardWall, 0); }, [&] (int) { e.despawnModule (ModuleCode::hardWall, 0); },
        [&] (int) { e.spawnModule (ModuleCode::magZoom, 0); },  [&] (int) { e.despawnModule (ModuleCode::magZoom, 0); },
    };

    // Entries of a kind, as the register should hold them.
    auto entriesOf = [&e] (char code)
    {
        // A multiset keeps duplicates, so an instance entered twice in the order makes the
        // comparison fail; a plain set would hide it.
        std::multiset<int> found;
        for (int i = 0; i < e.rack.order.count; ++i)
            if (e.rack.order.codes[(size_t) i] == code)
                found.insert (e.rack.order.indices[(size_t) i]);
        return found;
    };
    auto registered = [] (const InstanceList& list)
    {
        // Only the first count indices of a register are live; whatever lies behind them must not
        // be compared.
        return std::multiset<int> (list.indices.begin(), list.indices.begin() + list.count);
    };

    // The fixed seed repeats the same 300 steps on each run, so a failing step number can be
    // reproduced.
    juce::Random random (32);
    for (int step = 0; step < 300; ++step)
    {
        const int pick = random.nextInt ((int) steps.size());
        steps[(size_t) pick] (random.nextInt (64));
        // Names the step, the chosen action and the order after it in any failure message below.
        SCOPED_TRACE ("step " + std::to_string (step) + " pick " + std::to_string (pick) + ": " + entries (e.rack.order));

        // The processor plays the rack's effects in rack order, and its Mono, extra oscillators
        // and wave followers.
        juce::String expected;
        // Rebuilds the expected effect chain from the order by skipping entries that are not
        // effects, which also checks the sequence and not just the set.
        for (int i = 0; i < e.rack.order.count; ++i)
            if (ModuleCatalogue::isEffect (e.rack.order.codes[(size_t) i]))
                expected += juce::String::charToString (e.rack.order.codes[(size_t) i]);
        const auto& sound = processor->getRackSound();
        juce::String played;
        for (int k = 0; k < sound.effectCount; ++k)
            played += juce::String::charToString (sound.effects[(size_t) k]);
        ASSERT_EQ (played, expected);
        ASSERT_EQ (sound.mono, e.rack.isSpawned ('M'));
        auto bits = [] (const InstanceList& list)
        {
            // Instance i becomes bit i, the form in which the processor holds its sets: instances
            // 0 and 2 give binary 101, which is 5.
            uint32_t b = 0;
            for (int k = 0; k < list.count; ++k)
                b |= 1u << list.indices[(size_t) k];
            return b;
        };
        ASSERT_EQ (sound.extraOscs, bits (e.rack.extraOscs));
        ASSERT_EQ (sound.waveFollowers, bits (e.rack.waveFollowers));

        ASSERT_EQ (entriesOf ('L'), registered (e.rack.lfos));
        ASSERT_EQ (entriesOf ('N'), registered (e.rack.envs));
        ASSERT_EQ (entriesOf ('Q'), registered (e.rack.stepSeqs));
        ASSERT_EQ (entriesOf ('E'), registered (e.rack.extraOscs));
        ASSERT_EQ (entriesOf ('H'), registered (e.rack.waveFollowers));
        // Recorders have no register, only a count, so the order must hold exactly the instances 0
        // to count - 1.
        std::multiset<int> recorders;
        for (int r = 0; r < e.rack.motionRecorders; ++r)
            recorders.insert (r);
        ASSERT_EQ (entriesOf ('Y'), recorders);
        // Each device has its own code, so it may appear once at most, and exactly when its
        // component is visible.
        for (int device = 0; device < ZelnEditor::numSources; ++device)
            ASSERT_EQ (entriesOf (ModuleCode::sources[(size_t) device]).size(),
                       e.modules.get<SourceModule>().devices[(size_t) device].isVisible() ? 1u : 0u);
        // Kinds with a single instance: one entry while spawned, none otherwise, and never a
        // second one after a repeated spawn.
        for (char single : { 'C', 'D', 'R', '3', 'F', 'G', 'K', 'M', 'A', 'W', 'X', '2' })
            ASSERT_EQ (entriesOf (single).size(), e.rack.isSpawned (single) ? 1u : 0u) << single;
        ASSERT_LE (e.rack.order.count, 60);
    }
}

TEST_F (EditorSpawning, WhileARestoreRunsAResizeWritesOnlyTheState)
{
    auto& e = openAndTick();
    e.spawnModule (ModuleCode::chorus, 0);
    ASSERT_EQ (processor->spawnOrderText, "C");

    // Must be set before the resize, since it is this flag that keeps the half-built order out of
    // the processor's text.
    processor->restoringState = true;
    e.rack.order.append ('R', 0);       // as a rebuild under way leaves it
    e.setSize (900, 720);
    // The order is stored in two places. The resize puts the current C,R into the state, while the
    // processor's own text keeps the last complete order, C.
    EXPECT_EQ (stateProperty ("spawnOrder"), juce::var ("C,R"));
    EXPECT_EQ (processor->spawnOrderText, "C");
}

TEST_F (EditorSpawning, AViewOnlyRemovalWritesNothingAndKeepsTheMappings)
{
    auto& e = openAndTick();
    auto& router = processor->router;
    const int cutoff = ParamCache::slotForId ("filterCutoff");

    setPlain ("lfo3Speed", 0.8f);
    e.spawnModule (ModuleCode::lfo, 0);
    e.spawnModule (ModuleCode::chorus, 0);
    e.spawnModule (ModuleCode::extraOsc, 0);
    // LFO instance i is source 6 + i, so this mapping belongs to the LFO whose view is removed
    // below.
    ASSERT_TRUE (router.addMapping (6, cutoff, 0.5f));

    // Created after the spawns and the parameter change, so that only the view removals are
    // counted.
    WriteCounter counter (*processor);
    e.removeModuleView (ModuleCode::lfo, 0);
    e.removeModuleView (ModuleCode::chorus, 0);
    e.removeModuleView (ModuleCode::extraOsc, 0);
    e.removeModuleView (ModuleCode::lfo, 0);         // absent now: nothing

    EXPECT_EQ (counter.writes, 0);
    EXPECT_NEAR (plain ("lfo3Speed"), 0.8f, 1.0e-6f);
    // The parameter stays on although the chorus has left the rack; a despawn would have set it to
    // 0.
    EXPECT_EQ (plain ("chorusEnabled"), 1.0f);
    EXPECT_EQ (router.getMappingCount (cutoff), 1);
    EXPECT_EQ (e.rack.order.count, 0);
    EXPECT_EQ (e.rack.lfos.count, 0);
    EXPECT_FALSE (e.rack.isSpawned (ModuleCode::chorus));
    // Strip 3 is the one that shows LFO instance 0.
    EXPECT_FALSE (e.lfoStrip (3).speedKnob.isVisible());
    // The rack the processor plays has lost them; the chorus's own switch is its parameter's.
    EXPECT_FALSE (processor->getRackSound().hasEffect (ModuleCode::chorus));
    EXPECT_EQ (processor->getRackSound().extraOscs, 0u);
    EXPECT_FALSE (processor->extraOscSpawned.load());

    // The freeze a stored order switched on stays on through a view-only removal.
    e.spawnModule (ModuleCode::freeze, 0);
    e.removeModuleView (ModuleCode::freeze, 0);
    EXPECT_EQ (plain ("freezeEnabled"), 1.0f);
    // The view is already gone at this point, yet a full despawn must still switch the parameter
    // off.
    e.despawnModule (ModuleCode::freeze, 0);
    EXPECT_EQ (plain ("freezeEnabled"), 0.0f);
    // The effects chain is checked after a block has been processed, because the parameter change
    // alone is not taken to have reached it.
    prepareAndProcessBlock();
    EXPECT_FALSE (processor->effectsChain.freezeOn.load());
}

TEST_F (EditorSpawning, AnExtraOscillatorComesBackWithItsStoredShapeAndOctave)
{
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    // Prepared before the editor opens, so that there are voices whose oscillator nodes can be
    // inspected; the assertion on numVoices guards the loop below against running zero times.
    processor->prepareToPlay (48000.0, 512);
    auto& e = openAndTick();
    setPlain ("eoShape2", 4.0f);
    setPlain ("eoOctave2", -1.0f);
    ASSERT_GT (processor->numVoices, 0);

    WriteCounter counter (*processor);
    e.spawnModule (ModuleCode::extraOsc, 2);
    // The spawn reads the stored shape and octave into its controls. If setting a control wrote
    // its parameter back, the counter would show it.
    EXPECT_EQ (counter.writes, 0);
    // The stored value 4 is the square shape in the selector, and the same number is expected in
    // each voice's node.
    EXPECT_EQ (e.modules.get<ExtraOscModule>().oscs[2].shapeSelector.shape, WaveformSelector::square);
    EXPECT_EQ (e.modules.get<ExtraOscModule>().oscs[2].octaveButton.getValue(), -1);
    EXPECT_TRUE (processor->extraOscSpawned.load());
    processBlocks (1, 512);   // the block loop hands the stored shape to the voices
    for (int v = 0; v < processor->numVoices; ++v)
    {
        auto* node = processor->voices[(size_t) v]->extraOsc[2];
        ASSERT_NE (node, nullptr);
        EXPECT_EQ (node->shape.load(), 4) << v;
        EXPECT_EQ (node->octave.load(), -1) << v;
    }
    EXPECT_EQ (plain ("eoShape2"), 4.0f);
    EXPECT_EQ (plain ("eoOctave2"), -1.0f);

    e.spawnModule (ModuleCode::extraOsc, 0);
    // Oscillator 0 is spawned first so that one is left when 2 goes: the shared flag may fall only
    // with the last oscillator.
    e.despawnModule (ModuleCode::extraOsc, 2);
    EXPECT_EQ (plain ("eoShape2"), 0.0f);
    // The voices learn of the removal in the next block, so the node's shape is read after it.
    processBlocks (1, 512);
    EXPECT_EQ (processor->voices[0]->extraOsc[2]->shape.load(), ExtraOscNode::shapeNone);
    EXPECT_TRUE (processor->extraOscSpawned.load());        // oscillator 1 is still there
    e.despawnModule (ModuleCode::extraOsc, 0);
    EXPECT_FALSE (processor->extraOscSpawned.load());
}

TEST_F (EditorSpawning, TheOwnerOfAComponentIsItsModulesEntry)
{
    // The result is a place in the spawn order: chorus 0, action 1, LFO 2 and later the CPU meter
    // 3. A component whose module is not spawned gives -1.
    auto& e = openAndTick();
    e.spawnModule (ModuleCode::chorus, 0);
    e.spawnModule (ModuleCode::action, 0);
    e.spawnModule (ModuleCode::lfo, 1);

    EXPECT_EQ (e.getSpawnIndexForComponent (&e.modules.get<ChorusModule>().rate), 0);
    EXPECT_EQ (e.getSpawnIndexForComponent (&e.modules.get<ChorusModule>().rate.knob), -1);      // inside a chorus knob: no owner
    EXPECT_EQ (e.getSpawnIndexForComponent (&e.modules.get<ActionModule>().friction.knob), 1);         // inside an Action knob: the Action
    EXPECT_EQ (e.getSpawnIndexForComponent (&e.lfoStrip (4).display), 2);
    EXPECT_EQ (e.getSpawnIndexForComponent (&e.lfoStrip (3).display), -1);     // LFO 3 is not spawned
    // The view object exists without its module being spawned, so the same component can be asked
    // before and after.
    auto& meterView = e.modules.get<CpuModule>().view;
    EXPECT_EQ (e.getSpawnIndexForComponent (&meterView), -1);
    e.spawnModule (ModuleCode::cpu, 0);
    EXPECT_EQ (e.getSpawnIndexForComponent (&meterView), 3);
}

//==============================================================================
TEST_F (EditorSpawning, ArmingASourceStopsEveryOtherIndicator)
{
    auto& e = openAndTick();
    auto& router = processor->router;
    e.spawnModule (ModuleCode::lfo, 0);

    // Calls the click handler directly, with no mouse input. The running timer checked next is the
    // arrow's blinking.
    e.env1Strip.arrow.onClick();
    ASSERT_TRUE (e.env1Strip.arrow.armed);
    ASSERT_TRUE (e.env1Strip.arrow.isTimerRunning());
    e.lfoStrip (3).display.onClick();
    EXPECT_FALSE (e.env1Strip.arrow.armed);
    EXPECT_FALSE (e.env1Strip.arrow.isTimerRunning());
    EXPECT_EQ (e.env1Strip.arrow.findColour (juce::TextButton::buttonColourId), ModArrowButton::defaultBg);
    EXPECT_TRUE (e.lfoStrip (3).display.blinking);
    // The LFO has taken over as the router's source; 6 is the source number of LFO instance 0.
    EXPECT_EQ (router.assignSource, 6);

    // Stopping the indicators alone leaves the router armed.
    e.clearAssignIndicators();
    EXPECT_FALSE (e.lfoStrip (3).display.blinking);
    EXPECT_EQ (router.assignSource, 6);

    // A follower's arrow stops when a mapping is drawn on any knob.
    e.modules.get<WaveFollowerModule>().arrows[1].onClick();
    ASSERT_TRUE (e.modules.get<WaveFollowerModule>().arrows[1].armed);
    EXPECT_EQ (router.assignSource, 29);
    // Calls the handler as if a mapping from source 29 had just been made on this knob. Follower
    // instance 1 is source 28 + 1, so it is that arrow which must stop, and the router returns to
    // -1, no source armed.
    e.modules.get<ChorusModule>().amount.assign.onMappingChanged (e.modules.get<ChorusModule>().amount.assign.targetSlot, 29, true);
    EXPECT_FALSE (e.modules.get<WaveFollowerModule>().arrows[1].armed);
    EXPECT_EQ (router.assignSource, -1);
}

TEST_F (EditorSpawning, IndicatorsOfEnvelopeStripsNeverMadeAreSkipped)
{
    auto& e = openAndTick();
    // Leaves a null strip in the middle of the list. Clearing the indicators has to step over it
    // and still reach the arrows of the other modules.
    e.modules.get<EnvelopeModule>().strips[4].reset();
    e.modules.get<MacroModule>().arrow.setArmed (true);
    e.modules.get<StepSeqModule>().arrows[7].setArmed (true);
    e.clearAssignIndicators();
    EXPECT_FALSE (e.modules.get<MacroModule>().arrow.armed);
    EXPECT_FALSE (e.modules.get<StepSeqModule>().arrows[7].armed);
}

//==============================================================================
class EditorSpawningRender : public EditorSpawning
{
protected:
    // The bounds of a module's components together, in grid columns and pixels.
    juce::Rectangle<int> moduleArea (ZelnEditor& e, char code, int instance)
    {
        // Starts empty, takes the first part's bounds and grows with each further one. A module
        // without parts gives an empty rectangle.
        juce::Rectangle<int> area;
        for (const auto& part : e.getModuleParts (code, instance))
        {
            // Parts may have different parents, so their bounds are brought into editor
            // coordinates before they are joined.
            const auto b = e.getLocalArea (part.component->getParentComponent(), part.component->getBounds());
            area = area.isEmpty() ? b : area.getUnion (b);
        }
        return area;
    }

    int columnsSpanned (ZelnEditor& e, juce::Rectangle<int> area)
    {
        // Since n cells have n - 1 gaps between them, one more gap makes the width a multiple of
        // the pitch. With cells of 30 and a gap of 1, six columns are 185 wide, and 186 / 31 gives
        // 6.
        return (area.getWidth() + SlotGrid::gap) / (e.grid.getCellWidth() + SlotGrid::gap);
    }
};

TEST_F (EditorSpawningRender, ModulesTakeTheirWidthsAndCloseUpAfterADespawn)
{
    auto& e = openAndTick();
    // The columns and rows expected below are stated for this window size, so a different default
    // should stop the test here.
    ASSERT_EQ (e.getWidth(), 800);
    ASSERT_EQ (e.getHeight(), 700);
    e.spawnModule (ModuleCode::lfo, 0);
    e.spawnModule (ModuleCode::envelope, 0);
    e.spawnModule (ModuleCode::chorus, 0);
    e.spawnModule (ModuleCode::delay, 0);
    testsupport::renderAndSave (e, "spawning_lfo_env_chorus_delay", {}, 2.0f);

    struct Module
    {
        char code;
        int width;
    };
    // Widths in columns. They also decide the wrapping: after column 0, the LFO and envelope fill
    // 16 columns and the chorus 4, which leaves too few of the 24 for the delay's 7.
    const Module modules[] { { 'L', 6 }, { 'N', 10 }, { 'C', 4 }, { 'D', 7 } };
    std::vector<juce::Rectangle<int>> areas;
    for (const auto& m : modules)
    {
        const auto area = moduleArea (e, m.code, 0);
        EXPECT_EQ (columnsSpanned (e, area), m.width) << m.code;
        // Each area is compared with those before it, which covers every pair of modules once.
        for (const auto& other : areas)
            EXPECT_FALSE (area.intersects (other)) << m.code;
        areas.push_back (area);
    }

    // The chorus stands in the first rack row from column 17, the delay in the second.
    const auto firstRackCell = [&e] (int column)
    { return e.getLocalArea (&e.grid, e.grid.getSlotBounds (column, EditorLayout::firstRackRow, 1)).getTopLeft(); };
    // Column 17 follows from column 0, left to the spawn buttons, plus 6 for the LFO and 10 for
    // the envelope.
    ASSERT_EQ (moduleArea (e, 'C', 0).getTopLeft(), firstRackCell (17));
    ASSERT_EQ (e.grid.getRows(), EditorLayout::fixedRows + 2);

    e.despawnModule (ModuleCode::chorus, 0);
    testsupport::renderAndSave (e, "spawning_after_chorus_despawn", {}, 2.0f);
    for (auto* knob : { &e.modules.get<ChorusModule>().amount, &e.modules.get<ChorusModule>().detune, &e.modules.get<ChorusModule>().rate, &e.modules.get<ChorusModule>().filter })
        EXPECT_FALSE (knob->isVisible());
    // Without the chorus the delay fits exactly, as 17 + 7 = 24. It moves up into the freed place,
    // and the second rack row disappears.
    EXPECT_EQ (e.grid.getRows(), EditorLayout::fixedRows + 1);
    EXPECT_EQ (moduleArea (e, 'D', 0).getTopLeft(), firstRackCell (17));
    EXPECT_EQ (columnsSpanned (e, moduleArea (e, 'D', 0)), 7);
}

} // namespace EditorSpawningTests
