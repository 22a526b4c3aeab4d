/*
 * Keeps one caption label beside an open pop-up and ties its time on screen to that pop-up.
 * showBeside() attaches the follower, places the label through boundsBeside() and parents it to
 * the pop-up's parent. hide() detaches both again, and the follower calls it when the pop-up is
 * hidden or deleted. The follower is registered with one pop-up at a time, the one held in popup.
 */
#include "controls/PopupCaption.h"
#include "controls/ControlColours.h"
#include "controls/ControlFont.h"

juce::Rectangle<int> PopupCaption::boundsBeside (juce::Rectangle<int> body, juce::Rectangle<int> target,
                                                 juce::Rectangle<int> window) noexcept
{
    const juce::Rectangle<int> above { body.getX(), body.getY() - gap - height, body.getWidth(), height };
    const juce::Rectangle<int> below { body.getX(), body.getBottom() + gap, body.getWidth(), height };
    // The arrow runs from the body to the target: a caption on that side would hide it and the control.
    const auto arrow = target.expanded (gap);
    // Above is tried first. With a body at y 10 and 100 high, above starts at 10 - 8 - 20 = -18,
    // outside a window that begins at 0, so below at 118 is taken if it fits clear of the arrow.
    for (const auto& r : { above, below })
        if (window.contains (r) && ! r.intersects (arrow))
            return r;
    for (const auto& r : { above, below })
        if (window.contains (r))
            return r;
    return above.constrainedWithin (window);
}

PopupCaption::PopupCaption()
{
    setInterceptsMouseClicks (false, false);
    setJustificationType (juce::Justification::centred);
    setFont (ControlFont::bold (fontHeight));
    setColour (backgroundColourId, juce::Colour (ControlColours::controlBox));
    setColour (textColourId, juce::Colour (ControlColours::failureCaption));
    setColour (outlineColourId, juce::Colour (ControlColours::failureCaption));
}

// The pop-up may outlive the caption and must not keep a pointer to its follower.
PopupCaption::~PopupCaption() { stopFollowing(); }

void PopupCaption::showBeside (juce::Component& newPopup, juce::Rectangle<int> body, juce::Rectangle<int> target,
                               const juce::String& text)
{
    auto* window = newPopup.getParentComponent();
    if (window == nullptr)
        return;
    if (popup != &newPopup)
    {
        stopFollowing();
        popup = &newPopup;
        newPopup.addComponentListener (&follower);
    }
    setText (text, juce::dontSendNotification);
    setBounds (boundsBeside (body, target, window->getLocalBounds()));
    if (getParentComponent() != window)
        window->addChildComponent (this);
    setVisible (true);
    toFront (false);
}

void PopupCaption::hide()
{
    stopFollowing();
    setVisible (false);
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

void PopupCaption::stopFollowing()
{
    if (auto* p = popup.getComponent())
        p->removeComponentListener (&follower);
    popup = nullptr;
}
