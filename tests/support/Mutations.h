#pragma once

#include <random>
#include <span>
#include <string>

namespace testsupport
{
// Deterministic damage to a saved file: one to eight edits, each a flipped byte, a cut of up to
// longestCut bytes, one of the pieces inserted, the rest dropped, or the caller's own edit.
template <typename OwnEdit>
std::string mutate (std::mt19937& rng, std::string s, std::span<const char* const> pieces, size_t longestCut,
                    OwnEdit&& ownEdit)
{
    const int edits = 1 + (int) (rng() % 8);
    for (int e = 0; e < edits && ! s.empty(); ++e)
    {
        const auto at = rng() % s.size();
        switch (rng() % 5)
        {
            case 0: s[at] = (char) (rng() % 256); break;
            case 1: s.erase (at, 1 + rng() % longestCut); break;
            case 2: s.insert (at, pieces[rng() % pieces.size()]); break;
            case 3: s.resize (at); break;
            default: ownEdit (s, at); break;
        }
    }
    return s;
}
} // namespace testsupport
