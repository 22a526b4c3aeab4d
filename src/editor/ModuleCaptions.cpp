/*
 * Turns raw parameter values into captions, colours and lit arrows, and turns a clicked pair of
 * arrows back into looper parameters. The functions keep no state, so equal values give equal
 * looks. Two constant tables hold the menu lengths, and a linear search finds the label. A value
 * without an entry still gets a caption: "?" for notes, the first entry's label for bars.
 */
#include "editor/ModuleCaptions.h"

namespace ModuleCaptions
{
namespace
{
constexpr double switchedOn = 0.5;

struct BarLabel
{
    int sixteenths;
    const char* label;
};

constexpr std::array<BarLabel, 7> barLabels { { { 64, "4" }, { 32, "2" }, { 16, "1" }, { 8, "1/2" }, { 4, "1/4" },
                                                 { 2, "1/8" }, { 1, "1/16" } } };
} // namespace

// The closest entries, 0.16667 and 0.1875, lie about 0.021 apart, more than twice the match
// tolerance, so a value matches at most one.
const std::array<NoteValue, numNoteValues> noteValues { {
    { 0.1875, "1/32d" }, { 0.125, "1/32" }, { 0.08333, "1/32t" },
    { 0.375, "1/16d" },  { 0.25, "1/16" },  { 0.16667, "1/16t" },
    { 0.75, "1/8d" },    { 0.5, "1/8" },    { 0.33333, "1/8t" },
    { 1.5, "1/4d" },     { 1.0, "1/4" },    { 0.66667, "1/4t" },
    { 3.0, "1/2d" },     { 2.0, "1/2" },    { 1.33333, "1/2t" },
    { 6.0, "1/1d" },     { 4.0, "1/1" },    { 2.66667, "1/1t" },
} };

juce::String noteSymbol()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x99\xa9"));
}

NoteSyncLook noteSync (double beats, bool perNote)
{
    NoteSyncLook look;
    if (beats > noteSyncOffBelow)
    {
        look.caption = "?";
        for (const auto& note : noteValues)
            if (std::abs (note.beats - beats) < noteMatchTolerance)
            {
                look.caption = note.label;
                break;
            }
        look.buttonColour = juce::Colour (stepSeqTeal).withAlpha (litAlpha);
        look.speedEnabled = false;
        look.speedAlpha = syncedSpeedAlpha;
        return look;
    }

    look.caption = noteSymbol();
    look.buttonColour = juce::Colour (buttonBox);
    look.speedAlpha = perNote ? perNoteSpeedAlpha : 1.0f;
    return look;
}

StepCountLook stepCount (double value)
{
    // 3.9 gives 3 steps and "*3", 0 gives 1 and "*1"; 16 or more gives 16 and a bare "*".
    const int n = (int) value;
    StepCountLook look;
    look.steps = juce::jlimit (1, maxSteps, n);
    look.caption = n < maxSteps ? "*" + juce::String (look.steps) : juce::String ("*");
    return look;
}

juce::String barLength (double sixteenths)
{
    const int n = (int) sixteenths;
    for (const auto& bar : barLabels)
        if (bar.sixteenths == n)
            return bar.label;
    return barLabels.front().label;
}

LooperArrows looperArrows (double playDirFwd, double pingPong)
{
    return { std::max (playDirFwd, pingPong) > switchedOn, pingPong > switchedOn || playDirFwd <= switchedOn };
}

LooperDirection looperDirection (LooperArrows lit, bool forwardClicked)
{
    // With both arrows lit the clicked one sets the direction and ping-pong is on; with neither
    // lit the result is forward.
    const bool forward = forwardClicked ? (lit.forward || ! lit.backward) : ! lit.backward;
    return { forward, lit.forward && lit.backward };
}
} // namespace ModuleCaptions
