#pragma once

// The oscillator's table read over a run of phases. The scalar form, in BufferOscillator.cpp, is the
// definition; the AVX2 form, in BufferOscillatorAvx2.cpp, gives the same samples bit for bit.
namespace tableRead
{
constexpr int tablePoints = 2048;   // BufferOscillator::tableSize

// out[i] from the table at phases[i] + shift, for i in [from, n), with no interpolation across the
// table's end. The phases lie within the cycle; a sum outside it wraps, and one that is still no
// phase reads at 0.
void readScalar (const float* table, const double* phases, float* out, int from, int n, double shift) noexcept;

// The AVX2 form over the whole groups of four at the start, with the two points of each sample
// gathered; returns how many samples it did. Compiled for AVX2: call it only where the CPU has it.
int readFoursAvx2 (const float* table, const double* phases, float* out, int n, double shift) noexcept;
} // namespace tableRead
