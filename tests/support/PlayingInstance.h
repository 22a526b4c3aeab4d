#pragma once

#include <JuceHeader.h>
#include <functional>
#include <memory>
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/ChordRender.h"

// A processor prepared for the chord renders, with an editor on the (virtual) display when a
// test opens one. The clocks that a host's message loop runs are run by hand at fixed steps of
// the test, so that it passes or fails the same on a busy machine: the editor's ticks between
// blocks, and the parameter tree's flush where a test asks for it.
namespace testsupport
{

struct PlayingInstance
{
    static constexpr int ticksEvery = 6;       // about the editor's 30 Hz at 48 kHz in 256-sample blocks
    // The editor's timer keeps running, as the editor checks that it does, at an interval no test reaches.
    static constexpr int handRunTimerMs = 24 * 60 * 60 * 1000;

    PlayingInstance()
    {
        prepareForChord (*processor);
        // The tree's timer is a private base of the parameter tree; a C-style cast reaches it.
        ((juce::Timer*) &processor->apvts)->stopTimer();
    }
    ~PlayingInstance() { closeEditor(); }

    ZelnEditor& openEditor()
    {
        editor.reset (static_cast<ZelnEditor*> (processor->createEditor()));
        editor->startTimer (handRunTimerMs);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->timerCallback();
        return *editor;
    }

    // What the parameter tree's timer does in a host every tenth of a second or so: it takes each
    // parameter's value that changed since it last looked.
    void flushTree() { processor->apvts.copyState(); }

    void closeEditor()
    {
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        editor.reset();
    }

    // The editor's tick and the waveform screen's, when a window is open.
    void tick()
    {
        if (editor != nullptr)
        {
            editor->timerCallback();
            editor->waveformScreen.timerCallback();
        }
    }

    // The window's two clocks between the blocks of a render.
    std::function<void (int)> ticking()
    {
        return [this] (int block)
        {
            if (block % ticksEvery == 0)
                tick();
        };
    }

    std::unique_ptr<ZelnProcessor> processor = std::make_unique<ZelnProcessor>();
    std::unique_ptr<ZelnEditor> editor;
};

} // namespace testsupport
