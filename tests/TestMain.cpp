#include <JuceHeader.h>
#include <gtest/gtest.h>

// Components and timers need JUCE's message manager; nothing here opens a window.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
