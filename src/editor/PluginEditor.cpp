#include "editor/PluginEditor.h"
#include "editor/modules/RackModule.h"
#include "controls/ControlFont.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr float stripTextSwitch = 0.5f;
} // namespace

ZelnEditor::ZelnEditor (ZelnProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      waveformScreen (p.displayBuffers[0], p.displayBuffers[1]),
      settings (p.apvts),
      env1Strip ("", p.apvts, p.paramCache),
      env2Strip ("2", p.apvts, p.paramCache)
{
    setLookAndFeel (&flatLookAndFeel);

    addAndMakeVisible (frame);
    grid.setGridSize (EditorLayout::initialColumns, EditorLayout::initialRows);
    frame.addAndMakeVisible (grid);
    frame.addAndMakeVisible (waveformScreen);

    wireOscillatorVoiceAndFilter();
    wireMagnetPanel();
    wireTopBarAndEffects();
    for (auto& record : modules)
        record->wire();
    wireRack();
    wireEnvelopesAndLfos();
    wireMacrosAndSources();
    wireSettingsAndSaveLoad();
    wireVoiceEnvelopes();

    // The effect chain keeps the order it has: the first tick's rebuild sends the real
    // one, so an editor that is never shown leaves the effects as they were.
    applyStripTextColour();
    applyStoredWindowSize();
    wireColourGroups();

    // Last, so that every layout pass of the construction writes nothing into the state.
    startTimerHz (tickHz);
    processor.editorOpen = true;
    juce::Timer::callAfterDelay (constructionRelayoutMs, [safe = juce::Component::SafePointer<ZelnEditor> (this)]
    {
        if (auto* editor = safe.getComponent())
            editor->resized();
    });
}

ZelnEditor::~ZelnEditor()
{
    // A parentless call-out box would outlive the editor with callbacks into it.
    settings.closePopups();
    setLookAndFeel (nullptr);
    stopTimer();
    processor.editorOpen = false;
    processor.scopeOn = false;
    // What a drag cut short by the closing published: the audio thread would keep skipping it.
    waveformScreen.abandonGesture();
    processor.heldTargetSlot = -1;
    processor.heldMagnet = -1;
    processor.macroDragMask = 0;
    for (const auto& record : modules)
        record->editorClosing();

    // The processor's own component outlives the editor: only detach it.
    grid.removeMouseListener (this);
    if (auto* parent = processor.stepSequencer.getParentComponent())
        parent->removeChildComponent (&processor.stepSequencer);
}

void ZelnEditor::paint (juce::Graphics& g)
{
    g.fillAll (MiniKnob::editorBgColour);
}

void ZelnEditor::timerCallback()
{
    // A restore made while the view is hidden waits for the first visible tick.
    if (! isShowing())
        return;
    runTick();
}

void ZelnEditor::applyStripTextColour()
{
    const auto* stripTextBlack = processor.apvts.getRawParameterValue ("stripTextBlack");
    const bool black = stripTextBlack != nullptr && stripTextBlack->load() > stripTextSwitch;
    MiniKnob::stripTextColour = black ? juce::Colours::black : juce::Colours::white;
}

void ZelnEditor::applyStoredWindowSize()
{
    setResizable (true, false);
    const auto& state = processor.apvts.state;
    const auto size = EditorLayout::initialWindowSize (state.getProperty ("windowWidth"),
                                                       state.getProperty ("windowHeight"));
    setResizeLimits (EditorLayout::minWidth, EditorLayout::minHeight, EditorLayout::maxWidth, EditorLayout::maxHeight);
    setSize (size.x, size.y);
}

void ZelnEditor::addToGrid (std::initializer_list<juce::Component*> components, bool visible)
{
    for (auto* c : components)
    {
        grid.addChildComponent (c);
        c->setVisible (visible);
    }
}

//==============================================================================
ZelnEditor::FlatButtonLnF::~FlatButtonLnF() = default;

juce::Colour ZelnEditor::FlatButtonLnF::fillColour (juce::Colour background, bool highlighted, bool down) noexcept
{
    if (down)
        return background.brighter (downBrightening);
    if (highlighted)
        return background.brighter (hoverBrightening);
    return background;
}

juce::Font ZelnEditor::FlatButtonLnF::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // A tall, narrow button (an assign arrow) keeps a caption its width can hold.
    const float height = std::min (captionShare * (float) buttonHeight, captionWidthShare * (float) button.getWidth());
    return ControlFont::plain (std::max (minCaptionHeight, height));
}

void ZelnEditor::FlatButtonLnF::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                      const juce::Colour& background, bool highlighted, bool down)
{
    const auto area = button.getLocalBounds().toFloat();
    const auto radius = cornerShare * std::min (area.getWidth(), area.getHeight());

    g.setColour (fillColour (background, highlighted, down));
    g.fillRoundedRectangle (area, radius);

    if (button.getClickingTogglesState() && button.getToggleState())
    {
        g.setColour (juce::Colours::white.withAlpha (toggledOverlayAlpha));
        g.fillRoundedRectangle (area, radius);
    }
}
