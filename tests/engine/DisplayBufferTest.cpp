#include <gtest/gtest.h>
#include "engine/DisplayBuffer.h"
#include <vector>

namespace
{
std::vector<float> ramp (int n, float start)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = start + (float) i;
    return v;
}
}

TEST (DisplayBuffer, ReaderSeesOnlyTheNewestPushOnce)
{
    auto buffer = std::make_unique<DisplayBuffer>();
    std::vector<float> out (DisplayBuffer::capacity);

    // Right after construction half 0 counts as published and is taken empty.
    EXPECT_EQ (buffer->popBuffer (out.data(), 100), 0);

    const auto a = ramp (10, 0.0f), b = ramp (20, 100.0f);
    buffer->pushBuffer (a.data(), (int) a.size());
    buffer->pushBuffer (b.data(), (int) b.size());
    ASSERT_EQ (buffer->popBuffer (out.data(), 100), 20);
    EXPECT_EQ (out[0], 100.0f);
    EXPECT_EQ (out[19], 119.0f);
    EXPECT_EQ (buffer->popBuffer (out.data(), 100), 0);

    buffer->pushBuffer (a.data(), (int) a.size());
    EXPECT_EQ (buffer->popBuffer (out.data(), 100), 10);
    EXPECT_EQ (out[9], 9.0f);
    EXPECT_EQ (buffer->popBuffer (out.data(), 100), 0);
}

TEST (DisplayBuffer, LongPushesAreCappedAndShortReadsConsumeThePublication)
{
    auto buffer = std::make_unique<DisplayBuffer>();
    std::vector<float> out (DisplayBuffer::capacity);
    const auto big = ramp (5000, 0.0f);

    buffer->pushBuffer (big.data(), (int) big.size());
    ASSERT_EQ (buffer->popBuffer (out.data(), 100), 100);
    EXPECT_EQ (out[99], 99.0f);
    EXPECT_EQ (buffer->popBuffer (out.data(), 5000), 0);

    buffer->pushBuffer (big.data(), (int) big.size());
    EXPECT_EQ (buffer->popBuffer (out.data(), 5000), DisplayBuffer::capacity);
    EXPECT_EQ (out[4095], 4095.0f);

    // An empty push is still a publication.
    buffer->pushBuffer (big.data(), 0);
    EXPECT_EQ (buffer->popBuffer (out.data(), 100), 0);
    buffer->pushBuffer (big.data(), 3);
    EXPECT_EQ (buffer->popBuffer (out.data(), 100), 3);
}

TEST (DisplayBuffer, TwoPushesBetweenPopsAreNotMistakenForNothingNew)
{
    auto buffer = std::make_unique<DisplayBuffer>();
    std::vector<float> out (DisplayBuffer::capacity);
    const auto a = ramp (8, 0.0f), b = ramp (8, 50.0f);

    EXPECT_EQ (buffer->popBuffer (out.data(), 100), 0);
    for (int round = 0; round < 4; ++round)
    {
        // Two pushes per pop bring the newest data back into the half taken last.
        buffer->pushBuffer (a.data(), (int) a.size());
        buffer->pushBuffer (b.data(), (int) b.size());
        ASSERT_EQ (buffer->popBuffer (out.data(), 100), 8) << "round " << round;
        EXPECT_EQ (out[0], 50.0f);
    }
}
