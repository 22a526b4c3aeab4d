#include <gtest/gtest.h>
#include "TempHome.h"
#include "editor/PluginEditor.h"
#include "editor/PresetLibrary.h"
#include "editor/RackState.h"
#include "editor/modules/LfoModule.h"
#include "editor/modules/MacroModule.h"
#include "engine/BufferOscillator.h"
#include "processor/ParamCache.h"
#include "processor/PluginProcessor.h"
#include "support/ChordRender.h"
#include "support/InstanceSteps.h"
#include "support/MouseEvents.h"
#include "support/PlayingInstance.h"
#include "support/StateChunks.h"

#include <iostream>

namespace MappingRemovalTests
{

// A macro's mapping taken off a parameter, by every way the editor and the state offer, after the
// parameter was set (by the host, a drag of its control or a preset) or not, under the macro at
// rest, in its dead zone, moved, or moved and brought back to rest: afterwards the parameter plays,
// shows and reads one value, the one set last or, with nothing set, the one its move began from,
// and its save reopens reading and playing it.

namespace
{

using namespace testsupport;
using Instance = PlayingInstance;

constexpr int lfo3 = ZelnEditor::lfoSourceOffset + LfoModule::firstNumber;

// Where the holding macro's knob stands (plain, -1..1) when the mapping goes.
enum class Holding { atRest, inDeadZone, moved, movedBackInSteps };
constexpr Holding everyHolding[] { Holding::atRest, Holding::inDeadZone, Holding::moved, Holding::movedBackInSteps };
constexpr const char* holdingNames[] { "at rest", "in its dead zone", "moved", "moved and back to rest in steps" };
constexpr float deadZoneKnob = 0.0005f;   // inside the macros' dead zone of 0.001
constexpr float movedKnob = 0.6f;

enum class Write { none, host, drag, preset };
constexpr Write everyWrite[] { Write::none, Write::host, Write::drag, Write::preset };
constexpr const char* writeNames[] { "nothing set", "a host write", "a drag of its control", "a preset" };

enum class Way { assignClick, rightClick, moduleRemoval, restore, preset };
constexpr Way everyWay[] { Way::assignClick, Way::rightClick, Way::moduleRemoval, Way::restore, Way::preset };
constexpr const char* wayNames[] { "the assign click", "a right-click on the holding knob", "the LFO module's removal",
                                   "a host restore without it", "a preset without it" };

// A parameter, the macro that holds it and the source of the mapping that makes it hold.
struct Target
{
    const char* id;
    const char* knob;       // the holding macro's own parameter
    const char* mappedOn;   // the parameter the mapping targets
    int source;
    float own;              // plain, before anything moves it
    float written;          // plain, what the host and the preset set
};

// The Macro on Volume and on the Octave stepper, and the Force Mag Macro on magnet 0 under LFO 3,
// whose depth of 0 leaves the macro where its knob stands while the blocks run it.
const Target gain { "gain", "macro1", "gain", ModulationRouter::macroSource, 0.2f, 0.7f };
const Target octave { "octaveShift", "macro1", "octaveShift", ModulationRouter::macroSource, -1.0f, 2.0f };
const Target force { "magForce0", "magMacroForce", "magMacroForce", lfo3, 0.4f, 1.2f };

bool isMagnet (const Target& t) { return t.source != ModulationRouter::macroSource; }

void basePatch (ZelnProcessor& p)
{
    setPlain (p, "oscShape", (float) BufferOscillator::saw);
    setPlain (p, "brickwallLimiter", 0.0f);
}

void wire (Instance& instance, const Target& t)
{
    auto& p = *instance.processor;
    auto& e = *instance.editor;
    basePatch (p);
    if (isMagnet (t))
    {
        setPlain (p, "mag0_exists", 1.0f);
        processBlocks (instance, 2);
        e.selectMagnet (0);
        e.spawnModule (ModuleCode::lfo, 0);
        setPlain (p, "lfo3Depth", 0.0f);
    }
    setPlain (p, t.id, t.own);
    processBlocks (instance, 4);
    map (p, t.source, t.mappedOn, 1.0f);
    processBlocks (instance, 4);
}

void hold (Instance& instance, const Target& t, Holding holding)
{
    switch (holding)
    {
        case Holding::atRest: break;
        case Holding::inDeadZone: moveKnob (instance, t.knob, deadZoneKnob); break;
        case Holding::moved: moveKnob (instance, t.knob, movedKnob); break;
        case Holding::movedBackInSteps:
            moveKnob (instance, t.knob, movedKnob);
            moveKnob (instance, t.knob, 0.0f);
            break;
    }
}

// The control that shows the target.
juce::Component& controlOf (ZelnEditor& e, const Target& t)
{
    if (juce::String (t.id) == "octaveShift")
        return e.octaveButton;
    return *knobFor (e, t.id);
}

juce::Point<float> centreOf (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

// A player's drag of the target's own control, up by a fifth of a knob, ticks and blocks between.
void dragControl (Instance& instance, const Target& t)
{
    constexpr float up = -40.0f;
    auto& control = controlOf (*instance.editor, t);
    MouseGesture gesture (control, centreOf (control));
    processBlocks (instance, Instance::ticksEvery);
    gesture.dragVerticallyTo (up);
    processBlocks (instance, Instance::ticksEvery);
    gesture.release();
    processBlocks (instance, Instance::ticksEvery);
}

// A state loaded as a preset picked in the browser.
void loadPreset (Instance& instance, const juce::ValueTree& state)
{
    auto& e = *instance.editor;
    const auto file = ZelnProcessor::getPresetsDirectory().getChildFile (juce::String ("Removal") + PresetLibrary::extension);
    file.getParentDirectory().createDirectory();
    const auto chunk = chunkOf (state);
    file.replaceWithData (chunk.getData(), chunk.getSize());
    e.presetBrowser.show (*instance.processor, e);
    e.presetBrowser.loadPreset (0);
    e.presetBrowser.hide();
    file.deleteFile();
    settle();
}

// The instance's project as it stands, with the target set to a value and no move held.
juce::ValueTree projectWith (ZelnProcessor& p, const Target& t, float plain)
{
    auto state = p.getFullState();
    for (int i = state.getNumProperties(); --i >= 0;)
        if (state.getPropertyName (i).toString().startsWith ("grab_"))
            state.removeProperty (state.getPropertyName (i), nullptr);
    StateRestore::setParamValue (state, t.id, plain);
    return state;
}

// The instance's project as it stands, without any mapping.
juce::ValueTree projectWithoutMappings (ZelnProcessor& p)
{
    auto state = p.getFullState();
    for (int i = state.getNumProperties(); --i >= 0;)
        if (const auto key = state.getPropertyName (i).toString(); key.startsWith ("mod_") || key.startsWith ("grab_"))
            state.removeProperty (state.getPropertyName (i), nullptr);
    return state;
}

void write (Instance& instance, const Target& t, Write w)
{
    auto& p = *instance.processor;
    switch (w)
    {
        case Write::none: break;
        case Write::host: setPlain (p, t.id, t.written); break;
        case Write::drag: dragControl (instance, t); break;
        case Write::preset: loadPreset (instance, projectWith (p, t, t.written)); break;
    }
    processBlocks (instance, 2 * Instance::ticksEvery);
}

// The mapping goes as the player or the host takes it away.
void removeMapping (Instance& instance, const Target& t, Way way)
{
    auto& p = *instance.processor;
    auto& e = *instance.editor;
    auto& holdingKnob = isMagnet (t) ? static_cast<juce::Component&> (e.magnetMacros[ZelnEditor::force].knob)
                                     : controlOf (e, t);
    switch (way)
    {
        case Way::assignClick:
            if (isMagnet (t))
                click (e.lfoStrip (LfoModule::firstNumber).display, { 10.0f, 10.0f });
            else
                e.modules.get<MacroModule>().arrow.onClick();
            click (holdingKnob, centreOf (holdingKnob));
            break;
        case Way::rightClick: click (holdingKnob, centreOf (holdingKnob), rightButton); break;
        case Way::moduleRemoval: e.despawnModule (ModuleCode::lfo, 0); break;
        case Way::restore: load (p, chunkOf (projectWithoutMappings (p))); break;
        case Way::preset: loadPreset (instance, projectWithoutMappings (p)); break;
    }
    settle();
    processBlocks (instance, 4 * Instance::ticksEvery);
}

struct Row
{
    const Target& target;
    Holding holding;
    Write write;
    Way way;
};

juce::String rowName (const Row& row)
{
    return juce::String (row.target.id) + " under " + row.target.knob + " " + holdingNames[(int) row.holding] + ", "
           + writeNames[(int) row.write] + ", then " + wayNames[(int) row.way] + ": ";
}

// What a fresh instance's window shows of the target at a value.
juce::String shownInAFreshInstance (const Target& t, float hostNormalised)
{
    Instance fresh;
    auto& e = fresh.openEditor();
    basePatch (*fresh.processor);
    if (isMagnet (t))
    {
        setPlain (*fresh.processor, "mag0_exists", 1.0f);
        processBlocks (fresh, 2);
        e.selectMagnet (0);
    }
    parameter (*fresh.processor, t.id).setValueNotifyingHost (hostNormalised);
    processBlocks (fresh, 2 * Instance::ticksEvery);
    return shown (e, t.id);
}

juce::StringArray runRow (const Row& row)
{
    juce::StringArray failures;
    const auto& t = row.target;
    auto fail = [&] (const juce::String& what) { failures.add (rowName (row) + what); };

    Instance instance;
    auto& p = *instance.processor;
    auto& e = instance.openEditor();
    wire (instance, t);
    hold (instance, t, row.holding);
    write (instance, t, row.write);

    // The value set last, or where the move began: what the host reads before the mapping goes.
    const float set = hostValue (p, t.id);
    const int slot = ParamCache::slotForId (t.mappedOn);
    if (p.router.getMappingCount (slot) != 1)
        fail ("the row's case does not hold: no mapping before it goes");
    removeMapping (instance, t, row.way);
    if (p.router.getMappingCount (slot) != 0)
        fail ("the row's case does not hold: the mapping is still there");

    auto& param = parameter (p, t.id);
    if (std::abs (hostValue (p, t.id) - set) > valueTolerance)
        fail ("the host reads " + juce::String (param.convertFrom0to1 (hostValue (p, t.id)), 4) + ", not "
              + juce::String (param.convertFrom0to1 (set), 4));
    if (std::abs (param.convertTo0to1 (played (p, t.id)) - set) > valueTolerance)
        fail ("plays " + juce::String (played (p, t.id), 4) + ", the host reads " + juce::String (param.convertFrom0to1 (set), 4));
    if (const auto looks = shown (e, t.id), fresh = shownInAFreshInstance (t, set); looks != fresh)
        fail ("the window shows " + looks + ", a fresh instance at the value " + fresh);

    for (const auto& fault : reopenedSaveFaults (instance, t.id))
        fail (fault);
    return failures;
}

// Every holding, write and way for one target.
void everyRowLeavesTheValueSetLast (const Target& t)
{
    int rows = 0, failingRows = 0;
    juce::StringArray failures;
    for (const auto holding : everyHolding)
        for (const auto w : everyWrite)
            for (const auto way : everyWay)
            {
                if (way == Way::moduleRemoval && ! isMagnet (t))
                    continue;   // no module's removal takes the Macro's mapping away
                ++rows;
                const auto found = runRow ({ t, holding, w, way });
                failingRows += found.isEmpty() ? 0 : 1;
                failures.addArray (found);
            }
    std::cout << "[ mapping removal ] " << t.id << " under " << t.knob << ": " << rows << " rows, " << failingRows
              << " failing, " << failures.size() << " failures" << std::endl;
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

class MappingRemoval : public ::testing::Test
{
protected:
    TempHome home;
};

} // namespace

TEST_F (MappingRemoval, VolumeUnderTheMacroPlaysShowsAndReadsTheValueSetLast)
{
    everyRowLeavesTheValueSetLast (gain);
}

TEST_F (MappingRemoval, OctaveUnderTheMacroPlaysShowsAndReadsTheValueSetLast)
{
    everyRowLeavesTheValueSetLast (octave);
}

TEST_F (MappingRemoval, MagnetForceUnderAModulatedMagMacroPlaysShowsAndReadsTheValueSetLast)
{
    everyRowLeavesTheValueSetLast (force);
}

// The editor's tick may see a Mag Macro's mapping gone before the next block does: it takes the
// grab table back from the blocks, and the moves end all the same.
TEST_F (MappingRemoval, AMagMacroTakenBackByTheTickBeforeABlockRunsEndsItsMoves)
{
    Instance instance;
    auto& p = *instance.processor;
    instance.openEditor();
    wire (instance, force);
    hold (instance, force, Holding::moved);
    const float own = hostValue (p, force.id);
    ASSERT_GT (std::abs (parameter (p, force.id).convertTo0to1 (played (p, force.id)) - own), 0.1f);

    p.router.removeMapping (force.source, ParamCache::slotForId (force.mappedOn));
    instance.tick();
    instance.tick();
    processBlocks (instance, 2 * Instance::ticksEvery);
    EXPECT_EQ (hostValue (p, force.id), own);
    EXPECT_NEAR (parameter (p, force.id).convertTo0to1 (played (p, force.id)), own, valueTolerance);
}

// "Macro 1" on Volume 0.2 at amount 1, at rest; the host writes 0.7; the Macro's arrow, then a
// click on Volume: the chord plays as loud after as before.
TEST_F (MappingRemoval, AHostWriteUnderTheMacroAtRestStaysAfterTheAssignClick)
{
    Instance instance;
    auto& p = *instance.processor;
    auto& e = instance.openEditor();
    wire (instance, gain);
    setPlain (p, "gain", gain.written);
    processBlocks (instance, 4);
    const auto chord = shortChord();
    const auto before = renderChord (p, chord, instance.ticking());

    removeMapping (instance, gain, Way::assignClick);
    ASSERT_EQ (p.router.getMappingCount (ParamCache::slotForId ("gain")), 0);
    resetAsReopened (p);
    processBlocks (instance, reopenBlocks);
    const auto after = renderChord (p, chord, instance.ticking());
    std::cout << "[ mapping removal ] Volume written 0.7 under the Macro at rest: " << juce::String (rmsDbfs (before), 1)
              << " dBFS before the assign click, " << juce::String (rmsDbfs (after), 1) << " dBFS after" << std::endl;
    EXPECT_NEAR (rmsDbfs (after), rmsDbfs (before), 0.1);
    EXPECT_EQ (played (p, "gain"), gain.written);
    EXPECT_NEAR (e.volumeKnob.getValue(), gain.written, valueTolerance);
}

} // namespace MappingRemovalTests
