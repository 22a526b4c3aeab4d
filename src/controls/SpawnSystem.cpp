/*
 * Runs a cluster of three buttons: one asks for a spawn, the other two switch a delete mode and a
 * move mode. Clicks on those two go through setDeleteMode() and setDragMode() to switchMode(),
 * which updates the flag, the button's pulse and the timer and then calls back. While a mode is
 * on, the timer repaints its button and the paint code takes the alpha from the clock, so no
 * animation state is stored. setHasSpawned() decides whether the mode buttons are shown and which
 * layout resized() applies.
 */
#include "controls/SpawnSystem.h"

namespace
{
constexpr float cornerSize = 4.0f;
constexpr float signInset = 4.0f;          // plus and minus: the sign's box inside the button
constexpr float arrowInset = 3.0f;
constexpr float armFactor = 0.35f;
constexpr float headFactor = 0.35f;        // of the arm
constexpr float signThickness = 2.0f;
constexpr float arrowThicknessFactor = 0.15f;
constexpr float minArrowThickness = 1.2f;
constexpr float pulseFloor = 0.4f;
constexpr float pulseRate = 0.008f;        // radians per millisecond

// The centre and arm length of a sign inside a button's bounds, the box inset on each side.
struct Sign
{
    float cx, cy, arm;
};

Sign signIn (juce::Rectangle<float> b, float inset)
{
    // A button of 24 by 24 with an inset of 4 leaves a box of 16: centre 12, arm 0.35 * 16 = 5.6.
    // A button smaller than its insets gets an arm of 0.
    const auto iw = std::max (b.getWidth() - 2.0f * inset, 0.0f);
    const auto ih = std::max (b.getHeight() - 2.0f * inset, 0.0f);
    return { b.getX() + inset + iw / 2.0f, b.getY() + inset + ih / 2.0f, armFactor * std::min (iw, ih) };
}

void fillBackground (juce::Graphics& g, juce::Component& button)
{
    g.setColour (juce::Colour (SpawnSystem::buttonBg));
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), cornerSize);
}

juce::Colour pulsed (juce::uint32 colour, bool pulse)
{
    const juce::Colour c (colour);
    return pulse ? c.withAlpha (SpawnSystem::pulseAlpha ((float) juce::Time::getMillisecondCounter())) : c;
}
} // namespace

float SpawnSystem::pulseAlpha (float milliseconds) noexcept
{
    // The sine is mapped from -1..1 to 0..1 and then to 0.4..1, so the sign never fades out. One
    // cycle lasts 2 pi / 0.008, about 785 ms.
    return pulseFloor + (1.0f - pulseFloor) * (0.5f + 0.5f * std::sin (pulseRate * milliseconds));
}

void SpawnSystem::PlusButton::paintButton (juce::Graphics& g, bool, bool)
{
    fillBackground (g, *this);
    const auto s = signIn (getLocalBounds().toFloat(), signInset);
    g.setColour (juce::Colour (plusColour));
    g.drawLine (s.cx - s.arm, s.cy, s.cx + s.arm, s.cy, signThickness);
    g.drawLine (s.cx, s.cy - s.arm, s.cx, s.cy + s.arm, signThickness);
}

void SpawnSystem::MinusButton::paintButton (juce::Graphics& g, bool, bool)
{
    fillBackground (g, *this);
    const auto s = signIn (getLocalBounds().toFloat(), signInset);
    g.setColour (pulsed (minusColour, pulse));
    g.drawLine (s.cx - s.arm, s.cy, s.cx + s.arm, s.cy, signThickness);
}

void SpawnSystem::DragButton::paintButton (juce::Graphics& g, bool, bool)
{
    fillBackground (g, *this);
    const auto s = signIn (getLocalBounds().toFloat(), arrowInset);
    const auto a = s.arm, k = headFactor * s.arm, cx = s.cx, cy = s.cy;
    // The minimum takes over below an arm of 8, where 0.15 * 8 = 1.2.
    const auto thickness = std::max (arrowThicknessFactor * a, minArrowThickness);

    g.setColour (pulsed (moveColour, pulse));
    const auto line = [&g, thickness] (float x1, float y1, float x2, float y2) { g.drawLine (x1, y1, x2, y2, thickness); };
    // Two crossing shafts, with two head strokes at each end that run back by k along the shaft
    // and out by k to its sides.
    line (cx - a, cy, cx + a, cy);
    line (cx - a, cy, cx - a + k, cy - k);
    line (cx - a, cy, cx - a + k, cy + k);
    line (cx + a, cy, cx + a - k, cy - k);
    line (cx + a, cy, cx + a - k, cy + k);
    line (cx, cy - a, cx, cy + a);
    line (cx, cy - a, cx - k, cy - a + k);
    line (cx, cy - a, cx + k, cy - a + k);
    line (cx, cy + a, cx - k, cy + a - k);
    line (cx, cy + a, cx + k, cy + a - k);
}

//==============================================================================
SpawnSystem::Layout SpawnSystem::layoutFor (juce::Rectangle<int> b, bool hasSpawned) noexcept
{
    const int x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    // With nothing spawned, plus gets the whole area and the empty rectangles leave the other two
    // without size.
    if (! hasSpawned)
        return { { x + 2, y + 2, std::max (w - 4, 0), std::max (h - 4, 0) }, {}, {} };

    // For 41 by 40 at the origin, half and hw are both 20: plus is 39 by 18 on top, minus 18 by 18
    // at x 1 below it, and move 19 by 18 at x 21, taking the odd pixel.
    const int half = h / 2, hw = w / 2;
    const int lowerHeight = std::max (h - half - 2, 0);
    return { { x + 1, y + 1, std::max (w - 2, 0), std::max (half - 2, 0) },
             { x + 1, y + half + 1, std::max (hw - 2, 0), lowerHeight },
             { x + 1 + hw, y + half + 1, std::max (w - 2 - hw, 0), lowerHeight } };
}

SpawnSystem::SpawnSystem (SlotGrid& g)
    : grid (g)
{
    addAndMakeVisible (plusButton);
    addAndMakeVisible (minusButton);
    addAndMakeVisible (moveButton);
    // Both mode buttons stay hidden until setHasSpawned (true).
    minusButton.setVisible (false);
    moveButton.setVisible (false);

    plusButton.onClick = [this]
    {
        if (onSpawn)
            onSpawn();
    };

    // The two modes exclude each other when the buttons switch them.
    minusButton.onClick = [this]
    {
        // The other mode goes off first, so its callback reports off before this one reports on.
        // The setters themselves leave the other mode alone; the exclusion lives in these two
        // handlers.
        if (moveMode)
            setDragMode (false);
        setDeleteMode (! deleteMode);
    };

    moveButton.onClick = [this]
    {
        if (deleteMode)
            setDeleteMode (false);
        setDragMode (! moveMode);
    };
}

SpawnSystem::~SpawnSystem()
{
    // Members are destroyed after this body, so the timer stops while the buttons it repaints
    // still exist.
    stopTimer();
}

void SpawnSystem::updateTimer()
{
    // One timer serves both modes and stops only when both are off.
    if (deleteMode || moveMode)
        startTimerHz (pulseHz);
    else
        stopTimer();
}

template <typename ModeButton>
void SpawnSystem::switchMode (bool& mode, ModeButton& button, const std::function<void (bool)>& report, bool on)
{
    // The flag is set first because updateTimer() reads it. The repaint matters when switching
    // off, as the timer may stop and leave the sign at a faded alpha. The callback comes last and
    // finds everything switched; it is called even when the mode already had this value.
    mode = on;
    button.pulse = on;
    button.repaint();
    updateTimer();
    if (report)
        report (on);
}

void SpawnSystem::setDeleteMode (bool on)
{
    switchMode (deleteMode, minusButton, onDeleteModeChanged, on);
}

void SpawnSystem::setDragMode (bool on)
{
    switchMode (moveMode, moveButton, onDragModeChanged, on);
}

void SpawnSystem::setHasSpawned (bool yes)
{
    spawned = yes;
    minusButton.setVisible (yes);
    moveButton.setVisible (yes);
    // The layout depends on the flag while the size has not changed, so resized() has to be called
    // by hand.
    resized();
    repaint();
}

void SpawnSystem::resized()
{
    const auto layout = layoutFor (getLocalBounds(), spawned);
    plusButton.setBounds (layout.plus);
    minusButton.setBounds (layout.minus);
    moveButton.setBounds (layout.move);
}

void SpawnSystem::timerCallback()
{
    // pulse follows the mode, so a button at rest is not repainted.
    if (minusButton.pulse)
        minusButton.repaint();
    if (moveButton.pulse)
        moveButton.repaint();
}
