/*
 * Connects the looper strip and its buttons to the processor's recording and to the host
 * parameters. Clicks enter through the ZelnEditor functions at the end, update the strip and the
 * parameters, and where the block loop must act, send it a request built from both, so these have
 * to be current first. The timer tick feeds the strip with magnet frames, the sample ring and the
 * playhead, and settles whether the hand or the host moved the loop. Loop points are fractions of
 * the recording, from 0 to 1.
 */
#include "editor/modules/LooperModule.h"

#include "editor/ModuleCaptions.h"
#include "editor/ModuleDisplays.h"
#include "editor/ModuleHelpTexts.h"
#include "editor/ParameterWrites.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

#include <array>

// The strip reads the processor's sample ring and magnets through the raw pointers set in
// refreshStrip, so both sides must agree on the sizes.
static_assert (MagnetLooper::LoopStrip::bufferCapacity == ZelnProcessor::looperCapacity);
static_assert (MagnetLooper::LoopStrip::numMagnets == ZelnProcessor::numMagnets);

namespace
{
constexpr const char* looperLogChannel = "looper";
// Bar lengths count in sixteenths, 16 to a bar, so a length divided by 64 is its share of the
// strip: one bar is 0.25.
constexpr int stripSixteenths = 64;               // the strip's four bars
constexpr int scrubPalette = 0;
constexpr float shortestLoop = 0.001f;            // a loop at most this long is no loop
constexpr float movedPillTolerance = 0.01f;
constexpr float looperViewCentre = 0.5f;          // the middle of the recording
constexpr int regionLogEvery = 30;

// Shared by every editor, so two open editors still log one line per 30 region ticks.
std::atomic<int> regionLogCounter { 0 };

// The sixteenths are what looperBarLength stores. The label is for the menu only; the button's
// caption comes from ModuleCaptions::barLength.
struct BarLength
{
    int sixteenths;
    const char* label;
};
// The order is the menu's order, and a row's menu id is its index plus 1. Reordering or adding
// rows changes what barLengthChosen receives, but both sides read this table and stay in step.
constexpr std::array<BarLength, 7> barLengthRows { { { 64, "4 bars" }, { 32, "2 bars" }, { 16, "1 bar" }, { 8, "1/2" },
                                                     { 4, "1/4" }, { 2, "1/8" }, { 1, "1/16" } } };

// With both points at 0 the length is 0, which is not above shortestLoop, so the sync functions
// read it as no loop.
constexpr ParameterReset looperResets[] { { "looperLoopStart", 0.0f }, { "looperLoopEnd", 0.0f } };
} // namespace

LooperModule::LooperModule (ZelnEditor& owner) : RackModule (owner, kindCode)
{
    moduleKnobs.push_back ({ &scrub, "looperScrub", "looperScrub" });
}

void LooperModule::wire()
{
    auto& forward = looper.ctrlButtons[MagnetLooper::forwardButton];
    auto& backward = looper.ctrlButtons[MagnetLooper::backwardButton];
    auto& retrig = looper.ctrlButtons[MagnetLooper::retrigButton];
    auto& barLength = looper.ctrlButtons[MagnetLooper::barLengthButton];

    for (auto* c : std::initializer_list<juce::Component*> { &looper.strip, &looper.cameraButton, &looper.capRecButton,
                                                             &forward, &backward, &retrig, &barLength })
        editor.grid.addChildComponent (c);

    // A reopened editor shows the part of the recording the last one showed.
    looper.strip.zoom = editor.processor.looperStripZoom;
    looper.strip.viewCentre = editor.processor.looperStripZoomCenter;

    looper.strip.infoText = ModuleHelp::looperStrip;
    looper.cameraButton.infoText = ModuleHelp::looperCamera;
    looper.capRecButton.infoText = ModuleHelp::looperCapture;
    forward.infoText = ModuleHelp::looperForward;
    backward.infoText = ModuleHelp::looperBackward;
    retrig.infoText = ModuleHelp::looperRetrig;
    barLength.infoText = ModuleHelp::looperBarLength;

    looper.cameraButton.onClick = [this] { editor.looperResumeRecording(); };
    looper.capRecButton.onClick = [this] { editor.looperCapture(); };
    forward.onClick = [this] { editor.looperForward(); };
    backward.onClick = [this] { editor.looperBackward(); };
    retrig.onClick = [this] { editor.looperToggleRetrig(); };

    // A click opens the menu and leaves no lit state behind; the button shows its value as text.
    barLength.setClickingTogglesState (false);
    barLength.onClick = [this] { editor.showLooperBarMenu(); };

    editor.bindKnobToParameter (scrub, "looperScrub", scrubPalette);
    scrub.infoText = ModuleHelp::looperScrub;
    scrub.setVisible (false);

    // A new editor's buttons know nothing of the current settings, so they take them from the
    // parameters before they are first shown.
    syncButtons();
}

ModuleParts LooperModule::parts (int)
{
    using Fit = EditorLayout::Fit;
    // The module is eight cells wide: the strip fills cells 0 to 4, the two cameras share cell 5
    // as halves, Scrub has cell 6, and the four small buttons quarter cell 7.
    ModuleParts m;
    m.add (&looper.strip, 0, 5);
    m.add (&looper.cameraButton, 5, 1, Fit::upperHalf);
    m.add (&looper.capRecButton, 5, 1, Fit::lowerHalf);
    m.add (&scrub, 6);
    m.add (&looper.ctrlButtons[MagnetLooper::forwardButton], 7, 1, Fit::topLeft);
    m.add (&looper.ctrlButtons[MagnetLooper::backwardButton], 7, 1, Fit::topRight);
    m.add (&looper.ctrlButtons[MagnetLooper::retrigButton], 7, 1, Fit::bottomLeft);
    m.add (&looper.ctrlButtons[MagnetLooper::barLengthButton], 7, 1, Fit::bottomRight);
    return m;
}

void LooperModule::spawned (int)
{
    // A loop that is already playing is left alone, since new recording would run into the
    // material it plays.
    if (! editor.processor.looperPlaying.load())
        editor.processor.looperRecording = true;
}

void LooperModule::despawned (int instance)
{
    writeResets (looperResets, instance);
    // No control is left to stop a loop, nor a recording that a later save would carry.
    editor.processor.forgetLooper();

    // Else the next tick after a respawn writes the old region back into the loop points.
    auto& strip = looper.strip;
    strip.region = {};
    strip.recording = strip.playing = false;
    strip.pillMoved = false;
    // With -1 here and no active region, syncRegionToHost returns before it touches the
    // parameters.
    strip.playheadRegion = -1;
    strip.playheadPosition = strip.playheadLength = 0;
    strip.zoom = MagnetLooper::LoopStrip::minZoom;
    strip.viewCentre = looperViewCentre;
    strip.dirty = true;
    strip.repaint();
    // wire() and syncView() read the view from the processor, so its copy is reset at once and
    // does not wait for the next tick.
    editor.processor.looperStripZoom = MagnetLooper::LoopStrip::minZoom;
    editor.processor.looperStripZoomCenter = looperViewCentre;
}

std::vector<juce::Component*> LooperModule::helpFromClick()
{
    std::vector<juce::Component*> list { &looper.cameraButton, &looper.capRecButton };
    for (auto& button : looper.ctrlButtons)
        list.push_back (&button);
    return list;
}

void LooperModule::magnetCreated()
{
    auto& processor = editor.processor;
    // Only an idle recorder starts here. While a loop plays or a recording runs, another magnet
    // changes nothing.
    if (editor.rack.isSpawned (kindCode) && ! processor.looperPlaying.load() && ! processor.looperRecording.load())
    {
        looper.strip.recording = true;
        looper.cameraButton.repaint();
        processor.looperRecording = true;
    }
}

//==============================================================================
void LooperModule::requestChange (uint32_t bits)
{
    // The request is a snapshot: region from the strip, length and direction from the parameters.
    // Callers therefore write looperPlayDirFwd and set the region before they call. A stored
    // length of 0 or less is sent as 64, the full strip, and the direction as 1 or -1.
    const auto& region = looper.strip.region;
    auto& processor = editor.processor;
    const int bars = (int) ParameterWrites::raw (processor.apvts, "looperBarLength");
    const bool forward = ParameterWrites::isOn (processor.apvts, "looperPlayDirFwd");
    processor.requestLooper (bits, { region.start, region.end, bars > 0 ? bars : stripSixteenths, forward ? 1 : -1 });
}

void LooperModule::resumeRecording()
{
    auto& processor = editor.processor;
    looper.strip.resumeRecording();
    processor.looperRecording = true;
    // With this cleared and playback off, the next capture() starts a new loop; left set, that
    // click would be taken as an overdub.
    processor.looperCaptured = false;
    ParameterWrites::onOff (processor.apvts, "looperPlaying", false);
    // The loop no longer moves the magnets, so every one is released, including those that do not
    // exist at the moment.
    for (auto& magnet : processor.magnets)
        magnet.drivenByLooper = false;
    looper.strip.repaint();
}

void LooperModule::capture()
{
    auto& processor = editor.processor;
    if (DebugLog::wants (looperLogChannel))
        DebugLog::log (looperLogChannel, "BLUE_CAMERA clicked");
    // A single sample cannot form a loop, so the click does nothing until at least two are
    // recorded.
    if (processor.looperSamplesRecorded() <= 1)
        return;

    // Once something is captured, playing or not, the same button commits an overdub. The region,
    // the direction and the play state stay as they are.
    const bool playing = ParameterWrites::isOn (processor.apvts, "looperPlaying");
    if (playing || processor.looperCaptured.load())
    {
        if (DebugLog::wants (looperLogChannel))
            DebugLog::log (looperLogChannel, juce::String::fromUTF8 ("BLUE_CAMERA \xe2\x86\x92 COMMIT overdub (pill stays)"));
        requestChange (ZelnProcessor::looperRequestOverdub);
        return;
    }

    auto& strip = looper.strip;
    const int bars = (int) ParameterWrites::raw (processor.apvts, "looperBarLength");
    // This sets the strip's region, which the two loop point writes and the request below then
    // read.
    strip.startPlayback (bars);

    // Both arrows lit mean ping-pong. The buttons are read here and written to the parameters
    // ahead of the request, because requestChange takes the direction from the parameters.
    const bool forward = looper.ctrlButtons[MagnetLooper::forwardButton].getToggleState();
    const bool backward = looper.ctrlButtons[MagnetLooper::backwardButton].getToggleState();
    ParameterWrites::plain (processor.apvts, "looperLoopStart", strip.region.start);
    ParameterWrites::plain (processor.apvts, "looperLoopEnd", strip.region.end);
    ParameterWrites::onOff (processor.apvts, "looperPlayDirFwd", forward);
    ParameterWrites::onOff (processor.apvts, "looperPingPong", forward && backward);
    // The capture is on its way before playback is switched on, so no block plays an uncaptured ring.
    requestChange (ZelnProcessor::looperRequestCapture);
    ParameterWrites::onOff (processor.apvts, "looperPlaying", true);
    strip.repaint();
}

void LooperModule::playForward()
{
    // The parameters go first, since requestChange reads the direction back from them.
    writeDirection (true);
    requestChange (ZelnProcessor::looperRequestDirection);
}

void LooperModule::playBackward()
{
    writeDirection (false);
    requestChange (ZelnProcessor::looperRequestDirection);
}

// The block loop takes the playback direction from the parameters.
void LooperModule::writeDirection (bool forwardClicked)
{
    // The lit arrows alone do not tell which one was clicked, so that is passed along. Both
    // parameters are written on each click, which keeps direction and ping-pong from one and the
    // same decision.
    const ModuleCaptions::LooperArrows lit { looper.ctrlButtons[MagnetLooper::forwardButton].getToggleState(),
                                             looper.ctrlButtons[MagnetLooper::backwardButton].getToggleState() };
    const auto direction = ModuleCaptions::looperDirection (lit, forwardClicked);
    ParameterWrites::onOff (editor.processor.apvts, "looperPlayDirFwd", direction.forwardParameter);
    ParameterWrites::onOff (editor.processor.apvts, "looperPingPong", direction.pingPong);
}

void LooperModule::toggleRetrig()
{
    // The button's lit state is copied rather than the parameter inverted, so the two agree after
    // the click even if they differed before.
    ParameterWrites::onOff (editor.processor.apvts, "looperNoteRetrig",
                            looper.ctrlButtons[MagnetLooper::retrigButton].getToggleState());
}

void LooperModule::showBarMenu()
{
    // The tick mark goes to the row whose sixteenths equal the stored value; a value that is in no
    // row leaves the menu without one.
    const int current = (int) ParameterWrites::raw (editor.processor.apvts, "looperBarLength");
    juce::PopupMenu menu;
    for (size_t i = 0; i < barLengthRows.size(); ++i)
        menu.addItem ((int) i + 1, barLengthRows[i].label, true, barLengthRows[i].sixteenths == current);
    showOwnedMenu (std::move (menu), editor, looper.ctrlButtons[MagnetLooper::barLengthButton], barLengthMenu,
                   &ZelnEditor::looperBarLengthChosen);
}

void LooperModule::barLengthChosen (int result)
{
    // JUCE reports 0 for a menu closed without a choice, so ids start at 1. Result 4, for example,
    // is row 3: 8 sixteenths, "1/2".
    if (result < 1 || result > (int) barLengthRows.size())
        return;

    auto& apvts = editor.processor.apvts;
    const int length = barLengthRows[(size_t) result - 1].sixteenths;
    ParameterWrites::plain (apvts, "looperBarLength", (float) length);
    auto& button = looper.ctrlButtons[MagnetLooper::barLengthButton];
    button.setButtonText (ModuleCaptions::barLength (length));
    button.repaint();

    auto& strip = looper.strip;
    if (DebugLog::wants (looperLogChannel))
        DebugLog::log (looperLogChannel, "NOTE_BTN next=" + juce::String (length) + " frozen=" + juce::String ((int) strip.playing)
                                       + " loopIdx=" + juce::String (strip.playheadRegion)
                                       + " pillMoved=" + juce::String ((int) strip.pillMoved));

    // The loop points are written only when the strip reports that it refitted its region;
    // otherwise the new length just waits in looperBarLength for the next capture.
    if (strip.fitToBarLength (length))
    {
        ParameterWrites::plain (apvts, "looperLoopStart", strip.region.start);
        ParameterWrites::plain (apvts, "looperLoopEnd", strip.region.end);
    }
}

//==============================================================================
void LooperModule::syncFromParameters()
{
    // The order matters for the region: syncPlayState leaves an old one standing when the
    // parameters hold no loop, and syncView, coming last, clears it.
    syncPlayState();
    syncButtons();
    syncView();
}

void LooperModule::syncButtons()
{
    auto& apvts = editor.processor.apvts;
    auto raw = [&apvts] (const char* id) -> double
    {
        // A missing parameter reads as 0 instead of being dereferenced.
        const auto* value = apvts.getRawParameterValue (id);
        return value != nullptr ? (double) value->load() : 0.0;
    };

    looper.ctrlButtons[MagnetLooper::retrigButton].setToggleState (ParameterWrites::isOn (apvts, "looperNoteRetrig"),
                                                                    juce::dontSendNotification);
    const auto arrows = ModuleCaptions::looperArrows (raw ("looperPlayDirFwd"), raw ("looperPingPong"));
    // Set without notification, because these states come from the parameters and a click handler
    // would write them straight back to the host.
    looper.ctrlButtons[MagnetLooper::forwardButton].setToggleState (arrows.forward, juce::dontSendNotification);
    looper.ctrlButtons[MagnetLooper::backwardButton].setToggleState (arrows.backward, juce::dontSendNotification);
    looper.ctrlButtons[MagnetLooper::barLengthButton].setButtonText (ModuleCaptions::barLength (raw ("looperBarLength")));
}

// The buttons are shown afresh once they no longer show their parameters. Arrows with neither
// lit play forwards, as the forward arrow alone does: the user's own state, left as it is.
void LooperModule::followHostChanges()
{
    auto& apvts = editor.processor.apvts;
    const auto& buttons = looper.ctrlButtons;
    const bool forward = buttons[MagnetLooper::forwardButton].getToggleState();
    const bool backward = buttons[MagnetLooper::backwardButton].getToggleState();
    // Two lit arrows show ping-pong and say nothing about direction, so the direction is compared
    // only outside it. With just the forward arrow lit, a host that turns looperPlayDirFwd off
    // gives true against false, and the buttons are reloaded.
    const bool pingPong = forward && backward;
    if (buttons[MagnetLooper::retrigButton].getToggleState() != ParameterWrites::isOn (apvts, "looperNoteRetrig")
        || pingPong != ParameterWrites::isOn (apvts, "looperPingPong")
        || (! pingPong && (forward || ! backward) != ParameterWrites::isOn (apvts, "looperPlayDirFwd"))
        || buttons[MagnetLooper::barLengthButton].getButtonText()
               != ModuleCaptions::barLength (ParameterWrites::raw (apvts, "looperBarLength")))
        syncButtons();
}

void LooperModule::syncPlayState()
{
    auto& processor = editor.processor;
    auto& apvts = processor.apvts;
    auto& strip = looper.strip;
    // The parameters, not the block loop's copies, which the audio thread is writing.
    const float start = ParameterWrites::raw (apvts, "looperLoopStart");
    const float end = ParameterWrites::raw (apvts, "looperLoopEnd");

    if (end - start > shortestLoop)
        strip.region = { start, end, true };

    if (ParameterWrites::isOn (apvts, "looperPlaying"))
    {
        strip.recording = false;
        strip.playing = true;
        if (strip.region.active)
        {
            // The tick's scale: it moves the playhead by the processor's play progress.
            strip.playheadPosition = 0;
            strip.playheadLength = ModuleDisplays::playheadScale;
            strip.playheadRegion = 0;
        }
        // An unmoved loop ends at 1 and starts its own length before that. For 16 sixteenths the
        // start is 1 - 16/64 = 0.75: a stored 0.75 counts as unmoved, while 0.5 is 0.25 away,
        // beyond the tolerance of 0.01, and marks the pill as moved. The lower limit of 1 keeps a
        // stored 0 from giving an empty loop.
        const int bar = std::max (1, (int) ParameterWrites::raw (apvts, "looperBarLength"));
        if (std::abs (start - (1.0f - (float) bar / (float) stripSixteenths)) > movedPillTolerance)
            strip.pillMoved = true;
        for (auto& magnet : processor.magnets)
            if (magnet.exists.load())
                magnet.drivenByLooper = true;
    }
    else
    {
        strip.playing = false;
        // Without playback a spawned recorder is recording. An unspawned one shows neither state,
        // and the processor's flag is left as it is.
        strip.recording = editor.rack.isSpawned (kindCode);
        if (strip.recording)
            processor.looperRecording = true;
    }
    strip.repaint();
}

void LooperModule::syncView()
{
    auto& strip = looper.strip;
    // The tick copies the strip's view to the processor, so a restored view must reach the strip
    // here or the next tick would overwrite it with the old one.
    strip.zoom = editor.processor.looperStripZoom;
    strip.viewCentre = editor.processor.looperStripZoomCenter;

    const float start = ParameterWrites::raw (editor.processor.apvts, "looperLoopStart");
    const float end = ParameterWrites::raw (editor.processor.apvts, "looperLoopEnd");
    // Cleared first so that no earlier region survives. Points 0.75 and 1 make it active again
    // with index 0; points 0 and 0 leave it inactive with index -1.
    strip.region = { 0.0f, 0.0f, false };
    if (end - start > shortestLoop)
    {
        strip.region = { start, end, true };
        strip.playheadRegion = 0;
    }
    else
    {
        strip.playheadRegion = -1;
    }
    strip.dirty = true;
}

//==============================================================================
void LooperModule::tick (bool)
{
    // The view is saved on every tick, spawned or not; only the drawing work below depends on the
    // module being in the rack.
    editor.processor.looperStripZoom = looper.strip.zoom;
    editor.processor.looperStripZoomCenter = looper.strip.viewCentre;
    if (editor.rack.isSpawned (kindCode))
        refreshStrip();
}

void LooperModule::refreshStrip()
{
    auto& processor = editor.processor;
    auto& strip = looper.strip;
    // Worked out anew on each tick because the host can change tempo at any time: the 16 beats of
    // four bars last 8 seconds at 120 BPM but 16 seconds at 60.
    const auto spans = ModuleDisplays::looperSpans (processor.hostBpm.load(), processor.getSampleRate(), ZelnEditor::tickHz);
    strip.framesPerFourBars = spans.frames;
    strip.samplesPerFourBars = spans.samples;

    if (strip.recording)
    {
        // One frame per tick records each magnet's position, polarity and existence. The slot at
        // historyHead is filled before the head moves on, so the head names the next slot to
        // write.
        auto& frame = strip.history[(size_t) strip.historyHead];
        for (size_t k = 0; k < frame.size(); ++k)
        {
            const auto& magnet = processor.magnets[k];
            frame[k] = { magnet.x.load(), magnet.y.load(), magnet.polarity.load(), magnet.exists.load() };
        }
        const auto ring = ModuleDisplays::afterOneFrame ({ strip.historyHead, strip.frameCount });
        strip.historyHead = ring.writeIndex;
        strip.frameCount = ring.count;
        strip.dirty = true;
    }

    // While recording the ring's newest sample is at the live write head; a capture froze it.
    const int writeHead = processor.looperWriteHead();
    // The strip borrows these arrays from the processor and owns none of them. The sample count
    // and head are refreshed on each tick because recording moves them.
    strip.source = { processor.looperY.data(), processor.magnets.data(), processor.looperMagRec.data(),
                     processor.looperSamplesRecorded(),
                     processor.looperRecording.load() ? writeHead : processor.looperFrozenWriteHead.load() };
    if (strip.playing)
        strip.dirty = true;

    syncRegionToHost();

    if (processor.looperPlaying.load())
    {
        const int playhead = ModuleDisplays::playheadOf (processor.looperProgress.load());
        strip.playheadLength = ModuleDisplays::playheadScale;
        // A moved playhead repaints and leaves; an unmoved one falls through, so a strip marked
        // dirty for another reason is still redrawn.
        if (playhead != strip.playheadPosition)
        {
            strip.playheadPosition = playhead;
            strip.repaint();
            return;
        }
    }
    if (strip.recording || strip.dirty)
        strip.repaint();
}

void LooperModule::syncRegionToHost()
{
    const auto& strip = looper.strip;
    // With no loop on the strip there is nothing to send, and sentRegion stays as it was.
    if (strip.playheadRegion < 0 && ! strip.region.active)
        return;

    auto& processor = editor.processor;
    auto& apvts = processor.apvts;
    // The counter advances on each pass, whether or not the channel is on. fetch_add returns the
    // value before the addition, so passes 0, 30, 60 and so on may log.
    if (regionLogCounter.fetch_add (1) % regionLogEvery == 0 && DebugLog::wants (looperLogChannel))
    {
        auto number = [] (float v) { return juce::String (v, 3); };
        DebugLog::log (looperLogChannel, "TIMER_SYNC pillStart=" + number (strip.region.start) + " pillEnd=" + number (strip.region.end)
                                     + " apvtsStart=" + number (ParameterWrites::raw (apvts, "looperLoopStart"))
                                     + " apvtsEnd=" + number (ParameterWrites::raw (apvts, "looperLoopEnd"))
                                     + " atomStart=" + number (processor.looperLoopStart.load())
                                     + " atomEnd=" + number (processor.looperLoopEnd.load()));
    }
    // The strip holds one region, so index 0 and "shown" both name it. Only a region the hand
    // moved is written: the tick runs 30 times a second and the host counts each write as an edit.
    // Otherwise the strip shows where the host put the loop.
    auto& region = looper.strip.region;
    // A difference from sentRegion means the strip changed since the last tick, and the strip
    // wins. Say sentRegion is 0.75 to 1: a drag to 0.5 to 0.75 is written out, whereas an
    // untouched strip with 0.5 and 0.75 in the parameters adopts them. If both changed between two
    // ticks, the strip's region is the one kept.
    if (region.start != sentRegion.start || region.end != sentRegion.end)
    {
        ParameterWrites::plainIfMoved (apvts, "looperLoopStart", region.start);
        ParameterWrites::plainIfMoved (apvts, "looperLoopEnd", region.end);
    }
    else if (const float start = ParameterWrites::raw (apvts, "looperLoopStart"), end = ParameterWrites::raw (apvts, "looperLoopEnd");
             (start != region.start || end != region.end) && end - start > shortestLoop)
    {
        region = { start, end, true };
        looper.strip.repaint();
    }
    // Recorded after either branch. Without it, a region taken from the host would look like a
    // hand move on the next tick and be written back.
    sentRegion = region;
}

//==============================================================================
void ZelnEditor::looperResumeRecording()       { modules.get<LooperModule>().resumeRecording(); }
void ZelnEditor::looperCapture()               { modules.get<LooperModule>().capture(); }
void ZelnEditor::looperForward()               { modules.get<LooperModule>().playForward(); }
void ZelnEditor::looperBackward()              { modules.get<LooperModule>().playBackward(); }
void ZelnEditor::looperToggleRetrig()          { modules.get<LooperModule>().toggleRetrig(); }
void ZelnEditor::showLooperBarMenu()           { modules.get<LooperModule>().showBarMenu(); }
// The menu calls back through a ZelnEditor member pointer, handed over in showBarMenu, so the
// result passes through the editor to reach the module.
void ZelnEditor::looperBarLengthChosen (int r) { modules.get<LooperModule>().barLengthChosen (r); }
