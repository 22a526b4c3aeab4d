/*
 * Wraps JUCE's VST3 hosting for the commands: it finds and creates the plug-in, looks into its
 * binary, tells its own parameters from the wrapper's and puts a saved state into an instance. A
 * scan has to succeed before an instance is created, because it fills in the description that
 * creation uses. The binary probe goes its own way, opening the module directly without JUCE's
 * plug-in classes. The parameter lookup rests on the filtered list, so the bypass and the MIDI CC
 * parameters cannot be reached through it.
 */
#include "HostedPlugin.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wextra-semi", "-Wzero-as-null-pointer-constant",
                                     "-Wsign-conversion", "-Wconversion", "-Wunused-parameter")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <sys/utsname.h>

#include <iostream>

namespace zeln::host
{

void say (const juce::String& line)
{
    std::cout << line << std::endl;
}

HostedPlugin::HostedPlugin (const juce::File& bundleToLoad)
    : bundle (bundleToLoad)
{
    // The format manager takes ownership of the format.
    formatManager.addFormat (new juce::VST3PluginFormat());
}

juce::String HostedPlugin::scan()
{
    if (! bundle.exists())
        return "no such bundle: " + bundle.getFullPathName();

    juce::OwnedArray<juce::PluginDescription> types;

    for (auto* format : formatManager.getFormats())
        format->findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
        return "no VST3 plug-in found in " + bundle.getFullPathName();

    // Copied, because the array deletes its descriptions when this method returns.
    description = *types.getFirst();
    return {};
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::createInstance (double sampleRate, int blockSize,
                                                                         juce::String& errorMessage)
{
    auto instance = formatManager.createPluginInstance (description, sampleRate, blockSize, errorMessage);

    if (instance == nullptr)
    {
        if (errorMessage.isEmpty())
            errorMessage = "the format manager returned no instance";

        return nullptr;
    }

    // Done before the layout is read, so that the layout below already holds the enabled buses.
    instance->enableAllBuses();

    auto layout = instance->getBusesLayout();

    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();

    // Bus layouts are settled before prepareToPlay, which readies the instance for the channels it
    // then has.
    if (! instance->setBusesLayout (layout))
    {
        errorMessage = "the plug-in refused a stereo main output";
        return nullptr;
    }

    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

//==============================================================================
// A Linux VST3 bundle keeps one binary per architecture, named after the bundle.
juce::File findModuleBinary (const juce::File& bundle)
{
    // On a 64-bit PC the machine name is x86_64, so Name.vst3 leads to
    // Contents/x86_64-linux/Name.so. If uname fails the empty file returned does not exist, and
    // probeModule reports that it cannot open it.
    utsname machine {};

    if (uname (&machine) != 0)
        return {};

    return bundle.getChildFile ("Contents")
                 .getChildFile (juce::String (machine.machine) + "-linux")
                 .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

namespace
{
    // Reads the version from the first class in the audio-effect category, passing over others
    // such as an edit controller. A factory without the second interface gives an empty string.
    juce::String readSdkVersion (Steinberg::IPluginFactory& factory)
    {
        Steinberg::IPluginFactory2* factory2 = nullptr;

        if (factory.queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)) != Steinberg::kResultOk
            || factory2 == nullptr)
            return {};

        juce::String version;

        for (Steinberg::int32 i = 0; i < factory2->countClasses(); ++i)
        {
            Steinberg::PClassInfo2 info;

            if (factory2->getClassInfo2 (i, &info) == Steinberg::kResultOk
                && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                version = juce::String (info.sdkVersion);
                break;
            }
        }

        // queryInterface added a reference, which has to be given back before the module exits.
        factory2->release();
        return version;
    }
}

// Follows the module's life cycle by hand: open, ModuleEntry, factory, ModuleExit. The library
// object closes the binary when it leaves scope, so nothing obtained from the module may outlive
// this function; the version is returned as a copied string.
ModuleFacts probeModule (const juce::File& bundle)
{
    using ModuleEntryFn       = bool (*) (void*);
    using ModuleExitFn        = bool (*)();
    using GetPluginFactoryFn  = Steinberg::IPluginFactory* (PLUGIN_API*)();

    ModuleFacts facts;
    facts.binary = findModuleBinary (bundle);

    juce::DynamicLibrary library;

    if (! facts.binary.existsAsFile() || ! library.open (facts.binary.getFullPathName()))
    {
        facts.error = "cannot open " + facts.binary.getFullPathName();
        return facts;
    }

    auto* getFactory = reinterpret_cast<GetPluginFactoryFn> (library.getFunction ("GetPluginFactory"));
    auto* moduleEntry = reinterpret_cast<ModuleEntryFn> (library.getFunction ("ModuleEntry"));
    auto* moduleExit = reinterpret_cast<ModuleExitFn> (library.getFunction ("ModuleExit"));

    // Recorded before the combined test below, so that a caller can tell which export is absent.
    facts.exportsGetPluginFactory = getFactory != nullptr;
    facts.exportsModuleEntry = moduleEntry != nullptr;
    facts.exportsModuleExit = moduleExit != nullptr;

    // The factory may only be asked for between ModuleEntry and ModuleExit.
    if (getFactory == nullptr || moduleEntry == nullptr || moduleExit == nullptr
        || ! moduleEntry (library.getNativeHandle()))
    {
        facts.error = "the module's entry points are missing or ModuleEntry failed";
        return facts;
    }

    if (auto* factory = getFactory())
    {
        facts.sdkVersion = readSdkVersion (*factory);
        factory->release();
    }

    // Comes after the factory's release, since ModuleExit may tear down what the factory relies
    // on.
    moduleExit();
    return facts;
}

//==============================================================================
namespace
{
    // With JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS the JUCE wrapper appends one
    // non-automatable parameter per MIDI channel and controller, titled
    // "MIDI CC <channel>|<controller>", so hosts can feed CCs as parameter changes.
    constexpr int midiChannelCount = 16;
    constexpr int controllersPerChannel = Steinberg::Vst::kCountCtrlNumber;

    // The wrapper numbers them from 'mdm\0' when the plug-in's parameters have
    // string IDs, otherwise straight after the parameters before them.
    constexpr juce::uint32 managedMidiControllerIdBase = 0x6d636d00;

    // A matching name alone is not enough, as a plug-in could use such a title itself: the
    // parameter must also be non-automatable, hold two in-range numbers and carry an ID that fits
    // one of the wrapper's two numbering schemes.
    bool isMidiControllerStandIn (const juce::AudioPluginInstance::HostedParameter& parameter, int hostIndex)
    {
        static const juce::String prefix ("MIDI CC ");

        if (parameter.isAutomatable())
            return false;

        const auto name = parameter.getName (64);

        if (! name.startsWith (prefix))
            return false;

        // "MIDI CC 1|7" gives the fields "1" and "7". Both must be plain digits, because
        // getIntValue would read other text as 0.
        const auto fields = juce::StringArray::fromTokens (name.substring (prefix.length()), "|", {});

        if (fields.size() != 2 || ! fields[0].containsOnly ("0123456789") || ! fields[1].containsOnly ("0123456789")
            || fields[0].isEmpty() || fields[1].isEmpty())
            return false;

        const auto channel = fields[0].getIntValue();
        const auto controller = fields[1].getIntValue();

        if (channel >= midiChannelCount || controller >= controllersPerChannel)
            return false;

        // Controllers are numbered channel by channel: with 130 per channel, channel 1 and
        // controller 7 give slot 137.
        const auto slot = (juce::uint32) (channel * controllersPerChannel + controller);
        // Read as 64 bits and then narrowed, so IDs above the signed 32-bit range keep their
        // value.
        const auto id = (juce::uint32) parameter.getParameterID().getLargeIntValue();

        return id == managedMidiControllerIdBase + slot || id == (juce::uint32) hostIndex;
    }
}

// The pointers belong to the instance and are valid only while it lives.
std::vector<juce::AudioPluginInstance::HostedParameter*> getOwnParameters (const juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioPluginInstance::HostedParameter*> own;
    const auto* bypass = instance.getBypassParameter();
    const auto count = instance.getParameters().size();

    for (int i = 0; i < count; ++i)
    {
        auto* parameter = instance.getHostedParameter (i);

        if (parameter != nullptr && parameter != bypass && ! isMidiControllerStandIn (*parameter, i))
            own.push_back (parameter);
    }

    return own;
}

// All IDs are tried before any name, so a parameter whose name looks like another's ID cannot hide
// it. IDs must match exactly, names in any case; among equal names the first in host order wins.
juce::AudioPluginInstance::HostedParameter* findOwnParameter (const juce::AudioPluginInstance& instance,
                                                             const juce::String& idOrName)
{
    const auto own = getOwnParameters (instance);

    for (auto* parameter : own)
        if (parameter->getParameterID() == idOrName)
            return parameter;

    for (auto* parameter : own)
        if (parameter->getName (256).equalsIgnoreCase (idOrName))
            return parameter;

    return nullptr;
}

// Works through the pairs in order and stops at the first bad one; options before it have already
// been handed to take.
bool readOptions (const juce::StringArray& args,
                  const std::function<bool (const juce::String& option, const juce::String& value)>& take)
{
    for (int i = 0; i < args.size(); i += 2)
    {
        if (i + 1 >= args.size())
        {
            say ("error: " + args[i] + " needs a value");
            return false;
        }
        if (! take (args[i], args[i + 1]))
        {
            say ("error: unknown option " + args[i]);
            return false;
        }
    }
    return true;
}

bool loadState (juce::AudioPluginInstance& instance, const juce::File& file)
{
    const auto own = juce::parseXML (file);
    juce::MemoryBlock wrapperChunk;
    // The instance's current state serves as a template: its outer record is kept and only the
    // component's text is exchanged.
    instance.getStateInformation (wrapperChunk);
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (wrapperChunk.getData(), (int) wrapperChunk.getSize());
    auto* component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;

    // Both parts are checked before anything is changed, so a failed load leaves the instance as
    // it was.
    if (own == nullptr || component == nullptr)
    {
        say ("error: cannot load the state " + file.getFullPathName());
        return false;
    }

    juce::MemoryBlock ownChunk;
    juce::AudioProcessor::copyXmlToBinary (*own, ownChunk);
    // The old text must go first, or the new Base64 would be appended to it and the whole could
    // not be decoded as one chunk.
    component->deleteAllTextElements();
    component->addTextElement (ownChunk.toBase64Encoding());

    // Reuses the memory block that held the template; copyXmlToBinary replaces its content.
    juce::AudioProcessor::copyXmlToBinary (*wrapper, wrapperChunk);
    instance.setStateInformation (wrapperChunk.getData(), (int) wrapperChunk.getSize());
    say ("Loaded state " + file.getFullPathName());
    return true;
}

} // namespace zeln::host
