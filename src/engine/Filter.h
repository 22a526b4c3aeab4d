#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// Double-precision trapezoidal state-variable filter with an optional second stage.
// The output morphs from low-pass (0) through band-pass (0.5) to high-pass (1); the slope
// goes from a gentle single stage (below 12 dB/oct) through one full stage (12) to two
// cascaded stages (24). Used by the voice filter, the pre-filter, the chorus tone filter
// and the extra filter; every owner runs it on the audio thread only.
class Filter
{
public:
    struct Params
    {
        float cutoff = 20000.0f;  // Hz
        float resonance = 0.0f;   // applied by the owner through setQAndSlope
        float drive = 0.0f;       // dB
        float morph = 0.0f;       // 0 low-pass, 0.5 band-pass, 1 high-pass
        float slope = 12.0f;      // dB per octave, applied by the owner through setQAndSlope
    };

    static constexpr double minCutoff = 20.0;
    static constexpr double maxCutoff = 20000.0;
    static constexpr double maxCutoffPerRate = 0.45;
    static constexpr double minQ = 0.5;        // the owners' formulas never go below it
    static constexpr double maxQ = 1000.0;     // keeps some damping when modulation overshoots
    static constexpr float stageSlope = 12.0f; // dB per octave of one stage
    static constexpr float maxSlope = 24.0f;
    static constexpr float bypassSlope = 0.01f;
    static constexpr float minOwnerSlope = 0.5f;

    // Stores the rate; the coefficients follow at the next process() call.
    void setSampleRate (double newSampleRate) noexcept;
    double getSampleRate() const noexcept { return sampleRate; }

    // Clears the running state of both stages.
    void reset() noexcept;

    inline void setQAndSlope (double q, float slope) noexcept;
    inline float process (float x, const Params& params) noexcept;

    // Runs this filter on x and a twin on xTwin. When both hold the same rate, Q and slope the
    // twin takes this filter's coefficients instead of computing its own: the results are
    // bit-identical to two process() calls, at one tan() per changed cutoff instead of two.
    inline void processPair (Filter& twin, float& x, float& xTwin, const Params& params) noexcept;

    // Runs numSamples samples through this filter and a twin (nullptr: a scratch copy of this
    // one) in one pass, the two channels side by side, with the drive and morph held for the
    // stretch. input (i, x, xTwin) gives sample i and its requested cutoff in Hz; output (i, y,
    // yTwin) takes the results. Bit-identical to processPair() / process() sample by sample.
    // Returns false, having changed nothing, where the twin's settings differ or the slope
    // bypasses the filter; the owner then steps sample by sample.
    template <typename Input, typename Output>
    [[gnu::always_inline]] bool runPair (Filter* twin, int numSamples, float drive, float morph, Input&& input, Output&& output) noexcept;

    // The owners' knob mappings: resonance value 150 r^2 of a resonance knob 0..1, and the
    // Q of a resonance value, 0.5 .. 37.25 as the knob goes 0 .. 1.
    static constexpr float resonanceValue (float knob) noexcept { return resonanceScale * knob * knob; }
    static constexpr double qOfResonance (double resonance) noexcept { return resonance * qPerResonance + minQ; }

    // The slope the owners hand to setQAndSlope: their knobs never take the filter below half a dB per octave.
    static float ownerSlope (float slope) noexcept { return std::clamp (slope, minOwnerSlope, maxSlope); }

    // Cutoff of a normalised cutoff knob: 20 Hz at 0 to 20 kHz at 1, even steps per octave.
    static float cutoffOfKnob (float normalised) noexcept
    {
        return (float) minCutoff * std::pow (knobCutoffSpan, normalised);
    }

    // The cutoff the filter runs at for a requested one: held within 20 Hz and the rate limit.
    double heldCutoff (double requested) const noexcept
    {
        const double c = std::min (requested, std::min (maxCutoffPerRate * sampleRate, maxCutoff));
        return c >= minCutoff ? c : minCutoff;   // also catches NaN
    }

    // The cutoff of the current coefficients, -1 before the first computation.
    double getCoefficientCutoff() const noexcept { return cachedCutoff; }

    // Coefficient computations since the owner last cleared the count.
    int32_t getCoefficientUpdates() const noexcept { return coefficientUpdates; }
    void clearCoefficientUpdates() noexcept { coefficientUpdates = 0; }

private:
    struct StageOutputs { double low, band, high; };

    // One value per channel for runPair; plain arithmetic on it is lane by lane, as in tick().
    using Lanes = double __attribute__ ((vector_size (2 * sizeof (double))));

    bool sameSettings (const Filter& other) const noexcept
    {
        return other.sampleRate == sampleRate && other.k == k && other.weight1 == weight1 && other.weight2 == weight2;
    }
    inline void setDrive (float drive) noexcept;

    // One stage of runPair on both channels: the same arithmetic as in tick().
    struct LaneOutputs { Lanes low, band, high; };
    static LaneOutputs stepStage (Lanes x, Lanes& band, Lanes& low, Lanes c1, Lanes c2, Lanes c3, double k) noexcept
    {
        const Lanes e = x - low;
        const Lanes sBand = c1 * band + c2 * e;
        const Lanes sLow = low + c2 * band + c3 * e;
        band = 2.0 * sBand - band + antiDenormal;
        low = 2.0 * sLow - low + antiDenormal;
        return { sLow, sBand, x - k * sBand - sLow };
    }
    template <typename Values>
    static inline Values select (Values low, Values band, Values high, double morph) noexcept;

    void updateCoefficients (double cutoff) noexcept;
    inline void prepareCoefficients (double cutoff) noexcept;
    inline float tick (float x, const Params& params) noexcept;
    static inline double select (const StageOutputs& out, double morph) noexcept;

    static constexpr float resonanceScale = 150.0f;
    static constexpr float knobCutoffSpan = 1000.0f;
    static constexpr double qPerResonance = 0.01 * 24.5;

    // Keeps the integrator states normal in long silences.
    static constexpr double antiDenormal = 1e-18;
    static constexpr double morphEdge = 0.001;
    static constexpr float secondStageThreshold = 0.001f;

    double sampleRate = 44100.0;
    double ic1 = 0.0, ic2 = 0.0;    // stage 1: band, low
    double ic3 = 0.0, ic4 = 0.0;    // stage 2: low, band
    double k1 = 2.0;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double k2 = 2.0;
    double b1 = 0.0, b2 = 0.0, b3 = 0.0;
    float weight1 = 1.0f;           // stage-1 frequency weight
    float weight2 = 0.0f;           // stage-2 frequency weight and blend
    double k = 2.0;                 // 1 / Q
    double cachedCutoff = -1.0;     // -1 forces the first computation
    double cachedQ = 0.5;
    float cachedSlope = 12.0f;
    float cachedDriveDb = 0.0f;
    double driveGain = 1.0;
    double morph = 0.0;
    int32_t coefficientUpdates = 0;
};

inline void Filter::setQAndSlope (double q, float slope) noexcept
{
    // Negative or NaN values can arrive through unclamped modulation; outside these ranges
    // the filter would lose its damping or extrapolate the stage blend and run away.
    q = q >= minQ ? std::min (q, maxQ) : minQ;
    slope = slope > 0.0f ? std::min (slope, maxSlope) : 0.0f;

    if (q == cachedQ && slope == cachedSlope)
        return;

    cachedQ = q;
    cachedSlope = slope;
    k = k1 = k2 = 1.0 / q;
    weight1 = std::min (slope / stageSlope, 1.0f);
    weight2 = std::max (slope / stageSlope - 1.0f, 0.0f);
    cachedCutoff = -1.0;
}

template <typename Values>
inline Values Filter::select (Values low, Values band, Values high, double m) noexcept
{
    if (m <= morphEdge)        return low;
    if (m >= 1.0 - morphEdge)  return high;
    if (m <= 0.5)              return low * (1.0 - 2.0 * m) + band * 2.0 * m;

    const double u = 2.0 * (m - 0.5);
    return band * (1.0 - u) + high * u;
}

inline double Filter::select (const StageOutputs& out, double m) noexcept
{
    return select (out.low, out.band, out.high, m);
}

inline void Filter::setDrive (float drive) noexcept
{
    if (drive != cachedDriveDb)
    {
        cachedDriveDb = drive;
        driveGain = (drive == 0.0f || ! std::isfinite (drive)) ? 1.0 : std::pow (10.0, drive / 20.0);
    }
}

inline void Filter::prepareCoefficients (double cutoff) noexcept
{
    if (cutoff != cachedCutoff)
        updateCoefficients (cutoff);
}

inline float Filter::process (float x, const Params& params) noexcept
{
    prepareCoefficients (heldCutoff ((double) params.cutoff));
    return tick (x, params);
}

inline void Filter::processPair (Filter& twin, float& x, float& xTwin, const Params& params) noexcept
{
    const double c = heldCutoff ((double) params.cutoff);
    prepareCoefficients (c);

    if (c != twin.cachedCutoff)
    {
        if (twin.sameSettings (*this))
        {
            twin.cachedCutoff = c;
            twin.a1 = a1; twin.a2 = a2; twin.a3 = a3;
            twin.b1 = b1; twin.b2 = b2; twin.b3 = b3;
        }
        else
        {
            twin.updateCoefficients (c);
        }
    }

    x = tick (x, params);
    xTwin = twin.tick (xTwin, params);
}

inline float Filter::tick (float x, const Params& params) noexcept
{
    if (cachedSlope < bypassSlope)
        return x;

    setDrive (params.drive);
    morph = params.morph;
    const double xg = driveGain * x;

    StageOutputs s1;
    {
        const double e = xg - ic2;
        s1.band = a1 * ic1 + a2 * e;
        s1.low = ic2 + a2 * ic1 + a3 * e;
        ic1 = 2.0 * s1.band - ic1 + antiDenormal;
        ic2 = 2.0 * s1.low - ic2 + antiDenormal;
        s1.high = xg - k1 * s1.band - s1.low;
    }

    const double y1 = select (s1, morph);
    double y = y1;

    if (weight2 > secondStageThreshold)
    {
        StageOutputs s2;
        const double e = y1 - ic3;
        s2.band = b1 * ic4 + b2 * e;
        s2.low = ic3 + b2 * ic4 + b3 * e;
        ic4 = 2.0 * s2.band - ic4 + antiDenormal;
        ic3 = 2.0 * s2.low - ic3 + antiDenormal;
        s2.high = y1 - k2 * s2.band - s2.low;

        y = y1 * (1.0 - weight2) + select (s2, morph) * weight2;
    }

    const auto out = static_cast<float> (y);

    // A non-finite input must not latch into the state and silence the voice for good.
    if (! std::isfinite (out))
    {
        reset();
        return 0.0f;
    }
    return out;
}

template <typename Input, typename Output>
inline bool Filter::runPair (Filter* twin, int numSamples, float drive, float morphValue, Input&& input, Output&& output) noexcept
{
    Filter& other = twin != nullptr ? *twin : *this;
    if (cachedSlope < bypassSlope || ! other.sameSettings (*this))
        return false;
    if (numSamples < 1)
        return true;

    setDrive (drive);
    other.setDrive (drive);
    morph = other.morph = morphValue;

    // Everything the loop reads lives in locals, so that the owner's stores cannot force reloads.
    const double m = morph;
    const Lanes gain { driveGain, other.driveGain };
    const bool secondStage = weight2 > secondStageThreshold;
    const double blend = weight2;
    const double k1Value = k1, k2Value = k2;
    Lanes c1 {}, c2 {}, c3 {}, d1 {}, d2 {}, d3 {};
    const auto takeCoefficients = [&]
    {
        c1 = Lanes { a1, a1 }; c2 = Lanes { a2, a2 }; c3 = Lanes { a3, a3 };
        d1 = Lanes { b1, b1 }; d2 = Lanes { b2, b2 }; d3 = Lanes { b3, b3 };
    };
    takeCoefficients();

    Lanes band1 { ic1, other.ic1 }, low1 { ic2, other.ic2 };
    Lanes low2 { ic3, other.ic3 }, band2 { ic4, other.ic4 };
    auto lastRequest = std::numeric_limits<float>::quiet_NaN();

    for (int i = 0; i < numSamples; ++i)
    {
        float x = 0.0f, xTwin = 0.0f;
        const float request = input (i, x, xTwin);
        // The same request holds the same coefficients; NaN always asks again.
        if (! (request == lastRequest))
        {
            lastRequest = request;
            const double c = heldCutoff ((double) request);
            if (c != cachedCutoff)
            {
                updateCoefficients (c);
                takeCoefficients();
            }
        }

        const Lanes xg = gain * Lanes { (double) x, (double) xTwin };

        const auto s1 = stepStage (xg, band1, low1, c1, c2, c3, k1Value);
        const Lanes y1 = select (s1.low, s1.band, s1.high, m);
        Lanes y = y1;

        if (secondStage)
        {
            const auto s2 = stepStage (y1, band2, low2, d1, d2, d3, k2Value);
            y = y1 * (1.0 - blend) + select (s2.low, s2.band, s2.high, m) * blend;
        }

        auto out = static_cast<float> (y[0]);
        auto outTwin = static_cast<float> (y[1]);

        // A non-finite input must not latch into the state and silence the channel for good.
        if (! (std::isfinite (out) && std::isfinite (outTwin))) [[unlikely]]
        {
            for (int lane : { 0, 1 })
            {
                if (std::isfinite (static_cast<float> (y[lane])))
                    continue;
                band1[lane] = low1[lane] = low2[lane] = band2[lane] = 0.0;
                (lane == 0 ? out : outTwin) = 0.0f;
            }
        }
        output (i, out, outTwin);
    }

    if (twin != nullptr)
    {
        twin->ic1 = band1[1]; twin->ic2 = low1[1]; twin->ic3 = low2[1]; twin->ic4 = band2[1];
        twin->cachedCutoff = cachedCutoff;
        twin->a1 = a1; twin->a2 = a2; twin->a3 = a3;
        twin->b1 = b1; twin->b2 = b2; twin->b3 = b3;
    }
    ic1 = band1[0]; ic2 = low1[0]; ic3 = low2[0]; ic4 = band2[0];
    return true;
}
