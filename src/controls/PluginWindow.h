#pragma once

#include <JuceHeader.h>
#include <memory>

// The editor's frame, its only direct child: it holds the slot grid and the
// waveform screen and puts the window's resize corner onto the editor that
// encloses it. Message thread only.
class PluginWindow : public juce::Component
{
public:
    static constexpr int cornerSize = 16;
    // The editor's own limits: a corner drag never makes a size the editor would refuse.
    static constexpr int minWidth = 400;
    static constexpr int minHeight = 300;
    static constexpr int maxWidth = 4000;
    static constexpr int maxHeight = 3000;

    PluginWindow();
    ~PluginWindow() override;

    juce::Rectangle<int> getContentArea() const { return getLocalBounds(); }

    // Null until the frame first reaches an editor.
    juce::ResizableCornerComponent* getResizeCorner() const noexcept { return resizeCorner.get(); }

    void parentHierarchyChanged() override;
    void resized() override;

private:
    juce::AudioProcessorEditor* findEditor() const;

    std::unique_ptr<juce::ResizableCornerComponent> resizeCorner;
    juce::ComponentBoundsConstrainer constrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};
