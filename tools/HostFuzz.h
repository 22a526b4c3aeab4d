#pragma once

#include <juce_core/juce_core.h>

namespace zeln::host
{

/** The parameter fuzz: a seeded, fixed amount of hostile host traffic through one instance.
    Returns the process exit code. */
int runFuzz (const juce::File& bundle, const juce::StringArray& fuzzArgs);

} // namespace zeln::host
