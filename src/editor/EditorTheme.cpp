#include "editor/PluginEditor.h"
#include "controls/CaptionFlash.h"
#include "controls/ColourPicker.h"
#include "editor/modules/EnvelopeModule.h"
#include "editor/modules/StepSeqModule.h"
#include "editor/ThemeFile.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"
#include "processor/UserFiles.h"

#include <map>
#include <set>

// The colour theme file "colours.start": every colour the user chose, read at construction, after
// a full restore and after a palette load. Every instance of every host shares it, so a colour
// change writes only the colours it changed into the file as it then stands, and the editor then
// shows the whole file, with what other editors wrote. The writer and the reader share one list
// of the keyed colours, in writing order.

namespace
{
using Family = ThemeFile::Family;

// One keyed colour of the theme and the control that holds it.
struct ThemeEntry
{
    enum class Kind { knob, stepperStrip, stepperValue, graph, lfoButtons, stepButtons, stepBar, polarity };

    Family family;
    juce::String key;
    Kind kind;
    juce::Component* control = nullptr;
    juce::Colour* polarity = nullptr;       // a global polarity colour

    juce::Colour read() const
    {
        switch (kind)
        {
            case Kind::knob:            return static_cast<KnobController*> (control)->knob.stripColour;
            case Kind::stepperStrip:    return static_cast<DisplayButton*> (control)->stripColour;
            case Kind::stepperValue:    return static_cast<DisplayButton*> (control)->valueColour;
            case Kind::graph:           return static_cast<EnvGraph*> (control)->colour;
            case Kind::lfoButtons:
                return static_cast<LfoStrip::ButtonSlot*> (control)->retrigButton.findColour (
                    juce::TextButton::textColourOffId);
            case Kind::stepButtons:
                return static_cast<StepSeqButtons*> (control)->retrigButton.findColour (
                    juce::TextButton::textColourOffId);
            case Kind::stepBar:         return static_cast<StepSeqDisplay*> (control)->barColour;
            case Kind::polarity:        return *polarity;
        }
        return {};
    }

    void apply (juce::Colour c) const
    {
        switch (kind)
        {
            case Kind::knob:
            {
                auto& face = static_cast<KnobController*> (control)->knob;
                face.stripColour = c;
                face.repaint();
                break;
            }
            case Kind::stepperStrip:    static_cast<DisplayButton*> (control)->stripColour = c; break;
            case Kind::stepperValue:    static_cast<DisplayButton*> (control)->valueColour = c; break;
            case Kind::graph:           static_cast<EnvGraph*> (control)->colour = c; return;   // no repaint
            case Kind::lfoButtons:
            {
                auto& slot = *static_cast<LfoStrip::ButtonSlot*> (control);
                for (auto* b : { &slot.retrigButton, &slot.perVoiceButton, &slot.noteSyncButton })
                    ZelnEditor::showButtonTextColour (*b, c);
                break;
            }
            case Kind::stepButtons:
            {
                auto& row = *static_cast<StepSeqButtons*> (control);
                for (auto* b : { &row.retrigButton, &row.perNoteButton, &row.noteSyncButton, &row.stepCountButton })
                    ZelnEditor::showButtonTextColour (*b, c);
                break;
            }
            case Kind::stepBar:
            {
                auto& display = *static_cast<StepSeqDisplay*> (control);
                display.barColour = c;
                display.currentColour = c.brighter (StepSeqDisplay::highlightBrightening);
                break;
            }
            case Kind::polarity:        *polarity = c; return;
        }
        if (kind != Kind::knob)
            control->repaint();
    }
};

using Kind = ThemeEntry::Kind;

constexpr const char* globalBlueKey = "globalBlue";
constexpr const char* globalRedKey = "globalRed";

// Every keyed colour of the editor in the order the theme file lists it: all but the source
// lines, which come first, and the slots' own polarity colours, which come last.
std::vector<ThemeEntry> themeEntries (ZelnEditor& e)
{
    std::vector<ThemeEntry> list;
    constexpr size_t expectedEntries = 292;
    list.reserve (expectedEntries);
    auto knob = [&list] (const juce::String& key, KnobController& k) { list.push_back ({ Family::knob, key, Kind::knob, &k }); };
    auto add = [&list] (Family family, const juce::String& key, Kind kind, juce::Component& c)
    { list.push_back ({ family, key, kind, &c }); };
    auto numbered = [] (const char* stem, int n, const char* tail) { return stem + juce::String (n) + tail; };
    // The knobs of module n, keyed stem + n + tail.
    auto knobsOf = [&] (const char* stem, int n, std::initializer_list<std::pair<const char*, KnobController*>> row)
    {
        for (const auto& [tail, k] : row)
            knob (numbered (stem, n, tail), *k);
    };
    // The knobs of a kind with a record, where the file has always listed them; the kinds it
    // has not, after all other knobs.
    std::vector<char> placed;
    auto moduleKnobs = [&] (char code)
    {
        if (const auto* record = e.modules.find (code))
            for (const auto& k : record->knobs())
                if (k.themeKey.isNotEmpty())
                    knob (k.themeKey, *k.knob);
        placed.push_back (code);
    };
    auto knobList = [&] (std::initializer_list<std::pair<const char*, KnobController*>> row)
    {
        for (const auto& [key, k] : row)
            knob (key, *k);
    };

    knobList ({
        { "pitch", &e.pitchKnob }, { "gain", &e.volumeKnob },
        { "cutoff", &e.filterCutoffKnob }, { "reso", &e.filterResoKnob }, { "drive", &e.filterDriveKnob },
        { "morph", &e.filterMorphKnob }, { "slope", &e.filterSlopeKnob }, { "dryWet", &e.filterDryWetKnob },
        { "pfCycleSkip", &e.pfCycleSkipKnob }, { "pfCurvature", &e.pfCurvatureKnob }, { "pfCutoff", &e.pfCutoffKnob },
        { "pfReso", &e.pfResoKnob }, { "pfDryWet", &e.pfDryWetKnob },
    });
    moduleKnobs (ModuleCode::chorus);
    moduleKnobs (ModuleCode::delay);
    moduleKnobs (ModuleCode::reverb);
    moduleKnobs (ModuleCode::extraFilter);
    knobList ({
        { "lfoSpeedScale", &e.lfoSpeedKnob }, { "lfoDepthScale", &e.lfoDepthKnob }, { "magSpeedScale", &e.magSpeedKnob },
        { "envSpeedScale", &e.envSpeedKnob }, { "envDepthScale", &e.envDepthKnob }, { "allSpeed", &e.allSpeedKnob },
        { "allDepth", &e.allDepthKnob }, { "allSpeedDepth", &e.allKnob },
    });
    moduleKnobs (ModuleCode::mono);
    moduleKnobs (ModuleCode::macro);

    const char* const macroKeys[ZelnEditor::numMagnetProperties] {
        "magMacroForce", "magMacroSpeed", "magMacroUpDown", "magMacroLeftRight", "magMacroSize", "magMacroPolarity",
        "magMacroShape", "magMacroResolution", "magMacroPhase", "magMacroUnfold", "magMacroBend", "magMacroDelay",
        "magMacroFeedback", "magMacroFx"
    };
    for (int p = 0; p < ZelnEditor::numMagnetProperties; ++p)
        knob (macroKeys[p], e.magnetMacros[(size_t) p].knob);

    moduleKnobs (ModuleCode::magZoom);
    knobList ({ { "magCenter", &e.magCenterKnob } });
    moduleKnobs (ModuleCode::absolute);
    moduleKnobs (ModuleCode::macroMacro);
    knobList ({
        { "panSplit", &e.panSplitKnob }, { "splitDetune", &e.splitDetuneKnob }, { "oct2Up", &e.oct2UpKnob },
        { "oct2Detune", &e.oct2DetuneKnob }, { "pan12", &e.pan12Knob }, { "pan12Detune", &e.pan12DetuneKnob },
    });
    moduleKnobs (ModuleCode::saturator);
    knobList ({
        { "straighten", &e.straightMKnob },
        { "subMix", &e.subKnob }, { "sub2Mix", &e.subBlendKnob }, { "subSource", &e.subSourceKnob },
    });
    moduleKnobs (ModuleCode::voices);
    knobList ({
        { "zoomY", &e.zoomYKnob }, { "zoomX", &e.zoomXKnob }, { "phaseGlobal", &e.phaseKnob },
        { "centerX", &e.centerXKnob }, { "warpX", &e.warpXKnob }, { "centerY", &e.centerYKnob },
        { "noise", &e.noiseKnob }, { "flipPan", &e.flipPanKnob },
        { "vowel", &e.filterVowelKnob }, { "formantShift", &e.filterFormantKnob },
    });

    const char* const magnetKeys[ZelnEditor::numMagnetProperties] {
        "magForce", "magSpeed", "magUpDown", "magLeftRight", "magSize", "magPolarity", "magShape", "magResolution",
        "magPhase", "magUnfold", "magBend", "magDelay", "magFeedback", "magFx"
    };
    for (int p = 0; p < ZelnEditor::numMagnetProperties; ++p)
        knob (magnetKeys[p], e.magnetKnobs[(size_t) p]);

    moduleKnobs (ModuleCode::action);
    moduleKnobs (ModuleCode::sources[0]);
    moduleKnobs (ModuleCode::mainVol);
    moduleKnobs (ModuleCode::looper);

    moduleKnobs (ModuleCode::stepSeq);
    moduleKnobs (ModuleCode::waveFollower);

    std::vector<std::pair<juce::String, DisplayButton*>> steppers { { "octave", &e.octaveButton } };
    for (const auto& record : e.modules)
        for (const auto& stepper : record->themeSteppers())
            steppers.push_back (stepper);
    for (const auto& [key, stepper] : steppers)
    {
        add (Family::display, key, Kind::stepperStrip, *stepper);
        add (Family::display, key + "Val", Kind::stepperValue, *stepper);
    }

    auto envKnobs = [&] (int n, EnvStrip& strip)
    {
        knobsOf ("env", n, { { "Attack", &strip.attackKnob }, { "Decay", &strip.decayKnob },
                             { "Sustain", &strip.sustainKnob }, { "Release", &strip.releaseKnob },
                             { "Depth", &strip.depthKnob } });
    };
    auto envGraph = [&] (int n, EnvStrip& strip) { add (Family::graph, numbered ("env", n, "Graph"), Kind::graph, strip.graph); };
    envGraph (1, e.env1Strip);
    envGraph (2, e.env2Strip);
    envKnobs (1, e.env1Strip);
    envKnobs (2, e.env2Strip);
    const auto& envelopes = e.modules.get<EnvelopeModule>().strips;
    for (int i = 0; i < EnvelopeModule::numStrips; ++i)
        if (auto& strip = envelopes[(size_t) i])
        {
            envKnobs (EnvelopeModule::firstNumber + i, *strip);
            envGraph (EnvelopeModule::firstNumber + i, *strip);
        }

    for (int n = 1; n <= ZelnEditor::numLfoStrips; ++n)
    {
        auto& strip = e.lfoStrip (n);
        knobsOf ("lfo", n, { { "Speed", &strip.speedKnob }, { "Depth", &strip.depthKnob },
                             { "Phase", &strip.phaseKnob }, { "Exp", &strip.expKnob } });
    }
    moduleKnobs (ModuleCode::extraOsc);
    for (const auto& record : e.modules)
        if (std::find (placed.begin(), placed.end(), record->code) == placed.end())
            moduleKnobs (record->code);

    for (int n = 1; n <= ZelnEditor::numLfoStrips; ++n)
        add (Family::button, numbered ("lfo", n, "Btn"), Kind::lfoButtons, e.lfoStrip (n).buttons);
    if (auto* record = e.modules.find (ModuleCode::extraOsc))
        for (const auto& [key, stepper] : record->themeButtonSteppers())
        {
            add (Family::button, key, Kind::stepperStrip, *stepper);
            add (Family::button, key + "Val", Kind::stepperValue, *stepper);
        }
    auto& sequencers = e.modules.get<StepSeqModule>();
    for (int n = 1; n <= StepSeqModule::numSequencers; ++n)
    {
        add (Family::button, numbered ("ss", n, "Btn"), Kind::stepButtons, sequencers.buttons[(size_t) n - 1]);
        add (Family::button, numbered ("ss", n, "Bar"), Kind::stepBar, sequencers.displays[(size_t) n - 1]);
    }

    list.push_back ({ Family::polarity, globalBlueKey, Kind::polarity, nullptr, &MagnetNumberButton::globalBlue });
    list.push_back ({ Family::polarity, globalRedKey, Kind::polarity, nullptr, &MagnetNumberButton::globalRed });
    return list;
}

// The global polarity colours are one pair for every editor of the process, and so is what the
// file last held for them: kept per editor, a load in one editor would look like a change to the
// others, which would then write it over what other hosts wrote since.
std::map<juce::String, juce::String>& polarityShownInProcess()
{
    static std::map<juce::String, juce::String> shown;
    return shown;
}

bool isProcessColour (const juce::String& colour)
{
    return colour == ThemeFile::prefixOf (Family::polarity) + juce::String (globalBlueKey)
        || colour == ThemeFile::prefixOf (Family::polarity) + juce::String (globalRedKey);
}

// The keys of a slot's own polarity colours.
juce::String ownBlueKey (int slot) { return "m" + juce::String (slot) + "b"; }
juce::String ownRedKey (int slot) { return "m" + juce::String (slot) + "r"; }

// Every colour this build's reader takes from a theme: those the editor writes, and the own
// polarity pair of every slot, which it writes only while the slot has one.
std::set<juce::String> coloursThisBuildReads (ZelnEditor& e)
{
    std::set<juce::String> colours;
    for (const auto& line : ThemeFile::splitLines (e.buildThemeText()))
        colours.insert (ThemeFile::colourOf (line, ModulationRouter::numSources));
    for (int slot = 0; slot < ZelnEditor::numMagnets; ++slot)
        for (const auto& key : { ownBlueKey (slot), ownRedKey (slot) })
            colours.insert (ThemeFile::prefixOf (Family::polarity) + key);
    return colours;
}

void logColours (const char* message)
{
    if (DebugLog::masterEnabled.load (std::memory_order_relaxed))
        DebugLog::log ("colours", juce::String (juce::CharPointer_UTF8 (message)));
}
} // namespace

//==============================================================================
juce::String ZelnEditor::buildThemeText()
{
    juce::StringArray lines;
    for (int n = 0; n < ModulationRouter::numSources; ++n)
        lines.add (ThemeFile::formatLine (Family::source, juce::String (n), processor.router.getSourceColour (n)));

    for (const auto& entry : themeEntries (*this))
        lines.add (ThemeFile::formatLine (entry.family, entry.key, entry.read()));

    for (int slot = 0; slot < numMagnets; ++slot)
        if (const auto& button = slotButtons[(size_t) slot]; button.useCustomPolarity)
        {
            lines.add (ThemeFile::formatLine (Family::polarity, ownBlueKey (slot), button.customBlue));
            lines.add (ThemeFile::formatLine (Family::polarity, ownRedKey (slot), button.customRed));
        }

    return lines.joinIntoString (ThemeFile::lineEnd);
}

bool ZelnEditor::saveColoursToDisk()
{
    ++themeSaves;
    logColours ("saveColoursToDisk called");

    const auto file = ThemeFile::getThemeFile();
    file.getParentDirectory().createDirectory();
    const auto changes = themeChangesSinceShown();

    // Between this save's read and its write, another process's save would be lost: saves take
    // turns. A file that is there but cannot be read is never written over; one without lines
    // has nothing to lose to this editor's whole set.
    juce::String onDisk, text;
    bool written = false;
    {
        const UserFiles::FileTurn turn (file);
        juce::MemoryBlock bytes;
        if (! turn.held() || (! UserFiles::readRegularFile (file, UserFiles::maxThemeFileBytes, bytes) && file.exists()))
        {
            showThemeSaveResult (false);
            return false;
        }
        onDisk = bytes.toString();
        text = onDisk.isEmpty() ? buildThemeText()
                                : ThemeFile::withChanges (ThemeFile::splitLines (onDisk), changes, ModulationRouter::numSources);
        // Lines this build does not read stay for the builds that do, unless they would take the
        // file past what its reader takes: then every editor would refuse it and lose its colours.
        if ((juce::int64) text.getNumBytesAsUTF8() > UserFiles::maxThemeFileBytes)
            text = ThemeFile::knownColoursOnly (ThemeFile::splitLines (text), coloursThisBuildReads (*this),
                                                ModulationRouter::numSources);
        written = UserFiles::safeReplaceText (file, text);
    }

    // What other editors wrote since this one last read or wrote the file shows from now on.
    // Else the file holds what this editor shows, and nothing is applied again: an arrow that
    // its group recoloured keeps that colour until the next load.
    if (onDisk != themeFileSeen)
        applyThemeLines (ThemeFile::splitLines (text));
    else
        rememberThemeShown();
    themeFileSeen = written ? text : onDisk;

    if (! written)
    {
        // Still changes to the next save, which tries them again.
        for (const auto& change : changes)
            (isProcessColour (change.colour) ? polarityShownInProcess() : themeShown).erase (change.colour);
    }
    showThemeSaveResult (written);
    return written;
}

// A colour the file did not get would be gone once the editor closes: the user hears of it
// on the button that leads to the colour settings and, while a colour pop-up is open, where
// the user looks: at the pop-up, until the next change or until it closes.
void ZelnEditor::showThemeSaveResult (bool written)
{
    if (written)
    {
        topSetButton.setButtonText (topSetCaption);   // an earlier failure's captions go
        colourSaveCaption.hide();
        return;
    }
    CaptionFlash::show (topSetButton, CaptionFlash::saveFailed, topSetCaption);
    if (const auto open = ColourPicker::findOpen (*getTopLevelComponent()); open.box != nullptr)
        colourSaveCaption.showBeside (*open.box, open.body, open.target, CaptionFlash::saveFailed);
}

void ZelnEditor::saveColoursOnChange() { saveColoursToDisk(); }

void ZelnEditor::rememberThemeShown()
{
    themeShown.clear();
    for (const auto& line : ThemeFile::splitLines (buildThemeText()))
    {
        const auto colour = ThemeFile::colourOf (line, ModulationRouter::numSources);
        (isProcessColour (colour) ? polarityShownInProcess() : themeShown)[colour] = line;
    }
}

std::vector<ThemeFile::Change> ZelnEditor::themeChangesSinceShown()
{
    std::vector<ThemeFile::Change> changes;
    std::set<juce::String> written;
    for (const auto& line : ThemeFile::splitLines (buildThemeText()))
    {
        const auto colour = ThemeFile::colourOf (line, ModulationRouter::numSources);
        written.insert (colour);
        const auto& shown = isProcessColour (colour) ? polarityShownInProcess() : themeShown;
        if (const auto found = shown.find (colour); found == shown.end() || found->second != line)
            changes.push_back ({ colour, line });
    }
    // A slot whose own polarity colours went.
    for (const auto& [colour, line] : themeShown)
        if (written.count (colour) == 0)
            changes.push_back ({ colour, std::nullopt });
    return changes;
}

void ZelnEditor::loadColoursFromDisk()
{
    ++themeLoads;
    logColours ("loadColoursFromDisk called");

    const auto file = ThemeFile::getThemeFile();
    if (! file.existsAsFile())
    {
        const auto palette = ColourPaletteBrowser::getPalettesDirectory().getChildFile (ThemeFile::defaultPaletteName);
        if (! palette.existsAsFile())
        {
            logColours ("  file not found, no default palette");
            themeFileSeen = {};
            return;
        }

        // The palette's bytes go through the safe write: a failed copy leaves no half theme
        // behind. In turn with the saves, and only while no save has made the file meanwhile.
        file.getParentDirectory().createDirectory();
        const UserFiles::FileTurn turn (file);
        juce::MemoryBlock bytes;
        if (turn.held() && ! file.exists()
            && UserFiles::readRegularFile (palette, UserFiles::maxThemeFileBytes, bytes))
            UserFiles::safeReplaceFile (file, bytes);
        logColours ("  first open \xe2\x80\x94 loaded default palette");
    }

    // A theme that is there but is not read (too large, not a regular file) changes nothing, as
    // none at all: the colours shown stay, the polarity colours too.
    const auto text = ThemeFile::readText (file);
    themeFileSeen = text.value_or (juce::String());
    if (! text)
        return;
    applyThemeLines (ThemeFile::splitLines (themeFileSeen));
}

void ZelnEditor::applyThemeLines (const juce::StringArray& lines)
{
    MagnetNumberButton::globalBlue = juce::Colour (ControlColours::polarityLow);
    MagnetNumberButton::globalRed = juce::Colour (ControlColours::polarityHigh);
    for (auto& button : slotButtons)
    {
        button.useCustomPolarity = false;
        button.customBlue = juce::Colour (ControlColours::polarityLow);
        button.customRed = juce::Colour (ControlColours::polarityHigh);
    }

    const auto entries = themeEntries (*this);
    std::map<juce::String, juce::Colour> knobColours;

    for (const auto& text : lines)
    {
        const auto line = ThemeFile::parseLine (text);
        if (! line.has_value() || line->argb == 0)
            continue;
        const juce::Colour colour (line->argb);

        switch (line->family)
        {
            case Family::source:
            case Family::bareSource:
                if (const int source = ThemeFile::sourceOf (*line, ModulationRouter::numSources); source >= 0)
                    processor.router.setSourceColour (source, colour);
                break;
            case Family::knob:
                knobColours[line->key] = colour;
                break;
            case Family::polarity:
                for (int slot = 0; slot < numMagnets; ++slot)
                {
                    auto& button = slotButtons[(size_t) slot];
                    const bool blue = line->key == ownBlueKey (slot);
                    if (blue || line->key == ownRedKey (slot))
                    {
                        button.useCustomPolarity = true;
                        (blue ? button.customBlue : button.customRed) = colour;
                    }
                }
                [[fallthrough]];
            case Family::display:
            case Family::button:
            case Family::graph:
                for (const auto& entry : entries)
                    if (entry.family == line->family && entry.key == line->key)
                        entry.apply (colour);
                break;
        }
    }

    for (const auto& entry : entries)
        if (entry.family == Family::knob)
            if (const auto found = knobColours.find (entry.key); found != knobColours.end())
                entry.apply (found->second);

    applySourceColours();

    for (int slot = 0; slot < numMagnets; ++slot)
        if (const auto& magnet = processor.magnets[(size_t) slot]; magnet.exists.load())
            slotButtons[(size_t) slot].setPolarityBlend (magnet.polarity.load());

    rememberThemeShown();
}
