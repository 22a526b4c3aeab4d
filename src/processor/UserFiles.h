#pragma once

#include <JuceHeader.h>

// The user's own files: the "ZELN" folder and the one way every file in it is written.
// The names the user types and the questions asked before a write are the editor's
// (editor/UserFiles.h). Message thread only.
namespace UserFiles
{
    // "ZELN" in the user application-data folder.
    juce::File getUserFolder();

    // Writes the bytes to a hidden file beside the target and moves it over the target only
    // once every byte is on disk; on any failure the target keeps its old bytes and the result
    // is false. Empty data writes nothing and fails. The target's folder must exist.
    bool safeReplaceFile (const juce::File& target, const juce::MemoryBlock& data);
    // The text as UTF-8, without a byte-order mark.
    bool safeReplaceText (const juce::File& target, const juce::String& text);

    // For tests: when not negative, a write stops after this many bytes, as on a full disk.
    inline int failWritesAfterBytes = -1;
}
