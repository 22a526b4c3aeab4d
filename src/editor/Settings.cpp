#include "editor/Settings.h"
#include "controls/MiniKnob.h"
#include "processor/PluginProcessor.h"
#include "processor/UserFiles.h"

namespace
{
constexpr int argbDigits = 8;
}

Settings::Settings (juce::AudioProcessorValueTreeState& parameters)
    : apvts (parameters)
{
}

Settings::~Settings() = default;

// The panel's content comes with the Settings themselves; until then nothing opens.
void Settings::showFrom (juce::Component&) {}


juce::File Settings::getStartFile()     { return UserFiles::getUserFolder().getChildFile ("default.start"); }
juce::File Settings::getBgColourFile()  { return UserFiles::getUserFolder().getChildFile ("bgcolour"); }
bool Settings::hasStartFile()           { return getStartFile().existsAsFile(); }

void Settings::loadStartupDefaults (juce::AudioProcessorValueTreeState& state)
{
    const auto file = getStartFile();
    if (! file.existsAsFile())
        return;

    auto xml = juce::parseXML (file);
    if (xml == nullptr || ! xml->hasTagName (state.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    if (auto* zeln = dynamic_cast<ZelnProcessor*> (&state.processor))
        zeln->restoreFromState (tree);
    else
        state.replaceState (tree);
}

void Settings::loadBgColour()
{
    const auto file = getBgColourFile();
    if (! file.existsAsFile())
        return;

    const auto text = file.loadFileAsString().trim();
    if (text.length() < argbDigits)
        return;

    MiniKnob::editorBgColour = juce::Colour::fromString (text);
}

void Settings::saveBgColour()
{
    const auto file = getBgColourFile();
    file.getParentDirectory().createDirectory();
    UserFiles::safeReplaceText (file, MiniKnob::editorBgColour.toString());
}
