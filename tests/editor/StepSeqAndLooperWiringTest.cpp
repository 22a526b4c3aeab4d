/*
 * Checks how step sequencer and looper buttons look and what they write, first in the functions
 * that work out the looks and then in an open editor. The ModuleCaptions tests need neither editor
 * nor processor: they pass plain numbers in and compare what comes back. The StepSeqWiring tests
 * set parameters before open() to see the starting looks, or act on the open editor and read the
 * parameters back. A triggered click is only delivered by the message loop, so messages are pumped
 * after each click before its results are read.
 */
#include "EditorFixture.h"
#include "editor/modules/LooperModule.h"
#include "editor/ModuleCaptions.h"
#include "editor/StepSeqParameters.h"
#include "support/Display.h"
#include "editor/modules/MotionRecorderModule.h"
#include "editor/modules/StepSeqModule.h"

namespace StepSeqAndLooperWiringTests
{

// The step sequencers' and the looper's buttons: the captions and looks worked out
// from parameter values, the editor's bindings by sequencer, and the states that a
// new editor reads from the parameters.

namespace
{
// Taken from the constants in ModuleCaptions, so changing a shade there does not by itself break a
// test.
const juce::Colour teal { ModuleCaptions::stepSeqTeal };
const juce::Colour box { ModuleCaptions::buttonBox };
} // namespace

TEST (ModuleCaptions, NoteSyncCaptionAndSpeedKnob)
{
    struct Case
    {
        double beats;
        bool perNote;
        const char* caption;        // null: the note symbol
        bool speedEnabled;
        float speedAlpha;
    };
    // A beat is a quarter note, so 0.5 is an eighth and 1.5 a dotted quarter. Triplets are two
    // thirds of the plain value: a 1/32 of 0.125 beats becomes 0.08333, and a whole note of 4
    // becomes 2.66667. These are rounded, which is why matching needs a tolerance. 0.4 is 0.1 away
    // from an eighth and gets "?".
    const Case cases[] = {
        { 0.5, false, "1/8", false, 0.4f },
        { 0.4, false, "?", false, 0.4f },       // no note value within 0.01
        { 0.0005, false, nullptr, true, 1.0f }, // at or below 0.001 sync is off
        { 0.08333, false, "1/32t", false, 0.4f },
        { 1.5, false, "1/4d", false, 0.4f },
        { 0.0, true, nullptr, true, 0.3f },     // per note without sync dims Speed, still enabled
        { 0.5, true, "1/8", false, 0.4f },      // sync owns Speed whatever per note holds
        { 2.66667, false, "1/1t", false, 0.4f },
    };
    for (const auto& c : cases)
    {
        const auto look = ModuleCaptions::noteSync (c.beats, c.perNote);
        const auto caption = c.caption != nullptr ? juce::String (c.caption) : ModuleCaptions::noteSymbol();
        EXPECT_EQ (look.caption, caption) << c.beats;
        EXPECT_EQ (look.speedEnabled, c.speedEnabled) << c.beats;
        EXPECT_FLOAT_EQ (look.speedAlpha, c.speedAlpha) << c.beats;
        // The colour tells whether sync is on, not whether a note value was found: the "?" case is
        // teal as well.
        EXPECT_EQ (look.buttonColour, c.caption != nullptr ? teal.withAlpha (0.4f) : box) << c.beats;
    }

    // The off caption is U+2669, one character.
    EXPECT_EQ (ModuleCaptions::noteSymbol().length(), 1);
    EXPECT_EQ (ModuleCaptions::noteSymbol()[0], (juce::juce_wchar) 0x2669);
}

TEST (ModuleCaptions, StepCountBarLengthAndLooperArrows)
{
    // The count is cut to a whole number and kept within 1 to 16: 15.9 gives 15, 0 gives 1 and 20
    // gives 16. The full 16 steps show a bare "*", and a smaller count is written after it.
    const std::tuple<double, const char*, int> stepCounts[] = {
        { 16.0, "*", 16 }, { 12.0, "*12", 12 }, { 0.0, "*1", 1 }, { 20.0, "*", 16 }, { 15.9, "*15", 15 },
        { 1.0, "*1", 1 },
    };
    for (auto [value, caption, steps] : stepCounts)
    {
        const auto look = ModuleCaptions::stepCount (value);
        EXPECT_EQ (look.caption, caption) << value;
        EXPECT_EQ (look.steps, steps) << value;
    }

    // Lengths are in sixteenths, 16 to a bar, so 8 is "1/2" and 64 is "4". 16.7 still reads as one
    // bar. 48 would be three bars, which has no caption and falls back to "4", and so does 0.
    const std::pair<double, const char*> bars[] = { { 64.0, "4" },  { 32.0, "2" },   { 16.0, "1" }, { 8.0, "1/2" },
                                                    { 4.0, "1/4" }, { 2.0, "1/8" },  { 1.0, "1/16" },
                                                    { 48.0, "4" },  { 16.7, "1" },   { 0.0, "4" } };
    for (auto [sixteenths, caption] : bars)
        EXPECT_EQ (ModuleCaptions::barLength (sixteenths), caption) << sixteenths;

    struct Arrows
    {
        double forward, pingPong;
        bool lightsForward, lightsBackward;
    };
    // With ping-pong on, both arrows light whatever the forward value is. With it off, forward
    // alone decides which single arrow lights.
    for (const auto& a : { Arrows { 1, 0, true, false }, Arrows { 0, 0, false, true }, Arrows { 1, 1, true, true },
                           Arrows { 0, 1, true, true } })
    {
        const auto lit = ModuleCaptions::looperArrows (a.forward, a.pingPong);
        EXPECT_EQ (lit.forward, a.lightsForward) << a.forward << "/" << a.pingPong;
        EXPECT_EQ (lit.backward, a.lightsBackward) << a.forward << "/" << a.pingPong;
    }
}

TEST (ModuleCaptions, ArrowClicksGiveTheDirectionParameters)
{
    struct Case
    {
        bool forwardLit, backwardLit, forwardClicked;
        bool forwardParameter, pingPong;
    };
    // The lit flags are the arrows as the click left them. Two lit arrows mean ping-pong, and the
    // forward parameter then takes the side of the arrow clicked last. One lit arrow gives its own
    // direction, and none gives forward. The one combination left out, none lit after a click on
    // backward, is reached through the buttons in the looper test below.
    for (const auto& c : { Case { true, false, true, true, false }, Case { false, false, true, true, false },
                           Case { false, true, true, false, false }, Case { true, true, true, true, true },
                           Case { false, true, false, false, false }, Case { true, true, false, false, true },
                           Case { true, false, false, true, false } })
    {
        const auto d = ModuleCaptions::looperDirection ({ c.forwardLit, c.backwardLit }, c.forwardClicked);
        EXPECT_EQ (d.forwardParameter, c.forwardParameter) << c.forwardLit << c.backwardLit << c.forwardClicked;
        EXPECT_EQ (d.pingPong, c.pingPong) << c.forwardLit << c.backwardLit << c.forwardClicked;
    }
}

//==============================================================================
class StepSeqWiring : public EditorFixture
{
protected:
    // Takes the value in the parameter's own units. A failed ASSERT leaves only this helper: the
    // test is marked as failed but carries on with the parameter unset.
    void set (const juce::String& id, float value)
    {
        auto* p = processor->apvts.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Reads the value in the parameter's own units, not scaled to 0 to 1, so it compares directly
    // with what set() was given. The id has to exist, since the pointer is read at once.
    float raw (const juce::String& id) { return processor->apvts.getRawParameterValue (id)->load(); }
};

TEST_F (StepSeqWiring, EachSequencerBindsItsOwnParameters)
{
    auto& e = open();
    using namespace StepSeqParameters;
    // The first sequencer's ids carry no number and the later ones carry their index, so
    // "stepSeq1Speed" belongs to the second sequencer.
    EXPECT_STREQ (speedIds[0], "stepSeqSpeed");
    EXPECT_STREQ (speedIds[1], "stepSeq1Speed");
    EXPECT_STREQ (stepCountIds[7], "stepSeq7StepCount");

    for (int i = 0; i < ZelnEditor::numStepSeqs; ++i)
    {
        const auto k = (size_t) i;
        const std::pair<KnobController*, const char*> knobs[] = { { &e.modules.get<StepSeqModule>().speedKnobs[k], speedIds[k] },
                                                                  { &e.modules.get<StepSeqModule>().depthKnobs[k], depthIds[k] },
                                                                  { &e.modules.get<StepSeqModule>().swingKnobs[k], swingIds[k] },
                                                                  { &e.modules.get<StepSeqModule>().smoothKnobs[k], smoothIds[k] } };
        for (auto [knob, id] : knobs)
        {
            // Stops on an id that names no parameter. Without this, the slot comparison below
            // could agree merely because both sides failed to find anything.
            ASSERT_NE (processor->apvts.getParameter (id), nullptr) << id;
            EXPECT_EQ (knob->assign.targetSlot, ParamCache::slotForId (id)) << id;
            EXPECT_EQ (knob->knob.stripColour, processor->colourPalette.getColour (5)) << id;
            EXPECT_FALSE (knob->isVisible()) << id;
        }
        EXPECT_TRUE (e.modules.get<StepSeqModule>().depthKnobs[k].knob.bipolar);
        EXPECT_TRUE (e.modules.get<StepSeqModule>().swingKnobs[k].knob.bipolar);
        EXPECT_FALSE (e.modules.get<StepSeqModule>().speedKnobs[k].knob.bipolar);
        EXPECT_EQ (e.modules.get<StepSeqModule>().depthKnobs[k].knob.name, "Depth");
        // The display points at the engine's own cells, so it needs no copy of the step values
        // that would have to be kept up to date.
        EXPECT_EQ (e.modules.get<StepSeqModule>().displays[k].steps, processor->stepSeqEngines[k].stepValueCells());
        // Sequencer i is the router's source 20 + i, so sequencer 0 is source 20 and sequencer 7
        // is source 27.
        EXPECT_EQ (processor->router.getSourceColour (20 + i), teal);
        EXPECT_EQ (e.modules.get<StepSeqModule>().arrows[k].sourceColour, teal);
        // Colour groups count from one, unlike the parameter ids: "StepSeq1" is sequencer 0,
        // whereas "stepSeq1Speed" belongs to sequencer 1.
        EXPECT_EQ (e.modules.get<StepSeqModule>().displays[k].colourGroup, "StepSeq" + juce::String (i + 1));
    }
    // Guards the slot checks above: had the lookup returned the same slot for both sequencers,
    // they would have passed for a knob bound to the wrong one.
    EXPECT_NE (ParamCache::slotForId ("stepSeq1Speed"), ParamCache::slotForId ("stepSeqSpeed"));
    EXPECT_EQ (processor->apvts.getParameter ("stepSeq8Speed"), nullptr);

    // Turning sequencer 1's Speed moves "stepSeq1Speed" and nothing of sequencer 0.
    const auto before = raw ("stepSeqSpeed");
    // The knob works in the parameter's own units, so 0.8 arrives as 0.8. The small tolerance
    // covers the step from double to float.
    e.modules.get<StepSeqModule>().speedKnobs[1].setValue (0.8, true);
    EXPECT_NEAR (raw ("stepSeq1Speed"), 0.8f, 1.0e-6f);
    EXPECT_EQ (raw ("stepSeqSpeed"), before);
}

TEST_F (StepSeqWiring, ANewEditorShowsTheButtonsAsTheParametersHoldThem)
{
    // The states are spread over sequencers 2 to 5 while sequencer 0 keeps its defaults, so a
    // button that reads the wrong sequencer's parameter shows up. Sequencer 4 has sync and per
    // note on together, to show which of them decides Speed's look.
    set ("stepSeq2Retrig", 1.0f);
    set ("stepSeq2PerNote", 1.0f);
    set ("stepSeq2StepCount", 12.0f);
    set ("stepSeq3NoteSyncBeat", 0.5f);
    set ("stepSeq4NoteSyncBeat", 0.4f);
    set ("stepSeq4PerNote", 1.0f);
    set ("stepSeq5StepCount", 1.0f);
    auto& e = open();

    // Sequencer 0 at its defaults.
    EXPECT_FALSE (e.modules.get<StepSeqModule>().buttons[0].retrigButton.getToggleState());
    EXPECT_FALSE (e.modules.get<StepSeqModule>().buttons[0].perNoteButton.isVisible());
    EXPECT_EQ (e.modules.get<StepSeqModule>().buttons[0].retrigButton.bgColour, box);
    EXPECT_EQ (e.modules.get<StepSeqModule>().buttons[0].noteSyncButton.getButtonText(), ModuleCaptions::noteSymbol());
    EXPECT_EQ (e.modules.get<StepSeqModule>().buttons[0].stepCountButton.getButtonText(), "*");
    EXPECT_EQ (e.modules.get<StepSeqModule>().displays[0].stepCount, 16);
    EXPECT_TRUE (e.modules.get<StepSeqModule>().speedKnobs[0].isEnabled());
    EXPECT_FLOAT_EQ (e.modules.get<StepSeqModule>().speedKnobs[0].getAlpha(), 1.0f);

    // Retrig shows PN; per note without sync dims Speed, which stays enabled.
    auto& row2 = e.modules.get<StepSeqModule>().buttons[2];
    EXPECT_TRUE (row2.retrigButton.getToggleState());
    EXPECT_EQ (row2.retrigButton.bgColour, juce::Colour (ModuleCaptions::retrigOn));
    EXPECT_TRUE (row2.perNoteButton.isVisible());
    EXPECT_TRUE (row2.perNoteButton.getToggleState());
    EXPECT_EQ (row2.perNoteButton.bgColour, teal.withAlpha (0.4f));
    EXPECT_TRUE (e.modules.get<StepSeqModule>().speedKnobs[2].isEnabled());
    // JUCE keeps a component's alpha in 8 bits, so 0.3 comes back only to within about 1/255. The
    // tolerance of 0.01 allows for that.
    EXPECT_NEAR (e.modules.get<StepSeqModule>().speedKnobs[2].getAlpha(), 0.3f, 0.01f);
    EXPECT_EQ (row2.stepCountButton.getButtonText(), "*12");
    EXPECT_EQ (e.modules.get<StepSeqModule>().displays[2].stepCount, 12);

    // Note sync disables Speed at alpha 0.4, matched or not, per note or not.
    EXPECT_EQ (e.modules.get<StepSeqModule>().buttons[3].noteSyncButton.getButtonText(), "1/8");
    EXPECT_EQ (e.modules.get<StepSeqModule>().buttons[3].noteSyncButton.bgColour, teal.withAlpha (0.4f));
    EXPECT_FALSE (e.modules.get<StepSeqModule>().speedKnobs[3].isEnabled());
    EXPECT_NEAR (e.modules.get<StepSeqModule>().speedKnobs[3].getAlpha(), 0.4f, 0.01f);
    EXPECT_EQ (e.modules.get<StepSeqModule>().buttons[4].noteSyncButton.getButtonText(), "?");
    EXPECT_FALSE (e.modules.get<StepSeqModule>().speedKnobs[4].isEnabled());
    // Per note alone would have given 0.3, as on sequencer 2; 0.4 shows that sync takes
    // precedence.
    EXPECT_NEAR (e.modules.get<StepSeqModule>().speedKnobs[4].getAlpha(), 0.4f, 0.01f);

    EXPECT_EQ (e.modules.get<StepSeqModule>().buttons[5].stepCountButton.getButtonText(), "*1");
    EXPECT_EQ (e.modules.get<StepSeqModule>().displays[5].stepCount, 1);
}

TEST_F (StepSeqWiring, RetrigAndPerNoteClicksWriteTheirSequencersParameters)
{
    auto& e = open();
    auto& row = e.modules.get<StepSeqModule>().buttons[6];
    // The click is posted as a message and has no effect until the pump below delivers it.
    row.retrigButton.triggerClick();
    testsupport::pumpMessages (5);
    EXPECT_EQ (raw ("stepSeq6Retrig"), 1.0f);
    EXPECT_TRUE (row.perNoteButton.isVisible());
    EXPECT_EQ (row.retrigButton.bgColour, juce::Colour (ModuleCaptions::retrigOn));

    // This button is showing only because Retrig was switched on just above, so the two clicks
    // have to come in this order.
    row.perNoteButton.triggerClick();
    testsupport::pumpMessages (5);
    EXPECT_EQ (raw ("stepSeq6PerNote"), 1.0f);
    EXPECT_NEAR (e.modules.get<StepSeqModule>().speedKnobs[6].getAlpha(), 0.3f, 0.01f);

    row.retrigButton.triggerClick();
    testsupport::pumpMessages (5);
    EXPECT_EQ (raw ("stepSeq6Retrig"), 0.0f);
    EXPECT_FALSE (row.perNoteButton.isVisible());
    // Sequencer 0 must not have moved: its id has no number, so a click that lost its index would
    // end up there.
    EXPECT_EQ (raw ("stepSeqRetrig"), 0.0f);
}

// A step value goes to the engine through its hand-over cell and to the host as the parameter.
TEST_F (StepSeqWiring, StepValuesReachTheEngineAndTheHost)
{
    auto& e = open();
    // The arguments are sequencer, step and value, in the order of the numbers in "stepVal3_5".
    e.writeStepValue (3, 5, 0.8f);
    EXPECT_FLOAT_EQ (processor->stepSeqEngines[3].getStepValue (5), 0.8f);
    EXPECT_FLOAT_EQ (raw ("stepVal3_5"), 0.8f);
    // The same step of the sequencer before still holds its default, so the write went to one
    // engine only.
    EXPECT_FLOAT_EQ (processor->stepSeqEngines[2].getStepValue (5), StepSeqEngine::defaultStepValue);

    // Out of range steps are refused rather than written past the cells.
    e.writeStepValue (3, 16, 0.1f);
    e.writeStepValue (3, -1, 0.1f);
    // Step 5 is left out because it holds the 0.8 written above. The others have to be at their
    // default: had the refused steps been moved into range instead, 0.1 would show at the last or
    // the first step.
    for (int step = 0; step < StepSeqEngine::maxSteps; ++step)
        if (step != 5)
            EXPECT_FLOAT_EQ (processor->stepSeqEngines[3].getStepValue (step), StepSeqEngine::defaultStepValue) << step;
}

//==============================================================================
TEST_F (StepSeqWiring, TheLooperButtonsFollowTheParametersAndWriteThem)
{
    // Ping-pong is on with the forward parameter off, so a lit forward arrow below can only come
    // from ping-pong. The bar length of 48 has no caption of its own and has to show as "4".
    set ("looperPingPong", 1.0f);
    set ("looperPlayDirFwd", 0.0f);
    set ("looperBarLength", 48.0f);
    set ("looperNoteRetrig", 1.0f);
    // The zoom and its centre are plain members of the processor and not parameters, so they are
    // set directly, before the editor reads them into the strip.
    processor->looperStripZoom = 4.0f;
    processor->looperStripZoomCenter = 0.25f;
    auto& e = open();

    auto& forward = e.modules.get<LooperModule>().looper.ctrlButtons[MagnetLooper::forwardButton];
    auto& backward = e.modules.get<LooperModule>().looper.ctrlButtons[MagnetLooper::backwardButton];
    EXPECT_TRUE (forward.getToggleState());
    EXPECT_TRUE (backward.getToggleState());
    EXPECT_EQ (e.modules.get<LooperModule>().looper.ctrlButtons[MagnetLooper::barLengthButton].getButtonText(), "4");
    // A click on this button must not flip a toggle state, as its caption is what shows the
    // setting.
    EXPECT_FALSE (e.modules.get<LooperModule>().looper.ctrlButtons[MagnetLooper::barLengthButton].getClickingTogglesState());
    EXPECT_TRUE (e.modules.get<LooperModule>().looper.ctrlButtons[MagnetLooper::retrigButton].getToggleState());
    EXPECT_EQ (e.modules.get<LooperModule>().looper.strip.zoom, 4.0f);
    EXPECT_EQ (e.modules.get<LooperModule>().looper.strip.viewCentre, 0.25f);
    EXPECT_FALSE (e.modules.get<LooperModule>().scrub.isVisible());
    EXPECT_EQ (e.modules.get<LooperModule>().scrub.assign.targetSlot, ParamCache::slotForId ("looperScrub"));

    // Turning forward off leaves backward: ping-pong ends, the direction is backward.
    forward.triggerClick();
    testsupport::pumpMessages (5);
    EXPECT_EQ (raw ("looperPingPong"), 0.0f);
    EXPECT_EQ (raw ("looperPlayDirFwd"), 0.0f);

    // Backward off too: forward is the direction when neither is lit.
    backward.triggerClick();
    testsupport::pumpMessages (5);
    EXPECT_EQ (raw ("looperPlayDirFwd"), 1.0f);

    e.modules.get<LooperModule>().looper.ctrlButtons[MagnetLooper::retrigButton].triggerClick();
    testsupport::pumpMessages (5);
    EXPECT_EQ (raw ("looperNoteRetrig"), 0.0f);
}

TEST_F (StepSeqWiring, ALooperAtItsDefaultsLightsOnlyForward)
{
    auto& e = open();
    EXPECT_TRUE (e.modules.get<LooperModule>().looper.ctrlButtons[MagnetLooper::forwardButton].getToggleState());
    EXPECT_FALSE (e.modules.get<LooperModule>().looper.ctrlButtons[MagnetLooper::backwardButton].getToggleState());
    EXPECT_EQ (e.modules.get<LooperModule>().looper.ctrlButtons[MagnetLooper::barLengthButton].getButtonText(), "4");
    // The element type is spelled out because a plain braced list cannot deduce one from pointers
    // to different component classes.
    for (auto* c : std::initializer_list<juce::Component*> { &e.modules.get<LooperModule>().looper.strip, &e.modules.get<LooperModule>().looper.cameraButton,
                                                             &e.modules.get<LooperModule>().looper.capRecButton })
        EXPECT_FALSE (c->isVisible());
    auto& recorders = e.modules.get<MotionRecorderModule>();
    for (int i = 0; i < ZelnEditor::numMotionRecorders; ++i)
    {
        EXPECT_EQ (recorders.recButtons[(size_t) i].getButtonText(), "Rec");
        EXPECT_FALSE (recorders.recButtons[(size_t) i].isVisible());
        // Each recorder's knob is compared with the id at its own index, so knobs bound in the
        // wrong order would be caught.
        EXPECT_EQ (recorders.depthKnobs[(size_t) i].assign.targetSlot,
                   ParamCache::slotForId (StepSeqParameters::mrDepthIds[(size_t) i]));
        EXPECT_TRUE (recorders.depthKnobs[(size_t) i].knob.bipolar);
    }
}

} // namespace StepSeqAndLooperWiringTests
