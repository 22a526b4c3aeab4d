/*
 * Runs the GoogleTest suite inside JUCE's GUI lifetime, itself nested within the atoms' hold.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

void* holdWindowManagerAtoms();
void releaseWindowManagerAtoms (void* holder);

int main (int argc, char** argv)
{
    auto* atoms = holdWindowManagerAtoms();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    // The inner scope has already shut JUCE down here.
    releaseWindowManagerAtoms (atoms);
    return result;
}
