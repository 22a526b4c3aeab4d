/*
 * Holds the rack's bookkeeping: which codes exist, which modules are spawned and in what order.
 * ModuleCatalogue looks codes up, SpawnOrder keeps code and index in two parallel arrays,
 * InstanceList tracks the numbered copies of one kind, and RackState adds a flag per single
 * module. Nothing here links them: changing a flag or a list leaves the order as it was, so a
 * caller that spawns or removes a module has to update each one concerned. The arrays have a fixed
 * size, and only their first count entries are in use.
 */
#include "editor/RackState.h"
#include "processor/StoredOrder.h"

int ModuleCode::sourceIndex (char code) noexcept
{
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i] == code)
            return (int) i;
    return -1;
}

//==============================================================================
const ModuleKind* ModuleCatalogue::find (char code) noexcept
{
    // Zero is what removeAt leaves in a freed slot, so it names no kind and the table is not
    // searched.
    if (code == 0)
        return nullptr;
    for (const auto& kind : kinds)
        if (kind.code == code)
            return &kind;
    return nullptr;
}

bool ModuleCatalogue::isEffect (char code) noexcept
{
    using namespace ModuleCode;
    return code == extraFilter || code == chorus || code == delay || code == reverb || code == saturator
           || code == mainVol;
}

//==============================================================================
bool SpawnOrder::append (char code, int index) noexcept
{
    if (isFull())
        return false;
    codes[(size_t) count] = code;
    indices[(size_t) count] = index;
    ++count;
    return true;
}

int SpawnOrder::lastPosition (char code) const noexcept
{
    for (int i = count; --i >= 0;)
        if (codes[(size_t) i] == code)
            return i;
    return -1;
}

int SpawnOrder::lastPosition (char code, int index) const noexcept
{
    for (int i = count; --i >= 0;)
        if (codes[(size_t) i] == code && indices[(size_t) i] == index)
            return i;
    return -1;
}

void SpawnOrder::removeAt (int position) noexcept
{
    if (position < 0 || position >= count)
        return;
    for (int i = position + 1; i < count; ++i)
    {
        codes[(size_t) i - 1] = codes[(size_t) i];
        indices[(size_t) i - 1] = indices[(size_t) i];
    }
    --count;
    codes[(size_t) count] = 0;
    indices[(size_t) count] = 0;
}

bool SpawnOrder::move (int from, int to) noexcept
{
    if (from < 0 || from >= count)
        return false;
    // The gap is numbered in the order as it stands before the move, so count itself is valid and
    // other values are clamped.
    to = juce::jlimit (0, count, to);
    if (to == from || to == from + 1)
        return false;

    const auto code = codes[(size_t) from];
    const auto index = indices[(size_t) from];
    removeAt (from);
    // Taking the entry out shifts the later ones down, and a gap behind it with them. With A B C
    // D, move (0, 3) first leaves B C D, at becomes 2 and the result is B C A D.
    const int at = to > from ? to - 1 : to;
    for (int i = count; i > at; --i)
    {
        codes[(size_t) i] = codes[(size_t) i - 1];
        indices[(size_t) i] = indices[(size_t) i - 1];
    }
    codes[(size_t) at] = code;
    indices[(size_t) at] = index;
    ++count;
    return true;
}

juce::String SpawnOrder::codesText (int limit) const
{
    juce::String text;
    for (int i = 0; i < std::min (count, limit); ++i)
    {
        if (i > 0)
            text << ',';
        // Through unsigned char first, so that a code above 127 does not become a negative
        // character where char is signed.
        text << juce::String::charToString ((juce::juce_wchar) (unsigned char) codes[(size_t) i]);
    }
    return text;
}

juce::String SpawnOrder::indicesText (int limit) const
{
    juce::String text;
    for (int i = 0; i < std::min (count, limit); ++i)
    {
        if (i > 0)
            text << ',';
        text << indices[(size_t) i];
    }
    return text;
}

SpawnOrder SpawnOrder::parse (const juce::String& codesText, const juce::String& indicesText)
{
    SpawnOrder order;
    for (const auto& entry : StoredOrder::read (codesText, indicesText, capacity))
        order.append (entry.code, entry.index);
    return order;
}

//==============================================================================
bool InstanceList::contains (int instance) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (indices[(size_t) i] == instance)
            return true;
    return false;
}

int InstanceList::firstFree() const noexcept
{
    // With 0 and 2 in the list it gives 1: a number freed by remove is used again before higher
    // ones.
    for (int instance = 0; instance < capacity; ++instance)
        if (! contains (instance))
            return instance;
    return -1;
}

bool InstanceList::add (int instance) noexcept
{
    if (instance < 0 || instance >= capacity || contains (instance))
        return false;
    indices[(size_t) count++] = instance;
    return true;
}

bool InstanceList::remove (int instance) noexcept
{
    for (int i = 0; i < count; ++i)
        if (indices[(size_t) i] == instance)
        {
            // Closing the gap in order keeps the most recent spawn at the end, where last() looks.
            for (int k = i + 1; k < count; ++k)
                indices[(size_t) k - 1] = indices[(size_t) k];
            --count;
            return true;
        }
    return false;
}

//==============================================================================
bool RackState::isSpawned (char code) const noexcept
{
    // The range test has to come first because the code becomes the array index: 'A' (65) minus
    // '2' (50) is slot 15, and a code outside the range would read beyond the array.
    return code >= ModuleCode::first && code <= ModuleCode::last && singles[(size_t) (code - ModuleCode::first)];
}

void RackState::setSpawned (char code, bool spawned) noexcept
{
    if (code >= ModuleCode::first && code <= ModuleCode::last)
        singles[(size_t) (code - ModuleCode::first)] = spawned;
}
