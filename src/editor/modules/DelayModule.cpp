/*
 * Keeps the delay's note-value stepper and the "delayTime" parameter in step, and hands six more
 * knobs to KnobRowModule as rows. The stepper holds a whole note index, and the parameter is
 * written as a fraction of the last index. User edits go through writeTime and modulation through
 * setTimeFromNormalised; both write the parameter. Host changes arrive in tick and
 * syncFromParameters, which only refresh the stepper through showTime. The stepper is not one of
 * the knob rows, so wiring, colours and theme saves each handle it separately beside the base
 * class's work.
 */
#include "editor/modules/DelayModule.h"

#include "editor/LiveRefresh.h"
#include "editor/ParameterWrites.h"
#include "engine/Delay.h"
#include "processor/PluginProcessor.h"

namespace
{
namespace DelayHelp
{
constexpr const char* time =
    "Delay time signature. Sets the delay time as a musical note value synced to the DAW tempo.";
constexpr const char* feedback = "How much of the delayed signal is fed back for further repetitions.";
constexpr const char* mix = "Blends between the dry and the delayed signal.";
constexpr const char* milliseconds = "Shortens or lengthens the delay time by milliseconds.";
constexpr const char* pingPong = "Bounces the repetitions between the left and the right channel.";
constexpr const char* phaseInv = "Inverts the phase of alternating delay taps, creating a comb filter effect.";
constexpr const char* filter = "Applies a lowpass filter to the delay feedback path, darkening repeated echoes.";
} // namespace DelayHelp

// The values are in each parameter's own units: 8 for "delayTime" is a note index, not a fraction.
// The names carry no "#" because there is only one delay to reset.
constexpr ParameterReset delayResets[] {
    { "delayTime", 8.0f },      { "delayFeedback", 0.3f }, { "delayMix", 0.0f },    { "delayMs", 0.0f },
    { "delayPingPong", 0.0f },  { "delayWidth", 0.0f },    { "delayFilter", 0.0f },
};
constexpr int delayPalette = 4;
constexpr juce::uint32 delayTimeColour = 0xFF42A5F5;

// Keeps a value usable as an index into Delay::noteNames: -1 becomes 0, and numNotes becomes
// numNotes - 1.
int clampedDelayTime (int value) noexcept
{
    return juce::jlimit (0, Delay::numNotes - 1, value);
}

// Inverse of the rounding in setTimeFromNormalised: the first note gives 0 and the last gives 1.
// With 21 notes, index 5 gives 5 / 20 = 0.25, and round (20 * 0.25) gives 5 again. The casts
// matter, as integer division would turn each index below the last into 0.
float delayTimeToNormalised (int value) noexcept
{
    return (float) value / (float) (Delay::numNotes - 1);
}
} // namespace

// The row order here serves the theme file; the order in the rack comes from parts(). The PhaseInv
// knob drives the parameter called "delayWidth", so that id must stay as it is when the caption
// changes.
DelayModule::DelayModule (ZelnEditor& owner)
    : KnobRowModule (owner, kindCode, { "delayEnabled", delayResets, nullptr })
{
    namespace H = DelayHelp;
    // The theme file has always listed Feedback and Mix first.
    setRows ({
        { &feedback, { nullptr, "Feedback", "delayFeedback", delayPalette, false, true, H::feedback }, "delayFb" },
        { &mix, { nullptr, "Mix", "delayMix", delayPalette, false, true, H::mix }, "delayMix" },
        { &milliseconds, { nullptr, "Milliseconds", "delayMs", delayPalette, true, true, H::milliseconds }, "delayMs" },
        { &pingPong, { nullptr, "PingPong", "delayPingPong", delayPalette, true, true, H::pingPong }, "delayPP" },
        { &phaseInv, { nullptr, "PhaseInv", "delayWidth", delayPalette, true, true, H::phaseInv }, "delayPhaseInv" },
        { &filter, { nullptr, "Filter", "delayFilter", delayPalette, true, true, H::filter }, "delayFilter" },
    });
}

void DelayModule::wire()
{
    auto& processor = editor.processor;
    time.setRange (0, Delay::numNotes - 1, 0);
    time.valueColour = juce::Colour (delayTimeColour);
    time.stripColour = juce::Colour (delayTimeColour);
    time.infoText = KnobBindings::help (DelayHelp::time);
    // The first value goes in before onValueChange is attached, so filling the stepper cannot
    // write the parameter back. The caption is a separate text and has to be set after each
    // setValue.
    time.setValue ((int) std::round (ParameterWrites::raw (processor.apvts, "delayTime")), false);
    time.displayText = formatTime (time.getValue());
    time.onValueChange = [this] { writeTime(); };
    time.formatValue = [] (int value) { return formatTime (value); };
    time.assign.router = &processor.router;
    time.assign.targetSlot = KnobBindings::targetSlot (processor.paramCache, "delayTime");
    time.assign.onSetNormalised = [this] (float n) { setTimeFromNormalised (n); };
    time.assign.onMappingChanged = [this] (int, int, bool) { timeMappingChanged(); };
    editor.grid.addChildComponent (time);

    KnobRowModule::wire();
}

// Left-to-right order in the rack, with the stepper first and Mix last. The instance is ignored
// because the module has a single set of controls.
ModuleParts DelayModule::parts (int)
{
    return ModuleParts::row ({ &time, &milliseconds, &feedback, &pingPong, &filter, &phaseInv, &mix });
}

//==============================================================================
void DelayModule::writeTime()
{
    const int value = time.getValue();
    ParameterWrites::normalised (editor.processor.apvts, "delayTime", delayTimeToNormalised (value), time.gesture);
    time.displayText = formatTime (value);
    time.repaint();
}

// Clamps for itself, so callers may pass an index that is out of range. It is static so that the
// stepper's formatValue, which captures nothing, can call it.
juce::String DelayModule::formatTime (int value)
{
    return Delay::noteNames[(size_t) clampedDelayTime (value)];
}

// Snaps a modulation value to a whole note and writes the snapped value, not the incoming one.
// With 21 notes, 0.52 gives round (10.4) = 10, and 0.5 is written. The clamp catches input beyond
// 0 to 1: 1.2 gives 24, which becomes 20.
void DelayModule::setTimeFromNormalised (float normalised)
{
    const int value = clampedDelayTime ((int) std::round ((float) (Delay::numNotes - 1) * normalised));
    time.setValue (value, false);
    ParameterWrites::normalised (editor.processor.apvts, "delayTime", delayTimeToNormalised (value), time.gesture);
    time.displayText = formatTime (value);
    time.repaint();
}

void DelayModule::timeMappingChanged()
{
    editor.leaveAssignMode();
    time.repaint();
}

// Has no parameter write of its own, which is why the host-following paths use it: they show a
// value the parameter already holds.
void DelayModule::showTime (int value)
{
    time.setValue (value, false);
    time.displayText = formatTime (value);
    time.repaint();
}

//==============================================================================
// The stepper follows one message-loop turn later, after its own colour-changed callback has
// saved the theme with its old colours; so the theme is saved again once it has the new ones.
void DelayModule::addColourGroups (std::vector<ZelnEditor::ColourGroup>& groups)
{
    ZelnEditor::ColourGroup group;
    group.name = "Delay";
    for (auto* knob : { &feedback, &mix, &milliseconds, &pingPong, &phaseInv, &filter })
        group.members.push_back (ZelnEditor::ColourGroupMember::of (*knob));
    group.members.push_back (ZelnEditor::ColourGroupMember::of (time));
    // The group keeps a pointer to this module, so it must not be used after the module is gone.
    group.recolourWith = [this] (juce::Colour c) { recolour (c); };
    groups.push_back (std::move (group));
}

void DelayModule::recolour (juce::Colour c)
{
    for (auto* knob : { &feedback, &mix, &milliseconds, &pingPong, &phaseInv, &filter })
    {
        knob->knob.stripColour = c;
        knob->knob.repaint();
    }
    // The editor may be closed before this runs. The raw module pointer is therefore touched only
    // once the safe pointer has shown that the editor still exists.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ZelnEditor> (&editor), this, c]
    {
        if (auto* e = safe.getComponent())
        {
            time.stripColour = c;
            time.valueColour = c;
            time.repaint();
            e->saveColoursToDisk();
        }
    });
}

void DelayModule::installThemeSaves (const std::function<void()>& save)
{
    // The base class sees to the knobs in the rows; the stepper is not among them and gets its
    // callback here.
    KnobRowModule::installThemeSaves (save);
    time.onColourChanged = save;
}

std::vector<std::pair<juce::String, DisplayButton*>> DelayModule::themeSteppers()
{
    return { { "delayTime", &time } };
}

void DelayModule::setNameStripHeight (int height)
{
    time.stripHeight = height;
    time.repaint();
}

// The stepper takes the nearest whole note.
void DelayModule::syncFromParameters()
{
    showTime (clampedDelayTime ((int) std::round (ParameterWrites::raw (editor.processor.apvts, "delayTime"))));
}

// The stepper follows host changes of "delayTime"; while the module is present it shows its modulation.
void DelayModule::tick (bool light)
{
    // getRawParameterValue returns null for an unknown id. The index is compared before anything
    // is shown, so an unchanged note costs no repaint on each tick.
    if (const auto* raw = editor.processor.apvts.getRawParameterValue ("delayTime"))
        if (const int t = LiveRefresh::delayTimeIndex (raw->load()); time.getValue() != t)
            showTime (t);
    if (! light && editor.rack.isSpawned (kindCode))
        editor.refreshStepper (time);
}

//==============================================================================
void ZelnEditor::writeDelayTime()                           { modules.get<DelayModule>().writeTime(); }
// These editor methods only forward to the delay module, looked up by its type.
juce::String ZelnEditor::formatDelayTime (int value) const  { return DelayModule::formatTime (value); }
void ZelnEditor::setDelayTimeFromNormalised (float n)       { modules.get<DelayModule>().setTimeFromNormalised (n); }
void ZelnEditor::delayTimeMappingChanged()                  { modules.get<DelayModule>().timeMappingChanged(); }
void ZelnEditor::colourDelay (juce::Colour c)               { modules.get<DelayModule>().recolour (c); }
