#pragma once

#include <JuceHeader.h>

// The window of the asynchronous menu a control opened last. Held by the control, it
// closes that menu when the control goes, and leaves every other menu of the
// process (another editor's) open. Message thread only.
class OwnedMenuWindow
{
public:
    OwnedMenuWindow() = default;
    ~OwnedMenuWindow() { close(); }

    // Right after showMenuAsync the new menu's window is the modal component on top.
    void takeNewest() { window = juce::Component::getCurrentlyModalComponent(); }

    void close()
    {
        if (auto* w = window.getComponent())
            if (w->isCurrentlyModal (false))
                w->exitModalState (0);
        window = nullptr;
    }

private:
    juce::Component::SafePointer<juce::Component> window;

    JUCE_DECLARE_NON_COPYABLE (OwnedMenuWindow)
};

// An asynchronous pop-up menu that belongs to a control: it closes with the
// control, and its result reaches the control only while the control exists.
template <typename Owner>
void showOwnedMenu (juce::PopupMenu menu, Owner& owner, juce::Component& target, OwnedMenuWindow& window,
                    void (Owner::*applyResult) (int))
{
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target).withDeletionCheck (owner),
                        [safe = juce::Component::SafePointer<Owner> (&owner), applyResult] (int result)
                        {
                            if (auto* self = safe.getComponent())
                                (self->*applyResult) (result);
                        });
    window.takeNewest();
}
