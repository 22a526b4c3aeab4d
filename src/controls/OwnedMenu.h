#pragma once

#include <JuceHeader.h>

// An asynchronous pop-up menu that belongs to a control: it closes with the
// control, and its result reaches the control only while the control exists.
// The control's flag is set while the menu is open, so that its destructor can
// dismiss a menu left open on the desktop. Message thread only.
template <typename Owner>
void showOwnedMenu (juce::PopupMenu menu, Owner& owner, juce::Component& target, bool Owner::*openFlag,
                    void (Owner::*applyResult) (int))
{
    owner.*openFlag = true;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target).withDeletionCheck (owner),
                        [safe = juce::Component::SafePointer<Owner> (&owner), openFlag, applyResult] (int result)
                        {
                            if (auto* self = safe.getComponent())
                            {
                                self->*openFlag = false;
                                (self->*applyResult) (result);
                            }
                        });
}
