#pragma once

// Whether the filter's envelope holds one value over a block. The scalar form, in FilterNode.cpp,
// is the definition; the AVX2 form, in FilterNodeAvx2.cpp, answers the same for every input.
namespace envelopeScan
{
// Whether any of env[from, n) differs from value (a NaN differs from everything). Without an early
// exit, so that the loop vectorises: a held envelope is scanned whole.
bool differsScalar (const float* env, float value, int from, int n) noexcept;

// The same eight at a time. Compiled for AVX2: call it only where the CPU has it.
bool differsAvx2 (const float* env, float value, int from, int n) noexcept;

// (The AVX2 file never calls it, so never emits an AVX2 copy of it.)
inline bool differs (const float* env, float value, int from, int n, bool avx2) noexcept
{
    return avx2 ? differsAvx2 (env, value, from, n) : differsScalar (env, value, from, n);
}
} // namespace envelopeScan
