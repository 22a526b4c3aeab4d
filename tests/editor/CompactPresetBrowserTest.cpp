/*
 * Steps the compact strip through categories and presets, by direct calls, menu results and button
 * clicks, and checks what it shows against what the processor loaded. SetUp writes the preset
 * files first and opens the editor afterwards, so the strip has them to list. Loads are detected
 * through the filter cutoff: it rests on a marker value, a restore moves it to the value of one
 * fixture, and restored() names that fixture and puts the marker back. Tests therefore call
 * restored() after a step to see its effect and to prepare for the next one.
 */
#include "EditorFixture.h"
#include "support/Display.h"
#include "support/Render.h"

namespace CompactPresetBrowserTests
{

// The compact preset strip over a folder of fixture presets. Each fixture stores its own
// cutoff, so a restore is seen (and counted) by the cutoff moving off a marker value.

namespace
{
// No fixture stores a cutoff near this value, the closest being 0.61, so a cutoff still here means
// that nothing was restored.
constexpr float marker = 0.987f;
constexpr int captionWaitRounds = 5000;   // idle rounds sleep a millisecond each

struct Fixture
{
    const char* file;
    const char* category;
    float cutoff;
    const char* storedName;   // empty: the file carries no preset name
};

// The cutoffs lie 0.05 apart, far more than the 0.001 that restored() allows, so a value matches
// one fixture at most. "Glass" alone stores a name, and "Plain" has no category; the others need
// the strip to name them after their files.
const Fixture fixtures[] {
    { "Bass A", "Bass", 0.11f, "" },
    { "Bass B", "Bass", 0.16f, "" },
    { "Bass C", "Bass", 0.21f, "" },
    { "Glass", "Pad", 0.26f, "Glass" },
    { "Haze", "Pad", 0.31f, "" },
    { "Lone Key", "Keys", 0.36f, "" },
    { "Chime", "Bells", 0.41f, "" },
    { "Lead A", "Lead", 0.46f, "" },
    { "Lead D", "Lead", 0.51f, "" },
    { "Vox Gone", "Vox", 0.56f, "" },
    { "Plain", "", 0.61f, "" },
};
} // namespace

class CompactPresetBrowserTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        for (const auto& f : fixtures)
            writePreset (f);

        // Listed under "Lead", but one is cut short and one is some other program's XML.
        juce::MemoryBlock lead;
        // A complete state with the category set, of which only the first half is written. "Lead
        // D" sorts after both bad files, so stepping has to get past them to reach it.
        processor->presetCategory = "Lead";
        processor->getStateInformation (lead);
        processor->presetCategory = {};
        presets().getChildFile ("Lead B broken.zelnpreset").replaceWithData (lead.getData(), lead.getSize() / 2);
        presets().getChildFile ("Lead C foreign.zelnpreset").replaceWithText ("<FOO presetCategory=\"Lead\"/>");

        // Writing the fixtures moved the real parameter and left it at 0.61, the last one's value.
        // Without this line the first restored() would report "Plain" though nothing had been
        // loaded.
        setNormalised ("filterCutoff", marker);
        openAndTick();
        editor->setSize (1200, 800);
        // Cleared after the editor has opened, so a name or category found later comes from the
        // test's own steps.
        processor->presetName = {};
        processor->presetCategory = {};
    }

    static juce::File presets() { return PresetLibrary::folder(); }

    // Passes the fixture through the processor's own state writer, so the file has the form that a
    // load expects. The cutoff stays at the fixture's value afterwards; only the name and category
    // are cleared.
    void writePreset (const Fixture& f)
    {
        setNormalised ("filterCutoff", f.cutoff);
        processor->presetName = f.storedName;
        processor->presetCategory = f.category;
        juce::MemoryBlock bytes;
        processor->getStateInformation (bytes);
        presets().getChildFile (juce::String (f.file) + ".zelnpreset").replaceWithData (bytes.getData(), bytes.getSize());
        processor->presetName = {};
        processor->presetCategory = {};
    }

    // The fixture whose cutoff a restore brought in, or empty when none ran; counts restores.
    juce::String restored()
    {
        // The marker goes back before the comparison, whatever the outcome. A second call with no
        // load in between therefore returns an empty string. The comparison has a tolerance
        // because the value has been through the stored state and the parameter's range.
        const float cutoff = normalised ("filterCutoff");
        setNormalised ("filterCutoff", marker);
        for (const auto& f : fixtures)
            if (std::abs (cutoff - f.cutoff) < 1.0e-3f)
            {
                ++restores;
                return f.file;
            }
        return {};
    }

    CompactPresetBrowser& strip() { return editor->compactPresets; }
    juce::String shownCategory() { return strip().categoryButton.getButtonText(); }
    juce::String shownPreset() { return strip().presetButton.getButtonText(); }

    // Counts the calls to restored() that found a fixture, not the loads themselves: two loads
    // between two calls would count once.
    int restores = 0;
};

TEST_F (CompactPresetBrowserTest, OpensOnBassWithItsFirstPresetWithoutLoading)
{
    EXPECT_TRUE (strip().isVisible());
    EXPECT_EQ (strip().getParentComponent(), &editor->grid);
    EXPECT_EQ (shownCategory(), "Bass");
    // The shown name comes from the list, not from a load: the cutoff is still on the marker and
    // the processor has no preset name.
    EXPECT_EQ (shownPreset(), "Bass A");
    EXPECT_EQ (restored(), "");
    EXPECT_TRUE (processor->presetName.isEmpty());
}

TEST_F (CompactPresetBrowserTest, CategoryStepsWrapAndNeverLoad)
{
    struct Case { int delta; const char* category; const char* preset; };
    // Each step starts where the one before ended. From "Bass", the first category, -1 wraps to
    // the last, and +1 wraps back. From "Lead" at index 1, +6 reaches index 7, "Chord", which has
    // no presets.
    const Case cases[] {
        { -1, "Bells", "Chime" },
        { 1, "Bass", "Bass A" },
        { 1, "Lead", "Lead A" },
        { 6, "Chord", "---" },
    };
    for (const auto& c : cases)
    {
        strip().stepCategory (c.delta);
        EXPECT_EQ (shownCategory(), c.category);
        EXPECT_EQ (shownPreset(), c.preset) << c.category;
    }
    // The click arrives by message, so it takes effect only once the queue is pumped. It steps
    // back from "Chord" to "Sequence".
    strip().categoryPrev.triggerClick();
    testsupport::pumpMessages();
    EXPECT_EQ (shownCategory(), "Sequence");
    EXPECT_EQ (restored(), "");
    EXPECT_TRUE (processor->presetName.isEmpty());
}

TEST_F (CompactPresetBrowserTest, PresetStepsWrapBothWaysAndLoadEachPreset)
{
    struct Case { int delta; const char* preset; };
    // Starting on "Bass A", the first step wraps back to the last of three presets. The later ones
    // go forward through the whole category and wrap once more at its end.
    const Case cases[] { { -1, "Bass C" }, { 1, "Bass A" }, { 1, "Bass B" }, { 1, "Bass C" }, { 1, "Bass A" } };
    for (const auto& c : cases)
    {
        strip().stepPreset (c.delta);
        EXPECT_EQ (shownPreset(), c.preset);
        EXPECT_EQ (restored(), c.preset);
        // The files carry no name, so the strip names the processor's preset.
        EXPECT_EQ (processor->presetName, c.preset);
        EXPECT_EQ (processor->presetCategory, "Bass");
    }
    EXPECT_EQ (restores, 5);

    // With a single preset a step in either direction wraps to the same one and must load it
    // again. Two steps and one click bring the count from 5 to 8.
    strip().applyCategoryMenuResult (4);   // Keys: one preset
    ASSERT_EQ (shownPreset(), "Lone Key");
    for (int delta : { 1, -1 })
    {
        strip().stepPreset (delta);
        EXPECT_EQ (restored(), "Lone Key");
    }
    strip().presetNext.triggerClick();
    testsupport::pumpMessages();
    EXPECT_EQ (restored(), "Lone Key");
    EXPECT_EQ (restores, 8);
}

TEST_F (CompactPresetBrowserTest, AnEmptyCategoryShowsDashesAndItsControlsDoNothing)
{
    strip().applyCategoryMenuResult (8);
    ASSERT_EQ (shownCategory(), "Chord");
    EXPECT_EQ (shownPreset(), "---");
    strip().stepPreset (1);
    strip().stepPreset (-1);
    EXPECT_EQ (strip().buildPresetMenu().getNumItems(), 0);
    // With nothing to list this must return without opening a menu. The result 1 on the next line
    // would mean the first preset if there were one.
    strip().showPresetMenu();
    strip().applyPresetMenuResult (1);
    EXPECT_EQ (shownPreset(), "---");
    EXPECT_EQ (restored(), "");
}

TEST_F (CompactPresetBrowserTest, MenusListTickAndApplyOnlyTheirOwnItems)
{
    strip().applyCategoryMenuResult (3);
    const auto categories = strip().buildCategoryMenu();
    EXPECT_EQ (categories.getNumItems(), ZelnProcessor::numPresetCategories);
    // Item IDs start at 1 because JUCE reports a dismissed menu as 0. ID 3 is therefore index 2 in
    // the category table, "Pad".
    for (juce::PopupMenu::MenuItemIterator it (categories); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_EQ (item.text, ZelnProcessor::kPresetCategories[(size_t) item.itemID - 1]);
        EXPECT_EQ (item.isTicked, item.itemID == 3) << item.text;
    }
    EXPECT_EQ (shownCategory(), "Pad");
    EXPECT_EQ (shownPreset(), "Glass");
    EXPECT_EQ (restored(), "");

    // Dismissed or unknown results change nothing.
    for (int result : { 0, -1, 13, 99 })
    {
        strip().applyCategoryMenuResult (result);
        strip().applyPresetMenuResult (result);
        EXPECT_EQ (shownCategory(), "Pad") << result;
        EXPECT_EQ (shownPreset(), "Glass") << result;
    }
    EXPECT_EQ (restored(), "");

    // Result 2 is the second row of "Pad". Unlike a category choice, a preset choice loads at
    // once, and the tick moves along with it.
    strip().applyPresetMenuResult (2);
    EXPECT_EQ (shownPreset(), "Haze");
    EXPECT_EQ (restored(), "Haze");
    const auto names = strip().buildPresetMenu();
    std::vector<std::pair<juce::String, bool>> items;
    for (juce::PopupMenu::MenuItemIterator it (names); it.next();)
        items.emplace_back (it.getItem().text, it.getItem().isTicked);
    EXPECT_EQ (items, (std::vector<std::pair<juce::String, bool>> { { "Glass", false }, { "Haze", true } }));
}

TEST_F (CompactPresetBrowserTest, MenuResultsAfterTheStripOrItsFileIsGoneDoNothing)
{
    // A file deleted after the scan: still listed, its load does nothing, and the name stays.
    strip().applyCategoryMenuResult (11);
    ASSERT_EQ (shownPreset(), "Vox Gone");
    presets().getChildFile ("Vox Gone.zelnpreset").deleteFile();
    // Run with an empty name and with a set one, because a failed load must neither fill in the
    // file's name nor clear the name already there. The category has one preset, so the step comes
    // back to the same missing file.
    for (const auto* before : { "", "Kept" })
    {
        processor->presetName = before;
        strip().applyPresetMenuResult (1);
        strip().stepPreset (1);
        EXPECT_EQ (processor->presetName, before);
        EXPECT_EQ (restored(), "");
    }

    // Both callbacks are taken while the strip exists and called after the editor has closed, as
    // when a menu is answered late. The processor outlives the editor, so restored() can still
    // tell whether anything was loaded.
    auto category = strip().categoryMenuCallback();
    auto preset = strip().presetMenuCallback();
    close();
    category (2);
    preset (1);
    EXPECT_EQ (restored(), "");
}

TEST_F (CompactPresetBrowserTest, FollowsAPopUpLoadAndStepsOnWithinItsCategory)
{
    auto& browser = editor->presetBrowser;
    browser.show (*processor, *editor);
    int glassRow = -1;
    // A visible row is an index into filteredRows, which in turn holds an index into entries.
    // loadPreset takes the visible row, so that is what the search keeps.
    for (int row = 0; row < browser.getNumRows(); ++row)
        if (browser.entries[(size_t) browser.filteredRows[(size_t) row]].name == "Glass")
            glassRow = row;
    ASSERT_GE (glassRow, 0);
    browser.loadPreset (glassRow);
    EXPECT_EQ (restored(), "Glass");
    // The test tells the strip nothing about this load; it has to follow by itself. The next step
    // then goes on from "Glass" to "Haze" within "Pad", not from the "Bass A" it showed at first.
    EXPECT_EQ (shownCategory(), "Pad");
    EXPECT_EQ (shownPreset(), "Glass");

    strip().stepPreset (1);
    EXPECT_EQ (shownPreset(), "Haze");
    EXPECT_EQ (restored(), "Haze");
}

TEST_F (CompactPresetBrowserTest, AFileWithoutAttributesNamesTheProcessorAfterTheFile)
{
    auto& s = strip();
    int plain = -1;
    for (int i = 0; i < (int) s.entries.size(); ++i)
        if (s.entries[(size_t) i].name == "Plain")
            plain = i;
    ASSERT_GE (plain, 0);
    EXPECT_EQ (s.entries[(size_t) plain].category, "");

    // No category lists it; put it in the shown row as a stale list would.
    s.filteredRows = { plain };
    s.presetIndex = 0;
    // Values from an earlier preset, both of which the load has to replace: the name by the file's
    // name and the category by an empty one.
    processor->presetName = "Old";
    processor->presetCategory = "Bass";
    s.loadCurrentPreset();
    EXPECT_EQ (restored(), "Plain");
    EXPECT_EQ (processor->presetName, "Plain");
    EXPECT_EQ (processor->presetCategory, "");
}

TEST_F (CompactPresetBrowserTest, ACorruptOrForeignPresetLoadsNothingAndTheNextStepMovesPastIt)
{
    strip().applyCategoryMenuResult (2);
    ASSERT_EQ (shownPreset(), "Lead A");
    processor->presetName = {};

    // A failed load still moves the position on. If it did not, the next step would meet the same
    // broken file again and never reach "Lead D".
    for (const auto* next : { "Lead B broken", "Lead C foreign" })
    {
        strip().stepPreset (1);
        EXPECT_EQ (shownPreset(), "Load failed") << next;
        EXPECT_EQ (restored(), "") << next;
        EXPECT_TRUE (processor->presetName.isEmpty()) << next;
    }
    strip().stepPreset (1);
    EXPECT_EQ (restored(), "Lead D");
    EXPECT_EQ (shownPreset(), "Lead D");

    // The pending caption restores belong to the failed steps and leave the shown name alone.
    ASSERT_TRUE (testsupport::pumpMessagesPast (CompactPresetBrowser::loadFailedMs));
    EXPECT_EQ (shownPreset(), "Lead D");

    // Back from "Lead D" onto the foreign file. With no further step the failure caption gives way
    // to the file's listed name, so the strip still shows where it stands.
    strip().stepPreset (-1);
    EXPECT_EQ (shownPreset(), "Load failed");
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([this] { return shownPreset() == "Lead C foreign"; },
                                                 captionWaitRounds));
    // This step lands on the broken file and loads nothing; the one after it reaches "Lead A".
    strip().stepPreset (-1);
    EXPECT_EQ (restored(), "");
    strip().stepPreset (-1);
    EXPECT_EQ (restored(), "Lead A");
    EXPECT_EQ (processor->presetName, "Lead A");
}

TEST_F (CompactPresetBrowserTest, RendersTheStripAt120By40)
{
    auto& s = strip();
    s.applyCategoryMenuResult (3);
    s.setBounds (0, 0, 120, 40);
    using R = juce::Rectangle<int>;
    // The strip is cut into thirds of 40 and rows of 20, with a margin of 1 inside each cell. The
    // button's cell from 40 to 80 gives x = 41 and width 38; the arrows' cells of 20 give x = 81
    // and 101 and width 18. The left third stays empty.
    EXPECT_EQ (s.categoryButton.getBounds(), R (41, 1, 38, 18));
    EXPECT_EQ (s.categoryPrev.getBounds(), R (81, 1, 18, 18));
    EXPECT_EQ (s.categoryNext.getBounds(), R (101, 1, 18, 18));
    EXPECT_EQ (s.presetButton.getBounds(), R (41, 21, 38, 18));
    EXPECT_EQ (s.presetPrev.getBounds(), R (81, 21, 18, 18));
    EXPECT_EQ (s.presetNext.getBounds(), R (101, 21, 18, 18));

    const auto image = testsupport::renderAndSave (s, "compact_preset_strip_120x40", {}, 6.0f);
    const juce::Colour fill (0xFF0A0A18), box (0xFF0A0A1E), triangle (0xFF3A3A3A);
    struct Probe { float x, y; juce::Colour colour; const char* what; };
    // Positions are in the strip's own coordinates. An arrow is probed at the middle of its box:
    // 81 + 9 = 90 across and 1 + 9 = 10 down.
    const Probe probes[] {
        { 10.0f, 10.0f, fill, "empty left third" },
        { 40.0f, 30.0f, fill, "gap left of the preset button" },
        { 80.0f, 10.0f, fill, "gap between button and arrow" },
        { 42.5f, 2.5f, box, "category button" },
        { 42.5f, 37.5f, box, "preset button" },
        { 83.5f, 3.5f, box, "arrow box" },
        { 90.0f, 10.0f, triangle, "category prev" },
        { 110.0f, 10.0f, triangle, "category next" },
        { 90.0f, 30.0f, triangle, "preset prev" },
        { 110.0f, 30.0f, triangle, "preset next" },
    };
    for (const auto& p : probes)
        EXPECT_LE (testsupport::colourDistance (testsupport::pixelAt (image, { p.x, p.y }), p.colour), 2) << p.what;

    // The left arrow's tip is at the left, its base on the right.
    EXPECT_LE (testsupport::colourDistance (testsupport::pixelAt (image, { 88.0f, 10.0f }), triangle), 2);
    // Three units above the middle line the triangle covers x = 92.5 but not x = 87, so it widens
    // to the right. An arrow pointing right would pass the probe at its centre but not these two.
    EXPECT_LE (testsupport::colourDistance (testsupport::pixelAt (image, { 87.0f, 7.0f }), box), 2);
    EXPECT_LE (testsupport::colourDistance (testsupport::pixelAt (image, { 92.5f, 7.0f }), triangle), 2);
}

} // namespace CompactPresetBrowserTests
