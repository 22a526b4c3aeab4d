/*
 * Wraps the oscilloscope display in a resizable window; the display's refresh timer runs from
 * construction to destruction, even while the window is hidden.
 */
#include "controls/OscilloscopeWindow.h"

OscilloscopeWindow::OscilloscopeWindow (ZelnProcessor& processor)
    : juce::DocumentWindow (title, juce::Colour (OscilloscopeDisplay::backgroundColour), closeButton, true),
      display (processor)
{
    display.startRefreshing();
    setContentNonOwned (&display, true);
    display.setSize (defaultWidth, defaultHeight);
    setSize (defaultWidth, defaultHeight);
    setResizable (true, true);
    setUsingNativeTitleBar (false);
}

OscilloscopeWindow::~OscilloscopeWindow()
{
    display.stopRefreshing();
    // The display is a member, not owned content, so it is detached before it is destroyed.
    clearContentComponent();
}

void OscilloscopeWindow::closeButtonPressed()
{
    setVisible (false);
    if (onClose)
        onClose();
}
