/*
 * Drives the preset pop-up of a live editor through its own fields, buttons and list, then checks
 * the results in three places: the files in the presets folder, the processor's preset name and
 * category, and the caption of the Save button. Tests of the pop-up itself first call openBrowser,
 * which opens the editor and sends the overwrite question to the presenter. saveAs and listedNames
 * then act on that same pop-up through the fixture's editor, so they need it open. Clicks made
 * with triggerClick arrive as messages, so each needs the message queue pumped before its effect
 * is checked.
 */
#include "EditorFixture.h"
#include "editor/UserFiles.h"
#include "processor/ParamCache.h"
#include "controls/CaptionFlash.h"
#include "support/Display.h"
#include "support/FakePresenter.h"
#include "support/FileBytes.h"
#include "support/MouseEvents.h"
#include "support/Render.h"
#include "editor/modules/SaveLoadModule.h"

namespace PresetBrowserTests
{

using testsupport::bytesOf;

// The preset pop-up: saving under typed names, scanning, loading and the name check.
// The overwrite question is answered by a fake presenter (the real box needs a display).

class PresetBrowserTest : public EditorFixture
{
protected:
    // The fixed size of 1200 by 800 makes the pop-up's layout predictable. The confirmation is
    // replaced before any save, so a name that already exists reaches the presenter instead of a
    // real box.
    PresetBrowser& openBrowser()
    {
        auto& e = openAndTick();
        e.setSize (1200, 800);
        auto& b = e.presetBrowser;
        b.confirm = presenter.confirmation();
        b.show (*processor, e);
        return b;
    }

    juce::File presets() const { return ZelnProcessor::getPresetsDirectory(); }

    // Fills both fields without notifications and calls savePreset directly, so the outcome can be
    // checked on return without pumping messages. The exception is a question the presenter holds
    // back: that save stays undecided until its answer is called.
    void saveAs (const juce::String& typed, const char* category = "Bass")
    {
        auto& b = editor->presetBrowser;
        b.nameEditor.setText (typed, false);
        b.categoryBox.setText (category, juce::dontSendNotification);
        b.savePreset();
    }

    // Reads the entries behind the list's rows in their stored order, so a comparison checks the
    // sorting as well as the contents.
    std::vector<juce::String> listedNames()
    {
        std::vector<juce::String> names;
        for (const auto& entry : editor->presetBrowser.entries)
            names.push_back (entry.name);
        return names;
    }

    // Belongs to the fixture, not to the editor, so a held-back answer can still be called once
    // the editor is closed.
    FakePresenter presenter;
};

TEST_F (PresetBrowserTest, SavesTheTrimmedNameAsBinaryStateAndSelectsIt)
{
    auto& b = openBrowser();
    b.nameEditor.setText ("  Warm Pad  ", false);
    // Id 3 is "Pad", while the filter button of the same category has index 2: JUCE reserves id 0
    // for no selection, so ids run one ahead of indices.
    b.categoryBox.setSelectedId (3, juce::dontSendNotification);
    ASSERT_TRUE (b.nameEditor.onReturnKey != nullptr);
    b.nameEditor.onReturnKey();

    const auto file = presets().getChildFile ("Warm Pad.zelnpreset");
    ASSERT_TRUE (file.existsAsFile());
    const auto bytes = bytesOf (file);
    const auto* head = static_cast<const unsigned char*> (bytes.getData());
    // The file must start with the header of the binary state. XML text would start with "<",
    // which is 0x3C.
    EXPECT_EQ (head[0], 0x56);
    EXPECT_EQ (head[1], 0x43);
    EXPECT_EQ (head[2], 0x32);
    EXPECT_EQ (head[3], 0x21);
    EXPECT_EQ (processor->presetName, "Warm Pad");
    EXPECT_EQ (processor->presetCategory, "Pad");
    EXPECT_EQ (b.saveButton.getButtonText(), "Saved!");
    // No scan is requested here: the save itself has to refresh the list and select the new row.
    ASSERT_EQ (b.getNumRows(), 1);
    EXPECT_EQ (b.presetList.getSelectedRow(), 0);
    EXPECT_EQ (b.entries[0].name, "Warm Pad");
    EXPECT_EQ (b.entries[0].category, "Pad");
}

TEST_F (PresetBrowserTest, ABlankNameWritesNothing)
{
    // Three spaces trim to an empty name. The caption stays "Save", unlike a name that is refused,
    // which shows "Invalid name".
    auto& b = openBrowser();
    saveAs ("   ");
    EXPECT_EQ (presets().findChildFiles (juce::File::findFiles, false).size(), 0);
    EXPECT_EQ (b.saveButton.getButtonText(), "Save");
}

TEST_F (PresetBrowserTest, AnExistingPresetIsReplacedOnlyByAnOverwriteThatWrites)
{
    auto& b = openBrowser();
    saveAs ("Keep");
    const auto file = presets().getChildFile ("Keep.zelnpreset");
    const auto original = bytesOf (file);
    // Changes the state after the first save, so an overwrite produces different bytes. Without
    // it, a replaced file could not be told from a kept one.
    setNormalised ("filterCutoff", 0.123f);
    const auto realWriter = b.writeFile;
    const UserFiles::Writer failingWriter = [] (const juce::File&, const juce::MemoryBlock&) { return false; };

    // In this order: the file keeps its first bytes until the last case replaces it.
    struct Case { const char* what; int answer; bool writeFails; bool replaced; const char* caption; };
    // Answer 0 is Cancel and 1 is Overwrite. A null caption is not checked, since after a Cancel
    // the button may still show "Saved!" from the earlier save.
    const Case cases[] {
        { "Cancel", 0, false, false, nullptr },
        { "Overwrite, the write fails", 1, true, false, "Save failed" },
        { "Overwrite", 1, false, true, "Saved!" },
    };
    for (const auto& c : cases)
    {
        // Cleared on each pass, so the text compared below must come from this pass's question.
        presenter.asked = {};
        presenter.answerWith = c.answer;
        b.writeFile = c.writeFails ? failingWriter : realWriter;
        saveAs ("Keep");
        EXPECT_EQ (presenter.asked, "Overwrite Preset?|A preset named \"Keep\" already exists.\nDo you want to overwrite it?|Overwrite,Cancel")
            << c.what;
        EXPECT_EQ (bytesOf (file) != original, c.replaced) << c.what;
        if (c.caption != nullptr)
            EXPECT_EQ (b.saveButton.getButtonText(), c.caption) << c.what;
    }
    // The caption returns to "Save" on a timer, which fires only while messages are pumped.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&b] { return b.saveButton.getButtonText() == "Save"; }, 5000));

    // The real writer never deletes the file for empty data.
    const auto replaced = bytesOf (file);
    EXPECT_FALSE (UserFiles::safeReplaceFile (file, {}));
    EXPECT_EQ (bytesOf (file), replaced);
}

TEST_F (PresetBrowserTest, ALateAnswerOrTimerAfterTheEditorClosedDoesNothing)
{
    openBrowser();
    saveAs ("Late");
    // The first save created the file, so this one raises the question, and the presenter keeps
    // the answer callback. Closing the editor before answering Overwrite runs that callback with
    // its pop-up gone.
    presenter.answerNow = false;
    saveAs ("Late");
    ASSERT_TRUE (presenter.pendingAnswer != nullptr);
    close();
    presenter.pendingAnswer (1);
    EXPECT_TRUE (testsupport::pumpMessagesPast (CaptionFlash::shownMs));   // the caption's timer fires on nothing
}

TEST_F (PresetBrowserTest, NamesThatWouldLeaveTheFolderAreRefused)
{
    auto& b = openBrowser();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Both slashes are refused whatever the platform, as are names starting with a dot, control
    // characters and excessive length. With the 11 characters of the extension, 300 letters make a
    // file name of 311, beyond the usual limit of 255; the 200 accepted below make 211.
    const juce::String refused[] { "../x", "/abs/x", "a/b", "a\\b", ".", "..", ".x", "tab\tname",
                                   juce::String::repeatedString ("n", 300) };
    for (const auto& name : refused)
    {
        saveAs (name);
        EXPECT_EQ (b.saveButton.getButtonText(), "Invalid name") << name;
    }
    // Searches subfolders too, so "a/b" cannot pass by creating a folder. The next check looks
    // through the whole home folder for a preset written elsewhere.
    EXPECT_EQ (presets().findChildFiles (juce::File::findFiles, true).size(), 0);
    EXPECT_EQ (home.findChildFiles (juce::File::findFiles, true, "*.zelnpreset").size(), 0);
    EXPECT_FALSE (juce::File ("/abs/x.zelnpreset").exists());

    saveAs ("~x");
    EXPECT_TRUE (juce::File (presets().getFullPathName() + "/~x.zelnpreset").existsAsFile());   // getChildFile would read "~" as home
    saveAs (juce::String::repeatedString ("n", 200));
    EXPECT_EQ (b.saveButton.getButtonText(), "Saved!");
}

TEST_F (PresetBrowserTest, APresetsFileInPlaceOfTheFolderWritesNothing)
{
    auto& b = openBrowser();
    // The folder has to go first, because a plain file cannot take its path while it exists. The
    // exact caption is left open below; only a report of success is ruled out.
    presets().deleteRecursively();
    presets().replaceWithText ("not a folder");
    saveAs ("Any");
    EXPECT_NE (b.saveButton.getButtonText(), "Saved!");
    EXPECT_EQ (presets().loadFileAsString(), "not a folder");
}

// The name goes into the host's chunk: a save that never reached the disk must not rename the instance.
TEST_F (PresetBrowserTest, AFailedSaveKeepsTheInstancesNameAndCategory)
{
    auto& b = openBrowser();
    saveAs ("First", "Lead");
    b.writeFile = [] (const juce::File&, const juce::MemoryBlock&) { return false; };
    saveAs ("Second", "Pad");
    EXPECT_EQ (b.saveButton.getButtonText(), "Save failed");
    EXPECT_FALSE (presets().getChildFile ("Second.zelnpreset").exists());
    EXPECT_EQ (processor->presetName, "First");
    EXPECT_EQ (processor->presetCategory, "Lead");

    // Decodes the chunk as a host would store it, so the old name is checked in the saved data and
    // not only in the processor's member.
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "First");
}

// "Del" twice in a row, as a double-click gives it, deletes one preset: nothing stays selected.
TEST_F (PresetBrowserTest, DelLeavesNoRowSelected)
{
    auto& b = openBrowser();
    for (const char* name : { "alpha", "beta", "gamma" })
        saveAs (name);
    // Row 1 is "beta". Once it is deleted, "gamma" moves up into row 1, so a selection kept by row
    // number would make the second click delete it as well.
    b.presetList.selectRow (1);
    for (int click = 0; click < 2; ++click)
    {
        b.deleteButton.triggerClick();
        testsupport::pumpMessages();
        EXPECT_EQ (b.presetList.getSelectedRow(), -1) << click;
    }
    EXPECT_EQ (listedNames(), (std::vector<juce::String> { "alpha", "gamma" }));
}

TEST_F (PresetBrowserTest, ScansSortedIgnoringCaseAndFiltersByCategory)
{
    auto& b = openBrowser();
    saveAs ("gamma");
    saveAs ("alpha", "Lead");
    saveAs ("Beta");
    presets().getChildFile ("garbage.zelnpreset").replaceWithText ("\x01\x02 not a preset");
    b.scanPresets();
    // Plain character order would put "Beta" first, as capitals come before small letters. The
    // unreadable file is still listed under its file name, and comes last only because "gar" sorts
    // after "gam".
    EXPECT_EQ (listedNames(), (std::vector<juce::String> { "alpha", "Beta", "gamma", "garbage" }));

    b.categoryButtons[2].triggerClick();   // "Pad"
    testsupport::pumpMessages();
    EXPECT_EQ (b.selectedCategory, 2);
    // The filter is on "Pad", so the new "Bass" preset is written but not listed, which leaves no
    // row to select.
    saveAs ("Bassline", "Bass");
    EXPECT_TRUE (presets().getChildFile ("Bassline.zelnpreset").existsAsFile());
    EXPECT_EQ (b.getNumRows(), 0);
    EXPECT_EQ (b.presetList.getSelectedRow(), -1);
}

TEST_F (PresetBrowserTest, AFileThatIsNotAStateRestoresNothing)
{
    auto& b = openBrowser();
    editor->spawnModule (ModuleCode::chorus, 0);
    editor->resized();
    processor->presetName = "Current";

    juce::MemoryBlock fooBinary;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("FOO"), fooBinary);
    // The leading letters fix the row order: plain text, XML text with a foreign root, binary
    // state with a foreign root, and a file deleted after the scan, whose row remains in the list.
    presets().getChildFile ("a garbage.zelnpreset").replaceWithText ("garbage");
    presets().getChildFile ("b text foo.zelnpreset").replaceWithText ("<FOO presetName=\"b\"/>");
    presets().getChildFile ("c binary foo.zelnpreset").replaceWithData (fooBinary.getData(), fooBinary.getSize());
    presets().getChildFile ("d vanished.zelnpreset").replaceWithText ("<PARAMETERS/>");
    b.scanPresets();
    ASSERT_EQ (b.getNumRows(), 4);
    presets().getChildFile ("d vanished.zelnpreset").deleteFile();

    int writes = 0;
    // Counts parameter change notifications, so a load that fails halfway is noticed even if the
    // rack and the name look untouched.
    struct Counter : juce::AudioProcessorListener
    {
        int& n;
        explicit Counter (int& count) : n (count) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++n; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } counter (writes);
    processor->addListener (&counter);
    for (int row = 0; row < 4; ++row)
    {
        // Blanked before each load, so "Current" proves that even a failed load writes the
        // button's text again from the processor's name.
        editor->compactPresets.presetButton.setButtonText ({});
        b.loadPreset (row);
        EXPECT_EQ (editor->compactPresets.presetButton.getButtonText(), "Current") << row;
    }
    // The listener is a local object, so it must be removed before it goes out of scope while the
    // processor lives on.
    processor->removeListener (&counter);
    EXPECT_EQ (writes, 0);
    EXPECT_EQ (editor->rack.order.codesText(), "C");
    EXPECT_EQ (processor->presetName, "Current");
}

TEST_F (PresetBrowserTest, ARoundTripRestoresParametersMappingsAndOrder)
{
    auto& b = openBrowser();
    auto& e = *editor;
    e.spawnModule (ModuleCode::chorus, 0);
    e.spawnModule (ModuleCode::lfo, 2);
    e.spawnModule (ModuleCode::delay, 0);
    e.resized();
    setNormalised ("filterCutoff", 0.3f);
    setPlain ("mag0_exists", 1.0f);
    const int slot = ParamCache::slotForId ("filterCutoff");
    ASSERT_TRUE (processor->router.addMapping (6, slot, 0.25f));
    const auto savedState = processor->getFullState();
    saveAs ("Trip", "Keys");

    // Moves the rack to a different module by restoring an edited state. The copy is essential: a
    // ValueTree refers to shared data, so setting the properties on savedState would also change
    // the values compared at the end.
    e.restoreFullState ([&] {
        auto other = savedState.createCopy();
        other.setProperty ("spawnOrder", "R", nullptr);
        other.setProperty ("spawnExtraIdx", "0", nullptr);
        return other;
    }());
    // These changes follow the restore above, which would otherwise bring back the saved cutoff of
    // 0.3 and the mapping.
    setNormalised ("filterCutoff", 0.7f);
    processor->router.clearAllMappings();
    processor->presetName = "Other";
    ASSERT_EQ (e.rack.order.codesText(), "R");

    ASSERT_EQ (b.getNumRows(), 1);
    editor->compactPresets.presetButton.setButtonText ({});
    b.listBoxItemDoubleClicked (0, testsupport::mouseEvent (b, {}, {}));

    // The two texts run in parallel: the second entry of each, "L" and "2", is the lfo spawned
    // with index 2.
    EXPECT_EQ (e.rack.order.codesText(), "C,L,D");
    EXPECT_EQ (e.rack.order.indicesText(), "0,2,0");
    EXPECT_NEAR (normalised ("filterCutoff"), 0.3f, 1.0e-4f);
    EXPECT_EQ (processor->router.getMappingCount (slot), 1);
    EXPECT_EQ (processor->presetName, "Trip");
    EXPECT_EQ (processor->presetCategory, "Keys");
    EXPECT_EQ (editor->compactPresets.presetButton.getButtonText(), "Trip");
    EXPECT_EQ (editor->compactPresets.categoryButton.getButtonText(), "Keys");
    for (auto* parameter : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            // Parameters the saved state has no entry for are skipped. The rest are compared in
            // plain units, not normalised ones.
            const auto stored = savedState.getChildWithProperty ("id", ranged->paramID);
            if (stored.isValid())
                EXPECT_NEAR (plain (ranged->paramID), (float) stored.getProperty ("value"), 1.0e-3f) << ranged->paramID;
        }
}

TEST_F (PresetBrowserTest, TheTopBarAndTheModuleOpenThePopUp)
{
    openAndTick();
    auto& e = *editor;
    e.setSize (1200, 800);
    e.topSaveButton.triggerClick();
    testsupport::pumpMessages();
    EXPECT_TRUE (e.presetBrowser.isVisible());
    // Centred in the editor: (1200 - 500) / 2 = 350 and (800 - 400) / 2 = 200. A second click on
    // the same button closes the pop-up.
    EXPECT_EQ (e.presetBrowser.getBounds(), juce::Rectangle<int> (350, 200, 500, 400));
    e.topSaveButton.triggerClick();
    testsupport::pumpMessages();
    EXPECT_FALSE (e.presetBrowser.isVisible());

    e.modules.get<SaveLoadModule>().panel.setSize (80, 40);
    // One press in the upper half of the 40-pixel panel and one in the lower. The pop-up is hidden
    // before each, so both have to open it.
    for (const float y : { 5.0f, 30.0f })
    {
        e.presetBrowser.hide();
        e.modules.get<SaveLoadModule>().panel.mouseDown (testsupport::mouseEvent (e.modules.get<SaveLoadModule>().panel, { 10.0f, y }, { 10.0f, y }));
        EXPECT_TRUE (e.presetBrowser.isVisible()) << y;
    }
}

TEST_F (PresetBrowserTest, RendersThePopUpWithThreePresets)
{
    auto& b = openBrowser();
    saveAs ("Alpha", "Bass");
    saveAs ("Bravo", "Lead");
    saveAs ("Charlie", "Pad");
    b.presetList.selectRow (1);
    const auto image = testsupport::renderAndSave (b, "preset_popup");

    struct Bounds { juce::Component* c; juce::Rectangle<int> r; };
    // Bounds are relative to the pop-up. The bottom row keeps gaps of 4 pixels: the name field
    // ends at 12 + 262 = 274 and the category box starts at 278, and likewise 374 to 378 and 424
    // to 428.
    const Bounds expected[] {
        { &b.closeButton, { 466, 10, 24, 24 } }, { &b.allButton, { 11, 38, 33, 22 } },
        { &b.presetList, { 10, 64, 456, 296 } }, { &b.deleteButton, { 428, 364, 36, 26 } },
        { &b.saveButton, { 378, 364, 46, 26 } }, { &b.categoryBox, { 278, 364, 96, 26 } },
        { &b.nameEditor, { 12, 364, 262, 26 } },
    };
    for (const auto& x : expected)
        EXPECT_EQ (x.c->getBounds(), x.r) << x.c->getName();

    // Row 1 (22..44 in the list) selected, row 0 plain; the outline at the panel's edge.
    EXPECT_EQ (image.getPixelAt (10 + 200, 64 + 22 + 11).getARGB(), 0xFF1565C0u);
    EXPECT_EQ (image.getPixelAt (10 + 200, 64 + 11).getARGB(), 0xFF16213Eu);
    EXPECT_EQ (image.getPixelAt (250, 1).getARGB(), 0xFF42A5F5u);

    // A panel made on its own, outside the editor, at the same 80 by 40 size; the pixel checked is
    // its centre.
    SaveLoadPanel module;
    module.setSize (80, 40);
    const auto moduleImage = testsupport::renderAndSave (module, "save_load_module");
    EXPECT_EQ (moduleImage.getPixelAt (40, 20).getARGB(), 0xFF3A3A5Eu);
}

} // namespace PresetBrowserTests
