#pragma once

#include <JuceHeader.h>
#include <cstdlib>

// Points HOME at a fresh empty folder for one test, so per-user files never
// touch the real user folders and each test starts from a clean disk.
class TempHome
{
public:
    TempHome()
    {
        if (const char* old = std::getenv ("HOME"))
            previous = old;

        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("zeln-home", "", false);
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
