/*
 * Turns a set number into a view of a formant table with a row order, and a vowel position into
 * three formant frequencies. A caller picks a set with vowelSet, gets multipliers from
 * formantShift and hands both to formantsAt. Nothing here keeps state, and the sets only point at
 * constant tables.
 */
#include "engine/VowelTables.h"

#include <algorithm>
#include <cmath>

namespace VowelTables
{
namespace
{
// The table is passed only so that numRows can be deduced; its values are not read. The asserts
// below run this at compile time, which is why formantsAt can use a row index from an order
// without checking it.
template <size_t numRows, size_t orderLength>
constexpr bool orderFits (const std::array<Formants, numRows>&, const std::array<int, orderLength>& order)
{
    for (int row : order)
        if (row < 0 || row >= (int) numRows)
            return false;
    return true;
}

static_assert (orderFits (kClassicFreqs, kClassicContrast) && orderFits (kClassicFreqs, kClassicSmooth));
static_assert (orderFits (kFormantFreqs, kAEIOUContrast) && orderFits (kFormantFreqs, kAEIOUSmooth));
static_assert (orderFits (kFormantFreqs, kFullContrast) && orderFits (kFormantFreqs, kFullSmooth));
static_assert (orderFits (kChineseFreqs, kChineseContrast) && orderFits (kChineseFreqs, kChineseSmooth));
static_assert (orderFits (kTurkishFreqs, kTurkishContrast) && orderFits (kTurkishFreqs, kTurkishSmooth));
static_assert (orderFits (kVietnameseFreqs, kVietnameseContrast) && orderFits (kVietnameseFreqs, kVietnameseSmooth));
static_assert (orderFits (kTaaFreqs, kTaaContrast) && orderFits (kTaaFreqs, kTaaSmooth));

template <size_t numRows, size_t orderLength>
VowelSet makeSet (const std::array<Formants, numRows>& freqs,
                  const std::array<int, orderLength>& contrastOrder,
                  const std::array<int, orderLength>& smoothOrder,
                  bool contrast) noexcept
{
    // The size is one less than the order's length, as the knob moves between neighbours: five
    // entries make four steps, and 4 is the last valid index. Both orders share orderLength, so
    // the size fits whichever is chosen.
    return { (int) orderLength - 1, freqs.data(), (int) numRows,
             contrast ? contrastOrder.data() : smoothOrder.data() };
}

// Shift multipliers at the knob's ends: { m1, m2, m3 } at 0 and at 1.
constexpr FormantShift lowestShift { 0.9f, 0.6f, 0.35f };
constexpr FormantShift highestShift { 1.1f, 1.5f, 1.9f };
} // namespace

VowelSet vowelSet (int setNumber, bool contrast) noexcept
{
    switch (setNumber)
    {
        // Sets 1 and 2 share one frequency table and differ in their orders, of 5 and 17 entries.
        case 1:  return makeSet (kFormantFreqs, kAEIOUContrast, kAEIOUSmooth, contrast);
        case 2:  return makeSet (kFormantFreqs, kFullContrast, kFullSmooth, contrast);
        case 3:  return makeSet (kChineseFreqs, kChineseContrast, kChineseSmooth, contrast);
        case 4:  return makeSet (kTurkishFreqs, kTurkishContrast, kTurkishSmooth, contrast);
        case 5:  return makeSet (kVietnameseFreqs, kVietnameseContrast, kVietnameseSmooth, contrast);
        case 6:  return makeSet (kTaaFreqs, kTaaContrast, kTaaSmooth, contrast);
        default: return makeSet (kClassicFreqs, kClassicContrast, kClassicSmooth, contrast);
    }
}

FormantShift formantShift (float shift) noexcept
{
    if (shift <= 0.5f)
    {
        // A shift of 0.25 gives u = 0.5 and the multipliers 0.95, 0.8 and 0.675. Values below 0
        // are not clamped and extend the same lines.
        const float u = 2.0f * shift;
        return { lowestShift.m1 + (1.0f - lowestShift.m1) * u,
                 lowestShift.m2 + (1.0f - lowestShift.m2) * u,
                 lowestShift.m3 + (1.0f - lowestShift.m3) * u };
    }

    // A shift of 0.75 gives 1.05, 1.25 and 1.45. NaN fails the comparison above and comes here, so
    // the multipliers become NaN and formantsAt has to catch them.
    const float u = 2.0f * (shift - 0.5f);
    return { 1.0f + (highestShift.m1 - 1.0f) * u,
             1.0f + (highestShift.m2 - 1.0f) * u,
             1.0f + (highestShift.m3 - 1.0f) * u };
}

Formants formantsAt (const VowelSet& set, float vowel, const FormantShift& shift) noexcept
{
    // Beyond 1 the walk would stay on the last row anyway; clamping also keeps the index in range.
    const float v = vowel > 0.0f ? std::min (vowel, 1.0f) : 0.0f;
    // In the Classic set, size 4, a vowel of 0.6 gives p = 2.4: i0 = 2, i1 = 3 and f = 0.4. A NaN
    // vowel has already become 0.
    const float p = v * (float) set.size;
    const int i0 = std::min ((int) p, set.size);
    // At vowel 1, i0 is already the last index; without the limit i1 would read past the end of
    // the order.
    const int i1 = std::min (i0 + 1, set.size);
    const float f = p - (float) i0;

    const Formants& r0 = set.freqs[set.order[i0]];
    const Formants& r1 = set.freqs[set.order[i1]];

    // NaN from an unclamped shift value lands on the lowest formant rather than in a filter.
    const auto hold = [] (float hz) { return hz >= minFormant ? std::min (hz, maxFormant) : minFormant; };

    // The logarithm makes the F1 midpoint geometric: half-way between 400 and 800 Hz lies about
    // 566, not 600. It needs F1 above 0 in each table row.
    return { hold (shift.m1 * std::exp (f * std::log (r1.f1) + (1.0f - f) * std::log (r0.f1))),
             hold (shift.m2 * (f * r1.f2 + (1.0f - f) * r0.f2)),
             hold (shift.m3 * (f * r1.f3 + (1.0f - f) * r0.f3)) };
}

} // namespace VowelTables
