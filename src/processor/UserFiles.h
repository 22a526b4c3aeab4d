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

    // Saves of a file that every instance shares take turns, across processes too: each holds
    // the file's turn while it reads the file, changes it and replaces it. The turn is a lock
    // on a hidden file of this name beside the target, whose folder must exist.
    juce::String turnLockName (const juce::File& target);
    // A save holds the file for a millisecond or two; one kept waiting longer than this fails.
    constexpr int fileTurnTimeoutMs = 1000;

    // The turn at a shared file, held from construction to destruction when held() says so.
    // juce::InterProcessLock reports a lock it never took when its file cannot be opened for
    // writing (a folder in its place, another user's file): here that is no turn at all. The
    // lock belongs to this object, not to the process, so two turns in one process exclude
    // each other too; it still excludes the InterProcessLock of builds that used one.
    class FileTurn
    {
    public:
        explicit FileTurn (const juce::File& target, int timeoutMs = fileTurnTimeoutMs);
        ~FileTurn();
        bool held() const noexcept { return handle >= 0; }

    private:
        int handle = -1;
        JUCE_DECLARE_NON_COPYABLE (FileTurn)
    };

    // For tests: when not negative, a write stops after this many bytes, as on a full disk.
    inline int failWritesAfterBytes = -1;

    // The most a file of each kind may hold before it is not read at all. A state with a full
    // frozen loop and a whole looper recording runs to about 165 MB of text.
    constexpr juce::int64 maxStateFileBytes = 256 * 1024 * 1024;
    // A full theme is about 350 lines, some 8 to 10 KB; the reader's time grows with the lines.
    constexpr juce::int64 maxThemeFileBytes = 64 * 1024;
    constexpr juce::int64 maxPatternFileBytes = 1024 * 1024;       // eight patterns of 128 notes: some 40 KB
    constexpr juce::int64 maxColourFileBytes = 4096;               // eight digits

    // Only a regular file (after links) of at most maxBytes is opened, without waiting: a
    // FIFO, a device or a folder gives nothing, and nothing is read past maxBytes.
    std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file, juce::int64 maxBytes);
    // The whole of such a file; false, and out empty, for anything else.
    bool readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out);

    // Files whose name starts with a dot are the safe write's unfinished copies, never the user's.
    bool isHidden (const juce::File& file);
    // The regular, not hidden files of a folder that match the pattern, not recursively.
    juce::Array<juce::File> listRegularFiles (const juce::File& folder, const juce::String& pattern);
}
