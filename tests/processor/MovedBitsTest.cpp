#include <gtest/gtest.h>
#include "processor/MovedBits.h"

#include <array>

namespace MovedBitsTests
{

constexpr int maxValues = 19;   // two whole rounds of eight and a tail

struct Watched
{
    std::array<std::atomic<float>, maxValues> values {};
    std::array<const std::atomic<float>*, maxValues> pointers {};
    std::array<uint32_t, maxValues> kept {};

    Watched()
    {
        for (int i = 0; i < maxValues; ++i)
        {
            values[(size_t) i] = 0.25f * (float) i;
            pointers[(size_t) i] = &values[(size_t) i];
            kept[(size_t) i] = std::bit_cast<uint32_t> (values[(size_t) i].load());
        }
    }
};

// Every place of every count, within the rounds of eight and in the tail.
TEST (MovedBits, FindsAMoveAtEveryPlaceAndNoneBeyondTheCount)
{
    for (int count = 0; count <= maxValues; ++count)
    {
        Watched w;
        EXPECT_EQ (movedBits (w.pointers.data(), w.kept.data(), count), 0u) << "count " << count;
        for (int moved = 0; moved < maxValues; ++moved)
        {
            Watched m;
            m.values[(size_t) moved] = -0.0f - m.values[(size_t) moved].load();   // also +0 to -0
            const bool seen = movedBits (m.pointers.data(), m.kept.data(), count) != 0;
            EXPECT_EQ (seen, moved < count) << "count " << count << ", moved " << moved;
        }
    }
}

} // namespace MovedBitsTests
