/*
 * Tests the functions that look up, copy, reset and move the magnet records and position slots
 * that threads share. The first tests check plain results on one thread. The last two run a writer
 * against a spinning reader, in lockstep through ready and done, to prove that the flag marking a
 * record or slot as usable is published after its contents.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "TempHome.h"
#include "controls/ModAssignFunctional.h"
#include "editor/MagnetRecords.h"
#include "processor/PluginProcessor.h"
#include "support/ScreenWiring.h"

namespace MagnetRecordsTests
{

// The editor's edits of the shared magnet records.

TEST (MagnetRecords, ExistenceComesFromTheParameterBeforeTheRecordFollows)
{
    // Declared before the processor, so it is in place while that is constructed and outlives it.
    TempHome home;
    ZelnProcessor p;
    testsupport::clearMagnets (p);
    auto* records = p.magnets.data();
    for (int m : { 0, 1, 3 })
        testsupport::placeMagnet (p, m, 0.5f, 0.5f);
    EXPECT_EQ (MagnetRecords::firstFreeMagnet (&p.apvts, records, 8), 2);

    // Created or deleted by parameter only, as between a click and the next block.
    p.apvts.getParameter ("mag2_exists")->setValueNotifyingHost (1.0f);
    // No block runs, so the records still say the opposite: 2 is missing and 0 exists. The
    // parameters win, which makes 0 the first free magnet.
    p.apvts.getParameter ("mag0_exists")->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (MagnetRecords::magnetExists (&p.apvts, records, 2));
    EXPECT_FALSE (MagnetRecords::magnetExists (&p.apvts, records, 0));
    EXPECT_EQ (MagnetRecords::firstFreeMagnet (&p.apvts, records, 8), 0);

    // Without a tree the records decide.
    EXPECT_EQ (MagnetRecords::firstFreeMagnet (nullptr, records, 8), 2);
    // With all eight taken there is no free index, and the answer is -1.
    for (auto& r : p.magnets)
        r.exists = true;
    EXPECT_EQ (MagnetRecords::firstFreeMagnet (nullptr, records, 8), -1);
}

TEST (MagnetRecords, CopyResetAndSlots)
{
    MagnetData from, to;
    from.exists = true;
    from.x = 0.3f;
    from.force = -1.5f;
    from.fxType = 7;
    from.heldByMouse = true;
    from.colourHigh = 0xFF010203u;
    MagnetRecords::copyRecord (from, to);
    EXPECT_TRUE (to.exists.load());
    EXPECT_EQ (to.x.load(), 0.3f);
    EXPECT_EQ (to.force.load(), -1.5f);
    EXPECT_EQ (to.fxType.load(), 7);
    EXPECT_TRUE (to.heldByMouse.load());
    EXPECT_EQ (to.colourHigh.load(), 0xFF010203u);

    // A reset restores defaults, which are not all zero: force 1, both group and colour to their
    // starting values.
    MagnetRecords::resetRecord (to);
    EXPECT_FALSE (to.exists.load());
    EXPECT_EQ (to.force.load(), 1.0f);
    EXPECT_TRUE (to.speedLR.load());
    EXPECT_EQ (to.group.load(), -1);
    EXPECT_EQ (to.colourLow.load(), 0xFF42A5F5u);

    MagPosModData::Slot slot;
    slot.active = true;
    slot.source = 4;
    slot.startX = 0.2f;
    slot.startY = 0.5f;
    slot.endX = 0.4f;
    slot.endY = 0.3f;
    // The start goes to the given point and the end keeps its offset: the shift is (0.1, 0.1), so
    // (0.4, 0.3) becomes (0.5, 0.4).
    MagnetRecords::moveSlot (slot, { 0.3f, 0.6f });
    EXPECT_FLOAT_EQ (slot.startX.load(), 0.3f);
    EXPECT_FLOAT_EQ (slot.endX.load(), 0.5f);
    EXPECT_FLOAT_EQ (slot.endY.load(), 0.4f);
    MagnetRecords::clearSlot (slot);
    EXPECT_FALSE (slot.active.load());
    EXPECT_EQ (slot.source.load(), -1);
    EXPECT_EQ (slot.endY.load(), 0.0f);
}

// A reader that sees the copy exist sees all of it: the flag goes in last.
TEST (MagnetRecords, AReaderNeverSeesAHalfCopiedMagnet)
{
    MagnetData from, to;
    from.exists = true;
    // Unlike the reset value of 1, so a copy caught too early would show.
    from.force = 2.0f;
    from.radius = 0.25f;
    from.fxType = 5;

    constexpr int rounds = 20000;
    std::atomic<int> ready { -1 }, done { -1 }, halfSeen { 0 };
    std::thread reader ([&]
    {
        for (int r = 0; r < rounds; ++r)
        {
            while (ready.load (std::memory_order_acquire) != r) {}
            // The acquire load pairs with the writer's release of the flag; only then are the
            // fields read below sure to be the copied ones.
            while (! to.exists.atomic().load (std::memory_order_acquire)) {}
            if (to.force.load() != 2.0f || to.radius.load() != 0.25f || to.fxType.load() != 5)
                halfSeen.fetch_add (1);
            done.store (r, std::memory_order_release);
        }
    });

    for (int r = 0; r < rounds; ++r)
    {
        // The reset comes before ready, or the reader could take the previous round's flag for
        // this one's.
        MagnetRecords::resetRecord (to);
        ready.store (r, std::memory_order_release);
        MagnetRecords::copyRecord (from, to);
        // The writer waits here, as the next reset would otherwise change fields the reader is
        // still comparing.
        while (done.load (std::memory_order_acquire) != r) {}
    }
    reader.join();
    EXPECT_EQ (halfSeen.load(), 0);
}

// A position-modulation slot is filled points first and turns active last, so a
// reader that finds it active reads a whole assignment.
TEST (MagnetRecords, AReaderNeverSeesAHalfWrittenSlot)
{
    MagPosModData data;
    auto& slot = data.slots[0];
    constexpr int source = 5;
    constexpr int rounds = 20000;
    std::atomic<int> ready { -1 }, done { -1 }, halfSeen { 0 };

    std::thread reader ([&]
    {
        for (int r = 0; r < rounds; ++r)
        {
            while (ready.load (std::memory_order_acquire) != r) {}
            while (! slot.active.atomic().load (std::memory_order_acquire)) {}
            if (slot.source.load() != source || slot.startX.load() != 0.4f || slot.endX.load() != 0.5f
                || slot.endY.load() != 0.7f)
                halfSeen.fetch_add (1);
            done.store (r, std::memory_order_release);
        }
    });

    for (int r = 0; r < rounds; ++r)
    {
        // Clearing frees slot 0 for the next assignment. The reader watches that slot alone and
        // would spin forever if the assignment went elsewhere.
        MagnetRecords::clearSlot (slot);
        ready.store (r, std::memory_order_release);
        // The call passes 0.3 and 0.5 across, and the reader expects startX at 0.4, midway between
        // them, with endX at 0.5.
        ModAssignFunctional::assignMagnetPosition (source, data, 0.3f, 0.7f, 0.5f, 0.7f);
        while (done.load (std::memory_order_acquire) != r) {}
    }
    reader.join();
    EXPECT_EQ (halfSeen.load(), 0);
}

} // namespace MagnetRecordsTests
