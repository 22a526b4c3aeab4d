#pragma once

#include <array>
#include <cstdint>

// A step of the mono line that falls at a sample of the block, between the block's MIDI
// events as they fall: the glide the next note starts with, or a legato move of the voices
// that sound the mono note to another pitch. The voice manager takes each at its own sample,
// as it takes note-ons and note-offs, so a move reaches a voice started earlier in the block.
struct MonoMove
{
    enum class Kind : uint8_t
    {
        noteStart,   // the note-on that follows starts with glideOn
        glide        // the sounding voices glide to targetHz
    };

    Kind kind = Kind::glide;
    int position = 0;       // the sample of the block
    int eventsBefore = 0;   // how many of the block's MIDI events come before it
    bool glideOn = false;
    float targetHz = 0.0f;
};

// One block's moves, in order; a fixed list, so that the audio thread never grows it.
struct MonoMoves
{
    static constexpr int capacity = 512;

    std::array<MonoMove, capacity> moves {};
    int count = 0;

    void clear() noexcept { count = 0; }

    // A block with more moves than any player makes keeps its latest one in the last place,
    // so that the line still ends where the keys leave it.
    void add (const MonoMove& move) noexcept
    {
        if (count < capacity)
            ++count;
        moves[(size_t) count - 1] = move;
    }

    const MonoMove* begin() const noexcept { return moves.data(); }
    const MonoMove* end() const noexcept { return moves.data() + count; }
};
