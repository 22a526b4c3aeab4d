#pragma once

#include <cstring>
#include <functional>
#include <vector>
#include "engine/VoiceFixture.h"

namespace voiceSteps
{
// A stretch of a render through the plug-in's voices: a note started or ended first (0: none), then the
// edit if it `edits`, then `blocks` host blocks.
struct Step
{
    int noteOn = 0, noteOff = 0;
    bool edits = false;
    int blocks = 1;
};

// Both sides of the whole render. `eachStep` runs after a step's notes and edit, `eachBlock` before each block.
inline VoiceFixture::Stereo render (VoiceFixture& f, const std::vector<Step>& steps,
                                    const std::function<void (VoiceFixture&)>& edit,
                                    const std::function<void (VoiceFixture&)>& eachStep = {},
                                    const std::function<void (VoiceFixture&)>& eachBlock = {})
{
    VoiceFixture::Stereo whole;
    for (const auto& step : steps)
    {
        if (step.noteOn != 0)
            f.noteOn (step.noteOn);
        if (step.noteOff != 0)
            f.noteOff (step.noteOff);
        if (step.edits)
            edit (f);
        if (eachStep)
            eachStep (f);
        for (int b = 0; b < step.blocks; ++b)
        {
            if (eachBlock)
                eachBlock (f);
            const auto out = f.render (f.blockSize);
            whole.left.insert (whole.left.end(), out.left.begin(), out.left.end());
            whole.right.insert (whole.right.end(), out.right.begin(), out.right.end());
        }
    }
    return whole;
}

inline bool sameBits (const VoiceFixture::Stereo& a, const VoiceFixture::Stereo& b)
{
    auto same = [] (const std::vector<float>& x, const std::vector<float>& y)
    { return x.size() == y.size() && std::memcmp (x.data(), y.data(), x.size() * sizeof (float)) == 0; };
    return same (a.left, b.left) && same (a.right, b.right);
}
} // namespace voiceSteps
