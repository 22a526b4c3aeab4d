#include "EditorFixture.h"
#include "controls/KnobGeometry.h"
#include "support/MouseEvents.h"
#include "editor/modules/ActionModule.h"
#include "editor/modules/MacroModule.h"
#include "editor/modules/WaveFollowerModule.h"
#include "editor/modules/StepSeqModule.h"
#include "editor/modules/SourceModule.h"
#include "editor/modules/EnvelopeModule.h"

namespace EditorBindingTests
{

// Knobs bound to parameters: the value they show, what reaches the host, their
// target slots, and the assign indicators after a mapping changed on them.

namespace
{
// What a parameter tells its listeners, in order: "begin", "end" or "value".
class HostRecorder : public juce::AudioProcessorParameter::Listener
{
public:
    explicit HostRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float v) override
    {
        events.push_back ("value");
        values.push_back (v);
    }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    int count (const std::string& kind) const { return (int) std::count (events.begin(), events.end(), kind); }

    juce::AudioProcessorParameter& parameter;
    std::vector<std::string> events;
    std::vector<float> values;
};

juce::Point<float> dialCentre (const KnobController& knob)
{
    const auto dial = KnobGeometry::forBounds ((float) knob.getWidth(), (float) knob.getHeight(),
                                               (float) knob.knob.drawnStripHeight());
    return { dial.centreX, dial.centreY };
}
} // namespace

class EditorBinding : public EditorFixture
{
protected:
    void SetUp() override { open(); }

    // A knob of the test's own, bound as the editor binds its members.
    KnobController& bind (const char* parameterId, int paletteIndex = 0)
    {
        auto& knob = *knobs.emplace_back (std::make_unique<KnobController> ("Test"));
        editor->bindKnobToParameter (knob, parameterId, paletteIndex);
        knob.setBounds (0, 0, 30, 52);
        return knob;
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor->apvts.getParameter (id); }

    void TearDown() override
    {
        knobs.clear();
        EditorFixture::TearDown();
    }

    std::vector<std::unique_ptr<KnobController>> knobs;
};

TEST_F (EditorBinding, KnobsShowTheParametersOwnNormalisedPosition)
{
    // "pfCycleSkip" converts with a function of its own; any value shows clamped to 0..1.
    auto& cycleSkip = parameter ("pfCycleSkip");
    cycleSkip.setValueNotifyingHost (0.37f);
    const auto raw = processor->apvts.getRawParameterValue ("pfCycleSkip")->load();
    const auto expected = juce::jlimit (0.0f, 1.0f, processor->apvts.getParameterRange ("pfCycleSkip").convertTo0to1 (raw));
    auto& knob = bind ("pfCycleSkip", 5);
    EXPECT_NEAR (knob.getValue(), expected, 1.0e-6);
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_FLOAT_EQ ((float) knob.getDefault(), cycleSkip.getDefaultValue());
    EXPECT_EQ (knob.knob.stripColour, processor->colourPalette.getColour (5));
    EXPECT_EQ (knob.getParentComponent(), &editor->grid);
    EXPECT_TRUE (knob.isVisible());

    // A skewed range: the knob shows the same position the host does.
    auto& cutoff = bind ("filterCutoff");
    EXPECT_NEAR (cutoff.getValue(), parameter ("filterCutoff").getValue(), 1.0e-6);
}

TEST_F (EditorBinding, TargetSlotsComeFromTheCacheAndParametersWithoutAnEntryAreNoTargets)
{
    const std::vector<std::pair<const char*, int>> cases { { "magForce0", 256 }, { "magSize1", 272 },
                                                           { "attraction", -1 }, { "actionFriction", -1 },
                                                           { "motionRec3Speed", -1 } };
    for (const auto& [id, slot] : cases)
    {
        auto& knob = bind (id);
        EXPECT_EQ (knob.assign.targetSlot, slot) << id;
        EXPECT_EQ (knob.assign.router, &processor->router) << id;
    }
}

TEST_F (EditorBinding, ADoubleClickSendsTheNormalisedDefault)
{
    auto& p = parameter ("filterCutoff");
    p.setValueNotifyingHost (0.9f);
    auto& knob = bind ("filterCutoff");
    HostRecorder host (p);

    const auto at = dialCentre (knob);
    knob.mouseDoubleClick (testsupport::mouseEvent (knob, at, at, testsupport::leftButton, 2));
    ASSERT_FALSE (host.values.empty());
    EXPECT_EQ (host.values.back(), p.getDefaultValue());
    EXPECT_EQ (knob.getValue(), (double) p.getDefaultValue());
}

TEST_F (EditorBinding, ADragIsOneGestureWithAValuePerMoveAndWakesTheCacheEntry)
{
    auto& knob = bind ("filterCutoff");
    auto* entry = processor->paramCache.getEntry ("filterCutoff");
    ASSERT_NE (entry, nullptr);
    entry->active = false;
    HostRecorder host (parameter ("filterCutoff"));

    // Downwards, as the cutoff starts at the top of its range.
    const int moves = 12;
    testsupport::MouseGesture drag (knob, dialCentre (knob));
    EXPECT_TRUE (entry->active.load());
    drag.dragVerticallyTo ((float) moves);
    drag.release();

    ASSERT_FALSE (host.events.empty());
    EXPECT_EQ (host.events.front(), "begin");
    EXPECT_EQ (host.events.back(), "end");
    EXPECT_EQ (host.count ("value"), moves);
    EXPECT_EQ (host.count ("begin"), 1);
    EXPECT_EQ (host.count ("end"), 1);
    ASSERT_FALSE (host.values.empty());
    EXPECT_NEAR (host.values.back(), knob.getValue(), 1.0e-6);

    // A click that does not move still closes its gesture, and sends no value.
    host.events.clear();
    testsupport::click (knob, dialCentre (knob));
    EXPECT_EQ (host.events, (std::vector<std::string> { "begin", "end" }));
}

TEST_F (EditorBinding, DragToAssignMovesTheBaseWithoutAGesture)
{
    auto& knob = bind ("filterCutoff");
    HostRecorder host (parameter ("filterCutoff"));
    knob.assign.onSetNormalised (0.25f);
    EXPECT_EQ (host.events, (std::vector<std::string> { "value" }));
    EXPECT_EQ (host.values.back(), 0.25f);
    EXPECT_EQ (knob.getValue(), 0.25);
}

TEST_F (EditorBinding, AMappingMadeOnABoundKnobLeavesNothingArmedOrBlinking)
{
    auto& e = *editor;
    auto& knob = bind ("filterCutoff");
    const int slot = knob.assign.targetSlot;
    ASSERT_GE (slot, 0);

    // Everything that can blink is blinking, and LFO 1 is armed.
    const int lfo1 = 2;
    processor->router.enterAssignMode (lfo1);
    std::vector<ModArrowButton*> arrows { &e.env1Strip.arrow, &e.env2Strip.arrow, &e.modules.get<MacroModule>().arrow, &e.modules.get<ActionModule>().arrow };
    for (auto& strip : e.modules.get<EnvelopeModule>().strips)
        arrows.push_back (&strip->arrow);
    for (auto& device : e.modules.get<SourceModule>().devices)
        arrows.push_back (&device.arrow);
    for (auto& arrow : e.modules.get<StepSeqModule>().arrows)
        arrows.push_back (&arrow);
    for (auto& arrow : e.modules.get<WaveFollowerModule>().arrows)
        arrows.push_back (&arrow);
    for (auto* arrow : arrows)
        arrow->setArmed (true);
    for (int n = 1; n <= ZelnEditor::numLfoStrips; ++n)
        e.lfoStrip (n).display.setBlinking (true);
    for (auto& display : e.modules.get<WaveFollowerModule>().displays)
        display->active = true;

    testsupport::click (knob, dialCentre (knob));

    EXPECT_EQ (processor->router.getMappingCount (slot), 1);
    EXPECT_EQ (processor->router.assignSource, -1);
    for (auto* arrow : arrows)
    {
        EXPECT_FALSE (arrow->armed);
        EXPECT_FALSE (arrow->isTimerRunning());
        EXPECT_EQ (arrow->findColour (juce::TextButton::buttonColourId), ModArrowButton::defaultBg);
    }
    for (int n = 1; n <= ZelnEditor::numLfoStrips; ++n)
        EXPECT_FALSE (e.lfoStrip (n).display.blinking) << n;
    // The followers' dots stop too: one click arms a follower again.
    for (auto& display : e.modules.get<WaveFollowerModule>().displays)
        EXPECT_FALSE (display->active);
    testsupport::click (*e.modules.get<WaveFollowerModule>().displays[1], { 5.0f, 5.0f });
    EXPECT_EQ (processor->router.assignSource, 29);
    // The knob shows its new arc.
    EXPECT_EQ (knob.knob.sourceColourCount, 1);
    EXPECT_TRUE (std::any_of (knob.knob.modArcs.begin(), knob.knob.modArcs.end(), [] (const auto& a) { return a.active; }));
}

// A double-click on the editor's Cutoff knob while LFO 1 is armed: its first click makes the
// mapping, the rest of the gesture does nothing. After the tick the knob and the parameter keep
// the value, and the block after plays it with the one mapping.
TEST_F (EditorBinding, ADoubleClickWhileASourceIsArmedKeepsTheMappingAndTheValue)
{
    constexpr int lfo1 = 2;
    constexpr float value = 0.9f;
    prepareAndProcessBlock();
    auto& e = openAndTick();
    auto& knob = e.filterCutoffKnob;
    const int slot = knob.assign.targetSlot;
    ASSERT_GE (slot, 0);
    knob.setBounds (100, 100, 30, 52);
    parameter ("filterCutoff").setValueNotifyingHost (value);
    e.timerCallback();
    ASSERT_NEAR (knob.getValue(), value, 1.0e-6);

    e.lfoStrip (1).display.onClick();
    ASSERT_EQ (processor->router.assignSource, lfo1);
    testsupport::doubleClick (knob, dialCentre (knob));
    e.timerCallback();
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);     // a voice reads the cutoff
    processor->processBlock (buffer, midi);

    const auto* table = processor->router.getMappings (slot);
    ASSERT_NE (table, nullptr);
    ASSERT_EQ (processor->router.getMappingCount (slot), 1);
    EXPECT_EQ (table->get (0).source, lfo1);
    EXPECT_NEAR (table->get (0).amount, 1.0f - value, 1.0e-6f);
    EXPECT_NEAR (knob.getValue(), value, 1.0e-6);
    EXPECT_NEAR (normalised ("filterCutoff"), value, 1.0e-6f);
    const auto* entry = processor->paramCache.getEntry ("filterCutoff");
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->mappingCount, 1);
    EXPECT_EQ (entry->rawValue.load(), plain ("filterCutoff"));
}

} // namespace EditorBindingTests
