#include "processor/MacroMotion.h"
#include "processor/PluginProcessor.h"
#include "processor/StateRestore.h"

#include <cstring>

namespace
{

using MacroMotion::deadZone;
using MacroMotion::writeThreshold;

// Parameters outside the magnets that the Macro source may grab.
constexpr const char* macroGrabbableIds[] = {
    "pitch", "gain", "attack", "decay", "sustain", "release", "envDepth", "filterCutoff", "filterReso",
    "filterDrive", "filterMorph", "filterSlope", "filterDryWet", "chorusAmt", "chorusDetune", "chorusRate",
    "chorusFilter", "pfCycleSkip", "pfCurvature", "pfCutoff", "pfReso", "pfDryWet", "attack2", "decay2",
    "sustain2", "release2", "envDepth2", "lfo1Speed", "lfo1Depth", "lfo1Phase", "lfo1Exp", "macro1",
    "delayTime", "delayFeedback", "delayMix", "delayMs", "delayPingPong", "delayWidth", "delayFilter",
    "reverbSize", "reverbDamping", "reverbMix", "octaveShift", "lfoSpeedScale", "lfoDepthScale",
    "envSpeedScale", "envDepthScale", "allSpeed", "allDepth", "glideTime", "attackCurve", "decayCurve",
    "releaseCurve", "attackCurve2", "decayCurve2", "releaseCurve2"
};

float bipolar (float normalised) noexcept { return 2.0f * normalised - 1.0f; }

// A grab in a saved state: "grab_" + the macro's knob + "_" + what it grabs (a target slot of
// the Macro's, a magnet of a Mag Macro's) + "_" + the field.
juce::Identifier grabKey (const char* macroId, int target, const char* field)
{
    return "grab_" + juce::String (macroId) + "_" + juce::String (target) + "_" + field;
}

// Sum of source position x amount over a slot's active mappings from sources other than the Macro.
float externalModulation (const ModulationRouter& router, int slot, bool& anyMapping) noexcept
{
    anyMapping = false;
    float sum = 0.0f;
    if (const auto* table = router.getMappings (slot))
        for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
        {
            const auto m = table->get (i);
            if (m.active && m.source != ModulationRouter::macroSource)
            {
                sum += router.getSourcePosition (m.source) * m.amount;
                anyMapping = true;
            }
        }
    return sum;
}

} // namespace

// The parameter the Macro grabs for a target slot; null for a slot it never grabs.
const char* ZelnProcessor::macroTargetId (int slot) noexcept
{
    const char* id = ParamCache::idForSlot (slot);
    if (id == nullptr || slot >= ParamCache::firstMagnetSlot)
        return id;
    for (const char* grabbable : macroGrabbableIds)
        if (std::strcmp (grabbable, id) == 0)
            return id;
    return nullptr;
}

void ZelnProcessor::bindMacroTargets()
{
    macroTargets.fill ({});
    for (int slot = 0; slot < ModulationRouter::numTargets; ++slot)
        if (const char* id = macroTargetId (slot))
            macroTargets[(size_t) slot] = { apvts.getParameter (id), apvts.getRawParameterValue (id) };

    macro1Param = apvts.getParameter ("macro1");
    macroMacroParam = apvts.getParameter ("macroMacro");
    macro1Slot = ParamCache::slotForId ("macro1");
}

void ZelnProcessor::processMacroGrabRelease() noexcept
{
    const bool released = grabSlots.applyReleaseRequests();
    if (macro1Param == nullptr)
        return;

    // Claims and releases follow the mapping tables: after a scan they change only with an
    // edit of a table or a release of a slot.
    const uint32_t generation = router.mappingGeneration();
    const bool rescan = released || ! macroScanDone || generation != macroScanGeneration;

    // The macro's value moves only the slots held: taken before a scan, which may move it.
    // Every slot looked at, without a branch each: most blocks find none held.
    bool anyHeld = false;
#pragma GCC unroll 16
    for (const auto& slot : grabSlots.slots)
        anyHeld |= slot.active.load();
    if (! rescan && ! anyHeld)
        return;

    bool modulated = false;
    const float m = juce::jlimit (0.0f, 1.0f, macro1Param->getValue() + externalModulation (router, macro1Slot, modulated));
    const float v = bipolar (m);
    macroScanDone = true;
    macroScanGeneration = generation;

    // A slot freed above a parameter the full table left waiting: that one is taken next block.
    bool waiting = false, freed = false;
    for (int s = 0; rescan && s < ModulationRouter::numTargets; ++s)
    {
        const auto* table = router.getMappings (s);
        int macroMapping = -1;
        ModulationMapping mapping;
        for (int i = 0; i < ModulationRouter::mappingsPerTarget && macroMapping < 0; ++i)
        {
            mapping = table->get (i);
            if (mapping.active && mapping.source == ModulationRouter::macroSource)
                macroMapping = i;
        }

        const auto& target = macroTargets[(size_t) s];
        const int held = grabSlots.findSlot (s);

        if (macroMapping >= 0)
        {
            if (held >= 0)
                grabSlots.slots[held].amount = mapping.amount;
            else if (target.parameter != nullptr)
                waiting |= grabSlots.claim (s, mapping.amount, target.parameter->getValue()) < 0;
        }
        else if (held >= 0)
        {
            // The Macro assignment is gone: the parameter plays its own value again, which is where
            // the move began unless the host or the player set it since.
            if (target.parameter != nullptr && target.raw != nullptr)
                target.raw->store (target.parameter->convertFrom0to1 (target.parameter->getValue()),
                                   std::memory_order_relaxed);
            grabSlots.release (held);
            freed = true;
        }
    }
    if (waiting && freed)
        macroScanDone = false;

    for (auto& slot : grabSlots.slots)
    {
        if (! slot.active || ! ModulationRouter::isTarget (slot.target))
            continue;
        const auto& target = macroTargets[(size_t) slot.target.load()];
        if (target.parameter == nullptr || target.raw == nullptr)
            continue;

        const float current = target.parameter->getValue();
        if (slot.target == heldTargetSlot.load() || std::abs (v) <= deadZone)
        {
            slot.started = false;
            continue;
        }

        // A value set since the grab took hold (the host's automation, a restore) is where the
        // Macro moves on from: the blocks play it as it was set.
        if (! slot.started || current != slot.base)
            MacroMotion::capture (slot, current, v);

        const float moved = MacroMotion::moved (slot.base, slot.reference, v, false);
        target.raw->store (target.parameter->convertFrom0to1 (moved), std::memory_order_relaxed);
    }
}

float ZelnProcessor::soundingValue (juce::RangedAudioParameter& parameter)
{
    if (const auto* raw = apvts.getRawParameterValue (parameter.paramID))
        return juce::jlimit (0.0f, 1.0f, parameter.convertTo0to1 (raw->load (std::memory_order_relaxed)));
    return parameter.getValue();
}

void ZelnProcessor::processMagnetMacros() noexcept
{
    // Parameter values cost a conversion each: taken only when something needs them.
    float macroMacroAmount = 0.0f;
    bool macroMacroRead = false;
    auto macroMacro = [&]
    {
        if (! macroMacroRead && macroMacroParam != nullptr)
            macroMacroAmount = macroMacroParam->getValue();
        macroMacroRead = true;
        return macroMacroAmount;
    };

    // Which macros other sources drive changes only with an edit of a mapping table.
    const uint32_t generation = router.mappingGeneration();
    const bool rescan = ! magMacroScanDone || generation != magMacroScanGeneration;
    magMacroScanDone = true;
    magMacroScanGeneration = generation;

    // Unmodulated macros with no request waiting leave the loop below nothing to do.
    if (! rescan && ! magMacrosMapped)
    {
        bool requested = false;
        for (const auto& macro : magMacros)
            requested = requested || macro.grab.anyRequested();
        if (! requested)
            return;
    }

    for (auto& macro : magMacros)
    {
        // Each side writes only the grab tables it owns, releases and re-anchors included.
        const bool tickOwned = macro.tickOwned.load (std::memory_order_acquire);
        if (! tickOwned)
            macro.grab.applyReleaseRequests();
        if (! macro.bound || macro.macroParam == nullptr || macro.macroSlot < 0)
            continue;
        if (! tickOwned && macro.grab.reanchorRequested())
            macro.grab.applyReanchorRequests (bipolar (macro.macroParam->getValue()), [&macro] (int magnet)
            {
                const auto* binding = magnet >= 0 && magnet < numMagnets ? &macro.magnetBindings[(size_t) magnet] : nullptr;
                return binding != nullptr && binding->raw != nullptr ? binding->played() : -1.0f;
            });
        if (rescan)
        {
            const bool wasMapped = macro.externallyMapped;
            externalModulation (router, macro.macroSlot, macro.externallyMapped);
            if (wasMapped && ! macro.externallyMapped && ! tickOwned)
                endMagnetMoves (macro);
        }
        if (! macro.externallyMapped)
            continue;

        // An unmodulated macro knob is the editor's to run, and so is one whose table the
        // editor's tick still holds: the tick hands it over once it sees the modulation.
        const float knob = macro.macroParam->getValue();
        bool modulated = false;
        const float sum = externalModulation (router, macro.macroSlot, modulated);
        if (! modulated || tickOwned)
            continue;

        const float v = bipolar (juce::jlimit (0.0f, 1.0f, knob + sum));
        const float b = bipolar (knob);

        if (macro.dormant)
        {
            macro.dormant = false;
            macro.settled = false;
            macro.idleTicks = 0;
        }

        moveMagnetsForMacro (macro, v, b, macroMacro());
    }

    if (rescan)
        magMacrosMapped = std::any_of (magMacros.begin(), magMacros.end(),
                                       [] (const MagMacroState& macro) { return macro.externallyMapped; });
}

void ZelnProcessor::endMagnetMoves (MagMacroState& macro) noexcept
{
    auto& grab = macro.grab;
    for (int i = 0; i < GrabRelease::numSlots; ++i)
    {
        if (! grab.slots[i].active)
            continue;
        const int magnet = grab.slots[i].target;
        if (magnet >= 0 && magnet < numMagnets)
            if (const auto& binding = macro.magnetBindings[(size_t) magnet]; binding.raw != nullptr)
                binding.raw->store (binding.range.convertFrom0to1 (binding.own()), std::memory_order_relaxed);
        grab.release (i);
    }
}

void ZelnProcessor::moveMagnetsForMacro (MagMacroState& macro, float v, float b, float macroMacroAmount) noexcept
{
    bool blending = false;
    float average = 0.0f;
    if (macroMacroAmount > deadZone)
    {
        int counted = 0;
        for (int j = 0; j < numMagnets; ++j)
        {
            const auto& binding = macro.magnetBindings[(size_t) j];
            if (magnets[(size_t) j].exists && binding.raw != nullptr)
            {
                average += binding.played();
                ++counted;
            }
        }
        blending = counted > 0;
        if (blending)
            average /= (float) counted;
    }

    auto blend = [&] (float value) { return MacroMotion::blend (value, blending, macroMacroAmount, average); };

    for (int j = 0; j < numMagnets; ++j)
    {
        auto& grab = macro.grab;
        const auto& magnet = magnets[(size_t) j];

        if (! magnet.exists)
        {
            grab.release (grab.findSlot (j));
            continue;
        }
        if (j == heldMagnet.load())
            continue;

        const auto& binding = macro.magnetBindings[(size_t) j];
        if (binding.raw == nullptr)
            continue;
        float current = binding.played();
        const float own = binding.own();

        int index = grab.findSlot (j);
        if (index < 0)
        {
            if (std::abs (v) <= deadZone)
                continue;
            index = grab.claim (j, 1.0f, current, own);
            if (index < 0)
                continue;
        }
        auto& slot = grab.slots[index];

        // A value the host or a restore set since the last block is played, and moved on from.
        if (MacroMotion::setElsewhere (own, slot.seen))
        {
            slot.started = false;
            current = own;
        }
        slot.seen = own;

        // The user is dragging this magnet's knob for this property.
        const int heldSlot = heldTargetSlot.load();
        if (j == selectedMagnet.load() && heldSlot >= 0 && macro.magnetSlots[(size_t) j] == heldSlot)
        {
            slot.started = false;
            continue;
        }

        bool beganNow = false;
        if (! slot.started)
        {
            if (std::abs (v) <= deadZone)
                continue;
            MacroMotion::capture (slot, current, v);
            beganNow = true;
        }

        const bool reversed = magnet.reversed;
        float result = blend (MacroMotion::moved (slot.base, slot.reference, v, reversed));

        // From the next block on the move is measured from the knob's own position.
        if (beganNow)
            slot.reference = b;

        // A linked entry already adds the macro's modulation per sample: follow the knob only.
        if (const auto* entry = macro.magnetEntries[(size_t) j]; entry != nullptr && entry->macroLinked)
            result = blend (MacroMotion::moved (slot.base, slot.reference, b, reversed));

        if (std::abs (result - current) > writeThreshold)
            binding.raw->store (binding.range.convertFrom0to1 (result), std::memory_order_relaxed);
    }
}

//==============================================================================
// A project saved while a macro holds a move reopens playing that move, and the macro brought
// back afterwards moves the parameters as it would have in the instance that saved it.
void ZelnProcessor::saveGrabs (juce::ValueTree& state) const
{
    for (const auto& slot : grabSlots.slots)
        if (const char* id = slot.active ? macroTargetId (slot.target) : nullptr)
            if (auto* parameter = apvts.getParameter (id))
                saveGrab (state, "macro1", slot, *parameter, parameter->getValue() != slot.base);

    for (const auto& macro : magMacros)
        for (const auto& slot : macro.grab.slots)
        {
            const int magnet = slot.target;
            if (! slot.active || magnet < 0 || magnet >= numMagnets || ! magnets[(size_t) magnet].exists)
                continue;
            if (auto* parameter = apvts.getParameter (juce::String (macro.magnetParamBase) + juce::String (magnet)))
                saveGrab (state, macro.macroParamId, slot, *parameter,
                          MacroMotion::setElsewhere (parameter->getValue(), slot.seen));
        }
}

// setSince: the host or the editor set the parameter after the move last looked at it, so the
// next block plays that value and moves on from it.
void ZelnProcessor::saveGrab (juce::ValueTree& state, const char* macroId, const GrabRelease::Slot& slot,
                              juce::RangedAudioParameter& parameter, bool setSince) const
{
    const float own = parameter.getValue();
    const auto* raw = apvts.getRawParameterValue (parameter.paramID);
    const float sounding = setSince || raw == nullptr ? parameter.convertFrom0to1 (own) : raw->load();
    const int target = slot.target;

    // The parameter as the host sees it, whenever the tree last heard of it; the move comes back with the grab.
    StateRestore::setParamValue (state, parameter.paramID, parameter.convertFrom0to1 (own));
    state.setProperty (grabKey (macroId, target, "base"), (double) slot.base.load(), nullptr);
    state.setProperty (grabKey (macroId, target, "anchor"), (double) slot.reference.load(), nullptr);
    state.setProperty (grabKey (macroId, target, "moving"), slot.started && ! setSince, nullptr);
    state.setProperty (grabKey (macroId, target, "sounding"), (double) sounding, nullptr);
}

// After the parameters and mappings: a Macro grab only where the Macro still modulates.
void ZelnProcessor::restoreGrabs (const juce::ValueTree& state)
{
    for (int s = 0; s < ModulationRouter::numTargets; ++s)
    {
        const auto* table = router.getMappings (s);
        for (int i = 0; table != nullptr && i < ModulationRouter::mappingsPerTarget; ++i)
            if (const auto m = table->get (i); m.active && m.source == ModulationRouter::macroSource)
            {
                if (const char* id = macroTargetId (s))
                    if (auto* parameter = apvts.getParameter (id))
                        restoreGrab (state, "macro1", s, grabSlots, *parameter, m.amount, true);
                break;
            }
    }

    for (auto& macro : magMacros)
        for (int m = 0; m < numMagnets; ++m)
            if (magnets[(size_t) m].exists)
                if (auto* parameter = apvts.getParameter (juce::String (macro.magnetParamBase) + juce::String (m)))
                    restoreGrab (state, macro.macroParamId, m, macro.grab, *parameter, 1.0f, false);
}

// The restore holds the blocks off, so the slots are written here directly.
void ZelnProcessor::restoreGrab (const juce::ValueTree& state, const char* macroId, int target, GrabRelease& table,
                                 juce::RangedAudioParameter& parameter, float amount, bool movesFromOwnValue)
{
    const auto baseKey = grabKey (macroId, target, "base");
    if (! state.hasProperty (baseKey))
        return;

    const float own = parameter.getValue();
    const auto& range = parameter.getNormalisableRange();
    const auto read = [&] (const char* field, double fallback, double lowest, double highest)
    { return (float) juce::jlimit (lowest, highest, StateRestore::readFinite (state, grabKey (macroId, target, field), fallback)); };
    const float base = read ("base", own, 0.0, 1.0);
    const float anchor = read ("anchor", 0.0, -1.0, 1.0);
    const float sounding = read ("sounding", range.convertFrom0to1 (own), range.start, range.end);
    // The Macro moves from the parameter's own value: a base that is not it was set since.
    const bool moving = StateRestore::readBool (state, grabKey (macroId, target, "moving"), false)
                        && ! (movesFromOwnValue && MacroMotion::setElsewhere (own, base));

    const int index = table.claim (target, amount, movesFromOwnValue ? own : base, own);
    if (index < 0)
        return;
    table.slots[index].reference = anchor;
    table.slots[index].started = moving;
    if (auto* raw = apvts.getRawParameterValue (parameter.paramID))
        raw->store (sounding);
}

//==============================================================================
// The wrapper outputs silence instead of calling processBlock while suspended, so the audio
// thread never meets a half-set state and never waits for this one.
ZelnProcessor::BulkSet::BulkSet (ZelnProcessor& owner) : processor (owner), wasSuspended (owner.isSuspended())
{
    processor.suspendProcessing (true);
    processor.releaseMacrosNow();
}

ZelnProcessor::BulkSet::~BulkSet()
{
    processor.restMagnetMacrosAtKnobs();
    if (! wasSuspended)
        processor.suspendProcessing (false);
}

// No block runs: the grabs go at once (a restore puts back the saved ones afterwards). The
// parameter tree passes on only a value that differs from the raw value, so a raw value that a
// macro moved to exactly the value being set would keep the parameter at its old one: each raw
// value first goes back to its parameter's own value.
void ZelnProcessor::releaseMacrosNow()
{
    grabSlots.releaseAllNow();
    for (auto& macro : magMacros)
    {
        macro.grab.releaseAllNow();
        macro.tickOwned.store (false, std::memory_order_release);
        macro.idleTicks = 0;
        macro.settled = false;
        macro.dormant = true;
    }

    for (auto* each : getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (each))
            if (auto* raw = apvts.getRawParameterValue (parameter->paramID))
                raw->store (parameter->convertFrom0to1 (parameter->getValue()), std::memory_order_relaxed);
}

// A knob set in bulk is no move of its macro: the editor's macros wake only when it moves from there.
void ZelnProcessor::restMagnetMacrosAtKnobs()
{
    for (auto& macro : magMacros)
        if (auto* knob = macro.macroParamId != nullptr ? apvts.getParameter (macro.macroParamId) : nullptr)
            macro.lastMacroValue = bipolar (knob->getValue());
}
