#pragma once

#include <algorithm>
#include <array>

// The magnet engine's view maps (warp, centre and their inverses) as 513 x 2049 tables,
// one row per amount -1..1, one column per position 0..1, stored row after row.
//
// The tables take 17 MB, and a patch reads a few rows of them at a time: each row is
// filled when rowFor first asks for it, so only the rows a patch uses ever cost memory.
// A read through a Row that rowFor did not fill (or that another thread was filling at
// that moment) works the same entries out in place, with the same arithmetic.
namespace WarpLUT
{

inline constexpr int rowSteps = 512;
inline constexpr int columnSteps = 2048;
inline constexpr int numRows = rowSteps + 1;
inline constexpr int numColumns = columnSteps + 1;

using Table = std::array<float, (size_t) numRows * (size_t) numColumns>;

struct Tables
{
    Table warpTable;      // S-curve warp of a position
    Table unwarpTable;    // its inverse
    Table centerTable;    // moves a chosen point to the middle
    Table uncenterTable;  // its inverse
};

// The tables' storage; a row holds its values once rowFor has filled it.
const Tables& tables() noexcept;

// Whole tables, every row filled (waits while another thread fills one): not for the audio thread.
const Tables& filledTables() noexcept;
inline const Table& warpTable() noexcept     { return filledTables().warpTable; }
inline const Table& unwarpTable() noexcept   { return filledTables().unwarpTable; }
inline const Table& centerTable() noexcept   { return filledTables().centerTable; }
inline const Table& uncenterTable() noexcept { return filledTables().uncenterTable; }

// The amount's place between two rows, computed once per block by the engine.
struct Row
{
    int row0 = rowSteps / 2;
    int row1 = rowSteps / 2 + 1;
    float fraction = 0.0f;
    bool filled = false;   // both rows hold their values in every table
};

// Any thread, without waiting: fills rows r0 and r1 of every table unless they are filled
// already. False while another thread is still filling one of them.
bool fillRows (int r0, int r1) noexcept;

// Entry (row, column) of a table, worked out as filling it would.
float entry (const Table& table, int row, int column) noexcept;

// Amount -1..1 to rows; out-of-range amounts are clamped, NaN reads row 0.
inline Row rowFor (float amount) noexcept
{
    float position = (amount + 1.0f) * 0.5f * (float) rowSteps;
    position = position > 0.0f ? std::min (position, (float) rowSteps) : 0.0f;

    Row row;
    row.row0 = static_cast<int> (position);
    row.row1 = std::min (row.row0, rowSteps - 1) + 1;
    row.fraction = position - (float) row.row0;
    row.filled = fillRows (row.row0, row.row1);
    return row;
}

// Bilinear read at a position 0..1 (clamped; NaN reads column 0).
inline float read (const Table& table, Row row, float x) noexcept
{
    float position = x * (float) columnSteps;
    position = position > 0.0f ? std::min (position, (float) columnSteps) : 0.0f;

    const int c0 = static_cast<int> (position);
    const int c1 = std::min (c0, columnSteps - 1) + 1;
    const float fc = position - (float) c0;

    float upper0, upper1, lower0, lower1;
    if (row.filled)
    {
        const float* upper = table.data() + (size_t) row.row0 * numColumns;
        const float* lower = table.data() + (size_t) row.row1 * numColumns;
        upper0 = upper[c0], upper1 = upper[c1], lower0 = lower[c0], lower1 = lower[c1];
    }
    else
    {
        upper0 = entry (table, row.row0, c0), upper1 = entry (table, row.row0, c1);
        lower0 = entry (table, row.row1, c0), lower1 = entry (table, row.row1, c1);
    }
    const float top = upper0 + fc * (upper1 - upper0);
    const float bottom = lower0 + fc * (lower1 - lower0);
    return top + row.fraction * (bottom - top);
}

inline float read (const Table& table, float amount, float x) noexcept
{
    return read (table, rowFor (amount), x);
}

} // namespace WarpLUT
