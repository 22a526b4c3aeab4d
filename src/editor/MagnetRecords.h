#pragma once

#include <JuceHeader.h>
#include "engine/MagnetData.h"

class TravelRequests;

// Editor-side edits of the shared magnet records that the audio thread reads while
// they change, in an order that never shows it a half-made magnet or slot.
namespace MagnetRecords
{
    // Whether magnet i is placed, from its "mag" i "_exists" parameter (on above 0.5),
    // which is current at once, while the record's flag follows at the next audio block;
    // from the record when the tree or the parameter is missing.
    bool magnetExists (const juce::AudioProcessorValueTreeState* apvts, const MagnetData* magnets, int magnet);
    // The first magnet that is not placed; -1 when all are.
    int firstFreeMagnet (const juce::AudioProcessorValueTreeState* apvts, const MagnetData* magnets, int count);

    // A new magnet's record, not yet existing.
    void resetRecord (MagnetData& record) noexcept;
    // Copies a whole record: every field first, the existence flag last (with release).
    void copyRecord (const MagnetData& from, MagnetData& to) noexcept;

    // Where a magnet's knobs put it when it is drawn at a place: its position modulation taken off.
    juce::Point<float> unmodulatedPlace (const MagnetData& record, juce::Point<float> drawn) noexcept;

    // The magnet stops where it is: the place it travelled to, without its position
    // modulation, goes into "magLeftRight" and "magUpDown", and the audio thread drops
    // its travel offset and velocity at its next block, playing that place from then on.
    // Without stop it travels on.
    void holdPlace (juce::AudioProcessorValueTreeState& apvts, const MagnetData& record, int magnet,
                    TravelRequests& requests, bool stop);

    // Empties a position-modulation slot. Every slot edit is one rewrite, which no block reads half of.
    void clearSlot (MagPosModData::Slot& slot) noexcept;
    // Fills a slot with a source and its points.
    void fillSlot (MagPosModData::Slot& slot, int source, juce::Point<float> start, juce::Point<float> end) noexcept;
    // Moves a slot's start to a new position, its end by the same step.
    void moveSlot (MagPosModData::Slot& slot, juce::Point<float> position) noexcept;
} // namespace MagnetRecords
