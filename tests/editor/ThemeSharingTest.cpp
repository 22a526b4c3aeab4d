#include <gtest/gtest.h>
#include "TempHome.h"
#include "controls/CaptionFlash.h"
#include "controls/ColourPicker.h"
#include "editor/PluginEditor.h"
#include "editor/ThemeFile.h"
#include "processor/PluginProcessor.h"
#include "processor/UserFiles.h"
#include "support/FakePresenter.h"
#include "support/FileBytes.h"
#include "support/MouseEvents.h"
#include "support/OtherProcess.h"

#include <chrono>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace ThemeSharingTests
{

// One theme file for every editor of every host: two open editors, in one process or in two,
// that change different colours both keep theirs, a palette saved or loaded in one reaches the
// other, and a theme that cannot be read is never written over.

namespace
{
const juce::Colour red (0xFFE53935);
const juce::Colour blue (0xFF1E88E5);
const juce::Colour ember (0xFFFF7043);
const juce::Colour dusk (0xFF7E57C2);

juce::File themeFile() { return ThemeFile::getThemeFile(); }
juce::StringArray themeLines() { return ThemeFile::splitLines (themeFile().loadFileAsString()); }

juce::String knobLine (const char* key, juce::Colour c) { return ThemeFile::formatLine (ThemeFile::Family::knob, key, c); }

// A colour chosen as the user chooses one: a right-click on the knob's name strip opens its
// pop-up (Individual, for a knob of a group) and the selector reports the colour.
void choose (KnobController& knob, juce::Colour c)
{
    std::unique_ptr<juce::Component> popup;
    ColourPicker::launcher = [&popup] (std::unique_ptr<juce::Component> content, juce::Rectangle<int>, juce::Component*)
    { popup = std::move (content); };
    if (knob.getWidth() == 0 || knob.getHeight() == 0)
        knob.setBounds (0, 0, 40, 60);
    const juce::Point<float> strip { 0.5f * (float) knob.getWidth(), (float) knob.getHeight() - 2.0f };
    knob.mouseDown (testsupport::mouseEvent (knob, strip, strip, testsupport::rightButton));
    ColourPicker::launcher = nullptr;
    ASSERT_NE (popup, nullptr) << "no colour pop-up opened";

    auto* panel = dynamic_cast<GroupColourPickerPanel*> (popup.get());
    auto* selector = panel != nullptr ? &panel->getSelector() : dynamic_cast<juce::ColourSelector*> (popup.get());
    ASSERT_NE (selector, nullptr);
    selector->setCurrentColour (c, juce::sendNotification);
    selector->dispatchPendingMessages();
}

// A host's instance with its editor open.
struct Instance
{
    Instance() { editor.reset (static_cast<ZelnEditor*> (processor->createEditor())); }
    ~Instance() { editor.reset(); }

    ZelnEditor& operator*() { return *editor; }
    ZelnEditor* operator->() { return editor.get(); }

    std::unique_ptr<ZelnProcessor> processor = std::make_unique<ZelnProcessor>();
    std::unique_ptr<ZelnEditor> editor;
};

// What an editor shows on the two knobs the tests recolour.
std::pair<juce::Colour, juce::Colour> pitchAndVolume (ZelnEditor& e)
{
    return { e.pitchKnob.knob.stripColour, e.volumeKnob.knob.stripColour };
}
} // namespace

class ThemeSharing : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ColourPicker::launcher = nullptr;
        MagnetNumberButton::globalBlue = savedBlue;
        MagnetNumberButton::globalRed = savedRed;
    }

    // The palette pop-up of an editor, opened from its Settings panel.
    ColourPaletteBrowser& palettes (ZelnEditor& e)
    {
        e.paletteBrowser.confirm = presenter.confirmation();
        e.settings.onColourPalette();
        return e.paletteBrowser;
    }

    static juce::File palette (const juce::String& name)
    {
        return ColourPaletteBrowser::getPalettesDirectory().getChildFile (name + ColourPaletteBrowser::extension);
    }

    // While the theme cannot be saved, a palette saved from it says so and writes nothing.
    ColourPaletteBrowser& expectPaletteSaveFails (ZelnEditor& e)
    {
        auto& browser = palettes (e);
        browser.nameEditor.setText ("Mine", false);
        browser.nameEditor.onReturnKey();
        EXPECT_EQ (browser.saveButton.getButtonText(), juce::String (CaptionFlash::saveFailed));
        EXPECT_FALSE (palette ("Mine").exists());
        return browser;
    }

    TempHome home;
    FakePresenter presenter;

private:
    juce::Colour savedBlue = MagnetNumberButton::globalBlue;
    juce::Colour savedRed = MagnetNumberButton::globalRed;
};

//==============================================================================
// Two tracks with the editor open: A sets Pitch red, B sets Volume blue, then A a third colour.
// The file holds all three, each editor shows the other's choice from its next change on, and
// an editor opened afterwards shows them all.
TEST_F (ThemeSharing, TwoEditorsOfOneHostKeepEachOthersColours)
{
    Instance a, b;
    choose (a->pitchKnob, red);
    choose (b->volumeKnob, blue);
    EXPECT_EQ (pitchAndVolume (*b), std::make_pair (red, blue)) << "B shows A's Pitch from its own change on";

    choose (a->filterCutoffKnob, dusk);
    EXPECT_EQ (pitchAndVolume (*a), std::make_pair (red, blue));

    const auto lines = themeLines();
    for (const auto& expected : { knobLine ("pitch", red), knobLine ("gain", blue), knobLine ("cutoff", dusk) })
        EXPECT_TRUE (lines.contains (expected)) << expected;

    Instance c;
    EXPECT_EQ (pitchAndVolume (*c), std::make_pair (red, blue));
    EXPECT_EQ (c->filterCutoffKnob.knob.stripColour, dusk);
}

// A palette loaded in A becomes B's theme at B's next change: the file is the palette with B's
// one new colour, and B's own earlier Pitch is not written back over the palette's.
TEST_F (ThemeSharing, APaletteLoadedInOneEditorReachesTheOtherAtItsNextChange)
{
    Instance a, b;
    choose (b->pitchKnob, red);

    // The palette: the theme as it stands, with Pitch and Cutoff in ember.
    juce::StringArray glow;
    for (const auto& line : themeLines())
        glow.add (line.startsWith ("K:pitch=") ? knobLine ("pitch", ember)
                  : line.startsWith ("K:cutoff=") ? knobLine ("cutoff", ember) : line);
    ASSERT_TRUE (ColourPaletteBrowser::getPalettesDirectory().createDirectory());
    ASSERT_TRUE (palette ("Glow").replaceWithText (glow.joinIntoString ("\r\n"), false, false, nullptr));

    auto& browser = palettes (*a);
    ASSERT_EQ (browser.getNumRows(), 1);
    browser.listBoxItemDoubleClicked (0, testsupport::mouseEvent (browser, {}, {}));
    EXPECT_EQ (a->pitchKnob.knob.stripColour, ember);

    choose (b->volumeKnob, blue);
    auto expected = glow;
    for (auto& line : expected)
        if (line.startsWith ("K:gain="))
            line = knobLine ("gain", blue);
    EXPECT_EQ (themeLines(), expected);
    EXPECT_EQ (pitchAndVolume (*b), std::make_pair (ember, blue));
    EXPECT_EQ (b->filterCutoffKnob.knob.stripColour, ember);
}

// A palette saved in A holds the theme as every editor left it, B's Volume included, and A
// shows that theme; B's next change keeps A's Cutoff.
TEST_F (ThemeSharing, APaletteSavedInOneEditorKeepsTheOthersColours)
{
    Instance a, b;
    choose (a->filterCutoffKnob, dusk);
    choose (b->volumeKnob, blue);

    auto& browser = palettes (*a);
    browser.nameEditor.setText ("Mine", false);
    browser.nameEditor.onReturnKey();
    ASSERT_TRUE (palette ("Mine").existsAsFile());
    const auto saved = ThemeFile::splitLines (palette ("Mine").loadFileAsString());
    EXPECT_TRUE (saved.contains (knobLine ("gain", blue)));
    EXPECT_TRUE (saved.contains (knobLine ("cutoff", dusk)));
    EXPECT_EQ (a->volumeKnob.knob.stripColour, blue);

    choose (b->pitchKnob, red);
    const auto lines = themeLines();
    for (const auto& expected : { knobLine ("pitch", red), knobLine ("gain", blue), knobLine ("cutoff", dusk) })
        EXPECT_TRUE (lines.contains (expected)) << expected;
    EXPECT_EQ (b->filterCutoffKnob.knob.stripColour, dusk);
}

// A theme that is there but cannot be read (too large, not a regular file) is left exactly as it
// is: the colour change does not reach it, and a palette saved meanwhile says "Save failed" and
// writes nothing. Once the theme reads again, the next change brings the earlier one with it.
TEST_F (ThemeSharing, AThemeThatCannotBeReadIsNeverWrittenOver)
{
    struct Case
    {
        const char* what;
        std::function<void()> make;
        std::function<bool()> untouched;
    };
    const auto oversized = juce::String::repeatedString ("K:pitch=-1\r\n", (int) (UserFiles::maxThemeFileBytes / 12 + 1));
    const Case cases[] {
        { "over the size limit",
          [&] { ASSERT_TRUE (themeFile().replaceWithText (oversized, false, false, nullptr)); },
          [&] { return themeFile().getSize() == oversized.getNumBytesAsUTF8() && themeFile().loadFileAsString() == oversized; } },
        { "a FIFO",
          [] { ASSERT_EQ (::mkfifo (themeFile().getFullPathName().toRawUTF8(), 0600), 0); },
          []
          {
              struct stat info {};
              return ::lstat (themeFile().getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        themeFile().deleteFile();
        Instance a;
        themeFile().getParentDirectory().createDirectory();
        c.make();

        choose (a->pitchKnob, red);
        EXPECT_TRUE (c.untouched());
        EXPECT_EQ (a->topSetButton.getButtonText(), juce::String (CaptionFlash::saveFailed));

        expectPaletteSaveFails (*a);
        EXPECT_TRUE (c.untouched());

        themeFile().deleteFile();
        ASSERT_TRUE (themeFile().replaceWithText (knobLine ("reso", ember), false, false, nullptr));
        choose (a->volumeKnob, blue);
        const auto lines = themeLines();
        for (const auto& expected : { knobLine ("reso", ember), knobLine ("pitch", red), knobLine ("gain", blue) })
            EXPECT_TRUE (lines.contains (expected)) << expected;
        EXPECT_EQ (a->filterResoKnob.knob.stripColour, ember);
        EXPECT_EQ (a->topSetButton.getButtonText(), "SET");
    }
}

// Lines this build does not read (a newer build's colours) stay for the builds that do, but never
// take the theme past the size its reader takes: a change to a theme of that size of such lines
// and a few of this build's colours leaves those lines out. Every colour stays, a fresh editor
// shows them, and the changes after it save.
TEST_F (ThemeSharing, AChangeNeverTakesTheThemePastTheSizeItsReaderTakes)
{
    const auto own = knobLine ("reso", ember) + "\r\n" + knobLine ("cutoff", dusk) + "\r\n";
    const juce::String foreign ("E:futureGraph=-1");
    // Foreign lines after this build's colours, to exactly the given size.
    auto themeOfSize = [&] (int size)
    {
        const auto line = foreign + "\r\n";
        const auto left = size - own.length();
        return own + "E:futureGraph" + juce::String::repeatedString ("x", left % line.length()) + "=-1\r\n"
             + juce::String::repeatedString (line, left / line.length() - 1);
    };
    struct Case
    {
        const char* what;
        int size;
        bool keepsForeignLines;
    };
    const Case cases[] { { "a few lines", 128, true }, { "at the size limit", (int) UserFiles::maxThemeFileBytes, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        themeFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (themeFile().replaceWithText (themeOfSize (c.size), false, false, nullptr));
        ASSERT_EQ (themeFile().getSize(), c.size);

        Instance a;
        EXPECT_EQ (a->filterResoKnob.knob.stripColour, ember);
        choose (a->pitchKnob, red);
        EXPECT_EQ (a->topSetButton.getButtonText(), "SET");
        EXPECT_LE (themeFile().getSize(), UserFiles::maxThemeFileBytes);
        EXPECT_EQ (themeLines().contains (foreign), c.keepsForeignLines);

        Instance b;
        EXPECT_EQ (b->pitchKnob.knob.stripColour, red);
        choose (b->volumeKnob, blue);
        EXPECT_EQ (b->topSetButton.getButtonText(), "SET");

        Instance fresh;
        EXPECT_EQ (pitchAndVolume (*fresh), std::make_pair (red, blue));
        EXPECT_EQ (fresh->filterResoKnob.knob.stripColour, ember);
        EXPECT_EQ (fresh->filterCutoffKnob.knob.stripColour, dusk);
    }
}

//==============================================================================
// Two hosts, each with an editor open, change different colours at the same moment, round
// after round: the file keeps both every time, and an editor opened afterwards shows both.
namespace
{
constexpr const char* roleVariable = "ZELN_TEST_THEME_PROCESS";
constexpr const char* choosingRole = "choosing";
constexpr const char* holdingRole = "holding";
constexpr int rounds = 20;
constexpr int cueLeadMs = 30;

using Clock = std::chrono::system_clock;

juce::String cueName (int round) { return "cue-" + juce::String (round); }
juce::String doneName (int round) { return "chosen-" + juce::String (round); }

// A different colour each round for each side.
juce::Colour ownColour (int round) { return juce::Colour (0xFFE00000u + (juce::uint32) round); }
juce::Colour otherColour (int round) { return juce::Colour (0xFF0000E0u + ((juce::uint32) round << 8)); }

void waitUntil (Clock::time_point at)
{
    while (Clock::now() < at)
    {
    }
}

Clock::time_point readCue (int round)
{
    const auto micros = testsupport::homeFile (cueName (round)).loadFileAsString().getLargeIntValue();
    return Clock::time_point (std::chrono::microseconds (micros));
}
} // namespace

TEST_F (ThemeSharing, TwoHostsChangingColoursAtOnceKeepBoth)
{
    Instance a;
    testsupport::OtherProcess other ("ThemeOtherProcess.ChoosesVolumeOnEachCue", roleVariable, choosingRole);
    ASSERT_TRUE (testsupport::waitFor ("ready")) << other.finish();

    int bothKept = 0;
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE (round);
        const auto at = Clock::now() + std::chrono::milliseconds (cueLeadMs);
        testsupport::post (cueName (round),
                           juce::String ((juce::int64) std::chrono::duration_cast<std::chrono::microseconds> (
                                             at.time_since_epoch()).count()));
        waitUntil (at);
        choose (a->pitchKnob, ownColour (round));
        ASSERT_TRUE (testsupport::waitFor (doneName (round))) << other.finish();

        const auto lines = themeLines();
        if (lines.contains (knobLine ("pitch", ownColour (round))) && lines.contains (knobLine ("gain", otherColour (round))))
            ++bothKept;
    }
    EXPECT_EQ (bothKept, rounds);
    EXPECT_EQ (other.finish(), "");

    Instance c;
    EXPECT_EQ (pitchAndVolume (*c), std::make_pair (ownColour (rounds - 1), otherColour (rounds - 1)));
}

// The other host's side. Run on its own it does nothing.
TEST (ThemeOtherProcess, ChoosesVolumeOnEachCue)
{
    if (! testsupport::isRole (roleVariable, choosingRole))
        GTEST_SKIP() << "the other process of ThemeSharing.TwoHostsChangingColoursAtOnceKeepBoth";

    Instance b;
    testsupport::post ("ready");
    for (int round = 0; round < rounds; ++round)
    {
        ASSERT_TRUE (testsupport::waitFor (cueName (round)));
        waitUntil (readCue (round));
        choose (b->volumeKnob, otherColour (round));
        testsupport::post (doneName (round));
    }
}

//==============================================================================
// The lock by which saves take turns cannot be had: a folder stands where its file goes, or
// another host keeps it past the wait. A colour change still shows, but SET says "Save failed";
// a palette save says "Save failed" and a palette load "Load failed" (the editor then shows the
// theme as it stands); the theme keeps its bytes. Once the lock is free both go through.
TEST_F (ThemeSharing, WithoutTheLockAChangeOrAPaletteLoadSaysSoAndChangesNothing)
{
    const juce::File lock (UserFiles::turnLockName (themeFile()));
    for (const bool otherHost : { false, true })
    {
        SCOPED_TRACE (otherHost ? "another host keeps the lock" : "a folder where the lock goes");
        themeFile().deleteFile();
        Instance a;
        choose (a->pitchKnob, red);
        ASSERT_EQ (a->topSetButton.getButtonText(), "SET");
        const auto volumeBefore = a->volumeKnob.knob.stripColour;
        juce::StringArray glow;
        for (const auto& line : themeLines())
            glow.add (line.startsWith ("K:cutoff=") ? knobLine ("cutoff", ember) : line);
        ASSERT_TRUE (ColourPaletteBrowser::getPalettesDirectory().createDirectory());
        ASSERT_TRUE (palette ("Glow").replaceWithText (glow.joinIntoString ("\r\n"), false, false, nullptr));
        const auto before = testsupport::bytesOf (themeFile());

        std::unique_ptr<testsupport::OtherProcess> holder;
        if (otherHost)
        {
            holder = std::make_unique<testsupport::OtherProcess> ("ThemeOtherProcess.HoldsTheThemeUntilReleased",
                                                                  roleVariable, holdingRole);
            ASSERT_TRUE (testsupport::waitFor ("held")) << holder->finish();
        }
        else
        {
            lock.deleteFile();
            ASSERT_TRUE (lock.createDirectory());
        }

        choose (a->volumeKnob, blue);
        EXPECT_EQ (a->volumeKnob.knob.stripColour, blue);
        EXPECT_EQ (a->topSetButton.getButtonText(), juce::String (CaptionFlash::saveFailed));

        auto& browser = expectPaletteSaveFails (*a);
        ASSERT_EQ (browser.entries.front().name, "Glow");
        browser.listBoxItemDoubleClicked (0, testsupport::mouseEvent (browser, {}, {}));
        EXPECT_EQ (browser.saveButton.getButtonText(), "Load failed");
        EXPECT_NE (a->filterCutoffKnob.knob.stripColour, ember);
        EXPECT_EQ (a->volumeKnob.knob.stripColour, volumeBefore);
        EXPECT_TRUE (testsupport::bytesOf (themeFile()) == before);

        if (holder != nullptr)
        {
            testsupport::post ("release");
            EXPECT_EQ (holder->finish(), "");
        }
        else
        {
            ASSERT_TRUE (lock.deleteRecursively());
        }
        browser.listBoxItemDoubleClicked (0, testsupport::mouseEvent (browser, {}, {}));
        EXPECT_EQ (a->filterCutoffKnob.knob.stripColour, ember);
        choose (a->filterResoKnob, dusk);
        EXPECT_EQ (a->topSetButton.getButtonText(), "SET");
        const auto lines = themeLines();
        for (const auto& expected : { knobLine ("pitch", red), knobLine ("cutoff", ember), knobLine ("reso", dusk) })
            EXPECT_TRUE (lines.contains (expected)) << expected;
    }
}

// The other host's side: it holds the theme's lock as builds before this one took it. Run on
// its own it does nothing.
TEST (ThemeOtherProcess, HoldsTheThemeUntilReleased)
{
    if (! testsupport::isRole (roleVariable, holdingRole))
        GTEST_SKIP() << "the other process of ThemeSharing.WithoutTheLockAChangeOrAPaletteLoadSaysSoAndChangesNothing";

    juce::InterProcessLock lock (UserFiles::turnLockName (ThemeFile::getThemeFile()));
    ASSERT_TRUE (lock.enter (0));
    testsupport::post ("held");
    EXPECT_TRUE (testsupport::waitFor ("release"));
    lock.exit();
}

} // namespace ThemeSharingTests
