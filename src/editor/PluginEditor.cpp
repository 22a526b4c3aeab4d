#include "editor/PluginEditor.h"
#include "controls/ControlFont.h"
#include "controls/MiniKnob.h"
#include "processor/PluginProcessor.h"

ZelnEditor::ZelnEditor (ZelnProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    addChildComponent (processor.stepSequencer);

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    setSize (defaultWidth, defaultHeight);

    // The first tick rebuilds the module rack from whatever state the processor holds.
    processor.restorePending.store (true);
    processor.fullDisplayMode = true;

    startTimerHz (tickHz);
    processor.editorOpen = true;
}

ZelnEditor::~ZelnEditor()
{
    stopTimer();
    processor.editorOpen = false;
    processor.scopeOn = false;
    removeChildComponent (&processor.stepSequencer);
}

void ZelnEditor::paint (juce::Graphics& g)
{
    g.fillAll (MiniKnob::editorBgColour);
    g.setColour (juce::Colours::white);
    g.setFont (ControlFont::bold (24.0f));
    g.drawText ("ZELN", getLocalBounds().removeFromTop (48), juce::Justification::centred);
}

void ZelnEditor::resized()
{
}

void ZelnEditor::timerCallback()
{
    if (processor.restorePending.exchange (false))
    {
        processor.restoringState = false;
        processor.cpuMeter.closeDetailWindow();
    }
}
