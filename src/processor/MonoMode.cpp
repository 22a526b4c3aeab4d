#include "processor/MonoMode.h"

#include <algorithm>

bool MonoMode::isHeld (int note) const noexcept
{
    return std::find (held.begin(), held.begin() + numHeld, note) != held.begin() + numHeld;
}

void MonoMode::removeNote (int note) noexcept
{
    int kept = 0;
    for (int i = 0; i < numHeld; ++i)
        if (held[(size_t) i] != note)
            held[(size_t) kept++] = held[(size_t) i];
    numHeld = kept;
}

void MonoMode::appendNote (int note) noexcept
{
    if (numHeld == maxHeldNotes)
    {
        // Only 128 distinct notes exist, so this drops nothing real; keep the newest.
        std::move (held.begin() + 1, held.end(), held.begin());
        --numHeld;
    }
    held[(size_t) numHeld++] = note;
}

void MonoMode::endSounding (juce::MidiBuffer& target, int position) noexcept
{
    if (sounding.note >= 0)
        target.addEvent (juce::MidiMessage::noteOff (sounding.channel, sounding.note, (juce::uint8) 0), position);
    sounding = {};
}

void MonoMode::process (juce::MidiBuffer& midi, const Settings& settings, MonoGlideState& glide) noexcept
{
    rewritten.clear();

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
    const int note = message.getNoteNumber();
    const bool wasEmpty = numHeld == 0;
    removeNote (note);
    appendNote (note);
    glide.glideTime = settings.glide;

    if (wasEmpty || settings.retrigger)
    {
        glide.glideOn = settings.glideMode || ! wasEmpty;
        glide.legato = false;
        endSounding (rewritten, position);
        rewritten.addEvent (message, position);
        sounding = { note, message.getChannel() };
    }
    else
    {
        glide.glideOn = true;
        glide.targetHz = noteHz (note);
    }
}

void MonoMode::releaseKey (const juce::MidiMessage& message, int position, const Settings& settings,
                           MonoGlideState& glide) noexcept
{
    const int note = message.getNoteNumber();
    if (! isHeld (note))
    {
        // A key mono never took (down before mono, or while its module was out) ends its own
        // voice; the sounding note belongs to the keys still held.
        if (! sounding.is (note, message.getChannel()))
            rewritten.addEvent (message, position);
        return;
    }

    removeNote (note);
    if (numHeld > 0)
    {
        glide.glideTime = settings.glide;
        glide.glideOn = true;
        glide.targetHz = noteHz (held[(size_t) numHeld - 1]);
    }
    else if (sounding.is (note, message.getChannel()))
    {
        rewritten.addEvent (message, position);
        sounding = {};
    }
    else
    {
        endSounding (rewritten, position);
    }
}

bool MonoMode::release (juce::MidiBuffer& midi) noexcept
{
    if (numHeld == 0)
        return false;

    if (sounding.note >= 0 && ! isHeld (sounding.note))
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
