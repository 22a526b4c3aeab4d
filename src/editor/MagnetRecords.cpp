#include "editor/MagnetRecords.h"
#include "editor/ParameterWrites.h"
#include "processor/TravelRequests.h"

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

juce::Point<float> unmodulatedPlace (const MagnetData& record, juce::Point<float> drawn) noexcept
{
    return { juce::jlimit (0.0f, 1.0f, drawn.x - record.posModX.load()),
             juce::jlimit (0.0f, 1.0f, drawn.y - record.posModY.load()) };
}

void holdPlace (juce::AudioProcessorValueTreeState& apvts, const MagnetData& record, int magnet,
                TravelRequests& requests, bool stop)
{
    const auto n = juce::String (magnet);
    const auto at = unmodulatedPlace (record, { record.x.load(), record.y.load() });
    const TravelRequests::Place knobs { 2.0f * at.x - 1.0f, 1.0f - 2.0f * at.y };
    // The place goes first: a block amid the writes plays it, not the old knobs without their travel.
    requests.settleAt (magnet, stop, knobs);
    ParameterWrites::plain (apvts, "magLeftRight" + n, knobs.leftRight);
    ParameterWrites::plain (apvts, "magUpDown" + n, knobs.upDown);
}

void clearSlot (MagPosModData::Slot& slot) noexcept
{
    slot.clear();
}

void fillSlot (MagPosModData::Slot& slot, int source, juce::Point<float> start, juce::Point<float> end) noexcept
{
    slot.fill (true, source, start.x, start.y, end.x, end.y);
}

void moveSlot (MagPosModData::Slot& slot, juce::Point<float> position) noexcept
{
    slot.rewrite ([position] (MagPosModData::Slot& s)
    {
        s.endX = s.endX.load() + position.x - s.startX.load();
        s.endY = s.endY.load() + position.y - s.startY.load();
        s.startX = position.x;
        s.startY = position.y;
    });
}
} // namespace MagnetRecords
