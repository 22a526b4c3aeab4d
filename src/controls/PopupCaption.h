#pragma once

#include <JuceHeader.h>

// A caption held at an open pop-up, in front of everything else in the pop-up's window, until it
// is hidden or the pop-up closes. Clicks go through it to whatever lies below.
class PopupCaption : public juce::Label
{
public:
    static constexpr int height = 20;
    static constexpr int gap = 8;   // clears the pop-up's outline, drawn a few pixels around its body
    static constexpr float fontHeight = 13.0f;

    // Where the caption goes for a pop-up whose body lies at body and whose arrow points at target,
    // in a window of the given area: as wide as the body, just above it, or just below it when the
    // arrow or the window's edge is above; over the arrow rather than off the window, and over the
    // body's top edge only when the window has no room beside it.
    static juce::Rectangle<int> boundsBeside (juce::Rectangle<int> body, juce::Rectangle<int> target,
                                              juce::Rectangle<int> window) noexcept;

    PopupCaption();
    ~PopupCaption() override;

    // Shows the text beside the pop-up in the pop-up's parent (body and target in the parent's
    // coordinates); a pop-up without a parent gets nothing.
    void showBeside (juce::Component& popup, juce::Rectangle<int> body, juce::Rectangle<int> target,
                     const juce::String& text);
    void hide();

private:
    // Watches the pop-up: the caption goes with it.
    struct Follower : public juce::ComponentListener
    {
        explicit Follower (PopupCaption& c) : caption (c) {}
        void componentBeingDeleted (juce::Component&) override { caption.hide(); }
        void componentVisibilityChanged (juce::Component& popup) override
        {
            if (! popup.isVisible())
                caption.hide();
        }

        PopupCaption& caption;
    };

    void stopFollowing();

    Follower follower { *this };
    juce::Component::SafePointer<juce::Component> popup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupCaption)
};
