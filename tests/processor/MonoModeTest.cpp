#include <gtest/gtest.h>
#include "TempHome.h"
#include "engine/BufferOscillator.h"
#include "engine/VoiceFixture.h"
#include "processor/MonoMode.h"
#include "support/HostTimeline.h"
#include "support/Parameters.h"
#include "support/StateChunks.h"

#include <memory>
#include <string>

namespace MonoModeTests
{

namespace
{

constexpr int c4 = 60, e4 = 64;

struct Event { bool on; int note; int position; };

std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<Event> out;
    for (const auto m : midi)
    {
        const auto msg = m.getMessage();
        if (msg.isNoteOnOrOff())
            out.push_back ({ msg.isNoteOn(), msg.getNoteNumber(), m.samplePosition });
    }
    return out;
}

class Mono : public ::testing::Test
{
protected:
    void SetUp() override { mono.prepare (4096); }

    std::vector<Event> run (std::initializer_list<Event> events)
    {
        juce::MidiBuffer midi;
        for (auto e : events)
            midi.addEvent (e.on ? juce::MidiMessage::noteOn (1, e.note, (juce::uint8) 100)
                                : juce::MidiMessage::noteOff (1, e.note),
                           e.position);
        mono.process (midi, settings, glide);
        return eventsOf (midi);
    }

    MonoMode mono;
    MonoMode::Settings settings;
    MonoGlideState glide;
};

bool operator== (const Event& a, const Event& b) { return a.on == b.on && a.note == b.note && a.position == b.position; }

} // namespace

TEST_F (Mono, LegatoGlidesInsteadOfRetriggering)
{
    settings.retrigger = false;
    settings.glide = 0.3f;

    EXPECT_EQ (run ({ { true, c4, 0 } }), (std::vector<Event> { { true, c4, 0 } }));
    EXPECT_FALSE (glide.glideOn);

    EXPECT_TRUE (run ({ { true, e4, 10 } }).empty());
    EXPECT_TRUE (glide.glideOn);
    EXPECT_FLOAT_EQ (glide.glideTime, 0.3f);
    EXPECT_NEAR (glide.targetHz, 329.63f, 0.01f);

    // Releasing the newest note glides back to the one still held, silently.
    EXPECT_TRUE (run ({ { false, e4, 5 } }).empty());
    EXPECT_NEAR (glide.targetHz, 261.63f, 0.01f);

    EXPECT_EQ (run ({ { false, c4, 7 } }), (std::vector<Event> { { false, c4, 7 } }));
    EXPECT_EQ (mono.heldCount(), 0);
}

TEST_F (Mono, RetriggerStopsTheSoundingNoteAtTheSamePosition)
{
    settings.retrigger = true;
    run ({ { true, c4, 0 } });
    EXPECT_EQ (run ({ { true, e4, 33 } }), (std::vector<Event> { { false, c4, 33 }, { true, e4, 33 } }));
    EXPECT_TRUE (glide.glideOn);   // a second held note glides even without glide mode
    EXPECT_FALSE (glide.legato);
}

TEST_F (Mono, RepeatedNoteMovesToTheEndAndReleaseEmptiesTheList)
{
    settings.retrigger = false;
    run ({ { true, c4, 0 }, { true, e4, 1 }, { true, c4, 2 } });
    ASSERT_EQ (mono.heldCount(), 2);
    EXPECT_EQ (mono.heldNote (0), e4);
    EXPECT_EQ (mono.heldNote (1), c4);

    // C4 sounds and its key is down: its own note-off will end it.
    juce::MidiBuffer midi;
    EXPECT_TRUE (mono.release (midi));
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (mono.heldCount(), 0);
    EXPECT_FALSE (mono.release (midi));
}

// A handover moves the pitch, not the voice's note: the last key up ends the note that was
// passed on, whichever key that was.
TEST_F (Mono, TheLastKeyUpEndsTheNoteThatSounds)
{
    struct Case { bool retrigger; int firstUp, lastUp, sounding; };
    const Case cases[] = {
        { true, e4, c4, e4 },    // E4 retriggered, then handed back to C4's pitch
        { false, c4, e4, c4 },   // C4 glided to E4
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.retrigger ? "retrigger" : "legato");
        mono.reset();
        settings.retrigger = c.retrigger;
        run ({ { true, c4, 0 }, { true, e4, 10 } });
        EXPECT_TRUE (run ({ { false, c.firstUp, 5 } }).empty());
        EXPECT_EQ (run ({ { false, c.lastUp, 7 } }), (std::vector<Event> { { false, c.sounding, 7 } }));
        EXPECT_EQ (mono.heldCount(), 0);
    }
}

// Mono going away after a handover ends the sounding note first in the block, as no key is
// left to end it.
TEST_F (Mono, ReleaseEndsASoundingNoteWhoseKeyIsUp)
{
    settings.retrigger = false;
    run ({ { true, c4, 0 }, { true, e4, 10 }, { false, c4, 20 } });

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, c4, (juce::uint8) 100), 0);
    EXPECT_TRUE (mono.release (midi));
    EXPECT_EQ (eventsOf (midi), (std::vector<Event> { { false, c4, 0 }, { true, c4, 0 } }));
}

// Through the processor as a host plays it: a restored patch with the Mono module in its rack,
// keys at their times, 256-sample blocks at 48 kHz. Whatever happened to the keys, the run's
// last second is silent and a note played afterwards starts and ends.
namespace
{

using testsupport::HostTimeline;

constexpr int keyA = 60, keyB = 64, keyC = 67, laterKey = 72;
constexpr int sustainPedal = 64, allSoundOff = 120, allNotesOff = 123, pedalDown = 127;
constexpr double firstPress = 0.3, firstRelease = 0.9, keySpread = 0.3;
constexpr double pedalOn = 0.1, pedalOff = 1.5;
constexpr double lastSecondFrom = 2.5, lastSecondTo = 3.5;   // every case's last event is at 1.8 s at most
constexpr double laterOn = 3.5, laterOff = 3.8, laterGoneFrom = 4.3, runLength = 4.8;
constexpr double attackAllowance = 0.05;   // a key's block and the attack
constexpr float heardLevel = 0.05f;        // a held saw at "Gain" 0.2 peaks near 0.17
constexpr float silenceFloor = 1.0e-4f;

juce::MemoryBlock patch (bool retrigger, bool monoInRack = true)
{
    return testsupport::rackChunk (monoInRack ? "M" : "", monoInRack ? "0" : "",
                                   { { "monoEnabled", 1.0f }, { "monoRetrigger", retrigger ? 1.0f : 0.0f },
                                     { "oscShape", (float) BufferOscillator::saw }, { "gain", 0.2f },
                                     { "brickwallLimiter", 0.0f } });
}

RackSound rackOf (const char* order, const char* indices) { return RackSound::fromText (order, indices); }

// Host blocks of the chord's size, and longer than the block loop's chunk.
constexpr int blockSizes[] { testsupport::chordBlock, 4096, 8192 };

std::unique_ptr<ZelnProcessor> monoInstance (bool retrigger, int blockSize = testsupport::chordBlock)
{
    auto p = std::make_unique<ZelnProcessor>();
    testsupport::prepareForChord (*p, blockSize);
    testsupport::load (*p, patch (retrigger));
    // The silence after the restore counts host blocks: the run starts once it is over.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer none;
    for (int b = 0; b < ZelnProcessor::restoreSilentBlocks; ++b)
        p->processBlock (buffer, none);
    return p;
}

struct Span { double from, to; };

struct HostCase
{
    std::string name;
    bool retrigger;
    HostTimeline timeline;
    std::vector<Span> heard;   // every block in these spans sounds
};

// The orders in which a player lets go of overlapping keys.
struct KeyOrder { const char* name; std::vector<int> pressed, released; };
const KeyOrder keyOrders[] = {
    { "A on, B on, A off, B off", { keyA, keyB }, { keyA, keyB } },
    { "A on, B on, B off, A off", { keyA, keyB }, { keyB, keyA } },
    { "three keys, newest up first", { keyA, keyB, keyC }, { keyC, keyB, keyA } },
    { "three keys, oldest up first", { keyA, keyB, keyC }, { keyA, keyB, keyC } },
    { "three keys, middle up first", { keyA, keyB, keyC }, { keyB, keyA, keyC } },
    { "three keys, middle then newest up", { keyA, keyB, keyC }, { keyB, keyC, keyA } },
};

std::vector<HostCase> keyOrderCases()
{
    std::vector<HostCase> cases;
    for (const auto& order : keyOrders)
        for (bool retrigger : { true, false })
            for (bool pedal : { false, true })
            {
                HostCase c { std::string (order.name) + (retrigger ? ", retrigger" : ", legato") + (pedal ? ", pedal" : ""),
                             retrigger, {}, {} };
                const double step = keySpread / (double) (order.pressed.size() - 1);
                for (size_t i = 0; i < order.pressed.size(); ++i)
                {
                    c.timeline.key (firstPress + step * (double) i, order.pressed[i], true);
                    c.timeline.key (firstRelease + step * (double) i, order.released[i], false);
                }
                if (pedal)
                {
                    c.timeline.controller (pedalOn, sustainPedal, pedalDown);
                    c.timeline.controller (pedalOff, sustainPedal, 0);
                }
                c.heard = { { firstPress + attackAllowance, pedal ? pedalOff : firstRelease + keySpread } };
                cases.push_back (std::move (c));
            }
    return cases;
}

// Key A down at 0.1 s; something happens at 0.4 s; key B then comes and goes.
HostCase afterA (const char* name, bool retrigger, std::function<void (HostTimeline&)> happening,
                 double bOn, double bOff)
{
    HostCase c { std::string (name) + (retrigger ? ", retrigger" : ", legato"), retrigger, {}, {} };
    c.timeline.key (0.1, keyA, true);
    happening (c.timeline);
    c.timeline.key (bOn, keyB, true);
    c.timeline.key (bOff, keyB, false);
    c.heard = { { 0.1 + attackAllowance, 0.4 }, { bOn + attackAllowance, bOff } };
    return c;
}

std::vector<HostCase> clearingCases()
{
    std::vector<HostCase> cases;
    for (bool retrigger : { true, false })
    {
        cases.push_back (afterA ("All Notes Off", retrigger,
                                 [] (HostTimeline& t) { t.controller (0.4, allNotesOff, 0); }, 0.8, 1.2));
        cases.push_back (afterA ("All Sound Off", retrigger,
                                 [] (HostTimeline& t) { t.controller (0.4, allSoundOff, 0); }, 0.8, 1.2));
        cases.push_back (afterA ("a patch without Mono, A up, the Mono patch again", retrigger,
                                 [retrigger] (HostTimeline& t)
                                 {
                                     t.at (0.4, [retrigger] (ZelnProcessor& p) { testsupport::load (p, patch (retrigger, false)); });
                                     t.key (0.6, keyA, false);
                                     t.at (1.0, [retrigger] (ZelnProcessor& p) { testsupport::load (p, patch (retrigger)); });
                                 },
                                 1.5, 1.8));
        // A stays down through the reset and goes up after B.
        cases.push_back (afterA ("the Mono patch restored with A down", retrigger,
                                 [retrigger] (HostTimeline& t)
                                 {
                                     t.at (0.4, [retrigger] (ZelnProcessor& p) { testsupport::load (p, patch (retrigger)); });
                                     t.key (1.4, keyA, false);
                                 },
                                 0.8, 1.2));
        cases.push_back (afterA ("an engine reset with A down", retrigger,
                                 [] (HostTimeline& t)
                                 {
                                     t.at (0.4, [] (ZelnProcessor& p) { p.requestEngineReset(); });
                                     t.key (1.4, keyA, false);
                                 },
                                 0.8, 1.2));
        cases.push_back (afterA ("the module out, A up, the module back", retrigger,
                                 [] (HostTimeline& t)
                                 {
                                     t.at (0.4, [] (ZelnProcessor& p) { p.setRackSound (rackOf ("", "")); });
                                     t.key (0.6, keyA, false);
                                     t.at (1.0, [] (ZelnProcessor& p) { p.setRackSound (rackOf ("M", "0")); });
                                 },
                                 1.5, 1.8));
        // A sounds on from before the module came back, as a key mono never took.
        cases.push_back (afterA ("the module out and back, A up while B is down", retrigger,
                                 [] (HostTimeline& t)
                                 {
                                     t.at (0.4, [] (ZelnProcessor& p) { p.setRackSound (rackOf ("", "")); });
                                     t.at (0.6, [] (ZelnProcessor& p) { p.setRackSound (rackOf ("M", "0")); });
                                     t.key (1.0, keyA, false);
                                 },
                                 0.8, 1.2));
    }

    // A hands the note over to B and back, so the voice no longer plays the key that is down;
    // then mono goes away before A is let go.
    struct Leaving { const char* name; std::function<void (ZelnProcessor&)> leave; };
    const Leaving leavings[] = {
        { "the module leaves the rack after a handover", [] (ZelnProcessor& p) { p.setRackSound (rackOf ("", "")); } },
        { "Mono switched off after a handover", [] (ZelnProcessor& p) { testsupport::setPlain (p, "monoEnabled", 0.0f); } },
    };
    for (const auto& leaving : leavings)
        for (bool retrigger : { true, false })
        {
            HostCase c { std::string (leaving.name) + (retrigger ? ", retrigger" : ", legato"), retrigger, {}, {} };
            c.timeline.key (0.1, keyA, true);
            c.timeline.key (0.3, keyB, true);
            c.timeline.key (0.5, retrigger ? keyB : keyA, false);
            c.timeline.at (0.7, leaving.leave);
            c.timeline.key (0.9, retrigger ? keyA : keyB, false);
            c.heard = { { 0.1 + attackAllowance, 0.7 } };
            cases.push_back (std::move (c));
        }
    return cases;
}

void expectEndsAndPlaysOn (const HostCase& c, int blockSize = testsupport::chordBlock)
{
    SCOPED_TRACE (c.name + ", blocks of " + std::to_string (blockSize));
    TempHome home;
    auto p = monoInstance (c.retrigger, blockSize);

    auto timeline = c.timeline;
    timeline.blockSize = blockSize;
    timeline.key (laterOn, laterKey, true);
    timeline.key (laterOff, laterKey, false);
    const auto run = testsupport::playTimeline (*p, timeline, runLength);

    for (const auto& span : c.heard)
        EXPECT_GT (run.quietest (span.from, span.to), heardLevel) << "held from " << span.from << " s to " << span.to << " s";
    EXPECT_LT (run.loudest (lastSecondFrom, lastSecondTo), silenceFloor) << "the last second";
    EXPECT_GT (run.quietest (laterOn + attackAllowance, laterOff), heardLevel) << "a note afterwards starts";
    EXPECT_LT (run.loudest (laterGoneFrom, runLength), silenceFloor) << "and ends";
}

} // namespace

TEST (MonoHost, TheNoteEndsWithTheLastKeyInEveryOrder)
{
    for (const auto& c : keyOrderCases())
        expectEndsAndPlaysOn (c);
}

TEST (MonoHost, AllNotesOffResetsAndTheRackLeaveNoKeyHeld)
{
    for (const auto& c : clearingCases())
        expectEndsAndPlaysOn (c);
}

namespace
{

// A key is a note on a channel: a key still down on another channel keeps the voice, and a key
// down before mono came on ends its own voice.
std::vector<HostCase> channelCases()
{
    std::vector<HostCase> cases;
    for (bool retrigger : { true, false })
    {
        const std::string mode = retrigger ? ", retrigger" : ", legato";
        HostCase before { "a key down before Mono, the same note on another channel" + mode, retrigger, {}, {} };
        before.timeline.at (0.0, [] (ZelnProcessor& p) { testsupport::setPlain (p, "monoEnabled", 0.0f); });
        before.timeline.key (0.1, keyA, true, 2);
        before.timeline.at (0.3, [] (ZelnProcessor& p) { testsupport::setPlain (p, "monoEnabled", 1.0f); });
        before.timeline.key (0.5, keyA, true, 1);
        before.timeline.key (0.8, keyA, false, 2);
        before.timeline.key (1.0, keyA, false, 1);
        before.heard = { { 0.1 + attackAllowance, 1.0 } };
        cases.push_back (std::move (before));

        HostCase twoChannels { "the same note on two channels, one let go" + mode, retrigger, {}, {} };
        twoChannels.timeline.key (0.1, keyA, true, 1);
        twoChannels.timeline.key (0.2, keyA, true, 2);
        twoChannels.timeline.key (0.4, keyA, false, 1);
        twoChannels.timeline.key (1.2, keyA, false, 2);
        twoChannels.heard = { { 0.1 + attackAllowance, 1.2 } };
        cases.push_back (std::move (twoChannels));
    }
    return cases;
}

} // namespace

TEST (MonoHost, AKeyIsANoteOnItsChannel)
{
    for (int blockSize : blockSizes)
        for (const auto& c : channelCases())
            expectEndsAndPlaysOn (c, blockSize);
}

// Pitches through the processor: a sine patch with a short release, so that each window holds
// one pitch, measured from the output's zero crossings.
namespace
{

constexpr double pitchTolerance = 0.005;   // of the expected Hz

juce::MemoryBlock sinePatch (bool retrigger)
{
    return testsupport::rackChunk ("M", "0", { { "monoEnabled", 1.0f }, { "monoRetrigger", retrigger ? 1.0f : 0.0f },
                                               { "oscShape", (float) BufferOscillator::sine }, { "mag0_exists", 0.0f },
                                               { "release", 0.01f }, { "gain", 0.2f }, { "brickwallLimiter", 0.0f } });
}

struct Pitch { double from, to; int note; };

struct PitchCase
{
    std::string name;
    HostTimeline timeline;
    std::vector<Pitch> pitches;
    double silentFrom;
};

std::unique_ptr<ZelnProcessor> sineInstance (bool retrigger)
{
    auto p = std::make_unique<ZelnProcessor>();
    testsupport::prepareForChord (*p);
    testsupport::load (*p, sinePatch (retrigger));
    return p;
}

void expectPitches (const PitchCase& c, bool retrigger)
{
    SCOPED_TRACE (c.name + (retrigger ? ", retrigger" : ", legato"));
    TempHome home;
    auto p = sineInstance (retrigger);
    std::vector<float> left;
    const double length = c.silentFrom + 1.0;
    const auto run = testsupport::playTimeline (*p, c.timeline, length, &left);

    for (const auto& pitch : c.pitches)
    {
        const auto from = (size_t) testsupport::sampleAt (pitch.from);
        const auto count = (size_t) testsupport::sampleAt (pitch.to) - from;
        const float expected = MonoMode::noteHz (pitch.note);
        EXPECT_NEAR (VoiceFixture::zeroCrossingHz (left, from, count, testsupport::chordRate), expected,
                     expected * pitchTolerance) << "from " << pitch.from << " s";
    }
    EXPECT_LT (run.loudest (c.silentFrom, length), silenceFloor) << "after every key is up";
}

// Key A, then B over it, A up, B up; three times over. Each time, B's pitch follows B's key.
PitchCase legatoFigure()
{
    PitchCase c { "a legato figure played three times", {}, {}, 2.9 };
    for (int k = 0; k < 3; ++k)
    {
        const double t = 0.1 + 0.8 * k;
        c.timeline.key (t, keyA, true);
        c.timeline.key (t + 0.2, keyB, true);
        c.timeline.key (t + 0.4, keyA, false);
        c.timeline.key (t + 0.6, keyB, false);
        c.pitches.push_back ({ t + 0.05, t + 0.2, keyA });
        c.pitches.push_back ({ t + 0.25, t + 0.4, keyB });
        c.pitches.push_back ({ t + 0.45, t + 0.6, keyB });
    }
    return c;
}

// A held, B trilled over it twice: the voice goes back to A each time B goes up.
PitchCase trill()
{
    PitchCase c { "a trill over a held key", {}, {}, 2.3 };
    c.timeline.key (0.1, keyA, true);
    for (double on : { 0.4, 1.0 })
    {
        c.timeline.key (on, keyB, true);
        c.timeline.key (on + 0.3, keyB, false);
    }
    c.timeline.key (1.8, keyA, false);
    c.pitches = { { 0.15, 0.4, keyA }, { 0.45, 0.7, keyB }, { 0.75, 1.0, keyA }, { 1.05, 1.3, keyB }, { 1.35, 1.8, keyA } };
    return c;
}

} // namespace

TEST (MonoHost, EveryHandoverReachesTheVoice)
{
    for (const auto& c : { legatoFigure(), trill() })
        for (bool retrigger : { true, false })
            expectPitches (c, retrigger);
}

// A layer switched on under a mono voice sounds an octave above the pitch the voice plays,
// whichever note the voice was started on: B glided to in legato, A handed back to in retrigger.
TEST (MonoHost, ALayerJoinsAtThePitchTheVoiceSounds)
{
    constexpr double layerOn = 0.6, measureFrom = 0.75, measureTo = 1.0;
    for (bool retrigger : { true, false })
    {
        SCOPED_TRACE (retrigger ? "retrigger" : "legato");
        TempHome home;
        auto p = sineInstance (retrigger);
        HostTimeline t;
        t.key (0.1, keyA, true);
        t.key (0.3, keyB, true);
        if (retrigger)
            t.key (0.45, keyB, false);
        t.at (layerOn, [] (ZelnProcessor& processor) { testsupport::setPlain (processor, "panSplit", 1.0f); });
        std::vector<float> left;
        testsupport::playTimeline (*p, t, measureTo, &left);

        const int sounding = retrigger ? keyA : keyB;
        const int other = retrigger ? keyB : keyA;
        constexpr int octave = 12;
        const auto from = (size_t) testsupport::sampleAt (measureFrom);
        const auto count = (size_t) testsupport::sampleAt (measureTo) - from;
        auto partialOf = [&] (int note) { return VoiceFixture::partial (left, MonoMode::noteHz (note), from, count); };
        const float voice = partialOf (sounding), layer = partialOf (sounding + octave);
        EXPECT_GT (layer, 0.25f * voice) << "the layer at the voice's pitch";
        EXPECT_LT (partialOf (other + octave), 0.05f * layer) << "nothing an octave above the other key";
        EXPECT_LT (partialOf (other), 0.05f * voice) << "nor at the other key";
    }
}

// Stops from outside mono (a re-prepare at another rate, the end of a freeze) leave a key down;
// the next key still starts a voice, at the level the same key has without the stop.
TEST (MonoHost, TheFirstKeyAfterAStopFromElsewhereIsHeard)
{
    struct Stop { const char* name; std::function<void (HostTimeline&)> stop; };
    const Stop stops[] = {
        { "a re-prepare at 96 kHz", [] (HostTimeline& t)
          {
              t.at (0.5, [blockSize = t.blockSize] (ZelnProcessor& p)
              {
                  constexpr double otherRate = 96000.0;
                  p.setRateAndBufferSizeDetails (otherRate, blockSize);
                  p.prepareToPlay (otherRate, blockSize);
              });
          } },
        { "a freeze that ends", [] (HostTimeline& t)
          {
              t.at (0.4, [] (ZelnProcessor& p) { p.effectsChain.getFreeze().active = true; });
              t.at (0.6, [] (ZelnProcessor& p) { p.effectsChain.getFreeze().active = false; });
          } },
    };
    constexpr double bOn = 1.0, bOff = 1.4, aOff = 1.8, runSeconds = 3.5;

    for (int blockSize : blockSizes)
        for (const auto& stop : stops)
            for (bool retrigger : { true, false })
            {
                SCOPED_TRACE (std::string (stop.name) + (retrigger ? ", retrigger" : ", legato") + ", blocks of "
                              + std::to_string (blockSize));
                auto keys = [blockSize] (HostTimeline& t)
                {
                    t.blockSize = blockSize;
                    t.key (0.1, keyA, true);
                    t.key (bOn, keyB, true);
                    t.key (bOff, keyB, false);
                    t.key (aOff, keyA, false);
                };
                HostTimeline stopped, plain;
                keys (stopped);
                keys (plain);
                stop.stop (stopped);

                float levels[2] {};
                int i = 0;
                for (const auto* t : { &stopped, &plain })
                {
                    TempHome home;
                    auto p = monoInstance (retrigger, blockSize);
                    const auto run = testsupport::playTimeline (*p, *t, runSeconds);
                    levels[i++] = run.quietest (bOn + attackAllowance, bOff);
                    EXPECT_LT (run.loudest (runSeconds - 1.0, runSeconds), silenceFloor) << "the last second";
                }
                EXPECT_GT (levels[1], heardLevel);
                EXPECT_GT (levels[0], 0.5f * levels[1]) << "key B after the stop";
            }
}

// Under the sustain pedal, keys struck one after the other leave one voice sounding, not one
// per key: once the last key's predecessor has faded, as loud as that key held alone. Lifting
// the pedal ends it.
TEST (MonoHost, ThePedalHoldsOneVoice)
{
    const int keys[] { keyA, keyB, keyC, laterKey };
    constexpr double firstKey = 0.2, keyHeld = 0.2, keyEvery = 0.4, pedalUp = 2.2, runSeconds = 3.7;
    constexpr double lastKey = firstKey + 3 * keyEvery;
    constexpr double releaseOver = 0.35;   // the release of the voice the last key ended
    for (int blockSize : blockSizes)
        for (bool retrigger : { true, false })
        {
            SCOPED_TRACE (std::string (retrigger ? "retrigger" : "legato") + ", blocks of " + std::to_string (blockSize));
            auto play = [&] (const HostTimeline& t)
            {
                TempHome home;
                auto p = monoInstance (retrigger, blockSize);
                return testsupport::playTimeline (*p, t, runSeconds);
            };
            HostTimeline pedalled, alone;
            pedalled.blockSize = alone.blockSize = blockSize;
            pedalled.controller (pedalOn, sustainPedal, pedalDown);
            for (int k = 0; k < 4; ++k)
            {
                pedalled.key (firstKey + keyEvery * k, keys[k], true);
                pedalled.key (firstKey + keyEvery * k + keyHeld, keys[k], false);
            }
            pedalled.controller (pedalUp, sustainPedal, 0);
            alone.key (lastKey, laterKey, true);
            alone.key (pedalUp, laterKey, false);

            const auto run = play (pedalled);
            const float oneVoice = play (alone).loudest (lastKey + releaseOver, pedalUp);
            ASSERT_GT (oneVoice, heardLevel);
            // Four voices peaked near 0.5.
            EXPECT_LT (run.loudest (lastKey + releaseOver, pedalUp), 1.25f * oneVoice) << "after the fourth key";
            EXPECT_GT (run.quietest (lastKey + attackAllowance, pedalUp), heardLevel) << "the last key held by the pedal";
            EXPECT_LT (run.loudest (runSeconds - 1.0, runSeconds), silenceFloor) << "the last second";
        }
}

} // namespace MonoModeTests
