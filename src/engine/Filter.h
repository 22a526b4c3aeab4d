#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <type_traits>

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
    // stretch. request is the cutoff in Hz, either one value for the whole stretch or a
    // function of the sample index, called once per sample in order. input (i, x, xTwin) gives
    // sample i and output (i, y, yTwin) takes the results; both are copied, so they keep no state
    // of their own (references to the owner's are fine). Bit-identical to processPair() /
    // process() sample by sample. Returns false, having changed nothing, where the twin's
    // settings differ or the slope bypasses the filter; the owner then steps sample by sample.
    //
    // held, where given with a held request, takes what the run set up.
    struct HeldPair;
    template <typename Request, typename Input, typename Output>
    [[gnu::always_inline]] bool runPair (Filter* twin, int numSamples, float drive, float morph, Request&& request,
                                         Input&& input, Output&& output, HeldPair* held = nullptr) noexcept;

    // runPair again on what an earlier held-request run left in held, without its checks and
    // set-up: only while neither filter changed since that run but for its running state (reset()
    // is fine), with the same twin, drive, morph and request.
    template <typename Input, typename Output>
    [[gnu::always_inline]] void runHeld (Filter* twin, int numSamples, const HeldPair& held, Input&& input,
                                         Output&& output) noexcept;

    // The running state of this filter and a twin (nullptr: this one in both lanes), side by side.
    // An owner running held stretch after stretch may keep it out of the filters between them
    // (runHeld on the state alone) and give it back before anything else looks at them.
    struct HeldState;
    inline void takeState (const Filter* twin, HeldState& state) const noexcept;
    inline void giveState (Filter* twin, const HeldState& state) noexcept;
    template <typename Input, typename Output>
    [[gnu::always_inline]] static void runHeld (HeldState& state, int numSamples, const HeldPair& held, Input&& input,
                                                Output&& output) noexcept;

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

    // The output the morph takes: select() in three forms, each loop built for one.
    enum class MorphForm { low, high, mixed };
    static MorphForm morphForm (double m) noexcept
    {
        return m <= morphEdge ? MorphForm::low : m >= 1.0 - morphEdge ? MorphForm::high : MorphForm::mixed;
    }
    template <MorphForm form>
    static Lanes pick (const LaneOutputs& out, double m) noexcept
    {
        if constexpr (form == MorphForm::low)
            return out.low;
        else if constexpr (form == MorphForm::high)
            return out.high;
        else
            return select (out.low, out.band, out.high, m);
    }

    // runPair's running state and held settings, both channels.
    struct PairRun
    {
        Lanes band1, low1, low2, band2;
        Lanes gain;
        double morph, blend, k1, k2;
    };
    struct LaneCoefficients { Lanes c1, c2, c3, d1, d2, d3; };

public:
    // Owners only keep it: what is inside is the filter's.
    struct HeldPair
    {
        LaneCoefficients coefficients;
        Lanes gain;
        double morph, blend, k1, k2;
        MorphForm form;
        bool secondStage;
    };
    struct HeldState
    {
        Lanes band1, low1, low2, band2;
    };

private:

    // A stretch of a moving cutoff takes its coefficients in rows, a chunk at a time.
    static constexpr int coefficientChunk = 64;
    struct CoefficientRows
    {
        double a1[coefficientChunk], a2[coefficientChunk], a3[coefficientChunk];
        double b1[coefficientChunk], b2[coefficientChunk], b3[coefficientChunk];
    };
    template <typename Request>
    inline void fillCoefficients (Request& request, int begin, int count, bool secondStage, CoefficientRows& rows) noexcept;

    template <MorphForm form, bool secondStage, typename Coefficients, typename Input, typename Output>
    [[gnu::always_inline]] static inline void runLanes (PairRun& run, int begin, int end, const Coefficients& coefficients, Input& input,
                                 Output& output) noexcept;
    template <bool secondStage, typename Coefficients, typename Input, typename Output>
    [[gnu::always_inline]] static void runLanesOfForm (MorphForm form, PairRun& run, int begin, int end, const Coefficients& coefficients,
                                Input& input, Output& output) noexcept
    {
        switch (form)
        {
            case MorphForm::low:   runLanes<MorphForm::low, secondStage> (run, begin, end, coefficients, input, output); break;
            case MorphForm::high:  runLanes<MorphForm::high, secondStage> (run, begin, end, coefficients, input, output); break;
            case MorphForm::mixed: runLanes<MorphForm::mixed, secondStage> (run, begin, end, coefficients, input, output); break;
        }
    }

    // One stage's coefficients for t = tan (pi cutoff / rate), its frequency weight and 1 / Q.
    static void stageCoefficients (double t, float weight, double k, double& c1, double& c2, double& c3) noexcept
    {
        const double g = t * weight;
        c1 = 1.0 / (1.0 + g * (g + k));
        c2 = g * c1;
        c3 = g * c2;
    }
    void coefficientsOfTan (double t) noexcept;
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
    double cachedTan = 0.0;         // tan (pi cachedCutoff / rate)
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
            twin.cachedTan = cachedTan;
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

template <typename Request>
inline void Filter::fillCoefficients (Request& request, int begin, int count, bool secondStage, CoefficientRows& rows) noexcept
{
    // One tan per changed cutoff, as in updateCoefficients(); the divisions then run as one
    // vectorisable pass over the chunk.
    double t[coefficientChunk];
    double tNow = cachedTan;
    for (int j = 0; j < count; ++j)
    {
        const double c = heldCutoff ((double) request (begin + j));
        if (c != cachedCutoff)
        {
            cachedCutoff = c;
            tNow = std::tan (std::numbers::pi * c / sampleRate);
            ++coefficientUpdates;
        }
        t[j] = tNow;
    }

    const float w1 = weight1, w2 = weight2;
    const double kValue = k;
    for (int j = 0; j < count; ++j)
        stageCoefficients (t[j], w1, kValue, rows.a1[j], rows.a2[j], rows.a3[j]);
    if (secondStage)
        for (int j = 0; j < count; ++j)
            stageCoefficients (t[j], w2, kValue, rows.b1[j], rows.b2[j], rows.b3[j]);

    // The members hold the last sample's coefficients, as after stepping sample by sample.
    cachedTan = tNow;
    coefficientsOfTan (tNow);
}

template <Filter::MorphForm form, bool secondStage, typename Coefficients, typename Input, typename Output>
inline void Filter::runLanes (PairRun& run, int begin, int end, const Coefficients& coefficients, Input& input,
                              Output& output) noexcept
{
    // Everything the loop reads lives in locals, so that the owner's stores cannot force reloads:
    // the state, the settings, held coefficients and the owner's functions (which hold references
    // and constants only).
    Lanes band1 = run.band1, low1 = run.low1, low2 = run.low2, band2 = run.band2;
    const Lanes gain = run.gain;
    const double m = run.morph, blend = run.blend, k1Value = run.k1, k2Value = run.k2;
    constexpr bool held = std::is_same_v<Coefficients, LaneCoefficients>;
    const Coefficients local = coefficients;
    auto in = input;
    auto out = output;

    for (int i = begin; i < end; ++i)
    {
        float x = 0.0f, xTwin = 0.0f;
        in (i, x, xTwin);
        LaneCoefficients c;
        if constexpr (held)
            c = local;
        else
            c = local (i);

        const Lanes xg = gain * Lanes { (double) x, (double) xTwin };
        const auto s1 = stepStage (xg, band1, low1, c.c1, c.c2, c.c3, k1Value);
        const Lanes y1 = pick<form> (s1, m);
        Lanes y = y1;

        if constexpr (secondStage)
        {
            const auto s2 = stepStage (y1, band2, low2, c.d1, c.d2, c.d3, k2Value);
            y = y1 * (1.0 - blend) + pick<form> (s2, m) * blend;
        }

        float result = static_cast<float> (y[0]);
        float resultTwin = static_cast<float> (y[1]);

        // A non-finite input must not latch into the state and silence the channel for good.
        // One test for both: the sum of the magnitudes is finite only where both are.
        if (! std::isfinite (std::abs (result) + std::abs (resultTwin))) [[unlikely]]
        {
            const auto clear = [&] (float& r, Lanes& a, Lanes& b, Lanes& c2, Lanes& d, int lane)
            {
                if (std::isfinite (r))
                    return;
                a[lane] = b[lane] = c2[lane] = d[lane] = 0.0;
                r = 0.0f;
            };
            clear (result, band1, low1, low2, band2, 0);
            clear (resultTwin, band1, low1, low2, band2, 1);
        }
        out (i, result, resultTwin);
    }
    run.band1 = band1; run.low1 = low1; run.low2 = low2; run.band2 = band2;
}

template <typename Request, typename Input, typename Output>
inline bool Filter::runPair (Filter* twin, int numSamples, float drive, float morphValue, Request&& request,
                             Input&& input, Output&& output, HeldPair* held) noexcept
{
    constexpr bool heldRequest = std::is_arithmetic_v<std::remove_cvref_t<Request>>;
    Filter& other = twin != nullptr ? *twin : *this;
    if (cachedSlope < bypassSlope || ! other.sameSettings (*this))
        return false;
    if (numSamples < 1)
        return true;

    setDrive (drive);
    other.setDrive (drive);
    morph = other.morph = morphValue;

    PairRun run { { ic1, other.ic1 }, { ic2, other.ic2 }, { ic3, other.ic3 }, { ic4, other.ic4 },
                  { driveGain, other.driveGain }, morph, weight2, k1, k2 };
    const bool secondStage = weight2 > secondStageThreshold;
    const MorphForm form = morphForm (morph);
    const auto runStretch = [&] (const auto& coefficients, int begin, int end)
    {
        if (secondStage)
            runLanesOfForm<true> (form, run, begin, end, coefficients, input, output);
        else
            runLanesOfForm<false> (form, run, begin, end, coefficients, input, output);
    };

    if constexpr (heldRequest)
    {
        prepareCoefficients (heldCutoff ((double) request));
        const LaneCoefficients coefficients { Lanes { a1, a1 }, Lanes { a2, a2 }, Lanes { a3, a3 },
                                              Lanes { b1, b1 }, Lanes { b2, b2 }, Lanes { b3, b3 } };
        if (held != nullptr)
            *held = { coefficients, run.gain, run.morph, run.blend, run.k1, run.k2, form, secondStage };
        runStretch (coefficients, 0, numSamples);
    }
    else
    {
        CoefficientRows rows;
        for (int begin = 0; begin < numSamples; begin += coefficientChunk)
        {
            const int count = std::min (coefficientChunk, numSamples - begin);
            fillCoefficients (request, begin, count, secondStage, rows);
            const auto coefficients = [&rows, begin] (int i) noexcept
            {
                const auto j = (size_t) (i - begin);
                return LaneCoefficients { Lanes { rows.a1[j], rows.a1[j] }, Lanes { rows.a2[j], rows.a2[j] },
                                          Lanes { rows.a3[j], rows.a3[j] }, Lanes { rows.b1[j], rows.b1[j] },
                                          Lanes { rows.b2[j], rows.b2[j] }, Lanes { rows.b3[j], rows.b3[j] } };
            };
            runStretch (coefficients, begin, begin + count);
        }
    }

    if (twin != nullptr)
    {
        twin->ic1 = run.band1[1]; twin->ic2 = run.low1[1]; twin->ic3 = run.low2[1]; twin->ic4 = run.band2[1];
        twin->cachedCutoff = cachedCutoff;
        twin->cachedTan = cachedTan;
        twin->a1 = a1; twin->a2 = a2; twin->a3 = a3;
        twin->b1 = b1; twin->b2 = b2; twin->b3 = b3;
    }
    ic1 = run.band1[0]; ic2 = run.low1[0]; ic3 = run.low2[0]; ic4 = run.band2[0];
    return true;
}

template <typename Input, typename Output>
inline void Filter::runHeld (Filter* twin, int numSamples, const HeldPair& held, Input&& input, Output&& output) noexcept
{
    // The twin's coefficients are this filter's since that run: only the running states move.
    HeldState state;
    takeState (twin, state);
    runHeld (state, numSamples, held, input, output);
    giveState (twin, state);
}

inline void Filter::takeState (const Filter* twin, HeldState& state) const noexcept
{
    const Filter& other = twin != nullptr ? *twin : *this;
    state = { Lanes { ic1, other.ic1 }, Lanes { ic2, other.ic2 }, Lanes { ic3, other.ic3 }, Lanes { ic4, other.ic4 } };
}

inline void Filter::giveState (Filter* twin, const HeldState& state) noexcept
{
    if (twin != nullptr)
    {
        twin->ic1 = state.band1[1]; twin->ic2 = state.low1[1]; twin->ic3 = state.low2[1]; twin->ic4 = state.band2[1];
    }
    ic1 = state.band1[0]; ic2 = state.low1[0]; ic3 = state.low2[0]; ic4 = state.band2[0];
}

template <typename Input, typename Output>
inline void Filter::runHeld (HeldState& state, int numSamples, const HeldPair& held, Input&& input, Output&& output) noexcept
{
    PairRun run { state.band1, state.low1, state.low2, state.band2, held.gain, held.morph, held.blend, held.k1, held.k2 };
    if (held.secondStage)
        runLanesOfForm<true> (held.form, run, 0, numSamples, held.coefficients, input, output);
    else
        runLanesOfForm<false> (held.form, run, 0, numSamples, held.coefficients, input, output);
    state = { run.band1, run.low1, run.low2, run.band2 };
}
