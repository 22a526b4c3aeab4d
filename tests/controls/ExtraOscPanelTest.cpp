/*
 * Checks an extra oscillator panel on its own, without a processor: the ranges and starting values
 * of its controls, the octave stepper's wrap-round, and a strip height that the panel hands down
 * to its children.
 */
#include <gtest/gtest.h>
#include "controls/ExtraOsc.h"
#include "support/MouseEvents.h"

namespace ExtraOscPanelTests
{

TEST (ExtraOscPanel, BuildsItsControlsAtTheirStartingValues)
{
    ExtraOsc panel;
    EXPECT_EQ (panel.shapeSelector.shape, WaveformSelector::customBuffer);
    EXPECT_EQ (panel.shapeSelector.getParentComponent(), &panel);

    struct Case { KnobController* knob; const char* name; double minimum, maximum; };
    for (const auto& c : { Case { &panel.oscVolKnob, "Osc Vol", -1.0, 1.0 }, Case { &panel.detuneKnob, "Detune", -0.5, 0.5 },
                           Case { &panel.panKnob, "Pan", -1.0, 1.0 }, Case { &panel.fmKnob, "FM", -1.0, 1.0 },
                           Case { &panel.mainVolKnob, "Main Vol", -1.0, 1.0 } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.knob->knob.name, c.name);
        EXPECT_EQ (c.knob->getMinimum(), c.minimum);
        EXPECT_EQ (c.knob->getMaximum(), c.maximum);
        // Zero is the middle of these symmetric ranges, so the face shows 0.5; for detune that is
        // (0 + 0.5) / 1.
        EXPECT_EQ (c.knob->getDefault(), 0.0);
        EXPECT_EQ (c.knob->getValue(), 0.0);
        EXPECT_TRUE (c.knob->knob.bipolar);
        EXPECT_FLOAT_EQ (c.knob->knob.getDisplayValue(), 0.5f);   // the face's centre
        EXPECT_EQ (c.knob->getParentComponent(), &panel);
    }

    EXPECT_EQ (panel.octaveButton.name, "Octave");
    EXPECT_EQ (panel.octaveButton.getMinimum(), -3);
    EXPECT_EQ (panel.octaveButton.getMaximum(), 3);
    EXPECT_EQ (panel.octaveButton.getValue(), 0);
}

TEST (ExtraOscPanel, OctaveStepsFromThreeToMinusThree)
{
    ExtraOsc panel;
    auto& octave = panel.octaveButton;
    octave.setBounds (0, 0, 50, 60);
    int changes = 0;
    octave.onValueChange = [&changes] { ++changes; };

    // Set without notification, so the one change counted below is the click's. A click at the
    // maximum wraps round to the minimum.
    octave.setValue (3, false);
    testsupport::click (octave, { 25.0f, 20.0f });
    EXPECT_EQ (octave.getValue(), -3);
    EXPECT_EQ (changes, 1);
}

TEST (ExtraOscPanel, NameStripHeightReachesTheKnobsAndTheStepper)
{
    ExtraOsc panel;
    // One call on the panel must reach the five knobs and the stepper, which is a different type
    // and is checked apart.
    panel.setNameStripHeight (20);
    for (auto* knob : { &panel.oscVolKnob, &panel.detuneKnob, &panel.panKnob, &panel.fmKnob, &panel.mainVolKnob })
        EXPECT_EQ (knob->knob.stripHeight, 20) << knob->knob.name;
    EXPECT_EQ (panel.octaveButton.stripHeight, 20);
}

} // namespace ExtraOscPanelTests
