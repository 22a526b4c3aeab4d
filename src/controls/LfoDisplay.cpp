/*
 * Draws one cycle of an LFO's waveform with a moving dot, and turns clicks into a waveform choice,
 * an owner callback or a new colour. The timer drives tick, which advances a preview phase of its
 * own unless a running LFO publishes one, then repaints. Painting reads phase, depth, shape and
 * offset afresh through pointers set from outside, each with a fallback while it is null. A press
 * deals with help and the colour pop-up, the release with plain clicks, and the menu's choice
 * comes back through applyMenuResult.
 */
#include "controls/LfoDisplay.h"
#include "controls/ColourPicker.h"
#include "controls/KnobController.h"
#include "controls/ModArrowButton.h"
#include "controls/OwnedMenu.h"

namespace
{
// JUCE 7 draws item text literally, so the ampersand is written once.
constexpr const char* waveformNames[] = { "Sine", "Triangle", "Saw", "Square", "S&H" };
// A name's index is the number stored as the waveform, so the names must keep the order of
// LfoWaveform. The count also bounds the results that applyMenuResult accepts.
constexpr int numWaveforms = (int) std::size (waveformNames);
constexpr float arrowShare = 0.3f;        // half the menu arrow's width, of the zone's smaller side
} // namespace

LfoDisplay::LfoDisplay (int index)
{
    juce::ignoreUnused (index);
    startTimerHz (refreshHz);
}

LfoDisplay::~LfoDisplay()
{
    stopTimer();
}

void LfoDisplay::drawWaveform (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c, float thickness,
                               float phaseOffset) const
{
    juce::Path path;
    const auto n = (int) area.getWidth();
    const auto centreY = area.getY() + 0.5f * area.getHeight();
    const auto scale = amplitudeShare * area.getHeight();
    const auto s = shape();
    // The loop includes n, so an area 92 wide gets 93 points, the last at phase 1 plus the offset,
    // which ends the cycle at the right edge. Screen y grows downwards, hence the subtraction from
    // the centre.
    for (int i = 0; i <= n; ++i)
    {
        const juce::Point<float> p { area.getX() + (float) i,
                                     centreY - evalWaveform ((float) i / area.getWidth() + phaseOffset, waveform, s) * scale };
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    g.setColour (c);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void LfoDisplay::setBlinking (bool on)
{
    blinking = on;
    // Restarting the count makes each blink begin with the tint on, wherever the last one stopped.
    // The repaint also takes the tint away when blinking ends.
    blinkCounter = 0;
    repaint();
}

void LfoDisplay::tick()
{
    // A running LFO moves the dot itself; without one the preview runs at the Speed knob's rate.
    if (livePhase == nullptr && speedValue != nullptr)
    {
        // A Speed of 0.3 gives 0.05 + 9.95 x 0.3 = 3.035 cycles per second, about 0.101 per tick.
        // Even a Speed of 1 moves only 10 / 30 of a cycle, so one subtraction keeps the phase
        // below 1.
        previewPhase += (minCyclesPerSecond + cyclesPerSecondSpan * *speedValue) / (double) refreshHz;
        if (previewPhase >= 1.0)
            previewPhase -= 1.0;
    }
    repaint();
}

void LfoDisplay::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour (ModArrowButton::defaultBg);
    g.fillRoundedRectangle (bounds, cornerRadius);

    const auto innerW = std::max (w - 2.0f * inset, 0.0f);
    const auto innerH = std::max (h - 2.0f * inset, 0.0f);
    const auto phaseOffset = phaseOffsetValue != nullptr ? (float) *phaseOffsetValue : 0.0f;
    drawWaveform (g, { x + inset, y + inset, innerW, innerH }, colour, curveThickness, phaseOffset);

    const auto ph = livePhase != nullptr ? livePhase->load() : (float) previewPhase;
    const auto d = depthValue != nullptr ? (float) *depthValue : 1.0f;
    // Close to zero depth there is no dot, which also keeps the division by the depth below away
    // from zero.
    if (std::abs (d) > hiddenDepth)
    {
        // A negative depth runs the dot backwards.
        auto p = d >= 0.0f ? ph : 1.0f - ph;
        // A phase of 0 run backwards gives 1; dropping the whole part puts the dot at the left
        // edge.
        p -= std::floor (p);
        const auto dotX = x + inset + p * innerW;
        // The curve is drawn without the depth, so the published output is divided by the depth's
        // size to match it. Without an output the waveform is evaluated at the same phase that the
        // curve has at this x. The minus sign turns upward values into smaller y.
        const auto v = liveOutput != nullptr ? -liveOutput->load() / std::abs (d)
                                             : -evalWaveform (phaseOffset + p, waveform, shape());
        const auto dotY = y + inset + 0.5f * innerH + amplitudeShare * innerH * v;
        g.setColour (juce::Colours::white);
        g.fillEllipse (dotX - 0.5f * dotSize, dotY - 0.5f * dotSize, dotSize, dotSize);
    }

    const auto zw = std::min (menuZoneShare * w, w);
    g.setColour (juce::Colour (menuZoneColour));
    g.fillRoundedRectangle ({ x + w - zw, y, zw, h }, cornerRadius);
    // On a display 100 by 40 the zone is 20 wide, so t is 6 and the arrow is 12 wide and 6 high.
    const auto t = arrowShare * std::min (zw, h);
    const auto cx = x + w - zw + 0.5f * zw;
    const auto cy = y + 0.5f * h;
    juce::Path arrow;
    arrow.addTriangle (cx - t, cy - 0.5f * t, cx + t, cy - 0.5f * t, cx, cy + 0.5f * t);
    g.setColour (juce::Colour (menuArrowColour));
    g.fillPath (arrow);

    if (blinking)
    {
        // The counter runs once per paint: five paints on, then six off and six on in turn.
        ++blinkCounter;
        if ((blinkCounter / ticksPerBlinkPhase) % 2 == 0)
        {
            g.setColour (colour.withAlpha (blinkAlpha));
            g.fillRoundedRectangle (bounds, cornerRadius);
        }
    }
}

//==============================================================================
void LfoDisplay::mouseDown (const juce::MouseEvent& e)
{
    if (KnobController::showHelp ("LFO Assign", infoText, this))
        return;
    if (e.mods.isPopupMenu())
        openColourPopup();
}

void LfoDisplay::mouseUp (const juce::MouseEvent& e)
{
    // The press has already dealt with a pop-up click, so its release must not open the menu or
    // reach onClick as well. Info mode blocks the release even when there is no help text.
    if (e.mods.isPopupMenu() || KnobController::infoModeOn (*this))
        return;
    // Acted on wherever the release happens.
    if (e.position.x >= (1.0f - menuZoneShare) * (float) getWidth())
        showWaveformMenu();
    else if (onClick)
        onClick();
}

juce::PopupMenu LfoDisplay::buildMenu (int current)
{
    juce::PopupMenu menu;
    for (int i = 0; i < numWaveforms; ++i)
        menu.addItem (i + 1, waveformNames[i], true, i == current);
    return menu;
}

void LfoDisplay::showWaveformMenu()
{
    showOwnedMenu (buildMenu (waveform), *this, *this, menuWindow, &LfoDisplay::applyMenuResult);
}

void LfoDisplay::applyMenuResult (int result)
{
    // JUCE reports 0 for a dismissed menu, which would otherwise be stored as waveform -1. Id 4
    // stores 3, the square.
    if (result < 1 || result > numWaveforms)
        return;
    waveform = result - 1;
    repaint();
    if (onWaveformChanged)
        onWaveformChanged ((LfoWaveform) waveform);
}

void LfoDisplay::openColourPopup()
{
    // "Group" leaves the display to the owner, which recolours the whole group with it.
    const auto groupColour = ColourPicker::whileAlive (this, [] (LfoDisplay& d, juce::Colour c)
                                                       {
                                                           if (d.onGroupColour)
                                                               d.onGroupColour (c);
                                                       });
    const auto ownColour = ColourPicker::whileAlive (this, [] (LfoDisplay& d, juce::Colour c)
                                                     {
                                                         d.colour = c;
                                                         d.repaint();
                                                         if (d.onColourChanged)
                                                             d.onColourChanged (c);
                                                     });
    // The group choice needs both a group name and a callback to receive the colour.
    ColourPicker::showGroupOrPlain (*this, localAreaToGlobal (getLocalBounds()), colour,
                                    colourGroup.isNotEmpty() && onGroupColour != nullptr, groupColour, ownColour,
                                    ownColour);
}
