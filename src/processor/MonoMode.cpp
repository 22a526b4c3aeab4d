#include "processor/MonoMode.h"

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

void MonoMode::process (juce::MidiBuffer& midi, const Settings& settings, MonoGlideState& glide) noexcept
{
    rewritten.clear();

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        const int position = metadata.samplePosition;

        if (message.isNoteOn())
        {
            const int note = message.getNoteNumber();
            const bool wasEmpty = numHeld == 0;
            const int previous = wasEmpty ? -1 : held[(size_t) numHeld - 1];
            removeNote (note);
            appendNote (note);

            if (wasEmpty || settings.retrigger)
            {
                glide.glideTime = settings.glide;
                glide.glideOn = settings.glideMode || ! wasEmpty;
                glide.legato = false;

                // The note standing just before the new one is the one that sounds.
                const int sounding = numHeld >= 2 ? held[(size_t) numHeld - 2] : previous;
                if (! wasEmpty && sounding >= 0)
                    rewritten.addEvent (juce::MidiMessage::noteOff (message.getChannel(), sounding, (juce::uint8) 0), position);
                rewritten.addEvent (message, position);
            }
            else
            {
                glide.glideTime = settings.glide;
                glide.glideOn = true;
                glide.targetHz = noteHz (note);
            }
        }
        else if (message.isNoteOff())
        {
            removeNote (message.getNoteNumber());
            if (numHeld > 0)
            {
                glide.glideTime = settings.glide;
                glide.glideOn = true;
                glide.targetHz = noteHz (held[(size_t) numHeld - 1]);
            }
            else
            {
                rewritten.addEvent (message, position);
            }
        }
        else
        {
            rewritten.addEvent (message, position);
        }
    }

    midi.swapWith (rewritten);
}
