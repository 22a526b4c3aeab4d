#include "processor/StoredOrder.h"

namespace StoredOrder
{
char codeOf (const juce::String& token) noexcept
{
    const auto first = token.isEmpty() ? juce::juce_wchar (0) : token[0];
    return first > 0 && first < 128 ? (char) first : char (0);
}

std::vector<Entry> read (const juce::String& codes, const juce::String& indices)
{
    if (codes.isEmpty())
        return {};

    const auto codeTokens = juce::StringArray::fromTokens (codes, ",", "");
    const auto indexTokens = juce::StringArray::fromTokens (indices, ",", "");
    std::vector<Entry> entries;
    entries.reserve ((size_t) codeTokens.size());
    for (int i = 0; i < codeTokens.size(); ++i)
        entries.push_back ({ codeOf (codeTokens[i]), i < indexTokens.size() ? indexTokens[i].getIntValue() : lowestFree });
    return entries;
}
} // namespace StoredOrder
