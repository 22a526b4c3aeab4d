/*
 * Queries the macOS kernel by sysctl name; other platforms compile to a constant 0.
 */
#include "engine/Platform.h"

#include <JuceHeader.h>

#if JUCE_MAC
 #include <sys/sysctl.h>
 #include <sys/types.h>
#endif

int Platform::thermalLevel() noexcept
{
#if JUCE_MAC
    int level = 0;
    size_t size = sizeof (level);
    // A Mac lacking this name gets a nonzero result and falls through to 0.
    if (sysctlbyname ("machdep.xcpm.cpu_thermal_level", &level, &size, nullptr, 0) == 0)
        return level;
#endif
    return 0;
}
