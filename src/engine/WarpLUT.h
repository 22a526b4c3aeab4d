#pragma once

#include <algorithm>
#include <array>

// The magnet engine's view maps (warp, centre and their inverses) as 513 x 2049 tables,
// one row per amount -1..1, one column per position 0..1, stored row after row.
//
// The tables are built on first use behind a thread-safe function-local static, so no
// static-initialisation order matters; the module's static initialiser `init` makes that
// first use happen at load time, before a host can create a processor or an audio thread.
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

// Filled on the first call from any thread; read-only afterwards.
const Tables& tables() noexcept;

inline const Table& warpTable() noexcept     { return tables().warpTable; }
inline const Table& unwarpTable() noexcept   { return tables().unwarpTable; }
inline const Table& centerTable() noexcept   { return tables().centerTable; }
inline const Table& uncenterTable() noexcept { return tables().uncenterTable; }

// The amount's place between two rows, computed once per block by the engine.
struct Row
{
    int row0 = rowSteps / 2;
    int row1 = rowSteps / 2 + 1;
    float fraction = 0.0f;
};

// Amount -1..1 to rows; out-of-range amounts are clamped, NaN reads row 0.
inline Row rowFor (float amount) noexcept
{
    float position = (amount + 1.0f) * 0.5f * (float) rowSteps;
    position = position > 0.0f ? std::min (position, (float) rowSteps) : 0.0f;

    Row row;
    row.row0 = static_cast<int> (position);
    row.row1 = std::min (row.row0, rowSteps - 1) + 1;
    row.fraction = position - (float) row.row0;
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

    const float* upper = table.data() + (size_t) row.row0 * numColumns;
    const float* lower = table.data() + (size_t) row.row1 * numColumns;
    const float top = upper[c0] + fc * (upper[c1] - upper[c0]);
    const float bottom = lower[c0] + fc * (lower[c1] - lower[c0]);
    return top + row.fraction * (bottom - top);
}

inline float read (const Table& table, float amount, float x) noexcept
{
    return read (table, rowFor (amount), x);
}

// Static initialiser: its constructor fills the tables when the module is loaded.
struct Init
{
    Init() noexcept;
};

extern const Init init;

} // namespace WarpLUT
