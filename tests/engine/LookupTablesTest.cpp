/*
 * Checks the precomputed tables behind the view maps and the fast sine, cosine and tanh against
 * double-precision references. The map tests first read raw entries at chosen rows and columns,
 * then go through the interpolating read, so a bad entry can be told from bad interpolation. A row
 * stands for an amount from -1 to 1 and a column for a position from 0 to 1. The function tests
 * follow the same order: table contents, accuracy over a sweep, then limits, infinities and NaN.
 */
#include <gtest/gtest.h>

#include "engine/FastMath.h"
#include "engine/WarpLUT.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace LookupTablesTests
{

namespace
{
// Closed forms of the view maps in double precision, as the engine's exact path evaluates them.
double exactWarp (double amount, double x)
{
    // The curve is point-symmetric about 0.5, so only the distance from the middle is bent and the
    // sign is put back afterwards. The middle itself counts as the positive side.
    const double v = x - 0.5, s = v >= 0.0 ? 1.0 : -1.0;
    // d runs from 0 at the middle to 1 at either end. The upper clamp keeps the ends from being
    // reached exactly: at amount 0, x = 0 gives 0.5 - 0.5 * 0.9999999 = 5e-8, not 0.
    const double d = std::clamp (2.0 * std::abs (v), 1e-7, 0.9999999);
    // For amount 0.3 and x = 0.37, d is 0.26 and the power 1.6207, so the fraction is 0.26 /
    // 1.4593 = 0.1782 and the result 0.5 - 0.0891 = 0.4109.
    return s * d / ((1.0 - d) * std::pow (5.0, amount) + d) * 0.5 + 0.5;
}

double exactUnwarp (double amount, double x)
{
    // Negating the amount turns the factor k into 1 / k, which inverts the curve. With k = 5, d =
    // 0.5 goes to 1/6, and 1/6 goes back to (1/6) / (1/6 + 1/6) = 0.5.
    return exactWarp (-amount, x);
}

float at (const WarpLUT::Table& table, int row, int column)
{
    // Entries lie row after row, numColumns to a row. There is no range check here, so callers
    // must stay within lastRow and lastColumn.
    return table[(size_t) row * WarpLUT::numColumns + (size_t) column];
}

// The row of amount 0, where every map should leave x alone. Rows and columns are counted in
// steps, so the last valid index equals the step count.
constexpr int middleRow = WarpLUT::rowSteps / 2;
constexpr int lastRow = WarpLUT::rowSteps;
constexpr int lastColumn = WarpLUT::columnSteps;
} // namespace

TEST (WarpLUT, TableEntriesAtKnownPoints)
{
    struct Case { const char* name; const WarpLUT::Table& table; int row; int column; double expected; double tolerance; };

    // Column 512 is x = 0.25 and column 1024 is x = 0.5. A tolerance of 0.0 demands the exact
    // float. The 5.96e-8 is half the distance from 1 to the float nearest 0.9999999; the same
    // clamp in double would give 5e-8, which the 1e-9 tolerance rejects.
    const Case cases[] = {
        // A = 1, k = 5, x = 0.25: pulled towards the middle, the inverse pushed away.
        { "warp A=1 x=0.25",     WarpLUT::warpTable(),     lastRow,   512,  0.5 - 0.5 * (0.5 / 3.0), 1e-6 },
        { "unwarp A=1 x=0.25",   WarpLUT::unwarpTable(),   lastRow,   512,  0.5 - 0.5 * (0.5 / 0.6), 1e-6 },
        { "warp A=-1 x=0.25",    WarpLUT::warpTable(),     0,         512,  0.5 - 0.5 * (0.5 / 0.6), 1e-6 },
        // Unwarp is not blended at the ends: d is clamped just below 1.
        { "unwarp A=0 x=0",      WarpLUT::unwarpTable(),   middleRow, 0,    5.96e-8, 1e-9 },
        { "centre A=0 x=0.5",    WarpLUT::centerTable(),   middleRow, 1024, 0.5, 0.0 },
        { "centre A=-1 x=0",     WarpLUT::centerTable(),   0,         0,    0.5, 0.0 },
        { "centre A=-1 x=1",     WarpLUT::centerTable(),   0,         lastColumn, 1.0, 0.0 },
        { "centre A=1 x=1",      WarpLUT::centerTable(),   lastRow,   lastColumn, 0.5, 0.0 },
        { "uncentre A=-1 x=0.5", WarpLUT::uncenterTable(), 0,         1024, 0.0, 0.0 },
        { "uncentre A=1 x=0.5",  WarpLUT::uncenterTable(), lastRow,   1024, 1.0, 0.0 },
        // cc = 0.25: the point 0.25 moves to the middle and back.
        { "centre cc=0.25",      WarpLUT::centerTable(),   128,       512,  0.5, 1e-7 },
        { "uncentre cc=0.25",    WarpLUT::uncenterTable(), 128,       1024, 0.25, 1e-7 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (at (c.table, c.row, c.column), c.expected, c.tolerance) << c.name;
}

TEST (WarpLUT, MiddleRowIsTheIdentityAndWarpEndsAreExact)
{
    for (int column = 0; column <= lastColumn; ++column)
    {
        const float x = (float) column / (float) WarpLUT::columnSteps;
        ASSERT_NEAR (at (WarpLUT::warpTable(), middleRow, column), x, 1e-6f) << column;
        ASSERT_NEAR (at (WarpLUT::centerTable(), middleRow, column), x, 1e-6f) << column;
        ASSERT_NEAR (at (WarpLUT::uncenterTable(), middleRow, column), x, 1e-6f) << column;
        // Unwarp's two end columns are left out because the clamp on d holds them just off 0 and
        // 1.
        if (column > 0 && column < lastColumn)
            ASSERT_NEAR (at (WarpLUT::unwarpTable(), middleRow, column), x, 1e-6f) << column;
    }

    for (int row = 0; row <= lastRow; ++row)
    {
        // Compared for equality, in every row: the bare curve stops slightly short of the ends, so
        // these values depend on the blend there.
        EXPECT_EQ (at (WarpLUT::warpTable(), row, 0), 0.0f) << row;
        EXPECT_EQ (at (WarpLUT::warpTable(), row, lastColumn), 1.0f) << row;
    }
}

TEST (WarpLUT, RowsAwayFromTheEndsMatchTheClosedForm)
{
    // Outside the 5 % end blend every warp entry is the exact S-curve, and unwarp everywhere.
    for (int row = 0; row <= lastRow; row += 32)
    {
        // Row 0 gives -1 and the last row 1. The 2.0 comes first so that the division is done in
        // double; integer division would collapse the rows in between.
        const double amount = 2.0 * row / WarpLUT::rowSteps - 1.0;
        for (int column = 0; column <= lastColumn; column += 7)
        {
            const double x = (double) column / WarpLUT::columnSteps;
            // Warp is compared only where the end blend does not reach, while unwarp below is
            // compared at each visited column, ends included.
            if (x >= 0.05 && x <= 0.95)
                ASSERT_NEAR (at (WarpLUT::warpTable(), row, column), exactWarp (amount, x), 2e-7) << row << " " << column;
            ASSERT_NEAR (at (WarpLUT::unwarpTable(), row, column), exactUnwarp (amount, x), 2e-7) << row << " " << column;
        }
    }
}

TEST (WarpLUT, BilinearReadBetweenRowsAndColumns)
{
    // Amounts and positions that fall between grid points, on both sides of the middle, with
    // 0.5001 beside the centre and 0.93 near the end blend.
    struct Case { double amount; double x; };
    const Case cases[] = { { 0.3, 0.37 }, { -0.71, 0.62 }, { 0.9, 0.2 }, { -0.05, 0.5001 }, { 0.5, 0.93 } };

    for (const auto& c : cases)
    {
        // Between grid points the read is within the interpolation error of the exact map.
        EXPECT_NEAR (WarpLUT::read (WarpLUT::warpTable(), (float) c.amount, (float) c.x), exactWarp (c.amount, c.x), 2e-4)
            << c.amount << " " << c.x;
        EXPECT_NEAR (WarpLUT::read (WarpLUT::unwarpTable(), (float) c.amount, (float) c.x), exactUnwarp (c.amount, c.x), 2e-4)
            << c.amount << " " << c.x;

        // The inverse maps undo the forward maps through the tables.
        const auto row = WarpLUT::rowFor ((float) c.amount);
        // One row lookup serves all four reads, so forward and inverse maps use the same pair of
        // rows and the same fraction. The round trip is allowed 1e-3, more than a single read,
        // because the second read also stretches the error of the first.
        const float warped = WarpLUT::read (WarpLUT::warpTable(), row, (float) c.x);
        EXPECT_NEAR (WarpLUT::read (WarpLUT::unwarpTable(), row, warped), c.x, 1e-3) << c.amount << " " << c.x;
        const float centred = WarpLUT::read (WarpLUT::centerTable(), row, (float) c.x);
        EXPECT_NEAR (WarpLUT::read (WarpLUT::uncenterTable(), row, centred), c.x, 1e-3) << c.amount << " " << c.x;
    }
}

TEST (WarpLUT, ReadsAtAndBeyondTheEdgesStayInside)
{
    const auto& warp = WarpLUT::warpTable();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { float amount; float x; float expected; };
    // Out-of-range input must give the edge entry exactly. A NaN amount reads as row 0, the same
    // as amount -1, and a NaN position as column 0, so neither can turn into a wild index.
    const Case cases[] = {
        { 1.0f, 1.0f, 1.0f },         // last row, last column, zero fractions
        { 7.0f, 3.0f, 1.0f },         // clamped to the same place
        { -9.0f, -2.0f, 0.0f },
        { 1.0f, 0.25f, at (warp, lastRow, 512) },
        { nan, 0.25f, at (warp, 0, 512) },
        { 0.0f, nan, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WarpLUT::read (warp, c.amount, c.x), c.expected) << c.amount << " " << c.x;

    const auto last = WarpLUT::rowFor (1.0f);
    // At amount 1 there is no next row to blend with, so both indices stay on the last one and the
    // fraction is 0.
    EXPECT_EQ (last.row0, lastRow);
    EXPECT_EQ (last.row1, lastRow);
    EXPECT_EQ (last.fraction, 0.0f);
}

// A Row that was never filled (a default one, or one whose rows another thread was filling)
// reads exactly what the filled rows hold.
TEST (WarpLUT, UnfilledRowsReadTheSameAsFilledOnes)
{
    const WarpLUT::Table* tables[] = { &WarpLUT::warpTable(), &WarpLUT::unwarpTable(), &WarpLUT::centerTable(),
                                       &WarpLUT::uncenterTable() };
    // The step is chosen off the grid, so the reads blend two rows with changing fractions.
    for (float amount = -1.0f; amount <= 1.0f; amount += 0.0137f)
    {
        const auto filled = WarpLUT::rowFor (amount);
        // Without this the comparison below could pit the unfilled path against itself and pass
        // without proving anything.
        ASSERT_TRUE (filled.filled);
        auto computed = filled;
        // Only the flag changes; rows and fraction stay the same, so any difference comes from how
        // read obtains the entries. Equality is exact, and x runs slightly past both ends to take
        // in the clamping.
        computed.filled = false;
        for (const auto* table : tables)
            for (float x = -0.01f; x <= 1.01f; x += 0.00731f)
                ASSERT_EQ (WarpLUT::read (*table, computed, x), WarpLUT::read (*table, filled, x)) << amount << " " << x;
    }

    // A default Row stands for amount 0, as the comparison with a read at 0.0f shows.
    const WarpLUT::Row middle;
    EXPECT_FALSE (middle.filled);
    EXPECT_EQ (WarpLUT::read (WarpLUT::warpTable(), middle, 0.3f), WarpLUT::read (WarpLUT::warpTable(), 0.0f, 0.3f));
}

TEST (FastMath, TablesHoldTheExactFunctionRoundedToFloat)
{
    // 6e-8 is about one float step just below 1, so an entry may be off by hardly more than its
    // rounding.
    for (int i = 0; i < FastMath::sineTableSize; ++i)
        ASSERT_NEAR (FastMath::sineTable[(size_t) i], std::sin (2.0 * std::numbers::pi * i / FastMath::sineTableSize), 6e-8) << i;

    // Index i stands for 12 * i / 8192 - 6: entry 0 is -6, entry 4096 is 0 and entry 8192 would be
    // 6.
    for (int i = 0; i < FastMath::tanhTableSize; ++i)
        ASSERT_NEAR (FastMath::tanhTable[(size_t) i], std::tanh (12.0 * i / 8192.0 - 6.0), 6e-8) << i;

    EXPECT_EQ (FastMath::sineTable[0], 0.0f);
    // A quarter of the 16384 steps in a period, hence the peak.
    EXPECT_EQ (FastMath::sineTable[4096], 1.0f);
    EXPECT_EQ (FastMath::tanhTable[4096], 0.0f);
}

TEST (FastMath, SineAndCosineFollowStdOverSeveralPeriods)
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    double worstSine = 0.0, worstCosine = 0.0;

    for (double angle = -3.0 * twoPi; angle <= 5.0 * twoPi; angle += 0.000731)
    {
        // The reference takes the already rounded float angle, so the error measured is that of
        // the function and not of narrowing the angle.
        const auto a = (float) angle;
        worstSine = std::max (worstSine, std::abs (FastMath::sin (a) - std::sin ((double) a)));
        worstCosine = std::max (worstCosine, std::abs (FastMath::cos (a) - std::cos ((double) a)));
    }

    EXPECT_LT (worstSine, 1e-5);
    EXPECT_LT (worstCosine, 1e-5);
}

TEST (FastMath, SineWrapsAndNeverLeavesTheTable)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { float angle; float expected; float tolerance; };
    // -1e-9 is about -2.6e-6 of a table step. Adding 16384 in float rounds to 16384 itself, as
    // floats just below it are about 0.001 apart. Infinities and NaN must give exactly 0; a NaN
    // result would fail the comparison.
    const Case cases[] = {
        { 6.2831855f, 0.0f, 1e-6f },           // index 16384 wraps to 0
        { -1e-9f, 0.0f, 1e-6f },               // rounds onto 16384 after the wrap
        { -6.2831855f, 0.0f, 1e-6f },
        { 1.5707964f, 1.0f, 1e-6f },
        { -1.5707964f, -1.0f, 1e-6f },
        { 1000.0f, (float) std::sin (1000.0), 2e-5f },
        { inf, 0.0f, 0.0f },
        { -inf, 0.0f, 0.0f },
        { nan, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (FastMath::sin (c.angle), c.expected, c.tolerance) << c.angle;
}

TEST (FastMath, TanhInterpolatesInsideAndSaturatesOutside)
{
    // The two ranges are tracked apart because their errors differ in kind: interpolation inside,
    // the jump to a constant outside. One shared bound would have to be the looser one and would
    // hide poor interpolation.
    double worstInside = 0.0, worstOutside = 0.0;
    for (double v = -8.0; v <= 8.0; v += 0.000917)
    {
        const double error = std::abs (FastMath::tanh ((float) v) - std::tanh ((double) (float) v));
        (std::abs (v) < 6.0 ? worstInside : worstOutside) = std::max (std::abs (v) < 6.0 ? worstInside : worstOutside, error);
    }
    EXPECT_LT (worstInside, 1e-6);
    // Beyond +-6 the result is exactly +-1, a step of 1 - tanh (6) = 1.23e-5 from the table's end.
    EXPECT_LT (worstOutside, 1.3e-5);

    struct Case { float v; float expected; float tolerance; };
    // The limits themselves already give exactly 1 and -1. For the largest float below 6 the
    // tolerance of 2e-5 is wide enough to accept the table's end value, about 0.9999877, as well
    // as 1. NaN must come out as 0.
    const Case cases[] = {
        { 6.0f, 1.0f, 0.0f },
        { -6.0f, -1.0f, 0.0f },
        { 50.0f, 1.0f, 0.0f },
        { -1e30f, -1.0f, 0.0f },
        { 5.9999f, (float) std::tanh (5.9999), 1e-7f },
        { std::nextafter (6.0f, 0.0f), 1.0f, 2e-5f },
        { 0.0f, 0.0f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (FastMath::tanh (c.v), c.expected, c.tolerance) << c.v;

    // The interpolated value just below the limit stays below 1.
    EXPECT_LT (FastMath::tanh (5.9999f), 1.0f);
}

} // namespace LookupTablesTests
