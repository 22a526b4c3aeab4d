#pragma once

#include <juce_core/juce_core.h>

#if ZELN_HOST_WINDOW_MANAGER_ATOMS
/** On a bare virtual display: creates the atoms a window manager would (tests/WindowManagerAtoms.cpp).
    Held from before JUCE opens the display until the end of the run. */
void* holdWindowManagerAtoms();
void releaseWindowManagerAtoms (void* holder);
#else
inline void* holdWindowManagerAtoms() { return nullptr; }
inline void releaseWindowManagerAtoms (void*) {}
#endif

namespace zeln::host
{

/** A saved project reloaded twice, as a DAW reloads it: once with no plug-in window, once with
    the window opened before the reload and left open while the project plays. The two renders
    must agree; with --dry, the state must also sound unlike the dry one; with --min-peak-db, the
    chord (from block --on-block after the reload) must reach that peak. Returns the exit code. */
int runRestoreAgree (const juce::File& bundle, const juce::StringArray& restoreArgs);

} // namespace zeln::host
