#include "processor/MacroMotion.h"
#include "processor/PluginProcessor.h"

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

void ZelnProcessor::bindMacroTargets()
{
    macroTargets.fill ({});
    auto bind = [this] (int slot, const juce::String& id)
    {
        if (ModulationRouter::isTarget (slot))
            macroTargets[(size_t) slot] = { apvts.getParameter (id), apvts.getRawParameterValue (id) };
    };

    for (const char* id : macroGrabbableIds)
        bind (ParamCache::slotForId (id), id);

    for (int slot = ParamCache::firstMagnetSlot; slot < ParamCache::numEntries; ++slot)
        bind (slot, ParamCache::idForSlot (slot));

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
            // The Macro assignment is gone: the parameter returns to where the move began.
            if (target.parameter != nullptr && target.raw != nullptr)
                target.raw->store (target.parameter->convertFrom0to1 (grabSlots.slots[held].base),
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
            externalModulation (router, macro.macroSlot, macro.externallyMapped);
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
        const float current = binding.played();

        int index = grab.findSlot (j);
        if (index < 0)
        {
            if (std::abs (v) <= deadZone)
                continue;
            index = grab.claim (j, 1.0f, current);
            if (index < 0)
                continue;
        }
        auto& slot = grab.slots[index];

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
