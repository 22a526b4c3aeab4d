/*
 * Supplies the help paragraphs as compile-time pointers to string literals, which hold no state
 * and live as long as the program. A KnobBinding row can carry one in its help field, and
 * KnobBindings::help turns it into the juce::String stored as a knob's infoText. Adjacent literals
 * are joined with nothing between them, so a piece that continues on the next line ends in a space
 * or a line break. The texts state ranges, gestures and neutral positions in words that nothing
 * ties to the parameters, so a change in a control's behaviour needs a matching edit here.
 */
#pragma once

// The help texts that info mode shows for the oscillator, voice, filter, magnet
// panel, effect, envelope and LFO controls. Strings only, UTF-8: read them through
// juce::CharPointer_UTF8 (see the editor's help() helper). \n is a line break.
namespace HelpTexts
{
// The waveform screen and the main oscillator
inline constexpr const char* waveformScreen =
    "Waveform display. Shows the current oscillator waveform shaped by magnets in real time.\n\n"
    "Click empty space to spawn a new magnet. Drag a magnet's nucleus to move it. Drag a magnet's edge to resize it. "
    "Flick a magnet to give it velocity. Right-click a magnet to delete it.\n\n"
    "Position modulation: When a modulator (LFO/ENV) is armed for assignment, click and drag on a magnet to assign "
    "position modulation. The drag direction sets the modulation axis - horizontal, vertical, or diagonal. The arc on "
    "the magnet slot shows the modulation direction and strength. Position modulation moves the magnet in real time, "
    "creating evolving timbral animation.";
// The three escaped bytes are one UTF-8 dash. A hex escape takes in all hex digits that follow it,
// so the space after the last byte matters: a letter from a to f in its place would be read as
// part of the escape.
inline constexpr const char* shapeSelector =
    "Selects the base waveform shape. Buffer mode uses no predetermined shape \xe2\x80\x94 magnets leave their imprint "
    "on a blank waveform which consolidates over time.";
// The words "Center = no change" return in the global speed and depth texts. They fit only a
// control whose middle value is neutral.
inline constexpr const char* pitch = "Fine-tunes the pitch of the whole synthesizer up or down. Center = no change.";
inline constexpr const char* volume = "Sets the level of the oscillator before the filters and effects.";
// The limits are spelled out here, so they have to follow the octave parameter: -3 to +3 makes
// seven positions, counting 0.
inline constexpr const char* octave =
    "Shifts the pitch up or down by whole octaves (-3 to +3). Click to cycle, or drag vertically.";
// The skip pattern is the one that cycleSkip describes in the pre-filter group, so the two texts
// should keep the same terms.
inline constexpr const char* flipPan =
    "Alternates the stereo position of the signal based on the PreFilter cycle skip pattern.";

// Waveform view and transform
inline constexpr const char* phase = "Rotates the waveform horizontally, shifting where the cycle starts.";
// zoomX and warpX both magnify the middle for positive values. They part on the negative side,
// where zoomX squeezes the whole cycle and warpX enlarges its ends.
inline constexpr const char* zoomX =
    "Zooms into the middle of the waveform horizontally (positive) or squeezes the whole cycle (negative).";
inline constexpr const char* warpX =
    "Horizontal lens. Positive values magnify the middle of the cycle, negative values magnify its ends.";
// centerX and centerY describe shifts of the waveform itself. centerM, among the global magnet
// controls, is about magnet positions instead.
inline constexpr const char* centerX = "Moves the middle of the cycle to the left or to the right.";
inline constexpr const char* centerY = "Moves the zero line of the waveform up or down.";
inline constexpr const char* zoomY = "Zooms the waveform vertically. Positive values magnify small amplitudes.";
inline constexpr const char* straightM =
    "Straightens the waveform between the magnets. Negative values bend it the other way.";
inline constexpr const char* noise = "Adds a noise layer to the waveform. Negative values add it with inverted phase.";
// The switch that goes with zoomY: one scales the height by hand, the other follows the amplitude.
inline constexpr const char* autoZoom =
    "Automatic vertical zoom. When active, the waveform auto-scales to fit the current amplitude, keeping it visible "
    "even at low volumes.";

// Sub oscillator
inline constexpr const char* sub = "Level of the sub oscillator, one octave below the main oscillator.";
// Described as a level of its own, not as a mix between the two subs. Each octave down halves the
// frequency: under a 440 Hz note the first sub plays at 220 Hz and this one at 110 Hz.
inline constexpr const char* subBlend = "Level of the second sub oscillator, two octaves below the main oscillator.";
// One choice for both subs, the one behind sub and the one behind subBlend.
inline constexpr const char* subSource =
    "Chooses what the sub oscillators play: a clean shape at low values, the magnet-shaped waveform at high values.";

// Global speed and depth
inline constexpr const char* lfoSpeed = "Scales the speed of all LFOs. Center = no change.";
// The times are those of envAttack, envDecay and envRelease. envSustain is described as a level,
// so there is no time in it to scale.
inline constexpr const char* envSpeed = "Scales the times of all envelopes. Center = no change.";
inline constexpr const char* magSpeed = "Scales the travel speed of all magnets. Center = no change.";
inline constexpr const char* lfoDepth = "Scales the modulation depth of all LFOs. Center = no change.";
// This is the scale over all envelopes; the Depth knob of a single strip has envDepthKnob.
// lfoSpeed and lfoDepth stand in the same relation to lfoSpeedKnob and lfoDepthKnob. All are plain
// pointers, so a mix-up in a wiring table compiles without complaint.
inline constexpr const char* envDepth = "Scales the modulation depth of all envelopes. Center = no change.";
// Magnets are named here but not in allDepth, because the single controls above include a magnet
// speed and no magnet depth.
inline constexpr const char* allSpeed = "Scales the speed of every modulator and of the magnets at once.";
inline constexpr const char* allDepth = "Scales the depth of every modulator at once.";
inline constexpr const char* all = "Scales speed and depth of every modulator together.";

// Voice layers
inline constexpr const char* pan12 = "Adds a second voice and spreads the pair (1 and 2) across the stereo field.";
inline constexpr const char* pan12Detune = "Detunes voices 1 and 2 against each other.";
// Despite its name, this text is about an added octave voice, at twice the base frequency, and
// splitDetune belongs to it as oct2Detune does to oct2Up. Groups 1 and 2 are the ones set with the
// 1 / 2 sub-buttons that slotOccupied explains.
inline constexpr const char* panSplit = "Adds a voice one octave up. Magnets of group 1 shape it.";
inline constexpr const char* splitDetune = "Detunes the +1 octave voice against the base voice.";
inline constexpr const char* oct2Up = "Adds a voice two octaves up. Magnets of group 2 shape it.";
inline constexpr const char* oct2Detune = "Detunes the +2 octave voice against the base voice.";

// Main filter
inline constexpr const char* filterCutoff =
    "Sets the filter cutoff frequency, from low at the left to fully open at the right. The LP/BP/HP knob chooses "
    "which frequencies around the cutoff pass.";
inline constexpr const char* filterResonance = "Boosts the frequencies around the cutoff.";
inline constexpr const char* filterDrive = "Drives the signal into the filter for a warmer, saturated sound.";
inline constexpr const char* filterMorph = "Morphs the filter from lowpass through bandpass to highpass.";
// At 24 dB per octave, each further octave beyond the cutoff lowers the amplitude to about one
// sixteenth.
inline constexpr const char* filterSlope =
    "Filter slope. Controls the steepness of the filter curve from gentle (low values) to steep 24dB/oct "
    "(high values).";
// The vowels are not listed, since the set can be changed; filterFormant then shifts whichever
// ones are in use.
inline constexpr const char* filterVowel =
    "Blends between vowel formant shapes applied to the filtered signal. The vowel set can be changed in the "
    "Settings panel.";
inline constexpr const char* filterFormant = "Shifts the vowel formants up or down.";
inline constexpr const char* filterDryWet = "Blends between the unfiltered and the filtered signal.";

// Pre-filter
inline constexpr const char* cycleSkip =
    "Cycle Skip. Mutes every Nth cycle of the waveform, creating rhythmic gaps. Positive values zero out skipped "
    "cycles. Negative values play skipped cycles from the start of the waveform instead.";
inline constexpr const char* curvature = "Limits how sharply the waveform may bend, smoothing hard edges.";
// One signed knob picks both the filter type and the frequency. The main filter splits these
// between filterMorph and filterCutoff, so its texts cannot stand in for this one.
inline constexpr const char* preFilterCutoff =
    "Pre-filter cutoff. Negative values apply a lowpass filter, positive values apply a highpass filter.";
inline constexpr const char* preFilterResonance = "Boosts the frequencies around the pre-filter cutoff.";
inline constexpr const char* preFilterDryWet = "Blends between the signal before and after the pre-filter.";

// Envelopes 1 and 2, the same for both strips
inline constexpr const char* envAttack = "Attack time: how long the envelope takes to rise to its peak.";
inline constexpr const char* envDecay = "Decay time: how long the envelope takes to fall from the peak to the sustain level.";
// The only one of the four stages given as a level: it is where the decay ends and, for a note
// held that long, where the release starts.
inline constexpr const char* envSustain = "Sustain level: the level the envelope holds while the note is held.";
inline constexpr const char* envRelease = "Release time: how long the envelope takes to fall to zero after the note ends.";
inline constexpr const char* envDepthKnob =
    "Depth of the envelope's modulation. Negative values turn the envelope upside down.";
// The gestures match those in lfoAssign, but their results differ: an envelope runs one way,
// towards the click or from drag start to drag end, while an LFO swings to both sides. An edit to
// one text therefore cannot simply be copied to the other.
inline constexpr const char* envArrow =
    "Click to enter modulation assignment. Then hover over any knob and assign:\n\n"
    "Left-click in center: Assigns ENV in forward direction (knob moves toward the click position).\n\n"
    "Right-click in center: Assigns ENV in backward direction (inverted).\n\n"
    "Drag on outer ring: ENV starts at the drag start position and ends at the drag end position.\n\n"
    "Drag in center: Set modulation range while actively turning the knob.";

// LFOs 1 and 2, the same for both strips
inline constexpr const char* lfoSpeedKnob = "Speed of the LFO. Overridden while the LFO is synced to a note value.";
inline constexpr const char* lfoDepthKnob =
    "Depth of the LFO's modulation. Negative values invert it. Double-click to reset.";
inline constexpr const char* lfoPhaseKnob = "Shifts the phase of the LFO's waveform.";
inline constexpr const char* lfoExpKnob = "Bends the LFO's waveform towards its peaks (positive) or its center (negative).";
// An example of the shorter side: on a knob that runs from 0 to 1 and stands at 0.7, only 0.3 is
// left above, so the swing covers 0.4 to 1.0. From 0.5 it covers the full range.
inline constexpr const char* lfoAssign =
    "Click to enter modulation assignment. Then hover over any knob and assign:\n\n"
    "Left-click in center: Assigns LFO with maximum range on both sides. Range is limited by the shorter side  - "
    "center the knob first for full range.\n\n"
    "Right-click in center: Same as above but with inverted mapping.\n\n"
    "Drag on outer ring: Draw the modulation range. The knob jumps to the midpoint and the LFO swings along the drawn "
    "portion.\n\n"
    "Drag in center: Set modulation range while actively turning the knob  - useful for finding sweet spots.";

// The selected magnet
inline constexpr const char* magnetForce = "Force of the selected magnet: how strongly it pulls the waveform.";
// The knob depends on the speedLR switch, and magnetDownUp on speedDU. The names in these texts
// have to match the captions the user looks for.
inline constexpr const char* magnetSpeed =
    "Horizontal speed of the selected magnet. Requires Speed L/R to be active.";
inline constexpr const char* magnetDownUp = "Vertical speed of the selected magnet. Requires Speed D/U to be active.";
// An offset, not a speed, although the name looks like the partner of magnetDownUp. The horizontal
// speed is magnetSpeed.
inline constexpr const char* magnetLeftRight = "Horizontal position offset of the selected magnet.";
inline constexpr const char* magnetSize = "Size of the selected magnet: how much of the waveform it reaches.";
inline constexpr const char* magnetPolarity = "Polarity of the selected magnet: pulls the waveform up or down.";
inline constexpr const char* magnetShape = "Shape of the selected magnet's pull, from round to pointed.";
inline constexpr const char* magnetResolution = "Steps the waveform inside the selected magnet's reach.";
inline constexpr const char* magnetPhase = "Shifts the waveform inside the selected magnet's reach.";
inline constexpr const char* magnetUnfold = "Unfolds the waveform inside the selected magnet's reach.";
inline constexpr const char* magnetBend = "Bends the waveform inside the selected magnet's reach.";
inline constexpr const char* magnetDelay = "Delay time of the selected magnet's echo.";
// With a feedback of -0.5 the repetitions are scaled by -0.5, 0.25, -0.125 and so on, which is why
// every other one is inverted.
inline constexpr const char* magnetFeedback =
    "Delay feedback of the selected magnet. Higher values create more repetitions. Negative values invert "
    "alternating taps.";
inline constexpr const char* magnetFx = "Amount of the selected magnet's FX type.";
// The list is open-ended, so a new type does not force an edit, but renaming or removing one of
// the five named types does.
inline constexpr const char* fxType =
    "FX type for the selected magnet. Choose from Clip, Wavefold, Bitcrush, FM, Ring Mod, and more.";
inline constexpr const char* speedLR = "Enables horizontal travel for the selected magnet.";
inline constexpr const char* speedDU = "Enables vertical travel for the selected magnet.";
// Wrapping or bouncing matters once the magnet travels; speedLR and speedDU are the switches that
// enable travel along each axis.
inline constexpr const char* openLR =
    "When active, the selected magnet wraps around the left/right edges instead of bouncing.";
inline constexpr const char* openDU =
    "When active, the selected magnet wraps around the top/bottom edges instead of bouncing.";
// The polarity chosen here also decides how magnets meet in the Action Formula: see
// actionAttraction, actionRepulsion and sameForm.
inline constexpr const char* plusMagnet = "Adds a new magnet with positive (plus) polarity.";
inline constexpr const char* minusMagnet = "Adds a new magnet with negative (minus) polarity.";
// A slot has two texts, this one while it holds a magnet and slotEmpty while it does not, so the
// choice has to follow the slot's content. The copy gesture appears in both, seen from the source
// slot here and from the target there.
inline constexpr const char* slotOccupied =
    "Magnet slot. Click to select this magnet. Double-click to delete it. Shift-click to multi-select. Click-drag on "
    "the Magnet Slot and release the mouse over an empty Magnet Slot to copy the Magnet into a new slot. By "
    "shift-clicking multiple magnets you can adjust their settings collectively.\n\n"
    "Sub-buttons:\n"
    "1 / 2 - Assigns the magnet to the Left (1) or Right (2), or to +1 Oct and +2 Oct, depending on the selected 1/2 "
    "Mode in the settings. Right-click 1 or 2 to change the group colour.\n"
    "A - Anchor. Magnets become mere anchor points for the wave.\n"
    "R - Reverse. Reverses the effect of Macro knobs on the parameter that is turned.\n"
    "M - Mute. Silences this magnet. It stays visible but has no effect on the waveform.\n"
    "P - Park. If P is pressed, the magnet will remain static (parked).";
inline constexpr const char* slotEmpty =
    "Empty Magnet Slot. Click on it to spawn a Magnet, or click-drag a filled Slot to copy it.";

// The magnet macros and the global magnet controls
inline constexpr const char* macroForce = "Force of all magnets.";
// The macro texts give only the name of the quantity; the magnet text of the same name explains
// what it does. The R sub-button in slotOccupied reverses a macro's effect for a single magnet.
inline constexpr const char* macroSize = "Size of all magnets.";
inline constexpr const char* macroPolarity = "Polarity of all magnets.";
inline constexpr const char* macroShape = "Shape of all magnets.";
inline constexpr const char* macroResolution = "Resolution of all magnets.";
inline constexpr const char* macroPhase = "Phase of all magnets.";
inline constexpr const char* macroUnfold = "Unfold of all magnets.";
inline constexpr const char* macroBend = "Bend of all magnets.";
inline constexpr const char* macroFx = "FX amount of all magnets.";
inline constexpr const char* macroDelay = "Delay time of all magnets.";
inline constexpr const char* macroFeedback = "Delay feedback of all magnets.";
inline constexpr const char* macroSpeed = "Horizontal speed of all magnets.";
// The single-magnet counterpart is magnetDownUp, with the two directions named in the other order.
inline constexpr const char* macroUpDown = "Vertical speed of all magnets.";
inline constexpr const char* macroLeftRight = "Horizontal position offset of all magnets.";
// The magnets on screen stay put while the calculation uses shifted positions, so the waveform can
// change without any visible movement. The text says so to explain that difference.
inline constexpr const char* centerM =
    "Pulls all magnets toward the center (positive) or pushes them apart from the center (negative). Affects magnet "
    "positions in the force calculation without moving the visual magnets.";
inline constexpr const char* actionButton =
    "Enables generative mode. Magnets attract, collide, and repel each other based on their proximity and the Action "
    "Formula settings.";
// The text lists what stops and what keeps running, so a new source of magnet motion belongs in
// one of the two lists.
inline constexpr const char* pauseButton =
    "Pauses all magnet motion. Speed, Action, and position modulation stop. The magnets stay where they are and can "
    "be repositioned. The Recorder is not affected and needs to be paused separately.";

// Action Formula: every text starts with the same paragraph
inline constexpr const char* actionIntro =
    "Action Formula needs to have Action enabled (button on top of the magnet Number column) and have magnets of "
    "opposite Polarities. The Magnets can be set in motion by flicking a magnet (drag magnet and release mouse button "
    "while still dragging), or by the Magnets Speed knobs, or by the right amount of Attraction or Repulsion.";
// This and the following texts hold only their own part. actionIntro is a pointer and not a
// literal, so writing the two side by side does not join them; that takes a string at run time.
// The intro ends without a line break, so the joining code has to add the separator.
inline constexpr const char* actionAttraction = "Pulls magnets of opposite polarity towards each other.";
inline constexpr const char* actionRepulsion = "Pushes magnets of the same polarity away from each other.";
inline constexpr const char* actionFriction = "Slows the magnets down as they move.";
// Center means no modulation here, as in waveFollowerDepth. In the global depth texts it means no
// change, which leaves existing modulation at its set strength.
inline constexpr const char* actionDepth =
    "Controls the intensity of the Action Formula's modulation output. Center = no modulation. Positive values "
    "produce positive modulation when forces act, negative values invert the modulation.";
inline constexpr const char* actionSmooth = "Smooths the Action Formula's modulation output.";
// The trigger is tied to the selected magnet, so selecting another one changes which forces drive
// the modulation.
inline constexpr const char* actionArrow =
    "Assign a modulation which will be triggered whenever forces of attraction or repulsion are acting on the magnet "
    "that is currently selected in the magnet number box.";
// A plain switch for slowing the magnets, next to the adjustable actionFriction.
inline constexpr const char* autoDamp =
    "When enabled, automatically dampens magnet speed over time to prevent runaway oscillation. Disable for "
    "free-running magnet motion.";
// With this on, polarity no longer separates the cases that actionAttraction and actionRepulsion
// describe.
inline constexpr const char* sameForm = "When enabled, magnets of the same polarity attract and collide like opposite ones.";

// Freeze, shown by the button's own click handler
inline constexpr const char* freezeTitle = "Freeze";
// Only the body: the heading is freezeTitle, as KnobController::showHelp takes title and text
// separately. Four bars of 4/4 at 120 BPM are 16 beats of half a second, so 8 seconds of audio.
inline constexpr const char* freeze =
    "Freeze captures the audio for 4 bars, or adapts to the DAW's loop length if the loop function is on. This "
    "recording is always running in the background and can be triggered by pressing Freeze, either to capture a "
    "certain sound or to lower CPU consumption.";

// Wave followers, the same for all three
inline constexpr const char* waveFollowerDepth =
    "Controls the intensity and direction of the Wave Follower's modulation output. Center = no modulation. Positive "
    "values produce modulation that follows the waveform length, negative values invert it.";
// Smoothing trades speed of response for steadiness; waveFollowerDot shows its effect through the
// brighter dot.
inline constexpr const char* waveFollowerSmooth =
    "Controls how smooth the Wave Follower's output is. At zero the output is raw and unsmoothed. Higher values "
    "apply more smoothing, softening rapid changes in the measured waveform length.";
// The measurement and its 2 second settling time are described again in waveFollowerArrow, so both
// texts have to change together.
inline constexpr const char* waveFollowerDot =
    "Measures the total length of the Waveform across time and settles in the middle after a period of 2 seconds of "
    "unchanged length. The brighter dot accounts for smoothing. Click to enter modulation assignment.";
inline constexpr const char* waveFollowerArrow =
    "Assign modulation from this Wave Follower to any knob. The Wave Follower measures the total length of the "
    "Waveform across time and settles in the middle after a period of 2 seconds of unchanged length.";
} // namespace HelpTexts
