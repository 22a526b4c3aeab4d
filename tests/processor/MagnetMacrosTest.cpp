#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/MacroMotion.h"
#include "processor/PluginProcessor.h"

namespace MagnetMacrosTests
{

namespace
{

class Macros : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p = std::make_unique<ZelnProcessor>();
        p->prepareToPlay (48000.0, 512);
    }

    void setNormalised (const char* id, float value) { p->apvts.getParameter (id)->setValueNotifyingHost (value); }
    void setBipolarMacro (const char* id, float v) { setNormalised (id, 0.5f * (v + 1.0f)); }
    float raw (const char* id) { return p->apvts.getRawParameterValue (id)->load(); }
    int slotOf (const char* id) { return ParamCache::slotForId (id); }

    TempHome home;
    std::unique_ptr<ZelnProcessor> p;
};

} // namespace

TEST_F (Macros, MacroSourceMovesAGrabbedParameterOverItsRemainingRange)
{
    setNormalised ("filterCutoff", 0.4f);
    ASSERT_TRUE (p->router.addMapping (ModulationRouter::macroSource, slotOf ("filterCutoff"), 1.0f));

    setBipolarMacro ("macro1", 0.0f);
    p->processMacroGrabRelease();
    EXPECT_FLOAT_EQ (raw ("filterCutoff"), 0.4f); // centred macro writes nothing
    EXPECT_GE (p->grabSlots.findSlot (slotOf ("filterCutoff")), 0);

    setBipolarMacro ("macro1", 0.2f);
    p->processMacroGrabRelease();
    EXPECT_NEAR (raw ("filterCutoff"), 0.4f, 1e-5f);

    const std::pair<float, float> moves[] = { { 1.0f, 1.0f }, { -1.0f, 0.0f }, { 0.6f, 0.4f + 0.5f * 0.6f } };
    for (auto [v, expected] : moves)
    {
        setBipolarMacro ("macro1", v);
        p->processMacroGrabRelease();
        EXPECT_NEAR (raw ("filterCutoff"), expected, 1e-5f) << v;
        EXPECT_FLOAT_EQ (p->apvts.getParameter ("filterCutoff")->getValue(), 0.4f); // the host still sees the base
    }

    // Removing the assignment puts the parameter back and frees the slot in the same block.
    p->router.removeMapping (ModulationRouter::macroSource, slotOf ("filterCutoff"));
    p->processMacroGrabRelease();
    EXPECT_NEAR (raw ("filterCutoff"), 0.4f, 1e-6f);
    EXPECT_EQ (p->grabSlots.findSlot (slotOf ("filterCutoff")), -1);
}

// The host's automation while the Macro is moved: the blocks play the value it set, and the
// Macro's further moves go on from there, as after a drag of the knob.
TEST_F (Macros, AValueTheHostSetsUnderAMovedMacroIsPlayedAndMovedOnFrom)
{
    setNormalised ("filterCutoff", 0.4f);
    ASSERT_TRUE (p->router.addMapping (ModulationRouter::macroSource, slotOf ("filterCutoff"), 1.0f));
    const auto playedAt = [this] (float macro)
    {
        setBipolarMacro ("macro1", macro);
        p->processMacroGrabRelease();
        return raw ("filterCutoff");
    };
    playedAt (0.2f);
    ASSERT_NEAR (playedAt (0.6f), 0.4f + 0.5f * 0.6f, 1e-5f);

    setNormalised ("filterCutoff", 0.2f);
    p->processMacroGrabRelease();
    EXPECT_NEAR (raw ("filterCutoff"), 0.2f, 1e-6f);

    // Half the way left to +1 takes half the room above the new value; back again returns to it.
    EXPECT_NEAR (playedAt (0.8f), 0.2f + 0.5f * 0.8f, 1e-5f);
    EXPECT_NEAR (playedAt (0.6f), 0.2f, 1e-5f);
    EXPECT_FLOAT_EQ (p->apvts.getParameter ("filterCutoff")->getValue(), 0.2f);
}

// The host's automation of a magnet whose Mag Macro an LFO modulates, with the macro's knob at rest
// and moved: every block after it plays the value the host set and the knob's next move goes on
// from it. Once the LFO is unmapped the move ends and the magnet plays what the host set, as its
// save does.
TEST_F (Macros, AValueTheHostSetsUnderAModulatedMagnetMacroIsPlayedAndMovedOnFrom)
{
    constexpr int lfo1 = 2;
    constexpr float hostForce = 0.1f, knobMove = 0.2f;
    juce::StringArray failures;
    for (const float knob : { 0.0f, 0.4f })
    {
        const auto row = juce::String (knob == 0.0f ? "knob at rest: " : "knob moved: ");
        p = std::make_unique<ZelnProcessor>();
        p->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        const auto blocks = [&] (int count)
        {
            for (int b = 0; b < count; ++b)
            {
                p->processBlock (buffer, midi);
                midi.clear();
            }
        };
        auto* force = p->apvts.getParameter ("magForce0");
        const auto played = [&] { return raw ("magForce0"); };

        force->setValueNotifyingHost (force->convertTo0to1 (0.4f));
        setNormalised ("lfo1Depth", 1.0f);
        setNormalised ("lfo1Speed", 0.6f);
        ASSERT_TRUE (p->router.addMapping (lfo1, slotOf ("magMacroForce"), 0.3f));
        blocks (4);
        for (float step = 0.1f; step <= knob + 1e-4f; step += 0.1f)
        {
            setBipolarMacro ("magMacroForce", step);
            blocks (2);
        }

        force->setValueNotifyingHost (force->convertTo0to1 (hostForce));
        float furthest = 0.0f;
        for (int b = 0; b < 200; ++b)
        {
            blocks (1);
            furthest = std::max (furthest, std::abs (played() - hostForce));
        }
        if (furthest > 1e-4f)
            failures.add (row + "the host wrote " + juce::String (hostForce) + ", the blocks played up to "
                          + juce::String (furthest, 4) + " away from it");

        setBipolarMacro ("magMacroForce", knob + knobMove);
        blocks (2);
        const float expected = force->convertFrom0to1 (
            MacroMotion::moved (force->convertTo0to1 (hostForce), knob, knob + knobMove, false));
        if (std::abs (played() - expected) > 1e-4f)
            failures.add (row + "the knob's move played " + juce::String (played(), 4) + ", not "
                          + juce::String (expected, 4));

        p->router.removeMapping (lfo1, slotOf ("magMacroForce"));
        blocks (4);
        if (std::abs (played() - hostForce) > 1e-4f)
            failures.add (row + "without the LFO it plays " + juce::String (played(), 4));

        juce::MemoryBlock saved;
        p->getStateInformation (saved);
        ZelnProcessor reopened;
        reopened.prepareToPlay (48000.0, 256);
        reopened.setStateInformation (saved.getData(), (int) saved.getSize());
        reopened.processBlock (buffer, midi);
        const float reopenedForce = reopened.apvts.getRawParameterValue ("magForce0")->load();
        if (std::abs (reopenedForce - hostForce) > 1e-4f)
            failures.add (row + "reopened it plays " + juce::String (reopenedForce, 4));
    }
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

TEST_F (Macros, SeventeenthGrabAndUnresolvableSlotsDoNotMove)
{
    for (int slot = 0; slot < 16; ++slot)
        ASSERT_TRUE (p->router.addMapping (ModulationRouter::macroSource, slot, 1.0f));
    p->router.addMapping (ModulationRouter::macroSource, slotOf ("chorusFilter"), 1.0f);  // the 17th
    p->router.addMapping (ModulationRouter::macroSource, slotOf ("reverbPreDelay"), 1.0f); // not grabbable
    p->router.addMapping (ModulationRouter::macroSource, slotOf ("lfo2Speed"), 1.0f);      // not grabbable

    setBipolarMacro ("macro1", 0.5f);
    p->processMacroGrabRelease();
    setBipolarMacro ("macro1", 1.0f);
    p->processMacroGrabRelease();

    EXPECT_EQ (p->grabSlots.findSlot (slotOf ("chorusFilter")), -1);
    EXPECT_FLOAT_EQ (raw ("chorusFilter"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("reverbPreDelay"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("lfo2Speed"), 0.3f);
    EXPECT_FLOAT_EQ (raw ("gain"), 1.0f); // one of the sixteen, moved to the top
}

TEST_F (Macros, KnobHeldByTheUserIsLeftAlone)
{
    setNormalised ("filterReso", 0.5f);
    p->router.addMapping (ModulationRouter::macroSource, slotOf ("filterReso"), 1.0f);
    p->heldTargetSlot = slotOf ("filterReso");
    setBipolarMacro ("macro1", 0.5f);
    p->processMacroGrabRelease();
    setBipolarMacro ("macro1", 1.0f);
    p->processMacroGrabRelease();
    EXPECT_FLOAT_EQ (raw ("filterReso"), 0.5f);
}

TEST_F (Macros, ModulatedMagnetMacroMovesEveryMagnetButTheHeldOne)
{
    for (int j = 0; j < 4; ++j)
        p->magnets[(size_t) j].exists = true;
    p->magnets[2].reversed = true;
    p->heldMagnet = 3;

    // LFO1 at 0.4 modulates the centred Force macro: v = 0.8.
    p->router.setSourcePosition (2, 0.4f);
    ASSERT_TRUE (p->router.addMapping (2, slotOf ("magMacroForce"), 1.0f));
    setBipolarMacro ("magMacroForce", 0.0f);

    p->processMagnetMacros();
    EXPECT_FALSE (p->magMacros[0].dormant);
    for (const char* id : { "magForce0", "magForce1", "magForce2", "magForce3" })
        EXPECT_FLOAT_EQ (raw (id), 1.0f) << id; // the first block only starts the move

    p->processMagnetMacros();
    // Normalised 0.75 moves by t = 0.8 towards the top (or the bottom when reversed).
    EXPECT_NEAR (raw ("magForce0"), -2.0f + 4.0f * (0.75f + 0.8f * 0.25f), 1e-5f);
    EXPECT_NEAR (raw ("magForce1"), -2.0f + 4.0f * (0.75f + 0.8f * 0.25f), 1e-5f);
    EXPECT_NEAR (raw ("magForce2"), -2.0f + 4.0f * (0.75f - 0.8f * 0.75f), 1e-5f);
    EXPECT_FLOAT_EQ (raw ("magForce3"), 1.0f);
    EXPECT_FLOAT_EQ (raw ("magForce4"), 1.0f); // does not exist
}

TEST_F (Macros, UnmodulatedMagnetMacroWritesNothing)
{
    p->magnets[0].exists = true;
    setBipolarMacro ("magMacroSize", 1.0f);
    p->processMagnetMacros();
    p->processMagnetMacros();
    EXPECT_FLOAT_EQ (raw ("magSize0"), -0.6f);
    EXPECT_TRUE (p->magMacros[4].dormant);
}

TEST_F (Macros, MacroMacroBlendsTowardsTheAverage)
{
    p->magnets[0].exists = true;
    p->magnets[1].exists = true;
    setNormalised ("magSize0", 0.2f);
    setNormalised ("magSize1", 0.6f);
    setNormalised ("macroMacro", 1.0f);

    p->router.setSourcePosition (2, 0.5f);
    p->router.addMapping (2, slotOf ("magMacroSize"), 1.0f);
    setBipolarMacro ("magMacroSize", 0.0f);
    p->processMagnetMacros();

    // Full blending writes the average of the current values into every magnet.
    const float average = -1.0f + 2.0f * 0.4f;
    EXPECT_NEAR (raw ("magSize0"), average, 1e-5f);
    EXPECT_NEAR (raw ("magSize1"), average, 1e-5f);
}

TEST_F (Macros, RestoreAsksForEveryGrabToBeReleased)
{
    p->router.addMapping (ModulationRouter::macroSource, slotOf ("gain"), 1.0f);
    p->processMacroGrabRelease();
    ASSERT_GE (p->grabSlots.findSlot (slotOf ("gain")), 0);

    p->magMacros[2].dormant = false;
    p->restoreFromState (p->getFullState());
    EXPECT_TRUE (p->magMacros[2].dormant);

    p->router.clearAllMappings();
    p->processMacroGrabRelease();
    EXPECT_EQ (p->grabSlots.findSlot (slotOf ("gain")), -1);
}

// Later blocks rescan the mapping tables only after an edit or a release; both must still be seen.
TEST_F (Macros, GrabFollowsAnAmountEditAndIsRetakenAfterAReleaseWhileStillMapped)
{
    const int slot = slotOf ("filterCutoff");
    ASSERT_TRUE (p->router.addMapping (ModulationRouter::macroSource, slot, 1.0f));
    p->processMacroGrabRelease();
    p->processMacroGrabRelease();
    const int held = p->grabSlots.findSlot (slot);
    ASSERT_GE (held, 0);

    p->router.getMappingsMutable (slot)->update (0, [] (ModulationMapping& m) { m.amount = 0.25f; return true; });
    p->processMacroGrabRelease();
    EXPECT_FLOAT_EQ (p->grabSlots.slots[held].amount.load(), 0.25f);

    p->grabSlots.requestRelease (held);
    p->processMacroGrabRelease();
    const int retaken = p->grabSlots.findSlot (slot);
    ASSERT_GE (retaken, 0);
    EXPECT_FLOAT_EQ (p->grabSlots.slots[retaken].amount.load(), 0.25f);
}

// A parameter left waiting by a full table is taken in the block after a slot frees, even when
// the freed slot's parameter comes later in the scan than the waiting one.
TEST_F (Macros, WaitingParameterIsGrabbedTheBlockAfterAHigherSlotFrees)
{
    constexpr int firstHeld = 10, waitingSlot = 5, freedSlot = 20;
    for (int slot = firstHeld; slot < firstHeld + GrabRelease::numSlots; ++slot)
        ASSERT_TRUE (p->router.addMapping (ModulationRouter::macroSource, slot, 1.0f));
    p->processMacroGrabRelease();
    ASSERT_TRUE (p->router.addMapping (ModulationRouter::macroSource, waitingSlot, 1.0f));
    p->processMacroGrabRelease();
    ASSERT_EQ (p->grabSlots.findSlot (waitingSlot), -1);

    p->router.removeMapping (ModulationRouter::macroSource, freedSlot);
    p->processMacroGrabRelease();
    EXPECT_EQ (p->grabSlots.findSlot (freedSlot), -1);

    const auto id = ParamCache::idForSlot (waitingSlot);
    const float base = p->apvts.getParameter (id)->getValue();
    setBipolarMacro ("macro1", 0.5f);
    p->processMacroGrabRelease();
    setBipolarMacro ("macro1", 1.0f);
    p->processMacroGrabRelease();
    EXPECT_GE (p->grabSlots.findSlot (waitingSlot), 0);
    EXPECT_NEAR (p->apvts.getParameter (id)->convertTo0to1 (p->apvts.getRawParameterValue (id)->load()), 1.0f, 1e-5f)
        << "moved from " << base;
}

} // namespace MagnetMacrosTests
