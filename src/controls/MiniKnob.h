#pragma once

#include <JuceHeader.h>
#include <array>
#include "controls/ControlColours.h"
#include "controls/KnobGeometry.h"

// The range of a modulation assignment being dragged, drawn as a white glow on the dial.
struct ModAssignVisual
{
    bool active = false;
    float startNorm = 0.0f;
    float endNorm = 0.0f;

    void paint (juce::Graphics& g, float centreX, float centreY, float radius, float thickness,
                float startAngle, float arcRange) const;
};

// The drawn face of a knob: dial, value arc, up to four modulation rings, the
// live modulated value, a ring of source colours and a name strip. It holds
// only what it draws; its owner writes the fields and repaints. It also keeps
// the process-wide colours that every face reads.
class MiniKnob : public juce::Component
{
public:
    static constexpr juce::uint32 defaultEditorBg = 0xFF1A1A2E;
    static constexpr juce::uint32 defaultStripText = 0xFFFFFFFF;
    static constexpr juce::uint32 defaultStripColour = 0xFF008916;
    static constexpr int defaultStripHeight = 14;
    static constexpr int stripInset = 3;          // the strip leaves this much of the width free each side
    static constexpr int numModArcs = 4;
    static constexpr int maxSourceColours = 16;
    static constexpr float noLiveValue = -0.99f;     // a live value at or below this draws nothing

    // Shared by every editor in the process; message thread only.
    static juce::Colour editorBgColour;
    static juce::Colour stripTextColour;

    // Positions on the sweep; an end below 0 ends the arc at the knob's value.
    struct ModArc
    {
        bool active = false;
        float start = 0.0f;
        float end = -1.0f;
        juce::Colour colour { ControlColours::defaultModArc };
    };

    // Ring radii relative to the track: [0], [1] outside, [2], [3] inside.
    static constexpr std::array<float, numModArcs> ringOffsets { 3.5f, 5.5f, -3.5f, -5.5f };
    static constexpr float innerRingClearance = 2.0f;

    explicit MiniKnob (const juce::String& knobName);

    // Clamps to 0..1; repaints only on a change.
    void setDisplayValue (float v);
    float getDisplayValue() const noexcept { return displayValue; }

    // The strip height that is drawn: none without a name.
    int drawnStripHeight() const noexcept { return name.isEmpty() ? 0 : std::max (stripHeight, 0); }
    KnobGeometry geometry() const noexcept;
    juce::Rectangle<int> stripArea() const noexcept;

    // True when ring i lies far enough outside the centre disc to be drawn.
    static bool ringFits (const KnobGeometry& k, int ring) noexcept;

    void paint (juce::Graphics&) override;

    std::array<ModArc, numModArcs> modArcs;
    std::array<juce::Colour, maxSourceColours> sourceColours {};   // in mapping order
    int sourceColourCount = 0;
    ModAssignVisual assignVisual;
    float liveValue = -1.0f;      // written by the editor tick
    juce::String name;
    bool bipolar = false;
    bool logChanges = false;
    bool stripDimmed = false;
    bool liveWraps = false;
    bool hovered = false;
    int stripHeight = defaultStripHeight;
    juce::Colour stripColour { defaultStripColour };

private:
    void paintModRing (juce::Graphics&, const KnobGeometry&, int ring, float valueAngle) const;
    void paintLiveValue (juce::Graphics&, const KnobGeometry&) const;
    void paintSourceRing (juce::Graphics&, const KnobGeometry&, float valueAngle) const;
    void paintStrip (juce::Graphics&, const KnobGeometry&) const;

    float displayValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniKnob)
};
