/*
 * Holds plain string constants, grouped by the module whose control they explain. Being inline
 * constexpr, each pointer is one object shared by every source file that includes the header, and
 * needs no construction at start-up. Long texts are adjacent literals that the compiler joins
 * without adding anything, so the space before a closing quote is the gap between two words. Some
 * texts state ranges and behaviour that other code decides, so a change there has to be carried
 * over here.
 */
#pragma once

// The help texts that info mode shows for the macro, global magnet, source, step
// sequencer, motion recorder, looper and Settings controls.
namespace ModuleHelp
{
inline constexpr const char* macroKnob =
    "Macro. One knob that drives many magnet parameters at once: assign it with its arrow, then turn it.";
inline constexpr const char* macroArrow =
    "Macro Assign. Click, then click or drag on any knob to let the Macro drive it. Many magnet parameters can "
    "follow the one Macro at once.";
inline constexpr const char* macroFxType =
    "FX Type. Picks the effect applied inside each magnet's radius: Clip, Wavefold, Bitcrush, FM, Ring Mod and more.";
inline constexpr const char* zoomM = "Zoom M. Scales the size and the effect strength of all magnets together.";
inline constexpr const char* absolute =
    "Absolute. Blends between displacement, where the magnets push the waveform, and imprint, where they replace "
    "its shape.";
// For the macros that the editor runs, MagnetMacroStep takes this average over the existing
// magnets' played values; a setting at or below MacroMotion::deadZone gives no pull.
inline constexpr const char* macroMacro =
    "Macro-Macro. Draws the individual magnet-macro values towards their average.";
inline constexpr const char* speedLR = "Speed L/R. Lets every magnet travel horizontally.";
inline constexpr const char* speedDU = "Speed D/U. Lets every magnet travel vertically.";
inline constexpr const char* openLR =
    "Open L/R. Magnets wrap around the left and right edges instead of bouncing off them.";
inline constexpr const char* openDU =
    "Open D/U. Magnets wrap around the top and bottom edges instead of bouncing off them.";
inline constexpr const char* sourceDepth = "Controls the modulation depth of this external MIDI source.";

// While a note value is chosen, ModuleCaptions::noteSync reports this knob as disabled and dimmed;
// in per-note mode without sync it is dimmed but stays enabled.
inline constexpr const char* stepSeqSpeed = "Speed of the step sequencer.";
inline constexpr const char* stepSeqDepth = "Depth of modulation. Negative values invert the modulation.";
inline constexpr const char* stepSeqSwing = "Swing. Introduces longer-shorter steps.";
inline constexpr const char* stepSeqSmooth = "Smooth. Smoothens the transition between sequencer steps.";
inline constexpr const char* stepSeqDisplay = "Sequencer bars. Click or drag to set step values.";
inline constexpr const char* stepSeqArrow =
    "Mod Assign. Click to assign this modulation to a knob. A single right-click on a knob's center will assign it "
    "to the whole knob's range. A click-drag on the outside ring of the selected knob will assign it to a certain "
    "range. You can also click-drag from the center - this will turn the knob and assign the range at the same time "
    "(good for finding the sweet spots).";
inline constexpr const char* stepSeqRetrig =
    "Retrigger. When on, the step sequencer resets to step 1 on every note-on instead of continuing from the "
    "current position.";
// The three escaped bytes form one UTF-8 dash, so the text has to be read as UTF-8, not as ASCII.
// A hex escape takes in every hex digit that follows it: the space ends this one, while a letter
// such as "a" in its place would be swallowed.
inline constexpr const char* stepSeqPerNote =
    "Per Note. Each note-on advances the sequencer by one step. The sequencer does not run on its own \xe2\x80\x94 "
    "it only moves when you play a new note.";
// The note values with their captions are in ModuleCaptions::noteValues, from the 1/32 triplet to
// the dotted 1/1.
inline constexpr const char* stepSeqNoteSync =
    "Time signature. Syncs the step duration to the host BPM. Click to choose a note value (quarter, eighth, "
    "triplet, etc.). Each step plays for the selected duration.";
// The range is the one ModuleCaptions::stepCount clamps to, 1 to maxSteps, so the two have to
// change together.
inline constexpr const char* stepSeqStepCount = "Step count. Choose the number of steps in the sequence (1-16).";

inline constexpr const char* motionRec = "Records magnet movement for playback. Click to start/stop recording.";
inline constexpr const char* motionRecSpeed = "Speed. The playback speed of the recorded motion.";
inline constexpr const char* motionRecDepth = "Depth. The intensity of the playback.";

// The cameras are told apart by position, here and in looperScrub, so both texts depend on how the
// strip is laid out.
inline constexpr const char* looperStrip =
    "Magnet Recorder Strip. Records the movement of the magnets. Press the lower camera to play back the "
    "recording. Press the upper camera to resume recording. You can click-drag the white overlay to adjust start "
    "and end points of the loop. You can scrub the playhead by turning the Scrub knob manually or by assigning a "
    "modulator to it. In this case Scrub will be active until the modulation is undone and either playback or "
    "recording is resumed by pressing one of the cameras. Click-drag down/up to zoom in/out.";
inline constexpr const char* looperCamera = "Resumes recording.";
inline constexpr const char* looperCapture = "Playback recorded loop.";
// Lit together with the backward arrow, this one means ping-pong; see
// ModuleCaptions::looperArrows.
inline constexpr const char* looperForward = "Forward playback direction.";
inline constexpr const char* looperBackward = "Backward playback direction.";
inline constexpr const char* looperRetrig = "Retrigger on note.";
// The button's captions come from barLabels in ModuleCaptions, from "1/16" for 1 sixteenth to "4"
// for 64.
inline constexpr const char* looperBarLength = "Extend the playing section to fit a time signature.";
inline constexpr const char* looperScrub =
    "Scrub the playhead along the recording. Unassign modulation to this knob and press the lower camera to resume "
    "playback, or the upper camera to continue recording.";

inline constexpr const char* settingsModule =
    "Opens the Settings panel for save/load defaults, visual preferences, and synthesizer options.";
} // namespace ModuleHelp
