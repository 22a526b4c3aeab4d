/*
 * Parses and writes the lines of a colour theme and merges changed colours into an existing one.
 * parseLine splits a line, and colourOf reduces its different spellings to one name, by which
 * withChanges and knownColoursOnly match lines. withChanges copies the lines it does not match as
 * they stand, while knownColoursOnly writes each kept line anew. Files are only read here; the
 * merged text is returned to the caller.
 */
#include "editor/ThemeFile.h"
#include "processor/UserFiles.h"

#include <map>
#include <set>
#include <vector>

namespace
{
struct Prefix
{
    ThemeFile::Family family;
    const char* text;
};

// In the order a line is tested against them.
constexpr Prefix prefixes[] {
    { ThemeFile::Family::source, "S:" },  { ThemeFile::Family::knob, "K:" },  { ThemeFile::Family::display, "D:" },
    { ThemeFile::Family::button, "B:" },  { ThemeFile::Family::graph, "E:" }, { ThemeFile::Family::polarity, "P:" },
};
// Holds for each entry of the table above; a longer prefix would leave its tail at the front of
// the key.
constexpr int prefixLength = 2;

constexpr juce::uint32 decimalBase = 10;
} // namespace

// bareSource has no entry in the table, so it falls through to the empty string.
const char* ThemeFile::prefixOf (Family family) noexcept
{
    for (const auto& p : prefixes)
        if (p.family == family)
            return p.text;
    return "";
}

juce::File ThemeFile::getThemeFile()
{
    return UserFiles::getUserFolder().getChildFile (fileName);
}

// The cast keeps the bits, so a colour with alpha 0x80 or more has its top bit set and is written
// as a negative number.
juce::String ThemeFile::formatArgbWord (juce::uint32 argb)
{
    return juce::String ((juce::int32) argb);
}

// The key must not contain "=", because parseLine ends the key at the first one.
juce::String ThemeFile::formatLine (Family family, const juce::String& key, juce::Colour colour)
{
    return prefixOf (family) + key + "=" + formatArgbWord (colour.getARGB());
}

juce::uint32 ThemeFile::parseArgbWord (juce::String::CharPointerType text) noexcept
{
    while (text.isWhitespace())
        ++text;

    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = text.getAndAdvance() == '-';

    // Unsigned arithmetic wraps, which is exactly "keep the low 32 bits".
    juce::uint32 value = 0;
    // Both "-12409355" and "4282557941" end as 0xFF42A5F5: the first through the negation below,
    // the second directly. The string's terminator is no digit, so it ends the loop.
    while (text.isDigit())
        value = value * decimalBase + (juce::uint32) (text.getAndAdvance() - '0');
    return negative ? 0u - value : value;
}

// "S:3=-1" gives family source and key "3"; "3=-1" gives the same key as a bareSource line. With
// nothing after the "=" the word is 0.
std::optional<ThemeFile::Line> ThemeFile::parseLine (const juce::String& line)
{
    auto family = Family::bareSource;
    auto body = line;
    for (const auto& p : prefixes)
        if (line.startsWith (p.text))
        {
            family = p.family;
            body = line.substring (prefixLength);
            break;
        }

    const int equals = body.indexOfChar ('=');
    if (equals < 0)
        return std::nullopt;
    return Line { family, body.substring (0, equals), parseArgbWord (body.getCharPointer() + equals + 1) };
}

int ThemeFile::sourceOf (const Line& line, int numSources) noexcept
{
    // A key of "-1" wraps to 4294967295 and so fails the one upper-bound test below. A key without
    // leading digits reads as 0 and names source 0.
    const auto n = parseArgbWord (line.key.getCharPointer());
    return n < (juce::uint32) numSources ? (int) n : -1;
}

// "S:3=-1", "3=-1" and "S:03=-1" all give "S:3", since the source is rewritten from its number;
// the other families keep their key exactly as written.
juce::String ThemeFile::colourOf (const juce::String& text, int numSources)
{
    const auto line = parseLine (text);
    if (! line.has_value())
        return {};
    if (line->family != Family::source && line->family != Family::bareSource)
        return prefixOf (line->family) + line->key;
    const int source = sourceOf (*line, numSources);
    return source >= 0 ? prefixOf (Family::source) + juce::String (source) : juce::String();
}

juce::String ThemeFile::withChanges (const juce::StringArray& lines, const std::vector<Change>& changes, int numSources)
{
    // Points into the caller's changes, which outlive this map.
    std::map<juce::String, const Change*> pending;
    for (const auto& change : changes)
        pending[change.colour] = &change;

    juce::StringArray merged;
    std::set<juce::String> placed;
    for (const auto& text : lines)
    {
        if (text.isEmpty())
            continue;
        const auto found = pending.find (colourOf (text, numSources));
        // With a change of "S:3" to "S:3=-1", the lines "3=-5", "K:a=7", "S:3=-9" become "S:3=-1",
        // "K:a=7". insert reports true just once for a colour, which drops its later lines; a
        // change without a line adds nothing.
        if (found == pending.end())
            merged.add (text);
        else if (const auto& line = found->second->line; line.has_value() && placed.insert (found->first).second)
            merged.add (*line);
    }
    for (const auto& change : changes)
        if (change.line.has_value() && placed.count (change.colour) == 0)
            merged.add (*change.line);
    return merged.joinIntoString (lineEnd);
}

// A map alone would sort the colours by name, so order keeps their first appearance while words
// takes the latest value. If both colours are known, "S:1=-5", "K:a=-6", "1=-7" give "S:1=-7",
// "K:a=-6".
juce::String ThemeFile::knownColoursOnly (const juce::StringArray& lines, const std::set<juce::String>& known, int numSources)
{
    std::vector<juce::String> order;
    std::map<juce::String, juce::uint32> words;
    for (const auto& text : lines)
    {
        const auto line = parseLine (text);
        const auto colour = colourOf (text, numSources);
        // The reader skips a line whose word is 0; the last of the others sets the colour.
        if (! line.has_value() || line->argb == 0 || known.count (colour) == 0)
            continue;
        if (words.count (colour) == 0)
            order.push_back (colour);
        words[colour] = line->argb;
    }

    juce::StringArray kept;
    for (const auto& colour : order)
        kept.add (colour + "=" + formatArgbWord (words[colour]));
    return kept.joinIntoString (lineEnd);
}

juce::StringArray ThemeFile::splitLines (const juce::String& text)
{
    return juce::StringArray::fromLines (text);
}

std::optional<juce::String> ThemeFile::readText (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! UserFiles::readRegularFile (file, UserFiles::maxThemeFileBytes, bytes))
        return std::nullopt;
    return bytes.toString();
}

// A file that readText refuses gives the same result as an empty one; call readText where the
// difference matters.
juce::StringArray ThemeFile::readLines (const juce::File& file)
{
    return splitLines (readText (file).value_or (juce::String()));
}
