#pragma once

#include "engine/EngineConstants.h"

// Whether a stage's mix is heard. Below the threshold the stage leaves the samples as they are
// (and runs on unheard, so that a mix put back meets it where it would be); a mix that is not a
// number is never heard.
constexpr bool mixHeard (float mix) noexcept { return mix >= offThreshold; }
