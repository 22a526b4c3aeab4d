/*
 * Opens the plugin editor over a live processor and checks its controls in both directions: what
 * they show on opening, and what their callbacks write to parameters, the modulation router, the
 * voices and the effects. Expected bindings stand in a hand-written table, so the editor's own
 * tables are not compared with themselves. Stored values are mostly set before the editor opens,
 * then read back from the controls. Some writes take effect at once, others when an audio block
 * runs, so the order of setting, opening and processing is part of what is tested.
 */
#include "EditorFixture.h"
#include "editor/modules/ExtraOscModule.h"
#include "controls/KnobGeometry.h"
#include "engine/EnvCompute.h"
#include "engine/ExtraOscNode.h"
#include "engine/PreFilter.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <thread>
#include <tuple>
#include "editor/modules/DelayModule.h"
#include "editor/modules/ChorusModule.h"
#include "editor/modules/ExtraFilterModule.h"
#include "editor/modules/MainVolModule.h"
#include "editor/modules/ReverbModule.h"
#include "editor/modules/SaturatorModule.h"
#include "editor/modules/HardWallModule.h"
#include "editor/modules/NormalizeModule.h"
#include "editor/modules/VoicesModule.h"
#include "editor/modules/MonoModule.h"
#include "editor/modules/ActionModule.h"
#include "editor/modules/WaveFollowerModule.h"
#include "editor/modules/StepSeqModule.h"
#include "editor/modules/SourceModule.h"
#include "editor/modules/EnvelopeModule.h"

namespace EditorWiringTests
{

// The constructor's wiring of the oscillator, voice, filter, magnet panel, effect,
// extra oscillator, wave follower, envelope and LFO controls: what each control is
// bound to, what it shows at start, and what its callbacks write.

namespace
{
using Knob = std::function<KnobController& (ZelnEditor&)>;

// One row of the binding tables as they are specified, independent of the code's tables.
struct BoundKnob
{
    // The name drawn on the knob. It does not identify a row, since "Drive", "Mix", "Filter" and
    // "Dry/Wet" occur several times; failures are traced by parameterId instead.
    const char* label;
    // A function rather than a pointer, because the table is built once and outlives the editors
    // of the single tests. It is resolved against whichever editor the running test has opened.
    Knob knob;
    const char* parameterId;
    // Index into the processor's colour palette; the strip must have exactly that colour when the
    // editor opens.
    int palette;
    bool bipolar;
    std::optional<bool> visible;     // empty: decided later by the magnet selection
};

// The return type of the lambda has to be written out: left to deduction it would be a value, not
// a reference to the editor's own knob.
Knob member (KnobController ZelnEditor::* m)
{
    return [m] (ZelnEditor& e) -> KnobController& { return e.*m; };
}

// A knob of a module kind that keeps its controls in its record.
template <typename Module>
Knob recordKnob (KnobController Module::* m)
{
    // The module record is looked up when the row is used, not when the table is built, so the row
    // works for an editor created later.
    return [m] (ZelnEditor& e) -> KnobController& { return e.modules.get<Module>().*m; };
}

// The property is one of the editor's enumerators, such as force or downUp, and serves directly as
// an index into magnetKnobs. It has to lie within that array, as nothing here checks it.
Knob magnetKnob (int property)
{
    return [property] (ZelnEditor& e) -> KnobController& { return e.magnetKnobs[(size_t) property]; };
}

// The index counts from 0 while the parameter names count from 1, so followerKnob (true, 2)
// belongs to "wf3Depth".
Knob followerKnob (bool depth, int i)
{
    return [depth, i] (ZelnEditor& e) -> KnobController&
    { return depth ? e.modules.get<WaveFollowerModule>().depthKnobs[(size_t) i] : e.modules.get<WaveFollowerModule>().smoothKnobs[(size_t) i]; };
}

using E = ZelnEditor;
// The rows are built on the first call and shared afterwards. A new bound knob needs its row here
// with an id that exists in the parameter tree, because the test dereferences the parameter
// without looking for null. The order of the rows does not matter to the test.
const std::vector<BoundKnob>& specifiedBindings()
{
    static const std::vector<BoundKnob> rows {
        // Oscillator, view, sub, global scales, Glide, filter and pre-filter.
        { "Pitch", member (&E::pitchKnob), "pitch", 0, true, true },
        { "Volume", member (&E::volumeKnob), "gain", 0, false, true },
        { "Zoom Y", member (&E::zoomYKnob), "zoomY", 0, true, true },
        { "Zoom X", member (&E::zoomXKnob), "zoomX", 0, true, true },
        { "Warp X", member (&E::warpXKnob), "warpX", 0, true, true },
        { "Center X", member (&E::centerXKnob), "centerX", 0, true, true },
        { "Center Y", member (&E::centerYKnob), "centerY", 0, true, true },
        { "Straight M", member (&E::straightMKnob), "straighten", 6, true, true },
        { "Phase", member (&E::phaseKnob), "phaseGlobal", 0, true, true },
        { "Noise", member (&E::noiseKnob), "noiseLayer", 0, true, true },
        { "Sub", member (&E::subKnob), "subMix", 0, false, true },
        { "SubBlend", member (&E::subBlendKnob), "sub2Mix", 0, false, true },
        { "SubSource", member (&E::subSourceKnob), "subSource", 0, false, true },
        { "LFO Speed", member (&E::lfoSpeedKnob), "lfoSpeedScale", 0, true, true },
        { "LFO Depth", member (&E::lfoDepthKnob), "lfoDepthScale", 0, true, true },
        { "Mag Speed", member (&E::magSpeedKnob), "magSp", 0, true, true },
        { "ENV Speed", member (&E::envSpeedKnob), "envSpeedScale", 0, true, true },
        { "ENV Depth", member (&E::envDepthKnob), "envDepthScale", 0, true, true },
        { "All Speed", member (&E::allSpeedKnob), "allSpeed", 0, true, true },
        { "All Depth", member (&E::allDepthKnob), "allDepth", 0, true, true },
        { "All", member (&E::allKnob), "allSpeedDepth", 0, true, true },
        { "Glide", recordKnob (&MonoModule::glide), "glideTime", 0, false, false },
        { "Cutoff", member (&E::filterCutoffKnob), "filterCutoff", 5, false, true },
        { "Resonance", member (&E::filterResoKnob), "filterReso", 6, false, true },
        { "Drive", member (&E::filterDriveKnob), "filterDrive", 7, false, true },
        { "LP/BP/HP", member (&E::filterMorphKnob), "filterMorph", 0, false, true },
        { "Slope", member (&E::filterSlopeKnob), "filterSlope", 1, false, true },
        { "Vowel", member (&E::filterVowelKnob), "filterVowel", 0, false, true },
        { "Formant", member (&E::filterFormantKnob), "filterFormantShift", 0, true, true },
        { "Dry/Wet", member (&E::filterDryWetKnob), "filterDryWet", 2, false, true },
        { "Cycle Skip", member (&E::pfCycleSkipKnob), "pfCycleSkip", 3, true, true },
        { "Curvature", member (&E::pfCurvatureKnob), "pfCurvature", 4, false, true },
        { "Prefilter", member (&E::pfCutoffKnob), "pfCutoff", 5, true, true },
        { "Resonance", member (&E::pfResoKnob), "pfReso", 6, false, true },
        { "Dry/Wet", member (&E::pfDryWetKnob), "pfDryWet", 7, false, true },
        // The selected magnet, bound to magnet 0.
        { "Force", magnetKnob (E::force), "magForce0", 0, true, {} },
        { "Speed", magnetKnob (E::speed), "magSpeed0", 4, true, {} },
        { "Down/Up", magnetKnob (E::downUp), "magUpDown0", 4, true, {} },
        { "Left/Right", magnetKnob (E::leftRight), "magLeftRight0", 4, true, {} },
        { "Size", magnetKnob (E::size), "magSize0", 0, false, {} },
        { "Polarity", magnetKnob (E::polarity), "magPolarity0", 0, true, {} },
        { "Shape", magnetKnob (E::shape), "magShape0", 0, true, {} },
        { "Resolution", magnetKnob (E::resolution), "magResolution0", 0, true, {} },
        { "Phase", magnetKnob (E::phase), "magPhase0", 0, true, {} },
        { "Unfold", magnetKnob (E::unfold), "magUnfold0", 0, true, {} },
        { "Bend", magnetKnob (E::bend), "magBend0", 0, true, {} },
        { "Delay", magnetKnob (E::delay), "magDelay0", 4, true, {} },
        { "Feedback", magnetKnob (E::feedback), "magFeedback0", 4, true, {} },
        { "FX", magnetKnob (E::fx), "magFx0", 0, true, {} },
        // Effects, Action and Main Vol: modules, hidden until spawned.
        { "Chorus", recordKnob (&ChorusModule::amount), "chorusAmt", 0, false, false },
        { "Detune", recordKnob (&ChorusModule::detune), "chorusDetune", 1, false, false },
        { "Rate", recordKnob (&ChorusModule::rate), "chorusRate", 2, false, false },
        { "Filter", recordKnob (&ChorusModule::filter), "chorusFilter", 3, true, false },
        { "Drive", recordKnob (&SaturatorModule::drive), "tanhDrive", 0, false, false },
        { "Mix", recordKnob (&SaturatorModule::mix), "tanhMix", 1, false, false },
        { "Feedback", recordKnob (&DelayModule::feedback), "delayFeedback", 4, false, false },
        { "Mix", recordKnob (&DelayModule::mix), "delayMix", 4, false, false },
        { "Milliseconds", recordKnob (&DelayModule::milliseconds), "delayMs", 4, true, false },
        { "PingPong", recordKnob (&DelayModule::pingPong), "delayPingPong", 4, true, false },
        { "PhaseInv", recordKnob (&DelayModule::phaseInv), "delayWidth", 4, true, false },
        { "Filter", recordKnob (&DelayModule::filter), "delayFilter", 4, true, false },
        { "Rev Size", recordKnob (&ReverbModule::size), "reverbSize", 5, false, false },
        { "Pre-delay", recordKnob (&ReverbModule::preDelay), "reverbPreDelay", 5, false, false },
        { "Filter", recordKnob (&ReverbModule::filter), "reverbDamping", 5, true, false },
        { "Dry/Wet", recordKnob (&ReverbModule::dryWet), "reverbMix", 5, false, false },
        { "Cutoff", recordKnob (&ExtraFilterModule::cutoff), "efCutoff", 0, false, false },
        { "Resonance", recordKnob (&ExtraFilterModule::reso), "efReso", 0, false, false },
        { "Drive", recordKnob (&ExtraFilterModule::drive), "efDrive", 0, false, false },
        { "LP/BP/HP", recordKnob (&ExtraFilterModule::morph), "efMorph", 0, true, false },
        { "Slope", recordKnob (&ExtraFilterModule::slope), "efSlope", 0, false, false },
        { "Dry/Wet", recordKnob (&ExtraFilterModule::dryWet), "efDryWet", 0, false, false },
        { "Vowel", recordKnob (&ExtraFilterModule::vowel), "efVowel", 0, false, false },
        { "Formant", recordKnob (&ExtraFilterModule::formant), "efFormantShift", 0, true, false },
        { "Vol", recordKnob (&MainVolModule::volume), "mainVol", 0, false, false },
        { "Attraction", recordKnob (&ActionModule::attraction), "attraction", 0, true, false },
        { "Repulsion", recordKnob (&ActionModule::repulsion), "actionRepulsion", 0, true, false },
        { "Friction", recordKnob (&ActionModule::friction), "actionFriction", 0, false, false },
        { "Depth", recordKnob (&ActionModule::depth), "actionDepth", 0, true, false },
        { "Smooth", recordKnob (&ActionModule::smooth), "actionSmooth", 0, false, false },
        // Wave followers 1..3.
        { "Depth", followerKnob (true, 0), "wf1Depth", 0, true, false },
        { "Smooth", followerKnob (false, 0), "wf1Smooth", 0, false, false },
        { "Depth", followerKnob (true, 2), "wf3Depth", 0, true, false },
        { "Smooth", followerKnob (false, 2), "wf3Smooth", 0, false, false },
    };
    return rows;
}

// Gives the point in the knob's own coordinates, worked out from its present size and the height
// of its name strip. The knob must therefore have its bounds first; tests on hidden module knobs
// give them 30 x 52 before asking.
juce::Point<float> dialCentre (const KnobController& knob)
{
    const auto dial = KnobGeometry::forBounds ((float) knob.getWidth(), (float) knob.getHeight(),
                                               (float) knob.knob.drawnStripHeight());
    return { dial.centreX, dial.centreY };
}

// A click on a toggling button as JUCE delivers it: the state flips, then onClick runs.
void clickToggle (juce::Button& button)
{
    // JUCE runs the click callback before setToggleState returns, so a test can check the written
    // value on its next line. No mouse event takes part, which lets this reach the handlers of
    // buttons that are hidden until their module is spawned.
    button.setToggleState (! button.getToggleState(), juce::sendNotification);
}

// A voice of some other kind, for a synthesiser whose voice 0 is no SynthVoice.
class ForeignVoice : public juce::SynthesiserVoice
{
public:
    // These overrides are the functions a juce::SynthesiserVoice must define to be created at all.
    // Their bodies can stay empty because the test that adds this voice plays no note; what counts
    // is that its type is not SynthVoice.
    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int, float, juce::SynthesiserSound*, int) override {}
    void stopNote (float, bool) override {}
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}
};
} // namespace

// Adds short ways to reach parameters, modulation slots and source colours, and to run audio block
// by block. Tests that compare the state before and after one block call prepare() first and then
// processOneBlock(); the others use the fixture's prepareAndProcessBlock().
class EditorWiring : public EditorFixture
{
protected:
    // Both the announced block size and the length of the processed buffer, so they cannot drift
    // apart. It also gives the index of the last sample a block writes, 511.
    static constexpr int blockSize = 512;

    // Dereferences the lookup directly, so the id must exist; an unknown one yields a null pointer
    // in JUCE.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->apvts.getParameter (id); }

    // The slot a knob on this parameter has to carry as its modulation target. A parameter without
    // an entry in the cache gives -1, so an expected -1 means "no slot" and equality alone does
    // not show that a slot exists.
    int slotOf (const juce::String& id)
    {
        return processor->paramCache.getEntry (id) != nullptr ? ParamCache::slotForId (id.toRawUTF8()) : -1;
    }

    void prepare()
    {
        // JUCE's prepareToPlay does not store the rate and block size in the base class. They are
        // set first, so that code asking the processor for them during preparation gets the same
        // figures as the arguments.
        processor->setRateAndBufferSizeDetails (48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
    }

    // The audio is thrown away: callers look at what the block left in the processor. The MIDI
    // buffer is empty, so this call sends no note.
    void processOneBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    // The tests below show the source numbering: 0 and 1 are the first two envelopes, 2 is LFO 1,
    // 6 to 8 are LFOs 3 to 5, 14 to 19 the envelope module's strips, 28 to 30 the wave followers,
    // and 32 to 39 Action, one for each magnet.
    juce::Colour router (int source) { return processor->router.getSourceColour (source); }
};

//==============================================================================
TEST_F (EditorWiring, EveryBoundKnobShowsItsParameterWithTheSpecifiedColourFaceAndSlot)
{
    // Values away from the defaults, so that a knob showing its default would be caught.
    for (const auto& row : specifiedBindings())
        parameter (row.parameterId).setValueNotifyingHost (0.3f);
    // The parameters have already moved when the editor is built, so the knobs have to pick the
    // values up on opening and cannot rely on hearing a change.
    auto& e = open();

    auto& apvts = processor->apvts;
    for (const auto& row : specifiedBindings())
    {
        SCOPED_TRACE (row.parameterId);
        auto& knob = row.knob (e);
        const auto raw = apvts.getRawParameterValue (row.parameterId)->load();
        // The expected position is derived from the stored value rather than taken as 0.3, because
        // a range with steps may have snapped it to its nearest step. The limit keeps a rounding
        // error in the conversion from leaving 0..1.
        const auto expected = juce::jlimit (0.0f, 1.0f, apvts.getParameterRange (row.parameterId).convertTo0to1 (raw));
        EXPECT_EQ (knob.knob.name, row.label);
        EXPECT_NEAR (knob.getValue(), expected, 1.0e-6);
        EXPECT_EQ (knob.knob.stripColour, processor->colourPalette.getColour (row.palette));
        EXPECT_EQ (knob.knob.bipolar, row.bipolar);
        if (row.visible.has_value())
            EXPECT_EQ (knob.isVisible(), *row.visible);
        EXPECT_EQ (knob.getParentComponent(), &e.grid);
        EXPECT_EQ (knob.assign.router, &processor->router);
        EXPECT_EQ (knob.assign.targetSlot, slotOf (row.parameterId));
        EXPECT_TRUE (knob.infoText.isNotEmpty());
    }

    // Spot figures of the slot numbering.
    EXPECT_EQ (e.magnetKnobs[E::force].assign.targetSlot, 256);
    // The loop compares slots with the parameter cache's own numbering, so a renumbering would
    // shift both sides and still pass. The literal figures here pin the numbers themselves: magnet
    // 0 has Force at 256, Size at 257 and FX at 266.
    EXPECT_EQ (e.magnetKnobs[E::size].assign.targetSlot, 257);
    EXPECT_EQ (e.magnetKnobs[E::fx].assign.targetSlot, 266);
    EXPECT_EQ (e.filterCutoffKnob.knob.stripColour, processor->colourPalette.getColour (5));
    EXPECT_EQ (e.modules.get<ExtraOscModule>().oscs[1].panKnob.assign.targetSlot, slotOf ("extraOsc2Pan"));
    // Without this line, a parameter that lost its slot would pass the comparison above as -1
    // against -1.
    EXPECT_GE (e.modules.get<ExtraOscModule>().oscs[1].panKnob.assign.targetSlot, 0);
}

// Pins literal slot numbers, as these strips are not in the binding table. In Envelope 5 the curve
// dots directly follow the knobs: attack 132, depth 136, first dot 137. Envelope 1 keeps them
// apart, with attack at 2 and its first dot at 79, so one formula cannot serve both.
TEST_F (EditorWiring, EnvelopeAndLfoStripsTargetTheirSlots)
{
    auto& e = open();
    // The module's strips begin with Envelope 3, because the first two envelopes are fixed members
    // of the editor. Index 2 is therefore Envelope 5.
    auto& env5 = *e.modules.get<EnvelopeModule>().strips[2];
    EXPECT_EQ (env5.attackKnob.assign.targetSlot, 132);
    EXPECT_EQ (env5.depthKnob.assign.targetSlot, 136);
    for (int k = 0; k < EnvGraph::numCurveDots; ++k)
    {
        EXPECT_EQ (env5.graph.curveAssign[(size_t) k].targetSlot, 137 + k);
        EXPECT_EQ (e.env1Strip.graph.curveAssign[(size_t) k].targetSlot, 79 + k);
        EXPECT_EQ (e.env2Strip.graph.curveAssign[(size_t) k].targetSlot, 82 + k);
    }
    EXPECT_EQ (e.env1Strip.attackKnob.assign.targetSlot, 2);
    EXPECT_EQ (e.env2Strip.depthKnob.assign.targetSlot, 26);

    // The samples fit blocks of four slots that start at 27, one block per LFO: LFO 2 begins at 27
    // + 4 = 31 and LFO 8 at 27 + 7 * 4 = 55. Within a block the order is speed, depth, phase, exp,
    // which the inner loop counts with k.
    const std::vector<std::pair<int, int>> firstSlots { { 1, 27 }, { 2, 31 }, { 8, 55 } };
    for (const auto& [lfo, first] : firstSlots)
    {
        auto& strip = e.lfoStrip (lfo);
        int k = 0;
        for (auto* knob : { &strip.speedKnob, &strip.depthKnob, &strip.phaseKnob, &strip.expKnob })
        {
            EXPECT_EQ (knob->assign.targetSlot, first + k) << "LFO " << lfo << " knob " << k;
            EXPECT_EQ (knob->assign.router, &processor->router);
            ++k;
        }
    }
}

//==============================================================================
TEST_F (EditorWiring, AStoredShapeIsShownAndReachesTheVoicesAtTheNextBlockOnly)
{
    // The voices are prepared before the stored shape changes, so that the tables still hold
    // something else when the editor opens. Otherwise the first check after opening could not tell
    // whether the editor had written them.
    prepare();
    setPlain ("oscShape", 3.0f);
    auto& e = open();
    EXPECT_EQ (e.oscShapeSelector.shape, 3);

    // Fills a fresh oscillator with the shape and compares both the shape tag and the table
    // contents in each voice, since the tag could change without the samples. A voice that is
    // missing or has no oscillator gives false, so it cannot slip through as a match.
    auto tableHolds = [this] (BufferOscillator::Shape shape)
    {
        BufferOscillator reference;
        reference.fillShape (shape);
        for (int v = 0; v < processor->synth.getNumVoices(); ++v)
        {
            auto* voice = processor->synth.getSynthVoice (v);
            if (voice == nullptr || voice->oscNode == nullptr)
                return false;
            if (voice->oscNode->oscillator.getShape() != shape || voice->oscNode->oscillator.table != reference.table)
                return false;
        }
        return true;
    };

    // The editor wrote no table; the block loop follows the parameter.
    EXPECT_FALSE (tableHolds (BufferOscillator::saw));
    processOneBlock();
    EXPECT_TRUE (tableHolds (BufferOscillator::saw));

    // A choice in the selector writes the parameter; the tables follow at the next block.
    e.oscShapeSelector.shape = WaveformSelector::square;
    // The callback is called by hand, as assigning the field is not a user's choice in the
    // selector. Shape 3 is saw and 4 is square, which is why the parameter must read 4 below.
    e.oscShapeSelector.onShapeChanged (WaveformSelector::square);
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("oscShape")->load(), 4.0f);
    EXPECT_TRUE (tableHolds (BufferOscillator::saw));
    processOneBlock();
    EXPECT_TRUE (tableHolds (BufferOscillator::square));
}

// The stepper has seven positions, -3 to 3, so a whole octave is one sixth of the normalised
// range.
TEST_F (EditorWiring, OctaveStepperShowsWritesAndTakesModulatedPositions)
{
    setPlain ("octaveShift", -3.0f);
    auto& e = open();
    EXPECT_EQ (e.octaveButton.getValue(), -3);
    EXPECT_EQ (e.octaveButton.formatValue (-3), "-3");
    EXPECT_EQ (e.octaveButton.assign.targetSlot, slotOf ("octaveShift"));

    // A modulated position between two steps goes to the nearest: 0.92 * 6 = 5.52 rounds to step
    // 6, which is octave 3. The parameter must then hold that step's exact position, 1.0, and not
    // the 0.92 that came in.
    e.setOctaveFromNormalised (0.92f);
    EXPECT_EQ (e.octaveButton.getValue(), 3);
    EXPECT_FLOAT_EQ (normalised ("octaveShift"), 1.0f);
    e.setOctaveFromNormalised (0.0f);
    EXPECT_EQ (e.octaveButton.getValue(), -3);
    EXPECT_FLOAT_EQ (normalised ("octaveShift"), 0.0f);

    e.octaveButton.setValue (1, true);
    // Octave 1 is the fourth step above -3, hence (1 + 3) / 6.
    EXPECT_NEAR (normalised ("octaveShift"), 4.0f / 6.0f, 1.0e-6);
}

TEST_F (EditorWiring, VoicesDimTheUnisonKnobsBelowTwoAndSetTheSynthsCount)
{
    // 1 and 2 lie on either side of the dimming limit, and 5 is well above it. The editor is
    // closed at the end of each round, so the knobs' dimming is set up afresh from the stored
    // count.
    for (const int voices : { 1, 2, 5 })
    {
        SCOPED_TRACE (voices);
        setPlain ("unisonVoices", (float) voices);
        auto& e = open();
        EXPECT_EQ (e.modules.get<VoicesModule>().voices.getValue(), voices);
        prepareAndProcessBlock();       // the block loop hands the count to the synthesiser
        EXPECT_EQ (processor->synth.unisonCount.load(), voices);
        EXPECT_EQ (e.modules.get<VoicesModule>().detune.knob.stripDimmed, voices < 2);
        EXPECT_EQ (e.modules.get<VoicesModule>().spread.knob.stripDimmed, voices < 2);
        close();
    }

    // The loop leaves the stored count at 5, so choosing 1 here is a real change made through the
    // control of an open editor.
    auto& e = open();
    e.modules.get<VoicesModule>().voices.setValue (1, true);
    prepareAndProcessBlock();
    EXPECT_EQ (processor->synth.unisonCount.load(), 1);
    EXPECT_TRUE (e.modules.get<VoicesModule>().detune.knob.stripDimmed);
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("unisonVoices")->load(), 1.0f);
    e.modules.get<VoicesModule>().voices.setValue (3, true);
    prepareAndProcessBlock();
    EXPECT_EQ (processor->synth.unisonCount.load(), 3);
    EXPECT_FALSE (e.modules.get<VoicesModule>().spread.knob.stripDimmed);

    // Unlike the voice count, detune and spread reach the synthesiser straight from the knobs'
    // callbacks: no block runs between setting them and reading them back.
    e.modules.get<VoicesModule>().detune.setValue (0.25, true);
    e.modules.get<VoicesModule>().spread.setValue (0.75, true);
    EXPECT_FLOAT_EQ (processor->synth.unisonDetune.load(), 0.25f);
    EXPECT_FLOAT_EQ (processor->synth.unisonSpread.load(), 0.75f);

    // Not parameters: a double-click returns them to 0.
    for (auto* knob : { &e.modules.get<VoicesModule>().detune, &e.modules.get<VoicesModule>().spread, &e.flipPanKnob })
        EXPECT_EQ (knob->getDefault(), 0.0);
}

TEST_F (EditorWiring, MonoButtonsMirrorTheirParametersAndLIsOnForGlideMode0)
{
    setPlain ("glideMode", 0.0f);
    setPlain ("monoEnabled", 1.0f);
    auto& e = open();
    EXPECT_TRUE (e.modules.get<MonoModule>().leftButton.getToggleState());
    EXPECT_TRUE (e.modules.get<MonoModule>().monoButton.getToggleState());
    EXPECT_TRUE (e.modules.get<MonoModule>().rightButton.getToggleState());     // "monoRetrigger" defaults to 1
    EXPECT_EQ (e.modules.get<MonoModule>().leftButton.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xFF3A5A3A));

    // This button is the inverse of its parameter: switched off it writes 1, switched on it writes
    // 0. The module's mirror.left follows the button, so it is false while the parameter is 1. The
    // other two buttons write their state unchanged.
    clickToggle (e.modules.get<MonoModule>().leftButton);
    EXPECT_FALSE (e.modules.get<MonoModule>().mirror.left);
    EXPECT_EQ (normalised ("glideMode"), 1.0f);
    clickToggle (e.modules.get<MonoModule>().leftButton);
    EXPECT_TRUE (e.modules.get<MonoModule>().mirror.left);
    EXPECT_EQ (normalised ("glideMode"), 0.0f);

    clickToggle (e.modules.get<MonoModule>().monoButton);
    EXPECT_EQ (normalised ("monoEnabled"), 0.0f);
    clickToggle (e.modules.get<MonoModule>().rightButton);
    EXPECT_EQ (normalised ("monoRetrigger"), 0.0f);
    close();

    setPlain ("glideMode", 1.0f);
    EXPECT_FALSE (open().modules.get<MonoModule>().leftButton.getToggleState());
}

// The delay time is a stepped parameter with positions 0 to 18, shown as names. The stored samples
// take both ends and one value between, and the editor is reopened for each so that the text comes
// from opening it.
TEST_F (EditorWiring, DelayTimeShowsNoteNamesAndTakesModulatedPositions)
{
    const std::vector<std::pair<float, const char*>> stored { { 8.0f, "1/8" }, { 18.0f, "1/1t" }, { 0.0f, "0" } };
    for (const auto& [value, text] : stored)
    {
        setPlain ("delayTime", value);
        auto& e = open();
        EXPECT_EQ (e.modules.get<DelayModule>().time.getValue(), (int) value);
        EXPECT_EQ (e.modules.get<DelayModule>().time.displayText, text);
        close();
    }

    auto& e = open();
    // Half of 18 is step 9, shown as "1/8t". The parameter reads exactly 0.5 because 9 / 18 falls
    // on a step.
    e.setDelayTimeFromNormalised (0.5f);
    EXPECT_EQ (e.modules.get<DelayModule>().time.getValue(), 9);
    EXPECT_EQ (e.modules.get<DelayModule>().time.displayText, "1/8t");
    EXPECT_FLOAT_EQ (normalised ("delayTime"), 0.5f);
    // A number beyond the last step takes the last name, so 25 reads like 18 and does not index
    // past the names.
    EXPECT_EQ (e.modules.get<DelayModule>().time.formatValue (25), "1/1t");
    EXPECT_EQ (e.modules.get<DelayModule>().time.assign.targetSlot, slotOf ("delayTime"));

    e.modules.get<DelayModule>().time.setValue (18, true);
    EXPECT_FLOAT_EQ (normalised ("delayTime"), 1.0f);
    EXPECT_EQ (e.modules.get<DelayModule>().time.displayText, "1/1t");
}

TEST_F (EditorWiring, ActionDepthDoubleClickReturnsToTheMiddleNotToTheDefault)
{
    auto& e = open();
    auto& knob = e.modules.get<ActionModule>().depth;
    // The module is not spawned, so the knob gets a size by hand; without one the dial's centre
    // would be no usable place for the double-click.
    knob.setBounds (0, 0, 30, 52);
    ASSERT_FLOAT_EQ (normalised ("actionDepth"), 1.0f);     // the parameter's default

    const auto at = dialCentre (knob);
    knob.mouseDoubleClick (testsupport::mouseEvent (knob, at, at, testsupport::leftButton, 2));
    // The middle of the knob is 0.5 in its own 0..1 range, and that is 0 in the parameter's plain
    // range. The default lies at the top end, so a reset to the default would leave the knob at 1.
    EXPECT_EQ (knob.getValue(), 0.5);
    EXPECT_FLOAT_EQ (normalised ("actionDepth"), 0.5f);
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("actionDepth")->load(), 0.0f);
}

TEST_F (EditorWiring, SwitchesWriteOneOrZero)
{
    auto& e = open();
    const std::vector<std::pair<juce::Button*, const char*>> switches {
        { &e.autoZoomButton, "autoZoomEnabled" },
        { &e.modules.get<HardWallModule>().button, "hardWallEnabled" },
        { &e.modules.get<NormalizeModule>().button, "normalizeEnabled" },
        { &e.modules.get<ActionModule>().autoDampButton, "autoDampEnabled" },
        { &e.modules.get<ActionModule>().sameFormButton, "sameFormEnabled" },
    };
    // Two clicks per switch try both directions whichever way it starts, and the expected value is
    // taken from the button after each click.
    for (const auto& [button, id] : switches)
    {
        clickToggle (*button);
        EXPECT_EQ (normalised (id), button->getToggleState() ? 1.0f : 0.0f) << id;
        clickToggle (*button);
        EXPECT_EQ (normalised (id), button->getToggleState() ? 1.0f : 0.0f) << id;
    }
    // An even number of clicks brings the button back to where it began, so this shows that it is
    // on in a fresh editor.
    EXPECT_TRUE (e.modules.get<ActionModule>().autoDampButton.getToggleState());

    // The travel toggles write the selected magnet's switches; Open L/R lets Left/Right wrap.
    e.selectedMagnet = 2;
    // The toggles find their parameter through selectedMagnet at the moment of the click, so the
    // ids name magnet 2 although the editor opened with magnet 0. Buttons 1, 2 and 3 of the group
    // are Speed D/U, Open L/R and Open D/U.
    clickToggle (*e.travelGroup.getButton (1));
    EXPECT_EQ (normalised ("mag2_speedDU"), 1.0f);
    clickToggle (*e.travelGroup.getButton (2));
    EXPECT_EQ (normalised ("mag2_openLR"), 1.0f);
    EXPECT_TRUE (e.magnetKnobs[E::leftRight].knob.liveWraps);

    // Freeze goes to the freeze stage's switch, not to a parameter.
    auto& freeze = processor->effectsChain.getFreeze();
    clickToggle (e.freezeButton);
    EXPECT_TRUE (freeze.active.load());
    clickToggle (e.freezeButton);
    EXPECT_FALSE (freeze.active.load());
}

// Switching on squeezes the position into 0.25..0.75, switching off spreads it out again. For y =
// 0.2 that is 0.25 + 0.2 * 0.5 = 0.35, and back (0.35 - 0.25) * 2 = 0.2.
TEST_F (EditorWiring, OpenDownUpKeepsAnExistingMagnetInsideTheMiddleHalf)
{
    auto& e = open();
    auto& magnet = processor->magnets[0];
    magnet.exists = true;
    magnet.y = 0.2f;
    auto& openDU = *e.travelGroup.getButton (3);

    clickToggle (openDU);
    EXPECT_FLOAT_EQ (magnet.y.load(), 0.35f);
    // The knob runs the other way from the screen: its value is 1 - 2 * y, so y = 0.35 gives 0.3.
    // Knob and magnet have to move together, or the next block would work from the old knob value.
    EXPECT_NEAR (processor->apvts.getRawParameterValue ("magUpDown0")->load(), 0.3f, 1.0e-5);
    EXPECT_TRUE (e.magnetKnobs[E::downUp].knob.liveWraps);
    clickToggle (openDU);
    EXPECT_NEAR (magnet.y.load(), 0.2f, 1.0e-6);
    EXPECT_FALSE (e.magnetKnobs[E::downUp].knob.liveWraps);
}

// Magnet 0 has travelled 0.1 down from its knob (y 0.2) and sounds at y 0.3. Open D/U maps
// that place into the middle half (0.4) and the knob takes it whole: the blocks after it
// sound the magnet at 0.4, not 0.1 further down.
TEST_F (EditorWiring, OpenDownUpOnATravellingMagnetCountsItsOffsetOnce)
{
    auto& e = open();
    // A knob value of 0.6 stands for y = (1 - 0.6) / 2 = 0.2, and the travel offset set next adds
    // the remaining 0.1 once a block has run.
    setPlain ("magUpDown0", 0.6f);
    auto& magnet = processor->magnets[0];
    magnet.speedYOfs = 0.1f;
    prepareAndProcessBlock();
    ASSERT_NEAR (magnet.y.load(), 0.3f, 1.0e-6f);

    clickToggle (*e.travelGroup.getButton (3));
    // Several blocks run, so an offset that was still being added would show. With the knob at 0.2
    // the place is (1 - 0.2) / 2 = 0.4 from the knob alone; counting the old 0.1 again would give
    // 0.5.
    processBlocks (4);
    EXPECT_NEAR (magnet.y.load(), 0.4f, 1.0e-5f);
    EXPECT_NEAR (plain ("magUpDown0"), 0.2f, 1.0e-5f);
}

// Help texts that tell what the controls do in the words of their modules.
TEST_F (EditorWiring, HelpTextsSayWhatTheControlsDo)
{
    auto& e = open();
    // The table holds pointers to the controls' own strings, so it may be used while this editor
    // is open and no longer.
    const std::vector<std::pair<const juce::String*, const char*>> texts {
        { &e.modules.get<VoicesModule>().detune.infoText, "Detune amount for unison voices. Higher values create a wider, thicker sound." },
        { &e.modules.get<VoicesModule>().spread.infoText, "Stereo spread of unison voices across the stereo field." },
        { &e.modules.get<SourceModule>().depthKnobs[2].infoText, "Controls the modulation depth of this external MIDI source." },
        { &e.modules.get<WaveFollowerModule>().smoothKnobs[1].infoText,
          "Controls how smooth the Wave Follower's output is. At zero the output is raw and unsmoothed. Higher "
          "values apply more smoothing, softening rapid changes in the measured waveform length." },
        { &e.modules.get<StepSeqModule>().speedKnobs[3].infoText, "Speed of the step sequencer." },
        { &e.modules.get<StepSeqModule>().depthKnobs[3].infoText, "Depth of modulation. Negative values invert the modulation." },
        { &e.modules.get<StepSeqModule>().swingKnobs[3].infoText, "Swing. Introduces longer-shorter steps." },
        { &e.modules.get<StepSeqModule>().smoothKnobs[3].infoText, "Smooth. Smoothens the transition between sequencer steps." },
        { &e.modules.get<StepSeqModule>().displays[3].infoText, "Sequencer bars. Click or drag to set step values." },
    };
    for (const auto& [text, expected] : texts)
        EXPECT_EQ (*text, expected);

    // The main Cutoff runs 0..1: its help speaks of no negative values; the pre-filter's does.
    EXPECT_FALSE (e.filterCutoffKnob.infoText.contains ("Negative")) << e.filterCutoffKnob.infoText;
    EXPECT_TRUE (e.filterCutoffKnob.infoText.contains ("cutoff")) << e.filterCutoffKnob.infoText;
    EXPECT_TRUE (e.pfCutoffKnob.infoText.contains ("Negative values apply a lowpass filter")) << e.pfCutoffKnob.infoText;
}

// The callbacks for the four boxes take no argument and are called by hand, so the test first sets
// the flag that a click on the box would have changed. Member pointers let one loop run over the
// four flags and their callbacks.
TEST_F (EditorWiring, SlotButtonBoxesWriteTheirMagnetsSwitchesAndGroup)
{
    auto& e = open();
    using Flag = bool MagnetNumberButton::*;
    using Callback = std::function<void()> MagnetNumberButton::*;
    const std::vector<std::tuple<Flag, Callback, const char*>> boxes {
        { &MagnetNumberButton::muted, &MagnetNumberButton::onMuteToggled, "_muted" },
        { &MagnetNumberButton::anchored, &MagnetNumberButton::onAnchorToggled, "_anchored" },
        { &MagnetNumberButton::reversed, &MagnetNumberButton::onReverseToggled, "_reversed" },
        { &MagnetNumberButton::parked, &MagnetNumberButton::onParkToggled, "_parked" },
    };
    auto& slot = e.slotButtons[5];
    for (const auto& [flag, callback, suffix] : boxes)
    {
        const auto id = juce::String ("mag5") + suffix;
        for (const bool on : { true, false })
        {
            slot.*flag = on;
            (slot.*callback)();
            EXPECT_EQ (normalised (id), on ? 1.0f : 0.0f) << id;
        }
        // The neighbouring magnet is checked as well, so a callback tied to the wrong index is
        // noticed.
        EXPECT_EQ (normalised (juce::String ("mag4") + suffix), 0.0f) << "another slot's switch moved";
    }

    // The group goes through the parameter's range: -1 is none.
    for (const int group : { 1, 0, -1 })
    {
        slot.onGroupChanged (group);
        // The raw value is compared because the group is written in normalised form: if -1, 0 or 1
        // were passed on without conversion through the range, they would not come back as
        // themselves.
        EXPECT_EQ (processor->apvts.getRawParameterValue ("mag5_cluster")->load(), (float) group);
    }
}

TEST_F (EditorWiring, ScreenCallbacksResetASpawnedMagnetAndEndAPositionAssign)
{
    auto& e = open();
    auto& force = parameter ("magForce6");
    force.setValueNotifyingHost (0.9f);
    e.waveformScreen.onMagnetSpawned (6);
    EXPECT_FLOAT_EQ (force.getValue(), force.getDefaultValue());

    // Clicking LFO 1's display arms source 2 and makes it blink. This sets up an assignment in
    // progress, which the screen's callback then has to end for both the router and the blinking
    // display.
    e.lfoStrips[0].display.onClick();
    ASSERT_EQ (processor->router.assignSource, 2);
    e.waveformScreen.onPositionAssigned (0);
    EXPECT_EQ (processor->router.assignSource, -1);
    EXPECT_FALSE (e.lfoStrips[0].display.blinking);
}

// A source colour chosen by the user reaches the router, the state (so a saved preset
// keeps it) and, for a follower, both of its indicators.
TEST_F (EditorWiring, ChosenSourceColoursAreKeptInTheState)
{
    auto& e = open();
    const juce::Colour chosen (0xFF123456);
    // The state keeps the colour as a signed int, and an opaque colour has its top bit set, so it
    // reads back as negative. Casting through int to an unsigned value restores the original bits.
    // A missing property gives 0, which matches no opaque colour.
    const auto stored = [this] (int source)
    { return (juce::uint32) (int) processor->apvts.state.getProperty ("sourceColour_" + juce::String (source), 0); };

    // The setters enter by different ways, some through a control's callback and some through a
    // function of the editor. They capture by reference and have to run while the editor is open.
    // LFO and envelope numbers count from 1 here, but the follower's display index counts from 0.
    const std::vector<std::pair<std::function<void()>, int>> setters {
        { [&] { e.env1Strip.arrow.onColourChanged (chosen); }, 0 },
        { [&] { e.env2Strip.arrow.onColourChanged (chosen); }, 1 },
        { [&] { e.setLfo1Colour (chosen); }, 2 },
        { [&] { e.lfoStrip (5).display.onColourChanged (chosen); }, 8 },
        { [&] { e.setEnvSourceColour (5, chosen); }, 16 },
        { [&] { e.modules.get<WaveFollowerModule>().displays[1]->onColourChanged (chosen); }, 29 },
        { [&] { e.setActionColour (chosen); }, 32 },
    };
    for (const auto& [set, source] : setters)
    {
        set();
        EXPECT_EQ (router (source), chosen) << source;
        EXPECT_EQ (stored (source), chosen.getARGB()) << source;
    }
    // Action has one source per magnet, 32 to 39, sharing a single colour. Setting it must reach
    // the last of them as well as the first.
    EXPECT_EQ (router (39), chosen);
    EXPECT_EQ (e.modules.get<WaveFollowerModule>().arrows[1].sourceColour, chosen);

    const juce::Colour fromArrow (0xFF654321);
    // The other direction of the follower's pair: its display changed the arrow above, and now its
    // arrow must change the display and the router.
    e.modules.get<WaveFollowerModule>().arrows[2].onColourChanged (fromArrow);
    EXPECT_EQ (e.modules.get<WaveFollowerModule>().displays[2]->colour, fromArrow);
    EXPECT_EQ (router (30), fromArrow);
}

//==============================================================================
TEST_F (EditorWiring, SourceColours)
{
    open();
    const juce::Colour firstFollower (0xFF88FF88);
    EXPECT_EQ (router (28), firstFollower);
    // Followers differ by a fixed hue step of 0.06, so the third stands at 0.12. The inequality
    // below makes sure that the rotation really changes this colour, as two equal colours would
    // satisfy the first check too.
    EXPECT_EQ (router (29), firstFollower.withRotatedHue (0.06f));
    EXPECT_NE (router (29), firstFollower);
    EXPECT_EQ (router (30), firstFollower.withRotatedHue (0.12f));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (editor->modules.get<WaveFollowerModule>().arrows[(size_t) i].sourceColour, router (28 + i));
        EXPECT_EQ (editor->modules.get<WaveFollowerModule>().arrows[(size_t) i].findColour (juce::TextButton::textColourOffId), router (28 + i));
        EXPECT_EQ (editor->modules.get<WaveFollowerModule>().displays[(size_t) i]->colour, router (28 + i));
    }

    const juce::Colour lfoBlue (0xFF42A5F5);
    EXPECT_EQ (router (2), lfoBlue);
    // The LFO hues rise by 0.08 per source counted from 4: source 5 has 1 * 0.08, source 8 has 4 *
    // 0.08 = 0.32 and source 11 has 7 * 0.08 = 0.56. LFO 1 stands apart at source 2 with the
    // unrotated blue.
    EXPECT_EQ (router (5), lfoBlue.withRotatedHue (0.08f));
    EXPECT_EQ (router (8), lfoBlue.withRotatedHue (0.32f));
    EXPECT_EQ (router (11), lfoBlue.withRotatedHue (0.56f));
    for (int s = 32; s <= 39; ++s)
        EXPECT_EQ (router (s), juce::Colour (0xFFFF8A65)) << s;
    EXPECT_EQ (editor->modules.get<ActionModule>().arrow.sourceColour, juce::Colour (0xFFFF8A65));
    EXPECT_EQ (router (0), juce::Colour (0xFF88FF88));
    EXPECT_EQ (router (1), juce::Colour (0xFFFFFFBB));
    for (int s = 14; s <= 19; ++s)
    {
        EXPECT_EQ (router (s), juce::Colour (0xFF66BB6A)) << s;
        EXPECT_EQ (editor->modules.get<EnvelopeModule>().strips[(size_t) s - 14]->arrow.sourceColour, juce::Colour (0xFF66BB6A));
    }
}

TEST_F (EditorWiring, AFreshEditorShowsTheFixedStripsAndHidesEveryModuleControl)
{
    auto& e = open();
    // The return type is written out because the parts are of different classes; as pointers to
    // their common base they fit one list and one loop.
    auto stripParts = [] (EnvStrip& s) -> std::vector<juce::Component*>
    { return { &s.attackKnob, &s.decayKnob, &s.sustainKnob, &s.releaseKnob, &s.graph, &s.depthKnob, &s.arrow }; };
    auto lfoParts = [] (LfoStrip& s) -> std::vector<juce::Component*>
    { return { &s.display, &s.speedKnob, &s.depthKnob, &s.phaseKnob, &s.expKnob, &s.buttons }; };

    for (auto* strip : { &e.env1Strip, &e.env2Strip })
        for (auto* c : stripParts (*strip))
            EXPECT_TRUE (c->isVisible() && c->getParentComponent() == &e.grid);
    for (int i = 0; i < 2; ++i)
        for (auto* c : lfoParts (e.lfoStrips[(size_t) i]))
            EXPECT_TRUE (c->isVisible() && c->getParentComponent() == &e.grid);

    // These controls already exist in a fresh editor as invisible children of the grid, so
    // spawning a module has no need to create them. The loop further down checks both halves:
    // hidden, and parented all the same.
    std::vector<juce::Component*> hidden { &e.modules.get<VoicesModule>().voices, &e.modules.get<VoicesModule>().detune, &e.modules.get<VoicesModule>().spread, &e.flipPanKnob,
                                           &e.modules.get<MonoModule>().group, &e.modules.get<MonoModule>().glide, &e.modules.get<DelayModule>().time, &e.modules.get<ActionModule>().arrow,
                                           &e.modules.get<ActionModule>().autoDampButton, &e.modules.get<ActionModule>().sameFormButton, &e.modules.get<HardWallModule>().button,
                                           &e.modules.get<NormalizeModule>().button };
    for (auto& strip : e.modules.get<EnvelopeModule>().strips)
        for (auto* c : stripParts (*strip))
            hidden.push_back (c);
    // LFOs 1 and 2 are the fixed strips checked above. From the third on they belong to modules,
    // and lfoStrip counts from 1, so the loop starts at 3.
    for (int n = 3; n <= ZelnEditor::numLfoStrips; ++n)
        for (auto* c : lfoParts (e.lfoStrip (n)))
            hidden.push_back (c);
    for (auto& osc : e.modules.get<ExtraOscModule>().oscs)
        for (juce::Component* c : std::initializer_list<juce::Component*> { &osc.shapeSelector, &osc.oscVolKnob,
                                                                            &osc.detuneKnob, &osc.panKnob, &osc.fmKnob,
                                                                            &osc.octaveButton })
            hidden.push_back (c);
    for (int i = 0; i < ZelnEditor::numWaveFollowers; ++i)
    {
        hidden.push_back (e.modules.get<WaveFollowerModule>().displays[(size_t) i].get());
        hidden.push_back (&e.modules.get<WaveFollowerModule>().arrows[(size_t) i]);
    }
    for (auto* c : hidden)
    {
        EXPECT_FALSE (c->isVisible()) << c->getName();
        EXPECT_EQ (c->getParentComponent(), &e.grid) << c->getName();
    }

    for (juce::Component* c : std::initializer_list<juce::Component*> { &e.oscShapeSelector, &e.octaveButton,
                                                                        &e.autoZoomButton, &e.freezeButton,
                                                                        &e.fxTypeButton, &e.travelGroup,
                                                                        &e.plusMagnetButton, &e.minusMagnetButton,
                                                                        &e.compactPresets })
        EXPECT_TRUE (c->isVisible());
    EXPECT_FALSE (e.slotDropMarker.isVisible());
    // Both flags start as true, the opposite of what is expected, so the check cannot pass on
    // values the call never wrote.
    bool clicks = true, childClicks = true;
    e.slotDropMarker.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);
    EXPECT_EQ (e.slotDropMarker.getText(), "+");
    EXPECT_TRUE (e.slotButtons[0].selected);
    EXPECT_TRUE (e.travelGroup.getButton (0)->getToggleState());
    // Unlike the controls checked above, this button is a child of the editor itself and not of
    // the grid.
    EXPECT_EQ (e.topSetButton.getParentComponent(), &e);
    EXPECT_EQ (processor->fullDisplayMode.load(), true);
}

TEST_F (EditorWiring, Lfo1FollowsItsSwitchesAndTruncatesItsWaveform)
{
    setPlain ("lfo1Retrig", 0.0f);
    setPlain ("lfo1PerVoice", 1.0f);
    *processor->apvts.getRawParameterValue ("lfo1Waveform") = 3.9f;
    // The waveform was written straight into the raw value, past the parameter, so no rounding by
    // its range could turn 3.9 into 4 before the editor reads it. The display must cut the
    // fraction off and show 3.
    auto& e = open();
    auto& lfo1 = e.lfoStrips[0];
    EXPECT_EQ (lfo1.display.waveform, 3);
    EXPECT_TRUE (lfo1.buttons.perVoiceButton.getToggleState());
    // Per-voice is stored as on, yet its button stays hidden while retrigger is off. The state is
    // kept, and switching retrigger on brings the button back without changing it.
    EXPECT_FALSE (lfo1.buttons.perVoiceButton.isVisible());
    // The display is given the address of the LFO's phase rather than a copy, so it must be the
    // very cell of the first global LFO.
    EXPECT_EQ (lfo1.display.livePhase, processor->globalLfos[0].currentPhaseCell());

    clickToggle (lfo1.buttons.retrigButton);
    EXPECT_EQ (normalised ("lfo1Retrig"), 1.0f);
    EXPECT_TRUE (lfo1.buttons.perVoiceButton.isVisible());
    clickToggle (lfo1.buttons.perVoiceButton);
    EXPECT_EQ (normalised ("lfo1PerVoice"), 0.0f);

    // LFO 3's switches and waveform go to its own parameters.
    auto& lfo3 = e.lfoStrip (3);
    clickToggle (lfo3.buttons.retrigButton);
    EXPECT_EQ (normalised ("lfo3Retrig"), 1.0f);
    EXPECT_TRUE (lfo3.buttons.perVoiceButton.isVisible());
    lfo3.display.onWaveformChanged (LfoWaveform::square);
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("lfo3Waveform")->load(), (float) LfoWaveform::square);
}

TEST_F (EditorWiring, LfoKnobsMapTheParameterRangeOntoTheirOwn)
{
    setPlain ("lfo2Phase", 0.25f);
    auto& e = open();
    auto& strip = e.lfoStrips[1];
    EXPECT_DOUBLE_EQ (strip.phaseKnob.getValue(), 0.25);       // knob -0.5..0.5, parameter -0.5..0.5

    strip.depthKnob.setValue (-0.5, true);
    // The depth knob runs from -1 to 1 and the parameter's position from 0 to 1, so -0.5 becomes
    // (-0.5 + 1) / 2 = 0.25.
    EXPECT_FLOAT_EQ (normalised ("lfo2Depth"), 0.25f);
    // Modulated positions arrive already normalised. The speed knob's own range is 0 to 1, so 0.75
    // reaches both the knob and the parameter unchanged.
    strip.speedKnob.assign.onSetNormalised (0.75f);
    EXPECT_DOUBLE_EQ (strip.speedKnob.getValue(), 0.75);
    EXPECT_FLOAT_EQ (normalised ("lfo2Speed"), 0.75f);
}

//==============================================================================
TEST_F (EditorWiring, InfoModeClicksShowHelpAndChangeNothing)
{
    auto& e = openShown();
    e.setSize (800, 700);
    // Flag and call are made by hand in place of a click on the info button.
    e.infoButton.infoMode = true;
    e.applyInfoMode (true);

    auto& freeze = processor->effectsChain.getFreeze();
    clickToggle (e.freezeButton);
    // The helper flips the button before its handler runs, so the handler has to put the state
    // back as well as leave the freeze stage alone.
    EXPECT_FALSE (e.freezeButton.getToggleState());
    EXPECT_FALSE (freeze.active.load());
    EXPECT_TRUE (e.infoPanel.isVisible());
    EXPECT_EQ (e.infoPanel.getTitle(), "Freeze");
    // The panel is hidden after each step, so the next visibility check proves that the following
    // click showed it again.
    e.infoPanel.hide();

    // A travel toggle: neither a real click nor a click reaching its handler changes it.
    auto& speedDU = *e.travelGroup.getButton (1);
    const auto before = normalised ("mag0_speedDU");
    testsupport::click (speedDU, { 5.0f, 5.0f });
    EXPECT_FALSE (speedDU.getToggleState());
    EXPECT_TRUE (e.infoPanel.isVisible());
    e.infoPanel.hide();
    clickToggle (speedDU);
    EXPECT_FALSE (speedDU.getToggleState());
    EXPECT_EQ (normalised ("mag0_speedDU"), before);
    EXPECT_EQ (e.infoPanel.getTitle(), "Speed D/U");
    e.infoPanel.hide();

    testsupport::click (e.fxTypeButton, { 5.0f, 5.0f });
    EXPECT_TRUE (e.infoPanel.isVisible());
    EXPECT_EQ (e.infoPanel.getTitle(), "Clip");

    // The assign toggles do nothing in info mode.
    e.lfoStrips[0].display.onClick();
    e.env1Strip.arrow.onClick();
    EXPECT_EQ (processor->router.assignSource, -1);
}

TEST_F (EditorWiring, ExtraOscillatorGroupColourStaysInsideItsPanel)
{
    auto& e = open();
    auto& third = e.modules.get<ExtraOscModule>().oscs[2];
    auto& second = e.modules.get<ExtraOscModule>().oscs[1];
    EXPECT_EQ (third.detuneKnob.colourGroup, "Extra Osc 3");
    EXPECT_EQ (third.octaveButton.colourGroup, "Extra Osc 3");
    // Taken before the change, so the second oscillator's knobs are compared with the colour they
    // really had. The knobs of a panel are recoloured together, whichever of them the choice came
    // from.
    const auto before = second.detuneKnob.knob.stripColour;
    const juce::Colour chosen (0xFF123456);

    third.detuneKnob.onGroupColour (chosen);
    for (auto* knob : { &third.oscVolKnob, &third.detuneKnob, &third.panKnob, &third.fmKnob })
        EXPECT_EQ (knob->knob.stripColour, chosen);
    EXPECT_EQ (third.octaveButton.stripColour, chosen);
    for (auto* knob : { &second.oscVolKnob, &second.detuneKnob, &second.panKnob, &second.fmKnob })
        EXPECT_EQ (knob->knob.stripColour, before);
    EXPECT_NE (second.octaveButton.stripColour, chosen);
}

TEST_F (EditorWiring, ExtraOscillatorControlsWriteTheirParameters)
{
    prepare();
    auto& e = open();
    // This oscillator's parameters follow two naming schemes: index 1 is "eoShape1" and
    // "eoOctave1", counted from 0, but "extraOsc2Detune" and "extraOsc2MainVoice", counted from 1.
    auto& second = e.modules.get<ExtraOscModule>().oscs[1];
    // No shape callback is called here. The stepper's change on the next line is expected to write
    // the shape along with the octave, as both parameters are checked after it.
    second.shapeSelector.shape = WaveformSelector::square;
    second.octaveButton.setValue (-1, true);
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("eoShape1")->load(), 4.0f);
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("eoOctave1")->load(), -1.0f);

    // The voices' stages follow the parameters at the next block.
    processOneBlock();
    int stages = 0;
    for (int v = 0; v < processor->synth.getNumVoices(); ++v)
        if (auto* node = processor->synth.getSynthVoice (v)->extraOsc[1])
        {
            EXPECT_EQ (node->shape.load(), 4) << v;
            EXPECT_EQ (node->octave.load(), -1) << v;
            ++stages;
        }
    // Voices without a stage for this oscillator are skipped in the loop, so without this count
    // the test would pass when no voice had one.
    EXPECT_GT (stages, 0);

    second.detuneKnob.setValue (-0.25, true);
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("extraOsc2Detune")->load(), -0.25f);
    second.fmKnob.setValue (0.5, true);
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("extraOsc2MainVoice")->load(), 0.5f);
}

// One source at most is armed at a time, and router.assignSource holds its number, or -1 for none.
// Each step checks both that number and the look of the controls, because arming a new source must
// also reset the arrow or display of the one before.
TEST_F (EditorWiring, AssignArrowsArmTheirSourceAndASecondClickLeaves)
{
    auto& e = open();
    auto& router = processor->router;
    auto& arrow = e.modules.get<WaveFollowerModule>().arrows[1];

    arrow.onClick();
    EXPECT_EQ (router.assignSource, 29);
    EXPECT_TRUE (arrow.armed);
    arrow.onClick();
    EXPECT_EQ (router.assignSource, -1);
    EXPECT_FALSE (arrow.armed);

    // Arming another source stops the one armed before.
    e.lfoStrip (4).display.onClick();
    EXPECT_EQ (router.assignSource, 7);
    EXPECT_TRUE (e.lfoStrip (4).display.blinking);
    e.modules.get<EnvelopeModule>().strips[1]->arrow.onClick();
    EXPECT_EQ (router.assignSource, 15);
    EXPECT_FALSE (e.lfoStrip (4).display.blinking);
    EXPECT_TRUE (e.modules.get<EnvelopeModule>().strips[1]->arrow.armed);
    e.env2Strip.arrow.onClick();
    EXPECT_EQ (router.assignSource, 1);
    e.selectedMagnet = 3;
    e.modules.get<ActionModule>().arrow.onClick();
    // The Action arrow arms the source of the selected magnet: 32 + 3 = 35.
    EXPECT_EQ (router.assignSource, 35);
    EXPECT_FALSE (e.env2Strip.arrow.armed);
    e.modules.get<ActionModule>().arrow.onClick();
    EXPECT_EQ (router.assignSource, -1);

    // The dot arms its follower; switched off while another source is armed it leaves that one.
    auto& dot = *e.modules.get<WaveFollowerModule>().displays[0];
    dot.onToggle (true);
    EXPECT_EQ (router.assignSource, 28);
    EXPECT_TRUE (dot.active);
    EXPECT_TRUE (e.modules.get<WaveFollowerModule>().arrows[0].armed);
    e.lfoStrip (3).display.onClick();
    EXPECT_EQ (router.assignSource, 6);
    // By now LFO 3 is armed, so switching the dot off must not clear source 6; a handler that
    // simply reset the router would end someone else's assignment.
    dot.onToggle (false);
    EXPECT_EQ (router.assignSource, 6);
    EXPECT_TRUE (e.lfoStrip (3).display.blinking);

    // A mapping made on the Octave stepper leaves assign mode everywhere.
    e.octaveButton.assign.onMappingChanged (e.octaveButton.assign.targetSlot, 6, true);
    EXPECT_EQ (router.assignSource, -1);
    EXPECT_FALSE (e.lfoStrip (3).display.blinking);
}

//==============================================================================
TEST_F (EditorWiring, EnvelopeStripsDrawVoicesOneToSeven)
{
    auto& e = open();
    auto& synth = processor->synth;
    // The strips point at voices 1 to 7, so the pool has to be large enough for the lookups below.
    ASSERT_EQ (synth.getNumVoices(), 64);

    std::vector<EnvStrip*> strips { &e.env1Strip, &e.env2Strip };
    for (auto& strip : e.modules.get<EnvelopeModule>().strips)
        strips.push_back (strip.get());
    for (size_t s = 0; s < strips.size(); ++s)
    {
        EXPECT_EQ (strips[s]->voiceEnvelopeCount, 7) << s;
        for (int k = 0; k < 7; ++k)
        {
            // The k-th pointer belongs to voice k + 1, so voice 0 is left out. The envelopes are
            // taken from the first node of the voice's chain, and their order is that of the
            // strips: the two fixed ones are 0 and 1, the module's follow from 2. Comparing
            // addresses shows that the strip watches the live envelope and not a copy.
            auto* envelopes = dynamic_cast<EnvCompute*> (synth.getSynthVoice (k + 1)->chain.getNode (0));
            ASSERT_NE (envelopes, nullptr);
            EXPECT_EQ (strips[s]->voiceEnvelopes[(size_t) k], &envelopes->getEnvelope ((int) s)) << s << " " << k;
        }
    }
}

// The lock JUCE's synthesiser keeps for its note calls, which the audio thread takes.
struct SynthLock : Synth
{
    // The lock is protected in JUCE's synthesiser, so synth.lock would not compile here. Named
    // through the derived class, the member pointer is allowed and still applies to an ordinary
    // Synth. No SynthLock object is ever created.
    static juce::CriticalSection& of (Synth& synth) { return synth.*(&SynthLock::lock); }
};

// Opening the editor while the audio thread holds the synthesiser's lock: the envelope strips
// reach the voices without waiting for it.
TEST_F (EditorWiring, EnvelopeStripsReachTheVoicesWithoutTheSynthLock)
{
    // Far longer than building an editor takes; only a wait for the lock comes near it.
    constexpr auto holdAtMost = std::chrono::seconds (30);
    // The first promise says that the lock is taken, the second that it may be released. The lock
    // has to be held on another thread, because JUCE's critical section lets the same thread enter
    // it again.
    std::promise<void> held, letGo;
    auto letGoSignal = letGo.get_future();
    std::atomic<bool> stillHeld { true };
    std::thread audio ([&]
    {
        const juce::ScopedLock lock (SynthLock::of (processor->synth));
        held.set_value();
        // The wait is bounded, so an editor that does wait for the lock makes the test fail after
        // the limit instead of hanging. The flag is cleared while the lock is still held, so
        // whoever gets the lock afterwards is sure to read false.
        letGoSignal.wait_for (holdAtMost);
        stillHeld = false;
    });
    // Opening before the other thread owns the lock would prove nothing, so the test waits for its
    // signal.
    held.get_future().wait();

    auto& e = open();
    // Read before the release is signalled; afterwards the thread may clear the flag at any
    // moment, and a successful opening could look like a late one.
    const bool openedWhileHeld = stillHeld.load();
    letGo.set_value();
    // A std::thread must be joined before it is destroyed, and the thread uses the promises and
    // the flag by reference, so it ends before they do.
    audio.join();

    EXPECT_TRUE (openedWhileHeld);
    EXPECT_EQ (e.env1Strip.voiceEnvelopeCount, 7);
}

// Three real voices follow the foreign one, yet the strips get no pointers: the kind of voice 0
// decides for the whole pool. The synthesiser takes ownership of the voices added here.
TEST_F (EditorWiring, AForeignFirstVoiceGivesNoEnvelopePointers)
{
    auto& synth = processor->synth;
    synth.clearVoices();
    synth.addVoice (new ForeignVoice());
    for (int i = 0; i < 3; ++i)
        synth.addVoice (new SynthVoice (i + 1, &synth, &synth.unisonDetune, &synth.unisonSpread));

    auto& e = open();
    EXPECT_EQ (e.env1Strip.voiceEnvelopeCount, 0);
    EXPECT_EQ (e.modules.get<EnvelopeModule>().strips[5]->voiceEnvelopeCount, 0);
}

TEST_F (EditorWiring, Lfo1DepthResetClearsTheOutputAtTheNextBlockNotBefore)
{
    prepare();
    setPlain ("lfo1Depth", 1.0f);
    setPlain ("lfo1Speed", 1.0f);
    auto& e = open();
    processOneBlock();
    // This points at the router's live buffer, so the later reads see what is there by then. The
    // last sample is copied as well, to show that the reset itself leaves the buffer alone. It
    // must not be 0, or the check for clearing would mean nothing.
    const float* output = processor->router.getSourceBuffer (2);
    const auto last = output[blockSize - 1];
    ASSERT_NE (last, 0.0f);

    auto& depth = e.lfoStrips[0].depthKnob;
    depth.setBounds (0, 0, 30, 52);
    const auto at = dialCentre (depth);
    depth.mouseDoubleClick (testsupport::mouseEvent (depth, at, at, testsupport::leftButton, 2));
    EXPECT_EQ (depth.getValue(), 0.0);
    // Depth 0 is the middle of the knob's range from -1 to 1, hence 0.5 as a position.
    EXPECT_FLOAT_EQ (normalised ("lfo1Depth"), 0.5f);
    EXPECT_EQ (output[blockSize - 1], last);

    processOneBlock();
    // The loop covers the LFO's own buffer length rather than the block size, so no old value may
    // remain in samples that other code could still read.
    for (int i = 0; i < Lfo::bufferSize; ++i)
        ASSERT_EQ (output[i], 0.0f) << i;
    EXPECT_EQ (processor->globalLfos[0].getCurrentValue(), 0.0f);
}

TEST_F (EditorWiring, FlipPanReachesThePreFilterOfEveryVoice)
{
    auto& e = open();
    e.flipPanKnob.setValue (0.6, true);
    for (int v = 0; v < processor->synth.getNumVoices(); ++v)
    {
        // No block runs after the knob moves, so its callback has to write to the voices'
        // pre-filters itself.
        auto* preFilter = processor->synth.getSynthVoice (v)->getPreFilter();
        ASSERT_NE (preFilter, nullptr) << v;
        EXPECT_FLOAT_EQ (preFilter->stereoWidth.load(), 0.6f) << v;
    }
}

// These are comparisons of addresses: the screen reads the processor's data in place, and a copy
// with equal contents would stop following it. The parameter handles belong to magnet 0, the one
// selected at the start.
TEST_F (EditorWiring, WaveformScreenGetsTheProcessorsDataAndMagnetZero)
{
    auto& e = open();
    auto& s = e.waveformScreen;
    EXPECT_EQ (s.apvts, &processor->apvts);
    EXPECT_EQ (s.leftRightHandle, processor->apvts.getParameter ("magLeftRight0"));
    EXPECT_EQ (s.speedHandle, processor->apvts.getParameter ("magSpeed0"));
    EXPECT_EQ (s.viewSources.zoomY, &processor->viewZoomY);
    EXPECT_EQ (s.viewSources.phase, &processor->viewState[2]);
    EXPECT_EQ (s.viewSources.magCentre, &processor->viewState[6]);
    EXPECT_EQ (s.fifthBuffer, &processor->displayBuffers[4]);
    EXPECT_EQ (s.magnets, processor->magnets.data());
    EXPECT_EQ (s.magnetCount, 8);
    EXPECT_EQ (s.displayFrameRequest, &processor->displayFrameRequest);
    EXPECT_TRUE (s.infoText.startsWith ("Waveform display."));
    for (const auto* callback : { &s.onMagnetSelected, &s.onMagnetSpawned, &s.onMagnetDeleted, &s.onPositionAssigned,
                                  &s.onMagnetDragEnd, &s.onRecordingStopped })
        EXPECT_TRUE (*callback != nullptr);
    EXPECT_TRUE (s.onFlickSpeed != nullptr && s.onMagnetDuplicated != nullptr);
    EXPECT_EQ (e.freezeButton.progress, &processor->effectsChain.getFreeze().position);
}

TEST_F (EditorWiring, QuotedHelpTextsAreStoredAsTheyRead)
{
    auto& e = open();
    // The text has to go through the UTF-8 pointer type, so that the three escaped bytes are read
    // as one character; JUCE takes a plain char pointer to be ASCII.
    EXPECT_EQ (e.oscShapeSelector.infoText,
               juce::String (juce::CharPointer_UTF8 ("Selects the base waveform shape. Buffer mode uses no predetermined "
                                                     "shape \xe2\x80\x94 magnets leave their imprint on a blank waveform "
                                                     "which consolidates over time.")));
    EXPECT_TRUE (e.lfoStrips[1].display.infoText.contains ("shorter side  - center the knob"));
    EXPECT_TRUE (e.modules.get<ActionModule>().depth.infoText.startsWith ("Action Formula needs to have Action enabled"));
    EXPECT_TRUE (e.modules.get<ActionModule>().depth.infoText.endsWith ("negative values invert the modulation."));
    EXPECT_TRUE (e.modules.get<ActionModule>().depth.infoText.contains ("Attraction or Repulsion.\n\nControls the intensity"));
    EXPECT_EQ (e.slotButtons[4].emptyInfoText,
               "Empty Magnet Slot. Click on it to spawn a Magnet, or click-drag a filled Slot to copy it.");
    EXPECT_EQ (e.modules.get<EnvelopeModule>().strips[0]->arrow.infoText, juce::String());     // the spawn gives it
    EXPECT_EQ (e.env2Strip.arrow.infoText, e.env1Strip.arrow.infoText);
    EXPECT_TRUE (e.magnetMacros[E::force].knob.infoText.contains ("of all magnets"));
}

// Info mode's help for the oscillator and voice controls, character for character.
TEST_F (EditorWiring, OscillatorAndVoiceControlsShowTheirHelpAsWritten)
{
    auto& e = open();
    auto& voices = e.modules.get<VoicesModule>();
    const std::pair<const juce::String*, const char*> cases[] = {
        { &e.oscShapeSelector.infoText,
          "Selects the base waveform shape. Buffer mode uses no predetermined shape \xe2\x80\x94 magnets leave their "
          "imprint on a blank waveform which consolidates over time." },
        { &e.octaveButton.infoText,
          "Shifts the pitch up or down by whole octaves (-3 to +3). Click to cycle, or drag vertically." },
        { &voices.voices.infoText,
          "Controls the maximum number of simultaneous voices. Click to cycle between voice counts." },
        { &voices.detune.infoText, "Detune amount for unison voices. Higher values create a wider, thicker sound." },
        { &voices.spread.infoText, "Stereo spread of unison voices across the stereo field." },
        { &e.autoZoomButton.infoText,
          "Automatic vertical zoom. When active, the waveform auto-scales to fit the current amplitude, keeping it "
          "visible even at low volumes." },
        { &e.modules.get<MonoModule>().glide.infoText,
          "Controls the portamento time between notes. Higher values create a slower pitch glide." },
    };
    for (const auto& [shown, expected] : cases)
        EXPECT_EQ (*shown, juce::String (juce::CharPointer_UTF8 (expected)));
}

//==============================================================================
TEST_F (EditorWiring, RenderedAt800x700TheFilterStripsShowTheirPaletteColoursAndTheRackIsEmpty)
{
    auto& e = openShown();
    // One tick runs after the editor is shown and before the picture is taken, so the rendering
    // shows the state after the first visible tick.
    e.timerCallback();
    // The expected picture belongs to this size, so the test stops here if the window opened at
    // another.
    ASSERT_EQ (e.getWidth(), 800);
    ASSERT_EQ (e.getHeight(), 700);
    const auto image = testsupport::renderAndSave (e, "editor_wiring_800x700", {}, 2.0f);

    // The strip's most frequent colour: the name's glyphs cover less than half of it.
    auto stripPixel = [&] (KnobController& knob)
    {
        // The strip's area is given in the inner knob's coordinates and has to be converted to the
        // editor's, in which the picture is read.
        const auto strip = e.getLocalArea (&knob.knob, knob.knob.stripArea());
        // Counts the pixels by colour and takes the most frequent. One sample point could land on
        // a letter of the name or on its smoothed edge. The strip must contain at least one pixel,
        // because the largest entry is dereferenced without a check.
        std::map<juce::uint32, int> counts;
        for (int y = strip.getY(); y < strip.getBottom(); ++y)
            for (int x = strip.getX(); x < strip.getRight(); ++x)
                ++counts[image.getPixelAt (x, y).getARGB()];
        const auto most = std::max_element (counts.begin(), counts.end(),
                                            [] (const auto& a, const auto& b) { return a.second < b.second; });
        return juce::Colour (most->first);
    };
    for (const auto& [knob, palette] : { std::pair<KnobController*, int> { &e.filterCutoffKnob, 5 },
                                         std::pair<KnobController*, int> { &e.filterResoKnob, 6 },
                                         std::pair<KnobController*, int> { &e.pfResoKnob, 6 } })
    {
        const auto expected = processor->colourPalette.getColour (palette);
        EXPECT_TRUE (testsupport::sameColour (stripPixel (*knob), expected, 0))
            << knob->knob.name << " " << testsupport::describe (stripPixel (*knob)) << " " << testsupport::describe (expected);
    }

    // Row 12 right of the spawn buttons: background only, every module control being hidden.
    const juce::Colour background (MiniKnob::defaultEditorBg);
    // The searched area starts just right of the spawn buttons and ends at the drop zone's right
    // edge, both converted from the grid's coordinates to the editor's. Every second pixel in each
    // direction is enough to find a control, and the first wrong one ends the test rather than
    // filling the log.
    const auto spawn = e.getLocalArea (&e.grid, e.spawnSystem.getBounds());
    const auto rackEnd = e.getLocalArea (&e.grid, e.dropZone.getBounds()).getRight();
    for (int y = spawn.getY(); y < spawn.getBottom(); y += 2)
        for (int x = spawn.getRight() + 1; x < rackEnd; x += 2)
            ASSERT_TRUE (testsupport::sameColour (image.getPixelAt (x, y), background, 0))
                << x << "," << y << " " << testsupport::describe (image.getPixelAt (x, y));
}

} // namespace EditorWiringTests
