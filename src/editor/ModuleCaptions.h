#pragma once

#include <JuceHeader.h>
#include <array>

// Captions and looks of the step sequencers' and the looper's buttons, worked out from
// their parameter values: pure functions that the wiring and the menus apply.
namespace ModuleCaptions
{
// The step sequencers' button colours.
inline constexpr juce::uint32 buttonBox = 0xFF0A0A1E;
inline constexpr juce::uint32 retrigOn = 0xFF2A6A3E;
inline constexpr juce::uint32 stepSeqTeal = 0xFF44CCCC;
inline constexpr float litAlpha = 0.4f;
inline constexpr float perNoteSpeedAlpha = 0.3f;
inline constexpr float syncedSpeedAlpha = 0.4f;

// A note value of the note-sync menu: its length in beats and its label.
struct NoteValue
{
    double beats;
    const char* label;
};

inline constexpr int numNoteValues = 18;
// In search order: dotted, plain and triplet of each length, shortest first.
extern const std::array<NoteValue, numNoteValues> noteValues;

inline constexpr double noteSyncOffBelow = 0.001;       // beats at or below: note sync is off
inline constexpr double noteMatchTolerance = 0.01;

// The caption of the note-sync button while sync is off.
juce::String noteSymbol();

struct NoteSyncLook
{
    juce::String caption;
    juce::Colour buttonColour;
    bool speedEnabled = true;
    float speedAlpha = 1.0f;
};

// The note-sync button and the Speed knob for a "NoteSyncBeat" value and the per-note switch.
NoteSyncLook noteSync (double beats, bool perNote);

struct StepCountLook
{
    int steps = 16;             // what the step display shows, 1..16
    juce::String caption;
};

inline constexpr int maxSteps = 16;
// The step-count button for a "StepCount" value (the fraction is dropped).
StepCountLook stepCount (double value);

// The bar-length button's caption for "looperBarLength" in sixteenths; "4" for a length not on the menu.
juce::String barLength (double sixteenths);

struct LooperArrows
{
    bool forward = false;
    bool backward = false;
};

// The lit arrows for "looperPlayDirFwd" and "looperPingPong"; ping-pong lights both.
LooperArrows looperArrows (double playDirFwd, double pingPong);

// "looperPlayDirFwd" and "looperPingPong" after a click on the forward or backward arrow has set the lit arrows.
struct LooperDirection
{
    bool forwardParameter = true;
    bool pingPong = false;
};
LooperDirection looperDirection (LooperArrows lit, bool forwardClicked);
} // namespace ModuleCaptions
