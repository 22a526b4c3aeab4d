#pragma once

// The magnet engine's block kernels, each with its scalar form here and its AVX2 form in
// MagnetKernelsAvx2.cpp.

// The plain shaping of one magnet over a run of samples (no unfolding, ring, blend, steps, bend or
// effect; the profile read from its table): magnetShaping::shapedSample reduced to that case, as
// block kernels. The scalar form runs three passes that each vectorise; the AVX2 form, in
// MagnetKernelsAvx2.cpp, runs them fused eight samples at a time.
namespace plainShaping
{
struct Run
{
    const float* q;        // each sample's phase in the view
    const float* x;        // the magnet's position, or its raw track
    const float* level;    // the level it pulls towards, or its raw track
    const float* in;       // the input samples
    float* reach;          // scratch
    float* moved;          // each sample's displacement, 0 out of reach
    float* sum;            // the displacement is added here
    int n;
    float radius;
    bool hardWall;
    const float* table;    // the profile, magnetShaping::profileTableSize points
    float force;
    float absolute;
};

// The AVX2 form over the whole groups of eight at the run's start; returns how many samples it did
// and adds the ones within reach to inReach. Compiled for AVX2: call it only where the CPU has it.
int shapeEightsAvx2 (const Run& run, bool fromTracks, int& inReach) noexcept;

// The scalar form over the run's samples from `from` on; returns how many of them lie within reach.
int shapeScalar (const Run& run, bool fromTracks, int from) noexcept;

// Writes each sample's displacement and adds it to the sum; returns how many samples lie within
// reach. From the tracks, x is limited to 0..1 and the level is worked out from the raw track
// height. avx2 requires the CPU to have it. In line: every voice runs it per magnet per block, and
// a run of whole eights never needs the scalar form. (The AVX2 file never calls it, so never
// emits an AVX2 copy of it.)
inline int shape (const Run& run, bool fromTracks, bool avx2) noexcept
{
    int inReach = 0;
    const int done = avx2 ? shapeEightsAvx2 (run, fromTracks, inReach) : 0;
    if (done < run.n)
        inReach += shapeScalar (run, fromTracks, done);
    return inReach;
}
} // namespace plainShaping

// The block's edges around the magnets: the input they shape and the output they leave.
namespace blockEdges
{
// Each input sample as it is if finite, else +0; and the sum cleared for the magnets to add to.
void takeFiniteScalar (const float* source, float* input, float* sum, int from, int n) noexcept;
// The input plus the displacement, each limited to +-limit (a NaN passes as it is).
void addLimitedScalar (const float* input, const float* displacement, float* out, int from, int n, float limit) noexcept;

// The AVX2 forms over the whole groups of eight at the start; each returns how many samples it did.
int takeFiniteEightsAvx2 (const float* source, float* input, float* sum, int n) noexcept;
int addLimitedEightsAvx2 (const float* input, const float* displacement, float* out, int n, float limit) noexcept;

// In line, as shape: the eights where the CPU has AVX2, the scalar form for the rest.
inline void takeFinite (const float* source, float* input, float* sum, int n, bool avx2) noexcept
{
    const int done = avx2 ? takeFiniteEightsAvx2 (source, input, sum, n) : 0;
    if (done < n)
        takeFiniteScalar (source, input, sum, done, n);
}

inline void addLimited (const float* input, const float* displacement, float* out, int n, float limit,
                        bool avx2) noexcept
{
    const int done = avx2 ? addLimitedEightsAvx2 (input, displacement, out, n, limit) : 0;
    if (done < n)
        addLimitedScalar (input, displacement, out, done, n, limit);
}
} // namespace blockEdges

namespace outputGuard
{
// Each sample within +-1 stays; a finite one beyond goes to its sign's 1, anything else to +0.
void guard (float* buffer, int numSamples, bool avx2) noexcept;

// The AVX2 form over the whole groups of eight at the start; returns how many samples it did.
int guardEightsAvx2 (float* buffer, int numSamples) noexcept;
} // namespace outputGuard
