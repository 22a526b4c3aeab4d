/*
 * Copies the magnets' state, the freeze state and the position modulation into the components that
 * show them. Data runs one way, from the processor to the display, and is polled on each call. The
 * slot buttons are served twice, first for their flags and then for their direction marks, and
 * both steps end up in the same later paint.
 */
#include "editor/ModuleDisplays.h"
#include "editor/ParameterWrites.h"
#include "editor/PluginEditor.h"
#include "engine/MagnetEngine.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

// The tick's "Misc" section: the module displays and the magnet slot buttons follow
// the engine. Each writes a display field and repaints only what changed.

namespace
{
constexpr float captureShown = 0.001f;

template <typename T>
void setAndMark (T& field, T value, bool& changed)
{
    // The flag is only ever raised here, so one flag can gather a whole run of calls; the caller
    // starts it at false.
    if (field != value)
    {
        field = value;
        changed = true;
    }
}
} // namespace

void ZelnEditor::refreshModuleDisplays()
{
    refreshSlotButtons();
    refreshFreezeButton();
    refreshPositionModMarks();
}

void ZelnEditor::refreshSlotButtons()
{
    for (int k = 0; k < numMagnets; ++k)
    {
        const auto& magnet = processor.magnets[(size_t) k];
        auto& button = slotButtons[(size_t) k];
        bool changed = false;
        setAndMark (button.occupied, magnet.exists.load(), changed);
        setAndMark (button.muted, magnet.muted.load(), changed);
        setAndMark (button.anchored, magnet.anchored.load(), changed);
        setAndMark (button.reversed, magnet.reversed.load(), changed);
        setAndMark (button.parked, magnet.parked.load(), changed);
        // The cast makes both arguments the same type, which the template's single T requires.
        setAndMark (button.group, (int) magnet.group.load(), changed);
        setAndMark (button.size, magnet.radius.load(), changed);
        if (changed)
            button.repaint();
        button.setPolarityBlend (magnet.polarity);
    }
}

// The button shows the switch itself, also while a stopped host plays nothing of the loop
// (and after a restore wrote it), so that the next click always turns it the other way.
void ZelnEditor::refreshFreezeButton()
{
    const bool on = freezeButton.isSwitchedOn();
    const bool frozen = freezeButton.isFrozen();
    const bool old = freezeButton.getToggleState();
    freezeButton.setToggleState (on, juce::dontSendNotification);
    waveformScreen.frozen = frozen;
    const float progress = freezeButton.progress != nullptr ? freezeButton.progress->load (std::memory_order_acquire) : 0.0f;
    // The old state was read before the switch was shown, so the call that turns the button off
    // still repaints it; later idle calls don't.
    if (old || on || frozen || progress > captureShown)
        freezeButton.repaint();
}

void ZelnEditor::refreshPositionModMarks()
{
    const auto* engine = processor.displayMagnetEngine.load (std::memory_order_acquire);
    for (int k = 0; k < numMagnets; ++k)
    {
        auto& button = slotButtons[(size_t) k];
        const auto& record = processor.magPosMods[(size_t) k];
        auto neutral = [&button]
        {
            // Neutral is one white mark without offset, not an empty list.
            button.modCount = 1;
            button.modDirX[0] = 0.0f;
            button.modDirY[0] = 0.0f;
            button.modColours[0] = juce::Colours::white;
        };

        if (! processor.magnets[(size_t) k].exists)
        {
            // No repaint is needed: refreshSlotButtons asks for one when the magnet goes, and JUCE
            // paints later, with these values.
            neutral();
            continue;
        }

        const bool anyActive = std::any_of (std::begin (record.slots), std::end (record.slots),
                                            [] (const auto& slot) { return slot.active.load(); });
        if (! anyActive || engine == nullptr)
        {
            neutral();
            button.repaint();
            continue;
        }

        // Marks are packed while the engine is asked by slot: with slots 0 and 2 in use, slot 2
        // fills mark 1 but its offset is read with j = 2. If no active slot has a source, n stays
        // 0.
        int n = 0;
        for (int j = 0; j < MagPosModData::numSlots; ++j)
        {
            const auto& slot = record.slots[j];
            const int source = slot.source;
            if (! slot.active || source < 0)
                continue;
            button.modColours[(size_t) n] = processor.router.getSourceColour (source);
            button.modDirX[(size_t) n] = engine->getPosModOffsetX (k, j);
            button.modDirY[(size_t) n] = engine->getPosModOffsetY (k, j);
            ++n;
        }
        button.modCount = n;
        button.repaint();
    }
}
