/*
 * Checks that user files are replaced whole or not at all, and that a shared file's turn is
 * guarded by a lock file. Failed writes are produced through UserFiles::failWritesAfterBytes, a
 * process-wide limit that WritesFailAfter sets for the length of a scope. The same limit reaches
 * the writers in Settings and NoteSequencer, so the last test runs them through it unchanged. Each
 * test creates its TempHome before it asks for a path.
 */
#include <gtest/gtest.h>
#include <functional>
#include "TempHome.h"
#include "controls/MiniKnob.h"
#include "editor/Settings.h"
#include "engine/NoteSequencer.h"
#include "processor/UserFiles.h"
#include "support/FileBytes.h"

namespace UserFilesTests
{

using testsupport::bytesOf;

namespace
{
// Cuts every user-file write short after a number of bytes, as a full disk would.
struct WritesFailAfter
{
    // 0 fails before the first byte and -1 means no limit, so a table can use the same guard for
    // writes that should succeed.
    explicit WritesFailAfter (int bytes) { UserFiles::failWritesAfterBytes = bytes; }
    // Lifts the limit even when an assertion leaves the scope early; otherwise later tests would
    // have their writes cut too.
    ~WritesFailAfter() { UserFiles::failWritesAfterBytes = -1; }
};

// Names of the folder's files, hidden ones included.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    // Directory order is not fixed, so the names are sorted before they are compared.
    names.sort (false);
    return names;
}
} // namespace

TEST (UserFiles, TheFolderIsZelnInTheUsersApplicationData)
{
    TempHome home;
    // Only the path is compared; the folder has not been created at this point.
    EXPECT_EQ (UserFiles::getUserFolder(), home.zelnFolder());
}

TEST (UserFiles, AReplaceEitherLandsWholeOrLeavesTheOldBytes)
{
    TempHome home;
    const auto folder = home.makeZelnFolder();
    // Longer than the new text, so a write made in place would leave a tail of the old file behind
    // it.
    const juce::String oldText = "the old file, longer than what replaces it\r\n";
    const juce::String newText = "new";

    struct Case
    {
        const char* what;
        bool targetExists;
        int failAfter;          // -1: the write succeeds
        bool succeeds;
    };
    // The new text is 3 bytes long, so limits of 0, 1 and 2 each cut it short.
    const Case cases[] = {
        { "a fresh file", false, -1, true },
        { "over a longer file", true, -1, true },
        { "cut short over an old file", true, 1, false },
        { "cut short before any byte", true, 0, false },
        { "cut short with no old file", false, 2, false },
    };
    for (const auto& c : cases)
    {
        const auto target = folder.getChildFile ("target.txt");
        target.deleteFile();
        if (c.targetExists)
            ASSERT_TRUE (target.replaceWithText (oldText));
        const auto before = bytesOf (target);

        bool result = false;
        {
            // Lives in its own block so that the limit is lifted before the results are checked.
            WritesFailAfter cut (c.failAfter);
            result = UserFiles::safeReplaceText (target, newText);
        }
        EXPECT_EQ (result, c.succeeds) << c.what;
        if (c.succeeds)
            EXPECT_EQ (target.loadFileAsString(), newText) << c.what;
        else if (c.targetExists)
            EXPECT_EQ (bytesOf (target), before) << c.what;
        else
            EXPECT_FALSE (target.exists()) << c.what;

        // No temporary file is left beside it.
        EXPECT_EQ (namesIn (folder), c.succeeds || c.targetExists ? juce::StringArray ("target.txt") : juce::StringArray())
            << c.what;
    }
}

TEST (UserFiles, AWriteIntoAMissingFolderOrAFileInTheFoldersPlaceFails)
{
    TempHome home;
    // The folder was never made, and the write is expected to fail instead of creating it.
    EXPECT_FALSE (UserFiles::safeReplaceText (home.zelnFolder().getChildFile ("x"), "text"));

    home.folder.getChildFile (".config").createDirectory();
    ASSERT_TRUE (home.zelnFolder().replaceWithText ("in the way"));
    EXPECT_FALSE (UserFiles::safeReplaceText (home.zelnFolder().getChildFile ("x"), "text"));
    EXPECT_EQ (home.zelnFolder().loadFileAsString(), "in the way");
}

// A shared file's turn is had only with a real lock on its lock file: while one turn holds it
// another waits its timeout and goes without, and a folder in the lock file's place gives no
// turn at all (JUCE's InterProcessLock reports that one as taken).
TEST (UserFiles, ATurnIsHeldOnlyWithARealLock)
{
    constexpr int shortWaitMs = 50;
    TempHome home;
    const auto target = home.makeZelnFolder().getChildFile ("shared.txt");
    const juce::File lock (UserFiles::turnLockName (target));
    {
        const UserFiles::FileTurn first (target);
        ASSERT_TRUE (first.held());
        EXPECT_TRUE (lock.existsAsFile());

        // Taken before the second turn is asked for, so the measured time includes the whole wait.
        const auto start = juce::Time::getMillisecondCounter();
        const UserFiles::FileTurn second (target, shortWaitMs);
        EXPECT_FALSE (second.held());
        // The difference is unsigned and stays right if the millisecond counter wraps in between.
        EXPECT_GE (juce::Time::getMillisecondCounter() - start, (juce::uint32) shortWaitMs);
    }
    // A temporary with no time to wait: it gets the turn only if the block's end has already
    // released the lock.
    EXPECT_TRUE (UserFiles::FileTurn (target, 0).held()) << "the first turn's end frees the lock";

    // The path has to be free before a directory can take the lock file's place.
    ASSERT_TRUE (lock.deleteFile());
    ASSERT_TRUE (lock.createDirectory());
    EXPECT_FALSE (UserFiles::FileTurn (target).held());
    EXPECT_TRUE (lock.isDirectory());
}

// Each writer of a user file keeps the old one when its write fails half-way.
TEST (UserFiles, EveryUserFileWriterKeepsTheOldFileOnAFailedWrite)
{
    struct Writer
    {
        const char* file;
        std::function<void()> write;
    };
    const Writer writers[] = {
        { "bgcolour", []
          {
              MiniKnob::editorBgColour = juce::Colour (0xFF102030);
              Settings::saveBgColour();
          } },
        { "seq_patterns.xml", []
          {
              NoteSequencer seq;
              seq.addNote (60, 0, 2);
              seq.saveToSlot (1);
              seq.savePatterns();
          } },
    };

    // The colour writer changes a static that other tests share, so it is put back at the end.
    const auto bgBefore = MiniKnob::editorBgColour;
    for (const auto& w : writers)
    {
        TempHome home;
        const auto file = home.makeZelnFolder().getChildFile (w.file);
        const juce::String old = "earlier content that must survive";
        ASSERT_TRUE (file.replaceWithText (old));
        {
            // Four bytes is less than the eight digits of the colour file, so that write is cut
            // half-way.
            WritesFailAfter cut (4);
            w.write();
        }
        EXPECT_EQ (file.loadFileAsString(), old) << w.file;

        // The same write without the limit has to change the file. Otherwise a writer that did
        // nothing, or wrote elsewhere, would pass the check above.
        w.write();
        EXPECT_NE (file.loadFileAsString(), old) << w.file;
    }
    MiniKnob::editorBgColour = bgBefore;
}

} // namespace UserFilesTests
