/*
 * Configures the waveform selector, five bipolar knobs and an octave stepper, and passes one
 * name-strip height on to the knobs and the stepper. The ranges set here are what the knobs later
 * clamp and normalise against.
 */
#include "controls/ExtraOsc.h"

namespace
{
struct KnobRange { double minimum, maximum; };
constexpr KnobRange fullSwing { -1.0, 1.0 };
constexpr KnobRange detuneSwing { -0.5, 0.5 };
} // namespace

ExtraOsc::ExtraOsc()
{
    shapeSelector.shape = WaveformSelector::customBuffer;
    shapeSelector.repaint();
    addAndMakeVisible (shapeSelector);

    // The knobs all start at 0, the middle of both ranges, so their normalised value is 0.5.
    // Detune gets half the swing of the others.
    const std::pair<KnobController*, KnobRange> knobs[] = { { &oscVolKnob, fullSwing }, { &detuneKnob, detuneSwing },
                                                            { &panKnob, fullSwing }, { &fmKnob, fullSwing },
                                                            { &mainVolKnob, fullSwing } };
    for (const auto& [knob, range] : knobs)
    {
        knob->setRange (range.minimum, range.maximum, 0.0);
        knob->knob.bipolar = true;
        knob->knob.repaint();
        addAndMakeVisible (*knob);
    }

    octaveButton.setRange (minOctave, maxOctave, 0);
    addAndMakeVisible (octaveButton);
}

// Members go in reverse order: the stepper, the knobs from the last, then the selector.
ExtraOsc::~ExtraOsc() = default;

void ExtraOsc::setNameStripHeight (int height)
{
    for (auto* knob : { &oscVolKnob, &detuneKnob, &panKnob, &fmKnob, &mainVolKnob })
    {
        knob->knob.stripHeight = height;
        knob->knob.repaint();
    }
    octaveButton.stripHeight = height;
    octaveButton.repaint();
}
