/*
 * Turns clicks on the looper module into parameter writes, strip changes and requests to the
 * processor. The strip holds the loop region on the editor's side, and the parameters hold the bar
 * length, direction and play switch. requestLooperChange gathers a request's values from both, so
 * a handler must update them before it calls it.
 */
#include "editor/PluginEditor.h"
#include "controls/OwnedMenu.h"
#include "editor/ModuleCaptions.h"
#include "editor/ParameterWrites.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

#include <array>

// The looper module's callbacks: the cameras, the direction arrows and the bar-length menu.
// What the audio thread owns (write head, speeds, host position) goes to it as a request.

static_assert (MagnetLooper::LoopStrip::bufferCapacity == ZelnProcessor::looperCapacity);
// The strip and the processor each declare these sizes, so the build stops if one is changed
// without the other.
static_assert (MagnetLooper::LoopStrip::numMagnets == ZelnProcessor::numMagnets);

namespace
{
constexpr const char* looperLogChannel = "looper";
// Equals the longest entry of the bar menu, four bars of 16 sixteenths.
constexpr int stripSixteenths = 64;

struct BarLength
{
    int sixteenths;
    const char* label;
};
// The place in this table decides the menu's item number, so showing and choosing both follow it.
constexpr std::array<BarLength, 7> barMenu { { { 64, "4 bars" }, { 32, "2 bars" }, { 16, "1 bar" }, { 8, "1/2" },
                                               { 4, "1/4" }, { 2, "1/8" }, { 1, "1/16" } } };
} // namespace

// Sends the request bits with a snapshot of the region, length and direction. A bar length of 0 or
// less is sent as the full 64 sixteenths.
void ZelnEditor::requestLooperChange (uint32_t bits)
{
    const auto& region = looper.strip.region;
    const int bars = (int) ParameterWrites::raw (processor.apvts, "looperBarLength");
    const bool forward = ParameterWrites::isOn (processor.apvts, "looperPlayDirFwd");
    processor.requestLooper (bits, { region.start, region.end, bars > 0 ? bars : stripSixteenths, forward ? 1 : -1 });
}

void ZelnEditor::looperResumeRecording()
{
    looper.strip.resumeRecording();
    processor.looperRecording = true;
    processor.looperCaptured = false;
    ParameterWrites::onOff (processor.apvts, "looperPlaying", false);
    // Releases the magnets from the looper, as playback has just been switched off.
    for (auto& magnet : processor.magnets)
        magnet.drivenByLooper = false;
    looper.strip.repaint();
}

void ZelnEditor::looperCapture()
{
    if (DebugLog::wants (looperLogChannel))
        DebugLog::log (looperLogChannel, "BLUE_CAMERA clicked");
    // With one sample or none there is no loop to capture, so the click does nothing.
    if (processor.looperSamplesRecorded() <= 1)
        return;

    const bool playing = ParameterWrites::isOn (processor.apvts, "looperPlaying");
    // If a loop is already playing or captured, the click commits an overdub and leaves region and
    // direction as they are.
    if (playing || processor.looperCaptured.load())
    {
        if (DebugLog::wants (looperLogChannel))
            DebugLog::log (looperLogChannel, juce::String::fromUTF8 ("BLUE_CAMERA \xe2\x86\x92 COMMIT overdub (pill stays)"));
        requestLooperChange (ZelnProcessor::looperRequestOverdub);
        return;
    }

    auto& strip = looper.strip;
    const int bars = (int) ParameterWrites::raw (processor.apvts, "looperBarLength");
    // This must come before the region is read below, so that the stored start and end belong to
    // the new playback.
    strip.startPlayback (bars);

    const bool forward = looper.ctrlButtons[MagnetLooper::forwardButton].getToggleState();
    const bool backward = looper.ctrlButtons[MagnetLooper::backwardButton].getToggleState();
    ParameterWrites::plain (processor.apvts, "looperLoopStart", strip.region.start);
    ParameterWrites::plain (processor.apvts, "looperLoopEnd", strip.region.end);
    ParameterWrites::onOff (processor.apvts, "looperPlayDirFwd", forward);
    // Both arrows lit means ping-pong, with forward as the direction sent in the request.
    ParameterWrites::onOff (processor.apvts, "looperPingPong", forward && backward);
    // The capture is on its way before playback is switched on, so no block plays an uncaptured ring.
    requestLooperChange (ZelnProcessor::looperRequestCapture);
    ParameterWrites::onOff (processor.apvts, "looperPlaying", true);
    strip.repaint();
}

void ZelnEditor::looperForward()
{
    // The direction is written first because the request reads it back from the parameter.
    writeLooperDirection (true);
    requestLooperChange (ZelnProcessor::looperRequestDirection);
}

void ZelnEditor::looperBackward()
{
    writeLooperDirection (false);
    requestLooperChange (ZelnProcessor::looperRequestDirection);
}

void ZelnEditor::showLooperBarMenu()
{
    const int current = (int) ParameterWrites::raw (processor.apvts, "looperBarLength");
    juce::PopupMenu menu;
    // Item numbers start at 1, since JUCE reports 0 for a menu closed without a choice.
    for (size_t i = 0; i < barMenu.size(); ++i)
        menu.addItem ((int) i + 1, barMenu[i].label, true, barMenu[i].sixteenths == current);
    showOwnedMenu (std::move (menu), *this, looper.ctrlButtons[MagnetLooper::barLengthButton],
                   looperBarMenu, &ZelnEditor::looperBarLengthChosen);
}

void ZelnEditor::looperBarLengthChosen (int result)
{
    if (result < 1 || result > (int) barMenu.size())
        return;

    // Undoes the offset of the item numbers: result 3 reads entry 2, which is 16 sixteenths or one
    // bar.
    const int length = barMenu[(size_t) result - 1].sixteenths;
    ParameterWrites::plain (processor.apvts, "looperBarLength", (float) length);
    auto& button = looper.ctrlButtons[MagnetLooper::barLengthButton];
    button.setButtonText (ModuleCaptions::barLength (length));
    button.repaint();

    auto& strip = looper.strip;
    if (DebugLog::wants (looperLogChannel))
        DebugLog::log (looperLogChannel, "NOTE_BTN next=" + juce::String (length) + " frozen=" + juce::String ((int) strip.playing)
                                       + " loopIdx=" + juce::String (strip.playheadRegion)
                                       + " pillMoved=" + juce::String ((int) strip.pillMoved));

    // The loop parameters are rewritten only if the strip reports a fit; otherwise they keep their
    // values.
    if (strip.fitToBarLength (length))
    {
        ParameterWrites::plain (processor.apvts, "looperLoopStart", strip.region.start);
        ParameterWrites::plain (processor.apvts, "looperLoopEnd", strip.region.end);
    }
}
