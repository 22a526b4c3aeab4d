#pragma once

#include <JuceHeader.h>

namespace testsupport
{
// A file's bytes, for checking that a failed write left it untouched.
inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
} // namespace testsupport
