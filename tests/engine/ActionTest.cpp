#include <gtest/gtest.h>
#include "engine/Action.h"

#include <array>
#include <cmath>

namespace ActionTests
{

// The physics step on plain records, without a processor.
namespace
{
constexpr float defaultStrength = 0.03f;
constexpr float defaultFriction = 3.0f * 0.03f;

class ActionStep : public ::testing::Test
{
protected:
    // Two magnets of radius 0.1 on the x axis, `distance` apart, of the given polarities.
    void placePair (float distance, float polarityA, float polarityB)
    {
        for (auto& m : magnets)
            m.exists = false;
        for (int i = 0; i < 2; ++i)
        {
            auto& m = magnets[(size_t) i];
            m.exists = true;
            m.radius = 0.1f;
            m.y = 0.5f;
            m.velX = m.velY = 0.0f;
        }
        magnets[0].x = 0.3f;
        magnets[1].x = 0.3f + distance;
        magnets[0].polarity = polarityA;
        magnets[1].polarity = polarityB;
    }

    void step (float attraction = defaultStrength, float repulsion = defaultStrength, float friction = defaultFriction)
    {
        action.simulate (magnets.data(), (int) magnets.size(), attraction, repulsion, friction);
    }

    static float speed (const MagnetData& m) { return std::hypot (m.velX.load(), m.velY.load()); }

    Action action;
    std::array<MagnetData, 8> magnets {};
};
} // namespace

TEST_F (ActionStep, OppositesFeelEachOtherWithinTheReach)
{
    // Defaults a = r = 0.03: reach 0.2 + 1.3 x 0.03, and a pair of radius 0.1 interacts below 0.2 + 0.03 x 1.3.
    for (float distance : { 0.238f, 0.240f })
    {
        placePair (distance, 0.0f, 1.0f);
        step();
        EXPECT_NEAR (action.getReach(), 0.239f, 1.0e-6f);
        const bool inside = distance < 0.239f;
        EXPECT_EQ (magnets[0].velX.load() > 0.0f, inside) << distance << ": pulled towards its partner";
        EXPECT_EQ (magnets[1].velX.load() < 0.0f, inside) << distance;
    }
}

TEST_F (ActionStep, ACollidedOppositePairRepelsFor120StepsBeforeItMayOrbit)
{
    placePair (0.04f, 0.0f, 1.0f);
    step();
    EXPECT_FLOAT_EQ (magnets[0].cooldown.load(), 2.0f - 1.0f / 60.0f);
    EXPECT_FLOAT_EQ (magnets[1].cooldown.load(), 2.0f - 1.0f / 60.0f);
    EXPECT_TRUE (magnets[0].colliding.load());

    // Apart again, but close enough that attraction would turn into an orbit: along the x axis
    // an orbit shows as a sideways (y) velocity.
    magnets[1].x = 0.3f + 0.08f;
    int firstSideways = -1;
    for (int s = 1; s <= 130 && firstSideways < 0; ++s)
    {
        step();
        if (magnets[0].velY.load() != 0.0f)
            firstSideways = s;
        else
            ASSERT_LT (magnets[0].velX.load(), 0.0f) << "pushed apart at step " << s;
    }
    EXPECT_GE (firstSideways, 120) << "the cool-down lasts 120 steps from the collision";
    EXPECT_LE (firstSideways, 121);
}

TEST_F (ActionStep, AParkedMagnetNeverMovesButItsPartnerDoes)
{
    placePair (0.15f, 0.0f, 1.0f);
    magnets[0].parked = true;
    magnets[0].velX = 0.5f;
    for (int s = 0; s < 10; ++s)
        step();
    EXPECT_EQ (magnets[0].velX.load(), 0.0f);
    EXPECT_EQ (magnets[0].velY.load(), 0.0f);
    EXPECT_LT (magnets[1].velX.load(), 0.0f);
}

TEST_F (ActionStep, FrictionAndAutoDampSlowAMovingMagnet)
{
    // One magnet alone at speed 1; auto damp with no flick impulse shrinks it by 1 - 0.02/60 per step.
    struct Case { float friction; bool autoDampOn; float expectedSpeed; };
    const Case cases[] = {
        { 0.0f, false, 1.0f },
        { 0.3f, false, 1.0f - 0.3f * 0.005f / 60.0f },
        { 0.0f, true, 1.0f - 0.02f / 60.0f },
    };
    handover::Relaxed<bool> autoDamp;
    handover::Relaxed<float> impulse { 0.0f }, speedFactor { 1.0f };
    action.bind (&autoDamp, &impulse, &speedFactor);
    for (const auto& c : cases)
    {
        placePair (0.5f, 0.0f, 1.0f);
        magnets[1].exists = false;
        magnets[0].velX = 0.6f;
        magnets[0].velY = 0.8f;
        autoDamp = c.autoDampOn;
        step (0.0f, 0.0f, c.friction);
        EXPECT_NEAR (speed (magnets[0]), c.expectedSpeed, 1.0e-6f) << c.friction << " " << c.autoDampOn;
        EXPECT_NEAR (magnets[0].velY.load() / magnets[0].velX.load(), 0.8f / 0.6f, 1.0e-5f) << "the direction is kept";
    }
    EXPECT_EQ (action.getDampSpeed(), 0.0f);
}

TEST_F (ActionStep, WithoutStrengthOnlyOverlappingEqualsPushApart)
{
    // a = r = 0: opposites feel nothing; equals that overlap still push apart, and the collision flags still apply.
    struct Case { float polarityB; bool pushed; };
    for (const auto& c : { Case { 1.0f, false }, Case { 0.0f, true } })
    {
        placePair (0.03f, 0.0f, c.polarityB);
        step (0.0f, 0.0f, 0.0f);
        EXPECT_EQ (magnets[0].velX.load() < 0.0f, c.pushed) << c.polarityB;
        EXPECT_EQ (magnets[1].velX.load() > 0.0f, c.pushed) << c.polarityB;
        EXPECT_TRUE (magnets[0].colliding.load());
    }
}

} // namespace ActionTests
