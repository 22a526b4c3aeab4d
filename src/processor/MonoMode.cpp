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

void MonoMode::endSounding (juce::MidiBuffer& target, int position) noexcept
{
    if (sounding.note >= 0)
        target.addEvent (juce::MidiMessage::noteOff (sounding.channel, sounding.note, (juce::uint8) 0), position);
    sounding = {};
}

void MonoMode::glideTo (int note, const Settings& settings, MonoGlideState& glide) noexcept
{
    glide.glideTime = settings.glide;
    glide.glideOn = true;
    glide.targetHz = noteHz (note);
    glide.handover = true;
}

void MonoMode::process (juce::MidiBuffer& midi, const Settings& settings, MonoGlideState& glide) noexcept
{
    rewritten.clear();
    glide.handover = false;

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        const int position = metadata.samplePosition;

        if (message.isNoteOn())
            pressKey (message, position, settings, glide);
        else if (message.isNoteOff())
            releaseKey (message, position, settings, glide);
        else
        {
            // The synth ends only the message's channel; mono ends its note on whichever.
            if (message.isAllNotesOff() || message.isAllSoundOff())
            {
                endSounding (rewritten, position);
                numHeld = 0;
            }
            rewritten.addEvent (message, position);
        }
    }

    midi.swapWith (rewritten);
}

void MonoMode::pressKey (const juce::MidiMessage& message, int position, const Settings& settings,
                         MonoGlideState& glide) noexcept
{
    const Key key { message.getNoteNumber(), message.getChannel() };
    const bool wasEmpty = numHeld == 0;
    removeKey (key);
    appendKey (key);

    // With no voice left to glide, the key starts one, whether or not other keys are down.
    if (wasEmpty || settings.retrigger || sounding.note < 0)
    {
        glide.glideTime = settings.glide;
        glide.glideOn = settings.glideMode || ! wasEmpty;
        glide.legato = false;
        glide.targetHz = noteHz (key.note);
        endSounding (rewritten, position);
        rewritten.addEvent (message, position);
        sounding = key;
    }
    else
        glideTo (key.note, settings, glide);
}

void MonoMode::releaseKey (const juce::MidiMessage& message, int position, const Settings& settings,
                           MonoGlideState& glide) noexcept
{
    const Key key { message.getNoteNumber(), message.getChannel() };
    if (! isHeld (key))
    {
        // A key mono never took (down before mono, or while its module was out) ends its own
        // voice; the sounding note belongs to the keys still held.
        if (! (sounding == key))
            rewritten.addEvent (message, position);
        return;
    }

    removeKey (key);
    if (numHeld > 0)
    {
        if (sounding.note >= 0)
            glideTo (held[(size_t) numHeld - 1].note, settings, glide);
    }
    else if (sounding == key)
    {
        rewritten.addEvent (message, position);
        sounding = {};
    }
    else
        endSounding (rewritten, position);
}

bool MonoMode::release (juce::MidiBuffer& midi) noexcept
{
    if (numHeld == 0)
        return false;

    if (sounding.note >= 0 && ! isHeld (sounding))
    {
        // First in the block, before any note-on that might start the same note again.
        rewritten.clear();
        endSounding (rewritten, 0);
        rewritten.addEvents (midi, 0, -1, 0);
        midi.swapWith (rewritten);
    }
    reset();
    return true;
}
