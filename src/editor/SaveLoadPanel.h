/*
 * Draws a rounded box split into a green Save half and a blue Load half, and sends each click to
 * the callback of the half it landed in; the owner installs both callbacks.
 */
#pragma once

#include <JuceHeader.h>
#include <functional>

// The one-slot Save/Load module: the upper half opens the preset pop-up to save, the lower to load.
class SaveLoadPanel : public juce::Component
{
public:
    std::function<void()> onSaveClicked;
    std::function<void()> onLoadClicked;

    void paint (juce::Graphics& g) override
    {
        auto r = getLocalBounds().toFloat().translated (0.5f, 0.5f);
        r.setSize (std::max (0.0f, r.getWidth() - 1.0f), std::max (0.0f, r.getHeight() - 1.0f));
        g.setColour (juce::Colour (0xFF0A0A1E));
        g.fillRoundedRectangle (r, 0.08f * r.getHeight());

        // A whole pixel row gives both captions a shared edge. At a height of 40, r runs from 0.5
        // to 39.5 and the divider falls on 20, where mouseDown splits too.
        const int divider = (int) (r.getY() + 0.5f * r.getHeight());
        g.setColour (juce::Colour (0xFF3A3A5E));
        g.drawHorizontalLine (divider, r.getX() + 2.0f, r.getRight() - 2.0f);

        g.setFont (juce::Font ("DejaVu Sans", std::max ((0.5f * r.getHeight() - 2.0f) * 0.85f, 6.0f), juce::Font::plain));
        const auto upper = r.withBottom ((float) divider);
        const auto lower = r.withTop ((float) divider);
        g.setColour (juce::Colour (0xFF00C853));
        g.drawText ("Save", upper, juce::Justification::centred, true);
        g.setColour (juce::Colour (0xFF42A5F5));
        g.drawText ("Load", lower, juce::Justification::centred, true);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // The exact middle counts as Load. A click on a half without a callback does nothing.
        auto& callback = e.position.y < (float) getHeight() * 0.5f ? onSaveClicked : onLoadClicked;
        if (callback)
            callback();
    }
};
