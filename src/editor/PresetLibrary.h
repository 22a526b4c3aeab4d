#pragma once

#include <JuceHeader.h>
#include <optional>
#include <vector>

// The preset folder's files, shared by the preset pop-up and the compact strip.
// Message thread only; reads are synchronous.
namespace PresetLibrary
{
inline constexpr const char* extension = ".zelnpreset";

struct Entry
{
    juce::String name;       // the stored "presetName", else the file name
    juce::String category;   // the stored "presetCategory", else empty
    juce::File file;
};

// The preset folder, created when missing.
juce::File folder();

// Every preset file, sorted by name ignoring case. A file that cannot be read is listed under
// its file name; only the root element's start is read, so a large state costs no parse.
std::vector<Entry> scan();

// The state tree of a preset file: binary or text XML with the root "PARAMETERS".
// Anything else (missing, unreadable, corrupt, foreign) gives nothing.
std::optional<juce::ValueTree> loadStateTree (const juce::File& file);

// The index of a category name in the processor's table, or -1.
int categoryIndex (const juce::String& category);
} // namespace PresetLibrary
