#pragma once

#include <JuceHeader.h>
#include <functional>

// Mouse events for driving controls directly, as JUCE would deliver them from
// the main mouse source. Positions are in the control's own coordinates.
namespace testsupport
{

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys shiftLeftButton { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys ctrlLeftButton { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };

inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                                    juce::ModifierKeys mods = leftButton, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, downPosition, now, clicks, dragged);
}

// One press-drag-release gesture on a component: the press happens at construction.
class MouseGesture
{
public:
    MouseGesture (juce::Component& target, juce::Point<float> at, juce::ModifierKeys buttons = leftButton)
        : c (target), down (at), last (at), mods (buttons)
    {
        c.mouseDown (mouseEvent (c, down, down, mods));
    }

    MouseGesture& dragTo (juce::Point<float> p)
    {
        last = p;
        c.mouseDrag (mouseEvent (c, p, down, mods, 1, true));
        return *this;
    }

    // Moves by (0, dy) from the press in steps of one pixel, one event per step.
    MouseGesture& dragVerticallyTo (float dyFromPress)
    {
        const auto from = last.y - down.y;
        const auto step = dyFromPress > from ? 1.0f : -1.0f;
        for (auto dy = from + step; step > 0 ? dy <= dyFromPress : dy >= dyFromPress; dy += step)
            dragTo ({ down.x, down.y + dy });
        return *this;
    }

    void release()
    {
        c.mouseUp (mouseEvent (c, last, down, mods, 1, last != down));
    }

private:
    juce::Component& c;
    juce::Point<float> down, last;
    juce::ModifierKeys mods;
};

inline void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = leftButton)
{
    MouseGesture (c, at, mods).release();
}

// Two clicks, then the double-click, which JUCE delivers after the second release; the second
// click's events count two clicks, as JUCE's do. `between` runs after the first click, where the
// editor's tick and audio blocks may come.
inline void doubleClick (juce::Component& c, juce::Point<float> at, const std::function<void()>& between = {})
{
    constexpr int secondClick = 2;
    click (c, at);
    if (between)
        between();
    c.mouseDown (mouseEvent (c, at, at, leftButton, secondClick));
    c.mouseUp (mouseEvent (c, at, at, leftButton, secondClick));
    c.mouseDoubleClick (mouseEvent (c, at, at, leftButton, secondClick));
}

} // namespace testsupport
