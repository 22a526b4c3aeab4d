#pragma once

// Double-precision trapezoidal state-variable filter for one sample at a time, with an
// optional second stage blended in by weight2. The delay and the reverb run it inside
// their feedback loops. Owners set the public fields and call updateCoefficients().
class SVFilter
{
public:
    SVFilter() noexcept { updateCoefficients(); }

    // Recomputes the coefficients for cutoff (held below maxCutoffPerRate x sampleRate), q,
    // sampleRate and the two weights.
    void updateCoefficients() noexcept;

    // Sets the cutoff and recomputes only when it changed.
    void setCutoff (double hz) noexcept
    {
        if (hz != cutoff)
        {
            cutoff = hz;
            updateCoefficients();
        }
    }

    // Ignores rates that are not positive; always recomputes.
    void setSampleRate (double rate) noexcept;

    // Clears the running state of both stages.
    void reset() noexcept { ic1 = ic2 = ic3 = ic4 = 0.0; }

    double getSample (double x) noexcept;

    static constexpr double defaultQ = 0.5;
    static constexpr double minCutoff = 20.0;
    static constexpr double maxCutoff = 20000.0;
    // Past half the rate the filter's poles leave the unit circle, so the coefficients hold the
    // cutoff below it whatever an owner asks. High enough that 20 kHz at 44.1 kHz is left as it is.
    static constexpr double maxCutoffPerRate = 0.46;

    // The owners' cutoff formulas can overshoot or, from a broken value, give NaN:
    // NaN becomes 1 kHz, everything is held within 20 Hz .. 20 kHz.
    static double safeCutoff (double hz) noexcept;

    double cutoff = 20000.0;   // Hz
    double gain = 1.0;         // input gain
    double morph = 0.0;        // 0 low-pass, 0.5 band-pass, 1 high-pass
    double sampleRate = 44100.0;
    double q = defaultQ;
    float level = 12.0f;       // below levelThreshold the filter passes its input unchanged
    float weight1 = 1.0f;      // stage-1 frequency weight
    float weight2 = 0.0f;      // stage-2 frequency weight and blend

private:
    struct Stage
    {
        double k = 2.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;

        void set (double t, double weight, double damping) noexcept;
        // One trapezoidal step on the band and low states, mixed by morph.
        double step (double x, double& band, double& low, double morph) const noexcept;
    };

    static constexpr float levelThreshold = 0.01f;
    static constexpr float secondStageThreshold = 0.001f;

    double ic1 = 0.0, ic2 = 0.0;   // stage 1: band, low
    double ic3 = 0.0, ic4 = 0.0;   // stage 2: low, band
    Stage stage1, stage2;
};
