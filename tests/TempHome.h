#pragma once

#include <JuceHeader.h>
#include <cstdlib>
#include <unistd.h>

// Points HOME at a fresh empty folder for one test, so per-user files never
// touch the real user folders and each test starts from a clean disk.
class TempHome
{
public:
    TempHome()
    {
        if (const char* old = std::getenv ("HOME"))
            previous = old;

        // Parallel test processes must never share (and delete) each other's home.
        const auto unique = juce::String (::getpid()) + "-" + juce::String::toHexString (juce::Random().nextInt64());
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("zeln-home-" + unique);
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TempHome()
    {
        if (previous.isNotEmpty())
            ::setenv ("HOME", previous.toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");
        folder.deleteRecursively();
    }

    juce::File zelnFolder() const { return folder.getChildFile (".config").getChildFile ("ZELN"); }

    juce::File makeZelnFolder() const
    {
        auto dir = zelnFolder();
        dir.createDirectory();
        return dir;
    }

    juce::File folder;

private:
    juce::String previous;
};
