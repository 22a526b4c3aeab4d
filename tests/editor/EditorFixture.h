#pragma once

#include <gtest/gtest.h>
#include <memory>
#include "TempHome.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/ScreenWiring.h"

// One processor and its editor, in a fresh home folder. The editor is built on
// demand, so a test can prepare the processor's state first, and can be put on the
// (virtual) display, where it is showing and its tick runs.
class EditorFixture : public ::testing::Test
{
protected:
    ZelnEditor& open()
    {
        editor.reset (static_cast<ZelnEditor*> (processor->createEditor()));
        return *editor;
    }

    ZelnEditor& openShown()
    {
        open();
        editor->addToDesktop (0);
        editor->setVisible (true);
        return *editor;
    }

    // Shown, with its first tick run, so that every layout pass writes the rack.
    ZelnEditor& openAndTick()
    {
        openShown();
        editor->timerCallback();
        return *editor;
    }

    void close()
    {
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        editor.reset();
    }

    void TearDown() override { close(); }

    // The editor's own info mode, switched as its INFO button switches it.
    static void setInfoMode (ZelnEditor& e, bool on)
    {
        e.infoButton.infoMode = on;
        e.applyInfoMode (on);
    }

    juce::var stateProperty (const char* name) const { return processor->apvts.state.getProperty (name); }

    // A parameter's value in its own units or normalised, read and written as the host would.
    float plain (const juce::String& id) { return testsupport::plainValue (*processor, id); }
    float normalised (const juce::String& id) { return testsupport::normalisedValue (*processor, id); }
    void setPlain (const juce::String& id, float value) { testsupport::setPlainValue (*processor, id, value); }
    void setNormalised (const juce::String& id, float value) { processor->apvts.getParameter (id)->setValueNotifyingHost (value); }

    // One audio block after a fresh prepare: records follow their parameters, the macro tables are bound.
    void prepareAndProcessBlock (int blockSize = 256)
    {
        processor->setRateAndBufferSizeDetails (48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    // More blocks at the prepared rate and size.
    void processBlocks (int count, int blockSize = 256)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < count; ++b)
            processor->processBlock (buffer, midi);
    }

    TempHome home;
    std::unique_ptr<ZelnProcessor> processor = std::make_unique<ZelnProcessor>();
    std::unique_ptr<ZelnEditor> editor;
};
