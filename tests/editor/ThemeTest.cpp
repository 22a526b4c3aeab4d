/*
 * Moves colours between three places and compares them: the controls of an open editor, the text
 * buildThemeText makes from those controls, and the theme file in the test's home folder. A test
 * sets control fields directly or writes the file by hand, calls saveColoursToDisk or
 * loadColoursFromDisk, then looks at the other end. The polarity colours in MagnetNumberButton and
 * the write-failure setting in UserFiles are static, so they outlive an editor and a test, and the
 * fixture puts them back afterwards. Colours stand in the file as signed decimal ARGB words, so
 * 0xFFFFFFFF reads -1 and 0xFFFF5252 reads -44462.
 */
#include "EditorFixture.h"
#include "editor/modules/ExtraOscModule.h"
#include "editor/ThemeFile.h"
#include "processor/UserFiles.h"
#include "support/Render.h"

#include <functional>
#include <map>
#include <set>
#include "support/FileBytes.h"
#include "editor/modules/VoicesModule.h"
#include "editor/modules/StepSeqModule.h"
#include "editor/modules/SourceModule.h"

namespace ThemeTests
{

using testsupport::bytesOf;

// The colour theme file through a real editor: what the writer puts in it, what the reader
// makes of it, and that a failed write or a damaged file costs nothing.
class Theme : public EditorFixture
{
protected:
    // The sum of the groups in themeFileOrder: 43 sources, 112 single knobs, 32 step sequencer and
    // 6 wf knobs, 6 steppers, 2 + 10 lines for envelopes 1 and 2, 36 for envelopes 3 to 8, 32 LFO
    // and 20 eo knobs, 8 + 10 + 16 button lines and 2 polarity lines. A new keyed control changes
    // this number, the key list and the fixed indices 318 and 334 below.
    static constexpr int linesWithoutOwnColours = 335;

    // Runs after a failed ASSERT too, so a test that stops early doesn't hand its changed statics
    // to the next one.
    void TearDown() override
    {
        EditorFixture::TearDown();
        // -1 lets writes through again. A byte count left here would make saves in later tests
        // fail.
        UserFiles::failWritesAfterBytes = -1;
        MagnetNumberButton::globalBlue = savedBlue;
        MagnetNumberButton::globalRed = savedRed;
    }

    // The name and folder are spelled out instead of being asked of ThemeFile, so a theme saved
    // anywhere else fails the tests that expect the file here.
    juce::File themeFile() const { return home.zelnFolder().getChildFile ("colours.start"); }
    juce::File defaultPalette() const { return home.zelnFolder().getChildFile ("Palettes").getChildFile ("default.zelnpalette"); }

    // An ASSERT in a helper leaves only the helper. The calling test goes on after a failed write,
    // with the failure recorded.
    void writeTheme (const juce::String& text) const
    {
        home.makeZelnFolder();
        // The null line-end argument makes JUCE write the text as given. With the default it would
        // turn every line end into CR LF, and the cases that mix CR, LF and CR LF would test
        // nothing.
        ASSERT_TRUE (themeFile().replaceWithText (text, false, false, nullptr));
    }

    static juce::StringArray linesOf (const juce::String& text) { return ThemeFile::splitLines (text); }

    // Returns copies, so a snapshot taken before a load keeps the old colours for the comparison
    // after it.
    std::array<juce::Colour, ModulationRouter::numSources> sourceColours() const
    {
        std::array<juce::Colour, ModulationRouter::numSources> colours;
        for (int n = 0; n < ModulationRouter::numSources; ++n)
            colours[(size_t) n] = processor->router.getSourceColour (n);
        return colours;
    }

    // Builds the expected line from an unsigned word: "K:pitch" with 0xFF010203 gives
    // K:pitch=-16711165. It shares formatArgbWord with the code under test, so some tests also
    // compare against decimal text written out by hand, which would catch a change in the number
    // format.
    static juce::String line (const char* prefixAndKey, juce::uint32 word)
    {
        return prefixAndKey + juce::String ("=") + ThemeFile::formatArgbWord (word);
    }

    // The prefix and key of every line a fresh editor writes, in the order the file has
    // always had; the slots' own polarity colours, which a fresh editor has none of, would follow.
    static juce::StringArray themeFileOrder()
    {
        juce::StringArray keys;
        auto add = [&keys] (const char* prefix, std::initializer_list<const char*> names)
        {
            for (const auto* name : names)
                keys.add (prefix + juce::String (name));
        };
        // Keys stem + n + tail for n = first..last, the tails of one n before the next n.
        auto numbered = [&keys] (const char* prefix, const char* stem, int first, int last,
                                 std::initializer_list<const char*> tails)
        {
            for (int n = first; n <= last; ++n)
                for (const auto* tail : tails)
                    keys.add (prefix + juce::String (stem) + juce::String (n) + tail);
        };

        // The sources take indices 0 to 42, so the first knob line, K:pitch, has index 43.
        for (int n = 0; n < ModulationRouter::numSources; ++n)
            keys.add ("S:" + juce::String (n));
        add ("K:", { "pitch", "gain",
                     "cutoff", "reso", "drive", "morph", "slope", "dryWet",
                     "pfCycleSkip", "pfCurvature", "pfCutoff", "pfReso", "pfDryWet",
                     "chorusAmt", "chorusDetune", "chorusRate", "chorusFilter",
                     "delayFb", "delayMix", "delayMs", "delayPP", "delayPhaseInv", "delayFilter",
                     "reverbSize", "reverbPreDelay", "reverbDamp", "reverbMix",
                     "efCutoff", "efReso", "efDrive", "efMorph", "efSlope", "efDryWet", "efVowel", "efFormantShift",
                     "lfoSpeedScale", "lfoDepthScale", "magSpeedScale", "envSpeedScale", "envDepthScale", "allSpeed",
                     "allDepth", "allSpeedDepth",
                     "glide",
                     "macro1", "magMacroForce", "magMacroSpeed", "magMacroUpDown", "magMacroLeftRight", "magMacroSize",
                     "magMacroPolarity", "magMacroShape", "magMacroResolution", "magMacroPhase", "magMacroUnfold",
                     "magMacroBend", "magMacroDelay", "magMacroFeedback", "magMacroFx",
                     "magZoom", "magCenter", "magAbsolute", "macroMacro",
                     "panSplit", "splitDetune", "oct2Up", "oct2Detune", "pan12", "pan12Detune",
                     "tanhDrive", "tanhMix",
                     "straighten",
                     "subMix", "sub2Mix", "subSource",
                     "detune", "spread",
                     "zoomY", "zoomX", "phaseGlobal", "centerX", "warpX", "centerY", "noise", "flipPan",
                     "vowel", "formantShift",
                     "magForce", "magSpeed", "magUpDown", "magLeftRight", "magSize", "magPolarity", "magShape",
                     "magResolution", "magPhase", "magUnfold", "magBend", "magDelay", "magFeedback", "magFx",
                     "attraction", "repulsion", "friction", "actionDepth", "actionSmooth",
                     "sourceDepth", "source2Depth", "source3Depth", "source4Depth",
                     "mainVol",
                     "looperScrub" });
        numbered ("K:", "ss", 1, 8, { "Speed", "Depth", "Swing", "Smooth" });
        numbered ("K:", "wf", 1, 3, { "Depth", "Smooth" });
        add ("D:", { "octave", "octaveVal", "voices", "voicesVal", "delayTime", "delayTimeVal" });
        add ("E:", { "env1Graph", "env2Graph" });
        numbered ("K:", "env", 1, 2, { "Attack", "Decay", "Sustain", "Release", "Depth" });
        // Here each envelope's graph line follows its own five knobs: env3Attack to env3Depth,
        // then E:env3Graph, then env4Attack. Envelopes 1 and 2 differ, with both graph lines ahead
        // of their knobs, so the two groups can't be merged into one loop.
        for (int n = 3; n <= 8; ++n)
        {
            numbered ("K:", "env", n, n, { "Attack", "Decay", "Sustain", "Release", "Depth" });
            numbered ("E:", "env", n, n, { "Graph" });
        }
        numbered ("K:", "lfo", 1, 8, { "Speed", "Depth", "Phase", "Exp" });
        numbered ("K:", "eo", 1, 5, { "Blend", "Detune", "Pan", "MainVoice" });
        numbered ("B:", "lfo", 1, 8, { "Btn" });
        numbered ("B:", "eo", 1, 5, { "Oct", "OctVal" });
        numbered ("B:", "ss", 1, 8, { "Btn", "Bar" });
        add ("P:", { "globalBlue", "globalRed" });
        return keys;
    }

private:
    // Read when the fixture is constructed, before the test body can change the statics. TearDown
    // relies on that.
    juce::Colour savedBlue = MagnetNumberButton::globalBlue;
    juce::Colour savedRed = MagnetNumberButton::globalRed;
};

//==============================================================================
TEST_F (Theme, AFreshEditorWrites335LinesInTheFilesOrder)
{
    auto& e = open();
    const auto text = e.buildThemeText();
    const auto lines = linesOf (text);

    // The fixed indices further down need this size, so a wrong count ends the test here.
    ASSERT_EQ (lines.size(), linesWithoutOwnColours);
    EXPECT_FALSE (text.endsWithChar ('\n') || text.endsWithChar ('\r'));
    // Taking out every CR LF shortens the text by two characters each, 2 * 334 = 668 for 335
    // lines. The splitter also breaks at a lone CR or LF, so the line count and this length
    // together rule out mixed line ends.
    EXPECT_EQ (text.length() - text.replace ("\r\n", "").length(), 2 * (linesWithoutOwnColours - 1))
        << "every line end is CR LF";

    // Every line's prefix and key, in the file's order.
    const auto order = themeFileOrder();
    ASSERT_EQ (order.size(), linesWithoutOwnColours);
    for (int i = 0; i < linesWithoutOwnColours; ++i)
        EXPECT_EQ (lines[i].upToFirstOccurrenceOf ("=", false, false), order[i]) << "line " << i;

    // insert reports false in second when the key is already there, which is how a key written
    // twice shows up.
    std::set<juce::String> keys;
    for (const auto& l : lines)
    {
        EXPECT_TRUE (keys.insert (l.upToFirstOccurrenceOf ("=", false, false)).second) << "twice: " << l;
        EXPECT_FALSE (l.containsChar (' ')) << l;
    }

    // The values are the controls' own colours.
    EXPECT_EQ (lines[0], line ("S:0", processor->router.getSourceColour (0).getARGB()));
    // Index 318 counts back from the end: the two P: lines are 333 and 334, the sixteen B:ss lines
    // are 317 to 332, and ss1Btn comes before ss1Bar.
    EXPECT_EQ (lines[318], line ("B:ss1Bar", StepSeqDisplay::defaultBarColour));
    EXPECT_EQ (lines[334], line ("P:globalRed", MagnetNumberButton::globalRed.getARGB()));
}

// A slot's own lines exist only while useCustomPolarity is set, and they come after the fixed
// lines, so the indices of those stay as they are.
TEST_F (Theme, ASlotWithItsOwnColoursAddsItsTwoLinesAtTheEnd)
{
    auto& e = open();
    auto& slot = e.slotButtons[3];
    slot.useCustomPolarity = true;
    slot.customBlue = juce::Colour (0xFF112233);
    slot.customRed = juce::Colour (0x7F000000);

    const auto lines = linesOf (e.buildThemeText());
    ASSERT_EQ (lines.size(), linesWithoutOwnColours + 2);
    EXPECT_TRUE (lines[linesWithoutOwnColours - 1].startsWith ("P:globalRed="));
    EXPECT_EQ (lines[linesWithoutOwnColours], line ("P:m3b", 0xFF112233));
    // 0x7F000000 has its top bit clear and so stays positive as a signed word: 127 * 16777216 =
    // 2130706432. The blue side, with alpha FF, comes out negative.
    EXPECT_EQ (lines[linesWithoutOwnColours + 1], "P:m3r=2130706432");
}

TEST_F (Theme, SavingCreatesTheFolderAndWritesTheTextBytForByte)
{
    auto& e = open();
    // The preset strip's scan made the folder with the editor.
    home.zelnFolder().deleteRecursively();
    ASSERT_FALSE (home.zelnFolder().exists());
    // Set directly on the knob, past the colour pop-up. The save has to find the change by looking
    // at the controls.
    e.filterCutoffKnob.knob.stripColour = juce::Colour (0xFF42A5F5);
    e.saveColoursToDisk();

    ASSERT_TRUE (themeFile().existsAsFile());
    EXPECT_EQ (themeFile().loadFileAsString(), e.buildThemeText());
    // The decimal is written out by hand: 0xFF42A5F5 is 4282557941 unsigned, and less 4294967296
    // that is -12409355.
    EXPECT_TRUE (linesOf (themeFile().loadFileAsString()).contains ("K:cutoff=-12409355"));
}

// A plain file at the folder's path stops the folder from being created whatever rights the test
// runs with, which a read-only folder would not do for root. The save has to report the failure
// both in its return value and on the SET button, and must not remove the file that is in the way.
TEST_F (Theme, AFileWhereTheFolderShouldBeMakesTheSaveFailAndSaySo)
{
    auto& e = open();
    home.zelnFolder().deleteRecursively();
    home.folder.getChildFile (".config").createDirectory();
    ASSERT_TRUE (home.zelnFolder().replaceWithText ("not a folder"));

    EXPECT_FALSE (e.saveColoursToDisk());
    EXPECT_EQ (e.topSetButton.getButtonText(), "Save failed");
    testsupport::renderAndSave (e.topSetButton, "set_save_failed", juce::Colours::black);
    EXPECT_TRUE (home.zelnFolder().existsAsFile());
    EXPECT_EQ (home.zelnFolder().loadFileAsString(), "not a folder");
}

// The theme is written after the editor opened and is not loaded, so the editor shows other
// colours than the file. That makes visible what a save writes: the colours changed in this
// editor, merged into the file's lines, and not the whole text of 335 lines.
TEST_F (Theme, AWriteThatFailsHalfWayLeavesTheOldThemeByteIdentical)
{
    auto& e = open();
    const juce::String old = "K:pitch=-1\r\nS:3=-44462";
    writeTheme (old);
    const auto before = bytesOf (themeFile());

    e.pitchKnob.knob.stripColour = juce::Colour (0xFF010203);
    // The merged text would be 29 bytes, so a limit of 10 falls inside its first line,
    // K:pitch=-16711165. A save that wrote straight into the theme would leave a cut line there.
    UserFiles::failWritesAfterBytes = 10;
    e.saveColoursToDisk();
    EXPECT_EQ (bytesOf (themeFile()), before);

    // The next save writes the change the failed one could not, into the theme as it stands.
    UserFiles::failWritesAfterBytes = -1;
    e.saveColoursToDisk();
    // Pitch is replaced in its place, S:3 keeps the file's value, and no line is added for the
    // colours that did not change. The failed save must therefore not count the Pitch change as
    // saved.
    EXPECT_EQ (themeFile().loadFileAsString(), line ("K:pitch", 0xFF010203) + "\r\nS:3=-44462");
}

// Seeding copies the default palette to the theme's place. A partial copy left behind would count
// as a theme at the next load and keep the palette from being used, so a failed copy must leave no
// file at all.
TEST_F (Theme, AFailedSeedingLeavesNoThemeFile)
{
    auto& e = open();
    ASSERT_TRUE (defaultPalette().getParentDirectory().createDirectory());
    ASSERT_TRUE (defaultPalette().replaceWithText ("K:pitch=-44462\r\nP:globalBlue=-1"));

    UserFiles::failWritesAfterBytes = 5;
    e.loadColoursFromDisk();
    EXPECT_FALSE (themeFile().exists());
    EXPECT_EQ (defaultPalette().loadFileAsString(), "K:pitch=-44462\r\nP:globalBlue=-1");
}

//==============================================================================
TEST_F (Theme, WithoutThemeOrDefaultPaletteNothingChanges)
{
    auto& e = open();
    // Values that no default uses, so a reset of any of them would show. The polarity reset
    // belongs to reading a file and must not run when there is none to read.
    MagnetNumberButton::globalBlue = juce::Colour (0xFF000001);
    MagnetNumberButton::globalRed = juce::Colour (0xFF000002);
    e.slotButtons[4].useCustomPolarity = true;
    e.slotButtons[4].customBlue = juce::Colour (0xFF000003);
    e.pitchKnob.knob.stripColour = juce::Colour (0xFF000004);
    processor->router.setSourceColour (13, juce::Colour (0xFF000005));
    const auto textBefore = e.buildThemeText();

    e.loadColoursFromDisk();
    EXPECT_EQ (e.buildThemeText(), textBefore);
    EXPECT_EQ (MagnetNumberButton::globalBlue, juce::Colour (0xFF000001));
    EXPECT_TRUE (e.slotButtons[4].useCustomPolarity);
    EXPECT_FALSE (themeFile().exists());
}

// The seeded theme is a byte copy of the palette, three lines here, and is not filled up to a full
// theme. The same load then applies it.
TEST_F (Theme, AMissingThemeIsSeededFromTheDefaultPaletteAndApplied)
{
    auto& e = open();
    const juce::String palette = "K:pitch=-44462\r\nP:globalBlue=-1\r\nS:2=-12285782";
    ASSERT_TRUE (defaultPalette().getParentDirectory().createDirectory());
    ASSERT_TRUE (defaultPalette().replaceWithText (palette, false, false, nullptr));

    e.loadColoursFromDisk();
    ASSERT_TRUE (themeFile().existsAsFile());
    EXPECT_EQ (bytesOf (themeFile()), bytesOf (defaultPalette()));
    EXPECT_EQ (e.pitchKnob.knob.stripColour.getARGB(), 0xFFFF5252);
    EXPECT_EQ (MagnetNumberButton::globalBlue.getARGB(), 0xFFFFFFFF);
    // The palette names only source 2. The LFO 1 preview has no line of its own there and takes
    // its colour from that source, in a pass of its own.
    EXPECT_EQ (e.lfoStrips[0].display.colour.getARGB(), 0xFF4488AA) << "the source pass ran";
}

// Each case writes one theme file and loads it into the open editor.
TEST_F (Theme, TheReaderAppliesEachLineToItsControl)
{
    auto& e = open();
    // No case's file contains this colour, so a control that still shows it was not touched by the
    // load.
    const juce::Colour sentinel (0xFF0A0B0C);
    const juce::Colour white (0xFFFFFFFF), red (0xFFFF5252), blue (0xFF42A5F5);
    using Sources = std::array<juce::Colour, ModulationRouter::numSources>;

    struct Case
    {
        const char* what;
        const char* file;
        std::function<void (ZelnEditor&, const Sources& before)> check;
    };
    // The rejected lines are checked against all the sources, so a line that landed on a wrong
    // source would be caught as well.
    auto sourcesUnchanged = [this] (ZelnEditor&, const Sources& before) { EXPECT_EQ (sourceColours(), before); };
    // The number and colour are captured by value, because the returned check runs long after this
    // call's arguments are gone.
    auto source = [this] (int n, juce::Colour c)
    { return [this, n, c] (ZelnEditor&, const Sources&) { EXPECT_EQ (processor->router.getSourceColour (n), c); }; };
    auto pitchIs = [] (juce::Colour c) { return [c] (ZelnEditor& ed, const Sources&) { EXPECT_EQ (ed.pitchKnob.knob.stripColour, c); }; };

    // The cases share one editor and run in this order. The loop below resets only some of the
    // controls, so a new case that checks another one must add it there or allow for what earlier
    // cases left.
    const Case cases[] = {
        { "source 43 does not exist", "S:43=-1", sourcesUnchanged },
        { "negative source", "S:-1=-1", sourcesUnchanged },
        { "a zero word is no colour", "S:5=0", sourcesUnchanged },
        { "a blank before the source number", "S: 5=-1", source (5, white) },
        { "a bare source line", "7=-44462", source (7, red) },
        { "an unknown prefix reads as source 0", "X:foo=-1", source (0, white) },
        { "the unsigned form", "K:pitch=4282557941", pitchIs (blue) },
        { "trailing text", "K:pitch=-12409355xyz", pitchIs (blue) },
        { "wrong case", "K:Pitch=-1", pitchIs (sentinel) },
        { "a blank before =", "K:pitch =-1", pitchIs (sentinel) },
        { "no = at all", "K:pitch", pitchIs (sentinel) },
        { "the last of two lines wins", "K:gain=-1\r\nK:gain=-44462",
          [&] (ZelnEditor& ed, const Sources&) { EXPECT_EQ (ed.volumeKnob.knob.stripColour, red); } },
        { "a source depth knob follows its source", "K:sourceDepth=-1\r\nS:13=-44462",
          [&] (ZelnEditor& ed, const Sources&) { EXPECT_EQ (ed.modules.get<SourceModule>().depthKnobs[0].knob.stripColour, red); } },
        { "a step sequencer's bar and highlight", "B:ss3Bar=-12285782",
          [] (ZelnEditor& ed, const Sources&)
          {
              // The key counts sequencers from 1 and the array from 0, so ss3 is displays[2]. The
              // highlight has no line in the file and is derived from the bar colour.
              EXPECT_EQ (ed.modules.get<StepSeqModule>().displays[2].barColour.getARGB(), 0xFF4488AA);
              EXPECT_EQ (ed.modules.get<StepSeqModule>().displays[2].currentColour, juce::Colour (0xFF4488AA).brighter (0.5f));
          } },
        { "a slot's own blue", "P:m2b=-1",
          [&] (ZelnEditor& ed, const Sources&)
          {
              // Slot keys count from 0, unlike the sequencer and LFO keys, so m2 is
              // slotButtons[2]. One side is enough to switch the slot to its own colours; the red
              // side, which the file leaves out, ends at the colour globalRed is reset to.
              EXPECT_TRUE (ed.slotButtons[2].useCustomPolarity);
              EXPECT_EQ (ed.slotButtons[2].customBlue, white);
              EXPECT_EQ (ed.slotButtons[2].customRed, red);
              EXPECT_FALSE (ed.slotButtons[1].useCustomPolarity);
          } },
        { "steppers, graphs and LFO buttons", "D:octave=-1\r\nD:octave=-44462\nD:voicesVal=-1\rE:env2Graph=-1\r\nB:lfo4Btn=-44462\r\nB:eo2OctVal=-1",
          [&] (ZelnEditor& ed, const Sources&)
          {
              // The file holds D:octave twice, with CR LF after the first, a bare LF after the
              // second and a bare CR further on. Red here means that the second line was split off
              // properly and won.
              EXPECT_EQ (ed.octaveButton.stripColour, red);
              EXPECT_EQ (ed.modules.get<VoicesModule>().voices.valueColour, white);
              EXPECT_EQ (ed.env2Strip.graph.colour, white);
              // lfoStrip takes the number as the key has it, while the oscs array in the next
              // check counts from 0.
              EXPECT_EQ (ed.lfoStrip (4).buttons.noteSyncButton.findColour (juce::TextButton::textColourOnId), red);
              EXPECT_EQ (ed.modules.get<ExtraOscModule>().oscs[1].octaveButton.valueColour, white);
          } },
        { "CR, LF and CR LF read alike", "K:pitch=-1\rK:gain=-1\nK:cutoff=-1\r\nK:reso=-1",
          [&] (ZelnEditor& ed, const Sources&)
          {
              for (auto* knob : { &ed.pitchKnob, &ed.volumeKnob, &ed.filterCutoffKnob, &ed.filterResoKnob })
                  EXPECT_EQ (knob->knob.stripColour, white) << knob->knob.name;
          } },
        { "a file without P: lines resets the polarity colours", "K:reso=-1",
          [&] (ZelnEditor& ed, const Sources&)
          {
              // The loop left globalBlue at the sentinel and slot 6 with its own colours, so these
              // checks pass only if the load really put the defaults back.
              EXPECT_EQ (MagnetNumberButton::globalBlue, blue);
              EXPECT_EQ (MagnetNumberButton::globalRed, red);
              for (auto& slot : ed.slotButtons)
                  EXPECT_FALSE (slot.useCustomPolarity);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (auto* knob : { &e.pitchKnob, &e.volumeKnob, &e.filterCutoffKnob, &e.filterResoKnob, &e.modules.get<SourceModule>().depthKnobs[0] })
            knob->knob.stripColour = sentinel;
        e.modules.get<StepSeqModule>().displays[2].barColour = sentinel;
        MagnetNumberButton::globalBlue = sentinel;
        e.slotButtons[6].useCustomPolarity = true;
        // Taken anew for each case, because the sources are not reset and still hold what earlier
        // cases loaded into them.
        const auto before = sourceColours();

        writeTheme (c.file);
        e.loadColoursFromDisk();
        c.check (e, before);
    }
}

TEST_F (Theme, DamagedFilesAreReadWithoutHarm)
{
    auto& e = open();
    juce::MemoryBlock garbage;
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    juce::Random random (33);
    for (int i = 0; i < 4096; ++i)
        garbage.append ("\0\xff\xfe=K:S:\r\n\x80" + random.nextInt (11), 1);

    // A line as long as a theme file may be, less the line after it.
    const juce::String longLine = "K:" + juce::String::repeatedString ("a", (int) UserFiles::maxThemeFileBytes - 32) + "=-1\r\nK:pitch=-1";

    struct Case
    {
        const char* what;
        std::function<void()> write;
    };
    // The long line must stay last: the Pitch check after the loop looks at what this case loaded.
    // Its text is 15 bytes under the limit, 2 + 5 + 10 bytes around a run that is 32 short of it.
    const Case cases[] = {
        { "garbage", [&] { ASSERT_TRUE (themeFile().replaceWithData (garbage.getData(), garbage.getSize())); } },
        { "zero bytes", [&] { ASSERT_TRUE (themeFile().deleteFile() && themeFile().create().wasOk()); } },
        { "a line of nearly the whole limit", [&] { ASSERT_TRUE (themeFile().replaceWithText (longLine, false, false, nullptr)); } },
    };
    home.makeZelnFolder();
    for (const auto& c : cases)
    {
        c.write();
        MagnetNumberButton::globalBlue = juce::Colour (0xFF000001);
        e.loadColoursFromDisk();
        // The reset shows that the file was taken as a theme. That holds for zero bytes too: an
        // empty file is present, and is not treated like a missing one.
        EXPECT_EQ (MagnetNumberButton::globalBlue.getARGB(), 0xFF42A5F5u) << c.what << ": the polarity reset ran";
    }
    EXPECT_EQ (e.pitchKnob.knob.stripColour.getARGB(), 0xFFFFFFFFu) << "the line after the long one is read";
}

// A theme file as large as the reader accepts loads like any other. One byte larger it is not read
// at all: every colour shown stays as it was, the polarity colours too, and the file is left as it is.
TEST_F (Theme, AThemeAtTheSizeLimitLoadsAndALargerOneChangesNothing)
{
    auto& e = open();
    const juce::String colours = "K:pitch=-44462\r\nS:5=-12409355\r\nP:globalBlue=-1\r\nP:m3r=-1";
    // Lines that name no control fill the file up to its size in front of the colours.
    auto themeOfSize = [&colours] (juce::int64 size)
    {
        const juce::String filler ("E:none=-1\r\n");
        // String lengths stand for bytes here, which holds because the text is all ASCII.
        auto left = (int) size - colours.length();
        // One filler line fewer than would fit, so that 11 to 21 characters are left for the last
        // line, which needs at least 7 for its fixed parts. For a size of 128, left is 128 - 56 =
        // 72, five fillers take 55, and the last line gets 17: ten x and 7 fixed characters.
        auto text = juce::String::repeatedString (filler, left / filler.length() - 1);
        left -= text.length();
        text << "E:" << juce::String::repeatedString ("x", left - 7) << "=-1\r\n";
        return text + colours;
    };

    const juce::Colour sentinel (0xFF0A0B0C);
    struct Case
    {
        const char* what;
        juce::int64 size;
        bool read;
    };
    const Case cases[] { { "at the limit", UserFiles::maxThemeFileBytes, true },
                         { "a byte over", UserFiles::maxThemeFileBytes + 1, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        e.pitchKnob.knob.stripColour = sentinel;
        processor->router.setSourceColour (5, sentinel);
        MagnetNumberButton::globalBlue = sentinel;
        // Slot 3 starts without its own colours and slot 6 with them, the opposite of what a
        // successful load leaves, so both the P:m3r line and the reset can be seen working.
        e.slotButtons[3].useCustomPolarity = false;
        e.slotButtons[6].useCustomPolarity = true;
        const auto shownBefore = e.buildThemeText();

        writeTheme (themeOfSize (c.size));
        // The two cases are one byte apart, so the test means nothing unless the file has exactly
        // the intended size.
        ASSERT_EQ (themeFile().getSize(), c.size);
        const auto bytes = bytesOf (themeFile());
        e.loadColoursFromDisk();

        if (c.read)
        {
            EXPECT_EQ (e.pitchKnob.knob.stripColour.getARGB(), 0xFFFF5252u);
            EXPECT_EQ (processor->router.getSourceColour (5).getARGB(), 0xFF42A5F5u);
            EXPECT_EQ (MagnetNumberButton::globalBlue.getARGB(), 0xFFFFFFFFu);
            EXPECT_TRUE (e.slotButtons[3].useCustomPolarity);
            EXPECT_EQ (e.slotButtons[3].customRed.getARGB(), 0xFFFFFFFFu);
            EXPECT_FALSE (e.slotButtons[6].useCustomPolarity);
        }
        else
        {
            EXPECT_EQ (e.buildThemeText(), shownBefore);
            EXPECT_EQ (MagnetNumberButton::globalBlue, sentinel);
        }
        EXPECT_EQ (bytesOf (themeFile()), bytes);
    }
}

// Every keyed colour given a random non-zero word comes back through a save and a fresh editor.
TEST_F (Theme, EveryKeyedColourSurvivesASaveAndAFreshEditor)
{
    auto& first = open();
    juce::Random random (7);
    // Setting the lowest alpha bit keeps the word from being zero, which the reader takes as no
    // colour and would skip.
    auto nonZero = [&random] { return (juce::uint32) random.nextInt() | 0x01000000u; };

    juce::StringArray written;
    std::map<juce::String, juce::uint32> words;
    for (const auto& l : linesOf (first.buildThemeText()))
    {
        const auto key = l.upToFirstOccurrenceOf ("=", false, false);
        words[key] = nonZero();
        written.add (key + "=" + ThemeFile::formatArgbWord (words[key]));
    }
    // Appended after the keyed lines, blue before red and slot by slot, because that is the order
    // the writer uses and the lists are compared line by line.
    for (int slot = 0; slot < ZelnEditor::numMagnets; ++slot)
        for (const char* side : { "b", "r" })
            written.add ("P:m" + juce::String (slot) + side + "=" + ThemeFile::formatArgbWord (nonZero()));

    // The source depth knobs take their sources' colours, whatever their own lines say.
    auto expected = written;
    const std::pair<const char*, const char*> depthSources[] = {
        { "K:sourceDepth", "S:13" }, { "K:source2Depth", "S:40" }, { "K:source3Depth", "S:41" }, { "K:source4Depth", "S:42" }
    };
    for (const auto& [knob, source] : depthSources)
    {
        // The line is found by its full text, so the depth knob's own random word is needed to
        // look it up before the source's word replaces it.
        const int index = expected.indexOf (knob + juce::String ("=") + ThemeFile::formatArgbWord (words[knob]));
        ASSERT_GE (index, 0) << knob;
        expected.set (index, knob + juce::String ("=") + ThemeFile::formatArgbWord (words[source]));
    }

    writeTheme (written.joinIntoString ("\r\n"));
    // The first editor's text already has to match here, which tells a reading fault from a saving
    // fault when the second comparison fails.
    first.loadColoursFromDisk();
    EXPECT_EQ (linesOf (first.buildThemeText()), expected);
    first.saveColoursToDisk();
    close();

    auto& second = open();
    EXPECT_EQ (linesOf (second.buildThemeText()), expected);
}

// The theme's colours on screen: the Cutoff knob's value arc and the LFO 1 preview's curve.
TEST_F (Theme, ThemeColoursShowOnTheCutoffArcAndTheLfoPreview)
{
    const juce::Colour cutoff (0xFFE040C0), lfo1 (0xFF20E0A0);
    // Written before the editor opens, so the colours reach the screen by the load an opening
    // editor does itself.
    writeTheme (line ("K:cutoff", cutoff.getARGB()) + "\r\n" + line ("S:2", lfo1.getARGB()));

    auto& e = openShown();
    e.timerCallback();
    auto& face = e.filterCutoffKnob.knob;
    face.setDisplayValue (0.8f);
    testsupport::writePng (testsupport::render (e), "theme_editor");

    // The face brightens its value arc by 0.3 per unit of value.
    constexpr float arcBrightening = 0.3f;
    const auto image = testsupport::renderAndSave (face, "theme_cutoff_knob");
    const auto k = face.geometry();
    // Value 0.4 lies half way along the arc drawn for 0.8, well away from both ends.
    const auto onArc = k.pointAt (KnobGeometry::angleFor (0.4f), k.radius);
    const auto pixel = testsupport::pixelAt (image, onArc);
    // At a value of 0.8 the expected colour is the theme's, brightened by 0.3 * 0.8 = 0.24.
    EXPECT_TRUE (testsupport::sameColour (pixel, cutoff.brighter (arcBrightening * face.getDisplayValue())))
        << testsupport::describe (pixel);

    const auto preview = testsupport::renderAndSave (e.lfoStrips[0].display, "theme_lfo1_preview");
    int curvePixels = 0;
    for (int y = 0; y < preview.getHeight(); ++y)
        for (int x = 0; x < preview.getWidth(); ++x)
            curvePixels += testsupport::sameColour (preview.getPixelAt (x, y), lfo1) ? 1 : 0;
    // The curve runs across the preview, so a count above half its width means more than a stray
    // spot of that colour, and still leaves room for pixels blended with the background at the
    // curve's edge.
    EXPECT_GT (curvePixels, preview.getWidth() / 2);
}

} // namespace ThemeTests
