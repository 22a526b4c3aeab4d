/*
 * Moves magnet parameters on behalf of the macro knobs and keeps the knobs that the Macro source
 * holds in step with what sounds. For each magnet macro the tick first settles which thread owns
 * the grab table, then applies waiting requests, copies the table, lets MagnetMacroStep::run
 * decide, stores the outcome and writes the parameters. What a step must remember until the next
 * tick lives in the processor's macro records, not here. The dragged knob's slot is published
 * separately and read back by the macro pass.
 */
#include "editor/LiveRefresh.h"
#include "editor/MagnetMacroStep.h"
#include "editor/PluginEditor.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

// The tick's "Macro" and "Source" sections: what the editor hands the processor, the
// Macro source's grabs on the knobs, and the magnet macros that the editor runs.

namespace
{
juce::String fixed4 (float value) { return juce::String (value, 4); }

// The hand-off test: a macro that a source other than the Macro modulates is the audio thread's.
bool driveByAudio (const ModulationRouter& router, int slot) noexcept
{
    // A slot that is no target leaves the table null, so the loop is skipped and the macro counts
    // as the tick's.
    const auto* table = ModulationRouter::isTarget (slot) ? router.getMappings (slot) : nullptr;
    for (int i = 0; table != nullptr && i < ModulationRouter::mappingsPerTarget; ++i)
    {
        const auto m = table->get (i);
        // Mappings from the Macro source alone do not hand the macro over; the first active one
        // from another source settles it.
        if (m.active && m.source != ModulationRouter::macroSource)
            return true;
    }
    return false;
}

// Takes a plain copy of the grab slots, so that MagnetMacroStep::run works on values that stay put
// during the step. storeTable is the way back, and both must cover the same seven fields.
MagnetMacroStep::Table loadTable (const GrabRelease& grab) noexcept
{
    MagnetMacroStep::Table table;
    for (int i = 0; i < GrabRelease::numSlots; ++i)
    {
        const auto& s = grab.slots[i];
        table[(size_t) i] = { s.active, s.target, s.amount, s.base, s.reference, s.started, s.seen };
    }
    return table;
}

void storeTable (GrabRelease& grab, const MagnetMacroStep::Table& table) noexcept
{
    for (int i = 0; i < GrabRelease::numSlots; ++i)
    {
        auto& s = grab.slots[i];
        const auto& t = table[(size_t) i];
        s.target = t.target;
        s.amount = t.amount;
        s.base = t.base;
        s.reference = t.reference;
        s.started = t.started;
        s.seen = t.seen;
        // The active flag goes last: a reader that sees a slot turn active finds its target,
        // amount and base already written.
        s.active = t.active;
    }
}
} // namespace

// The first knob found dragging wins; -1 says that none is.
int ZelnEditor::draggedKnobSlot()
{
    for (auto* knob : modulationKnobs())
        if (knob != nullptr && knob->isDragging())
            return knob->assign.targetSlot;
    return -1;
}

// Has to run before runMagnetMacros in a tick, or that pass judges the user's drag by the previous
// slot.
void ZelnEditor::handOverEditorState()
{
    processor.heldTargetSlot = draggedKnobSlot();
}

// For each started grab, finds the knob bound to its target, shows the sounding value there and
// redraws the arc in the Macro's colour. A grab whose target has no knob or no parameter is passed
// over.
void ZelnEditor::showMacroGrabs()
{
    const auto colour = processor.router.getSourceColour (ModulationRouter::macroSource);
    const auto& knobs = modulationKnobs();

    for (const auto& slot : processor.grabSlots.slots)
    {
        if (! slot.active.load() || ! slot.started.load())
            continue;
        const int target = slot.target;
        const auto found = std::find_if (knobs.begin(), knobs.end(),
                                         [target] (KnobController* k) { return k != nullptr && k->assign.targetSlot == target; });
        if (found == knobs.end())
            continue;
        const char* id = ParamCache::idForSlot (target);
        auto* parameter = id != nullptr ? processor.apvts.getParameter (id) : nullptr;
        if (parameter == nullptr)
            continue;

        auto& face = (*found)->knob;
        const float v = processor.soundingValue (*parameter);
        // Kept because the repaint test at the end needs the old value after the face has taken
        // the new one.
        const float old = face.getDisplayValue();
        face.setDisplayValue (v);

        // The Macro's arc is recognised by its colour alone; a face without one still keeps the
        // new value.
        const int arc = LiveRefresh::arcOfColour (face.modArcs, colour);
        if (arc < 0)
            continue;
        const auto reach = LiveRefresh::reach (slot.base, slot.amount);
        auto& a = face.modArcs[(size_t) arc];
        // Compared before both ends are overwritten. The arc's start holds the high end of the
        // reach and its end the low one.
        const bool changed = a.start != reach.hi || a.end != reach.lo;
        a.start = reach.hi;
        a.end = reach.lo;
        // A changed value is left to setDisplayValue; this repaint covers the case where only the
        // arc moved.
        if (changed && v == old)
            face.repaint();
    }
}

//==============================================================================
void ZelnEditor::runMagnetMacros()
{
    // Bit i stands for property i, so dragging the knobs of properties 0 and 3 gives 1 + 8 = 9.
    // Sixteen bits limit how many properties fit.
    uint16_t dragMask = 0;
    for (int i = 0; i < numMagnetProperties; ++i)
        if (magnetMacros[(size_t) i].knob.isDragging())
            dragMask |= (uint16_t) (1u << i);
    processor.macroDragMask = dragMask;
    processor.selectedMagnet = selectedMagnet;
    processor.heldMagnet = waveformScreen.activeMagnet;

    if (! magnetMacroParametersBound)
    {
        // The ids are built and looked up once, then the pointers are reused on later ticks. An id
        // without a parameter leaves a null entry, which the loops below test for.
        for (int i = 0; i < numMagnetProperties; ++i)
            if (const char* base = processor.magMacros[(size_t) i].magnetParamBase)
                for (int m = 0; m < numMagnets; ++m)
                    magnetMacroParameters[(size_t) i][(size_t) m] = processor.apvts.getParameter (juce::String (base) + juce::String (m));
        magnetMacroParametersBound = true;
    }

    const auto* macroMacro = processor.apvts.getParameter ("macroMacro");
    const float mm = macroMacro != nullptr ? macroMacro->getValue() : 0.0f;
    const int draggedSlot = processor.heldTargetSlot;
    const int held = processor.heldMagnet;

    for (int i = 0; i < numMagnetProperties; ++i)
    {
        auto& macro = processor.magMacros[(size_t) i];
        if (! macro.bound || macro.macroParam == nullptr)
            continue;

        // The owner of the grab table is decided here and published. Each side writes only the
        // tables it owns, releases included: a table taken back from the audio thread is emptied
        // one tick later, when no block that still took it for its own can be running.
        const bool audio = driveByAudio (processor.router, ParamCache::slotForId (macro.macroParamId));
        const bool wasTicks = macro.tickOwned.load (std::memory_order_relaxed);
        if (audio)
        {
            if (wasTicks)
                macro.tickOwned.store (false, std::memory_order_release);
            // Drops a clean-up still waiting from an earlier claim: the table is the audio
            // thread's again, and the tick must not empty it.
            macro.takenBack = false;
            continue;
        }
        if (! wasTicks)
        {
            macro.tickOwned.store (true, std::memory_order_release);
            // This tick only publishes the claim. The next one finds wasTicks and takenBack both
            // true, ends the old moves and runs the first step.
            macro.takenBack = true;
            continue;
        }

        // The blocks' moves end with the mapping that drove them, wherever they had got to.
        if (macro.takenBack)
            processor.endMagnetMoves (macro);
        macro.takenBack = false;
        // Releases and re-anchors reach the shared slots before loadTable copies them; applied
        // after the copy, they would be overwritten by storeTable.
        macro.grab.applyReleaseRequests();
        MagnetMacroStep::Input in;
        // Spreads the normalised 0..1 over -1..1: 0.5 becomes 0, 0.75 becomes 0.5.
        in.v = 2.0f * macro.macroParam->getValue() - 1.0f;
        macro.grab.applyReanchorRequests (in.v, [this, i] (int magnet)
        {
            const auto* p = magnet >= 0 && magnet < numMagnets ? magnetMacroParameters[(size_t) i][(size_t) magnet] : nullptr;
            // Normalised values run from 0 to 1, so -1 cannot be taken for a reading.
            return p != nullptr ? p->getValue() : -1.0f;
        });
        in.dragging = (dragMask & (1u << i)) != 0;
        in.macroMacro = mm;
        in.heldMagnet = held;
        for (int m = 0; m < numMagnets; ++m)
        {
            auto& magnet = in.magnets[(size_t) m];
            const auto& record = processor.magnets[(size_t) m];
            auto* p = magnetMacroParameters[(size_t) i][(size_t) m];
            magnet.exists = record.exists;
            magnet.reversed = record.reversed;
            magnet.hasParameter = p != nullptr;
            magnet.value = p != nullptr ? p->getValue() : 0.0f;
            const auto& binding = macro.magnetBindings[(size_t) m];
            magnet.hasPlayed = binding.raw != nullptr;
            magnet.played = magnet.hasPlayed ? binding.played() : 0.0f;
            // The property knobs are bound to the selected magnet, so no other can be under the
            // hand. Testing draggedSlot first keeps the -1 of "no drag" from equalling a negative
            // slot.
            magnet.userDragging = m == selectedMagnet && draggedSlot >= 0 && p != nullptr
                                  && ParamCache::slotForId (p->paramID.toRawUTF8()) == draggedSlot;
        }

        // The step updates this state in place; it is copied back below so that the next tick
        // continues from it.
        MagnetMacroStep::State state { macro.wasDragged, macro.lastMacroValue, macro.idleTicks, macro.settled,
                                       macro.dormant };
        auto table = loadTable (macro.grab);
        const auto result = MagnetMacroStep::run (in, state, table);
        storeTable (macro.grab, table);
        macro.wasDragged = state.held;
        macro.lastMacroValue = state.lastValue;
        macro.idleTicks = state.stillTicks;
        macro.settled = state.settled;
        macro.dormant = state.dormant;

        if (result.woke && DebugLog::wants ("macrodb"))
            DebugLog::log ("macrodb", "WAKE mi=" + juce::String (i) + " macroRaw=" + fixed4 (in.v));
        if (result.outcome == MagnetMacroStep::Outcome::settledNow && DebugLog::wants ("macrodb"))
            DebugLog::log ("macrodb", "SETTLE mi=" + juce::String (i) + " apvtsId=" + macro.macroParamId + " macroRaw="
                                          + fixed4 (in.v) + " -> dormant+settled, slots unassigned");

        for (int m = 0; m < numMagnets; ++m)
        {
            if (! result.write[(size_t) m])
                continue;
            if (DebugLog::wants ("macrodb"))
                DebugLog::log ("macrodb", "WRITE mi=" + juce::String (i) + " m=" + juce::String (m) + " cur="
                                              + fixed4 (in.magnets[(size_t) m].value) + " -> " + fixed4 (result.value[(size_t) m])
                                              + " macroRaw=" + fixed4 (in.v) + " settled=" + juce::String (state.settled ? 1 : 0)
                                              + " dormant=" + juce::String (state.dormant ? 1 : 0));
            // While the macro's knob is dragged, what it moves on the magnets belongs to its drag.
            magnetMacros[(size_t) i].knob.gesture.write (magnetMacroParameters[(size_t) i][(size_t) m],
                                                          result.value[(size_t) m]);
        }
    }

    // The selected magnet's knobs follow what the macros did to it.
    for (int i = 0; i < numMagnetProperties; ++i)
    {
        // The clamp keeps the index inside the array whatever selectedMagnet holds.
        auto* p = magnetMacroParameters[(size_t) i][(size_t) juce::jlimit (0, numMagnets - 1, selectedMagnet)];
        const auto& grab = processor.magMacros[(size_t) i].grab;
        const int k = grab.findSlot (selectedMagnet);
        if (p == nullptr || k < 0 || ! grab.slots[k].started.load())
            continue;

        // The parameter's own value is only the fallback. A macro-linked cache entry comes first,
        // then the raw value; both are in the parameter's units and are converted to 0..1.
        float n = p->getValue();
        const auto* entry = processor.paramCache.getEntry (p->paramID);
        if (entry != nullptr && entry->macroLinked.load())
            n = juce::jlimit (0.0f, 1.0f, p->convertTo0to1 (entry->value.load()));
        else if (const auto* raw = processor.apvts.getRawParameterValue (p->paramID))
            n = juce::jlimit (0.0f, 1.0f, p->convertTo0to1 (raw->load()));

        if (DebugLog::wants ("macrosize"))
            DebugLog::log ("macrosize", "  -> DISPLAY-UPDATE mi=" + juce::String (i) + " output=" + fixed4 (n));
        auto& knob = magnetKnobs[(size_t) i];
        // Stretches n over the knob's own range: on a knob from -1 to 1, 0.75 lands on 0.5.
        knob.setValue (knob.getMinimum() + n * (knob.getMaximum() - knob.getMinimum()), false);
    }
}
