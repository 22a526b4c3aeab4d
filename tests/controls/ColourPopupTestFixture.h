#pragma once

#include <gtest/gtest.h>
#include "controls/ColourPicker.h"

// Catches the content of every colour pop-up instead of opening a call-out box.
class CaughtColourPopup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ColourPicker::launcher = [this] (std::unique_ptr<juce::Component> c, juce::Rectangle<int> area,
                                         juce::Component* parent)
        {
            content = std::move (c);
            shownArea = area;
            shownParent = parent;
            ++launches;
        };
    }

    void TearDown() override
    {
        content.reset();
        ColourPicker::launcher = nullptr;
    }

    template <typename T>
    T* opened() { return dynamic_cast<T*> (content.get()); }

    // A user's change in the selector, delivered as the message loop would.
    static void pick (juce::ColourSelector& selector, juce::Colour c)
    {
        selector.setCurrentColour (c, juce::sendNotification);
        selector.dispatchPendingMessages();
    }

    std::unique_ptr<juce::Component> content;
    juce::Rectangle<int> shownArea;
    juce::Component* shownParent = nullptr;
    int launches = 0;
};
