#include "EditorFixture.h"
#include "controls/MiniKnob.h"
#include "controls/SpawnSystem.h"
#include "editor/PresetLibrary.h"
#include <map>
#include "support/Render.h"
#include "editor/modules/ReverbModule.h"
#include "editor/modules/SaturatorModule.h"

namespace EditorRenderTests
{

// The editor drawn into images at the sizes of the layout figures: the background
// shows in the gaps, around the spawn buttons and right of the last column.

using testsupport::describe;
using testsupport::pixelAt;
using testsupport::sameColour;

namespace
{
const juce::Colour background { MiniKnob::defaultEditorBg };
const juce::Colour buttonBox { SpawnSystem::buttonBg };

juce::Rectangle<int> inEditor (ZelnEditor& e, juce::Component& c)
{
    return e.getLocalArea (c.getParentComponent(), c.getBounds());
}
} // namespace

class EditorRender : public EditorFixture
{
protected:
    // The background in the gaps between cells of the given grid rows (not those inside a
    // control that spans several cells) and right of column 24, above the resize corner.
    void expectBackgroundAroundCells (const juce::Image& image, ZelnEditor& e, std::initializer_list<int> rows)
    {
        const auto origin = e.grid.getPosition();
        const int pitchX = e.grid.getCellWidth() + SlotGrid::gap;
        for (int row : rows)
        {
            const int y = (e.grid.getSlotBounds (0, row, 1) + origin).getCentreY();
            for (int column = 0; column < EditorLayout::columns - 1; ++column)
            {
                if (e.grid.getEntry (column + 1, row).span == 0)
                    continue;
                const int x = origin.x + column * pitchX + e.grid.getCellWidth();
                EXPECT_TRUE (sameColour (image.getPixelAt (x, y), background, 0))
                    << "gap after column " << column << " in row " << row << ": " << describe (image.getPixelAt (x, y));
            }
        }

        const int lastX = origin.x + EditorLayout::columns * pitchX - SlotGrid::gap;
        for (int x = lastX; x < e.getWidth(); x += 3)
            for (int y = 0; y < e.getHeight() - PluginWindow::cornerSize; y += 7)
                ASSERT_TRUE (sameColour (image.getPixelAt (x, y), background, 0))
                    << "right strip at " << x << "," << y << ": " << describe (image.getPixelAt (x, y));
    }
};

TEST_F (EditorRender, At800x700TheSpawnButtonSitsInA2PixelMargin)
{
    auto& e = openShown();
    e.timerCallback();
    ASSERT_EQ (MiniKnob::editorBgColour, background);
    const auto image = testsupport::renderAndSave (e, "editor_800x700", {}, 2.0f);

    const auto spawn = inEditor (e, e.spawnSystem);
    EXPECT_EQ (spawn, juce::Rectangle<int> (1, 637, 30, 52));
    const auto around = image.getClippedImage (spawn.expanded (4));
    testsupport::writePng (around.rescaled (around.getWidth() * 8, around.getHeight() * 8, juce::Graphics::lowResamplingQuality),
                           "editor_800x700_spawn_buttons_x8");
    for (int i = 0; i < 2; ++i)
    {
        for (const auto p : { juce::Point<int> (spawn.getX() + i, spawn.getCentreY()),
                              juce::Point<int> (spawn.getRight() - 1 - i, spawn.getCentreY()),
                              juce::Point<int> (spawn.getCentreX(), spawn.getY() + i),
                              juce::Point<int> (spawn.getCentreX(), spawn.getBottom() - 1 - i) })
            EXPECT_TRUE (sameColour (image.getPixelAt (p.x, p.y), background, 0)) << p.toString() << " "
                                                                                  << describe (image.getPixelAt (p.x, p.y));
    }
    for (const auto p : { juce::Point<int> (spawn.getX() + 4, spawn.getY() + 4),
                          juce::Point<int> (spawn.getRight() - 5, spawn.getBottom() - 5) })
        EXPECT_TRUE (sameColour (image.getPixelAt (p.x, p.y), buttonBox, 0)) << p.toString() << " "
                                                                             << describe (image.getPixelAt (p.x, p.y));

    // Nothing of the rack shows right of the spawn buttons while no module is spawned.
    for (int x = spawn.getRight() + 1; x < inEditor (e, e.dropZone).getRight(); x += 5)
        ASSERT_TRUE (sameColour (image.getPixelAt (x, spawn.getCentreY()), background, 0)) << x;

    expectBackgroundAroundCells (image, e, { 0, 9, 10, 11 });
}

TEST_F (EditorRender, At1002x700WithTwoModules)
{
    auto& e = openShown();
    e.timerCallback();
    e.setSize (1002, 700);
    e.spawnModule (ModuleCode::chorus, 0);
    e.spawnModule (ModuleCode::saturator, 0);
    const auto image = testsupport::renderAndSave (e, "editor_1002x700", {}, 2.0f);

    ASSERT_EQ (e.grid.getCellWidth(), 39);
    expectBackgroundAroundCells (image, e, { 0, 9, 11, 12 });

    // The saturator's knobs in columns 5 and 6, the background right after them.
    const auto mix = inEditor (e, e.modules.get<SaturatorModule>().mix);
    EXPECT_EQ (mix, juce::Rectangle<int> (241, 1 + 12 * 53, 39, 52));
    EXPECT_TRUE (sameColour (image.getPixelAt (mix.getRight() + 5, mix.getCentreY()), background, 0));
}

TEST_F (EditorRender, WithTwoRackRows)
{
    auto& e = openShown();
    e.timerCallback();
    for (int i = 0; i < 4; ++i)
        e.spawnModule (ModuleCode::lfo, -1);
    e.spawnModule (ModuleCode::reverb, 0);
    const auto image = testsupport::renderAndSave (e, "editor_two_rack_rows", {}, 2.0f);

    ASSERT_EQ (e.grid.getRows(), 14);
    ASSERT_EQ (e.grid.getCellHeight(), 48);
    expectBackgroundAroundCells (image, e, { 0, 11, 12, 13 });

    // The second rack row holds the reverb from column 0; the rest of it is background.
    const auto size = inEditor (e, e.modules.get<ReverbModule>().size);
    EXPECT_EQ (size, juce::Rectangle<int> (1, 1 + 13 * 49, 30, 48));
    for (int x = inEditor (e, e.modules.get<ReverbModule>().dryWet).getRight() + 1; x < 770; x += 5)
        ASSERT_TRUE (sameColour (image.getPixelAt (x, size.getCentreY()), background, 0)) << x;
}

namespace
{
// The rows of an area that hold text (bright pixels): the height from the first to the last,
// and how many separate bands of them there are (lines of text).
struct TextRows
{
    int height = 0, bands = 0;
};

TextRows textRows (const juce::Image& image, juce::Rectangle<int> area)
{
    TextRows rows;
    int first = -1, last = -1;
    bool inBand = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        bool bright = false;
        for (int x = area.getX(); x < area.getRight() && ! bright; ++x)
            bright = image.getPixelAt (x, y).getPerceivedBrightness() > 0.45f;
        if (bright)
        {
            first = first < 0 ? y : first;
            last = y;
            rows.bands += inBand ? 0 : 1;
        }
        inBand = bright;
    }
    rows.height = first < 0 ? 0 : last - first + 1;
    return rows;
}
} // namespace

// "SET", "SAVE" and the preset strip's texts grow with the window as "INFO" does; a preset name
// of one word too long for its button stays on one line (cut short) instead of breaking inside the word.
TEST_F (EditorRender, TopCellTextsAndThePresetStripScaleWithTheWindow)
{
    PresetLibrary::folder().createDirectory();
    processor->presetCategory = "Bass";
    juce::MemoryBlock bytes;
    processor->getStateInformation (bytes);
    processor->presetCategory = {};
    PresetLibrary::folder().getChildFile ("Wobbleheimerisation.zelnpreset").replaceWithData (bytes.getData(), bytes.getSize());

    auto& e = openShown();
    e.timerCallback();
    ASSERT_EQ (e.compactPresets.presetButton.getButtonText(), "Wobbleheimerisation");
    std::map<juce::String, std::array<TextRows, 2>> texts;
    const juce::Point<int> sizes[] { { 800, 700 }, { 1600, 1400 } };
    for (size_t s = 0; s < 2; ++s)
    {
        e.setSize (sizes[s].x, sizes[s].y);
        e.timerCallback();
        const auto image = testsupport::renderAndSave (e, "editor_top_cell_" + juce::String (sizes[s].x), {}, 1.0f);
        const auto zoom = image.getClippedImage (inEditor (e, e.compactPresets).getUnion (inEditor (e, e.infoButton)));
        testsupport::writePng (zoom.rescaled (zoom.getWidth() * 4, zoom.getHeight() * 4, juce::Graphics::lowResamplingQuality),
                               "editor_top_cell_" + juce::String (sizes[s].x) + "_x4");
        for (auto* c : std::initializer_list<juce::Component*> { &e.topSetButton, &e.topSaveButton, &e.infoButton,
                                                                 &e.compactPresets.categoryButton,
                                                                 &e.compactPresets.presetButton })
            texts[c == &e.infoButton ? "INFO" : c->getName().isNotEmpty() ? c->getName() : juce::String::toHexString ((juce::pointer_sized_int) c)][s]
                = textRows (image, inEditor (e, *c).reduced (2));
    }
    for (const auto& [name, at] : texts)
    {
        SCOPED_TRACE (name.toStdString());
        EXPECT_GT (at[0].height, 4);
        EXPECT_GE (at[1].height, at[0].height * 3 / 2) << at[0].height << " -> " << at[1].height;
        EXPECT_EQ (at[0].bands, 1);
        EXPECT_EQ (at[1].bands, 1);
    }
}

// Every button without a look of its own is drawn by the editor's flat look.
TEST (EditorFlatButtonLook, HoverPressAndToggleColours)
{
    ZelnEditor::FlatButtonLnF look;
    const juce::Colour bg { 0xFF305070 };

    auto drawn = [&] (juce::Button& button, bool highlighted, bool down)
    {
        button.setSize (40, 30);
        juce::Image image (juce::Image::ARGB, 40, 30, true);
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, bg, highlighted, down);
        return image;
    };

    juce::TextButton toggling ("T");
    toggling.setClickingTogglesState (true);
    toggling.setToggleState (true, juce::dontSendNotification);
    const auto onHovered = drawn (toggling, true, false);
    testsupport::writePng (onHovered, "flat_button_toggled_hovered");
    const auto expectedOn = bg.brighter (0.05f).overlaidWith (juce::Colours::white.withAlpha (0.08f));
    EXPECT_TRUE (sameColour (pixelAt (onHovered, { 20, 15 }), expectedOn, 1)) << describe (pixelAt (onHovered, { 20, 15 }));

    // The corners are rounded: the very corner pixel is not fully covered.
    EXPECT_LT (onHovered.getPixelAt (0, 0).getAlpha(), 255);

    juce::TextButton plain ("P");
    plain.setToggleState (true, juce::dontSendNotification);      // on, but not a toggling button
    const auto down = drawn (plain, true, true);
    testsupport::writePng (down, "flat_button_down");
    EXPECT_TRUE (sameColour (pixelAt (down, { 20, 15 }), bg.brighter (0.1f), 1)) << describe (pixelAt (down, { 20, 15 }));

    const auto idle = drawn (plain, false, false);
    EXPECT_TRUE (sameColour (pixelAt (idle, { 20, 15 }), bg, 1));
}

} // namespace EditorRenderTests
