/*
 * Keeps a table of modulation mappings for each target slot and sums what the active ones
 * contribute at a given sample. A mapping takes the first free entry of its target's table, and
 * removing it blanks the entry without moving the others, so readers go through all entries and
 * skip the inactive ones. Conditional edits use the table's update, whose callback returns false
 * to leave an entry as it is. The router also holds the source being assigned and a display colour
 * for each source.
 */
#include "processor/ModulationRouter.h"
#include "processor/DebugLog.h"

ModulationRouter::ModulationRouter()
{
    for (auto& p : sourcePositions)
        p.store (0.0f, std::memory_order_relaxed);
    sourceColours.fill (juce::Colour (defaultSourceColour));
    // All tables point at the one member of this router, so the pointers hold only while the
    // router stays at its address.
    for (auto& table : mappings)
        table.allEdits = &allEdits;
}

// False means an index out of range or a table with no free entry. A source already mapped to this
// target takes a second entry, and liveSum then counts both amounts.
bool ModulationRouter::addMapping (int source, int targetSlot, float amount) noexcept
{
    if (! isSource (source) || ! isTarget (targetSlot))
        return false;

    bool added = false;
    auto& table = mappings[(size_t) targetSlot];
    for (int i = 0; i < mappingsPerTarget; ++i)
    {
        added = table.update (i, [&] (ModulationMapping& m)
        {
            if (m.active)
                return false;
            m = { true, source, targetSlot, amount };
            return true;
        });
        if (added)
            break;
    }

    // The flag is tested before the text is built, so no strings are made while logging is off.
    if (added && DebugLog::masterEnabled.load (std::memory_order_relaxed))
        DebugLog::log ("macrodbg", "ROUTER addMapping src=" + juce::String (source) + " pid=" + juce::String (targetSlot)
                                       + " amt=" + juce::String (amount, 3));
    return added;
}

// Removes the first match only; clearMappingsForSource goes through every entry of every target.
bool ModulationRouter::removeMapping (int source, int targetSlot) noexcept
{
    if (! isTarget (targetSlot))
        return false;

    bool removed = false;
    auto& table = mappings[(size_t) targetSlot];
    for (int i = 0; i < mappingsPerTarget; ++i)
    {
        removed = table.update (i, [source] (ModulationMapping& m)
        {
            if (! m.active || m.source != source)
                return false;
            m = {};
            return true;
        });
        if (removed)
            break;
    }

    if (removed && DebugLog::masterEnabled.load (std::memory_order_relaxed))
        DebugLog::log ("macrodbg", "ROUTER removeMapping src=" + juce::String (source) + " pid=" + juce::String (targetSlot));
    return removed;
}

void ModulationRouter::clearMappingsForParam (int targetSlot) noexcept
{
    if (! isTarget (targetSlot))
        return;
    for (int i = 0; i < mappingsPerTarget; ++i)
        mappings[(size_t) targetSlot].write (i, {});
}

void ModulationRouter::clearMappingsForSource (int source) noexcept
{
    // The source is only compared, not used as an index, so it needs no range check here.
    for (auto& slot : mappings)
        for (int i = 0; i < mappingsPerTarget; ++i)
            slot.update (i, [source] (ModulationMapping& m)
            {
                if (! m.active || m.source != source)
                    return false;
                m = {};
                return true;
            });
}

void ModulationRouter::clearAllMappings() noexcept
{
    for (auto& slot : mappings)
        for (int i = 0; i < mappingsPerTarget; ++i)
            slot.write (i, {});
}

int ModulationRouter::getMappingCount (int targetSlot) const noexcept
{
    return isTarget (targetSlot) ? mappings[(size_t) targetSlot].countActive() : 0;
}

const ModulationRouter::SlotTable* ModulationRouter::getMappings (int targetSlot) const noexcept
{
    return isTarget (targetSlot) ? &mappings[(size_t) targetSlot] : nullptr;
}

// Null for a target out of range. Edits made through this pointer skip the source check in
// addMapping.
ModulationRouter::SlotTable* ModulationRouter::getMappingsMutable (int targetSlot) noexcept
{
    return isTarget (targetSlot) ? &mappings[(size_t) targetSlot] : nullptr;
}

float ModulationRouter::liveSum (int targetSlot, int sampleIndex) const noexcept
{
    if (! isTarget (targetSlot))
        return 0.0f;

    float sum = 0.0f;
    const auto& table = mappings[(size_t) targetSlot];
    for (int i = 0; i < mappingsPerTarget; ++i)
    {
        // Works on a copy, so the flag, source and amount used below come from a single read of
        // the entry.
        const auto m = table.get (i);
        // The source is checked again before it is used to fetch a sample, since a mapping can be
        // written without addMapping.
        if (m.active && isSource (m.source))
            sum += sourceSample (m.source, sampleIndex) * m.amount;
    }
    return sum;
}

void ModulationRouter::enterAssignMode (int source)
{
    if (DebugLog::masterEnabled.load (std::memory_order_relaxed))
        DebugLog::log ("statedbg", "ASSIGN_ENTER src=" + juce::String (source));
    assignSource = source;
}

void ModulationRouter::exitAssignMode()
{
    // Negative means no assignment is under way, so a repeated exit logs nothing.
    if (assignSource >= 0 && DebugLog::masterEnabled.load (std::memory_order_relaxed))
        DebugLog::log ("statedbg", "ASSIGN_EXIT wasSrc=" + juce::String (assignSource));
    assignSource = -1;
}

// A kind's numbers need not be in one run, hence the different offsets: LFO1 is 2 but LFO2 is 5 (5
// - 3), ENV3 is 14 (14 - 11) and Source2 is 40 (40 - 38). An index that matches no kind gets "Src"
// and its own number.
juce::String ModulationRouter::getSourceName (int source)
{
    if (source == 0) return "ENV1";
    if (source == 1) return "ENV2";
    if (source == 2) return "LFO1";
    if (source >= 5 && source <= 11) return "LFO" + juce::String (source - 3);
    if (source == macroSource) return "Macro";
    if (source == 13) return "Source1";
    if (source >= 14 && source <= 19) return "ENV" + juce::String (source - 11);
    if (source >= 20 && source <= 27) return "StepSeq" + juce::String (source - 19);
    if (source >= 28 && source <= 31) return "WF" + juce::String (source - 27);
    if (source >= 32 && source <= 39) return "Action" + juce::String (source - 31);
    if (source >= 40 && source <= 42) return "Source" + juce::String (source - 38);
    return "Src" + juce::String (source);
}

void ModulationRouter::setSourceColour (int source, juce::Colour colour) noexcept
{
    if (isSource (source))
        sourceColours[(size_t) source] = colour;
}

juce::Colour ModulationRouter::getSourceColour (int source) const noexcept
{
    // A source out of range gets the same colour that the constructor gives to all sources.
    return isSource (source) ? sourceColours[(size_t) source] : juce::Colour (defaultSourceColour);
}
