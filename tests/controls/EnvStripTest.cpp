/*
 * Checks that an envelope strip keeps the processor's parameters, its knobs and its graph in step.
 * Cached values and the voices' envelopes reach the graph through tick(), so those tests publish
 * first, tick next and read the graph last. Edits run the other way, from a knob, a graph callback
 * or a click into the parameter tree. Strips built in one test share the fixture's processor, so a
 * later strip can pick up a switch that an earlier one wrote.
 */
#include <gtest/gtest.h>
#include "controls/EnvStrip.h"
#include "engine/EngineFixture.h"
#include "engine/Envelope.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

namespace EnvStripTests
{

namespace
{
constexpr int lfo1 = 2;

// A strip on the processor's own tree and cache.
class Strip : public ::testing::Test
{
protected:
    // The 0..1 value, not seconds or depth: an envelope depth of -1 reads 0 here and a depth of 0
    // reads 0.5.
    float normalised (const char* id) { return f.apvts().getParameter (id)->getValue(); }

    // What the audio thread would publish: the entry's own value and its modulated value.
    void publish (const char* id, float raw, float modulated)
    {
        f.entry (id).rawValue = raw;
        f.entry (id).value = modulated;
    }

    // Envelopes that the audio thread ran to a stage, as a voice publishes them after a block.
    static Envelope runTo (Envelope::State stage)
    {
        Envelope env;
        env.prepare (1000.0);
        Envelope::Params p;
        p.attack = 0.1f;
        p.decay = 0.1f;
        p.sustain = 0.5f;
        if (stage != Envelope::idle)
            env.noteOn();
        // The bound ends the loop if the stage does not come. Release takes a detour: the envelope
        // runs through attack and decay to sustain, and noteOff there starts the release.
        for (int i = 0; i < 10000 && env.getState() != stage; ++i)
        {
            env.advance (p);
            if (stage == Envelope::release && env.getState() == Envelope::sustain)
                env.noteOff();
        }
        // One more step, taken in the stage just reached, before publish() hands the result to the
        // strip's tick.
        env.advance (p);
        env.publish();
        return env;
    }

    EngineFixture f;
};
} // namespace

TEST (EnvStripCache, FindsTheEnvelopeEntriesOnlyByTheirIds)
{
    EngineFixture f;
    for (const auto* id : { "attack", "decay2", "sustain3", "release8", "envDepth", "envDepth5" })
    {
        EXPECT_NE (getCacheEntry (f.paramCache(), id), nullptr) << id;
        EXPECT_EQ (getCacheEntry (f.paramCache(), id), f.paramCache().getEntry (id)) << id;
    }
    // Near misses that must give null: the digits 9 and 1 (the first envelope's ids carry no
    // digit), longer names that begin like an envelope's, another parameter, an empty id and two
    // digits.
    for (const auto* id : { "attack9", "attack1", "attackCurve", "envDepthScale", "gain", "", "sustain22" })
        EXPECT_EQ (getCacheEntry (f.paramCache(), id), nullptr) << id;
}

TEST (EnvStripCache, ShownTimeAddsModulationOnTheKnobsScale)
{
    // Unmodulated, the round trip returns the time itself.
    for (const auto u : { 0.001f, 0.01f, 0.5f, 2.0f, 5.0f })
        EXPECT_NEAR (EnvStrip::shownSeconds (u, u, EnvStrip::attackDecaySpan), u, 1e-4f * std::max (u, 1.0f)) << u;
    // The offset is 0.9999 - 0.5 = 0.4999, yet the time rises by about 0.416 s on one span and
    // 0.235 s on the other, because the sum is made on the knob's scale and then turned back into
    // seconds.
    EXPECT_NEAR (EnvStrip::shownSeconds (0.5f, 0.9999f, EnvStrip::attackDecaySpan), 0.916f, 0.005f);
    EXPECT_NEAR (EnvStrip::shownSeconds (0.5f, 0.9999f, EnvStrip::releaseSpan), 0.735f, 0.005f);
    EXPECT_FLOAT_EQ (EnvStrip::shownSeconds (0.5f, 100.0f, EnvStrip::attackDecaySpan), 5.0f);
    EXPECT_FLOAT_EQ (EnvStrip::shownSeconds (0.5f, -100.0f, EnvStrip::attackDecaySpan), 0.001f);
}

TEST_F (Strip, GraphShowsTheModulatedValuesFromTheCache)
{
    for (const juce::String suffix : { "", "3" })
    {
        EnvStrip strip (suffix, f.apvts(), f.paramCache());
        const auto id = [&suffix] (const char* base) { return juce::String (base) + suffix; };
        // The String that id() returns lives to the end of the statement, so its raw pointer holds
        // for the whole publish call.
        publish (id ("attack").toRawUTF8(), 0.5f, 0.9999f);
        publish (id ("decay").toRawUTF8(), 0.5f, 0.5f);
        publish (id ("release").toRawUTF8(), 0.5f, 0.9999f);
        publish (id ("sustain").toRawUTF8(), 0.6f, 1.4f);
        publish (id ("envDepth").toRawUTF8(), 1.0f, -0.25f);
        publish (id ("attackCurve").toRawUTF8(), 1.0f, 9.0f);
        publish (id ("decayCurve").toRawUTF8(), 1.0f, 2.5f);
        publish (id ("releaseCurve").toRawUTF8(), 1.0f, 0.0f);
        strip.tick();

        EXPECT_NEAR (strip.graph.attack, 0.916f, 0.005f) << suffix;
        EXPECT_NEAR (strip.graph.decay, 0.5f, 1e-4f);
        EXPECT_NEAR (strip.graph.release, 0.735f, 0.005f) << suffix;   // the ten-second scale on every envelope
        // The cache may hold modulated values outside their range, but the graph's stay inside:
        // sustain 1.4 becomes 1, a curve of 9 becomes 4 and a curve of 0 becomes 0.1.
        EXPECT_FLOAT_EQ (strip.graph.sustain, 1.0f);
        EXPECT_FLOAT_EQ (strip.graph.depth, -0.25f);
        EXPECT_FLOAT_EQ (strip.graph.attackCurve, 4.0f);
        EXPECT_FLOAT_EQ (strip.graph.decayCurve, 2.5f);
        EXPECT_FLOAT_EQ (strip.graph.releaseCurve, 0.1f);
    }
}

TEST_F (Strip, KnobsWriteTheirParameters)
{
    EnvStrip strip ("2", f.apvts(), f.paramCache());
    EXPECT_EQ (strip.arrowColour, juce::Colour (EnvStrip::otherArrowColour));
    // The attack knob turns in normalised units and the depth knob in its own -1..1, so a depth of
    // 0 must arrive as 0.5.
    EXPECT_NEAR (strip.attackKnob.getValue(), normalised ("attack2"), 1e-6);
    EXPECT_DOUBLE_EQ (strip.depthKnob.getValue(), 1.0);

    auto& entry = f.entry ("attack2");
    // Cleared first, so that the check below can tell that the knob's write set it.
    entry.active = false;
    strip.attackKnob.setValue (0.7, true);
    EXPECT_NEAR (normalised ("attack2"), 0.7f, 1e-6f);
    EXPECT_TRUE (entry.active);

    strip.depthKnob.setValue (0.0, true);
    EXPECT_NEAR (normalised ("envDepth2"), 0.5f, 1e-6f);
    strip.depthKnob.setValue (-1.0, true);
    EXPECT_NEAR (normalised ("envDepth2"), 0.0f, 1e-6f);

    // A curve drag writes the curve parameter on its 0.1..4 range.
    strip.graph.onCurveChanged (1, 2.05f);
    // Index 1 is the decay curve: (2.05 - 0.1) / (4 - 0.1) = 0.5.
    EXPECT_NEAR (normalised ("decayCurve2"), 0.5f, 1e-5f);
}

TEST_F (Strip, GraphDragWritesTheFourParametersAndMovesTheKnobs)
{
    EnvStrip strip ("", f.apvts(), f.paramCache());
    // The arguments run attack, decay, sustain, release, with the times in seconds and sustain in
    // 0..1.
    strip.graph.onEnvelopeChanged (0.75f, 0.75f, 0.3f, 0.5f);

    for (const auto& [id, seconds] : { std::pair { "attack", 0.75f }, { "decay", 0.75f }, { "release", 0.5f } })
    {
        auto* p = f.apvts().getParameter (id);
        EXPECT_NEAR (p->convertFrom0to1 (p->getValue()), seconds, 1e-3f) << id;
    }
    EXPECT_NEAR (normalised ("sustain"), 0.3f, 1e-6f);
    // No tick has run, so the drag itself has to move the knobs.
    EXPECT_NEAR (strip.attackKnob.getValue(), normalised ("attack"), 1e-6);
    EXPECT_NEAR (strip.sustainKnob.getValue(), 0.3, 1e-6);
    EXPECT_NEAR (strip.releaseKnob.getValue(), normalised ("release"), 1e-6);
}

TEST_F (Strip, RightClickOnTheColumnSwitchesAdrOnlyWhereTheEnvelopeHasTheSwitch)
{
    for (const juce::String suffix : { "", "3" })
    {
        // Both passes use the same processor, so the first leaves env1Adr on for the strip built
        // after the loop.
        EnvStrip strip (suffix, f.apvts(), f.paramCache());
        strip.graph.setSize (208, 108);
        testsupport::render (strip.graph);
        const auto column = strip.graph.sustainArea;
        testsupport::click (strip.graph, { column.getX(), column.getCentreY() }, testsupport::rightButton);

        // The graph changes its mode in both passes, but the parameter write and the dimmed
        // sustain knob are expected just for the envelope with the switch.
        EXPECT_TRUE (strip.graph.adrMode) << suffix;
        if (suffix.isEmpty())
        {
            EXPECT_FLOAT_EQ (normalised ("env1Adr"), 1.0f);
            EXPECT_TRUE (strip.sustainKnob.knob.stripDimmed);
        }
        else
        {
            EXPECT_FALSE (strip.sustainKnob.knob.stripDimmed);
        }
    }
    EXPECT_FLOAT_EQ (normalised ("env2Adr"), 0.0f);

    // A restored switch shows at construction.
    EnvStrip again ("", f.apvts(), f.paramCache());
    EXPECT_TRUE (again.graph.adrMode);
    EXPECT_TRUE (again.sustainKnob.knob.stripDimmed);
}

TEST_F (Strip, MarksUpToSevenBusyVoiceEnvelopes)
{
    EnvStrip strip ("", f.apvts(), f.paramCache());
    std::array<Envelope, EnvStrip::maxVoices> busy;
    for (auto& env : busy)
        env = runTo (Envelope::decay);
    // The strip gets addresses, so the envelopes have to stay alive while tick() reads them.
    for (size_t k = 0; k < busy.size(); ++k)
        strip.voiceEnvelopes[k] = &busy[k];
    strip.voiceEnvelopeCount = EnvStrip::maxVoices;
    strip.tick();
    EXPECT_EQ (strip.graph.voiceMarkerCount, 7);
    EXPECT_EQ (strip.graph.voiceStages[6], (int) Envelope::decay);
    EXPECT_FLOAT_EQ (strip.graph.voiceLevels[6], busy[6].getLevel());

    // Idle and missing envelopes leave no marker; the busy ones close up in order.
    const auto idle = runTo (Envelope::idle);
    const auto sustaining = runTo (Envelope::sustain);
    const auto releasing = runTo (Envelope::release);
    // The count is still seven, so the whole array is looked at. Fields 2 and 4 hold the busy
    // envelopes and become markers 0 and 1.
    strip.voiceEnvelopes = { &idle, nullptr, &sustaining, &idle, &releasing, &idle, &idle };
    strip.tick();
    EXPECT_EQ (strip.graph.voiceMarkerCount, 2);
    EXPECT_EQ (strip.graph.voiceStages[0], (int) Envelope::sustain);
    EXPECT_EQ (strip.graph.voiceStages[1], (int) Envelope::release);
    EXPECT_FLOAT_EQ (strip.graph.voiceLevels[1], releasing.getLevel());

    // A count beyond the seven fields never reads past them.
    strip.voiceEnvelopeCount = 100;
    strip.tick();
    EXPECT_EQ (strip.graph.voiceMarkerCount, 2);
}

TEST_F (Strip, AssignmentsMoveTheKnobOnItsOwnScaleAndReport)
{
    EnvStrip strip ("", f.apvts(), f.paramCache());
    int reports = 0;
    const auto slot = [] (const char* id) { return ParamCache::slotForId (id); };
    strip.setRouter (&f.router(), slot ("attack"), slot ("decay"), slot ("sustain"), slot ("release"),
                     slot ("envDepth"), [&reports] { ++reports; });

    strip.depthKnob.assign.onSetNormalised (0.25f);
    // A quarter of the way from -1 to 1 is -1 + 0.25 * 2 = -0.5, while sustain runs from 0 to 1
    // and takes 0.25 as it is.
    EXPECT_DOUBLE_EQ (strip.depthKnob.getValue(), -0.5);
    EXPECT_NEAR (normalised ("envDepth"), 0.25f, 1e-6f);
    strip.sustainKnob.assign.onSetNormalised (0.25f);
    EXPECT_DOUBLE_EQ (strip.sustainKnob.getValue(), 0.25);

    f.router().addMapping (lfo1, slot ("release"), 0.3f);
    // The mapping went straight into the router, so this callback has to refresh the knob's source
    // colours and pass on one report.
    strip.releaseKnob.assign.onMappingChanged (slot ("release"), lfo1, true);
    EXPECT_EQ (reports, 1);
    EXPECT_EQ (strip.releaseKnob.knob.sourceColourCount, 1);
}

} // namespace EnvStripTests
