/*
 * Pins the values that a new magnet record and its position slots start with, and the static
 * conversions that turn the size and polarity parameters into a radius and a polarity.
 */
#include <gtest/gtest.h>
#include "engine/MagnetData.h"

namespace MagnetDataTests
{

TEST (MagnetData, DefaultsAndParameterMappings)
{
    MagnetData m;
    EXPECT_FALSE (m.exists);
    EXPECT_FLOAT_EQ (m.radius, 0.1f);
    EXPECT_TRUE (m.speedLR);
    EXPECT_EQ (m.group.load(), -1);
    EXPECT_EQ (m.colourLow.load(), 0xFF42A5F5u);
    EXPECT_EQ (m.colourHigh.load(), 0xFFFF5252u);

    EXPECT_FLOAT_EQ (MagnetData::radiusForSize (-1.0f), 0.005f);
    EXPECT_FLOAT_EQ (MagnetData::radiusForSize (1.0f), 0.5f);
    // A straight line between the two ends would give 0.104 here; the three results fit half of
    // (size + 1) / 2 with a floor at 0.005.
    EXPECT_FLOAT_EQ (MagnetData::radiusForSize (-0.6f), 0.1f);
    EXPECT_FLOAT_EQ (MagnetData::polarityFromParameter (-1.0f), 0.0f);
    EXPECT_FLOAT_EQ (MagnetData::polarityFromParameter (1.0f), 1.0f);

    // A private copy for one voice leaves the shared record alone.
    MagnetData copy = m;
    copy.x = 0.9f;
    EXPECT_FLOAT_EQ (m.x, 0.5f);

    MagPosModData mods;
    for (auto& slot : mods.slots)
    {
        EXPECT_FALSE (slot.active);
        EXPECT_EQ (slot.source.load(), -1);
    }
}

} // namespace MagnetDataTests
