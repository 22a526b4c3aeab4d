#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/PluginProcessor.h"
#include "support/Progress.h"

namespace MacroOwnershipTests
{

// Who writes a magnet macro's grab table: the editor tick decides on the message
// thread and publishes it; the audio thread's macros leave a table the tick holds alone,
// even a modulated one, down to its release requests.

namespace
{
constexpr int lfo1 = 2;

class MacroOwnership : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p = std::make_unique<ZelnProcessor>();
        p->prepareToPlay (48000.0, 512);
        for (int m = 0; m < 3; ++m)
            p->magnets[(size_t) m].exists = true;
        p->router.setSourcePosition (lfo1, 0.4f);
        p->router.addMapping (lfo1, ParamCache::slotForId ("magMacroForce"), 1.0f);
    }

    float raw (const char* id) { return p->apvts.getRawParameterValue (id)->load(); }

    TempHome home;
    std::unique_ptr<ZelnProcessor> p;
};
} // namespace

TEST_F (MacroOwnership, ATableTheTickHoldsIsLeftAloneByTheAudioThread)
{
    auto& force = p->magMacros[0];
    force.tickOwned = true;
    const float before = raw ("magForce0");
    p->processMagnetMacros();
    p->processMagnetMacros();
    EXPECT_FLOAT_EQ (raw ("magForce0"), before);
    EXPECT_LT (force.grab.findSlot (0), 0);

    // The tick's own slot and a release it asked for stay its business.
    force.grab.slots[5].target = 1;
    force.grab.slots[5].active = true;
    force.grab.requestRelease (5);
    p->processMagnetMacros();
    EXPECT_TRUE (force.grab.slots[5].active.load());

    // Handed back, the audio thread carries out the release and then moves the magnets.
    force.tickOwned = false;
    p->processMagnetMacros();
    EXPECT_FALSE (force.grab.slots[5].active.load());
    EXPECT_EQ (force.grab.findSlot (1), 1) << "claimed again in magnet order";
    p->processMagnetMacros();
    EXPECT_NE (raw ("magForce0"), before);
}

// Run under ThreadSanitizer by scripts/tsan.sh: the tick's side of a hand-over while blocks run.
TEST_F (MacroOwnership, TablesChangeHandsWhileAudioRuns)
{
    testsupport::RoundThread audio ([this] { p->processMagnetMacros(); });

    // Now and then the tick waits for a block, so that hand-overs and blocks surely meet.
    constexpr int rounds = 2000, roundsPerBlock = 20;
    auto& force = p->magMacros[0];
    for (int round = 0; round < rounds; ++round)
    {
        if (round % roundsPerBlock == 0)
            ASSERT_TRUE (audio.waitForMore());
        const bool tick = (round % 2) == 0;
        force.tickOwned.store (tick, std::memory_order_release);
        if (tick)
        {
            p->endMagnetMoves (force);
            force.grab.applyReleaseRequests();
            force.grab.slots[0].target = 2;
            force.grab.slots[0].active = true;
        }
    }
    audio.stop();
    SUCCEED();
}

} // namespace MacroOwnershipTests
