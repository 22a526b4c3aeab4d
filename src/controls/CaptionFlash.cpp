/*
 * Sets the caption at once, then a one-shot timer restores ownCaption through a weak pointer that
 * does not keep the button alive.
 */
#include "controls/CaptionFlash.h"

namespace CaptionFlash
{
void show (juce::TextButton& button, const juce::String& caption, const juce::String& ownCaption)
{
    button.setButtonText (caption);
    juce::Timer::callAfterDelay (shownMs, [safeButton = juce::Component::SafePointer<juce::TextButton> (&button), ownCaption]
    {
        if (safeButton != nullptr)
            safeButton->setButtonText (ownCaption);
    });
}
} // namespace CaptionFlash
