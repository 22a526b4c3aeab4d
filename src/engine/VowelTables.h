#pragma once

#include <array>

// Formant frequencies and vowel orders shared by the voice filter and the extra filter.
// A vowel set is a frequency table, a size N and an order of N + 1 row indices; the vowel
// knob 0..1 walks along the order, "vowelContrast" picks the order that jumps between
// unlike vowels instead of the smooth one.
namespace VowelTables
{

struct Formants
{
    float f1, f2, f3;   // Hz
};

inline constexpr std::array<Formants, 5> kClassicFreqs { {
    { 800, 1200, 2800 }, { 400, 2250, 2800 }, { 350, 2700, 2900 }, { 450, 800, 2830 }, { 325, 700, 2530 } } };

inline constexpr std::array<Formants, 17> kFormantFreqs { {
    { 280, 2230, 2900 }, { 370, 2090, 2800 }, { 405, 2080, 2800 }, { 600, 1930, 2800 },
    { 860, 1550, 2800 }, { 850, 1610, 2800 }, { 480, 1600, 2500 }, { 500, 1500, 2500 },
    { 370, 1500, 2500 }, { 350, 1700, 2300 }, { 280, 1900, 2200 }, { 680, 1310, 2700 },
    { 830, 1170, 2800 }, { 560, 820, 2800 },  { 430, 980, 2830 },  { 400, 1100, 2500 },
    { 330, 1260, 2530 } } };

inline constexpr std::array<Formants, 6> kChineseFreqs { {
    { 280, 2230, 2900 }, { 280, 1900, 2200 }, { 850, 1610, 2800 }, { 400, 1300, 2500 },
    { 330, 1260, 2530 }, { 430, 980, 2830 } } };

inline constexpr std::array<Formants, 8> kTurkishFreqs { {
    { 280, 2230, 2900 }, { 280, 1900, 2200 }, { 480, 2050, 2800 }, { 480, 1600, 2500 },
    { 300, 1100, 2500 }, { 330, 1260, 2530 }, { 850, 1610, 2800 }, { 430, 980, 2830 } } };

inline constexpr std::array<Formants, 11> kVietnameseFreqs { {
    { 280, 2230, 2900 }, { 480, 2050, 2800 }, { 600, 1930, 2800 }, { 300, 1600, 2400 },
    { 450, 1500, 2500 }, { 850, 1610, 2800 }, { 650, 1300, 2700 }, { 400, 1300, 2500 },
    { 430, 980, 2830 },  { 560, 820, 2800 },  { 330, 1260, 2530 } } };

inline constexpr std::array<Formants, 10> kTaaFreqs { {
    { 280, 2230, 2900 }, { 600, 1930, 2800 }, { 850, 1610, 2800 }, { 560, 820, 2800 },
    { 330, 1260, 2530 }, { 350, 1950, 2700 }, { 700, 1650, 2600 }, { 900, 1450, 2600 },
    { 650, 950, 2600 },  { 380, 1100, 2400 } } };

inline constexpr std::array<int, 5> kClassicContrast { 4, 0, 3, 1, 2 };
inline constexpr std::array<int, 5> kClassicSmooth { 0, 1, 2, 3, 4 };
inline constexpr std::array<int, 5> kAEIOUContrast { 14, 5, 16, 2, 0 };
inline constexpr std::array<int, 5> kAEIOUSmooth { 0, 2, 5, 16, 14 };
inline constexpr std::array<int, 17> kFullContrast { 13, 4, 14, 6, 15, 5, 12, 9, 16, 10, 11, 3, 8, 2, 7, 1, 0 };
inline constexpr std::array<int, 17> kFullSmooth { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
inline constexpr std::array<int, 6> kChineseContrast { 5, 2, 4, 1, 3, 0 };
inline constexpr std::array<int, 6> kChineseSmooth { 0, 1, 2, 3, 4, 5 };
inline constexpr std::array<int, 8> kTurkishContrast { 7, 6, 4, 1, 5, 2, 3, 0 };
inline constexpr std::array<int, 8> kTurkishSmooth { 0, 1, 2, 3, 6, 4, 5, 7 };
inline constexpr std::array<int, 11> kVietnameseContrast { 9, 4, 8, 3, 10, 5, 7, 2, 6, 1, 0 };
inline constexpr std::array<int, 11> kVietnameseSmooth { 0, 1, 2, 3, 4, 5, 6, 7, 10, 8, 9 };
inline constexpr std::array<int, 10> kTaaContrast { 0, 5, 1, 6, 2, 7, 3, 8, 4, 9 };
inline constexpr std::array<int, 10> kTaaSmooth { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };

inline constexpr int numSets = 7;

// Captions of the Settings panel, by set number.
inline constexpr std::array<const char*, numSets> setCaptions {
    "Vowels: Classic", "Vowels: AEIOU", "Vowels: Full Spectrum", "Vowels: Mandarin",
    "Vowels: Turkish", "Vowels: Vietnamese", "Vowels: Taa" };

// One selected set: the knob spans `size` steps over order[0..size].
struct VowelSet
{
    int size;
    const Formants* freqs;
    int numFreqs;
    const int* order;
};

// Numbers outside 1..6 select the Classic set.
VowelSet vowelSet (int setNumber, bool contrast) noexcept;

// Formant multipliers of the shift knob 0..1: below the centre the formants are lowered,
// above it raised, the centre leaves them.
struct FormantShift
{
    float m1 = 1.0f, m2 = 1.0f, m3 = 1.0f;
};

FormantShift formantShift (float shift) noexcept;

inline constexpr float minFormant = 20.0f;
inline constexpr float maxFormant = 20000.0f;

// Formant frequencies at vowel position 0..1 (clamped): F1 interpolated in the logarithm,
// F2 and F3 linearly, each scaled by its multiplier and held within 20..20000 Hz.
Formants formantsAt (const VowelSet& set, float vowel, const FormantShift& shift) noexcept;

} // namespace VowelTables
