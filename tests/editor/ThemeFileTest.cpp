/*
 * Runs ThemeFile's text functions on tables of input and expected output, with no editor and no
 * file on disk. A colour is one line: a family letter, a key and its ARGB word as a signed
 * decimal. The tests build up from the single word to the line, then to the source a key addresses
 * and the splitting of a text into lines. The last two work on whole themes, merging changes into
 * existing lines and cutting a theme down to known colours; both results are joined by CR LF with
 * no line end after the last line.
 */
#include <gtest/gtest.h>
#include "editor/ThemeFile.h"

#include <set>

namespace ThemeFileTests
{

using ThemeFile::Family;

TEST (ThemeFileText, WordsAreWrittenAsSigned32BitDecimals)
{
    // A word with its top bit set is written as its value minus 2^32: 0xFF42A5F5 is 4282557941,
    // and 4282557941 - 4294967296 = -12409355. Words below 0x80000000 stay positive. The loop
    // checks both directions, so writing and reading must undo each other.
    const std::pair<juce::uint32, const char*> cases[] = {
        { 0xFF42A5F5, "-12409355" }, { 0xFFFF5252, "-44462" }, { 0xFF4488AA, "-12285782" },
        { 0x7F000000, "2130706432" }, { 0xFFFFFFFF, "-1" }, { 0, "0" }, { 0x80000000, "-2147483648" },
    };
    for (const auto& [word, text] : cases)
    {
        EXPECT_EQ (ThemeFile::formatArgbWord (word), text);
        EXPECT_EQ (ThemeFile::parseArgbWord (juce::String (text).getCharPointer()), word) << text;
    }
    EXPECT_EQ (ThemeFile::formatLine (Family::knob, "pitch", juce::Colour (0xFF42A5F5)), "K:pitch=-12409355");
}

TEST (ThemeFileText, NumbersReadLikeTheOldReadersButKeepTheLow32Bits)
{
    // Digits are read until the first character that is not one, and the result wraps at 32 bits,
    // so 2^32 gives 0 and 2^64 + 5 gives 5. Text without leading digits gives 0 as well, so a
    // caller cannot tell it from a written 0.
    const std::pair<const char*, juce::uint32> cases[] = {
        { "4282557941", 0xFF42A5F5 },               // the unsigned form of -12409355
        { "-12409355xyz", 0xFF42A5F5 },             // trailing text ends the number
        { " \t-1", 0xFFFFFFFF },                    // leading white space is skipped
        { "+5", 5 },
        { "", 0 }, { "abc", 0 }, { "-", 0 }, { "x5", 0 },
        { "4294967296", 0 },                        // 2^32
        { "18446744073709551621", 5 },              // 2^64 + 5: no saturation
        { "12 34", 12 },
    };
    for (const auto& [text, word] : cases)
        EXPECT_EQ (ThemeFile::parseArgbWord (juce::String (text).getCharPointer()), word) << '"' << text << '"';
}

TEST (ThemeFileText, LinesSplitIntoFamilyKeyAndWord)
{
    struct Case
    {
        const char* line;
        bool parsed;
        Family family;
        const char* key;
        juce::uint32 word;
    };
    // The key is whatever stands between the family prefix and the first "=", spaces included. In
    // "K:a=b=3" the word is read from "b=3", which starts with no digit, so it is 0. An unknown
    // prefix such as "X:" is no family and stays part of a bare source's key. A line without "="
    // gives no result, and the remaining fields of those rows are placeholders that are not
    // compared.
    const Case cases[] = {
        { "S:0=-12409355", true, Family::source, "0", 0xFF42A5F5 },
        { "K:pitch=-1", true, Family::knob, "pitch", 0xFFFFFFFF },
        { "D:octaveVal=-1", true, Family::display, "octaveVal", 0xFFFFFFFF },
        { "B:ss3Bar=-12285782", true, Family::button, "ss3Bar", 0xFF4488AA },
        { "E:env1Graph=5", true, Family::graph, "env1Graph", 5 },
        { "P:m2b=-1", true, Family::polarity, "m2b", 0xFFFFFFFF },
        { "7=-44462", true, Family::bareSource, "7", 0xFFFF5252 },
        { "X:foo=-1", true, Family::bareSource, "X:foo", 0xFFFFFFFF },
        { "K:pitch =-1", true, Family::knob, "pitch ", 0xFFFFFFFF },        // nothing is trimmed
        { "K:a=b=3", true, Family::knob, "a", 0 },                            // the first "=" splits
        { "K:=5", true, Family::knob, "", 5 },
        { "K:pitch", false, Family::knob, "", 0 },
        { "", false, Family::knob, "", 0 },
        { "S:", false, Family::knob, "", 0 },
    };
    for (const auto& c : cases)
    {
        const auto line = ThemeFile::parseLine (c.line);
        // Stops here on a mismatch, since the checks below read through the optional.
        ASSERT_EQ (line.has_value(), c.parsed) << c.line;
        if (! c.parsed)
            continue;
        EXPECT_EQ (line->family, c.family) << c.line;
        EXPECT_EQ (line->key, c.key) << c.line;
        EXPECT_EQ (line->argb, c.word) << c.line;
    }
}

TEST (ThemeFileText, SourceKeysOutsideTheRangeAddressNoSource)
{
    // With 43 sources the valid numbers are 0 to 42, and one outside that gives -1. The key is
    // read like any number, so "5x" is 5, while "X:foo" has no digits to read and therefore
    // addresses source 0.
    const std::pair<const char*, int> cases[] = {
        { "S:0=1", 0 }, { "S:42=1", 42 }, { "S:43=1", -1 }, { "S:-1=1", -1 }, { "S: 5=1", 5 },
        { "7=1", 7 }, { "X:foo=1", 0 }, { "S:5x=1", 5 },
    };
    for (const auto& [text, source] : cases)
    {
        const auto line = ThemeFile::parseLine (text);
        ASSERT_TRUE (line.has_value()) << text;
        EXPECT_EQ (ThemeFile::sourceOf (*line, 43), source) << text;
    }
}

TEST (ThemeFileText, CrLfAndCrLfEndLinesAlike)
{
    for (const auto* text : { "a=1\r\nb=2\r\nc=3", "a=1\nb=2\nc=3", "a=1\rb=2\rc=3", "a=1\r\nb=2\rc=3\n" })
    {
        auto lines = ThemeFile::splitLines (text);
        // The last text ends in a line end, so an empty string may follow "c=3". Dropping empty
        // strings lets the four texts be compared with one list.
        lines.removeEmptyStrings();
        EXPECT_EQ (lines, juce::StringArray ({ "a=1", "b=2", "c=3" })) << juce::String (text).quoted();
    }
}

// An editor's changes go into the file as another editor left it: each changed colour once,
// whatever form the file gave it, and every line that sets no changed colour as it was.
TEST (ThemeFileText, ChangesReplaceOnlyTheirOwnColoursLines)
{
    using Change = ThemeFile::Change;
    struct Case
    {
        const char* what;
        juce::StringArray lines;
        // A change pairs a colour's name with its complete new line, or with nullopt when the
        // colour is to disappear from the file.
        std::vector<Change> changes;
        const char* merged;
    };
    // In the third case "7", "S: 7" and "S:7" all address source 7: the first of them becomes
    // "S:7=9", the other two go and "S:8=4" stays. In the last case "S:43" lies outside the 43
    // sources and so counts as a line to leave alone, and removing "P:m2b", which the file does
    // not have, changes nothing.
    const Case cases[] {
        { "other lines stay where they are", { "S:0=1", "K:pitch=2", "K:gain=3" },
          { { "K:gain", "K:gain=9" } }, "S:0=1\r\nK:pitch=2\r\nK:gain=9" },
        { "the first of two lines takes the change, the later one goes", { "K:gain=1", "K:pitch=2", "K:gain=3" },
          { { "K:gain", "K:gain=9" } }, "K:gain=9\r\nK:pitch=2" },
        { "every way of writing a source is one colour", { "7=1", "S: 7=2", "S:7=3", "S:8=4" },
          { { "S:7", "S:7=9" } }, "S:7=9\r\nS:8=4" },
        { "a colour no longer written loses its lines", { "P:globalRed=1", "P:m3b=2", "P:m3r=3" },
          { { "P:m3b", std::nullopt }, { "P:m3r", std::nullopt } }, "P:globalRed=1" },
        { "a colour the file lacks comes last; lines that set nothing known stay; blank lines go",
          { "K:futureKnob=5", "", "junk", "S:43=1" },
          { { "K:pitch", "K:pitch=9" }, { "P:m2b", std::nullopt } }, "K:futureKnob=5\r\njunk\r\nS:43=1\r\nK:pitch=9" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ThemeFile::withChanges (c.lines, c.changes, 43), c.merged) << c.what;
}

// A theme cut down to what its reader takes: that reader takes the same colours from it.
TEST (ThemeFileText, KnownColoursOnlyKeepsWhatTheReaderTakes)
{
    const std::set<juce::String> known { "S:0", "S:7", "K:pitch", "K:gain", "P:m2b" };
    struct Case
    {
        const char* what;
        juce::StringArray lines;
        const char* kept;
    };
    // A colour keeps the place of its first line but takes the last word that is not 0: gain 1
    // then 3 gives 3 in first place, while 4 then 0 stays 4. "X:foo" comes out as "S:0" because
    // its key reads as 0. Words are read and written again, so "4282557941xyz" becomes -12409355.
    const Case cases[] {
        { "colours it does not know and lines without one go", { "K:futureKnob=5", "junk", "S:43=1", "K:pitch=2", "" },
          "K:pitch=2" },
        { "a colour's last word, where the colour first came", { "K:gain=1", "K:pitch=2", "K:gain=3" }, "K:gain=3\r\nK:pitch=2" },
        { "a word of 0 sets nothing", { "K:gain=4", "K:gain=0" }, "K:gain=4" },
        { "every way of writing a source, as S:", { "7=1", "S: 7=2", "X:foo=3" }, "S:7=2\r\nS:0=3" },
        { "words written anew", { "K:pitch=4282557941xyz", "P:m2b= -1" }, "K:pitch=-12409355\r\nP:m2b=-1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ThemeFile::knownColoursOnly (c.lines, known, 43), c.kept) << c.what;
}

} // namespace ThemeFileTests
