#pragma once

#include <JuceHeader.h>

struct MagnetData;

// How the waveform screen bends, zooms and shifts buffer space (x 0..1 across one
// cycle, wrapping; y 0..1 from the top) onto its pixels, and back. Pure arithmetic
// on the view values and the magnet records, shared by the screen's gestures, hit
// tests and drawing.
namespace WaveformView
{
    // A view value whose magnitude is at most this counts as off; its step is skipped.
    inline constexpr float offThreshold = 0.001f;
    inline constexpr float grabMinimumPx = 12.0f;     // a magnet is grabbed this close to its centre at least
    inline constexpr float ringMinimumPx = 9.0f;      // the smallest drawn ring a resize can take
    inline constexpr float ringTolerancePx = 8.0f;
    inline constexpr float minimumBandZoom = 1.6666666f;   // below this factor zoom Y changes nothing
    inline constexpr float bandShare = 0.6f;               // zoomed-in amplitudes fill this share of the height

    // The eight view values (plain parameter values -1..1), in the paused snapshot's order.
    struct View
    {
        float phase = 0.0f;
        float centreX = 0.0f;
        float centreY = 0.0f;
        float zoomX = 0.0f;
        float warpX = 0.0f;
        float zoomY = 0.0f;
        float magCentre = 0.0f;
        float magZoom = 0.0f;
    };

    // The plot inside a component: 1.5 pixels in from each edge.
    struct PlotArea
    {
        static constexpr float margin = 1.5f;

        float left = 0.0f, top = 0.0f, width = 0.0f, height = 0.0f;

        static PlotArea of (juce::Rectangle<float> bounds) noexcept;
        float half() const noexcept { return 0.5f * height; }
        float mid() const noexcept { return top + half(); }
        // Pointer positions over a plot thinner than a pixel would divide by (nearly) zero.
        bool usable() const noexcept { return width >= 1.0f && height >= 1.0f; }
        juce::Point<float> toFraction (juce::Point<float> p) const noexcept;
        juce::Point<float> fromFraction (juce::Point<float> f) const noexcept;
    };

    bool isOn (float value) noexcept;
    // The forward lens with k = 5^-warp, its inverse with k = 5^warp.
    float lens (float u, float k) noexcept;
    // Puts the cycle's middle at the screen fraction that centre (-1..1) names.
    float centreMap (float u, float centre) noexcept;
    // 2^(4 zoom X) while zoom X is on, else 1.
    float zoomFactorX (float zoomX) noexcept;
    // 10^(zoom Y) while zoom Y is on, else 1.
    float zoomFactorY (float zoomY) noexcept;

    // Zoomed in: the buffer window lo..hi fills the screen span a..b, the rest is squeezed outside.
    struct FocusWindow
    {
        float lo, hi, a, b;
        static FocusWindow of (float zoomFactor) noexcept;
        // Screen fraction of a buffer x outside lo..hi.
        float squeezedOutside (float x) const noexcept;
    };

    // Magnet zoom's spread factor and the magnet centre's pull, then both together.
    float magnetZoomScale (float magZoom) noexcept;
    float magnetCentreOffset (float x, float magCentre) noexcept;
    float magnetOffsets (float x, const View&) noexcept;

    // Horizontal screen fraction of a buffer x (magnet offsets and phase included).
    float bufferToFractionX (float x, const View&) noexcept;
    float bufferToScreenY (float y, const View&, const PlotArea&) noexcept;
    // Row of an amplitude a (+1 at the top) under a zoom Y whose factor is at least minimumBandZoom:
    // -1/g..1/g fill the band, the rest is squeezed above and below it.
    float bandToScreenY (float a, float zoomY, const PlotArea&) noexcept;
    juce::Point<float> bufferToScreen (juce::Point<float> buffer, const View&, const PlotArea&) noexcept;
    // Screen x of a radius edge; the caller has applied phase and the magnet offsets.
    float radiusEdgeToScreenX (float bufferX, const View&, const PlotArea&) noexcept;

    // Pointer to buffer position for a new magnet (clamped to 0..1) and for a drag (unclamped).
    juce::Point<float> spawnToBuffer (juce::Point<float> p, const View&, const PlotArea&) noexcept;
    juce::Point<float> dragToBuffer (juce::Point<float> p, const View&, const PlotArea&) noexcept;

    // The magnet whose centre (or wrapped copy) is nearest under p, and the magnet whose
    // radius ring is under p (the highest index wins); -1 for none.
    int findMagnetAt (juce::Point<float> p, const MagnetData* magnets, int count, const View&, const PlotArea&) noexcept;
    int findRadiusEdgeAt (juce::Point<float> p, const MagnetData* magnets, int count, const View&,
                          const PlotArea&) noexcept;
} // namespace WaveformView

// The inverse horizontal mappings that the pointer goes through.
namespace CenterXY
{
    // Inverse of WaveformView::centreMap.
    float centerX (float x, float centre) noexcept;
    // Inverse lens inside lo..hi, blended back to straight over the outer 5 % of the window.
    float warpXLensConstrained (float x, float amount, float lo, float hi) noexcept;
} // namespace CenterXY

// Inverse of the horizontal zoom and lens, for a zoom X at or below the off threshold.
float invertFocusContextX (float x, float zoomX, float zoomFactor, float warpX) noexcept;
