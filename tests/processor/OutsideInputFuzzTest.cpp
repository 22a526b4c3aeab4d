/*
 * Builds genuine saved files in a temporary home, then damages or replaces them and passes the
 * bytes to the code that loads them. The fixture makes the saved files once per test and prepares
 * one processor, which then takes input after input, so state left by one input is the starting
 * point of the next. Two tests go through a common table of readers, where each entry reports
 * whether it took the input and compares files or parameter values before and after. The third
 * test puts special files at the paths themselves and reads them on a second thread, because a
 * blocked read could not be timed from its own thread.
 */
#include <gtest/gtest.h>
#include "TempHome.h"
#include "support/StateChunks.h"
#include "controls/MiniKnob.h"
#include "editor/PresetLibrary.h"
#include "editor/Settings.h"
#include "editor/ThemeFile.h"
#include "engine/NoteSequencer.h"
#include "processor/GuardedXml.h"
#include "processor/PluginProcessor.h"
#include "processor/UserFiles.h"
#include "support/Mutations.h"
#include "support/Progress.h"

#include <array>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Every reader of what comes from outside (the host's chunk, presets, palettes, the theme,
// the start-up files and the note patterns) fed files this system saves, with bytes flipped,
// cut short, nested deep and stuffed with huge attributes and references: none crashes or
// hangs, each input is done within a fixed time, and an input refused changes nothing.

namespace OutsideInputFuzzTests
{

namespace
{
using Bytes = std::string;
using Clock = std::chrono::steady_clock;

// A hang guard, far above what any input takes, not a speed goal.
constexpr auto inputTimeLimit = std::chrono::seconds (5);
// A fixed seed makes the generator draw the same numbers on each run, so a failing input can be
// met again.
constexpr uint32_t fuzzSeed = 0x5EED0054u;
// Counted per seed text, not per reader: the nine seeds listed in the mutation test give 9 * 40 =
// 360 inputs.
constexpr int mutationsPerSeed = 40;
// Used both to prepare the processor and to size the buffer it renders, so the two must stay
// equal.
constexpr int renderedBlockSize = 256;
constexpr size_t hostileBytes = 8 * 1024 * 1024;

// The length is passed along because the binary chunk holds zero bytes, at which a string built
// from the pointer alone would end.
Bytes bytesOf (const juce::MemoryBlock& block) { return Bytes (static_cast<const char*> (block.getData()), block.getSize()); }

// JUCE's binary XML around a text: magic number, length with the closing zero, text, zero.
Bytes binaryChunk (const Bytes& text)
{
    // The length counts the closing zero: for the text "<a/>" it is 4 + 1 = 5, and the whole chunk
    // is 8 + 5 = 13 bytes.
    const std::array<uint32_t, 2> header { 0x21324356u, (uint32_t) text.size() + 1 };
    return Bytes (reinterpret_cast<const char*> (header.data()), sizeof (header)) + text + '\0';
}

// Appends whole pieces until the total is reached, so the result may run over by less than one
// piece: "&amp;" up to 8388608 bytes takes 1677722 pieces and gives 8388610. The piece must not be
// empty, or the loop would not end for a total above zero.
Bytes repeated (const Bytes& piece, size_t totalBytes)
{
    Bytes out;
    out.reserve (totalBytes + piece.size());
    while (out.size() < totalBytes)
        out += piece;
    return out;
}

// The shapes that once crashed or stalled a reader, each around the given root tag.
std::vector<std::pair<const char*, Bytes>> hostileTexts (const Bytes& root)
{
    // The running number gives each attribute a name of its own (a0, a1, a2), so a refusal cannot
    // come from a repeated name. The size is tested before each addition, so the text ends just
    // past the limit.
    Bytes manyAttributes;
    for (int i = 0; manyAttributes.size() < hostileBytes; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"1\"";

    // The labels are more than messages: the test compares two of them, the 8 MB value and the 800
    // KB name, to decide where a refusal is not demanded. A label changed here must be changed
    // there too.
    return {
        { "200,000 nested elements", "<" + root + ">" + repeated ("<a>", 600000) + "</" + root + ">" },
        { "an 800 KB attribute name", "<" + root + " " + Bytes (800 * 1024, 'n') + "=\"1\"/>" },
        { "8 MB of references in one value", "<" + root + " presetName=\"" + repeated ("&amp;", hostileBytes) + "\"/>" },
        { "references far into a long value",
          "<" + root + " v=\"" + Bytes (hostileBytes, 'x') + repeated ("&lt;", 64 * 1024) + "\"/>" },
        { "an 8 MB value", "<" + root + " junk=\"" + Bytes (hostileBytes, 'x') + "\"/>" },
        { "attributes without end", "<" + root + manyAttributes + "/>" },
        { "elements without end", "<" + root + ">" + repeated ("<PARAM id=\"gain\" value=\"0.1\"/>", hostileBytes) + "</" + root + ">" },
        { "entities defined in place", "<!DOCTYPE r [<!ENTITY e \"&e;&e;\">]><" + root + " v=\"&e;\"/>" },
        { "a file of zero bytes", Bytes (1 << 20, '\0') },
    };
}

// The same for the readers of plain text: a line without end, lines without end, zeros.
std::vector<std::pair<const char*, Bytes>> hostileLines()
{
    // The repeated line is 8 bytes long with its line end, so 2 MB of it makes 262144 lines.
    return {
        { "an 8 MB line", "K:" + Bytes (hostileBytes, 'k') + "=-1" },
        { "a quarter of a million lines", repeated ("K:a=-1\r\n", 2 * 1024 * 1024) },
        { "a file of zero bytes", Bytes (1 << 20, '\0') },
    };
}

// Deterministic damage: flips, cuts, stray markup (a zero byte among it) and copied spans.
class Mutator
{
public:
    // Each call moves the generator on, so the same original gives a different result the next
    // time, and a result depends on the calls made before it.
    Bytes mutate (const Bytes& original)
    {
        // Beside broken markup stand numbers that overrun their types: 99999999999 does not fit in
        // 32 bits, and 1e39 is above the largest float, about 3.4e38.
        static const char* const pieces[] = { "<a>", "</a>", "&amp;", "&#x41;", "&#99999999999999;", "&bogus;", "&",
                                              "\"", "'", "<!--", "<![CDATA[", "<!DOCTYPE x>", "=", "nan", "-1",
                                              "99999999999", "1e39" };
        return testsupport::mutate (rng, original, pieces, 64, [this] (Bytes& s, size_t at)
        {
            // One time in four a zero byte goes in, otherwise a copy of 1 to 256 bytes taken from
            // the text itself. The copy is shorter when it starts near the end, as substr stops
            // there. The text must not be empty here, because its size is the divisor.
            if (rng() % 4 == 0)
                s.insert (at, 1, '\0');
            else
                s.insert (at, s.substr (rng() % s.size(), 1 + rng() % 256));
        });
    }

private:
    std::mt19937 rng { fuzzSeed };
};

// Every file in the user's folder, with what any write changes: its inode (a safe write
// replaces it), size and modification time. What a reader must leave as it was.
std::map<juce::String, std::array<int64_t, 4>> folderContents (const juce::File& folder)
{
    // Keyed by full path, so two snapshots compare equal whatever order the folder is listed in,
    // while an added, removed or renamed file makes them differ.
    std::map<juce::String, std::array<int64_t, 4>> contents;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
    {
        // lstat looks at a link itself and not at its target. The structure starts zeroed, so a
        // failed call still leaves defined values to compare.
        struct stat info {};
        ::lstat (f.getFullPathName().toRawUTF8(), &info);
        // The nanoseconds matter: a file rewritten in place with the same size within the same
        // second differs in nothing else recorded here.
        contents[f.getFullPathName()] = { (int64_t) info.st_ino, (int64_t) info.st_size, (int64_t) info.st_mtim.tv_sec,
                                          (int64_t) info.st_mtim.tv_nsec };
    }
    return contents;
}

// The values come in the processor's own parameter order, so two results from the same processor
// can be compared place by place.
std::vector<float> parameterValues (ZelnProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// The real saved files the fuzz starts from.
struct SavedFiles
{
    // The chunk is the state in binary form as the host gets it, and stateText is the same state
    // as plain XML. Both forms are kept because the readers are given one or the other.
    Bytes chunk, stateText, patterns, theme;
};

// Must run after the temporary home is in place, since it saves a real patterns file before
// reading it back. The source processor lives only for this call, so the fixture's target does not
// start with its settings.
SavedFiles makeSavedFiles (const juce::File& zeln)
{
    SavedFiles files;
    ZelnProcessor source;
    testsupport::fillEveryPart (source);
    // The name holds the characters that XML has to escape, so the saved state contains references
    // for the mutations to damage.
    source.presetName = "Tom & Jerry's <Pad> \"1\"";
    source.presetCategory = "Pad";
    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);
    files.chunk = bytesOf (chunk);
    files.stateText = source.getFullState().createXml()->toString().toStdString();

    NoteSequencer sequencer;
    sequencer.addNote (60, 0, 2);
    sequencer.addNote (64, 4, 1);
    sequencer.addNote (67, 15, 4);
    sequencer.saveToSlot (0);
    sequencer.saveToSlot (5);
    zeln.createDirectory();
    EXPECT_TRUE (sequencer.savePatterns());
    juce::MemoryBlock patterns;
    NoteSequencer::getPatternsFile().loadFileAsData (patterns);
    files.patterns = bytesOf (patterns);
    // The path has to be free again: the special-files test makes a FIFO there, and mkfifo fails
    // when something already has that name.
    NoteSequencer::getPatternsFile().deleteFile();

    juce::StringArray lines;
    lines.add (ThemeFile::formatLine (ThemeFile::Family::source, "3", juce::Colour (0xFF42A5F5)));
    lines.add (ThemeFile::formatLine (ThemeFile::Family::knob, "filterCutoff", juce::Colours::orange));
    lines.add (ThemeFile::formatLine (ThemeFile::Family::polarity, "own0blue", juce::Colours::blue));
    lines.add (ThemeFile::formatLine (ThemeFile::Family::bareSource, "7", juce::Colours::green));
    // The line end stands between the lines and not after the last one, so the theme seed ends
    // without it.
    files.theme = lines.joinIntoString (ThemeFile::lineEnd).toStdString();
    return files;
}

// One reader: takes an input, says whether it took it, and checks what a refusal leaves.
struct Reader
{
    // Also the key under which the tests look up the saved files and seeds. The lookup uses at(),
    // which throws for an unknown name, so a new reader needs an entry in both maps.
    const char* name;
    std::function<bool (const Bytes&)> read;
};

// Owns the temporary home, the saved files and the processor under test. Google Test builds a new
// fixture for each test, so nothing but static state passes from one test to another.
class OutsideInput : public ::testing::Test
{
protected:
    OutsideInput()
    {
        zeln = home.makeZelnFolder();
        saved = makeSavedFiles (zeln);
        target.setRateAndBufferSizeDetails (48000.0, renderedBlockSize);
        target.prepareToPlay (48000.0, renderedBlockSize);
    }

    // The colour is static and outlives the fixture, so it is put back for whatever test runs
    // next.
    ~OutsideInput() override { MiniKnob::editorBgColour = juce::Colour (MiniKnob::defaultEditorBg); }

    // A failed assertion leaves only this function. The caller carries on, and the failure shows
    // through HasFatalFailure.
    static void write (const juce::File& file, const Bytes& bytes)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    // Plays a note through the state just restored, since a bad value may do harm only once sound
    // is computed. Stops at the first sample that is not finite, rather than reporting up to 512
    // of them.
    void renderABlock()
    {
        juce::AudioBuffer<float> buffer (2, renderedBlockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        target.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < renderedBlockSize; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }

    // A file reader: the input is written to its file, then read; nothing else may change.
    bool readFile (const juce::File& file, const Bytes& bytes, const std::function<bool()>& readIt)
    {
        // The input is written before the snapshot is taken, otherwise the test's own write would
        // count as one by the reader.
        write (file, bytes);
        const auto before = folderContents (zeln);
        const auto parameters = parameterValues (target);
        const bool took = readIt();
        EXPECT_TRUE (folderContents (zeln) == before) << "a reader wrote a file";
        if (! took)
            EXPECT_EQ (parameterValues (target), parameters) << "a refused file changed the sound";
        return took;
    }

    // The entries hold this fixture's pointer, so they must not outlive it. The file paths are
    // captured by value because they are locals of this function.
    std::vector<Reader> readers()
    {
        const auto presetFile = ZelnProcessor::getPresetsDirectory().getChildFile ("Fuzzed.zelnpreset");
        const auto paletteFile = zeln.getChildFile ("Palettes").getChildFile ("Fuzzed.zelnpalette");
        return {
            { "host chunk", [this] (const Bytes& b)
              {
                  const auto parameters = parameterValues (target);
                  target.setStateInformation (b.data(), (int) b.size());
                  // The flag tells whether the chunk was taken, and the exchange clears it in the
                  // same step. Left set, it would make the next refused chunk look accepted.
                  const bool took = target.restorePending.exchange (false);
                  if (! took)
                      EXPECT_EQ (parameterValues (target), parameters);
                  else
                      renderABlock();
                  return took;
              } },
            { "preset", [this, presetFile] (const Bytes& b)
              {
                  return readFile (presetFile, b, [this, presetFile]
                  {
                      // The scan must list the one file just written, however damaged its contents
                      // are. Whether it can be loaded is decided separately below.
                      const auto entries = PresetLibrary::scan();
                      EXPECT_EQ (entries.size(), 1u);
                      const auto tree = PresetLibrary::loadStateTree (presetFile);
                      if (tree.has_value())
                          target.restoreFromState (*tree);
                      return tree.has_value();
                  });
              } },
            { "start-up file", [this] (const Bytes& b)
              {
                  return readFile (Settings::getStartFile(), b, [this]
                  {
                      // The first read gives the verdict and the second applies the file. The
                      // second runs after a refusal too, so that readFile's comparison of
                      // parameters has something to catch.
                      const bool took = Settings::readStartFile (target.apvts.state.getType()).isValid();
                      Settings::loadStartupDefaults (target.apvts);
                      return took;
                  });
              } },
            { "background colour", [this] (const Bytes& b)
              {
                  return readFile (Settings::getBgColourFile(), b, []
                  {
                      // Starts from the default so that a colour left by the previous input is not
                      // taken for this one's. An input that spells out the default colour itself
                      // counts as refused.
                      MiniKnob::editorBgColour = juce::Colour (MiniKnob::defaultEditorBg);
                      Settings::loadBgColour();
                      return MiniKnob::editorBgColour != juce::Colour (MiniKnob::defaultEditorBg);
                  });
              } },
            { "note patterns", [this] (const Bytes& b)
              {
                  return readFile (NoteSequencer::getPatternsFile(), b, []
                  {
                      // A new sequencer for each input, so that a slot filled by an earlier file
                      // cannot make this one look accepted.
                      NoteSequencer sequencer;
                      sequencer.loadPatterns();
                      bool took = false;
                      sequencer.prepare (48000.0);
                      for (int slot = 0; slot < NoteSequencer::numSlots; ++slot)
                          if (sequencer.getSlot (slot).saved)
                          {
                              took = true;
                              sequencer.loadFromSlot (slot);
                              for (int step = 0; step < NoteSequencer::numSteps; ++step)
                                  sequencer.findNoteAt (60, step);
                          }
                      // Playing runs even when no slot was loaded. The 4 * 256 = 1024 samples are
                      // about 21 ms at 48 kHz.
                      sequencer.start();
                      juce::MidiBuffer midi;
                      sequencer.advanceBlock (midi, 4 * renderedBlockSize);
                      return took;
                  });
              } },
            { "theme and palette", [this, paletteFile] (const Bytes& b)
              {
                  // Written before readFile takes its snapshot, so the palette is part of what
                  // must stay unchanged.
                  write (paletteFile, b);
                  return readFile (ThemeFile::getThemeFile(), b, [paletteFile]
                  {
                      int colours = 0;
                      for (const auto& file : { ThemeFile::getThemeFile(), paletteFile })
                          for (const auto& text : ThemeFile::readLines (file))
                              if (const auto line = ThemeFile::parseLine (text); line.has_value() && line->argb != 0)
                                  colours += ThemeFile::sourceOf (*line, ModulationRouter::numSources) >= -1 ? 1 : 0;
                      return colours > 0;
                  });
              } },
        };
    }

    // Reads the input, within the time limit.
    bool feed (const Reader& reader, const Bytes& input, const char* what)
    {
        // The time is looked at after the read returns, so this reports a slow reader but cannot
        // interrupt one that never returns.
        const auto start = Clock::now();
        const bool took = reader.read (input);
        const auto elapsed = Clock::now() - start;
        EXPECT_LT (elapsed, inputTimeLimit) << reader.name << ": " << what;
        return took;
    }

    // Members are built in this order and destroyed in reverse, so the temporary home exists
    // before the processor is made and lasts until it is gone.
    TempHome home;
    juce::File zeln;
    SavedFiles saved;
    ZelnProcessor target;
};

} // namespace

// The saved files themselves are read; the shapes that crashed or stalled a reader are refused
// or read at once.
TEST_F (OutsideInput, SavedFilesAreReadAndHostileShapesRefusedQuickly)
{
    const std::map<juce::String, Bytes> savedFor {
        { "host chunk", saved.chunk }, { "preset", saved.chunk }, { "start-up file", saved.stateText },
        { "background colour", "ff102030" }, { "note patterns", saved.patterns }, { "theme and palette", saved.theme },
    };
    // Built once and shared by the readers, as several of these texts are 8 MB or more. The root
    // tag differs by kind of file, so that patterns and states each get their own.
    const auto states = hostileTexts ("PARAMETERS");
    const auto patterns = hostileTexts ("SeqPatterns");
    const auto lines = hostileLines();
    for (const auto& reader : readers())
    {
        SCOPED_TRACE (reader.name);
        // The undamaged file comes first: unless the reader accepts that, its refusals below would
        // prove nothing.
        EXPECT_TRUE (feed (reader, savedFor.at (reader.name), "the saved file"));

        const juce::String name (reader.name);
        const bool readsXml = name != "background colour" && name != "theme and palette";
        for (const auto& [what, text] : ! readsXml ? lines : name == "note patterns" ? patterns : states)
        {
            // Only the host chunk is wrapped in the binary header; the preset reader gets the same
            // shapes as plain text. Shapes for which no refusal is demanded are still timed and
            // still checked for side effects.
            const bool took = feed (reader, name == "host chunk" ? binaryChunk (text) : text, what);
            // Of these shapes, only a long name or value is within what a saved file can hold.
            const juce::String shape (what);
            if (readsXml && shape != "an 8 MB value" && shape != "an 800 KB attribute name")
                EXPECT_FALSE (took) << what;
        }
    }
}

TEST_F (OutsideInput, SeededMutationsOfSavedFiles)
{
    // One mutator serves all readers, so adding, removing or reordering a reader or seed changes
    // the inputs of those after it.
    Mutator mutator;
    const std::map<juce::String, std::vector<Bytes>> seedsFor {
        { "host chunk", { saved.chunk, binaryChunk (saved.stateText) } },
        { "preset", { saved.chunk, saved.stateText } },
        { "start-up file", { saved.stateText } },
        { "background colour", { "ff102030", "  #FF102030\r\n" } },
        { "note patterns", { saved.patterns } },
        { "theme and palette", { saved.theme } },
    };
    for (const auto& reader : readers())
    {
        SCOPED_TRACE (reader.name);
        for (const auto& seed : seedsFor.at (reader.name))
            for (int run = 0; run < mutationsPerSeed; ++run)
            {
                // The result is ignored because a mutation may well leave a valid file. What
                // counts are the checks inside the reader and the time limit.
                feed (reader, mutator.mutate (seed), "a mutation");
                if (HasFatalFailure())
                    return;
            }
    }
}

// A FIFO, a device, a folder, a file too large and the hidden copy that a crash mid-save
// leaves behind: none is listed or read, and none keeps a reader waiting.
TEST_F (OutsideInput, SpecialFilesAreNeitherListedNorRead)
{
    const auto presets = PresetLibrary::folder();
    const auto palettes = zeln.getChildFile ("Palettes");
    palettes.createDirectory();

    auto makeFifo = [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); };
    auto linkToZero = [] (const juce::File& f) { ASSERT_EQ (::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()), 0); };
    // truncate lengthens the file without writing its contents, so even a large size is quick to
    // make.
    auto makeHuge = [] (const juce::File& f, juce::int64 size)
    {
        ASSERT_TRUE (f.create().wasOk());
        ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), (off_t) size), 0);
    };

    makeFifo (presets.getChildFile ("Fifo.zelnpreset"));
    linkToZero (presets.getChildFile ("Zero.zelnpreset"));
    presets.getChildFile ("Folder.zelnpreset").createDirectory();
    // One byte over the limit, the smallest size that must be refused.
    makeHuge (presets.getChildFile ("Huge.zelnpreset"), UserFiles::maxStateFileBytes + 1);
    // The contents are a good saved state, so only the name, with its leading dot, can keep this
    // file off the list.
    write (presets.getChildFile (".Half_temp1a2b3c.zelnpreset"), saved.chunk);
    makeFifo (palettes.getChildFile ("Fifo.zelnpalette"));
    linkToZero (palettes.getChildFile ("Zero.zelnpalette"));
    write (palettes.getChildFile (".Half_temp1a2b3c.zelnpalette"), saved.theme);
    makeFifo (Settings::getStartFile());
    linkToZero (Settings::getBgColourFile());
    linkToZero (ThemeFile::getThemeFile());
    makeFifo (NoteSequencer::getPatternsFile());

    // Set last by the reading thread. The list beside it has no lock and may be looked at only
    // after the join.
    std::atomic<bool> done { false };
    juce::StringArray listed;
    std::thread reader ([&]
    {
        for (const auto& entry : PresetLibrary::scan())
            listed.add (entry.file.getFileName());
        for (const auto& file : UserFiles::listRegularFiles (palettes, "*.zelnpalette"))
            listed.add (file.getFileName());
        // These paths are loaded directly, without the scan, so the loader has to turn them down
        // by itself.
        for (const char* name : { "Fifo", "Zero", "Huge", "Folder" })
            EXPECT_FALSE (PresetLibrary::loadStateTree (presets.getChildFile (juce::String (name) + ".zelnpreset")).has_value()) << name;
        for (const char* name : { "Fifo", "Zero" })
            EXPECT_TRUE (ThemeFile::readLines (palettes.getChildFile (juce::String (name) + ".zelnpalette")).isEmpty()) << name;
        EXPECT_FALSE (Settings::readStartFile (target.apvts.state.getType()).isValid());
        Settings::loadBgColour();
        EXPECT_TRUE (ThemeFile::readLines (ThemeFile::getThemeFile()).isEmpty());
        NoteSequencer sequencer;
        sequencer.loadPatterns();
        done = true;
    });

    // A reader that waits on a special file never ends.
    testsupport::waitUntil ([&] { return done.load(); }, "end of the reads");
    // A reader stuck opening a FIFO is let go by writers that come and go.
    const juce::File fifos[] { presets.getChildFile ("Fifo.zelnpreset"), palettes.getChildFile ("Fifo.zelnpalette"),
                               Settings::getStartFile(), NoteSequencer::getPatternsFile() };
    while (! done)
    {
        // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody is reading, so
        // this loop cannot get stuck itself. When a reader is waiting, the open succeeds and the
        // close then gives it an end of file.
        for (const auto& fifo : fifos)
            if (const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close (fd);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    // The thread must be joined before it is destroyed, or the program would be terminated.
    reader.join();

    // A regular file too large to read is listed under its name, as any file that cannot be read.
    EXPECT_EQ (listed.joinIntoString (", "), "Huge.zelnpreset");
    // The colour file was a link to an endless device, so loading it must have left the default in
    // place.
    EXPECT_EQ (MiniKnob::editorBgColour, juce::Colour (MiniKnob::defaultEditorBg));
}

} // namespace OutsideInputFuzzTests
