#pragma once

#include <JuceHeader.h>
#include "engine/MagnetData.h"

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

    // Zeroes the travel offsets and velocities: the magnet stops where it is.
    void stopTravel (MagnetData& record) noexcept;

    // Empties a position-modulation slot; it turns inactive before its points change.
    void clearSlot (MagPosModData::Slot& slot) noexcept;
    // Fills an inactive slot; its points are in place before it turns active.
    void fillSlot (MagPosModData::Slot& slot, int source, juce::Point<float> start, juce::Point<float> end) noexcept;
    // Moves a slot's start to a new position, its end by the same step.
    void moveSlot (MagPosModData::Slot& slot, juce::Point<float> position) noexcept;
} // namespace MagnetRecords
