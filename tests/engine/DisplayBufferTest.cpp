#include <gtest/gtest.h>
#include "engine/DisplayBuffer.h"
#include "support/Progress.h"
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace DisplayBufferTests
{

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

    // Right after construction nothing is offered.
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
        // Two pushes per pop: the newest of them is offered, once.
        buffer->pushBuffer (a.data(), (int) a.size());
        buffer->pushBuffer (b.data(), (int) b.size());
        ASSERT_EQ (buffer->popBuffer (out.data(), 100), 8) << "round " << round;
        EXPECT_EQ (out[0], 50.0f);
    }
}

// The audio thread pushes as fast as it can while the editor pops: every popped
// block is one whole push (each push holds its sequence number in every sample
// and has a length that follows from it), and the reader only ever moves forward.
TEST (DisplayBuffer, ConcurrentReaderNeverSeesAMixOfTwoPushes)
{
    constexpr int pushes = 20000;
    // Now and then the writer waits for a pop, so that pushes and pops surely meet.
    constexpr int pushesPerPop = 1000;
    auto buffer = std::make_unique<DisplayBuffer>();
    auto lengthOf = [] (int sequence) { return 1 + (sequence * 37) % DisplayBuffer::capacity; };
    std::atomic<bool> done { false };
    testsupport::ProgressCount popped;

    std::thread audio ([&]
    {
        std::vector<float> block (DisplayBuffer::capacity);
        for (int sequence = 1; sequence <= pushes; ++sequence)
        {
            std::fill (block.begin(), block.end(), (float) sequence);
            const int poppedBefore = popped.get();
            buffer->pushBuffer (block.data(), lengthOf (sequence));
            if (sequence % pushesPerPop == 0)
                popped.waitFor (poppedBefore + 1);
        }
        done = true;
    });

    std::vector<float> out (DisplayBuffer::capacity);
    int mixed = 0, wrongLength = 0, backwards = 0, last = 0;
    for (;;)
    {
        const bool finished = done.load();
        const int n = buffer->popBuffer (out.data(), DisplayBuffer::capacity);
        if (n == 0)
        {
            if (finished)
                break;   // everything the writer published has been offered
            continue;
        }
        const int sequence = (int) out[0];
        popped.add();
        mixed += std::any_of (out.begin(), out.begin() + n, [&] (float v) { return v != out[0]; }) ? 1 : 0;
        wrongLength += n != lengthOf (sequence) ? 1 : 0;
        backwards += sequence <= last ? 1 : 0;
        last = sequence;
    }
    audio.join();

    EXPECT_GE (popped.get(), pushes / pushesPerPop);
    EXPECT_EQ (last, pushes);
    EXPECT_EQ (mixed, 0);
    EXPECT_EQ (wrongLength, 0);
    EXPECT_EQ (backwards, 0);
}

} // namespace DisplayBufferTests
