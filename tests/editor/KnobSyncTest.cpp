/*
 * Checks that an open editor's controls follow the parameter tree, and that modulation arcs follow
 * the router. The tests share one pattern: open the editor, change parameters, magnets or mappings
 * behind its back, run a sync or an arc refresh, then read the widgets. Since the widgets are read
 * straight after that call, the update has to be complete when it returns. The first test stands
 * apart: it needs no editor and checks only the arithmetic that maps a parameter range onto a knob
 * range.
 */
#include "EditorFixture.h"
#include "editor/modules/LooperModule.h"
#include "editor/KnobSync.h"
#include "editor/ModuleCaptions.h"
#include "editor/ModuleDisplays.h"
#include "processor/CycleSkipRange.h"
#include "processor/ParamCache.h"
#include "support/ScreenWiring.h"
#include "editor/modules/DelayModule.h"
#include "editor/modules/ChorusModule.h"
#include "editor/modules/MotionRecorderModule.h"
#include "editor/modules/ActionModule.h"
#include "editor/modules/StepSeqModule.h"

namespace KnobSyncTests
{

// Re-reading the controls from the parameter tree, and rebuilding modulation arcs
// after a source went away.

namespace
{
// Counts every write and gesture that reaches the host.
struct HostCount : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++count; }
    // Left out of the count because it reports changes such as latency or program, not parameter
    // writes or gestures.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++count; }
    int count = 0;
};

// Counts the arcs flagged active on the knob's face, which can disagree with the router's mappings
// until something rebuilds them. The tests use that gap to tell whether a rebuild took place.
int activeArcs (const KnobController& k)
{
    int n = 0;
    for (const auto& arc : k.knob.modArcs)
        n += arc.active ? 1 : 0;
    return n;
}
} // namespace

// The value's share of its own range is applied to the knob's range. For 5 in 0..10 the share is
// 0.5, and -1 + 0.5 * 2 gives 0; for -2 in -4..4 it is 2 / 8 = 0.25. A range of zero width has no
// share to take, so the division must be avoided there.
TEST (KnobSyncMapping, TakesThePlainValuesProportionOfTheRangeOntoTheKnob)
{
    struct Case
    {
        float raw, start, end;
        double knobMin, knobMax, expected;
    };
    const Case cases[] {
        { 0.25f, 0.0f, 1.0f, 0.0, 1.0, 0.25 },
        { 5.0f, 0.0f, 10.0f, -1.0, 1.0, 0.0 },
        { -2.0f, -4.0f, 4.0f, 0.0, 1.0, 0.25 },
        { 0.3f, 2.0f, 2.0f, -1.0, 1.0, -1.0 },      // an empty range: the knob minimum
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (KnobSync::knobValueFor (c.raw, c.start, c.end, c.knobMin, c.knobMax), c.expected) << c.raw;
}

class KnobSyncTest : public EditorFixture
{
protected:
    // The fatal assertion leaves only this helper, not the test that called it. An unknown ID is
    // therefore reported by name and skipped, and the test carries on without that write.
    void setPlain (const juce::String& id, float value)
    {
        ASSERT_NE (processor->apvts.getParameter (id), nullptr) << id;
        testsupport::setPlainValue (*processor, id, value);
    }

    // The router addresses its targets by slot number, while the parameter tree uses string IDs.
    int slotOf (const char* id) { return ParamCache::slotForId (id); }
};

TEST_F (KnobSyncTest, OneKnobSyncLeavesTheArcsWhileTheResyncRebuildsThem)
{
    auto& e = open();
    auto& knob = e.pitchKnob;
    processor->router.addMapping (2, slotOf ("pitch"), 0.3f);
    // The flags are cleared by hand while the router still holds the mapping, so a count of 1
    // later on can only come from a rebuild.
    knob.knob.modArcs[0].active = false;
    knob.knob.modArcs[1].active = false;

    syncKnobFromAPVTS (knob, processor->apvts, "pitch");
    EXPECT_EQ (activeArcs (knob), 0) << "an unchanged value leaves the face alone";

    KnobSync::resync (knob, processor->apvts, "pitch", KnobSync::Arcs::whenParameterExists);
    EXPECT_EQ (activeArcs (knob), 1);

    // A stale arc without a mapping goes too; an unknown ID leaves the knob unless the arcs are always rebuilt.
    processor->router.clearMappingsForParam (slotOf ("pitch"));
    // The mapping is gone but its arc still shows. With an unknown ID this mode returns without
    // touching the arcs, so the count stays 1 until the next call rebuilds them regardless.
    KnobSync::resync (knob, processor->apvts, "noSuchParameter", KnobSync::Arcs::whenParameterExists);
    EXPECT_EQ (activeArcs (knob), 1);
    KnobSync::resync (knob, processor->apvts, "noSuchParameter", KnobSync::Arcs::always);
    EXPECT_EQ (activeArcs (knob), 0);
}

TEST_F (KnobSyncTest, TheFullSyncReadsTheTreeWithoutWritingOrCallingBack)
{
    auto& e = open();
    // The numbering differs between IDs: stepSeq3 and motionRec5 are read back at index 3 and 5,
    // but lfo2 at index 1.
    setPlain ("stepSeq3NoteSyncBeat", 1.5f);
    setPlain ("looperPingPong", 1.0f);
    setPlain ("looperPlayDirFwd", 0.0f);
    setPlain ("looperBarLength", 3.0f);
    setPlain ("motionRec5Speed", 0.35f);
    setPlain ("pfCycleSkip", 2.0f);
    setPlain ("filterCutoff", 0.0f);
    setPlain ("delayTime", 3.0f);
    setPlain ("octaveShift", -2.0f);
    setPlain ("autoDampEnabled", 1.0f);
    setPlain ("lfo2Waveform", 3.0f);

    int callbacks = 0;
    auto& recorderSpeed = e.modules.get<MotionRecorderModule>().speedKnobs[5];
    // The counting handlers go in after the parameters are set, so the setup above can't add to
    // the count. They replace whatever handler the control had for the rest of the test.
    for (auto* knob : { &e.pitchKnob, &e.filterCutoffKnob, &recorderSpeed, &e.pfCycleSkipKnob })
        knob->onValueChange = [&callbacks] { ++callbacks; };
    for (auto* button : std::initializer_list<juce::Button*> { &e.modules.get<ActionModule>().autoDampButton,
                                                               &e.modules.get<LooperModule>().looper.ctrlButtons[0],
                                                               &e.modules.get<LooperModule>().looper.ctrlButtons[1] })
        button->onClick = [&callbacks] { ++callbacks; };
    // Registered after the setup writes, so only what the sync sends is counted. The listener is a
    // local that the processor holds by pointer, so it has to be removed before the test ends.
    HostCount host;
    processor->addListener (&host);

    e.syncAllKnobsFromAPVTS();

    processor->removeListener (&host);
    EXPECT_EQ (host.count, 0);
    EXPECT_EQ (callbacks, 0);

    const auto& row = e.modules.get<StepSeqModule>().buttons[3];
    // 1.5 beats is a quarter note of one beat, dotted. With a note length chosen the free speed
    // knob has no say, hence the disabled and dimmed state checked below.
    EXPECT_EQ (row.noteSyncButton.getButtonText(), "1/4d");
    EXPECT_EQ (row.noteSyncButton.bgColour, juce::Colour (0xFF44CCCC).withAlpha (0.4f));
    EXPECT_FALSE (e.modules.get<StepSeqModule>().speedKnobs[3].isEnabled());
    EXPECT_FLOAT_EQ (e.modules.get<StepSeqModule>().speedKnobs[3].getAlpha(), 0.4f);

    // The forward parameter is 0, yet both direction buttons are lit, because ping-pong is on and
    // plays both ways.
    EXPECT_TRUE (e.modules.get<LooperModule>().looper.ctrlButtons[MagnetLooper::forwardButton].getToggleState());
    EXPECT_TRUE (e.modules.get<LooperModule>().looper.ctrlButtons[MagnetLooper::backwardButton].getToggleState());
    EXPECT_EQ (e.modules.get<LooperModule>().looper.ctrlButtons[MagnetLooper::barLengthButton].getButtonText(), "4");

    // The knob is hidden, yet its value is still brought up to date. The arc refresh differs here:
    // it passes over hidden knobs.
    EXPECT_FALSE (recorderSpeed.isVisible());
    EXPECT_NEAR (recorderSpeed.getValue(), 0.35, 1e-6);
    // This knob works on the normalised scale, so the plain value 2 has to go through the range's
    // own conversion.
    EXPECT_NEAR (e.pfCycleSkipKnob.getValue(), CycleSkipRange::toNormalised (2.0f), 1e-6);
    EXPECT_DOUBLE_EQ (e.filterCutoffKnob.getValue(), 0.0);
    EXPECT_EQ (e.modules.get<DelayModule>().time.getValue(), 3);
    EXPECT_EQ (e.modules.get<DelayModule>().time.displayText, e.formatDelayTime (3));
    EXPECT_EQ (e.octaveButton.getValue(), -2);
    EXPECT_TRUE (e.modules.get<ActionModule>().autoDampButton.getToggleState());
    EXPECT_EQ (e.lfoStrips[1].display.waveform, 3);
}

// Lengths are in beats: a sixteenth is 0.25, and two thirds of that, 0.16667, is its triplet; a
// whole note of 4 beats, dotted, is 6. A length that matches no entry, such as 0.7, shows a
// question mark. Zero has a caption of its own, whose bytes lie outside ASCII and so must be read
// as UTF-8.
TEST_F (KnobSyncTest, CaptionsOfTheNoteSyncAndBarLengthButtons)
{
    auto& e = open();
    const std::pair<float, const char*> noteSync[] { { 0.16667f, "1/16t" }, { 0.7f, "?" }, { 6.0f, "1/1d" },
                                                    { 0.0f, "\xe2\x99\xa9" } };
    for (const auto& [beats, caption] : noteSync)
    {
        setPlain ("stepSeq3NoteSyncBeat", beats);
        e.syncAllKnobsFromAPVTS();
        EXPECT_EQ (e.modules.get<StepSeqModule>().buttons[3].noteSyncButton.getButtonText(), juce::String::fromUTF8 (caption)) << beats;
    }

    // Sixteen sixteenths make a bar, so 64 reads as 4 and 8 as 1/2. The 3 matches no offered
    // length and falls back to the caption 4.
    const std::pair<float, const char*> bars[] { { 64.0f, "4" }, { 3.0f, "4" }, { 8.0f, "1/2" } };
    for (const auto& [sixteenths, caption] : bars)
    {
        setPlain ("looperBarLength", sixteenths);
        e.syncAllKnobsFromAPVTS();
        EXPECT_EQ (e.modules.get<LooperModule>().looper.ctrlButtons[MagnetLooper::barLengthButton].getButtonText(), caption) << sixteenths;
    }
}

TEST_F (KnobSyncTest, TheLooperStripFollowsItsLoopAndPlayState)
{
    auto& e = open();
    auto& strip = e.modules.get<LooperModule>().looper.strip;
    // A frame count unlike the playhead's scale, so that a mix-up of the two would show in the
    // length checked below.
    strip.frameCount = 101;
    testsupport::clearMagnets (*processor);
    // Magnet 2 is the one placed after the clearing, so it alone should be marked as driven while
    // magnet 1 stays free.
    testsupport::placeMagnet (*processor, 2, 0.5f, 0.5f);
    setPlain ("looperLoopStart", 0.25f);
    setPlain ("looperLoopEnd", 0.75f);
    setPlain ("looperPlaying", 1.0f);

    e.syncAllKnobsFromAPVTS();
    EXPECT_TRUE (strip.playing);
    EXPECT_FALSE (strip.recording);
    EXPECT_TRUE (strip.region.active);
    EXPECT_FLOAT_EQ (strip.region.start, 0.25f);
    EXPECT_EQ (strip.playheadLength, ModuleDisplays::playheadScale) << "the tick's scale, not frames";
    EXPECT_EQ (strip.playheadRegion, 0);
    EXPECT_TRUE (strip.pillMoved) << "a four-bar loop would start at 0";
    EXPECT_TRUE (processor->magnets[2].drivenByLooper.load());
    EXPECT_FALSE (processor->magnets[1].drivenByLooper.load());

    // No loop and not playing: the region goes and, with no looper in the rack, nothing records.
    setPlain ("looperLoopEnd", 0.25f);
    // The loop end now equals the start of 0.25, and a loop of zero length counts as no loop.
    setPlain ("looperPlaying", 0.0f);
    e.syncAllKnobsFromAPVTS();
    EXPECT_FALSE (strip.playing || strip.recording);
    EXPECT_FALSE (strip.region.active);
    EXPECT_EQ (strip.playheadRegion, -1);
    EXPECT_FALSE (processor->looperRecording.load());
}

TEST_F (KnobSyncTest, TheSyncEndsByReselectingTheSelectedMagnet)
{
    auto& e = open();
    testsupport::placeMagnet (*processor, 5, 0.5f, 0.5f);
    e.selectMagnet (5);
    // This call takes a normalised value, unlike setPlain, so 0.9 is also what the size knob
    // should read.
    processor->apvts.getParameter ("magSize5")->setValueNotifyingHost (0.9f);
    // Written straight to the magnet's record, with no parameter change to announce it. The button
    // can show the new caption only if the sync selects the magnet again and reads the record.
    processor->magnets[5].fxType = 10;

    e.syncAllKnobsFromAPVTS();
    EXPECT_EQ (e.selectedMagnet, 5);
    EXPECT_NEAR (e.magnetKnobs[ZelnEditor::size].getValue(), 0.9, 1e-6);
    EXPECT_EQ (e.fxTypeButton.getButtonText(), "Harm Filter");
}

// Pitch has two sources and the cutoff one, so removing source 2 must leave one arc on the first
// and none on the second. The chorus amount is hidden because its module was not spawned, but the
// direct updateDisplay call still gives it an arc to go stale.
TEST_F (KnobSyncTest, TheArcRefreshDropsARemovedSourceFromVisibleKnobsOnly)
{
    auto& e = open();
    auto& router = processor->router;
    router.addMapping (2, slotOf ("pitch"), 0.3f);
    router.addMapping (5, slotOf ("pitch"), 0.4f);
    router.addMapping (2, slotOf ("filterCutoff"), 0.3f);
    router.addMapping (2, slotOf ("chorusAmt"), 0.3f);
    for (auto* knob : { &e.pitchKnob, &e.filterCutoffKnob, &e.modules.get<ChorusModule>().amount })
        knob->updateDisplay();
    ASSERT_EQ (activeArcs (e.pitchKnob), 2);
    ASSERT_FALSE (e.modules.get<ChorusModule>().amount.isVisible());
    // A leftover live position, which the refresh has to put back to -1.
    e.pitchKnob.knob.liveValue = 0.5f;

    router.clearMappingsForSource (2);
    e.refreshAllModArcs();

    EXPECT_EQ (activeArcs (e.pitchKnob), 1);
    // The surviving arc is found by its flag and known by its colour, so the test does not depend
    // on which position it takes after the rebuild.
    for (const auto& arc : e.pitchKnob.knob.modArcs)
        if (arc.active)
            EXPECT_EQ (arc.colour, router.getSourceColour (5));
    EXPECT_EQ (e.pitchKnob.knob.sourceColourCount, 1);
    EXPECT_FLOAT_EQ (e.pitchKnob.knob.liveValue, -1.0f);
    EXPECT_EQ (activeArcs (e.filterCutoffKnob), 0);
    EXPECT_EQ (activeArcs (e.modules.get<ChorusModule>().amount), 1) << "a hidden knob keeps its stale arc";
}

} // namespace KnobSyncTests
