/*
 * Checks what a ZelnProcessor reads and writes in the user's folder while it is constructed, and
 * how the knob background colour travels through its own file. The constructor does the reading,
 * so each test puts its files in place first and builds the processor afterwards. The fixture owns
 * a TempHome, and the paths the tests write and inspect come from it. The background colour is a
 * static that outlives a single test, so the fixture sets it back to the default on both sides of
 * each one.
 */
#include <gtest/gtest.h>
#include "TempHome.h"
#include "controls/MiniKnob.h"
#include "editor/Settings.h"
#include "processor/PluginProcessor.h"

namespace StartupFilesTests
{

namespace
{

class StartupFiles : public ::testing::Test
{
protected:
    void SetUp() override { MiniKnob::editorBgColour = juce::Colour (MiniKnob::defaultEditorBg); }
    void TearDown() override { MiniKnob::editorBgColour = juce::Colour (MiniKnob::defaultEditorBg); }

    // Goes through a MemoryBlock so that the carriage returns stay visible to the comparison. A
    // file that can't be read leaves the block empty and gives an empty string.
    juce::String readBytes (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block.toString();
    }

    // Gives the value in the parameter's own range, not the 0 to 1 that setValueNotifyingHost
    // takes. The id has to exist, because the pointer is dereferenced unchecked.
    float valueOf (ZelnProcessor& p, const char* id)
    {
        return p.apvts.getRawParameterValue (id)->load();
    }

    TempHome home;
};

} // namespace

TEST_F (StartupFiles, StateDebugHasThreeCrlfLinesWithoutDefaults)
{
    // The folder has to be there before the constructor runs, as the constructor doesn't create
    // it: the next test relies on just that.
    home.makeZelnFolder();
    ZelnProcessor processor;

    const auto text = readBytes (home.zelnFolder().getChildFile ("state_debug.txt"));
    EXPECT_EQ (text, "=== ZELN State Debug ===\r\n"
                     "Constructor: calling loadStartupDefaults\r\n"
                     "Constructor after load: numProps=0 windowWidth=NONE sourceColour_2=NONE\r\n");
}

TEST_F (StartupFiles, StateDebugIsNotWrittenWhenTheFolderIsMissing)
{
    ZelnProcessor processor;
    EXPECT_FALSE (home.zelnFolder().exists());
}

TEST_F (StartupFiles, DefaultStartIsAppliedAtConstruction)
{
    // The start file is what "Save as Default" writes: a full state tree as XML text.
    juce::ValueTree saved;
    {
        // Built before the ZELN folder exists, so this instance starts from plain defaults. The
        // tree is a counted reference and stays valid after the instance is gone.
        ZelnProcessor source;
        source.apvts.getParameter ("mag2_exists")->setValueNotifyingHost (1.0f);
        source.apvts.getParameter ("magForce2")->setValueNotifyingHost (0.125f);
        source.apvts.getParameter ("filterCutoff")->setValueNotifyingHost (0.25f);
        saved = source.getFullState();
    }
    // A property of the tree and not a parameter, so it shows up only in the debug line checked
    // below.
    saved.setProperty ("windowWidth", 900, nullptr);

    const auto folder = home.makeZelnFolder();
    ASSERT_TRUE (saved.createXml()->writeTo (folder.getChildFile ("default.start")));

    ZelnProcessor processor;
    // The start file was made from a normalised 0.125, which on a range of -2 to 2 is -2 + 4 *
    // 0.125 = -1.5.
    EXPECT_NEAR (valueOf (processor, "magForce2"), -2.0f + 4.0f * 0.125f, 1e-6f);
    EXPECT_NEAR (valueOf (processor, "filterCutoff"), 0.25f, 1e-6f);
    EXPECT_NEAR (valueOf (processor, "gain"), 0.5f, 1e-6f);

    const auto lines = juce::StringArray::fromLines (readBytes (folder.getChildFile ("state_debug.txt")));
    ASSERT_GE (lines.size(), 3);
    // The spaces on both sides make the number match whole: 9000 would not pass for 900.
    EXPECT_TRUE (lines[2].contains (" windowWidth=900 ")) << lines[2];
    // Accepts the line with or without its carriage return, so the check doesn't hang on how the
    // split treats line ends.
    EXPECT_TRUE (lines[2].endsWith ("sourceColour_2=NONE\r") || lines[2].endsWith ("sourceColour_2=NONE")) << lines[2];
}

TEST_F (StartupFiles, ParametersMissingFromDefaultStartGoToTheirDefaults)
{
    const auto folder = home.makeZelnFolder();
    folder.getChildFile ("default.start")
        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                          "<PARAMETERS><PARAM id=\"pitch\" value=\"7\"/></PARAMETERS>\r\n");

    ZelnProcessor processor;
    // The only parameter in the file. The ones checked after it are absent from it and have
    // defaults other than zero, so a reader that filled gaps with 0 would fail.
    EXPECT_NEAR (valueOf (processor, "pitch"), 7.0f, 1e-6f);
    EXPECT_NEAR (valueOf (processor, "mag0_exists"), 1.0f, 1e-6f);
    EXPECT_NEAR (valueOf (processor, "magSize3"), -0.6f, 1e-6f);
    EXPECT_NEAR (valueOf (processor, "oscShape"), 7.0f, 1e-6f);
}

TEST_F (StartupFiles, CorruptDefaultStartChangesNothing)
{
    // Several entries carry pitch 7, which is not its default, so a partly applied file would show
    // up in the comparison below.
    const juce::String corruptFiles[] = {
        "",
        "not xml at all",
        "<PARAMETERS><PARAM id=\"pitch\" value=\"7\"",               // truncated
        "<MotionCapture><PARAM id=\"pitch\" value=\"7\"/></MotionCapture>",
        "\x01\x02\x03\xff\xfe binary",
        // 200,000 nested elements: the parser would recurse once per level at every construction.
        "<PARAMETERS>" + juce::String::repeatedString ("<a>", 200000) + "</PARAMETERS>",
        // Entities defined in the file itself, each made of two of itself.
        "<!DOCTYPE p [<!ENTITY e \"&e;&e;\">]><PARAMETERS presetName=\"&e;\"/>",
    };

    const auto folder = home.makeZelnFolder();
    for (const auto& content : corruptFiles)
    {
        // Only the start of the text goes into the trace, since the nested entry alone is over
        // 600,000 characters long.
        SCOPED_TRACE (content.substring (0, 64));
        folder.getChildFile ("default.start").replaceWithText (content);
        ZelnProcessor processor;
        // Both sides are normalised, so one comparison fits each parameter whatever its range.
        for (auto* p : processor.getParameters())
            EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << p->getName (64);
    }

    // A folder where the file should be is no file at all.
    folder.getChildFile ("default.start").deleteFile();
    // The file written by the last round had to go first, because a directory can't be created
    // over it.
    folder.getChildFile ("default.start").createDirectory();
    ZelnProcessor processor;
    EXPECT_NEAR (valueOf (processor, "pitch"), 0.0f, 1e-6f);
}

TEST_F (StartupFiles, BgColourRoundTripsAsEightLowerCaseDigits)
{
    Settings::saveBgColour();
    const auto file = home.zelnFolder().getChildFile ("bgcolour");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (readBytes (file), "ff1a1a2e");

    // Moves the colour away from the saved one, so only a load that really reads the file can
    // bring it back.
    MiniKnob::editorBgColour = juce::Colours::red;
    Settings::loadBgColour();
    EXPECT_EQ (MiniKnob::editorBgColour.getARGB(), 0xFF1A1A2Eu);
}

TEST_F (StartupFiles, BgColourReaderIsLenient)
{
    struct Case { const char* content; juce::uint32 expected; };
    const Case cases[] = {
        { "ff123456", 0xFF123456u },
        { "FF123456", 0xFF123456u },
        { "  ff123456\r\n", 0xFF123456u },
        { "#ff123456", 0xFF123456u },
        { "zzzzzzzz", 0x00000000u },     // eight characters, no digit: transparent black
        { "abc", 0xFF0000FFu },          // too short: unchanged
        { "", 0xFF0000FFu },
    };

    const auto file = home.makeZelnFolder().getChildFile ("bgcolour");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.content);
        // Opaque blue is in none of the files, so a result of 0xFF0000FF means the reader left the
        // colour alone.
        MiniKnob::editorBgColour = juce::Colour (0xFF0000FFu);
        file.replaceWithText (c.content);
        Settings::loadBgColour();
        EXPECT_EQ (MiniKnob::editorBgColour.getARGB(), c.expected);
    }
}

TEST_F (StartupFiles, UnwritableFolderLosesNothingAndNeverCrashes)
{
    // A plain file where the "ZELN" folder belongs: nothing can be created inside it.
    auto config = home.folder.getChildFile (".config");
    // The parent has to exist before a plain file can be put at the folder's path.
    config.createDirectory();
    ASSERT_TRUE (config.getChildFile ("ZELN").replaceWithText ("in the way"));

    // Differs from the default, so a failed load that reset the colour would be noticed.
    MiniKnob::editorBgColour = juce::Colour (0xFF102030u);
    Settings::saveBgColour();
    Settings::loadBgColour();
    EXPECT_EQ (MiniKnob::editorBgColour.getARGB(), 0xFF102030u);

    ZelnProcessor processor;
    EXPECT_NEAR (valueOf (processor, "gain"), 0.5f, 1e-6f);
    EXPECT_EQ (config.getChildFile ("ZELN").loadFileAsString(), "in the way");
}

} // namespace StartupFilesTests
