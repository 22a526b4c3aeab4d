/*
 * Runs the layout pass of a real editor and compares the pixel bounds, the drop gaps and the
 * stored rack with worked-out values. Spawning, despawning, moving a module or resizing the window
 * leads to a pass, which places the controls and then writes the spawn order into the state and
 * the processor's copy. Three conditions hold something back: before the first visible tick the
 * saved rack is left alone, restoringState protects the processor's copy, and bulkUpdate stops the
 * pass altogether. Tests that spawn modules therefore tick the editor first.
 */
#include "EditorFixture.h"
#include "editor/modules/LooperModule.h"
#include "support/StateChunks.h"
#include "editor/modules/ChorusModule.h"
#include "editor/modules/ReverbModule.h"
#include "editor/modules/MonoModule.h"
#include "editor/modules/MotionRecorderModule.h"
#include "editor/modules/ActionModule.h"
#include "editor/modules/SourceModule.h"
#include "editor/modules/EnvelopeModule.h"

namespace EditorLayoutPassTests
{

// The layout pass on a real editor: the fixed controls' cells, the rack's rows
// and gaps, and what the pass writes into the state and the processor's copy.

namespace
{
using R = juce::Rectangle<int>;

juce::StringArray tokens (const juce::String& text) { return juce::StringArray::fromTokens (text, ",", ""); }
} // namespace

class EditorLayoutPass : public EditorFixture
{
};

TEST_F (EditorLayoutPass, FixedControlsTakeTheirCellsAt800x700)
{
    auto& e = open();
    ASSERT_EQ (e.getWidth(), 800);
    ASSERT_EQ (e.getHeight(), 700);
    // The grid is the window less a one-pixel border, 798 x 698. Integer division gives a pitch of
    // 798 / 25 = 31 and 698 / 13 = 53, and a cell is a pixel smaller each way, 30 x 52. The grid
    // positions below follow from that: column 24 starts at 24 * 31 = 744 and row 12 at 12 * 53 =
    // 636.
    EXPECT_EQ (e.grid.getRows(), 13);
    EXPECT_EQ (e.grid.getColumns(), 25);
    EXPECT_EQ (e.grid.getBounds(), R (1, 1, 798, 698));

    // Grid coordinates.
    EXPECT_EQ (e.spawnSystem.getBounds(), R (0, 636, 30, 52));
    EXPECT_FALSE (e.spawnSystem.hasSpawned());
    EXPECT_FALSE (e.spawnSystem.getMinusButton().isVisible());
    EXPECT_FALSE (e.spawnSystem.getMoveButton().isVisible());
    EXPECT_EQ (e.dropZone.getBounds(), R (0, 636, 774, 52));
    EXPECT_TRUE (e.dropZone.getRowGaps().empty());
    EXPECT_EQ (e.octaveButton.getBounds(), R (93, 0, 30, 52));
    EXPECT_EQ (e.freezeButton.getBounds(), R (744, 0, 30, 52));
    // A control of several columns also covers the pixels between them: four columns from column 6
    // give x = 6 * 31 = 186 and a width of 4 * 31 - 1 = 123.
    EXPECT_EQ (e.env1Strip.graph.getBounds(), R (186, 530, 123, 52));
    EXPECT_EQ (e.filterCutoffKnob.getBounds(), R (527, 583, 30, 52));
    EXPECT_EQ (e.compactPresets.getBounds(), R (0, 0, 92, 52));
    EXPECT_EQ (e.slotButtons[0].getBounds(), R (682, 53, 30, 52));
    EXPECT_EQ (e.travelGroup.getBounds(), R (744, 424, 30, 52));
    EXPECT_EQ (e.oscShapeSelector.getBounds(), R (0, 477, 30, 52));
    EXPECT_EQ (e.macroFxTypeButton.getBounds(), R (310, 477, 30, 52));
    EXPECT_EQ (e.oct2DetuneKnob.getBounds(), R (744, 477, 30, 52));
    EXPECT_EQ (e.lfoStrips[1].buttons.getBounds(), R (496, 583, 30, 52));
    EXPECT_EQ (e.subSourceKnob.getBounds(), R (744, 530, 30, 52));

    // The screen lies in the frame, the three stacked buttons in the editor.
    EXPECT_EQ (e.waveformScreen.getParentComponent(), &e.frame);
    EXPECT_EQ (e.waveformScreen.getBounds(), R (0, 53, 681, 423));
    EXPECT_EQ (e.topSetButton.getParentComponent(), &e);
    EXPECT_EQ (e.topSetButton.getBounds(), R (0, 0, 30, 17));
    EXPECT_EQ (e.topSaveButton.getBounds(), R (0, 17, 30, 17));
    EXPECT_EQ (e.infoButton.getParentComponent(), &e);
    EXPECT_EQ (e.infoButton.getBounds(), R (0, 34, 30, 18));

    // Every cell of the fixed rows outside the screen holds a shown control of the grid.
    int placed = 0;
    for (int row = 0; row < EditorLayout::fixedRows; ++row)
        for (int column = 0; column < EditorLayout::columns; ++column)
        {
            const auto entry = e.grid.getEntry (column, row);
            const bool screen = row >= 1 && row <= 8 && column <= 21;
            // A span of 0 marks a cell that a wider control to its left already covers, such as
            // the two after the first of the preset strip's three columns, so each control is
            // counted once.
            if (screen || entry.span == 0)
                continue;
            ASSERT_NE (entry.component, nullptr) << "column " << column << " row " << row;
            EXPECT_EQ (entry.component->getParentComponent(), &e.grid) << "column " << column << " row " << row;
            EXPECT_TRUE (entry.component->isVisible()) << "column " << column << " row " << row;
            ++placed;
        }
    // Row 0: the preset strip and 22 controls; rows 1..8: three each; row 9: 25; rows 10 and 11: 22 each.
    EXPECT_EQ (placed, 23 + 8 * 3 + 25 + 2 * 22);

    // Every knob's name strip follows the cell: max(52 / 5, 11).
    EXPECT_EQ (e.pitchKnob.knob.stripHeight, 11);
    EXPECT_EQ (e.magnetMacros[ZelnEditor::fx].knob.knob.stripHeight, 11);
    EXPECT_EQ (e.octaveButton.stripHeight, 11);
}

TEST_F (EditorLayoutPass, RackRowsShrinkEveryCellAndWrapModulesWhole)
{
    auto& e = openAndTick();

    // Four LFOs fill row 12; the fifth module opens a second rack row and every cell gets shorter.
    for (int i = 0; i < 4; ++i)
        e.spawnModule (ModuleCode::lfo, -1);
    // Column 0 of row 12 belongs to the spawn controls, so four LFOs of six columns take 1 to 24
    // and still fit the first rack row.
    EXPECT_EQ (e.grid.getRows(), 13);
    EXPECT_EQ (e.lfoStrip (6).buttons.getBounds(), e.grid.getSlotBounds (24, 12, 1));
    e.spawnModule (ModuleCode::chorus, 0);
    EXPECT_EQ (e.grid.getRows(), 14);
    // With 14 rows the pitch drops to 698 / 14 = 49 and the cell height to 48.
    EXPECT_EQ (e.grid.getCellHeight(), 48);
    EXPECT_EQ (e.modules.get<ChorusModule>().amount.getBounds(), e.grid.getSlotBounds (0, 13, 1));
    EXPECT_EQ (e.dropZone.getBounds(), e.grid.getSlotBounds (0, 12, 25).getUnion (e.grid.getSlotBounds (0, 13, 25)));
    EXPECT_EQ (e.octaveButton.getBounds().getHeight(), 48);
    EXPECT_TRUE (e.spawnSystem.hasSpawned());
    EXPECT_EQ (e.rack.order.codesText(), "L,L,L,L,C");
    EXPECT_EQ (e.rack.order.indicesText(), "0,1,2,3,0");
    // The editor is closed before its processor is replaced, since it refers to the processor for
    // as long as it lives; e is not to be used after this.
    close();
    processor = std::make_unique<ZelnProcessor>();

    // Three envelopes: the third goes to column 0 of row 13, its graph and arrow after its knobs.
    auto& envs = openAndTick();
    envs.spawnModule (ModuleCode::envelope, 0);
    envs.spawnModule (ModuleCode::envelope, 1);
    envs.spawnModule (ModuleCode::envelope, 2);
    EXPECT_EQ (envs.grid.getRows(), 14);
    auto& third = *envs.modules.get<EnvelopeModule>().strips[2];
    EXPECT_TRUE (third.attackKnob.isVisible());
    EXPECT_EQ (third.attackKnob.getBounds(), envs.grid.getSlotBounds (0, 13, 1));
    EXPECT_EQ (third.graph.getBounds(), envs.grid.getSlotBounds (5, 13, 4));
    EXPECT_EQ (third.arrow.getBounds(), envs.grid.getSlotBounds (9, 13, 1));
    // Ten columns per envelope put the second at 1 + 10 = 11; a third would start at 21 and run
    // past column 24, so it wraps whole.
    EXPECT_EQ (envs.modules.get<EnvelopeModule>().strips[1]->attackKnob.getBounds(), envs.grid.getSlotBounds (11, 12, 1));
}

TEST_F (EditorLayoutPass, TheRackGoesIntoTheStateAndTheProcessorsCopy)
{
    auto& e = openAndTick();
    e.spawnModule (ModuleCode::lfo, 0);
    e.spawnModule (ModuleCode::chorus, 0);
    e.spawnModule (ModuleCode::envelope, 2);
    EXPECT_EQ (stateProperty ("spawnOrder"), juce::var ("L,C,N"));
    EXPECT_EQ (stateProperty ("spawnExtraIdx"), juce::var ("0,0,2"));
    EXPECT_EQ (processor->spawnOrderText, "L,C,N");
    EXPECT_EQ (processor->spawnExtraIdxText, "0,0,2");
    // The processor keeps the order as text and also as a count with code and index arrays; one
    // pass has to fill both forms, so both are checked.
    EXPECT_EQ (processor->spawnCount, 3);
    EXPECT_EQ (processor->spawnCodes[2], 'N');
    EXPECT_EQ (processor->spawnIndices[2], 2);
    EXPECT_EQ (stateProperty ("numLfosSpawned"), juce::var (1));
    EXPECT_EQ (stateProperty ("numEnvsSpawned"), juce::var (1));
    EXPECT_EQ (stateProperty ("windowWidth"), juce::var (800));

    // Moving the chorus to the front resends the effect order and lays out again.
    e.moveSpawnedModule (1, 0);
    EXPECT_EQ (processor->spawnOrderText, "C,L,N");
    EXPECT_EQ (e.modules.get<ChorusModule>().amount.getBounds(), e.grid.getSlotBounds (1, 12, 1));

    // While a restore is under way the state follows the editor but the processor's copy is kept.
    processor->restoringState = true;
    e.despawnModule (ModuleCode::chorus, 0);
    EXPECT_EQ (stateProperty ("spawnOrder"), juce::var ("L,N"));
    EXPECT_EQ (processor->spawnOrderText, "C,L,N");
    EXPECT_EQ (processor->spawnCount, 3);
}

TEST_F (EditorLayoutPass, TheProcessorsCopyTakesAtMost64Entries)
{
    auto& e = openAndTick();
    // Appending straight to the order gets past the rules of spawnModule, which keeps the freeze
    // out of it. Both codes have width 0, so 70 entries add no row.
    for (int i = 0; i < 70; ++i)
        e.rack.order.append (i % 2 == 0 ? ModuleCode::scope : ModuleCode::freeze, i);
    e.resized();

    EXPECT_EQ (e.rack.order.count, 70);
    EXPECT_EQ (tokens (stateProperty ("spawnOrder").toString()).size(), 70);
    EXPECT_EQ (processor->spawnCount, ZelnProcessor::maxSpawnEntries);
    EXPECT_EQ (tokens (processor->spawnOrderText).size(), 64);
    // Each entry's index equals its position, so 63 in the last place shows that the copy holds
    // the first 64 entries in order.
    EXPECT_EQ (tokens (processor->spawnExtraIdxText)[63], "63");
    EXPECT_EQ (processor->spawnIndices[63], 63);
}

TEST_F (EditorLayoutPass, BulkUpdateMovesNothing)
{
    auto& e = openAndTick();
    const auto octave = e.octaveButton.getBounds();
    const auto grid = e.grid.getBounds();
    e.spawnModule (ModuleCode::chorus, 0);
    const auto chorus = e.modules.get<ChorusModule>().amount.getBounds();

    e.bulkUpdate = true;
    e.setSize (1200, 900);
    e.despawnModule (ModuleCode::chorus, 0);
    e.spawnModule (ModuleCode::reverb, 0);
    EXPECT_EQ (e.octaveButton.getBounds(), octave);
    EXPECT_EQ (e.grid.getBounds(), grid);
    // The Reverb was spawned without a pass and so has never had a place, while the removed Chorus
    // keeps its old one.
    EXPECT_EQ (e.modules.get<ReverbModule>().size.getBounds(), juce::Rectangle<int>());
    EXPECT_EQ (e.modules.get<ChorusModule>().amount.getBounds(), chorus);
    EXPECT_EQ (stateProperty ("windowWidth"), juce::var (800));
    EXPECT_EQ (processor->spawnOrderText, "C");

    e.bulkUpdate = false;
    // One explicit pass after the flag is cleared catches up on the resize, the removal and the
    // spawn together; until then the state and the processor's copy still describe the old layout.
    e.resized();
    EXPECT_EQ (e.grid.getBounds(), juce::Rectangle<int> (1, 1, 1198, 898));
    EXPECT_EQ (processor->spawnOrderText, "R");
}

TEST_F (EditorLayoutPass, GapsBetweenModulesAt1002x700)
{
    auto& e = openAndTick();
    e.setSize (1002, 700);
    e.spawnModule (ModuleCode::chorus, 0);
    e.spawnModule (ModuleCode::saturator, 0);

    ASSERT_EQ (e.grid.getCellWidth(), 39);
    const auto& rows = e.dropZone.getRowGaps();
    ASSERT_EQ (rows.size(), 1u);
    // At 1002 pixels the pitch is 1000 / 25 = 40: the Chorus covers 40 to 199, the Saturator 200
    // to 279. The outer gaps lie two pixels outside, at 38 and 281, and the inner one at 199.
    EXPECT_EQ (rows[0].gapPositions, (std::vector<int> { 38, 199, 281 }));
    EXPECT_EQ (rows[0].insertIndices, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (rows[0].y, 0);
    EXPECT_EQ (rows[0].height, e.grid.getCellHeight());

    // The Action module's gaps end at its Smooth knob, not at its arrow.
    e.despawnModule (ModuleCode::saturator, 0);
    e.spawnModule (ModuleCode::action, 0);
    const auto smooth = e.modules.get<ActionModule>().smooth.getBounds();
    EXPECT_EQ (e.dropZone.getRowGaps()[0].gapPositions.back(), smooth.getRight() + 2);
}

// The fault this guards against: a layout pass before the first visible tick (the
// construction relayout, a host resize) copied the still-empty rack over the saved one.
TEST_F (EditorLayoutPass, ASavedRackSurvivesOpenTickResizeAndSave)
{
    {
        ZelnProcessor source;
        // No editor has run on this processor, so the texts are set by hand as a layout pass would
        // have left them.
        source.spawnOrderText = "L,C";
        source.spawnExtraIdxText = "0,0";
        source.apvts.getParameter ("chorusEnabled")->setValueNotifyingHost (1.0f);   // as the Chorus's spawn leaves it
        testsupport::load (*processor, testsupport::save (source));
    }
    ASSERT_EQ (processor->spawnOrderText, "L,C");

    auto& e = openShown();
    // Both calls run a pass while the rack is still empty, ahead of the first tick; the saved
    // order must come through in the state as well as in the processor's copy.
    e.resized();
    e.setSize (900, 760);
    EXPECT_EQ (processor->spawnOrderText, "L,C");
    EXPECT_EQ (stateProperty ("spawnOrder"), juce::var ("L,C"));

    e.timerCallback();
    EXPECT_EQ (e.rack.order.codesText(), "L,C");
    EXPECT_TRUE (e.lfoStrip (3).display.isVisible());
    EXPECT_TRUE (e.modules.get<ChorusModule>().amount.isVisible());
    EXPECT_TRUE (processor->getRackSound().hasEffect (ModuleCode::chorus));
    // The LFO is in the order but is no stage of the effects chain, so the Chorus alone is
    // counted.
    EXPECT_EQ (processor->getRackSound().effectCount, 1);

    // After the rebuild the passes write again, so the saved chunk carries the new width together
    // with the same rack.
    e.setSize (1000, 800);
    const auto saved = testsupport::save (*processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("spawnOrder"), "L,C");
    EXPECT_EQ (xml->getStringAttribute ("spawnExtraIdx"), "0,0");
    EXPECT_EQ (xml->getIntAttribute ("windowWidth"), 1000);
}

TEST_F (EditorLayoutPass, SpawningShowsAndDespawningHidesThroughTheModuleTable)
{
    auto& e = openAndTick();
    e.spawnModule (ModuleCode::looper, 0);
    for (const auto& part : e.getModuleParts (ModuleCode::looper, 0))
        EXPECT_TRUE (part.component->isVisible());
    // The looper's stacked cameras and quartered buttons inside their cells.
    const auto cameraCell = e.grid.getSlotBounds (6, 12, 1);
    EXPECT_EQ (e.modules.get<LooperModule>().looper.cameraButton.getBounds(), EditorLayout::fitInCell (cameraCell, EditorLayout::Fit::upperHalf));
    EXPECT_EQ (e.modules.get<LooperModule>().looper.ctrlButtons[MagnetLooper::barLengthButton].getBounds(),
               EditorLayout::fitInCell (e.grid.getSlotBounds (8, 12, 1), EditorLayout::Fit::bottomRight));
    EXPECT_EQ (e.getSpawnIndexForComponent (&e.modules.get<LooperModule>().scrub), 0);
    // A part inside a module's control, here the knob of scrub, leads to the same entry as the
    // control; a fixed control gives -1.
    EXPECT_EQ (e.getSpawnIndexForComponent (&e.modules.get<LooperModule>().scrub.knob), 0);
    EXPECT_EQ (e.getSpawnIndexForComponent (&e.pitchKnob), -1);

    // A module spawned twice is there once; the sources take the first free device.
    e.spawnModule (ModuleCode::looper, 0);
    e.spawnModule (ModuleCode::sources[0], -1);
    e.spawnModule (ModuleCode::sources[0], -1);
    e.spawnModule (ModuleCode::motionRecorder, -1);
    e.spawnModule (ModuleCode::motionRecorder, -1);
    e.spawnModule (ModuleCode::mono, 0);
    // The second request for source S turns into the next free device, code 6 with index 1. The
    // two recorders take 0 and 1.
    EXPECT_EQ (e.rack.order.codesText(), "B,S,6,Y,Y,M");
    EXPECT_EQ (e.rack.order.indicesText(), "0,0,1,0,1,0");
    EXPECT_EQ (e.modules.get<MonoModule>().monoButton.getBounds(), EditorLayout::monoGroupButtons (e.modules.get<MonoModule>().group.getWidth(),
                                                                           e.modules.get<MonoModule>().group.getHeight())[0]);

    e.despawnModule (ModuleCode::looper, 0);
    e.despawnModule (ModuleCode::sources[0], 0);
    e.despawnModule (ModuleCode::motionRecorder, 0);
    for (const auto& part : e.getModuleParts (ModuleCode::looper, 0))
        EXPECT_FALSE (part.component->isVisible());
    EXPECT_FALSE (e.modules.get<SourceModule>().devices[0].isVisible());
    // Index 0 was asked for, yet recorder 1, the later of the two, goes and recorder 0 stays.
    EXPECT_FALSE (e.modules.get<MotionRecorderModule>().recButtons[1].isVisible());
    EXPECT_TRUE (e.modules.get<MotionRecorderModule>().recButtons[0].isVisible());
    EXPECT_EQ (e.rack.order.codesText(), "6,Y,M");
    EXPECT_EQ (e.getSpawnIndexForComponent (&e.modules.get<MonoModule>().glide), 2);

    // The freeze and the scope take no place; the hand-off's rebuild brings back the processor's order.
    e.spawnModule (ModuleCode::freeze, 0);
    e.spawnModule (ModuleCode::scope, 0);
    // The scope gets an entry O although it has no width; the freeze is flagged as spawned and
    // gets none.
    EXPECT_EQ (e.rack.order.codesText(), "6,Y,M,O");
    EXPECT_TRUE (e.rack.isSpawned (ModuleCode::freeze));
}

} // namespace EditorLayoutPassTests
