#include "processor/MonoMode.h"

#include <algorithm>

bool MonoMode::isHeld (Key key) const noexcept
{
    return std::find (held.begin(), held.begin() + numHeld, key) != held.begin() + numHeld;
}

void MonoMode::removeKey (Key key) noexcept
{
    numHeld = (int) (std::remove (held.begin(), held.begin() + numHeld, key) - held.begin());
}

void MonoMode::appendKey (Key key) noexcept
{
    if (numHeld == maxHeldKeys)
    {
        // Only so many distinct keys exist, so this drops nothing real; keep the newest.
        std::move (held.begin() + 1, held.end(), held.begin());
        --numHeld;
    }
    held[(size_t) numHeld++] = key;
}

void MonoMode::emit (const juce::MidiMessage& message, int position) noexcept
{
    if (MidiReserve::addRewritten (rewritten, message.getRawData(), message.getRawDataSize(), position))
        ++numRewritten;
}

void MonoMode::endSounding (int position) noexcept
{
    if (sounding.note >= 0)
        emit (juce::MidiMessage::noteOff (sounding.channel, sounding.note, (juce::uint8) 0), position);
    sounding = {};
}

void MonoMode::glideTo (int note, int position, MonoMoves& moves) const noexcept
{
    moves.add ({ MonoMove::Kind::glide, position, numRewritten, true, noteHz (note) });
}

void MonoMode::process (juce::MidiBuffer& midi, const Settings& settings, MonoMoves& moves) noexcept
{
    rewritten.clear();
    numRewritten = 0;
    moves.clear();

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        const int position = metadata.samplePosition;

        if (message.isNoteOn())
            pressKey (message, position, settings, moves);
        else if (message.isNoteOff())
            releaseKey (message, position, moves);
        else
        {
            // The synth ends only the message's channel; mono ends its note on whichever.
            if (message.isAllNotesOff() || message.isAllSoundOff())
            {
                endSounding (position);
                numHeld = 0;
                forgetPlainKeys (message.getChannel());
            }
            emit (message, position);
        }
    }

    midi.swapWith (rewritten);
}

void MonoMode::pressKey (const juce::MidiMessage& message, int position, const Settings& settings,
                         MonoMoves& moves) noexcept
{
    const Key key { message.getNoteNumber(), message.getChannel() };
    const bool wasEmpty = numHeld == 0;
    removeKey (key);
    appendKey (key);

    // With no voice left to glide, the key starts one, whether or not other keys are down.
    if (wasEmpty || settings.retrigger || sounding.note < 0)
    {
        moves.add ({ MonoMove::Kind::noteStart, position, numRewritten, settings.glideMode || ! wasEmpty, noteHz (key.note) });
        endSounding (position);
        emit (message, position);
        sounding = key;
    }
    else
        glideTo (key.note, position, moves);
}

void MonoMode::passRelease (const juce::MidiMessage& message, int position, Key key) noexcept
{
    emit (message, position);
    plainKeys.reset (plainIndex (key));
}

void MonoMode::releaseKey (const juce::MidiMessage& message, int position, MonoMoves& moves) noexcept
{
    const Key key { message.getNoteNumber(), message.getChannel() };
    if (! isHeld (key))
    {
        // A key mono never took (down before mono, or while its module was out) ends its own
        // voice; the sounding note belongs to the keys still held.
        if (! (sounding == key))
            passRelease (message, position, key);
        return;
    }

    // A key mono took that started a voice of its own before mono came on ends that voice too.
    const bool endsPlainVoice = ! (sounding == key) && plainKeys.test (plainIndex (key));
    removeKey (key);
    if (numHeld > 0)
    {
        if (endsPlainVoice)
            passRelease (message, position, key);
        if (sounding.note >= 0)
            glideTo (held[(size_t) numHeld - 1].note, position, moves);
    }
    else if (sounding == key)
    {
        passRelease (message, position, key);
        sounding = {};
    }
    else
    {
        endSounding (position);
        if (endsPlainVoice)
            passRelease (message, position, key);
    }
}

void MonoMode::followPlainKeys (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        const Key key { message.getNoteNumber(), message.getChannel() };
        if (message.isNoteOn())
            plainKeys.set (plainIndex (key));
        else if (message.isNoteOff())
            plainKeys.reset (plainIndex (key));
        else if (message.isAllNotesOff() || message.isAllSoundOff())
            forgetPlainKeys (message.getChannel());
    }
}

void MonoMode::forgetPlainKeys (int channel) noexcept
{
    for (int note = 0; note < 128; ++note)
        plainKeys.reset (plainIndex ({ note, channel }));
}

bool MonoMode::release (juce::MidiBuffer& midi) noexcept
{
    if (numHeld == 0)
        return false;

    if (sounding.note >= 0 && ! isHeld (sounding))
    {
        // First in the block, before any note-on that might start the same note again.
        rewritten.clear();
        endSounding (0);
        for (const auto event : midi)
            MidiReserve::addRewritten (rewritten, event.data, event.numBytes, event.samplePosition);
        midi.swapWith (rewritten);
    }
    // The voice the keys still hold plays on as a plain note of its key.
    else if (sounding.note >= 0)
        plainKeys.set (plainIndex (sounding));
    reset();
    return true;
}
