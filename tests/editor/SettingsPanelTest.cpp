/*
 * Tests the settings panel by calling its buttons' handlers and checking what changes: captions,
 * parameters, the voice limit, the start file on disk and the callbacks the owner hooks in. The
 * fixture wires one panel to the processor's parameter tree and voice limit and to a set of fake
 * engine flags; some tests build a second, unwired panel, and one opens a copy through the editor.
 * The launcher, the write-failure setting and the strip text colour are static, so they outlive a
 * test and have to be put back. Caption restores run on the message loop, so tests that wait for
 * them must pump it.
 */
#include "EditorFixture.h"
#include "controls/MiniKnob.h"
#include "editor/ParameterWrites.h"
#include "processor/UserFiles.h"
#include "support/Display.h"
#include "support/Render.h"
#include "editor/modules/SettingsModule.h"

namespace SettingsPanelTests
{

// The Settings panel built on its own over a real parameter tree, with engine copies the
// test sets, and opened from the editor through a launcher that keeps the box in the test.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int captionRounds = 3000;   // message-loop rounds that outlast the 800 ms caption restore

// The engine copies, as the processor keeps them.
struct FakeFlags
{
    // Nothing in these tests carries a parameter change over to these copies. They keep their
    // value until a test sets them, which lets a test tell a caption or click that uses the copy
    // from one that uses the parameter.
    handover::Relaxed<bool> zoomOutRepeat, octaveMode12, octNegFM, phaseDelayFull, outlineMagnets, subFullQuality,
        reverbBroken, vowelContrast;
    handover::Relaxed<int> vowelSet;

    // The list is positional and does not follow the declaration order: vowelSet comes before
    // vowelContrast. Two bool pointers swapped here would still compile and give a button the
    // wrong flag. The pointers lead into this object, so it must outlive any panel that holds
    // them.
    Settings::OptionFlags pointers()
    {
        return { &zoomOutRepeat,  &octaveMode12, &octNegFM, &phaseDelayFull, &outlineMagnets,
                 &subFullQuality, &reverbBroken, &vowelSet, &vowelContrast };
    }
};

// Counts the sounding voices from index first upwards. With first 0 it counts them all; with 12 it
// counts those a limit of 12 does not allow, as indices 0 to 11 are the twelve allowed ones.
int activeVoicesFrom (ZelnProcessor& p, int first)
{
    int n = 0;
    for (int i = first; i < p.synth.getNumVoices(); ++i)
        n += p.synth.getVoice (i)->isVoiceActive() ? 1 : 0;
    return n;
}

// A call-out box stand-in: it owns the panel and records being dismissed.
struct FakeBox : juce::Component
{
    // Adding a child to a JUCE component does not pass ownership, so the unique_ptr keeps the
    // panel alive. The box starts visible so that a later isVisible() of false can only come from
    // being dismissed.
    explicit FakeBox (std::unique_ptr<juce::Component> c) : content (std::move (c))
    {
        addAndMakeVisible (*content);
        setVisible (true);
    }
    std::unique_ptr<juce::Component> content;
};
} // namespace

class SettingsPanel : public EditorFixture
{
protected:
    SettingsPanel()
    {
        // The panel works on the processor's own limit, not on a copy, so a click can be checked
        // in processor->voiceLimit at once. The callback only requests that the limit be applied;
        // the voices stop in a later processBlock.
        panel.voiceLimit = &processor->voiceLimit;
        panel.engineFlags = flags.pointers();
        panel.onVoicesChanged = [this] { processor->synth.requestVoiceLimitApply(); };
    }

    ~SettingsPanel() override
    {
        // Done in the destructor because a failed ASSERT leaves the test body early, and either
        // setting would then carry over into the next test.
        UserFiles::failWritesAfterBytes = -1;
        Settings::launcher = nullptr;
    }

    juce::String caption (Settings::Row row) { return panel.getButton (row).getButtonText(); }
    void click (Settings::Row row) { panel.getButton (row).triggerClick(); testsupport::pumpMessages (3); }
    // Calls the handler directly, with no message loop in between, so the check that follows sees
    // the caption before a timed restore can change it back.
    void clickNow (Settings::Row row) { panel.getButton (row).onClick(); }

    bool captionBecomes (Settings::Row row, const juce::String& text)
    {
        // Pumps messages until the caption matches or the rounds run out, so a restore that never
        // comes fails the test instead of hanging it.
        return testsupport::pumpMessagesUntil ([&] { return caption (row) == text; }, captionRounds);
    }

    // Must stay declared before panel: members are destroyed in reverse order, so the panel, which
    // holds pointers into flags, goes first.
    FakeFlags flags;
    Settings panel { processor->apvts };
};

TEST_F (SettingsPanel, VoicesStepThroughTheLimitsAndTheAudioThreadStopsTheVoicesAbove)
{
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer notes;
    // Twenty notes, 40 to 59, all start at sample 0, more than the lowest limit of 12 can hold.
    for (int k = 0; k < 20; ++k)
        notes.addEvent (juce::MidiMessage::noteOn (1, 40 + k, (juce::uint8) 100), 0);

    // The limit is set behind the panel's back, so the captions have to be refreshed by hand.
    processor->voiceLimit = 48;
    panel.refreshCaptions();
    EXPECT_EQ (caption (Settings::voicesRow), "Voices: 48");
    processor->processBlock (buffer, notes);
    // The count is measured rather than assumed to be 20. The check after it makes sure that some
    // voice at index 12 or above sounds; without one, the final count of zero would prove nothing.
    const int sounding = activeVoicesFrom (*processor, 0);
    ASSERT_GE (activeVoicesFrom (*processor, 12), 1);

    clickNow (Settings::voicesRow);
    EXPECT_EQ (processor->voiceLimit.load(), 64);
    EXPECT_EQ (caption (Settings::voicesRow), "Voices: 64");
    // An empty buffer, so that the next blocks do not start the twenty notes again. Raising the
    // limit from 48 to 64 must leave the number of sounding voices as it was.
    juce::MidiBuffer none;
    processor->processBlock (buffer, none);
    EXPECT_EQ (activeVoicesFrom (*processor, 0), sounding);

    // Going down to 12, the message thread stops nothing; the next block does.
    clickNow (Settings::voicesRow);
    EXPECT_EQ (processor->voiceLimit.load(), 12);
    EXPECT_EQ (caption (Settings::voicesRow), "Voices: 12");
    EXPECT_EQ (activeVoicesFrom (*processor, 0), sounding);
    processor->processBlock (buffer, none);
    EXPECT_EQ (activeVoicesFrom (*processor, 12), 0);

    // The first five pairs are the full cycle, with 64 wrapping to 12. The last two start from
    // values outside it: 20 goes to 12, not up to 24, and so does 0.
    const std::pair<int, int> steps[] = { { 12, 24 }, { 24, 36 }, { 36, 48 }, { 48, 64 }, { 64, 12 }, { 20, 12 }, { 0, 12 } };
    for (const auto& [from, to] : steps)
        EXPECT_EQ (Settings::nextVoiceLimit (from), to) << from;
}

TEST_F (SettingsPanel, OptionsCaptionFromTheEngineCopyAndFlipTheirParameter)
{
    // Copy and parameter are set to the same value by hand, since no audio block runs here to
    // bring them together.
    flags.reverbBroken = true;
    setPlain ("reverbBroken", 1.0f);
    flags.vowelSet = 6;
    setPlain ("vowelSet", 6.0f);
    panel.refreshCaptions();
    EXPECT_EQ (caption (Settings::reverbRow), "Reverb: Broken");
    EXPECT_EQ (caption (Settings::vowelsRow), "Vowels: Taa");

    clickNow (Settings::reverbRow);
    EXPECT_EQ (plain ("reverbBroken"), 0.0f);
    EXPECT_EQ (caption (Settings::reverbRow), "Reverb: Fixed");

    clickNow (Settings::vowelsRow);
    EXPECT_EQ (plain ("vowelSet"), 0.0f);
    EXPECT_EQ (caption (Settings::vowelsRow), "Vowels: Classic");
    // The engine copy still says 6, and a step taken from it would give 0 again. Reaching 1 shows
    // that the click counts on from the parameter.
    clickNow (Settings::vowelsRow);
    EXPECT_EQ (plain ("vowelSet"), 1.0f);
    EXPECT_EQ (caption (Settings::vowelsRow), "Vowels: AEIOU");

    // One past the last set and one below the first: both fall back to the caption of set 0.
    EXPECT_EQ (Settings::vowelSetCaption (7), "Vowels: Classic");
    EXPECT_EQ (Settings::vowelSetCaption (-1), "Vowels: Classic");
}

// No audio block runs between the clicks, so the engine copies never move: the second
// click must still undo the first.
TEST_F (SettingsPanel, TwoClicksWithoutABlockBringTheParameterBack)
{
    const std::tuple<Settings::Row, const char*, const char*, const char*> cases[] = {
        { Settings::magnetsRow, "outlineMagnets", "Magnets: Outline", "Magnets: Filled" },
        { Settings::octaveModeRow, "octaveMode12", "1/2 Mode: +1/+2 Oct", "1/2 Mode: L/R Pan" },
        { Settings::octNegRow, "octNegFM", "Oct-: FM", "Oct-: AM" },
        { Settings::phaseDelayRow, "phaseDelayFull", "Phase/Delay: Full", "Phase/Delay: Light" },
        { Settings::zoomOutRow, "zoomOutRepeat", "Zoom Out: Repeat", "Zoom Out: Silence" },
        { Settings::subRow, "subFullQuality", "Sub: Full", "Sub: Light" },
        { Settings::vowelOrderRow, "vowelContrast", "Vowel Order: Contrast", "Vowel Order: Smooth" },
        { Settings::reverbRow, "reverbBroken", "Reverb: Broken", "Reverb: Fixed" },
    };
    for (const auto& [row, id, onCaption, offCaption] : cases)
    {
        // The starting value is read, not assumed, so the test holds whichever way a parameter's
        // default is set.
        const float first = plain (id);
        clickNow (row);
        EXPECT_NE (plain (id), first) << id;
        // If first is 1, this click turns the option off and shows offCaption, and the next one
        // brings back onCaption. If first is 0, the two swap.
        EXPECT_EQ (caption (row), first > 0.5f ? offCaption : onCaption) << id;
        clickNow (row);
        EXPECT_EQ (plain (id), first) << id;
        EXPECT_EQ (caption (row), first > 0.5f ? onCaption : offCaption) << id;
    }

    // The vowel set is a cycle of seven, not a switch, so two clicks move on by two: 3, 4, 5.
    // Steps taken from the unmoved engine copy would not add up.
    setPlain ("vowelSet", 3.0f);
    clickNow (Settings::vowelsRow);
    clickNow (Settings::vowelsRow);
    EXPECT_EQ (plain ("vowelSet"), 5.0f);
}

TEST_F (SettingsPanel, AButtonWithoutItsPointerDoesNothing)
{
    Settings bare (processor->apvts);
    // copyState() writes the current parameter values into the tree before copying it, so
    // comparing the whole XML catches a change to any parameter, not just the one a row belongs
    // to.
    const auto before = processor->apvts.copyState().toXmlString();
    const std::pair<Settings::Row, const char*> cases[] = {
        { Settings::magnetsRow, "Magnets: Filled" },     { Settings::voicesRow, "Voices: 64" },
        { Settings::octaveModeRow, "1/2 Mode: L/R Pan" }, { Settings::octNegRow, "Oct-: AM" },
        { Settings::phaseDelayRow, "Phase/Delay: Light" }, { Settings::zoomOutRow, "Zoom Out: Repeat" },
        { Settings::subRow, "Sub: Full" },                { Settings::vowelsRow, "Vowels: Classic" },
        { Settings::vowelOrderRow, "Vowel Order: Smooth" }, { Settings::reverbRow, "Reverb: Fixed" },
    };
    // Differs from the 64 that the unwired panel shows, so neither the caption nor the click can
    // be reaching the processor's limit unnoticed.
    processor->voiceLimit = 24;
    for (const auto& [row, text] : cases)
    {
        bare.refreshCaptions();
        bare.getButton (row).onClick();
        EXPECT_EQ (bare.getButton (row).getButtonText(), text);
    }
    EXPECT_EQ (processor->voiceLimit.load(), 24);
    EXPECT_EQ (processor->apvts.copyState().toXmlString(), before);
}

TEST_F (SettingsPanel, LoadDefaultIgnoresMissingGarbledAndForeignFiles)
{
    int loads = 0;
    panel.onLoadState = [&] (const juce::ValueTree&) { ++loads; };
    const auto file = Settings::getStartFile();

    // The empty entry stands for no file at all. The third is well-formed but has a foreign root
    // tag. The last has the right root and is well-formed too, with a value of 1,048,576 plus
    // 65,536 times 5 characters, so neither of those grounds is enough to refuse it.
    const juce::String contents[] = {
        {}, "not xml at all <", "<FOO><PARAM id=\"gain\" value=\"0.5\"/></FOO>",
        // A garbled file as large as a state: nesting that would take the parser's whole stack,
        // and references whose cost grows with the length of their value.
        "<PARAMETERS>" + juce::String::repeatedString ("<a>", 200000) + "</PARAMETERS>",
        "<PARAMETERS presetName=\"" + juce::String::repeatedString ("x", 1 << 20)
            + juce::String::repeatedString ("&amp;", 1 << 16) + "\"/>",
    };
    for (const auto& text : contents)
    {
        // Deleting first keeps the previous round's file from being read, and for the empty entry
        // it is the whole setup.
        file.deleteFile();
        if (text.isNotEmpty())
        {
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (file.replaceWithText (text));
        }
        clickNow (Settings::loadDefaultRow);
        // The label is cut to 64 characters because some of the contents run to more than a
        // million.
        EXPECT_EQ (loads, 0) << text.substring (0, 64);
        EXPECT_EQ (caption (Settings::loadDefaultRow), "Load Default");
    }

    // A valid file goes to the full restore once; the caption comes back after a while.
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (processor->apvts.copyState().createXml()->writeTo (file));
    // A ValueTree is a counted reference, so assigning it in the callback keeps the tree alive for
    // the checks after the click.
    juce::ValueTree received;
    panel.onLoadState = [&] (const juce::ValueTree& tree) { ++loads; received = tree; };
    clickNow (Settings::loadDefaultRow);
    EXPECT_EQ (loads, 1);
    EXPECT_TRUE (received.hasType ("PARAMETERS"));
    EXPECT_EQ (caption (Settings::loadDefaultRow), "Loaded!");
    EXPECT_TRUE (captionBecomes (Settings::loadDefaultRow, "Load Default"));
}

TEST_F (SettingsPanel, SaveAsDefaultWritesTheStrippedFullState)
{
    panel.getStateToSave = [this] { return processor->getFullState(); };
    panel.onBeforeSave = [this] (juce::ValueTree& tree) { processor->stripInactiveMagnetState (tree); };
    // Plants a property of a magnet that does not exist. The check below guards the premise: the
    // save drops the state of inactive magnets, so magnet 5 has to be inactive for its property to
    // go.
    processor->apvts.state.setProperty ("mag5_x", 0.3f, nullptr);
    ASSERT_FALSE (processor->magnets[5].exists.load());

    clickNow (Settings::saveDefaultRow);
    EXPECT_EQ (caption (Settings::saveDefaultRow), "Saved!");
    // Reads the file back from disk, so the checks cover what was written and not just the tree
    // handed to the callbacks.
    const auto xml = juce::parseXML (Settings::getStartFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMETERS"));
    EXPECT_FALSE (xml->hasAttribute ("mag5_x"));
    EXPECT_TRUE (captionBecomes (Settings::saveDefaultRow, "Save as Default"));
}

TEST_F (SettingsPanel, AFailedSaveSaysSoAndKeepsTheOldFile)
{
    const auto file = Settings::getStartFile();
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("<PARAMETERS old=\"1\"/>"));
    juce::MemoryBlock old;
    ASSERT_TRUE (file.loadFileAsData (old));

    // The failure is switched on for this one click only. A save that wrote straight over the old
    // file and stopped after ten bytes would leave it cut short, which the byte comparison below
    // would show.
    UserFiles::failWritesAfterBytes = 10;
    clickNow (Settings::saveDefaultRow);
    UserFiles::failWritesAfterBytes = -1;
    EXPECT_NE (caption (Settings::saveDefaultRow), "Saved!");
    EXPECT_EQ (caption (Settings::saveDefaultRow), "Save failed");
    juce::MemoryBlock now;
    ASSERT_TRUE (file.loadFileAsData (now));
    EXPECT_EQ (now, old);

    // A regular file where the folder should be.
    const auto folder = UserFiles::getUserFolder();
    // Removes the user folder with everything in it and puts a file in its place, so the folder
    // cannot be created. A fresh panel is used because the first one may still show its failure
    // caption. The file must still be there afterwards: a save may not clear it out of the way.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    Settings fresh (processor->apvts);
    fresh.getButton (Settings::saveDefaultRow).onClick();
    EXPECT_NE (fresh.getButton (Settings::saveDefaultRow).getButtonText(), "Saved!");
    EXPECT_TRUE (folder.existsAsFile());
}

TEST_F (SettingsPanel, StripTextFlipsTheColourAndItsParameter)
{
    // The colour is static and shared by all knobs, so it is saved here and put back at the end.
    // It is set before the panel is built because the caption is checked without a refresh. The
    // checks are all EXPECT, which carry on after a failure, so the last line is still reached.
    const auto original = MiniKnob::stripTextColour;
    MiniKnob::stripTextColour = juce::Colours::white;
    Settings fresh (processor->apvts);
    EXPECT_EQ (fresh.getButton (Settings::stripTextRow).getButtonText(), "Strip Text: White");

    fresh.getButton (Settings::stripTextRow).onClick();
    EXPECT_EQ (MiniKnob::stripTextColour, juce::Colours::black);
    EXPECT_EQ (fresh.getButton (Settings::stripTextRow).getButtonText(), "Strip Text: Black");
    EXPECT_EQ (plain ("stripTextBlack"), 1.0f);

    fresh.getButton (Settings::stripTextRow).onClick();
    EXPECT_EQ (MiniKnob::stripTextColour, juce::Colours::white);
    EXPECT_EQ (plain ("stripTextBlack"), 0.0f);
    MiniKnob::stripTextColour = original;
}

TEST_F (SettingsPanel, LoadInitRunsItsCallbackAndSaysReset)
{
    int inits = 0;
    panel.onLoadInit = [&] { ++inits; };
    clickNow (Settings::loadInitRow);
    EXPECT_EQ (inits, 1);
    EXPECT_EQ (caption (Settings::loadInitRow), "Reset!");
    EXPECT_TRUE (captionBecomes (Settings::loadInitRow, "Load Init"));
}

// A caption restore that comes after the panel is gone touches nothing.
TEST_F (SettingsPanel, CaptionRestoresAfterThePanelIsGoneDoNothing)
{
    // Both clicks change a caption that is due to be restored later. The panel is destroyed before
    // any message is pumped, and the wait then runs past the restore time, so late callbacks come
    // due with no panel left.
    auto gone = std::make_unique<Settings> (processor->apvts);
    gone->getButton (Settings::saveDefaultRow).onClick();
    gone->getButton (Settings::loadInitRow).onClick();
    gone.reset();
    EXPECT_TRUE (testsupport::pumpMessagesPast (Settings::captionRestoreMs));
}

TEST_F (SettingsPanel, TheSetButtonOpensACopyThatTheEditorClosesWithItself)
{
    // The launcher captures these locals by reference and the test keeps the box, handing out only
    // a raw pointer. That way the box and its panel can still be examined after the editor has
    // closed.
    std::unique_ptr<FakeBox> box;
    juce::Rectangle<int> pointedAt;
    Settings::launcher = [&] (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area)
    {
        pointedAt = area;
        box = std::make_unique<FakeBox> (std::move (content));
        return box.get();
    };

    auto& e = open();
    // Set after the editor is open, so the caption "Voices: 36" shows that the copy reads the
    // limit when it is opened.
    processor->voiceLimit = 36;
    bool ran = false;
    e.settings.onLoadInit = [&] { ran = true; };
    e.settings.onColourPalette = [&] { ran = true; };
    e.settings.onVoicesChanged = [&] { ran = true; };

    e.modules.get<SettingsModule>().button.onClick();
    ASSERT_NE (box, nullptr);
    auto* copy = dynamic_cast<Settings*> (box->content.get());
    ASSERT_NE (copy, nullptr);
    EXPECT_NE (copy, &e.settings);
    EXPECT_EQ (copy->getBounds().getWidth(), Settings::panelWidth);
    EXPECT_EQ (copy->getBounds().getHeight(), Settings::panelHeight);
    EXPECT_EQ (pointedAt, e.modules.get<SettingsModule>().button.getScreenBounds());
    EXPECT_EQ (copy->getButton (Settings::voicesRow).getButtonText(), "Voices: 36");

    close();
    EXPECT_FALSE (box->isVisible());
    // The box is hidden but the copy still exists, as the test owns it, so its buttons can still
    // be called. None may reach the closed editor's callbacks, and the limit must stay at 36 where
    // a working click would step it to 48.
    for (auto row : { Settings::loadInitRow, Settings::colourPaletteRow, Settings::voicesRow })
        copy->getButton (row).onClick();
    EXPECT_FALSE (ran);
    EXPECT_EQ (processor->voiceLimit.load(), 36);
}

TEST_F (SettingsPanel, PanelPicture)
{
    panel.setSize (Settings::panelWidth, Settings::panelHeight);
    const auto image = testsupport::renderAndSave (panel, "settings_panel");

    // Rows are 28 high and start every 32 pixels, leaving gaps of 4. The last bottom edge, 514, is
    // 6 + 32 * 15 + 28, so there are 16 rows. Of the points sampled below, (110, 36) lies in the
    // gap between row 0, which ends at 34, and row 1, which starts at 38.
    const auto rows = Settings::rowBounds (panel.getLocalBounds());
    for (int k = 0; k < Settings::numRows; ++k)
        EXPECT_EQ (rows[(size_t) k], juce::Rectangle<int> (6, 6 + 32 * k, 208, 28)) << k;
    EXPECT_EQ (rows.back().getBottom(), 514);

    // The panel's fill shows in the margins and the gaps, the buttons' in their rows.
    for (auto p : { juce::Point<float> (2, 2), juce::Point<float> (110, 36), juce::Point<float> (217, 520) })
        EXPECT_TRUE (testsupport::sameColour (testsupport::pixelAt (image, p), juce::Colour (Settings::panelFill)))
            << testsupport::describe (testsupport::pixelAt (image, p));
    for (int k = 0; k < Settings::numRows; ++k)
    {
        // Six pixels in from the button's left edge and halfway down, clear of its border.
        const auto p = juce::Point<float> (12, (float) rows[(size_t) k].getCentreY());
        EXPECT_TRUE (testsupport::sameColour (testsupport::pixelAt (image, p), juce::Colour (Settings::buttonFill), 8))
            << k << " " << testsupport::describe (testsupport::pixelAt (image, p));
    }

    // Rows 1 to 3 write in their own colours.
    const std::pair<int, juce::uint32> texts[] = { { 0, Settings::loadInitText }, { 1, Settings::loadDefaultText },
                                                   { 2, Settings::saveDefaultText } };
    for (const auto& [k, colour] : texts)
    {
        // Smoothed text may have no pixel of the exact colour, so the closest one in the row
        // counts. Starting at 255 makes a row with no similar pixel fail the limit of 24.
        int closest = 255;
        const auto area = rows[(size_t) k];
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                closest = std::min (closest, testsupport::colourDistance (image.getPixelAt (x, y), juce::Colour (colour)));
        EXPECT_LE (closest, 24) << k;
    }
}

} // namespace SettingsPanelTests
