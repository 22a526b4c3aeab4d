/*
 * Turns a press, drag and release on a control into one modulation mapping, or takes one away.
 * handleMouseDown accepts the gesture only with an armed source and a target slot, and fixes where
 * the range starts; handleMouseDrag moves the other end; handleMouseUp picks the amount from the
 * span, the zone and the kind of source. The order matters, as drag and release refuse events
 * until a press has set active. assignMagnetPosition stands apart: it keeps no state here and
 * writes straight into the magnet's slots.
 */
#include "controls/ModAssignFunctional.h"
#include "controls/KnobGeometry.h"
#include "controls/MiniKnob.h"
#include "engine/MagnetData.h"
#include "processor/DebugLog.h"
#include "processor/ModulationRouter.h"

namespace
{
constexpr float fallbackBipolarAmount = 0.5f;
constexpr float fullAmount = 1.0f;

bool wantsLog() { return DebugLog::wants ("modassign"); }
void log (const juce::String& line) { DebugLog::log ("modassign", line); }
} // namespace

bool ModAssignFunctional::slotHasArmedSource() const
{
    const auto* table = router->getMappings (targetSlot);
    if (table == nullptr)
        return false;
    for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
    {
        const auto m = table->get (i);
        if (m.active && m.source == source)
            return true;
    }
    return false;
}

bool ModAssignFunctional::handleMouseDown (const juce::MouseEvent& e, float n, float centreX, ModAssignVisual* visual,
                                           int stripHeight, float controlHeight)
{
    const bool armedSource = router != nullptr && router->assignSource >= 0;
    if (! armedSource || targetSlot < 0)
    {
        if (DebugLog::wants ("statedbg"))
            DebugLog::log ("statedbg", "ASSIGN_REJECT router=" + juce::String (router != nullptr ? 1 : 0)
                                           + " assignActive=" + juce::String (armedSource ? 1 : 0)
                                           + " paramId=" + juce::String (targetSlot));
        return false;
    }

    // Stored before slotHasArmedSource runs, which compares against it. The later handlers use
    // this copy, so the gesture keeps its source even if assignSource changes before the release.
    source = router->assignSource;
    if (DebugLog::wants ("statedbg"))
        DebugLog::log ("statedbg", "ASSIGN_HIT paramId=" + juce::String (targetSlot) + " src=" + juce::String (source));
    popupClick = e.mods.isPopupMenu();
    hadMapping = slotHasArmedSource();

    // Without a control height the control counts as square: a centreX of 30 gives 60 by 60.
    const auto height = controlHeight > 0.0f ? controlHeight : 2.0f * centreX;
    const auto dial = KnobGeometry::forBounds (2.0f * centreX, height, (float) stripHeight);
    inCentre = dial.inCentreZone (e.position);

    active = true;
    dragStarted = false;
    // A centre press starts the range at the knob's value n, a press elsewhere at the sweep
    // position under the mouse.
    const auto start = inCentre ? n : mouseToArcNorm (e, dial.centreX, dial.centreY);
    anchorNorm = currentNorm = lastNorm = start;
    dragOffset = 0.0f;
    direction = 0;
    if (visual != nullptr)
        visual->active = false;

    if (wantsLog())
    {
        const auto angle = std::atan2 (e.position.y - dial.centreY, e.position.x - dial.centreX);
        const auto size = e.eventComponent != nullptr ? e.eventComponent->getBounds() : juce::Rectangle<int>();
        log ("mouseDown paramId=" + juce::String (targetSlot) + " click=(" + juce::String (e.position.x, 1) + ","
             + juce::String (e.position.y, 1) + ") centre=(" + juce::String (dial.centreX, 1) + ","
             + juce::String (dial.centreY, 1) + ") angle=" + juce::String (angle, 3) + " zone="
             + (inCentre ? "CENTER" : "ARC") + " knobValue=" + juce::String (n, 3) + " start="
             + juce::String (start, 3) + " size=" + juce::String (size.getWidth()) + "x"
             + juce::String (size.getHeight()));
    }
    return true;
}

bool ModAssignFunctional::handleMouseDrag (const juce::MouseEvent& e, float, ModAssignVisual* visual)
{
    if (! active)
        return false;

    // Measured from the press, not from the last event. Screen y grows downwards, so the minus
    // sign makes an upward drag positive.
    const auto d = -(e.position.y - e.mouseDownPosition.y) / KnobGeometry::dragPixelsPerRange;
    if (! dragStarted)
    {
        // The event is taken but changes nothing, so a click with a slightly unsteady hand keeps
        // the old mapping for handleMouseUp to toggle.
        if (std::abs (d) < dragThreshold)
            return true;
        dragStarted = true;
        // The drag replaces the source's mapping on this slot.
        if (hadMapping)
        {
            router->removeMapping (source, targetSlot);
            // From here on the slot counts as unmapped: a drag that ends within minSpan is handled
            // as a click that adds, not as one that toggles off.
            hadMapping = false;
        }
    }

    // The clamp can hold c still while the mouse moves on: from an anchor of 0.5, a drag to d =
    // 0.8 stays at 1 until d falls below 0.5, and only then does the range turn.
    auto c = juce::jlimit (0.0f, 1.0f, anchorNorm + (d - dragOffset));
    if (direction == 0)
    {
        if (c != lastNorm)
            direction = c > lastNorm ? 1 : -1;
    }
    else if ((direction < 0 && c > lastNorm) || (direction > 0 && c < lastNorm))
    {
        // Turning back restarts the range at the turning point.
        anchorNorm = lastNorm;
        // Later movement counts from this point. With the anchor at 0.5, a drag to d = 0.3 reaches
        // 0.8; back at d = 0.25 the anchor becomes 0.8 and c stays there, and d = 0.1 then gives
        // 0.65, so the range runs from 0.8 to 0.65.
        dragOffset = d;
        direction = -direction;
        c = lastNorm;
    }

    currentNorm = lastNorm = c;
    if (visual != nullptr)
        *visual = { true, anchorNorm, c };
    return true;
}

// Derives the amount of a centre click from the distance between n and the ends of the range. With
// n = 0.3 a one-way source gets 0.7, or -0.3 on a pop-up click; a step sequencer gets 0.7 and the
// remaining kinds 0.3, negated on a pop-up click. The one-way branch returns early because its
// amount already carries the sign.
float ModAssignFunctional::centreClickAmount (float n) const
{
    if (ModSourceKind::isUnipolar (source))
    {
        // A pop-up click runs the envelope down to the bottom instead of up to the top.
        const auto amount = popupClick ? (std::abs (n) < minSpan ? -fullAmount : -n)
                                       : (1.0f - n < minSpan ? fullAmount : 1.0f - n);
        if (wantsLog()) log ("  ENV CLICK (center): amount=" + juce::String (amount, 3));
        return amount;
    }

    float amount;
    if (ModSourceKind::isStepSeq (source))
    {
        // The longer distance is never below 0.5, so this branch needs no fallback.
        amount = std::max (n, 1.0f - n);
        if (wantsLog()) log ("  STEPSEQ CLICK (center): amount=" + juce::String (amount, 3));
    }
    else
    {
        // The shorter distance keeps n minus and n plus the amount within 0..1. Near either end it
        // shrinks to almost nothing, so fallbackBipolarAmount replaces it.
        amount = std::min (n, 1.0f - n);
        if (amount < minSpan)
            amount = fallbackBipolarAmount;
        if (wantsLog()) log ("  LFO CLICK (center): amount=" + juce::String (amount, 3));
    }
    return popupClick ? -amount : amount;
}

void ModAssignFunctional::addMapping (float amount, std::optional<float> centreOn)
{
    // A full slot refuses the add: then nothing moved and nothing is reported.
    if (! router->addMapping (source, targetSlot, amount))
        return;
    // The owner is asked to move the base value before it hears of the mapping. An empty centreOn
    // leaves the base where it is.
    if (centreOn.has_value() && onSetNormalised)
        onSetNormalised (*centreOn);
    if (onMappingChanged)
        onMappingChanged (targetSlot, source, true);
}

void ModAssignFunctional::removeMapping()
{
    // Reports only a removal that the router confirms.
    if (router->removeMapping (source, targetSlot) && onMappingChanged)
        onMappingChanged (targetSlot, source, false);
}

bool ModAssignFunctional::handleMouseUp (const juce::MouseEvent&, float n, ModAssignVisual* visual)
{
    if (! active)
        return false;
    // Cleared before the callbacks below run, so isActive already answers false to them.
    active = false;

    // After a turn this covers only the stretch since the turning point.
    const auto span = std::abs (currentNorm - anchorNorm);
    const bool isDrag = span > minSpan;
    const bool unipolar = ModSourceKind::isUnipolar (source);
    const auto mid = 0.5f * (anchorNorm + currentNorm);
    bool wrote = true;

    if (wantsLog())
    {
        log ("handleMouseUp srcIdx=" + juce::String (source) + " anchor=" + juce::String (anchorNorm, 3) + " current="
             + juce::String (currentNorm, 3) + " span=" + juce::String (span, 3) + " drag=" + (isDrag ? "1" : "0"));
        log ("  isLfo=" + juce::String (unipolar ? 0 : 1) + " inCentre=" + juce::String (inCentre ? 1 : 0)
             + " hadMapping=" + juce::String (hadMapping ? 1 : 0));
    }

    if (ModSourceKind::isMacroOrSource1 (source))
    {
        if (isDrag)
        {
            if (hadMapping)
                router->removeMapping (source, targetSlot);
            // The span has no sign, so dragging from 0.2 to 0.6 or back from 0.6 to 0.2 both give
            // an amount of 0.2 around 0.4.
            addMapping (0.5f * span, mid);
        }
        else if (hadMapping)
        {
            removeMapping();
        }
        else
        {
            // The zone plays no part for these sources: a click on the arc gives the same amount
            // as one in the centre.
            auto amount = std::max (n, 1.0f - n);
            addMapping (amount < minSpan ? fullAmount : amount, std::nullopt);
        }
    }
    else if (isDrag)
    {
        if (unipolar)
        {
            if (wantsLog()) log ("  ENV DRAG: base=" + juce::String (anchorNorm, 3));
            // The sign follows the drag: from 0.7 down to 0.4 the amount is -0.3 and the base
            // moves to 0.7.
            addMapping (currentNorm - anchorNorm, anchorNorm);
        }
        else
        {
            if (wantsLog()) log ("  LFO DRAG: mid=" + juce::String (mid, 3));
            // Half the range to each side of its middle: from 0.7 down to 0.4 gives -0.15 around
            // 0.55.
            addMapping (0.5f * (currentNorm - anchorNorm), mid);
        }
    }
    else if (hadMapping)
    {
        // Clicking again with the same armed source toggles its mapping off.
        removeMapping();
    }
    else if (inCentre)
    {
        addMapping (centreClickAmount (n), std::nullopt);
    }
    else
    {
        // An arc click spans the range from the value n to the pressed point p. With n = 0.2 and p
        // = 0.7 a one-way source gets 0.5 and the base stays; the others get 0.25 and the base
        // moves to 0.45.
        const auto p = anchorNorm;
        if (unipolar)
        {
            wrote = std::abs (p - n) >= minSpan;
            if (wrote)
                addMapping (p - n, std::nullopt);
        }
        else
        {
            const auto amount = 0.5f * (p - n);
            // The test is on the halved amount, so p must lie at least 0.02 from n, twice what the
            // one-way branch asks.
            wrote = std::abs (amount) >= minSpan;
            if (wrote)
                addMapping (amount, 0.5f * (p + n));
        }
    }

    if (wrote && visual != nullptr)
        visual->active = false;

    if (wantsLog())
        log ("mouseUp paramId=" + juce::String (targetSlot) + " mappings=" + juce::String (router->getMappingCount (targetSlot)));
    return true;
}

float ModAssignFunctional::mouseToArcNorm (const juce::MouseEvent& e, float centreX, float centreY) noexcept
{
    return KnobGeometry::sweepPositionAt (e.position, { centreX, centreY });
}

juce::Point<float> ModAssignFunctional::assignMagnetPosition (int source, MagPosModData& data,
                                                              float x0, float y0, float x1, float y1) noexcept
{
    MagPosModData::Slot* chosen = nullptr;
    for (auto& slot : data.slots)
        if (slot.active.load() && slot.source.load() == source)
        {
            chosen = &slot;
            break;
        }
    // A free slot is sought only when no active slot holds the source, so assigning again rewrites
    // its slot and does not take a second one.
    if (chosen == nullptr)
        for (auto& slot : data.slots)
            if (! slot.active.load())
            {
                chosen = &slot;
                break;
            }
    // With every slot taken by other sources the data stays untouched, and the base is the drag's
    // start.
    if (chosen == nullptr)
        return { x0, y0 };

    // One-way sources start at the drag's start; the others swing both ways around its middle.
    const bool fromStart = ModSourceKind::isMacroOrSource1 (source) || ModSourceKind::isUnipolar (source);
    // A drag from (0.2, 0.4) to (0.6, 0.8) gives the base (0.2, 0.4) or (0.4, 0.6); the end stored
    // below is (0.6, 0.8) for both.
    const juce::Point<float> base = fromStart ? juce::Point<float> { x0, y0 }
                                              : juce::Point<float> { 0.5f * (x0 + x1), 0.5f * (y0 + y1) };

    // Blocks read the slot while it changes, also when it was active: one rewrite, read whole or not at all.
    chosen->fill (true, source, base.x, base.y, x1, y1);
    return base;
}
