#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>
#include "controls/ControlColours.h"
#include "controls/DragGesture.h"
#include "controls/ModAssignFunctional.h"

// One envelope drawn as its attack, decay, sustain and release curve, edited in
// place: three dots bend the curves, a drag on the sustain column moves the
// sustain level and shifts time between attack+decay and release, a right-click
// on the column switches ADR and elsewhere recolours. While a source is armed the
// dots are assign targets and a drag on the column assigns it to all four values.
// The graph holds copies that its owner writes; it never reads parameters.
// Message thread only.
class EnvGraph : public juce::Component
{
public:
    static constexpr int maxVoiceMarkers = 7;
    static constexpr int numCurveDots = 3;            // attack, decay, release
    static constexpr float inset = 4.0f;
    static constexpr float sustainSeconds = 0.3f;     // the sustain column always counts as this long
    static constexpr float minTotalSeconds = 0.01f;
    static constexpr int curveSteps = 32;
    static constexpr float cornerRadius = 4.0f;
    static constexpr float curveThickness = 2.0f;
    static constexpr float fillAlpha = 0.12f;
    static constexpr float columnAlpha = 0.04f;
    static constexpr float dotSize = 8.0f;
    static constexpr float dotHitRadius = 5.0f;
    static constexpr float dotAlpha = 0.7f;
    static constexpr float markerSize = 7.0f;
    static constexpr float markerAlpha = 0.8f;
    static constexpr float minCurve = 0.1f;
    static constexpr float maxCurve = 4.0f;
    static constexpr float curvePerPixel = 0.01f;
    static constexpr int assignStripHeight = 14;      // what the dots' assign handlers take the strip to be
    static constexpr float assignCentreX = 5.0f;
    static constexpr juce::uint32 backgroundColour = 0xFF0A0A1A;
    static constexpr juce::uint32 adrColour = 0xFFFF4444;
    static constexpr juce::uint32 defaultColour = ControlColours::accentGreen;

    enum DragMode : int { noDrag = 0, curveDrag = 1, sustainDrag = 2 };

    // Where paint puts the curve, from the bounds and the times. Empty when the inner area is.
    struct Geometry
    {
        float left = 0.0f, top = 0.0f, width = 0.0f, height = 0.0f, bottom = 0.0f;
        float aw = 0.0f, dw = 0.0f, sw = 0.0f, rw = 0.0f;
        float aEnd = 0.0f, sStart = 0.0f, rStart = 0.0f;
        float depth = 1.0f;

        bool isEmpty() const noexcept { return width <= 0.0f || height <= 0.0f; }
        // The y of a level; a negative depth draws the envelope upside down.
        float levelY (float level) const noexcept;
        juce::Rectangle<float> sustainArea() const noexcept { return { sStart, top, sw, height }; }
    };

    static Geometry geometryFor (juce::Rectangle<float> bounds, float attack, float decay, float release,
                                 float depth) noexcept;
    // Where a voice's envelope in a stage at a level is drawn.
    static juce::Point<float> markerPosition (const Geometry&, int stage, float level, float sustain) noexcept;

    EnvGraph();
    ~EnvGraph() override;

    // The curve exponent of a dot (0 attack, 1 decay, 2 release), and where it sits in 0..1.
    float& curveOf (int point) noexcept;
    static float curveToNormalised (float curve) noexcept { return (curve - minCurve) / (maxCurve - minCurve); }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    float attack = 0.01f, decay = 0.1f;     // seconds
    float sustain = 0.8f;
    float release = 0.3f;
    float attackCurve = 1.0f, decayCurve = 1.0f, releaseCurve = 1.0f;
    float depth = 1.0f;
    bool adrMode = false;
    std::array<int, maxVoiceMarkers> voiceStages {};     // 1 attack, 2 decay, 3 sustain, 4 release
    std::array<float, maxVoiceMarkers> voiceLevels {};
    int voiceMarkerCount = 0;
    juce::Colour colour { defaultColour };

    std::function<void (int point, float curve)> onCurveChanged;
    std::function<void (float attack, float decay, float sustain, float release)> onEnvelopeChanged;
    std::function<void (bool adr)> onModeToggled;
    std::function<void()> onColourChanged;
    juce::String colourGroup;                           // empty: the plain colour pop-up
    std::function<void (juce::Colour)> onGroupColour;

    std::array<ModAssignFunctional, numCurveDots> curveAssign;
    std::array<float, 4> groupStart {};                 // attack, decay, sustain, release at the press
    bool groupAssignPending = false;
    std::function<void (int source, const float* startAdsr, const float* endAdsr)> onGroupAssign;

    // Held from a press on a dot or the column to its release: the owner writes through it.
    DragGesture gesture;

    std::array<juce::Point<float>, numCurveDots> curvePoints {};   // as last painted
    int dragMode = noDrag;
    int dragPoint = -1;
    juce::Rectangle<float> sustainArea;                 // as last painted

private:
    // The pointer and the values at the press.
    struct DragStart
    {
        juce::Point<float> pointer;
        float curve = 0.0f;
        float attack = 0.0f, decay = 0.0f, sustain = 0.0f, release = 0.0f;
    };

    int activeAssignDot() const noexcept;
    void finishPress (const juce::MouseEvent&);
    bool sourceArmed() const noexcept;
    juce::Colour dotColour (int point) const noexcept;
    void dragSustain (juce::Point<float> pointer);
    void openColourPopup();
    void paintCurve (juce::Graphics&, const Geometry&) const;

    DragStart dragStart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvGraph)
};
