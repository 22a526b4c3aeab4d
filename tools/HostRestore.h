#pragma once

#include <juce_core/juce_core.h>

namespace zeln::host
{

/** A saved project reloaded twice, as a DAW reloads it: once with no plug-in window, once with
    the window opened before the reload and left open while the project plays. The two renders
    must agree; with --dry, the state must also sound unlike the dry one. Returns the exit code. */
int runRestoreAgree (const juce::File& bundle, const juce::StringArray& restoreArgs);

} // namespace zeln::host
