/*
 * Pairs two comma-joined lists into rack entries in one pass; the codes and maxEntries set how
 * many there are, the indices only fill them in.
 */
#include "processor/StoredOrder.h"
#include "processor/StateRestore.h"

namespace StoredOrder
{
namespace
{
char codeOfCharacter (juce::juce_wchar first) noexcept
{
    // Tested before the cast, which would otherwise narrow U+0141 to 'A'.
    return first > 0 && first < 128 ? (char) first : char (0);
}
} // namespace

char codeOf (const juce::String& token) noexcept
{
    return codeOfCharacter (token.isEmpty() ? juce::juce_wchar (0) : token[0]);
}

std::vector<Entry> read (const juce::String& codes, const juce::String& indices, size_t maxEntries)
{
    std::vector<Entry> entries;
    if (codes.isEmpty())
        return entries;

    StateRestore::CommaTokens codeTokens (codes), indexTokens (indices);
    bool indicesLeft = indices.isNotEmpty();
    while (entries.size() < maxEntries && codeTokens.next())
    {
        // Stays false once the indices run out: codes "a,b,c" with indices "2," give 2, 0 and
        // lowestFree.
        indicesLeft = indicesLeft && indexTokens.next();
        entries.push_back ({ codeOfCharacter (codeTokens.first()), indicesLeft ? indexTokens.toInt() : lowestFree });
    }
    return entries;
}
} // namespace StoredOrder
