/*
 * Holds a value in a range, shows it on the child knob face, and turns mouse input into value
 * changes, modulation mappings or colour choices. A press is offered in turn to the help panel,
 * the popup click, the assign handler and the plain drag, and the later mouse callbacks follow the
 * flags it left. Drags and double-click resets run between startGesture and finishGesture, so the
 * owner hears onDragStart, the changes and then onDragEnd. updateDisplay brings the face in line
 * with the value and the mappings, and has to follow a change to either.
 */
#include "controls/KnobController.h"
#include "controls/ColourPicker.h"
#include "processor/DebugLog.h"
#include "processor/ModulationRouter.h"

namespace
{
// The face's rings in the order that mappings fill them: the second ring outside first.
constexpr std::array<int, MiniKnob::numModArcs> arcFillOrder { 1, 0, 2, 3 };
} // namespace

bool KnobController::infoModeOn (const juce::Component& control) noexcept
{
    auto* host = InfoModeHost::of (control);
    return host != nullptr && host->getInfoButton().infoMode;
}

bool KnobController::helpInsteadOfAction (const juce::Component& control, const juce::String& text) noexcept
{
    return text.isNotEmpty() && infoModeOn (control);
}

bool KnobController::showHelp (const juce::String& title, const juce::String& text, juce::Component* anchor,
                               KnobController* knob)
{
    if (anchor == nullptr || ! helpInsteadOfAction (*anchor, text))
        return false;

    // helpInsteadOfAction was true, so the anchor sits in a host and this second lookup is not
    // null.
    InfoModeHost::of (*anchor)->getInfoPanel().showForKnob (title, text, anchor, knob);
    return true;
}

KnobController::KnobController (const juce::String& knobName)
    : knob (knobName)
{
    addAndMakeVisible (knob);
    // Mouse events pass through the face to this component, whose handlers deal with them.
    knob.setInterceptsMouseClicks (false, false);
}

KnobController::~KnobController() = default;

void KnobController::setRange (double minimum, double maximum, double defaultVal)
{
    minValue = minimum;
    maxValue = maximum;
    defaultValue = defaultVal;
    value = defaultVal;
    updateDisplay();
}

void KnobController::setValue (double v, bool notify)
{
    v = juce::jlimit (minValue, maxValue, v);
    // An unchanged value stops here, so setting the same value again from inside onValueChange
    // does not loop.
    if (v == value)
        return;

    value = v;
    updateDisplay();
    if (notify && onValueChange)
        onValueChange();
}

double KnobController::getNormalised() const noexcept
{
    return maxValue == minValue ? 0.0 : (value - minValue) / (maxValue - minValue);
}

std::pair<float, float> KnobController::arcEnds (int source, float amount, float n) noexcept
{
    const auto clamp01 = [] (float x) { return juce::jlimit (0.0f, 1.0f, x); };

    if (ModSourceKind::isMacroOrSource1 (source))
        return { clamp01 (n + amount), clamp01 (n - amount) };
    if (ModSourceKind::isStepSeq (source))
        return { clamp01 (n + std::abs (amount)), clamp01 (n - std::abs (amount)) };
    if (ModSourceKind::isUnipolar (source))
        return { clamp01 (n + amount), -1.0f };

    // A bipolar swing is drawn symmetric about the value and never leaves the range.
    const auto swing = std::min (std::abs (amount), std::min (n, 1.0f - n));
    return { n + swing, n - swing };
}

void KnobController::updateDisplay()
{
    const auto n = (float) getNormalised();
    knob.setDisplayValue (n);

    auto* router = assign.router;
    if (router == nullptr || assign.targetSlot < 0)
        return;
    const auto* table = router->getMappings (assign.targetSlot);
    if (table == nullptr)
        return;

    int colours = 0;
    int arcs = 0;
    for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
    {
        const auto mapping = table->get (i);
        if (! mapping.active)
            continue;

        const auto colour = router->getSourceColour (mapping.source);
        // Colours and arcs have separate limits, so a mapping past one can still use the other.
        // The first active mapping fills arc 1, the second arc 0.
        if (colours < MiniKnob::maxSourceColours)
            knob.sourceColours[(size_t) colours++] = colour;
        if (arcs < MiniKnob::numModArcs)
        {
            const auto [start, end] = arcEnds (mapping.source, mapping.amount, n);
            knob.modArcs[(size_t) arcFillOrder[(size_t) arcs++]] = { true, start, end, colour };
        }
    }

    // Arcs that no mapping filled this time may still be on from an earlier call, so they are
    // switched off.
    for (; arcs < MiniKnob::numModArcs; ++arcs)
        knob.modArcs[(size_t) arcFillOrder[(size_t) arcs]].active = false;
    knob.sourceColourCount = colours;
}

void KnobController::resized()
{
    knob.setBounds (getLocalBounds());
}

juce::Rectangle<int> KnobController::stripBounds() const noexcept
{
    const auto strip = std::min (getHeight(), knob.stripHeight);
    return { MiniKnob::stripInset, getHeight() - strip, getWidth() - 2 * MiniKnob::stripInset, strip };
}

void KnobController::openColourPopup()
{
    const auto recolour = [] (KnobController& k, juce::Colour c, bool report)
    {
        k.knob.stripColour = c;
        k.knob.repaint();
        if (report && k.onColourChanged)
            k.onColourChanged();
    };

    // The last two callbacks recolour the strip alike, but the final one does not call
    // onColourChanged. The group choice needs both a group name and a handler for it.
    ColourPicker::showGroupOrPlain (
        *this, localAreaToGlobal (stripBounds()), knob.stripColour, colourGroup.isNotEmpty() && onGroupColour != nullptr,
        ColourPicker::whileAlive (this, &ColourPicker::reportGroupColour<KnobController>),
        ColourPicker::whileAlive (this, [recolour] (KnobController& k, juce::Colour c) { recolour (k, c, true); }),
        ColourPicker::whileAlive (this, [recolour] (KnobController& k, juce::Colour c) { recolour (k, c, false); }));
}

void KnobController::mouseDown (const juce::MouseEvent& e)
{
    auto* router = assign.router;
    const auto slot = assign.targetSlot;

    if (DebugLog::wants ("statedbg"))
        DebugLog::log ("statedbg", "KNOB_MOUSEDOWN name=" + knob.name + " paramId=" + juce::String (slot)
                                       + " assignActive="
                                       + juce::String (router != nullptr && router->assignSource >= 0 ? 1 : 0));

    if (showHelp (knob.name.isNotEmpty() ? knob.name : knob.getName(), infoText, this, this))
        return;

    // A double-click whose first click made or removed a mapping: its second click would undo
    // that, and the double-click would reset the value. The first click is the whole gesture.
    repeatOfAssignClick = e.getNumberOfClicks() > 1 && firstClickAssigned;
    if (repeatOfAssignClick)
        return;
    firstClickAssigned = false;

    // A popup click on the strip opens the colours; above the strip it clears the slot's mappings.
    // With no mapping to clear it goes on to the code below, like any other press.
    if (e.mods.isPopupMenu() && ! assign.isActive())
    {
        const auto y = e.position.y;
        if (getLocalBounds().toFloat().contains (e.position)
            && y >= (float) (getHeight() - std::min (getHeight(), knob.stripHeight)))
        {
            openColourPopup();
            return;
        }

        if (router != nullptr && slot >= 0 && router->getMappingCount (slot) >= 1)
        {
            router->clearMappingsForParam (slot);
            if (assign.onMappingChanged)
                assign.onMappingChanged (slot, -1, false);
            repaint();
            return;
        }
    }

    // Needed before the assign handler runs, as a centre drag goes through followDrag and measures
    // from this value.
    dragStartValue = value;
    if (assign.handleMouseDown (e, (float) getNormalised(), 0.5f * (float) getWidth(), &knob.assignVisual,
                                knob.drawnStripHeight(), (float) getHeight()))
    {
        // A centre drag moves the value and the release may centre it: both belong to the press.
        firstClickAssigned = true;
        startGesture();
        repaint();
        return;
    }

    dragging = true;
    dragStartValue = value;
    startGesture();
}

void KnobController::startGesture()
{
    // The gesture is held before the owner is told, and finishGesture ends it after onDragEnd, so
    // both callbacks run inside it.
    gesture.start();
    if (onDragStart)
        onDragStart();
}

void KnobController::finishGesture()
{
    // A second call does nothing, so onDragEnd is sent once per gesture.
    if (! gesture.isHeld())
        return;
    if (onDragEnd)
        onDragEnd();
    gesture.end();
}

void KnobController::followDrag (const juce::MouseEvent& e)
{
    // Measured from the press, not from the last event, so returning the pointer there brings the
    // start value back. Up is negative y: moving up by half of dragPixelsPerRange on a -1 to 1
    // knob adds 1.
    const auto dy = (double) (e.position.y - e.mouseDownPosition.y);
    const auto v = juce::jlimit (minValue, maxValue,
                                 dragStartValue + (-dy / KnobGeometry::dragPixelsPerRange) * (maxValue - minValue));
    if (v == value)
        return;

    value = v;
    updateDisplay();
    if (onValueChange)
        onValueChange();
}

void KnobController::mouseDrag (const juce::MouseEvent& e)
{
    if (repeatOfAssignClick)
        return;
    if (assign.handleMouseDrag (e, (float) getNormalised(), &knob.assignVisual))
    {
        // An assign drag that began outside the centre leaves the knob's value alone.
        if (assign.startedInCentre())
            followDrag (e);
        repaint();
        return;
    }

    if (dragging)
        followDrag (e);
}

void KnobController::mouseUp (const juce::MouseEvent& e)
{
    if (repeatOfAssignClick)
        return;
    if (assign.handleMouseUp (e, (float) getNormalised(), &knob.assignVisual))
    {
        finishGesture();
        repaint();
        return;
    }

    // Only a gesture that announced its start announces its end.
    if (dragging)
    {
        dragging = false;
        finishGesture();
    }
}

void KnobController::mouseDoubleClick (const juce::MouseEvent&)
{
    if (helpInsteadOfAction (*this, infoText) || repeatOfAssignClick)
        return;
    // The clicks' gestures are closed by now: the reset writes inside one of its own.
    startGesture();
    // Written directly rather than through setValue, so onValueChange is called even when the
    // value is already the default.
    value = defaultValue;
    updateDisplay();
    if (onValueChange)
        onValueChange();
    if (onReset)
        onReset();
    finishGesture();
}

void KnobController::mouseEnter (const juce::MouseEvent&)
{
    if (assign.router != nullptr && assign.router->assignSource >= 0)
    {
        knob.hovered = true;
        knob.repaint();
    }
}

void KnobController::mouseExit (const juce::MouseEvent&)
{
    // Tests hovered and not the router, so the highlight also goes when assigning ended while the
    // pointer was inside.
    if (knob.hovered)
    {
        knob.hovered = false;
        knob.repaint();
    }
}
