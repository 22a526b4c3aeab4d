#include "engine/FastMath.h"

#include <numbers>

namespace FastMath
{
namespace
{
// std::sin and std::exp are not constexpr in C++20, so the tables use series in double
// precision; their error (below 1e-16) vanishes in the rounding to float.
constexpr double ln2 = 0.69314718055994530942;
constexpr int seriesTerms = 14;

// Taylor series, accurate for |x| <= pi / 4.
constexpr double sineSeries (double x)
{
    double term = x, sum = x;
    for (int n = 1; n < seriesTerms; ++n)
    {
        term *= -x * x / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

constexpr double cosineSeries (double x)
{
    double term = 1.0, sum = 1.0;
    for (int n = 1; n < seriesTerms; ++n)
    {
        term *= -x * x / ((2.0 * n - 1.0) * (2.0 * n));
        sum += term;
    }
    return sum;
}

// sin (2 pi m / size) for 0 <= m <= size / 4, kept inside the series' accurate range.
constexpr double quarterSine (int m)
{
    constexpr int quarter = sineTableSize / 4;
    constexpr int eighth = sineTableSize / 8;
    constexpr double radiansPerStep = 2.0 * std::numbers::pi / sineTableSize;

    return m <= eighth ? sineSeries (radiansPerStep * m)
                       : cosineSeries (radiansPerStep * (quarter - m));
}

constexpr std::array<float, sineTableSize> makeSineTable()
{
    constexpr int quarter = sineTableSize / 4;
    std::array<float, sineTableSize> table {};

    for (int i = 0; i < sineTableSize; ++i)
    {
        const int q = i / quarter, r = i % quarter;
        const double s = (q % 2 == 0) ? quarterSine (r) : quarterSine (quarter - r);
        table[(size_t) i] = static_cast<float> (q < 2 ? s : -s);
    }
    return table;
}

// exp (y) for y <= 0: y = n ln 2 + r with |r| <= ln 2 / 2, then scaled by 2^n.
constexpr double expNonPositive (double y)
{
    int n = 0;
    while (y < -0.5 * ln2)
    {
        y += ln2;
        --n;
    }

    double term = 1.0, sum = 1.0;
    for (int k = 1; k < 2 * seriesTerms; ++k)
    {
        term *= y / k;
        sum += term;
    }

    for (; n < 0; ++n)
        sum *= 0.5;
    return sum;
}

constexpr double tanhExact (double x)
{
    const double magnitude = x < 0.0 ? -x : x;
    const double e = expNonPositive (-2.0 * magnitude);
    const double t = (1.0 - e) / (1.0 + e);
    return x < 0.0 ? -t : t;
}

constexpr std::array<float, tanhTableSize> makeTanhTable()
{
    std::array<float, tanhTableSize> table {};

    for (int i = 0; i < tanhTableSize; ++i)
        table[(size_t) i] = static_cast<float> (tanhExact (2.0 * tanhLimit * i / tanhSteps - tanhLimit));
    return table;
}
} // namespace

constinit const std::array<float, sineTableSize> sineTable = makeSineTable();
constinit const std::array<float, tanhTableSize> tanhTable = makeTanhTable();

} // namespace FastMath
