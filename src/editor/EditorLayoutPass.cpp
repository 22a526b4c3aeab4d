/*
 * Lays out the whole editor from the window size and the rack's spawn order. resized() runs the
 * steps in a fixed order: limits, saved state, rack plan, grid, fixed controls, modules, drop zone
 * and its gaps. Each step reads what an earlier one set, above all the grid, whose slot rectangles
 * place nearly everything else. The plan and the placing loop both walk rack.order, so the order
 * must not change within a pass. Along the way the size and the spawn order go into the state tree
 * and, when allowed, into the processor's own copy.
 */
#include "editor/PluginEditor.h"
#include "editor/modules/RackModule.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

using EditorLayout::columns;
using EditorLayout::firstRackRow;

namespace
{
juce::String flag (bool on) { return on ? "1" : "0"; }

juce::String boundsText (juce::Rectangle<int> r)
{
    return juce::String (r.getX()) + " " + juce::String (r.getY()) + " " + juce::String (r.getWidth()) + " "
           + juce::String (r.getHeight());
}
} // namespace

// The one layout pass: the window size and the rack go into the state, the grid is
// sized to the window, and every fixed control and spawned module is placed.
void ZelnEditor::resized()
{
    // While this flag is set the pass does nothing at all, not even saving the state, so changes
    // made under it show only after a later call.
    if (bulkUpdate)
        return;

    // Limits that change the size re-enter this pass at the new size; the outer call then stops.
    if (applyResizeLimits())
        return;

    // The size is read only after the limits are settled, so the state and the grid both get the
    // final one.
    const int width = getWidth();
    const int height = getHeight();
    saveLayoutState (width, height);

    frame.setBounds (getLocalBounds());
    const auto content = frame.getContentArea();

    const auto& order = rack.order;
    // The plan comes before the grid because it decides the number of grid rows: two rack rows
    // make 12 + 2 = 14. An empty order still plans one rack row, which leaves room for the spawn
    // buttons.
    const auto plan = EditorLayout::planRack (order.codes.data(), order.count);
    const int totalRows = EditorLayout::fixedRows + plan.rackRows;
    const int gridHeight = std::max (content.getHeight() - 2 * EditorLayout::gridInset, 0);

    // The channel is asked first so that the text is not put together when nobody wants it, as
    // this pass runs at each step of a window drag.
    if (DebugLog::wants ("rowdbg"))
        DebugLog::log ("rowdbg", "PRE-GRID spawnCount=" + juce::String (order.count) + " spawnRows="
                                     + juce::String (plan.rackRows) + " totalGridRows=" + juce::String (totalRows)
                                     + " gridH=" + juce::String (gridHeight) + " slotVecSize="
                                     + juce::String (columns * totalRows) + " editor=" + juce::String (width) + "x"
                                     + juce::String (height));

    // Cell count and bounds must both be set before the first getSlotBounds or placeComponent
    // below, since those positions come from this grid.
    grid.setGridSize (columns, totalRows);
    grid.setBounds (content.getX() + EditorLayout::gridInset, content.getY() + EditorLayout::gridInset,
                    std::max (content.getWidth() - 2 * EditorLayout::gridInset, 0), gridHeight);

    if (DebugLog::wants ("rowdbg"))
        DebugLog::log ("rowdbg", "POST-GRID bounds=" + boundsText (grid.getBounds()) + " slotW="
                                     + juce::String (grid.getCellWidth()) + " slotH=" + juce::String (grid.getCellHeight()));

    // The union of the top left and bottom right slots covers all between them: 22 columns by 8
    // rows.
    waveformScreen.setBounds (
        grid.getSlotBounds (0, EditorLayout::screenFirstRow, 1)
            .getUnion (grid.getSlotBounds (EditorLayout::screenLastColumn, EditorLayout::screenLastRow, 1)));

    // The strip height is taken from the grid, so it can be handed out only after the grid has its
    // new size.
    applyNameStripHeights (grid.getNameStripHeight());
    placeFixedControls();

    // The spawn buttons take the one cell that planRack leaves free by starting at column 1.
    grid.placeComponent (&spawnSystem, 0, firstRackRow, 1);
    spawnSystem.setHasSpawned (order.count > 0);

    placeRack (plan, totalRows);

    // This follows placeRack so that the records arrange their insides with their parts already in
    // this pass's cells.
    for (const auto& record : modules)
        record->placeInside();

    if (DebugLog::wants ("rowdbg"))
        DebugLog::log ("rowdbg", "PRE-DROPZONE spawnRows=" + juce::String (plan.rackRows));

    // The zone covers the rack rows over their full width, the spawn buttons' cell included. With
    // two rack rows it reaches from row 12 to row 13.
    dropZone.setBounds (grid.getSlotBounds (0, firstRackRow, columns)
                            .getUnion (grid.getSlotBounds (0, firstRackRow + plan.rackRows - 1, columns)));
    // This must stay last: the gaps are measured from the modules' bounds and the zone's, both set
    // above.
    updateRowGaps();
}

// Returns true only if setting the limits changed the bounds. In that case the nested resized()
// has already done the full pass, and it found the limits equal here, which is what ends the
// recursion.
bool ZelnEditor::applyResizeLimits()
{
    // Setting limits re-applies them to the current size, so only set them when they differ.
    if (auto* c = getConstrainer(); c != nullptr && c->getMinimumWidth() == EditorLayout::minWidth
                                     && c->getMinimumHeight() == EditorLayout::minHeight
                                     && c->getMaximumWidth() == EditorLayout::maxWidth
                                     && c->getMaximumHeight() == EditorLayout::maxHeight)
        return false;

    // The bounds are kept from before the call because setResizeLimits itself reports nothing
    // about a change of size.
    const auto before = getBounds();
    setResizeLimits (EditorLayout::minWidth, EditorLayout::minHeight, EditorLayout::maxWidth, EditorLayout::maxHeight);
    return getBounds() != before;
}

// Saves in two stages. The window size is written whenever the editor is running at a permitted
// size; the rack's order and counts follow only when no restore is pending.
void ZelnEditor::saveLayoutState (int width, int height)
{
    // Nothing is written while the constructor or the destructor runs, nor for a size the editor refuses.
    if (! isTimerRunning() || width < EditorLayout::minWidth || height < EditorLayout::minHeight)
        return;

    // The null undo manager keeps these writes out of the undo history, so dragging the window
    // adds no undo steps.
    auto& state = processor.apvts.state;
    state.setProperty ("windowWidth", width, nullptr);
    state.setProperty ("windowHeight", height, nullptr);

    // Until the tick has rebuilt the rack from the processor's copy, the editor's order is not
    // the rack's: writing it would put an empty or stale order over the saved one.
    if (processor.restorePending.load (std::memory_order_acquire))
        return;

    // Both texts are made once and shared by the state and the processor's copy, so the two agree
    // unless the copy has to be shortened.
    const auto codes = rack.order.codesText();
    const auto indices = rack.order.indicesText();
    state.setProperty ("spawnOrder", codes, nullptr);
    state.setProperty ("spawnExtraIdx", indices, nullptr);

    const bool open = processor.editorOpen.load();
    // The processor's copy is left alone while a state is being restored or the editor does not
    // count as open; the state tree has been written by then in either case.
    if (open && ! processor.restoringState)
        copySpawnOrderToProcessor (codes, indices);
    else if (DebugLog::wants ("statedbg"))
        DebugLog::log ("statedbg", "SYNC_SKIPPED editorOpen=" + flag (open) + " restoring="
                                       + flag (processor.restoringState) + " editorOrder=" + codes
                                       + " procOrder=" + processor.spawnOrderText);

    if (DebugLog::wants ("statedbg"))
        DebugLog::log ("statedbg", "EDITOR_SAVE spawnOrder=" + codes + " count=" + juce::String (rack.order.count)
                                       + " editorOpen=" + flag (open) + " procStr=" + processor.spawnOrderText);

    // These counts come from the same rack as the order above, so they too must stay behind the
    // restore check.
    state.setProperty ("monoSpawnedState", rack.isSpawned (ModuleCode::mono), nullptr);
    state.setProperty ("numLfosSpawned", rack.lfos.count, nullptr);
    state.setProperty ("numEnvsSpawned", rack.envs.count, nullptr);
    state.setProperty ("numExtraOscSpawned", rack.extraOscs.count, nullptr);
}

// Fills the processor's texts, count and arrays from the editor's order. The texts must describe
// the same entries as the arrays, so they are shortened along with them.
void ZelnEditor::copySpawnOrderToProcessor (const juce::String& codes, const juce::String& indices)
{
    // The processor's copy has room for fewer entries than the editor's order; it takes the first ones.
    const int count = std::min (rack.order.count, ZelnProcessor::maxSpawnEntries);
    const bool whole = count == rack.order.count;
    // The texts passed in cover the full order and serve only if all of it fits. With room for 64
    // entries and an order of 70, both texts are made again from the first 64.
    processor.spawnOrderText = whole ? codes : rack.order.codesText (count);
    processor.spawnExtraIdxText = whole ? indices : rack.order.indicesText (count);
    processor.spawnCount = count;
    for (int i = 0; i < count; ++i)
    {
        processor.spawnCodes[(size_t) i] = rack.order.codes[(size_t) i];
        processor.spawnIndices[(size_t) i] = rack.order.indices[(size_t) i];
    }
}

// Gives each name strip the height the grid worked out for this pass. A new fixed knob has to be
// added to the list below, or its strip keeps its old height when the window changes size.
void ZelnEditor::applyNameStripHeights (int height)
{
    // The height is a plain field, so the repaint has to be asked for separately.
    auto setStrip = [height] (KnobController& knob)
    {
        knob.knob.stripHeight = height;
        knob.knob.repaint();
    };

    // Every knob of the editor's own and of the records but those that keep their own strip.
    for (auto* knob : { &pitchKnob, &volumeKnob, &filterCutoffKnob, &filterResoKnob, &filterDriveKnob,
                        &filterMorphKnob, &filterSlopeKnob, &filterVowelKnob, &filterFormantKnob, &filterDryWetKnob,
                        &pfCycleSkipKnob, &pfCurvatureKnob, &pfCutoffKnob, &pfResoKnob, &pfDryWetKnob,
                        &magCenterKnob,
                        &pan12Knob, &pan12DetuneKnob, &panSplitKnob, &splitDetuneKnob, &oct2UpKnob, &oct2DetuneKnob,
                        &zoomYKnob, &zoomXKnob, &warpXKnob, &centerXKnob,
                        &straightMKnob, &phaseKnob, &noiseKnob, &centerYKnob, &subKnob, &subBlendKnob,
                        &subSourceKnob, &flipPanKnob, &magSpeedKnob, &lfoSpeedKnob, &lfoDepthKnob,
                        &envSpeedKnob, &envDepthKnob, &allSpeedKnob, &allDepthKnob, &allKnob })
        setStrip (*knob);
    // A knob that keeps its own strip is passed over here, but its record is still told the height
    // further down and can use it in its own way.
    for (const auto& record : modules)
        for (const auto& k : record->knobs())
            if (k.takesNameStrip)
                setStrip (*k.knob);
    auto setStrips = [&setStrip] (auto& knobs)
    {
        for (auto& knob : knobs)
            setStrip (knob);
    };
    setStrips (magnetKnobs);
    for (auto& macro : magnetMacros)
        setStrip (macro.knob);

    // The stepper is no KnobController and holds the height itself, so setStrip cannot take it.
    for (auto* stepper : { &octaveButton })
    {
        stepper->stripHeight = height;
        stepper->repaint();
    }
    for (const auto& record : modules)
        record->setNameStripHeight (height);

    env1Strip.setNameStripHeight (height);
    env2Strip.setNameStripHeight (height);
    lfoStrips[0].setNameStripHeight (height);
    lfoStrips[1].setNameStripHeight (height);
}

// Places the controls whose cells do not depend on the rack, all in rows 0 to 11. The columns are
// mostly counted up through lists, so inserting an entry shifts those after it, and a row must
// still end at column 24.
void ZelnEditor::placeFixedControls()
{
    auto place = [this] (juce::Component& c, int column, int row, int span = 1)
    {
        grid.placeComponent (&c, column, row, span);
    };

    // Row 0: the preset strip, the transform and global speed and depth knobs, the three toggles.
    place (compactPresets, 0, 0, 3);
    // These buttons get their bounds directly because each takes a third of a cell, while place()
    // deals in whole cells.
    const auto stack = EditorLayout::firstCellStack (grid.getSlotBounds (0, 0, 1));
    topSetButton.setBounds (stack[0]);
    topSaveButton.setBounds (stack[1]);
    infoButton.setBounds (stack[2]);

    juce::Component* const topRow[] = { &octaveButton, &phaseKnob, &zoomXKnob, &warpXKnob, &centerXKnob, &centerYKnob,
                                        &zoomYKnob, &autoZoomButton, &magCenterKnob, &straightMKnob, &noiseKnob,
                                        &lfoSpeedKnob, &envSpeedKnob, &magSpeedKnob, &lfoDepthKnob, &envDepthKnob,
                                        &allSpeedKnob, &allDepthKnob, &allKnob, &actionButton, &pauseButton,
                                        &freezeButton };
    // The preset strip holds columns 0 to 2, so the 22 controls of the list fill columns 3 to 24
    // exactly.
    int column = 3;
    for (auto* c : topRow)
        place (*c, column++, 0);

    // Rows 1 to 8: the magnet slots and, beside them, the selected magnet's controls in pairs.
    const std::array<std::pair<juce::Component*, juce::Component*>, numMagnets> magnetRows { {
        { &magnetKnobs[force], &magnetKnobs[size] },
        { &magnetKnobs[polarity], &magnetKnobs[shape] },
        { &magnetKnobs[bend], &magnetKnobs[unfold] },
        { &magnetKnobs[resolution], &magnetKnobs[phase] },
        { &magnetKnobs[fx], &fxTypeButton },
        { &magnetKnobs[delay], &magnetKnobs[feedback] },
        { &magnetKnobs[speed], &magnetKnobs[downUp] },
        { &magnetKnobs[leftRight], &travelGroup },
    } };
    // Slot i sits in row i + 1, so the first is level with the screen's top row. Columns 22 to 24
    // are the ones the screen leaves free, as it ends at column 21.
    for (int i = 0; i < numMagnets; ++i)
    {
        const int row = EditorLayout::screenFirstRow + i;
        place (slotButtons[(size_t) i], 22, row);
        place (*magnetRows[(size_t) i].first, 23, row);
        place (*magnetRows[(size_t) i].second, 24, row);
    }

    // Row 9: the shape selector, the magnet macros and their FX type, the global travel group,
    // the output and the voice layers.
    constexpr int row9 = 9;
    place (oscShapeSelector, 0, row9);
    // The nine macros take columns 1 to 9, the FX type button 10, the next five macros 11 to 15
    // and the last nine controls 16 to 24.
    column = 1;
    for (auto property : { force, size, polarity, shape, bend, unfold, resolution, phase, fx })
        place (magnetMacros[(size_t) property].knob, column++, row9);
    place (macroFxTypeButton, column++, row9);
    for (auto property : { delay, feedback, speed, downUp, leftRight })
        place (magnetMacros[(size_t) property].knob, column++, row9);
    for (auto* c : std::initializer_list<juce::Component*> { &globalTravelGroup, &volumeKnob, &pitchKnob, &pan12Knob,
                                                             &pan12DetuneKnob, &panSplitKnob, &splitDetuneKnob,
                                                             &oct2UpKnob, &oct2DetuneKnob })
        place (*c, column++, row9);

    // Rows 10 and 11: magnet "-" and "+", ENV1 and ENV2, LFO1 and LFO2, pre-filter, sub and main filter.
    auto placeEnvelope = [&] (EnvStrip& strip, int row)
    {
        // The five knobs take columns 1 to 5, the graph spans 6 to 9 and the arrow lands on 10,
        // right before the LFO's first column.
        int c = 1;
        for (auto* knob : { &strip.attackKnob, &strip.decayKnob, &strip.sustainKnob, &strip.releaseKnob, &strip.depthKnob })
            place (*knob, c++, row);
        place (strip.graph, c, row, 4);
        place (strip.arrow, c + 4, row);
    };
    auto placeLfo = [&] (LfoStrip& strip, int row)
    {
        // Six parts from column 11 end at 16, which leaves 17 to 24 for the eight filter and sub
        // knobs of the row.
        int c = 11;
        for (auto* part : std::initializer_list<juce::Component*> { &strip.display, &strip.speedKnob, &strip.depthKnob,
                                                                    &strip.phaseKnob, &strip.expKnob, &strip.buttons })
            place (*part, c++, row);
    };

    constexpr int row10 = 10, row11 = 11;
    place (minusMagnetButton, 0, row10);
    placeEnvelope (env1Strip, row10);
    placeLfo (lfoStrips[0], row10);
    column = 17;
    for (auto* knob : { &pfCycleSkipKnob, &pfCurvatureKnob, &pfCutoffKnob, &pfResoKnob, &pfDryWetKnob, &subKnob,
                        &subBlendKnob, &subSourceKnob })
        place (*knob, column++, row10);

    place (plusMagnetButton, 0, row11);
    placeEnvelope (env2Strip, row11);
    placeLfo (lfoStrips[1], row11);
    column = 17;
    for (auto* knob : { &filterCutoffKnob, &filterResoKnob, &filterDriveKnob, &filterMorphKnob, &filterSlopeKnob,
                        &filterVowelKnob, &filterFormantKnob, &filterDryWetKnob })
        place (*knob, column++, row11);
}

// Puts each module's parts into the cells planned for it. The plan must come from this same order,
// since cells[i] is read for entry i without a check.
void ZelnEditor::placeRack (const EditorLayout::RackPlan& plan, int totalRows)
{
    const auto& order = rack.order;
    for (int i = 0; i < order.count; ++i)
    {
        const auto code = order.codes[(size_t) i];
        const auto cell = plan.cells[(size_t) i];

        if (DebugLog::wants ("rowdbg"))
            DebugLog::log ("rowdbg", "PLACE s=" + juce::String (i) + " char=" + juce::String::charToString (code)
                                         + " col=" + juce::String (cell.column) + " row=" + juce::String (cell.row)
                                         + " size=" + juce::String (EditorLayout::moduleWidth (code))
                                         + " gridRows=" + juce::String (totalRows));

        for (const auto& part : getModuleParts (code, order.indices[(size_t) i]))
        {
            // A part without a component is skipped, and the others keep their columns because
            // each carries its own offset.
            if (part.component == nullptr)
                continue;
            // The part's column counts from the module's first cell: offset 2 in a module at
            // column 5 is grid column 7.
            const int column = cell.column + part.column;
            // The span counts only for parts that fill their cells; halves and quarters are cut
            // from a single slot.
            if (part.fit == EditorLayout::Fit::cell)
                grid.placeComponent (part.component, column, cell.row, part.span);
            else
                part.component->setBounds (EditorLayout::fitInCell (grid.getSlotBounds (column, cell.row, 1), part.fit));
        }
    }

    if (DebugLog::wants ("rowdbg"))
        DebugLog::log ("rowdbg", "SPAWN LAYOUT DONE");
}

// Measures the placed modules and hands their edges to rowGaps in the drop zone's coordinates. It
// relies on the bounds that placeRack has just set.
void ZelnEditor::updateRowGaps()
{
    // Parts may sit in a parent other than the grid, so their bounds are converted; otherwise
    // edges from different parents could not be compared.
    auto boundsInGrid = [this] (juce::Component& c)
    {
        auto* parent = c.getParentComponent();
        return parent == nullptr || parent == &grid ? c.getBounds() : grid.getLocalArea (parent, c.getBounds());
    };

    std::vector<EditorLayout::GapRecord> records;
    const auto zone = dropZone.getBounds();
    const auto& order = rack.order;

    for (int i = 0; i < order.count; ++i)
    {
        const auto parts = getModuleParts (order.codes[(size_t) i], order.indices[(size_t) i]);
        if (parts.count == 0)
            continue;
        auto* first = parts.parts[0].component;
        // A module's right edge is that of the part named by gapEnd, or of its last part if gapEnd
        // is negative.
        auto* last = parts.parts[(size_t) (parts.gapEnd >= 0 ? parts.gapEnd : parts.count - 1)].component;
        // A module left out here makes no gaps of its own, but i still counts it, so the insert
        // indices of the others keep matching the spawn order.
        if (first == nullptr || last == nullptr || ! first->isVisible())
            continue;

        const auto a = boundsInGrid (*first);
        const auto b = boundsInGrid (*last);
        // Subtracting the zone's origin turns grid coordinates into zone ones: a left edge at 40
        // in a zone starting at 8 becomes 32.
        records.push_back ({ i, a.getX() - zone.getX(), b.getRight() - zone.getX(), a.getY() - zone.getY() });
    }

    dropZone.setRowGaps (EditorLayout::rowGaps (records, zone.getWidth(), grid.getCellHeight()));
}
