/*
 * Opens the palette pop-up inside a live editor and drives its saving, loading, deleting, dragging
 * and painting, then compares the files on disk with the editor's colours. A save runs from the
 * name field through a rewrite of the theme file to the palette file; a load runs the other way
 * and ends in the knobs. Most tests call openBrowser first, because the helpers reach the pop-up
 * through the open editor. The write limit and the two global colours are static, so the fixture
 * puts them back after each test.
 */
#include "EditorFixture.h"
#include "editor/ThemeFile.h"
#include "editor/UserFiles.h"
#include "controls/CaptionFlash.h"
#include "support/Display.h"
#include "support/FakePresenter.h"
#include "support/FileBytes.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

namespace ColourPaletteBrowserTests
{

using testsupport::bytesOf;

// The palette pop-up: palettes are byte copies of the theme file in both directions, the copy
// never loses the old file, and typed names stay in the palette folder. The overwrite question
// is answered by a fake presenter (the real box needs a display).

namespace
{
const juce::Colour dusk (0xFF7E57C2);
const juce::Colour ember (0xFFFF7043);
} // namespace

class ColourPalettes : public EditorFixture
{
protected:
    // gtest runs this even when an ASSERT has ended the test early. Without the reset, a test that
    // stopped while the write limit was set would make writes in later tests fail as well.
    void TearDown() override
    {
        EditorFixture::TearDown();
        UserFiles::failWritesAfterBytes = -1;
        MagnetNumberButton::globalBlue = savedBlue;
        MagnetNumberButton::globalRed = savedRed;
    }

    // Puts the fake confirmation in place before anything can be saved, then opens the pop-up
    // through the settings' own handler. The returned reference belongs to the editor, so it must
    // not be used after close().
    ColourPaletteBrowser& openBrowser()
    {
        auto& e = openAndTick();
        // A fixed size makes the pop-up's place predictable: 400 by 350 centred in 1200 by 800
        // starts at x = (1200 - 400) / 2 = 400 and y = (800 - 350) / 2 = 225, as the rescan test
        // expects.
        e.setSize (1200, 800);
        auto& b = e.paletteBrowser;
        b.confirm = presenter.confirmation();
        e.settings.onColourPalette();
        return b;
    }

    juce::File theme() const { return home.zelnFolder().getChildFile ("colours.start"); }
    juce::File palettes() const { return home.zelnFolder().getChildFile ("Palettes"); }
    juce::File palette (const juce::String& name) const { return palettes().getChildFile (name + ".zelnpalette"); }

    // The editor must be open. The text is set without a change message and the save is called
    // directly, so the outcome can be checked on return as long as the presenter answers at once.
    void saveAs (const juce::String& typed)
    {
        auto& b = editor->paletteBrowser;
        b.nameEditor.setText (typed, false);
        b.savePalette();
    }

    // Writes without the browser's knowledge, so the list shows the palette only after the next
    // scan. The null line ending keeps the text's own line breaks, which the byte-for-byte
    // comparisons need. A failed ASSERT here leaves only this helper, not the calling test.
    void writePalette (const juce::String& name, const juce::String& text) const
    {
        palettes().createDirectory();
        ASSERT_TRUE (palette (name).replaceWithText (text, false, false, nullptr));
    }

    // Keeps the order of the entries, so comparing the result checks the sorting as well as the
    // names.
    std::vector<juce::String> listedNames() const
    {
        std::vector<juce::String> names;
        for (const auto& entry : editor->paletteBrowser.entries)
            names.push_back (entry.name);
        return names;
    }

    // A reference to the live knob colour, for setting and reading alike. Assigning to it saves
    // nothing, so the theme file lags behind until a save rewrites it.
    juce::Colour& cutoffColour() { return editor->filterCutoffKnob.knob.stripColour; }

    FakePresenter presenter;

private:
    // Initialised when the fixture is constructed, before SetUp and the test body, so these hold
    // the values from before the test changed anything.
    juce::Colour savedBlue = MagnetNumberButton::globalBlue;
    juce::Colour savedRed = MagnetNumberButton::globalRed;
};

TEST_F (ColourPalettes, SavingCopiesTheFreshlyRewrittenThemeAndSelectsIt)
{
    auto& b = openBrowser();
    // A first palette gives the list two rows. "Dusk" is saved later but sorts ahead of it, so the
    // selected row 0 below shows that the selection follows the name and not the order of saving.
    saveAs ("Other");
    cutoffColour() = dusk;   // not yet in the theme file
    b.nameEditor.setText ("  Dusk  ", false);
    ASSERT_TRUE (b.nameEditor.onReturnKey != nullptr);
    b.nameEditor.onReturnKey();

    ASSERT_TRUE (palette ("Dusk").existsAsFile());
    EXPECT_EQ (bytesOf (palette ("Dusk")), bytesOf (theme()));
    // The cutoff line in its new colour can be in the theme only if the save rebuilt the file
    // before copying it. The spaces around the typed name are trimmed, hence "Dusk".
    EXPECT_TRUE (ThemeFile::splitLines (theme().loadFileAsString()).contains (ThemeFile::formatLine (ThemeFile::Family::knob, "cutoff", dusk)));
    EXPECT_EQ (listedNames(), (std::vector<juce::String> { "Dusk", "Other" }));
    EXPECT_EQ (b.paletteList.getSelectedRow(), 0);
    EXPECT_EQ (b.saveButton.getButtonText(), "Saved!");
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&b] { return b.saveButton.getButtonText() == "Save"; }, 5000));
}

TEST_F (ColourPalettes, AnExistingNameIsOverwrittenOnlyOnOverwriteWhileThePopUpLives)
{
    auto& b = openBrowser();
    saveAs ("Dusk");
    const auto original = bytesOf (palette ("Dusk"));
    // The presenter records title, message and buttons joined by bars. In the answers below, 0
    // stands for Cancel and 1 for Overwrite.
    const auto expectedQuestion = "Overwrite Palette?|A palette named \"Dusk\" already exists.\n"
                                  "Do you want to overwrite it?|Overwrite,Cancel";

    // The theme has to differ from the saved palette; with equal bytes an overwrite and a cancel
    // would look the same.
    cutoffColour() = dusk;
    presenter.asked = {};
    presenter.answerWith = 0;
    saveAs ("Dusk");
    EXPECT_EQ (presenter.asked, expectedQuestion);
    EXPECT_EQ (bytesOf (palette ("Dusk")), original);
    EXPECT_NE (bytesOf (theme()), original);   // rewritten before the question all the same
    EXPECT_EQ (bytesOf (theme()).toString(), editor->buildThemeText());

    presenter.asked = {};
    presenter.answerWith = 1;
    saveAs ("Dusk");
    EXPECT_EQ (presenter.asked, expectedQuestion);
    EXPECT_EQ (bytesOf (palette ("Dusk")), bytesOf (theme()));
    EXPECT_EQ (b.saveButton.getButtonText(), "Saved!");

    // An answer given after the editor closed, and the caption's timer, reach nothing.
    presenter.answerNow = false;
    // The presenter now keeps the callback instead of calling it, which leaves the save waiting
    // between question and answer while the editor closes.
    saveAs ("Dusk");
    ASSERT_TRUE (presenter.pendingAnswer != nullptr);
    close();
    presenter.pendingAnswer (1);
    EXPECT_TRUE (testsupport::pumpMessagesPast (CaptionFlash::shownMs));
}

TEST_F (ColourPalettes, ABlankNameOnlyFocusesTheField)
{
    auto& b = openBrowser();
    // An unchanged count shows that a blank name is turned away before the theme is rewritten, not
    // just before the copy.
    const int savesBefore = editor->themeSaves;
    for (const char* blank : { "", "   " })
    {
        saveAs (blank);
        EXPECT_EQ (editor->themeSaves, savesBefore) << "'" << blank << "'";
        EXPECT_EQ (b.saveButton.getButtonText(), "Save");
    }
    EXPECT_TRUE (palettes().findChildFiles (juce::File::findFiles, false).isEmpty());
}

TEST_F (ColourPalettes, NamesThatWouldLeaveTheFolderAreRefused)
{
    auto& b = openBrowser();
    // A step to the parent, an absolute path, a subfolder, the parent itself and a leading dot.
    for (const juce::String name : { "../x", "/abs/x", "a/b", "..", ".x" })
    {
        saveAs (name);
        EXPECT_EQ (b.saveButton.getButtonText(), "Invalid name") << name;
    }
    EXPECT_TRUE (palettes().findChildFiles (juce::File::findFiles, true).isEmpty());
    // The whole home folder is searched because "../x" would land beside the palette folder. The
    // absolute path needs its own check, since JUCE's getChildFile returns such a path as it
    // stands.
    EXPECT_TRUE (home.folder.findChildFiles (juce::File::findFiles, true, "*.zelnpalette").isEmpty());
    EXPECT_FALSE (juce::File ("/abs/x.zelnpalette").exists());
}

TEST_F (ColourPalettes, LoadingCopiesThePaletteOverTheThemeAndAppliesIt)
{
    auto& b = openBrowser();
    // Two lines without a final line break, so finding exactly this text in the theme later shows
    // a plain copy and not a rewrite by the editor. As a 32-bit colour, -1 is 0xFFFFFFFF, opaque
    // white.
    const auto glow = ThemeFile::formatLine (ThemeFile::Family::knob, "cutoff", ember) + "\r\nP:globalBlue=-1";
    writePalette ("Glow", glow);
    writePalette ("Gone", "K:cutoff=-1");
    b.scanPalettes();
    ASSERT_EQ (listedNames(), (std::vector<juce::String> { "Glow", "Gone" }));
    const int loadsBefore = editor->themeLoads;

    b.listBoxItemClicked (0, testsupport::mouseEvent (b, {}, {}));   // a single click only names it
    EXPECT_EQ (b.nameEditor.getText(), "Glow");
    EXPECT_EQ (editor->themeLoads, loadsBefore);

    b.listBoxItemDoubleClicked (0, testsupport::mouseEvent (b, {}, {}));
    EXPECT_EQ (theme().loadFileAsString(), glow);
    EXPECT_EQ (cutoffColour(), ember);
    EXPECT_EQ (MagnetNumberButton::globalBlue, juce::Colour (0xFFFFFFFF));
    EXPECT_EQ (b.saveButton.getButtonText(), "Save");

    // Deleted by other means after the scan; rows outside the list.
    palette ("Gone").deleteFile();
    // Row 1 is the deleted "Gone"; 2 is one past the end of the two entries and -1 is no row. The
    // load count below grows by one in total, for the double-click alone.
    for (const int row : { 1, 2, -1 })
    {
        b.loadPalette (row);
        EXPECT_EQ (theme().loadFileAsString(), glow) << row;
    }
    EXPECT_EQ (editor->themeLoads, loadsBefore + 1);
}

// A palette deleted by other means while the list still shows it: a double-click on its row
// says so, as for a palette that cannot be read, and leaves the theme and the colours alone.
TEST_F (ColourPalettes, APaletteDeletedAfterTheListWasShownSaysLoadFailed)
{
    auto& b = openBrowser();
    writePalette ("Gone", ThemeFile::formatLine (ThemeFile::Family::knob, "cutoff", ember));
    b.scanPalettes();
    ASSERT_EQ (listedNames(), (std::vector<juce::String> { "Gone" }));
    const auto themeBefore = bytesOf (theme());
    const auto cutoffBefore = cutoffColour();
    ASSERT_TRUE (palette ("Gone").deleteFile());

    // The position is relative to the list box, which is also the component clicked. Two presses
    // at the same point make the double-click.
    const auto onRow = b.paletteList.getRowPosition (0, true).getCentre().toFloat();
    for (int click = 0; click < 2; ++click)
        ASSERT_TRUE (testsupport::realClick (b.paletteList, onRow));
    EXPECT_EQ (b.nameEditor.getText(), "Gone");   // the clicks reached the row
    EXPECT_EQ (b.saveButton.getButtonText(), juce::String (CaptionFlash::loadFailed));
    EXPECT_EQ (bytesOf (theme()), themeBefore);
    EXPECT_EQ (cutoffColour(), cutoffBefore);
}

TEST_F (ColourPalettes, APaletteSavedAsDefaultSeedsAMissingTheme)
{
    openBrowser();
    cutoffColour() = dusk;
    saveAs ("default");
    const auto saved = bytesOf (palette ("default"));
    close();

    // Deleted only once the editor has closed, so that no save by the open editor can put the
    // theme back before the next one starts.
    ASSERT_TRUE (theme().deleteFile());
    open();
    EXPECT_EQ (bytesOf (theme()), saved);
    EXPECT_EQ (cutoffColour(), dusk);
}

TEST_F (ColourPalettes, AFailedCopyKeepsBothFilesAndNeverSaysSaved)
{
    auto& b = openBrowser();
    saveAs ("Dusk");
    cutoffColour() = dusk;
    // Saving under a second name rewrites the theme in the new colour, so "Dusk" and the theme now
    // differ and a copy in either direction would show. After the scan "Dusk" is row 0.
    saveAs ("Ember");
    const auto oldDusk = bytesOf (palette ("Dusk"));
    const auto oldEmber = bytesOf (palette ("Ember"));
    const auto oldTheme = bytesOf (theme());
    ASSERT_NE (oldDusk, oldTheme);
    b.scanPalettes();
    cutoffColour() = ember;
    presenter.answerWith = 1;

    // A write that stops part-way, as on a full disk: the theme's own rewrite fails too.
    UserFiles::failWritesAfterBytes = 10;
    saveAs ("Dusk");
    EXPECT_EQ (b.saveButton.getButtonText(), "Save failed");
    b.loadPalette (0);
    EXPECT_EQ (b.saveButton.getButtonText(), "Load failed");
    EXPECT_EQ (bytesOf (palette ("Dusk")), oldDusk);
    EXPECT_EQ (bytesOf (theme()), oldTheme);
    UserFiles::failWritesAfterBytes = -1;

    // Only the palette copy fails; loading must not touch the theme either.
    b.writeFile = [] (const juce::File&, const juce::MemoryBlock&) { return false; };
    saveAs ("Ember");
    EXPECT_EQ (b.saveButton.getButtonText(), "Save failed");
    EXPECT_EQ (bytesOf (palette ("Ember")), oldEmber);
    const auto rewrittenTheme = bytesOf (theme());
    b.loadPalette (0);
    EXPECT_EQ (b.saveButton.getButtonText(), "Load failed");
    EXPECT_EQ (bytesOf (theme()), rewrittenTheme);
    EXPECT_EQ (bytesOf (palette ("Dusk")), oldDusk);
}

TEST_F (ColourPalettes, EveryOpeningRescansAndDelDeletesTheSelectedRow)
{
    auto& b = openBrowser();
    // Out of order and in mixed case: a case-sensitive sort would put "Beta" before "alpha".
    for (const char* name : { "gamma", "alpha", "Beta" })
        writePalette (name, "K:cutoff=-1");
    palettes().getChildFile ("notes.txt").replaceWithText ("not a palette");
    EXPECT_TRUE (b.entries.empty());   // written after this opening's scan

    b.setVisible (false);
    editor->settings.onColourPalette();
    EXPECT_EQ (listedNames(), (std::vector<juce::String> { "alpha", "Beta", "gamma" }));
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (400, 225, 400, 350));

    b.paletteList.deselectAllRows();
    // triggerClick delivers the click by message, so the queue has to be pumped before the result
    // can be seen. With no row selected nothing is deleted.
    b.deleteButton.triggerClick();
    testsupport::pumpMessages();
    EXPECT_EQ (listedNames().size(), 3u);

    // Twice in a row, as a double-click gives it: nothing stays selected, so one palette goes.
    b.paletteList.selectRow (1);
    // After the first click "gamma" moves up to row 1. If the selection stayed there, the second
    // click would delete it too.
    for (int click = 0; click < 2; ++click)
    {
        b.deleteButton.triggerClick();
        testsupport::pumpMessages();
        EXPECT_EQ (b.paletteList.getSelectedRow(), -1) << click;
    }
    EXPECT_FALSE (palette ("Beta").exists());
    EXPECT_EQ (listedNames(), (std::vector<juce::String> { "alpha", "gamma" }));

    b.closeButton.triggerClick();
    testsupport::pumpMessages();
    EXPECT_FALSE (b.isVisible());
}

TEST_F (ColourPalettes, OnlyTheTitleBandDragsThePopUp)
{
    auto& b = openBrowser();
    const auto start = b.getPosition();
    // The press at y = 20 is on the title label, and the pop-up moves by the drag's distance: 130
    // - 100 = 30 and 35 - 20 = 15. The second press, at y = 40, is below the label, which ends at
    // 34.
    testsupport::MouseGesture (b, { 100.0f, 20.0f }).dragTo ({ 130.0f, 35.0f }).release();
    EXPECT_EQ (b.getPosition(), start + juce::Point<int> (30, 15));

    const auto moved = b.getPosition();
    testsupport::MouseGesture (b, { 100.0f, 40.0f }).dragTo ({ 130.0f, 60.0f }).release();
    EXPECT_EQ (b.getPosition(), moved);
}

TEST_F (ColourPalettes, RendersThePopUpWithThreePalettes)
{
    auto& b = openBrowser();
    for (const char* name : { "Dawn", "Dusk", "Night" })
        saveAs (name);
    b.nameEditor.clear();
    b.paletteList.selectRow (1);
    const auto image = testsupport::renderAndSave (b, "palette_popup");

    struct Bounds { juce::Component* c; juce::Rectangle<int> r; };
    // The bottom row runs without overlap, 4 pixels apart: the name field ends at 12 + 262 = 274,
    // Save covers 278 to 324 and the delete button starts at 328.
    const Bounds expected[] {
        { &b.closeButton, { 366, 10, 24, 24 } }, { &b.titleLabel, { 10, 10, 356, 24 } },
        { &b.paletteList, { 10, 38, 356, 272 } }, { &b.deleteButton, { 328, 314, 36, 26 } },
        { &b.saveButton, { 278, 314, 46, 26 } }, { &b.nameEditor, { 12, 314, 262, 26 } },
    };
    for (const auto& x : expected)
        EXPECT_EQ (x.c->getBounds(), x.r) << x.c->getName();

    // Row 1 (22..44 in the list) selected, row 0 plain, no row 3; the outline at the panel's edge.
    EXPECT_EQ (image.getPixelAt (10 + 200, 38 + 22 + 11).getARGB(), 0xFF1565C0u);
    EXPECT_EQ (image.getPixelAt (10 + 200, 38 + 11).getARGB(), 0xFF16213Eu);
    EXPECT_NE (image.getPixelAt (10 + 200, 38 + 66 + 11).getARGB(), 0xFF16213Eu);
    EXPECT_EQ (image.getPixelAt (200, 1).getARGB(), 0xFF42A5F5u);
}

} // namespace ColourPaletteBrowserTests
