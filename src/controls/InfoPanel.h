#pragma once

#include <JuceHeader.h>
#include <array>

class KnobController;

// The help pop-up of info mode. For a knob it is also a small inspector: the
// value as an editable number and a bar, and one row per modulation mapping
// with the source's name, an editable amount and a bipolar amount bar. Amounts
// show doubled, so stored -0.5..0.5 read -1..1. Message thread only; the
// editor hides it before a control it points to goes away.
class InfoPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 280;
    static constexpr int textWrapWidth = 252;
    static constexpr int heightWithKnob = 98;
    static constexpr int heightWithoutKnob = 48;
    static constexpr int heightPerMapping = 44;
    static constexpr int minHeight = 60;
    static constexpr int maxHeight = 500;
    static constexpr int maxRows = 4;
    static constexpr float textFontHeight = 14.0f;

    // Where paint puts everything, from the panel's bounds.
    struct Layout
    {
        juce::Rectangle<float> title, valueLabel, valueBox, valueBar, text;
        std::array<juce::Rectangle<float>, maxRows> modDots, modNames, modBoxes, modBars;
        int rows = 0;
    };

    InfoPanel();
    ~InfoPanel() override;

    static Layout layoutFor (juce::Rectangle<float> bounds, bool withKnob, int mappingRows) noexcept;
    static int panelHeight (bool withKnob, int mappings, float textHeight) noexcept;
    // Top-left corner for an anchor given in the parent's coordinates.
    static juce::Point<int> panelPosition (juce::Rectangle<int> anchorArea, int parentWidth, int parentHeight,
                                           int height) noexcept;
    static float measureTextHeight (const juce::String& text);
    static juce::String formatAmount (float storedAmount);

    // Opens the panel next to anchor, moves it there, or closes it when it already shows for anchor.
    void showForKnob (const juce::String& title, const juce::String& text, juce::Component* anchor,
                      KnobController* knob);
    void hide();

    juce::String getDisplayValue() const;
    double getNormalisedValue() const;
    void updateValueFromNorm (double t);
    // Writes the amount of the row-th active mapping of the knob's slot.
    void updateModAmount (int row, float amount);

    void startTextEditing (int row);
    void commitTextEdit();

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getText() const noexcept { return text; }
    KnobController* getKnob() const noexcept { return knob; }
    juce::Component* getAnchor() const noexcept { return anchor; }
    int getEditRow() const noexcept { return editRow; }
    int getRowCount() const noexcept { return rowCount; }
    juce::Rectangle<float> getValueBox() const noexcept { return valueBox; }
    juce::Rectangle<float> getValueBar() const noexcept { return valueBar; }
    juce::Rectangle<float> getModBox (int row) const noexcept { return modBoxes[(size_t) row]; }
    juce::Rectangle<float> getModBar (int row) const noexcept { return modBars[(size_t) row]; }
    juce::TextEditor& getEditor() noexcept { return editor; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    int activeMappingCount() const;
    void setValueFromBar (float x);
    void setAmountFromBar (int row, float x);
    void paintBox (juce::Graphics&, juce::Rectangle<float> box, const juce::String& text) const;
    void paintModRows (juce::Graphics&, const Layout&);

    juce::String title;
    juce::String text;
    KnobController* knob = nullptr;
    juce::Component* anchor = nullptr;
    // Hit rectangles, written by paint so that a click tests what was drawn last.
    juce::Rectangle<float> valueBox;
    juce::Rectangle<float> valueBar;
    std::array<juce::Rectangle<float>, maxRows> modBars;
    std::array<juce::Rectangle<float>, maxRows> modBoxes;
    int rowCount = 0;
    int dragRow = -1;    // -1 none, 0 the value bar, k the amount bar of row k - 1
    int editRow = -1;    // -1 none, 0 the value, k the amount of row k - 1
    juce::TextEditor editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoPanel)
};
