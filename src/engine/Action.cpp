/*
 * Advances the velocities of a set of magnets by one step; positions are read but not moved here.
 * simulate() first lets each existing pair push, pull or orbit, which also raises collision flags
 * and cooldowns. It then drops the flags of magnets that no longer touch, brakes by friction and,
 * if switched on, damps what is faster than a floor. Braking comes last so that it works on the
 * summed velocity. Parked magnets still act on others but gain no velocity themselves. The damping
 * floor, dampSpeed, carries over from call to call.
 */
#include "engine/Action.h"
#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// One step is a nominal 1/60 s, whatever the block length.
constexpr float stepSeconds = 1.0f / 60.0f;
constexpr float baseReach = 0.2f;
constexpr float reachPerStrength = 1.3f;
constexpr float farthestReach = 1.5f;
constexpr float strengthScale = 3.0f;
constexpr float minimumDistance = 0.001f;
constexpr float collisionDistance = 0.05f;
constexpr float collisionCooldown = 2.0f;
constexpr float pushBoost = 1.33f;
constexpr float pushNudge = 0.008f;
constexpr float weakest = 0.001f;
constexpr float minimumOrbitForce = 0.002f;
constexpr float orbitInner = 0.9f;
constexpr float orbitOuterTurn = 0.05f;            // half-turns at the inner edge of the outer band
constexpr float orbitInnerTurn = 0.15f;
constexpr float frictionPerStep = 0.005f * stepSeconds;
constexpr float dampPerStep = 0.02f * stepSeconds;
constexpr float dampFollow = 0.002f;
constexpr float stillSpeed = 1.0e-7f;
constexpr float stillComponent = 1.0e-6f;

// Strength of a force over its reach: e runs from 0 at the reach to 1 on contact.
inline float strength (float e) noexcept { return (0.3f * e + 0.7f * e * e) * stepSeconds; }

struct Vec
{
    float x = 0.0f, y = 0.0f;
    Vec operator* (float k) const noexcept { return { x * k, y * k }; }
    Vec rotated (float angle) const noexcept
    {
        const float c = std::cos (angle), s = std::sin (angle);
        return { x * c - y * s, x * s + y * c };
    }
};

// Velocity change of one magnet; a parked magnet never receives one.
inline void push (MagnetData& magnet, Vec dv) noexcept
{
    if (magnet.parked)
        return;
    magnet.velX += dv.x;
    magnet.velY += dv.y;
}

inline float distanceBetween (const MagnetData& a, const MagnetData& b) noexcept
{
    return std::hypot (b.x - a.x, b.y - a.y);
}
} // namespace

void Action::simulate (MagnetData* magnets, int count, float attraction, float repulsion, float friction) noexcept
{
    if (magnets == nullptr)
        return;

    // 0.2 with both settings at 0, 1.5 with the stronger at 1. applyPairForces() does not use it:
    // it works out its own reaches from each pair's radii.
    reach = baseReach + reachPerStrength * std::max (std::abs (attraction), std::abs (repulsion));

    // Each pair's changes land at once, so later pairs see them.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (magnets[i].exists && magnets[j].exists)
                applyPairForces (magnets[i], magnets[j], attraction, repulsion);

    keepCollisionFlags (magnets, count);
    applyFriction (magnets, count, friction);
    applyAutoDamp (magnets, count);
}

void Action::applyPairForces (MagnetData& a, MagnetData& b, float attraction, float repulsion) noexcept
{
    const float attract = std::abs (attraction), repel = std::abs (repulsion);
    const Vec d { b.x - a.x, b.y - a.y };
    // The floor keeps the division below finite. Two magnets on the very same spot have d = 0, so
    // n is zero too and gives no direction to push in.
    const float distance = std::max (std::hypot (d.x, d.y), minimumDistance);
    const Vec n = d * (1.0f / distance);     // from a to b

    const float ra = a.radius, rb = b.radius;
    const float size = ra + rb;
    // Blends from mere contact to the farthest reach: with size 0.2 and attract 0.5 this is 0.2 +
    // 0.5 * 1.3 = 0.85.
    const float attractReach = size + attract * (farthestReach - size);
    const float repelReach = size + repel * (farthestReach - size);
    if (distance >= std::max (attractReach, repelReach))
        return;

    const float pa = a.polarity, pb = b.polarity;
    const bool same = (pa > 0.5f) == (pb > 0.5f);

    if (distance < collisionDistance)
    {
        a.colliding = b.colliding = true;
        if (! same)
            a.cooldown = b.cooldown = collisionCooldown;
    }

    // Overlapping equals push each other out, whatever the repulsion.
    if (same && distance < size)
    {
        const float t = std::sqrt (1.0f - distance / size);
        const float f = (0.3f * t + 0.7f * t * t) * stepSeconds * pushBoost;
        const float e = pushNudge * t;
        // Each magnet is moved in proportion to the other's radius: with radii 0.1 and 0.3 the
        // small one takes 3/4 of f and the large one 1/4. The nudge e is the same for both.
        push (a, n * -(f * rb / size + e));
        push (b, n * (f * ra / size + e));
    }

    // Polarity 0.5 is neutral: no attraction or repulsion comes from it.
    const float w = 2.0f * std::abs (pa - 0.5f) * 2.0f * std::abs (pb - 0.5f);
    const float wa = ra / size, wb = rb / size;

    if (same)
    {
        if (repel < weakest || distance >= repelReach)
            return;
        // u runs from 0 at the reach towards 1 at the centre, but strength() gets a value from
        // repel to 1: with repel 0.5 it starts from 0.5 at the reach, not from 0.
        const float u = 1.0f - distance / repelReach;
        const float f = strengthScale * repel * strength (u * (1.0f - repel) + repel) * w;
        if (repulsion < 0.0f)
        {
            // Negative repulsion turns the signs round: equals draw together, with neither boost
            // nor nudge.
            push (a, n * (f * wb));
            push (b, n * -(f * wa));
        }
        else
        {
            const float boosted = pushBoost * f;
            const float e = pushNudge * std::sqrt (u);
            push (a, n * -(boosted * wb + e));
            push (b, n * (boosted * wa + e));
        }
        return;
    }

    if (attract < weakest || distance >= attractReach)
        return;
    const float f = strengthScale * attract * strength ((1.0f - distance / attractReach) * (1.0f - attract) + attract) * w;

    // After a collision, and with negative attraction, opposites push apart.
    if (a.cooldown > 0.0f || attraction < 0.0f || b.cooldown > 0.0f)
    {
        push (a, n * -(wb * f));
        push (b, n * (wa * f));
        return;
    }

    // Otherwise they orbit: the pull turns sideways as they close in, so they circle rather than merge.
    const float orbitForce = std::max (f, minimumOrbitForce);
    // Inside half the size the pull is turned, by 0.05 pi (9 degrees) at g = 0.9, where both
    // branches agree, and towards 0.2 pi (36 degrees) as g nears 1.
    const float half = size / 2.0f;
    float angle = 0.0f;
    if (distance < half)
    {
        const float g = 1.0f - distance / half;
        if (g < orbitInner)
            angle = std::numbers::pi_v<float> * (g / orbitInner * orbitOuterTurn);
        else
        {
            const float h = (g - orbitInner) / (1.0f - orbitInner);
            angle = std::numbers::pi_v<float> * (h * h * orbitInnerTurn + orbitOuterTurn);
        }
    }
    push (a, n.rotated (angle) * orbitForce);
    push (b, n.rotated (-angle) * -orbitForce);
}

void Action::keepCollisionFlags (MagnetData* magnets, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        auto& magnet = magnets[i];
        // A flag is raised below collisionDistance but dropped only once the magnet overlaps no
        // other existing magnet, so moving a little past that distance does not clear it.
        if (! magnet.exists || ! magnet.colliding)
            continue;
        bool touching = false;
        for (int j = 0; j < count && ! touching; ++j)
            touching = j != i && magnets[j].exists
                       && distanceBetween (magnet, magnets[j]) < magnet.radius + magnets[j].radius;
        magnet.colliding = touching;
    }
}

void Action::applyFriction (MagnetData* magnets, int count, float friction) noexcept
{
    // Friction takes a fixed amount of speed per step, not a share: at friction 1 about 0.000083,
    // so a speed of 0.01 is used up in about 120 steps.
    const float slowDown = friction * frictionPerStep;
    for (int i = 0; i < count; ++i)
    {
        auto& magnet = magnets[i];
        if (! magnet.exists)
            continue;
        // The skip also passes over the cooldown below, so it stands still while the magnet is
        // parked.
        if (magnet.parked)
        {
            magnet.velX = 0.0f;
            magnet.velY = 0.0f;
            continue;
        }

        float vx = magnet.velX, vy = magnet.velY;
        const float speed = std::hypot (vx, vy);
        if (slowDown > 0.0f && speed > stillSpeed)
        {
            const float scale = std::max (speed - slowDown, 0.0f) / speed;
            vx *= scale;
            vy *= scale;
        }
        magnet.velX = std::abs (vx) < stillComponent ? 0.0f : vx;
        magnet.velY = std::abs (vy) < stillComponent ? 0.0f : vy;

        // At 1/60 a step, a cooldown of 2 is over after about 120 steps unless a new collision
        // renews it.
        const float cooldown = magnet.cooldown;
        if (cooldown > 0.0f)
            magnet.cooldown = std::max (cooldown - stepSeconds, 0.0f);
    }
}

void Action::applyAutoDamp (MagnetData* magnets, int count) noexcept
{
    if (autoDamp == nullptr || ! autoDamp->load())
        return;

    // The damping floor follows the last flick's impulse, so a flicked magnet keeps some pace.
    const float impulse = actionImpulse != nullptr ? actionImpulse->load() : 0.0f;
    const float factor = magnetSpeedFactor != nullptr ? magnetSpeedFactor->load() : 1.0f;
    dampSpeed = onePole (dampSpeed, impulse * factor, dampFollow);

    for (int i = 0; i < count; ++i)
    {
        auto& magnet = magnets[i];
        if (! magnet.exists || magnet.parked)
            continue;
        const float vx = magnet.velX, vy = magnet.velY;
        const float speed = std::hypot (vx, vy);
        if (speed <= dampSpeed || speed <= stillSpeed)
            continue;
        // Only the excess over the floor shrinks: with dampSpeed 0.1, a speed of 0.4 loses 0.3 *
        // 0.02 / 60 = 0.0001 in a step, so it nears the floor ever more slowly.
        const float slower = speed - (speed - dampSpeed) * dampPerStep;
        const float scale = std::max (slower, dampSpeed) / speed;
        magnet.velX = vx * scale;
        magnet.velY = vy * scale;
    }
}
