#pragma once

#include <juce_core/juce_core.h>

namespace zeln::host
{

/** A host that switches the main output bus off while a note sounds, sends the note-off while
    it is off, switches it back on and then offers a mono output: the instance must play on
    through every step. Returns the exit code. */
int runOutputBus (const juce::File& bundle, const juce::StringArray& busArgs);

} // namespace zeln::host
