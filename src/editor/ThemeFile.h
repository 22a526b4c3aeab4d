#pragma once

#include <JuceHeader.h>
#include <optional>
#include <set>
#include <vector>

// The text of the colour theme file "colours.start": one "<prefix><key>=<ARGB word>" line
// per colour, the word a signed 32-bit decimal, lines joined by CR LF. Pure functions; the
// editor's theme code (EditorTheme.cpp) knows which control each key names.
namespace ThemeFile
{
    inline constexpr const char* fileName = "colours.start";
    inline constexpr const char* lineEnd = "\r\n";
    inline constexpr const char* defaultPaletteName = "default.zelnpalette";

    // What a line's prefix says it colours; lines without a known prefix are bare source lines.
    enum class Family { source, knob, display, button, graph, polarity, bareSource };

    // The prefix a family is written with ("" for bare source lines).
    const char* prefixOf (Family) noexcept;

    // "colours.start" in the user's "ZELN" folder.
    juce::File getThemeFile();

    // The ARGB word as a signed 32-bit decimal: 0xFF42A5F5 -> "-12409355".
    juce::String formatArgbWord (juce::uint32 argb);
    juce::String formatLine (Family, const juce::String& key, juce::Colour);

    // A decimal number the way the file's readers have always read it: leading white space
    // skipped, an optional sign, digits up to the first other character (none: 0). Only the
    // low 32 bits are kept, so the unsigned form of a word reads as its signed form.
    juce::uint32 parseArgbWord (juce::String::CharPointerType text) noexcept;

    struct Line
    {
        Family family;
        juce::String key;       // untrimmed
        juce::uint32 argb;      // 0: no colour
    };

    // The family, key and word of one line; nothing for a line without "=".
    std::optional<Line> parseLine (const juce::String& line);

    // A source line's source, or -1 when its key reads as a number outside 0..numSources-1.
    int sourceOf (const Line&, int numSources) noexcept;

    // The colour a line sets, as one name for all the ways of writing it: "S:<n>" for a source
    // line or a bare one, the prefix and key for the others; empty for a line that sets none
    // (no "=", a source outside 0..numSources-1).
    juce::String colourOf (const juce::String& line, int numSources);

    // One colour as an editor now writes it: its line, or none when it is no longer written
    // (a slot whose own polarity colours went).
    struct Change
    {
        juce::String colour;                  // colourOf the line
        std::optional<juce::String> line;
    };

    // A theme's lines with changed colours put in: a changed colour's first line becomes its
    // new line and its later lines go, a colour no longer written loses its lines, and a colour
    // the lines lack comes at the end. Every other line stays as it is, where it is; blank lines go.
    juce::String withChanges (const juce::StringArray& lines, const std::vector<Change>& changes, int numSources);

    // What a reader that knows the given colours (colourOf names) takes from a theme's lines,
    // each colour once, as formatLine writes it, in the order the colours first come: a line
    // it passes over (a colour it does not know, no colour word, a colour a later line sets
    // again) is left out.
    juce::String knownColoursOnly (const juce::StringArray& lines, const std::set<juce::String>& known, int numSources);

    // The lines of a file, split at LF, CR or CR LF.
    juce::StringArray splitLines (const juce::String& text);
    // The text of a theme or palette file; none for anything but a regular file of a theme's size.
    std::optional<juce::String> readText (const juce::File& file);
    // Its lines.
    juce::StringArray readLines (const juce::File& file);
}
