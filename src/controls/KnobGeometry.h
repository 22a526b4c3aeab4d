#pragma once

#include <JuceHeader.h>
#include <algorithm>
#include <cmath>

// Where a knob's dial lies inside its bounds. The face draws with it and the
// drag-to-assign handler hit-tests with it, so a press lands where it looks.
// Angles are radians clockwise from 12 o'clock; the sweep of 270 degrees has
// its gap at the bottom.
struct KnobGeometry
{
    static constexpr float startAngle = 1.25f * juce::MathConstants<float>::pi;
    static constexpr float sweepAngle = 1.5f * juce::MathConstants<float>::pi;
    static constexpr float twelveOClock = juce::MathConstants<float>::twoPi;
    static constexpr float dialMargin = 6.0f;
    static constexpr float centreDrop = 3.0f;
    static constexpr float centreZoneFactor = 0.47f;
    static constexpr float dotFactor = 0.04f;
    static constexpr float minDotRadius = 2.0f;
    static constexpr float trackThickness = 3.0f;
    static constexpr float dragPixelsPerRange = 200.0f;   // a vertical drag of this many pixels spans the range

    float width = 0.0f;
    float dialHeight = 0.0f;     // H: the height above the name strip
    float size = 0.0f;           // D
    float radius = 0.0f;         // r
    float centreX = 0.0f;
    float centreY = 0.0f;
    float centreZoneRadius = 0.0f;  // ri
    float dotRadius = 0.0f;      // d

    static KnobGeometry forBounds (float width, float height, float stripHeight) noexcept
    {
        KnobGeometry k;
        k.width = width;
        k.dialHeight = height - stripHeight;
        k.size = std::min (width, k.dialHeight);
        k.radius = k.size / 2.0f - dialMargin;
        k.centreX = width / 2.0f;
        k.centreY = k.dialHeight / 2.0f + centreDrop;
        k.centreZoneRadius = centreZoneFactor * k.radius;
        k.dotRadius = std::max (minDotRadius, dotFactor * k.size);
        return k;
    }

    static float angleFor (float position) noexcept { return startAngle + position * sweepAngle; }

    juce::Point<float> centre() const noexcept { return { centreX, centreY }; }

    juce::Point<float> pointAt (float angle, float atRadius) const noexcept
    {
        return { centreX + atRadius * std::sin (angle), centreY - atRadius * std::cos (angle) };
    }

    bool inCentreZone (juce::Point<float> p) const noexcept
    {
        return p.getDistanceFrom (centre()) <= centreZoneRadius;
    }

    // Normalised sweep position under p; the gap at the bottom snaps to the nearer end.
    static float sweepPositionAt (juce::Point<float> p, juce::Point<float> centre) noexcept
    {
        auto a = std::atan2 (p.y - centre.y, p.x - centre.x) + juce::MathConstants<float>::halfPi;
        while (a < startAngle)
            a += juce::MathConstants<float>::twoPi;
        const auto position = (a - startAngle) / sweepAngle;
        if (position < 0.0f || position > 1.0f)
            return p.x < centre.x ? 0.0f : 1.0f;
        return position;
    }
};
