#pragma once

#include <JuceHeader.h>

// The fixed colours of the editor's controls, one name per colour. The colours
// that a theme or the user can change are statics of the control classes.
namespace ControlColours
{
    inline constexpr juce::uint32 accentGreen = 0xFF00E676;    // live value, info title, bars, editor outline
    inline constexpr juce::uint32 modeFirstOn = 0xFF00C853;    // "Group" / "All Magnets" while chosen
    inline constexpr juce::uint32 modeSecondOn = 0xFF42A5F5;   // "Individual" / "This Magnet" while chosen
    inline constexpr juce::uint32 buttonOff = 0xFF2A2A3E;      // mode and side buttons not chosen; bar tracks
    inline constexpr juce::uint32 panelText = 0xFFFFFFFF;

    // The oscilloscope and the piano roll.
    inline constexpr juce::uint32 scopeBackground = 0xFF0A0A18;
    inline constexpr juce::uint32 scopeCentreLine = 0xFF333333;
    inline constexpr juce::uint32 rollBlackKeyRow = 0xFF151525;
    inline constexpr juce::uint32 rollWhiteKeyRow = 0xFF1E1E38;
    inline constexpr juce::uint32 rollCellOutline = 0x20FFFFFF;
    inline constexpr juce::uint32 rollFaintLine = 0x30FFFFFF;     // octave lines and note handles
    inline constexpr juce::uint32 rollPlayhead = 0xAAFFEB3B;

    inline constexpr juce::uint32 defaultModArc = 0xFF42A5F5;
    inline constexpr juce::uint32 thumb = 0xFFDDDDDD;
    inline constexpr juce::uint32 discOutline = 0xFF2A2A44;
    inline constexpr juce::uint32 pointer = 0xFF888888;
    inline constexpr juce::uint32 stripDim = 0xB3000000;

    inline constexpr juce::uint32 infoPanelFill = 0xFF16213E;
    inline constexpr juce::uint32 infoPanelOutline = 0xFF3A4A6E;   // also the value box outlines
    inline constexpr juce::uint32 infoLabel = 0xFF888888;
    inline constexpr juce::uint32 infoText = 0xFFCCCCCC;
    inline constexpr juce::uint32 infoBoxFill = 0xFF1A1A2E;
    inline constexpr juce::uint32 infoCentreMark = 0xFF555555;
    inline constexpr juce::uint32 toggledOn = 0xFF3A3A3A;     // a toggled flat button, the info button while on
    inline constexpr juce::uint32 controlBox = 0xFF0A0A1E;    // the dark box of steppers, buttons, selectors, slots, arrows
    inline constexpr juce::uint32 infoButtonOn = toggledOn;
    inline constexpr juce::uint32 infoButtonOff = controlBox;

    inline constexpr juce::uint32 polarityLow = 0xFF42A5F5;   // magnet polarity blue, also the "R" box
    inline constexpr juce::uint32 polarityHigh = 0xFFFF5252;  // magnet polarity red, also the "M" box
    inline constexpr juce::uint32 failureCaption = polarityHigh;   // a save or a load that did not go through
    inline constexpr juce::uint32 displayBorder = 0xFF3A3A5E; // the waveform screen's and the looper strip's outline
}
