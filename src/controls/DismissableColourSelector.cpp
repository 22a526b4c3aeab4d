/*
 * Closes the enclosing call-out box when the top band of the colour selector is pressed, through a
 * mouse listener attached once the selector enters a component hierarchy.
 */
#include "controls/DismissableColourSelector.h"

DismissableColourSelector::DismissableColourSelector()
    : juce::ColourSelector (selectorFlags, edgeGap, colourSpaceGap)
{
}

DismissableColourSelector::~DismissableColourSelector()
{
    // The listener is a member and dies before the base component, so it is unhooked first.
    if (dismisserAttached)
        removeMouseListener (&dismisser);
}

void DismissableColourSelector::parentHierarchyChanged()
{
    juce::ColourSelector::parentHierarchyChanged();
    // Each reparenting lands here again; the flag keeps one press from being handled twice.
    if (dismisserAttached)
        return;

    // Listening for all nested children catches presses on the preview, which takes its own clicks.
    addMouseListener (&dismisser, true);
    dismisserAttached = true;
}

void DismissableColourSelector::Dismisser::mouseDown (const juce::MouseEvent& e)
{
    auto* pressed = e.eventComponent;
    if (pressed == nullptr)
        return;

    auto* selector = dynamic_cast<DismissableColourSelector*> (pressed);
    if (selector == nullptr)
        selector = pressed->findParentComponentOfClass<DismissableColourSelector>();
    if (selector == nullptr)
        return;

    // Measured in the selector's coordinates, whichever child was pressed: y 29 dismisses, y 30
    // does not.
    if (e.getEventRelativeTo (selector).position.y < (float) dismissZoneHeight)
        if (auto* box = selector->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
}
