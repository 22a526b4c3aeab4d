#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace zeln::host
{

/** The exit codes of every zeln_host command besides 0. */
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

/** One line to standard output, flushed at once so the last words before a crash
    inside the plug-in are kept. */
void say (const juce::String& line);

/** Loads a VST3 bundle the way a DAW does: scan the file for its types, then
    create an instance of the first one synchronously on the message thread. */
class HostedPlugin
{
public:
    explicit HostedPlugin (const juce::File& bundleToLoad);

    /** Scans the bundle; returns an error message, or an empty string on success. */
    juce::String scan();

    const juce::PluginDescription& getDescription() const noexcept { return description; }

    /** Creates an instance with its main output bus stereo and every bus enabled,
        prepared for playback. Returns nullptr and fills errorMessage on failure. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize,
                                                               juce::String& errorMessage);

private:
    juce::File bundle;
    juce::AudioPluginFormatManager formatManager;
    juce::PluginDescription description;
};

//==============================================================================
/** What the bundle's shared object shows to a host before any instance exists. */
struct ModuleFacts
{
    juce::File binary;
    bool exportsGetPluginFactory = false;
    bool exportsModuleEntry = false;
    bool exportsModuleExit = false;
    juce::String sdkVersion;   // from the factory's audio-processor class, empty if unreadable
    juce::String error;
};

/** The bundle's binary for this machine's architecture. */
juce::File findModuleBinary (const juce::File& bundle);

/** Opens the bundle's binary for this machine's architecture and reads its
    exports and the SDK version its factory reports. */
ModuleFacts probeModule (const juce::File& bundle);

//==============================================================================
/** The plug-in's own parameters, in host order: everything but the bypass the
    wrapper must export and the wrapper's MIDI CC stand-in parameters. */
std::vector<juce::AudioPluginInstance::HostedParameter*> getOwnParameters (const juce::AudioPluginInstance& instance);

/** Loads a state the plug-in saved (its own XML, as a DAW keeps it in a session): the hosted
    instance takes its chunk inside the wrapper's own state record. False, with a message,
    when the file or the wrapper's record cannot be read. */
bool loadState (juce::AudioPluginInstance& instance, const juce::File& file);

/** Reads a command's "--option value" pairs; take returns false for an option it does not know.
    False, with a message, on a missing value or an unknown option. */
bool readOptions (const juce::StringArray& args,
                  const std::function<bool (const juce::String& option, const juce::String& value)>& take);

/** Finds an own parameter by its host-visible ID or, failing that, by its name. */
juce::AudioPluginInstance::HostedParameter* findOwnParameter (const juce::AudioPluginInstance& instance,
                                                             const juce::String& idOrName);

} // namespace zeln::host
