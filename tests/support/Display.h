#pragma once

#include <JuceHeader.h>
#include <functional>
#include <memory>

// Helpers for tests that run on a (virtual) display: a message loop step and
// real mouse input through a window's peer.
namespace juce
{
// JUCE's own step of the message loop; modal loops are compiled out, so tests call it directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testsupport
{

// Delivers pending messages until done() holds; false if it never did within the given rounds.
inline bool pumpMessagesUntil (const std::function<bool()>& done, int rounds = 1000)
{
    for (int i = 0; i < rounds; ++i)
    {
        if (done())
            return true;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return done();
}

// Delivers messages until every timer started so far with a delay of at most delayMs has fired,
// however late the machine lets the timer thread run: timers fire in the order they fall due,
// those of one delay in the order they were started, so a timer of its own started now fires last.
inline bool pumpMessagesPast (int delayMs)
{
    // At least a millisecond a round when idle: only a stalled timer thread comes near it.
    constexpr int safetyRounds = 120000;
    auto due = std::make_shared<bool> (false);   // outlives a pump that gives up
    juce::Timer::callAfterDelay (delayMs, [due] { *due = true; });
    return pumpMessagesUntil ([due] { return *due; }, safetyRounds);
}

// Delivers whatever is pending now, and what that posts in turn, for a few rounds.
inline void pumpMessages (int rounds = 50)
{
    for (int i = 0; i < rounds; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// A click as the window system delivers it, at a point of a component on screen (left by default).
// Unlike calling mouseDown, it reaches mouse listeners and respects modal components.
inline bool realClick (juce::Component& target, juce::Point<float> local,
                       juce::ModifierKeys buttons = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    auto* peer = target.getPeer();
    if (peer == nullptr)
        return false;

    const auto inPeer = peer->getComponent().getLocalPoint (&target, local);
    const auto time = juce::Time::currentTimeMillis();
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    peer->handleMouseEvent (mouse, inPeer, buttons,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    peer->handleMouseEvent (mouse, inPeer, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, time + 1);
    return true;
}

// A bare top-level window, as the editor is inside a host. It takes the keyboard
// focus, which makes the process the active application: without that, JUCE
// closes every call-out box within a fraction of a second.
class DesktopWindow : public juce::Component
{
public:
    explicit DesktopWindow (juce::Rectangle<int> screenBounds)
    {
        setBounds (screenBounds);
        setWantsKeyboardFocus (true);
        addToDesktop (0);
        setVisible (true);
        grabKeyboardFocus();
        active = pumpMessagesUntil ([] { return juce::Process::isForegroundProcess(); });
    }

    bool active = false;
};

// The first child of a given type, e.g. the call-out box a pop-up opened in a window.
template <typename T>
T* findChild (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
        if (auto* t = dynamic_cast<T*> (c))
            return t;
    return nullptr;
}

} // namespace testsupport
