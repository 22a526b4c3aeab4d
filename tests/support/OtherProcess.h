#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

// A second process for tests of files that several hosts share: the test binary run again with
// just one helper test, which an environment variable tells its role and which does nothing
// without it. The two share HOME (and so the user's files) and talk through files in it, which
// appear whole: each is written beside its name and moved over it.
namespace testsupport
{
constexpr int otherProcessTimeoutMs = 30000;

inline juce::File homeFile (const juce::String& name)
{
    return juce::File (std::getenv ("HOME")).getChildFile (name);
}

inline void post (const juce::String& name, const juce::String& text = "1")
{
    ASSERT_TRUE (homeFile (name).replaceWithText (text));
}

inline bool waitFor (const juce::String& name, int timeoutMs = otherProcessTimeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! homeFile (name).existsAsFile())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

// True in the other process that was started for this role.
inline bool isRole (const char* roleVariable, const char* role)
{
    const char* value = std::getenv (roleVariable);
    return value != nullptr && juce::String (value) == role;
}

class OtherProcess
{
public:
    // helperTest is the helper's full name, "Suite.Test".
    OtherProcess (const juce::String& helperTest, const char* roleVariable, const char* role)
    {
        // The test runner's shard settings would leave the one helper out of the child's run.
        static constexpr const char* inherited[] = { "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT" };
        std::vector<std::optional<std::string>> kept;
        for (const char* name : inherited)
        {
            const char* value = std::getenv (name);
            kept.push_back (value != nullptr ? std::optional<std::string> (value) : std::nullopt);
            ::unsetenv (name);
        }
        ::setenv (roleVariable, role, 1);

        const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        started = child.start (juce::StringArray { exe.getFullPathName(), "--gtest_filter=" + helperTest });

        ::unsetenv (roleVariable);
        for (size_t i = 0; i < kept.size(); ++i)
            if (kept[i])
                ::setenv (inherited[i], kept[i]->c_str(), 1);
    }

    ~OtherProcess()
    {
        if (child.isRunning())
            child.kill();
    }

    // Empty when the child ran its helper and it passed; otherwise what went wrong.
    juce::String finish()
    {
        if (! started)
            return "the other process did not start";
        if (! child.waitForProcessToFinish (otherProcessTimeoutMs))
            return "the other process did not finish";
        const auto output = child.readAllProcessOutput();
        if (child.getExitCode() != 0 || ! output.contains ("[  PASSED  ] 1 test"))
            return "the other process failed:\n" + output;
        return {};
    }

private:
    juce::ChildProcess child;
    bool started = false;
};
} // namespace testsupport
