#pragma once

#include <JuceHeader.h>
#include <functional>
#include <memory>
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/ChordRender.h"

// A processor prepared for the chord renders, with an editor on the (virtual) display when a
// test opens one; the editor's clocks are run by hand between blocks.
namespace testsupport
{

struct PlayingInstance
{
    static constexpr int ticksEvery = 6;       // about the editor's 30 Hz at 48 kHz in 256-sample blocks

    PlayingInstance() { prepareForChord (*processor); }
    ~PlayingInstance() { closeEditor(); }

    ZelnEditor& openEditor()
    {
        editor.reset (static_cast<ZelnEditor*> (processor->createEditor()));
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->timerCallback();
        return *editor;
    }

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
