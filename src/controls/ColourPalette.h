#pragma once

// Selects which named colour palette the editor's controls use.
class ColourPalette
{
public:
    ColourPalette() = default;

    int getActiveIndex() const noexcept { return activeIndex; }
    void setActiveIndex (int index) noexcept { activeIndex = index; }

private:
    int activeIndex = 0;
};
