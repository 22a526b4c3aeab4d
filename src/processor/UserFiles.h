#pragma once

#include <JuceHeader.h>

// The user's own files: the "ZELN" folder and the one way every file in it is written.
// Message thread only.
namespace UserFiles
{
    // "ZELN" in the user application-data folder.
    juce::File getUserFolder();

    // Writes the bytes to a hidden file beside target and moves it over target only once
    // every byte is on disk; on any failure target keeps its old bytes and the result is
    // false. The target's folder must exist.
    bool safeReplaceFile (const juce::File& target, const void* data, size_t numBytes);
    bool safeReplaceFile (const juce::File& target, const juce::MemoryBlock& bytes);
    // The text as UTF-8, without a byte-order mark.
    bool safeReplaceFile (const juce::File& target, const juce::String& text);

    // For tests: when not negative, a write stops after this many bytes, as on a full disk.
    inline int failWritesAfterBytes = -1;
}
