#pragma once

#include <juce_core/juce_core.h>

namespace zeln::host
{

/** Resident memory of the host process with instances of the bundle: idle after preparing,
    then with a held chord. Returns the process exit code. */
int runMemory (const juce::File& bundle, const juce::StringArray& memoryArgs);

} // namespace zeln::host
