#pragma once

// The plain shaping of one magnet over a run of samples, as the magnet engine runs it, in its
// AVX2 form and in its baseline form. Exposed so that tests can hold the two against each other.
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
    const float* table;    // the profile, MagnetEngine::profileTableSize points
    float force;
    float absolute;
};

// How many samples lie within reach. avx2 requires the CPU to have it.
int shape (const Run& run, bool fromTracks, bool avx2) noexcept;

// A magnet from the tracks alone on a block of run.n samples (a multiple of 8), in the engine's one-pass
// form: the block, each sample made finite, is the input and receives it plus the displacement, limited
// to +-limit (an infinite limit: none). Needs AVX2; run.in, run.reach and run.sum are not used.
int shapeAlone (const Run& run, float* block, float limit) noexcept;
} // namespace plainShaping
