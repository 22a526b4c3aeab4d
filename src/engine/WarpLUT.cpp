#include "engine/WarpLUT.h"

#include <cmath>

namespace WarpLUT
{
namespace
{
constexpr float warpBase = 5.0f;          // k = 5^A
constexpr float minDistance = 1e-7f;      // keeps d / ((1 - d) k + d) away from 0 / 0
constexpr float maxDistance = 0.9999999f;
constexpr float endBlendWidth = 0.05f;    // warp fades back to the identity this close to 0 and 1
constexpr float centreEdge = 0.0001f;     // centre points this close to 0 or 1 use the linear maps

float sCurve (float d, float k) noexcept
{
    return d / ((1.0f - d) * k + d);
}

float centre (float x, float cc) noexcept
{
    if (cc <= centreEdge)        return 0.5f * x + 0.5f;
    if (cc >= 1.0f - centreEdge) return 0.5f * x;
    if (x < cc)                  return 0.5f * x / cc;
    return 0.5f * (x - cc) / (1.0f - cc) + 0.5f;
}

float uncentre (float x, float cc) noexcept
{
    if (cc <= centreEdge)        return 2.0f * x - 1.0f;
    if (cc >= 1.0f - centreEdge) return 2.0f * x;
    if (x < 0.5f)                return cc * 2.0f * x;
    return cc + (2.0f * x - 1.0f) * (1.0f - cc);
}

void fill (Tables& t) noexcept
{
    for (int r = 0; r < numRows; ++r)
    {
        const float amount = 2.0f * ((float) r / (float) rowSteps) - 1.0f;
        const float k = std::pow (warpBase, amount);
        const float kInverse = std::pow (warpBase, -amount);
        const float cc = std::clamp (amount, -1.0f, 1.0f) * 0.5f + 0.5f;
        const size_t rowStart = (size_t) r * numColumns;

        for (int c = 0; c < numColumns; ++c)
        {
            const float x = (float) c / (float) columnSteps;
            const float v = x - 0.5f;
            const float s = v >= 0.0f ? 1.0f : -1.0f;
            const float d = std::clamp (2.0f * std::abs (v), minDistance, maxDistance);

            float warp = s * sCurve (d, k) * 0.5f + 0.5f;
            if (x < endBlendWidth)
                warp = x + (warp - x) * (x / endBlendWidth);
            else if (x > 1.0f - endBlendWidth)
                warp = x + (warp - x) * ((1.0f - x) / endBlendWidth);

            const size_t i = rowStart + (size_t) c;
            t.warpTable[i] = warp;
            t.unwarpTable[i] = s * sCurve (d, kInverse) * 0.5f + 0.5f;
            t.centerTable[i] = centre (x, cc);
            t.uncenterTable[i] = uncentre (x, cc);
        }
    }
}

struct FilledTables : Tables
{
    FilledTables() noexcept { fill (*this); }
};
} // namespace

const Tables& tables() noexcept
{
    // Zero-initialised storage with a guarded, thread-safe fill on first use.
    static const FilledTables filled;
    return filled;
}

Init::Init() noexcept
{
    tables();
}

const Init init;

} // namespace WarpLUT
