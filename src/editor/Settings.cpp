/*
 * Runs the settings panel: a column of buttons that load and save the start state, flip engine
 * options and pick colours. The editor's own panel holds the wiring, and showFrom opens a fresh
 * panel in a pop-up with the same pointers and callbacks, so clicks there act on the same engine.
 * Options go through the parameters, while the voice limit is stored straight into the engine's
 * value. The strip text and background colours are statics of MiniKnob, shared by all panels, so
 * changing one repaints every window. The start state and the background colour each have a file
 * in the user folder.
 */
#include "editor/Settings.h"
#include "controls/CaptionFlash.h"
#include "controls/ColourPicker.h"
#include "controls/MiniKnob.h"
#include "editor/ParameterWrites.h"
#include "processor/DebugLog.h"
#include "processor/GuardedXml.h"
#include "processor/PluginProcessor.h"
#include "processor/UserFiles.h"

namespace
{
constexpr int argbDigits = 8;
constexpr int logDecimals = 4;

// The captions a button keeps while its pointer is missing.
constexpr std::array<const char*, Settings::numRows> constructorCaptions {
    "Load Init", "Load Default", "Save as Default", "Colour Palette", "Strip Text: White", "Background Colour",
    "Magnets: Filled", "Voices: 64", "1/2 Mode: L/R Pan", "Oct-: AM", "Phase/Delay: Light", "Zoom Out: Repeat",
    "Sub: Full", "Vowels: Classic", "Vowel Order: Smooth", "Reverb: Fixed"
};

constexpr const char* resetCaption = "Reset!";
constexpr const char* loadedCaption = "Loaded!";
constexpr const char* savedCaption = "Saved!";
constexpr const char* saveFailedCaption = CaptionFlash::saveFailed;

// Any colour other than white counts as black, so the next toggle then goes back to white.
bool stripTextIsWhite() { return MiniKnob::stripTextColour == juce::Colours::white; }
juce::String stripTextCaption() { return stripTextIsWhite() ? "Strip Text: White" : "Strip Text: Black"; }
juce::String voicesCaption (int limit) { return "Voices: " + juce::String (limit); }

// The pointers and callbacks the editor installs, from another panel; without one they go.
void takeWiring (Settings& to, const Settings* from)
{
    // A pointer or callback added to the wiring needs a line here, or the pop-up's copy lacks it
    // and closeCopy leaves it set.
    to.voiceLimit = from != nullptr ? from->voiceLimit : nullptr;
    to.engineFlags = from != nullptr ? from->engineFlags : Settings::OptionFlags {};
    to.onVoicesChanged = from != nullptr ? from->onVoicesChanged : nullptr;
    to.onColourPalette = from != nullptr ? from->onColourPalette : nullptr;
    to.onBeforeSave = from != nullptr ? from->onBeforeSave : nullptr;
    to.getStateToSave = from != nullptr ? from->getStateToSave : nullptr;
    to.onLoadState = from != nullptr ? from->onLoadState : nullptr;
    to.onLoadInit = from != nullptr ? from->onLoadInit : nullptr;
}
} // namespace

// Each entry ties a button row to its parameter and to the engine flag that mirrors it, with the
// caption for on before the one for off. The constructor, refreshCaptions and flipOption all work
// from this table, so a new on/off option needs an entry here and a row with a constructor
// caption.
const std::array<Settings::Option, 8> Settings::options { {
    { magnetsRow, "outlineMagnets", &OptionFlags::outlineMagnets, "Magnets: Outline", "Magnets: Filled" },
    { octaveModeRow, "octaveMode12", &OptionFlags::octaveMode12, "1/2 Mode: +1/+2 Oct", "1/2 Mode: L/R Pan" },
    { octNegRow, "octNegFM", &OptionFlags::octNegFM, "Oct-: FM", "Oct-: AM" },
    { phaseDelayRow, "phaseDelayFull", &OptionFlags::phaseDelayFull, "Phase/Delay: Full", "Phase/Delay: Light" },
    { zoomOutRow, "zoomOutRepeat", &OptionFlags::zoomOutRepeat, "Zoom Out: Repeat", "Zoom Out: Silence" },
    { subRow, "subFullQuality", &OptionFlags::subFullQuality, "Sub: Full", "Sub: Light" },
    { vowelOrderRow, "vowelContrast", &OptionFlags::vowelContrast, "Vowel Order: Contrast", "Vowel Order: Smooth" },
    { reverbRow, "reverbBroken", &OptionFlags::reverbBroken, "Reverb: Broken", "Reverb: Fixed" },
} };

Settings::Settings (juce::AudioProcessorValueTreeState& parameters)
    : apvts (parameters)
{
    for (int r = 0; r < numRows; ++r)
    {
        auto& button = buttons[(size_t) r];
        // The strip text state is a static colour that needs no wiring, so its caption is right
        // from the start. The other rows begin with fixed captions until refreshCaptions has
        // pointers to read.
        button.setButtonText (r == stripTextRow ? stripTextCaption() : juce::String (constructorCaptions[(size_t) r]));
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (buttonFill));
        const auto text = r == loadInitRow      ? juce::Colour (loadInitText)
                        : r == loadDefaultRow   ? juce::Colour (loadDefaultText)
                        : r == saveDefaultRow   ? juce::Colour (saveDefaultText)
                                                : juce::Colours::white;
        button.setColour (juce::TextButton::textColourOffId, text);
        button.setColour (juce::TextButton::textColourOnId, text);
        addAndMakeVisible (button);
    }

    getButton (loadInitRow).onClick = [this] { loadInit(); };
    getButton (loadDefaultRow).onClick = [this] { loadDefault(); };
    getButton (saveDefaultRow).onClick = [this] { saveDefault(); };
    getButton (colourPaletteRow).onClick = [this]
    {
        if (onColourPalette)
            onColourPalette();
    };
    getButton (stripTextRow).onClick = [this] { toggleStripText(); };
    getButton (bgColourRow).onClick = [this] { chooseBackgroundColour(); };
    getButton (voicesRow).onClick = [this] { stepVoices(); };
    getButton (vowelsRow).onClick = [this] { stepVowelSet(); };
    for (const auto& option : options)
        getButton (option.row).onClick = [this, &option] { flipOption (option); };
}

Settings::~Settings() = default;

//==============================================================================
std::array<juce::Rectangle<int>, Settings::numRows> Settings::rowBounds (juce::Rectangle<int> local) noexcept
{
    // Rows are cut from the top, one after the other. Once the height is used up, the remaining
    // rows come out with a height of zero instead of running over the edge.
    auto area = local.reduced (edgeGap);
    std::array<juce::Rectangle<int>, numRows> rows;
    for (int r = 0; r < numRows; ++r)
    {
        if (r > 0)
            area.removeFromTop (std::min (rowGap, area.getHeight()));
        rows[(size_t) r] = area.removeFromTop (std::min (rowHeight, area.getHeight()));
    }
    return rows;
}

juce::String Settings::vowelSetCaption (int index)
{
    // An index outside the table shows the first name, so a bad stored value cannot read beyond
    // the array.
    return names[(size_t) (juce::isPositiveAndBelow (index, numVowelSets) ? index : 0)];
}

int Settings::nextVoiceLimit (int current) noexcept
{
    // The loop stops one short of the end, so the last step wraps to the first. A limit that is
    // not among the steps also goes to the first.
    for (size_t i = 0; i + 1 < steps.size(); ++i)
        if (steps[i] == current)
            return steps[i + 1];
    return steps.front();
}

void Settings::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (panelFill));
}

void Settings::resized()
{
    const auto rows = rowBounds (getLocalBounds());
    for (int r = 0; r < numRows; ++r)
        buttons[(size_t) r].setBounds (rows[(size_t) r]);
}

//==============================================================================
Settings* Settings::showFrom (juce::Component& anchor)
{
    // One copy at a time, so that the editor can always reach the open one.
    closeCopy();

    // The copy works on the same parameters but starts without wiring. Its captions can be
    // refreshed only after takeWiring, since they are read through the pointers.
    auto copy = std::make_unique<Settings> (apvts);
    takeWiring (*copy, this);
    copy->origin = this;
    copy->refreshCaptions();
    copy->setSize (panelWidth, panelHeight);

    // Taken now because the move below empties the unique_ptr; from then on the box owns the
    // panel.
    auto* shown = copy.get();
    const auto area = anchor.getScreenBounds();
    if (launcher)
        copyBox = launcher (std::move (copy), area);
    else
        copyBox = &juce::CallOutBox::launchAsynchronously (std::move (copy), area, nullptr);
    openCopy = shown;
    return shown;
}

void Settings::refreshCaptions()
{
    // A missing pointer leaves that button's caption as it is.
    if (voiceLimit != nullptr)
        getButton (voicesRow).setButtonText (voicesCaption (voiceLimit->load()));
    if (engineFlags.vowelSet != nullptr)
        getButton (vowelsRow).setButtonText (vowelSetCaption (engineFlags.vowelSet->load()));
    for (const auto& option : options)
        if (const auto* flag = engineFlags.*(option.flag))
            getButton (option.row).setButtonText (flag->load() ? option.onCaption : option.offCaption);
}

void Settings::showVoiceLimit()
{
    // Meant for the editor's panel, which knows the open pop-up through openCopy. Without an open
    // one nothing happens.
    if (auto* copy = openCopy.getComponent(); copy != nullptr && copy->voiceLimit != nullptr)
        copy->getButton (voicesRow).setButtonText (voicesCaption (copy->voiceLimit->load()));
}

void Settings::closePopups()
{
    closeCopy();
    dismiss (colourBox);
}

void Settings::closeCopy()
{
    if (auto* copy = openCopy.getComponent())
    {
        // The box is deleted later than this call, so the copy can outlive the editor for a
        // moment. Its pointers into the engine and its callbacks have to go before that, and
        // disabling it stops further clicks.
        takeWiring (*copy, nullptr);
        copy->setEnabled (false);
    }
    openCopy = nullptr;
    dismiss (copyBox);
}

// The box deletes itself, and its content, once out of its modal state.
void Settings::dismiss (juce::Component::SafePointer<juce::Component>& box)
{
    if (auto* b = box.getComponent())
    {
        b->exitModalState (0);
        // Hidden at once, because the deletion comes only later.
        b->setVisible (false);
    }
    box = nullptr;
}

//==============================================================================
void Settings::showBriefly (Row row, const juce::String& caption, const juce::String& restored)
{
    getButton (row).setButtonText (caption);
    // The pop-up can close before the delay is over, so the timer holds a safe pointer and does
    // nothing once the panel is gone. The restored caption is fixed by the caller, which suits
    // only rows whose caption never depends on state.
    juce::Timer::callAfterDelay (captionRestoreMs, [safe = juce::Component::SafePointer<Settings> (this), row, restored]
    {
        if (auto* self = safe.getComponent())
            self->getButton (row).setButtonText (restored);
    });
}

void Settings::loadInit()
{
    if (onLoadInit)
        onLoadInit();
    showBriefly (loadInitRow, resetCaption, constructorCaptions[loadInitRow]);
}

void Settings::loadDefault()
{
    // A missing or unreadable start file ends the load here, with the caption unchanged and the
    // current state kept.
    const auto tree = readStartFile (apvts.state.getType());
    if (! tree.isValid())
        return;

    if (DebugLog::wants ("lfostate"))
        logLoadedValues (tree);

    // Loading a state may delete this panel along with its pop-up. The check after the load keeps
    // the log and the caption from touching a deleted object.
    const juce::Component::SafePointer<Settings> safe (this);
    if (onLoadState)
        onLoadState (tree);
    else
        apvts.replaceState (tree);
    if (safe == nullptr)
        return;

    if (DebugLog::wants ("lfostate"))
        logCurrentValues ("LOAD_AFTER");
    showBriefly (loadDefaultRow, loadedCaption, constructorCaptions[loadDefaultRow]);
}

void Settings::saveDefault()
{
    // The fallback takes a deep copy, so what onBeforeSave changes in the tree does not reach the
    // live state.
    auto tree = getStateToSave ? getStateToSave() : apvts.state.createCopy();
    if (onBeforeSave)
        onBeforeSave (tree);
    // Logged after onBeforeSave, so the log shows the values that go into the file.
    if (DebugLog::wants ("lfostate"))
        logSavedValues (tree);

    const auto xml = tree.createXml();
    if (xml == nullptr)
        return;

    // The old file stays whole unless every byte of the new one reached the disk.
    const auto file = getStartFile();
    // If the folder cannot be made, the write is not tried and the button reports a failed save.
    const bool written = file.getParentDirectory().createDirectory().wasOk()
                      && UserFiles::safeReplaceText (file, xml->toString());
    showBriefly (saveDefaultRow, written ? savedCaption : saveFailedCaption, constructorCaptions[saveDefaultRow]);
}

void Settings::toggleStripText()
{
    // Read before the colour changes: the same value sets the new colour and the parameter, while
    // the caption is built from the colour already switched.
    const bool toBlack = stripTextIsWhite();
    MiniKnob::stripTextColour = toBlack ? juce::Colours::black : juce::Colours::white;
    getButton (stripTextRow).setButtonText (stripTextCaption());
    ParameterWrites::onOff (apvts, "stripTextBlack", toBlack);
    repaintDesktop();
}

void Settings::chooseBackgroundColour()
{
    // The callback captures nothing of this panel, so it can still run after the pop-up has
    // closed. Each colour it receives is applied, saved and shown at once.
    auto* box = ColourPicker::show (nullptr, getButton (bgColourRow).getScreenBounds(), MiniKnob::editorBgColour,
                                    [] (juce::Colour c)
                                    {
                                        MiniKnob::editorBgColour = c;
                                        saveBgColour();
                                        repaintDesktop();
                                    });
    // The pop-up outlives this copy; the editor's panel closes it with the editor.
    if (auto* owner = origin.getComponent())
        owner->colourBox = box;
}

void Settings::stepVoices()
{
    if (voiceLimit == nullptr)
        return;
    const int next = nextVoiceLimit (voiceLimit->load());
    // Stored before onVoicesChanged runs, so the callback already reads the new limit.
    voiceLimit->store (next);
    getButton (voicesRow).setButtonText (voicesCaption (next));
    if (onVoicesChanged)
        onVoicesChanged();
}

// The engine copy follows the parameter only at the next block, so a second click before
// it would flip from a stale value: the parameter decides.
void Settings::flipOption (const Option& option)
{
    // The engine pointer serves only as a sign that the option is wired; its value is not read
    // here.
    if (engineFlags.*(option.flag) == nullptr)
        return;
    const bool on = ! ParameterWrites::isOn (apvts, option.parameterId);
    ParameterWrites::onOff (apvts, option.parameterId, on);
    getButton (option.row).setButtonText (on ? option.onCaption : option.offCaption);
}

void Settings::stepVowelSet()
{
    if (engineFlags.vowelSet == nullptr)
        return;
    // The parameter holds the index itself, but writing takes a value from 0 to 1. With four sets,
    // say, index 1 steps to 2 and is written as 2/3, and index 3 wraps to 0. There must be at
    // least two sets, since the divisor is one less than their number.
    const int next = ((int) ParameterWrites::raw (apvts, "vowelSet") + 1) % numVowelSets;
    ParameterWrites::normalised (apvts, "vowelSet", (float) next / (float) (numVowelSets - 1));
    getButton (vowelsRow).setButtonText (vowelSetCaption (next));
}

void Settings::repaintDesktop()
{
    // The desktop's components are the top-level windows, and repainting one redraws its children
    // too, so open pop-ups follow along with the editor.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i))
            c->repaint();
}

//==============================================================================
namespace
{
juce::String storedValue (const juce::ValueTree& tree, const juce::String& id)
{
    // Each parameter is a direct child with an "id" and a "value" property. The marker text tells
    // a missing parameter from one stored with an empty value.
    const auto child = tree.getChildWithProperty ("id", id);
    return child.isValid() ? child.getProperty ("value").toString() : juce::String ("NOT_FOUND");
}
} // namespace

void Settings::logLoadedValues (const juce::ValueTree& tree)
{
    for (auto* id : { "lfo1Speed", "lfo1Depth", "lfo1Phase", "lfo1Exp", "lfo1Waveform" })
        DebugLog::log ("lfostate", "LOAD_FILE " + juce::String (id) + "=" + storedValue (tree, id));
}

void Settings::logSavedValues (const juce::ValueTree& tree)
{
    for (auto* id : { "lfo1Speed", "lfo1Depth", "lfo1Phase", "lfo1Exp", "lfo1Waveform", "lfo2Speed", "lfo2Depth" })
        DebugLog::log ("lfostate", "SAVE " + juce::String (id) + "=" + storedValue (tree, id));
    // Adds the live parameter values after the saved ones, so that a difference between them shows
    // in the log.
    logCurrentValues ("SAVE_RAW");
}

void Settings::logCurrentValues (const char* prefix)
{
    // Puts all values on one line, in the form "LOAD_AFTER lfo1Speed=0.2500 lfo1Depth=0.5000".
    juce::String line (prefix);
    for (auto* id : { "lfo1Speed", "lfo1Depth", "lfo1Phase", "lfo1Exp" })
        line << " " << id << "=" << juce::String (ParameterWrites::raw (apvts, id), logDecimals);
    DebugLog::log ("lfostate", line);
}

//==============================================================================
juce::File Settings::getStartFile()     { return UserFiles::getUserFolder().getChildFile ("default.start"); }
juce::File Settings::getBgColourFile()  { return UserFiles::getUserFolder().getChildFile ("bgcolour"); }
bool Settings::hasStartFile()           { return getStartFile().existsAsFile(); }

// Gives an invalid tree when the file is missing, too large, not XML or has another root tag than
// the caller's state type. Both callers test isValid before they replace anything, so a bad file
// leaves the current state alone.
juce::ValueTree Settings::readStartFile (const juce::Identifier& rootType)
{
    juce::MemoryBlock bytes;
    if (! UserFiles::readRegularFile (getStartFile(), UserFiles::maxStateFileBytes, bytes))
        return {};
    const auto xml = GuardedXml::parseText (bytes.getData(), bytes.getSize());
    if (xml == nullptr || ! xml->hasTagName (rootType.toString()))
        return {};
    return juce::ValueTree::fromXml (*xml);
}

void Settings::loadStartupDefaults (juce::AudioProcessorValueTreeState& state)
{
    const auto tree = readStartFile (state.state.getType());
    if (! tree.isValid())
        return;

    // The plugin's own processor restores through its own method; for another processor the plain
    // parameter state is replaced.
    if (auto* zeln = dynamic_cast<ZelnProcessor*> (&state.processor))
        zeln->restoreFromState (tree);
    else
        state.replaceState (tree);
}

void Settings::loadBgColour()
{
    juce::MemoryBlock bytes;
    if (! UserFiles::readRegularFile (getBgColourFile(), UserFiles::maxColourFileBytes, bytes))
        return;

    // The text is the colour in hex with alpha first, such as "ff0a0a1e". Trimming drops a line
    // end added by hand, and a text under eight characters leaves the current colour in place.
    const auto text = bytes.toString().trim();
    if (text.length() < argbDigits)
        return;

    MiniKnob::editorBgColour = juce::Colour::fromString (text);
}

void Settings::saveBgColour()
{
    const auto file = getBgColourFile();
    // The colour may be the first thing ever saved, so the folder is made before the write.
    file.getParentDirectory().createDirectory();
    UserFiles::safeReplaceText (file, MiniKnob::editorBgColour.toString());
}
