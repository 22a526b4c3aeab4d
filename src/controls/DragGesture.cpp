/*
 * Brackets parameter writes with host change gestures, remembering which parameters were begun so
 * that each gets exactly one matching end.
 */
#include "controls/DragGesture.h"

#include <algorithm>

DragGesture::~DragGesture()
{
    end();
}

void DragGesture::touch (juce::AudioProcessorParameter* parameter)
{
    held = true;
    if (parameter == nullptr || std::find (touched.begin(), touched.end(), parameter) != touched.end())
        return;
    // Recorded before beginning, so later writes in the same drag skip the begin.
    touched.push_back (parameter);
    parameter->beginChangeGesture();
}

void DragGesture::write (juce::AudioProcessorParameter* parameter, float normalised)
{
    if (parameter == nullptr)
        return;
    // The gesture must be open before the value reaches the host.
    if (held)
        touch (parameter);
    parameter->setValueNotifyingHost (normalised);
}

void DragGesture::end()
{
    held = false;
    for (auto* parameter : touched)
        parameter->endChangeGesture();
    touched.clear();
}
