#pragma once

#include "engine/Filter.h"
#include "engine/VowelTables.h"

// The vowel stage of the voice filter and the extra filter: per channel three band-pass
// filters at the formant frequencies, all fed with the same signal, their sum softly
// saturated and faded in over the first few percent of the vowel knob.
class FormantBank
{
public:
    static constexpr float offThreshold = 0.001f;   // vowel knob values up to this leave the signal alone

    void setSampleRate (double rate) noexcept;
    void reset() noexcept;

    // The formants' resonance and slope follow the main filter's slope in dB per octave.
    void setSlope (float slope) noexcept;

    // Formant shift knob 0..1: 0.5 leaves the table's frequencies.
    void setShift (float knob) noexcept { shift = VowelTables::formantShift (knob); }

    // Moves the formants to a vowel knob position within a set.
    void moveTo (const VowelTables::VowelSet& set, float vowel) noexcept
    {
        at = VowelTables::formantsAt (set, vowel, shift);
    }

    const VowelTables::Formants& frequencies() const noexcept { return at; }

    // Mixes the formant signal into each channel by the vowel knob; both channels share
    // their coefficient computations.
    void apply (float& left, float& right, float vowel) noexcept;
    float apply (float mono, float vowel) noexcept;

private:
    static float weightOf (float vowel) noexcept;

    Filter left1, left2, left3;
    Filter right1, right2, right3;
    Filter::Params params;
    VowelTables::FormantShift shift;
    VowelTables::Formants at { VowelTables::minFormant, VowelTables::minFormant, VowelTables::minFormant };
};
