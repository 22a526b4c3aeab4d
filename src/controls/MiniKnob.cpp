#include "controls/MiniKnob.h"

juce::Colour MiniKnob::editorBgColour { MiniKnob::defaultEditorBg };
