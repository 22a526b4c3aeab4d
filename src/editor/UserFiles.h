#pragma once

#include <JuceHeader.h>
#include <functional>
#include <optional>
#include "processor/UserFiles.h"

// The files that the user names (presets, palettes), and the questions asked before one is
// overwritten or deleted. The folder and the safe write are processor/UserFiles.h.
namespace UserFiles
{
// The longest name accepted, in UTF-8 bytes.
constexpr size_t maxNameBytes = 200;

// The file for a typed name in a folder: the trimmed name plus the extension, directly in the
// folder. A name that is empty, holds a separator or a control character, starts with '.', is
// too long, or would not land directly in the folder gives nothing.
std::optional<juce::File> fileInFolder (const juce::File& folder, const juce::String& typedName,
                                        const juce::String& extension);

using Writer = std::function<bool (const juce::File&, const juce::MemoryBlock&)>;

// Asks the user a question with a row of buttons; the answer is 1 for the first button and 0
// for the last or a dismissed box. Tests install one that answers at once.
using Confirmation = std::function<void (const juce::String& title, const juce::String& message,
                                         const juce::StringArray& buttons, std::function<void (int)> answer)>;

// The asynchronous message box tied to a component; a component gone before the answer gets none.
Confirmation alertWindowFor (juce::Component& owner);
} // namespace UserFiles
