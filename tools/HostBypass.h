#pragma once

#include <juce_core/juce_core.h>

namespace zeln::host
{

/** The host's Bypass switched on while notes sound: the output is silent meanwhile, and
    note-offs and a pedal lifted while it is on end their notes, so nothing sounds once it is
    off again that the keyboard no longer holds; a note still held comes back. Returns the
    exit code. */
int runBypass (const juce::File& bundle, const juce::StringArray& bypassArgs);

} // namespace zeln::host
