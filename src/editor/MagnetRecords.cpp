#include "editor/MagnetRecords.h"

namespace
{
constexpr float switchThreshold = 0.5f;
} // namespace

namespace MagnetRecords
{
bool magnetExists (const juce::AudioProcessorValueTreeState* apvts, const MagnetData* magnets, int magnet)
{
    if (apvts != nullptr)
        if (const auto* raw = apvts->getRawParameterValue ("mag" + juce::String (magnet) + "_exists"))
            return raw->load() > switchThreshold;
    return magnets != nullptr && magnets[magnet].exists.load();
}

int firstFreeMagnet (const juce::AudioProcessorValueTreeState* apvts, const MagnetData* magnets, int count)
{
    for (int i = 0; i < count; ++i)
        if (! magnetExists (apvts, magnets, i))
            return i;
    return -1;
}

void resetRecord (MagnetData& record) noexcept
{
    // The member-wise copy writes the existence flag first, so the magnet is gone
    // before any other field changes.
    record = MagnetData();
}

void copyRecord (const MagnetData& from, MagnetData& to) noexcept
{
    // The target is free by its parameter, but its record may still show a magnet deleted
    // since the last block: it is hidden while its fields change.
    MagnetData staged = from;
    staged.exists = false;
    to = staged;
    to.exists.atomic().store (from.exists.load(), std::memory_order_release);
}

void stopTravel (MagnetData& record) noexcept
{
    record.speedOfs = 0.0f;
    record.speedYOfs = 0.0f;
    record.velX = 0.0f;
    record.velY = 0.0f;
}

void clearSlot (MagPosModData::Slot& slot) noexcept
{
    slot.active.atomic().store (false, std::memory_order_release);
    slot.source = -1;
    slot.startX = 0.0f;
    slot.startY = 0.0f;
    slot.endX = 0.0f;
    slot.endY = 0.0f;
}

void fillSlot (MagPosModData::Slot& slot, int source, juce::Point<float> start, juce::Point<float> end) noexcept
{
    slot.source = source;
    slot.startX = start.x;
    slot.startY = start.y;
    slot.endX = end.x;
    slot.endY = end.y;
    slot.active.atomic().store (true, std::memory_order_release);
}

void moveSlot (MagPosModData::Slot& slot, juce::Point<float> position) noexcept
{
    slot.endX = slot.endX.load() + position.x - slot.startX.load();
    slot.endY = slot.endY.load() + position.y - slot.startY.load();
    slot.startX = position.x;
    slot.startY = position.y;
}
} // namespace MagnetRecords
