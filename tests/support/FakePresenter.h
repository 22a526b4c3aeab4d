#pragma once

#include <JuceHeader.h>
#include <functional>
#include "editor/UserFiles.h"

// Stands in for the message box of the user-file pop-ups: keeps the question asked and answers
// it at once, or keeps the answer for the test to give later (as a user would, after a close).
struct FakePresenter
{
    juce::String asked;   // title|message|buttons
    bool answerNow = true;
    int answerWith = 0;
    std::function<void (int)> pendingAnswer;

    UserFiles::Confirmation confirmation()
    {
        return [this] (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
                       std::function<void (int)> answer)
        {
            asked = title + "|" + message + "|" + buttons.joinIntoString (",");
            if (answerNow)
                answer (answerWith);
            else
                pendingAnswer = std::move (answer);
        };
    }
};
