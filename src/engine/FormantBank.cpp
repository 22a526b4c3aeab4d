/*
 * Adds vowel resonances to a signal, one sample per call. setSlope gives all six filters their Q
 * and slope ahead of time, while the three cutoffs go in with each sample, so a moved vowel takes
 * effect at the next apply. Mono and stereo calls share the left filters' running state.
 */
#include "engine/FormantBank.h"
#include "engine/FastMath.h"

#include <algorithm>

namespace
{
// A slope of 24 gives a resonance of about 80.
constexpr float resonancePerSlope = 3.3333333f;
constexpr float bandPassMorph = 0.5f;
constexpr float fullVowelAt = 0.05f;        // the formants fade in over the first 5 % of the knob
constexpr float sumScale = 0.5f;
} // namespace

void FormantBank::setSampleRate (double rate) noexcept
{
    for (auto* f : { &left1, &left2, &left3, &right1, &right2, &right3 })
        f->setSampleRate (rate);
}

void FormantBank::reset() noexcept
{
    for (auto* f : { &left1, &left2, &left3, &right1, &right2, &right3 })
        f->reset();
}

void FormantBank::setSlope (float slope) noexcept
{
    params.resonance = resonancePerSlope * slope;
    params.drive = 0.0f;
    params.morph = bandPassMorph;
    params.slope = slope;

    const double q = Filter::qOfResonance (params.resonance);
    const float applied = Filter::ownerSlope (slope);
    for (auto* f : { &left1, &left2, &left3, &right1, &right2, &right3 })
        f->setQAndSlope (q, applied);
}

// A knob at 0.02 gives 0.4; from 0.05 on no dry signal is left. Only the top is clamped, so the
// knob must not be negative.
float FormantBank::weightOf (float vowel) noexcept
{
    return std::min (vowel / fullVowelAt, 1.0f);
}

void FormantBank::apply (float& left, float& right, float vowel) noexcept
{
    auto p = params;
    // One copy per band, since processPair overwrites its input with the band's output.
    float l1 = left, r1 = right, l2 = left, r2 = right, l3 = left, r3 = right;
    p.cutoff = at.f1;
    left1.processPair (right1, l1, r1, p);
    p.cutoff = at.f2;
    left2.processPair (right2, l2, r2, p);
    p.cutoff = at.f3;
    left3.processPair (right3, l3, r3, p);

    const float w = weightOf (vowel);
    left = w * FastMath::tanh (sumScale * (l1 + l2 + l3)) + (1.0f - w) * left;
    right = w * FastMath::tanh (sumScale * (r1 + r2 + r3)) + (1.0f - w) * right;
}

// Steps the left filters only; the right ones keep their last state.
float FormantBank::apply (float mono, float vowel) noexcept
{
    auto p = params;
    p.cutoff = at.f1;
    const float b1 = left1.process (mono, p);
    p.cutoff = at.f2;
    const float b2 = left2.process (mono, p);
    p.cutoff = at.f3;
    const float b3 = left3.process (mono, p);

    const float w = weightOf (vowel);
    return w * FastMath::tanh (sumScale * (b1 + b2 + b3)) + (1.0f - w) * mono;
}
