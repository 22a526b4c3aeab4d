#include "editor/WaveformScreen.h"
#include "engine/DisplayBuffer.h"

WaveformScreen::WaveformScreen (DisplayBuffer& main, DisplayBuffer& second)
    : mainBuffer (main), secondBuffer (second)
{
}

WaveformScreen::~WaveformScreen() = default;
