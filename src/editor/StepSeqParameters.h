/*
 * Compile-time tables of parameter IDs, one table for each kind of control, indexed by sequencer
 * or track. The same index in the step sequencer tables means the same sequencer, so one index is
 * enough to bind its whole set of controls.
 */
#pragma once

#include <array>

// The parameter IDs of the eight step sequencers and the eight motion-recorder tracks:
// the first step sequencer has the plain names, the others their index after "stepSeq".
// Literals, so that a binding may keep the pointer.
namespace StepSeqParameters
{
// Sizes the motion-recorder tables too. Raising it without adding IDs still compiles and leaves
// null pointers at the end of each table.
inline constexpr int numSequencers = 8;
using Ids = std::array<const char*, numSequencers>;

// Look the ID up instead of building it from the index: index 0 would give "stepSeq0Speed", which
// is not the ID listed here.
inline constexpr Ids speedIds {
    "stepSeqSpeed", "stepSeq1Speed", "stepSeq2Speed", "stepSeq3Speed",
    "stepSeq4Speed", "stepSeq5Speed", "stepSeq6Speed", "stepSeq7Speed"
};
// Entry i must belong to the same sequencer as speedIds[i]; two swapped entries would compile and
// cross the controls of two sequencers.
inline constexpr Ids depthIds {
    "stepSeqDepth", "stepSeq1Depth", "stepSeq2Depth", "stepSeq3Depth",
    "stepSeq4Depth", "stepSeq5Depth", "stepSeq6Depth", "stepSeq7Depth"
};
inline constexpr Ids swingIds {
    "stepSeqSwing", "stepSeq1Swing", "stepSeq2Swing", "stepSeq3Swing",
    "stepSeq4Swing", "stepSeq5Swing", "stepSeq6Swing", "stepSeq7Swing"
};
inline constexpr Ids smoothIds {
    "stepSeqSmooth", "stepSeq1Smooth", "stepSeq2Smooth", "stepSeq3Smooth",
    "stepSeq4Smooth", "stepSeq5Smooth", "stepSeq6Smooth", "stepSeq7Smooth"
};
inline constexpr Ids retrigIds {
    "stepSeqRetrig", "stepSeq1Retrig", "stepSeq2Retrig", "stepSeq3Retrig",
    "stepSeq4Retrig", "stepSeq5Retrig", "stepSeq6Retrig", "stepSeq7Retrig"
};
inline constexpr Ids perNoteIds {
    "stepSeqPerNote", "stepSeq1PerNote", "stepSeq2PerNote", "stepSeq3PerNote",
    "stepSeq4PerNote", "stepSeq5PerNote", "stepSeq6PerNote", "stepSeq7PerNote"
};
// The IDs end in "NoteSyncBeat", longer than the table's own name suggests.
inline constexpr Ids noteSyncIds {
    "stepSeqNoteSyncBeat", "stepSeq1NoteSyncBeat", "stepSeq2NoteSyncBeat", "stepSeq3NoteSyncBeat",
    "stepSeq4NoteSyncBeat", "stepSeq5NoteSyncBeat", "stepSeq6NoteSyncBeat", "stepSeq7NoteSyncBeat"
};
inline constexpr Ids stepCountIds {
    "stepSeqStepCount", "stepSeq1StepCount", "stepSeq2StepCount", "stepSeq3StepCount",
    "stepSeq4StepCount", "stepSeq5StepCount", "stepSeq6StepCount", "stepSeq7StepCount"
};

// Motion-recorder track i.
inline constexpr Ids mrSpeedIds {
    "motionRec0Speed", "motionRec1Speed", "motionRec2Speed", "motionRec3Speed",
    "motionRec4Speed", "motionRec5Speed", "motionRec6Speed", "motionRec7Speed"
};
// Unlike the step sequencers, track 0 carries its digit: "motionRec0Depth" here, but
// "stepSeqDepth" above.
inline constexpr Ids mrDepthIds {
    "motionRec0Depth", "motionRec1Depth", "motionRec2Depth", "motionRec3Depth",
    "motionRec4Depth", "motionRec5Depth", "motionRec6Depth", "motionRec7Depth"
};
} // namespace StepSeqParameters
