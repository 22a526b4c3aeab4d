#pragma once

#include <juce_core/juce_core.h>

namespace zeln::host
{

/** The loudest block peak the fuzz accepts. With random values on every control and the limiter
    off a healthy instance's blocks stay well below it; a stage that runs away passes it by far. */
constexpr float fuzzPeakBound = 1000.0f;

/** The parameter fuzz: a seeded, fixed amount of hostile host traffic through one instance.
    Returns the process exit code. */
int runFuzz (const juce::File& bundle, const juce::StringArray& fuzzArgs);

} // namespace zeln::host
