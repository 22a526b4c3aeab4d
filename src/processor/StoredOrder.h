#pragma once

#include <JuceHeader.h>
#include <limits>
#include <vector>

// The rack order as the state stores it, "spawnOrder" and "spawnExtraIdx": module codes and
// instance indices joined by ",". The processor and the editor's rebuild both read it here, so
// that a project plays the same rack with the window closed as the window shows when opened.
namespace StoredOrder
{
    // The index that asks for the lowest free instance; any other negative index names none.
    inline constexpr int lowestFree = -1;

    struct Entry
    {
        char code = 0;      // 0 names no module
        int index = lowestFree;
    };

    // The code a token stands for: its first character, or 0 for an empty or non-ASCII token.
    char codeOf (const juce::String& token) noexcept;

    // Entry k: the code of token k of codes and the number of token k of indices (0 for a token
    // that is no number), or lowestFree when indices has no token k. Read in one pass, up to
    // maxEntries; by default every token: the catalogue's instances add up to far fewer than
    // the rack's capacity, so an order of any length rebuilds without reaching it.
    std::vector<Entry> read (const juce::String& codes, const juce::String& indices,
                             size_t maxEntries = std::numeric_limits<size_t>::max());
}
