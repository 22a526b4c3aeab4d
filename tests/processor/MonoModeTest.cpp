#include <gtest/gtest.h>
#include "TempHome.h"
#include "engine/BufferOscillator.h"
#include "engine/VoiceFixture.h"
#include "processor/MonoMode.h"
#include "support/HostTimeline.h"
#include "support/Parameters.h"
#include "support/StateChunks.h"

#include <algorithm>
#include <memory>
#include <random>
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
    void SetUp() override { mono.prepare(); }

    std::vector<Event> run (std::initializer_list<Event> events)
    {
        juce::MidiBuffer midi;
        for (auto e : events)
            midi.addEvent (e.on ? juce::MidiMessage::noteOn (1, e.note, (juce::uint8) 100)
                                : juce::MidiMessage::noteOff (1, e.note),
                           e.position);
        mono.process (midi, settings, moves);
        return eventsOf (midi);
    }

    const MonoMove& lastMove() const { return moves.moves[(size_t) moves.count - 1]; }

    MonoMode mono;
    MonoMode::Settings settings;
    MonoMoves moves;
};

bool operator== (const Event& a, const Event& b) { return a.on == b.on && a.note == b.note && a.position == b.position; }

} // namespace

TEST_F (Mono, LegatoGlidesInsteadOfRetriggering)
{
    settings.retrigger = false;

    EXPECT_EQ (run ({ { true, c4, 0 } }), (std::vector<Event> { { true, c4, 0 } }));
    ASSERT_EQ (moves.count, 1);
    EXPECT_EQ (lastMove().kind, MonoMove::Kind::noteStart);
    EXPECT_FALSE (lastMove().glideOn);

    // The glide falls at the key's sample.
    EXPECT_TRUE (run ({ { true, e4, 10 } }).empty());
    ASSERT_EQ (moves.count, 1);
    EXPECT_EQ (lastMove().kind, MonoMove::Kind::glide);
    EXPECT_EQ (lastMove().position, 10);
    EXPECT_NEAR (lastMove().targetHz, 329.63f, 0.01f);

    // Releasing the newest note glides back to the one still held, silently.
    EXPECT_TRUE (run ({ { false, e4, 5 } }).empty());
    EXPECT_NEAR (lastMove().targetHz, 261.63f, 0.01f);

    EXPECT_EQ (run ({ { false, c4, 7 } }), (std::vector<Event> { { false, c4, 7 } }));
    EXPECT_EQ (moves.count, 0);
    EXPECT_EQ (mono.heldCount(), 0);
}

TEST_F (Mono, RetriggerStopsTheSoundingNoteAtTheSamePosition)
{
    settings.retrigger = true;
    run ({ { true, c4, 0 } });
    EXPECT_EQ (run ({ { true, e4, 33 } }), (std::vector<Event> { { false, c4, 33 }, { true, e4, 33 } }));
    ASSERT_EQ (moves.count, 1);
    EXPECT_EQ (lastMove().kind, MonoMove::Kind::noteStart);
    EXPECT_TRUE (lastMove().glideOn);   // a second held note glides even without glide mode
    EXPECT_EQ (lastMove().eventsBefore, 0) << "taken before the note-on it starts";
}

// Moves keep their places among the events of one block: a glide after the note-on that
// starts the voice it moves.
TEST_F (Mono, MovesFallBetweenTheEventsOfTheirBlock)
{
    settings.retrigger = false;
    EXPECT_EQ (run ({ { true, c4, 0 }, { true, e4, 48 }, { false, e4, 96 } }), (std::vector<Event> { { true, c4, 0 } }));
    ASSERT_EQ (moves.count, 3);
    const MonoMove expected[] = { { MonoMove::Kind::noteStart, 0, 0, false, MonoMode::noteHz (c4) },
                                  { MonoMove::Kind::glide, 48, 1, true, MonoMode::noteHz (e4) },
                                  { MonoMove::Kind::glide, 96, 1, true, MonoMode::noteHz (c4) } };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto& m = moves.moves[(size_t) i];
        EXPECT_EQ (m.kind, expected[i].kind);
        EXPECT_EQ (m.position, expected[i].position);
        EXPECT_EQ (m.eventsBefore, expected[i].eventsBefore);
        EXPECT_NEAR (m.targetHz, expected[i].targetHz, 0.01f);
    }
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

using Settings = std::vector<std::pair<const char*, float>>;

juce::MemoryBlock sinePatch (bool retrigger, const Settings& more = {})
{
    Settings settings { { "monoEnabled", 1.0f }, { "monoRetrigger", retrigger ? 1.0f : 0.0f },
                        { "oscShape", (float) BufferOscillator::sine }, { "mag0_exists", 0.0f },
                        { "release", 0.01f }, { "gain", 0.2f }, { "brickwallLimiter", 0.0f } };
    settings.insert (settings.end(), more.begin(), more.end());
    return testsupport::rackChunk ("M", "0", settings);
}

struct Pitch { double from, to; int note; };

struct PitchCase
{
    std::string name;
    HostTimeline timeline;
    std::vector<Pitch> pitches;
    double silentFrom;
};

std::unique_ptr<ZelnProcessor> sineInstance (bool retrigger, const Settings& more = {},
                                             int blockSize = testsupport::chordBlock,
                                             double rate = testsupport::chordRate)
{
    auto p = std::make_unique<ZelnProcessor>();
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    testsupport::load (*p, sinePatch (retrigger, more));
    // The silence after the restore counts host blocks: the run starts once it is over.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer none;
    for (int b = 0; b < ZelnProcessor::restoreSilentBlocks; ++b)
        p->processBlock (buffer, none);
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

// The glide and the mono line's moves, heard as pitch over time: a sine patch in host blocks
// of 256 to 8192 samples, in both modes.
namespace
{

constexpr int lineBlockSizes[] { testsupport::chordBlock, 1024, 4096, 8192 };
constexpr double centsWithin = 10.0;
constexpr double pitchWindow = 0.01;     // seconds of output a pitch is read from
constexpr double keySettles = 0.015;     // a retriggered voice's release fades meanwhile
constexpr double wrongKeyCents = 30.0;   // keys lie 100 cents apart at least

std::string modeName (bool retrigger, int blockSize)
{
    return std::string (retrigger ? "retrigger" : "legato") + ", blocks of " + std::to_string (blockSize);
}

double centsBetween (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }

struct Heard
{
    std::vector<float> left;
    testsupport::BlockPeaks peaks;
    double rate = testsupport::chordRate;

    size_t sampleOf (double seconds) const { return (size_t) std::lround (seconds * rate); }
    double hzAt (double from, double to) const
    {
        return VoiceFixture::zeroCrossingHz (left, sampleOf (from), sampleOf (to) - sampleOf (from), rate);
    }
    float partialAt (double from, double to, double hz) const
    {
        return VoiceFixture::partial (left, (float) hz, sampleOf (from), sampleOf (to) - sampleOf (from));
    }
};

Heard play (bool retrigger, const Settings& settings, HostTimeline timeline, int blockSize, double seconds)
{
    TempHome home;
    auto p = sineInstance (retrigger, settings, blockSize);
    timeline.blockSize = blockSize;
    Heard heard;
    heard.peaks = testsupport::playTimeline (*p, timeline, seconds, &heard.left);
    return heard;
}

// The seconds in which a glide leaves 1/e of its way: its coefficient's time constant at
// 44.1 kHz, where it moves the pitch by 1 - exp (-1 / (glide x 88000 + 200)) of the way left
// per sample, and the same time at every rate.
double glideTimeConstant (float glide)
{
    constexpr double knobRate = 44100.0;
    return (glide * 88000.0 + 200.0) / knobRate;
}

// The seconds a glide takes from one pitch to within some cents of another.
double glideSeconds (float glide, double fromHz, double toHz, double cents = centsWithin)
{
    if (glide <= 0.0f)
        return 0.0;
    const double within = toHz * (1.0 - std::exp2 (-cents / 1200.0));
    return glideTimeConstant (glide) * std::log ((toHz - fromHz) / within);
}

// The pitch of that glide after the given seconds.
double glideHzAfter (float glide, double fromHz, double toHz, double seconds)
{
    return toHz - (toHz - fromHz) * std::exp (-seconds / glideTimeConstant (glide));
}

// The first time from `from` on after which the pitch stays within 10 cents of hz until `to`.
double settledAt (const Heard& heard, double from, double to, double hz)
{
    double settled = -1.0;
    for (double t = from; t + pitchWindow <= to; t += pitchWindow)
    {
        if (std::abs (centsBetween (heard.hzAt (t, t + pitchWindow), hz)) >= centsWithin)
            settled = -1.0;
        else if (settled < 0.0)
            settled = t;
    }
    return settled;
}

} // namespace

// Key 72 over a held 60: the pitch comes within 10 cents of 72 after the time the Glide knob's
// coefficient gives, and at once with the knob at 0.
TEST (MonoHost, TheGlideKnobSetsHowLongAGlideTakes)
{
    constexpr double firstKey = 0.1, secondKey = 0.5, heldAfter = 0.5;
    constexpr int from = 60, to = 72;
    for (int blockSize : lineBlockSizes)
        for (bool retrigger : { false, true })
            for (float glide : { 0.0f, 0.3f, 1.0f })
            {
                SCOPED_TRACE (modeName (retrigger, blockSize) + ", Glide " + std::to_string (glide));
                const double expected = glideSeconds (glide, MonoMode::noteHz (from), MonoMode::noteHz (to));
                const double keysUp = secondKey + expected + heldAfter;
                HostTimeline t;
                t.key (firstKey, from, true);
                t.key (secondKey, to, true);
                t.key (keysUp, to, false);
                t.key (keysUp, from, false);
                const auto heard = play (retrigger, { { "glideTime", glide } }, t, blockSize, keysUp + 1.0);

                // While it glides the voice takes a new pitch every few samples, whatever the host's blocks.
                const double slack = 2.0 * pitchWindow + SynthVoice::glideSubBlock / testsupport::chordRate;
                EXPECT_NEAR (settledAt (heard, secondKey, keysUp, MonoMode::noteHz (to)) - secondKey, expected, slack);
                EXPECT_LT (heard.peaks.loudest (keysUp + 0.1, keysUp + 1.0), silenceFloor) << "after every key is up";
            }
}

namespace
{

// Key 72 over a held 60 in legato, as TheGlideKnobSetsHowLongAGlideTakes plays them.
constexpr double glideFirstKey = 0.1, glideSecondKey = 0.5;
constexpr int glideFrom = 60, glideTo = 72;

// That glide at a sample rate, in host blocks of the chord's size, held for the given seconds.
Heard playGlideAtRate (double rate, float glide, double seconds)
{
    TempHome home;
    auto p = sineInstance (false, { { "glideTime", glide } }, testsupport::chordBlock, rate);
    Heard heard;
    heard.rate = rate;
    const auto sampleOf = [rate] (double t) { return (int) std::lround (t * rate); };
    const std::pair<double, int> keys[] { { glideFirstKey, glideFrom }, { glideSecondKey, glideTo } };
    juce::AudioBuffer<float> buffer (2, testsupport::chordBlock);
    juce::MidiBuffer midi;
    for (int start = 0; start < sampleOf (seconds); start += testsupport::chordBlock)
    {
        midi.clear();
        for (const auto& [t, note] : keys)
            if (const int s = sampleOf (t); s >= start && s < start + testsupport::chordBlock)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), s - start);
        p->processBlock (buffer, midi);
        heard.left.insert (heard.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + testsupport::chordBlock);
    }
    return heard;
}

// The pitch of each period of x from `from` to `to`, from its rising zero crossings.
std::vector<double> periodPitches (const std::vector<float>& x, size_t from, size_t to, double rate)
{
    std::vector<double> hz;
    double last = -1.0;
    for (size_t n = from + 1; n < std::min (to, x.size()); ++n)
        if (x[n - 1] < 0.0f && x[n] >= 0.0f)
        {
            const double t = (double) (n - 1) + (double) -x[n - 1] / (double) (x[n] - x[n - 1]);
            if (last >= 0.0)
                hz.push_back (rate / (t - last));
            last = t;
        }
    return hz;
}

// How far the pitch moves from one period to the next, in cents.
struct PitchSteps
{
    double largest = 0.0, median = 0.0;
};

PitchSteps pitchSteps (const std::vector<double>& periodHz)
{
    std::vector<double> steps;
    for (size_t k = 1; k < periodHz.size(); ++k)
        steps.push_back (std::abs (centsBetween (periodHz[k], periodHz[k - 1])));
    if (steps.empty())
    {
        ADD_FAILURE() << "no periods to compare";
        return {};
    }
    std::sort (steps.begin(), steps.end());
    return { steps.back(), steps[steps.size() / 2] };
}

// The same glide as a sine whose pitch follows the glide's curve exactly, from the glide's start.
PitchSteps idealGlideSteps (float glide, double seconds)
{
    const double fromHz = MonoMode::noteHz (glideFrom), toHz = MonoMode::noteHz (glideTo);
    const double tau = glideTimeConstant (glide);
    std::vector<float> x ((size_t) testsupport::sampleAt (seconds));
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double t = (double) n / testsupport::chordRate;
        const double cycles = toHz * t - (toHz - fromHz) * tau * (1.0 - std::exp (-t / tau));
        x[n] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * (cycles - std::floor (cycles)));
    }
    return pitchSteps (periodPitches (x, 0, x.size(), testsupport::chordRate));
}

} // namespace

// The pitch moves from one period to the next as the glide's curve moves it, within a small
// factor, in host blocks of 256 samples or of 4096: it does not stand still for a block and jump.
TEST (MonoHost, AGlideMovesSmoothlyInHostBlocksOfAnySize)
{
    constexpr double alike = 1.25;
    const int sizes[] { testsupport::chordBlock, 1024, 4096 };
    for (float glide : { 0.3f, 0.05f })
    {
        const double gliding = glideSeconds (glide, MonoMode::noteHz (glideFrom), MonoMode::noteHz (glideTo));
        const auto ideal = idealGlideSteps (glide, gliding);
        std::vector<PitchSteps> heardSteps;
        for (int blockSize : sizes)
        {
            SCOPED_TRACE ("Glide " + std::to_string (glide) + ", blocks of " + std::to_string (blockSize));
            HostTimeline t;
            t.key (glideFirstKey, glideFrom, true);
            t.key (glideSecondKey, glideTo, true);
            const auto heard = play (false, { { "glideTime", glide } }, t, blockSize, glideSecondKey + gliding);
            const auto steps = pitchSteps (periodPitches (heard.left, heard.sampleOf (glideSecondKey),
                                                          heard.sampleOf (glideSecondKey + gliding), heard.rate));
            EXPECT_LT (steps.largest, alike * ideal.largest) << "cents, the curve's " << ideal.largest;
            EXPECT_GT (steps.median, ideal.median / alike) << "cents, the curve's " << ideal.median;
            EXPECT_LT (steps.median, alike * ideal.median) << "cents, the curve's " << ideal.median;
            heardSteps.push_back (steps);
        }
        // And alike whatever the block size.
        for (double PitchSteps::*figure : { &PitchSteps::largest, &PitchSteps::median })
        {
            const auto [least, most] = std::minmax_element (heardSteps.begin(), heardSteps.end(),
                                                            [figure] (const auto& a, const auto& b) { return a.*figure < b.*figure; });
            EXPECT_LT ((*most).*figure, alike * (*least).*figure) << "Glide " << glide;
        }
    }
}

// However the host cuts its blocks, a glide comes to its pitch, the slowest too: within 1 cent
// once the glide's curve is within half a cent.
TEST (MonoHost, AGlideReachesItsPitchInHostBlocksOfAnySize)
{
    constexpr double reachedCents = 1.0, curveCents = 0.5, measured = 0.1;
    const int sizes[] { 1, 7, testsupport::chordBlock, 4096 };
    for (int blockSize : sizes)
        for (float glide : { 0.3f, 1.0f })
        {
            SCOPED_TRACE ("Glide " + std::to_string (glide) + ", blocks of " + std::to_string (blockSize));
            const double reached = glideSecondKey + glideSeconds (glide, MonoMode::noteHz (glideFrom),
                                                                  MonoMode::noteHz (glideTo), curveCents);
            HostTimeline t;
            t.key (glideFirstKey, glideFrom, true);
            t.key (glideSecondKey, glideTo, true);
            const auto heard = play (false, { { "glideTime", glide } }, t, blockSize, reached + measured);
            EXPECT_NEAR (centsBetween (heard.hzAt (reached, reached + measured), MonoMode::noteHz (glideTo)), 0.0, reachedCents);
        }
}

// The Glide knob sets a time: a glide comes within 10 cents of its pitch after as long at
// 44.1, 48 and 96 kHz.
TEST (MonoHost, AGlideTakesAsLongAtEverySampleRate)
{
    const double rates[] { 44100.0, 48000.0, 96000.0 };
    constexpr double heldAfter = 0.5;
    for (float glide : { 0.3f, 1.0f })
    {
        const double expected = glideSeconds (glide, MonoMode::noteHz (glideFrom), MonoMode::noteHz (glideTo));
        const double seconds = glideSecondKey + expected + heldAfter;
        std::vector<double> took;
        for (double rate : rates)
        {
            SCOPED_TRACE ("Glide " + std::to_string (glide) + ", " + std::to_string (rate) + " Hz");
            const auto heard = playGlideAtRate (rate, glide, seconds);
            took.push_back (settledAt (heard, glideSecondKey, seconds, MonoMode::noteHz (glideTo)) - glideSecondKey);
            EXPECT_NEAR (took.back(), expected, 2.0 * pitchWindow);
        }
        const auto [earliest, latest] = std::minmax_element (took.begin(), took.end());
        EXPECT_LT (*latest - *earliest, 2.0 * pitchWindow) << "Glide " << glide;
    }
}

// A note that glides starts from the pitch the mono line sounded last: the key still down when
// a second key retriggers, the last note before a pause in glide mode. The first note of all
// has nothing to glide from.
TEST (MonoHost, ANoteGlidesFromThePitchTheLineSoundedLast)
{
    struct Key { double on, off; int note; };
    struct Case { const char* name; bool retrigger, glideMode; std::vector<Key> keys; double measured; int startsOn; };
    const Case cases[] = {
        { "a second key, retrigger", true, false, { { 0.1, 1.2, 60 }, { 0.5, 1.2, 64 } }, 0.5, 60 },
        { "a key after a pause in glide mode, legato", false, true, { { 0.1, 0.3, 72 }, { 0.6, 1.2, 74 } }, 0.6, 72 },
        { "a key after a pause in glide mode, retrigger", true, true, { { 0.1, 0.3, 72 }, { 0.6, 1.2, 74 } }, 0.6, 72 },
        { "the first key in glide mode", false, true, { { 0.1, 1.2, 60 } }, 0.1, 60 },
    };
    constexpr double startCents = 50.0;
    for (int blockSize : lineBlockSizes)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + ", blocks of " + std::to_string (blockSize));
            HostTimeline t;
            for (const auto& k : c.keys)
            {
                t.key (k.on, k.note, true);
                t.key (k.off, k.note, false);
            }
            const auto heard = play (c.retrigger, { { "glideTime", 0.3f }, { "glideMode", c.glideMode ? 1.0f : 0.0f } },
                                     t, blockSize, 2.3);
            const double start = c.measured + keySettles;
            EXPECT_NEAR (centsBetween (heard.hzAt (start, start + pitchWindow), MonoMode::noteHz (c.startsOn)), 0.0, startCents);
            EXPECT_LT (heard.peaks.loudest (1.3, 2.3), silenceFloor) << "after every key is up";
        }
}

// An octave layer switched on halfway through a slow glide sounds an octave above the pitch the
// voice has reached, not above where it is going.
TEST (MonoHost, ALayerSwitchedOnDuringAGlideFollowsIt)
{
    constexpr double keyA = 0.1, keyB = 0.3, layerOn = 1.0, measureFrom = 1.1, measureTo = 1.15, keysUp = 1.5;
    constexpr float glide = 1.0f;
    constexpr int from = 60, to = 72, octave = 12;
    for (int blockSize : lineBlockSizes)
        for (bool retrigger : { false, true })
        {
            SCOPED_TRACE (modeName (retrigger, blockSize));
            HostTimeline t;
            t.key (keyA, from, true);
            t.key (keyB, to, true);
            t.at (layerOn, [] (ZelnProcessor& p) { testsupport::setPlain (p, "panSplit", 1.0f); });
            t.key (keysUp, to, false);
            t.key (keysUp, from, false);
            const auto heard = play (retrigger, { { "glideTime", glide } }, t, blockSize, keysUp + 1.0);

            const double voiceHz = glideHzAfter (glide, MonoMode::noteHz (from), MonoMode::noteHz (to),
                                                 0.5 * (measureFrom + measureTo) - keyB);
            const float voice = heard.partialAt (measureFrom, measureTo, voiceHz);
            const float layer = heard.partialAt (measureFrom, measureTo, 2.0 * voiceHz);
            EXPECT_GT (voice, heardLevel) << "the voice at " << voiceHz << " Hz";
            EXPECT_GT (layer, 0.25f * voice) << "the layer an octave above it";
            EXPECT_LT (heard.partialAt (measureFrom, measureTo, MonoMode::noteHz (to + octave)), 0.1f * layer)
                << "nothing an octave above where the glide goes";
            EXPECT_LT (heard.peaks.loudest (keysUp + 0.1, keysUp + 1.0), silenceFloor) << "after every key is up";
        }
}

// A chord held from before Mono came on keeps its pitches while the mono line glides.
TEST (MonoHost, AGlideMovesOnlyTheMonoNote)
{
    const int chord[] { 48, 52, 55 };
    constexpr double chordOn = 0.1, monoOn = 0.3, lineFrom = 0.5, lineTo = 0.7, lineBack = 0.9;
    constexpr double measureFrom = 1.0, measureTo = 1.2, keysUp = 1.5;
    constexpr int lineNote = 72, otherNote = 74;
    for (int blockSize : lineBlockSizes)
        for (bool retrigger : { false, true })
        {
            SCOPED_TRACE (modeName (retrigger, blockSize));
            HostTimeline t;
            t.at (0.0, [] (ZelnProcessor& p) { testsupport::setPlain (p, "monoEnabled", 0.0f); });
            for (int note : chord)
                t.key (chordOn, note, true);
            t.at (monoOn, [] (ZelnProcessor& p) { testsupport::setPlain (p, "monoEnabled", 1.0f); });
            t.key (lineFrom, lineNote, true);
            t.key (lineTo, otherNote, true);
            t.key (lineBack, otherNote, false);   // back to 72, a glide in both modes
            t.key (keysUp, lineNote, false);
            for (int note : chord)
                t.key (keysUp, note, false);
            const auto heard = play (retrigger, {}, t, blockSize, keysUp + 1.0);

            const float line = heard.partialAt (measureFrom, measureTo, MonoMode::noteHz (lineNote));
            EXPECT_GT (line, heardLevel);
            for (int note : chord)
                EXPECT_GT (heard.partialAt (measureFrom, measureTo, MonoMode::noteHz (note)), 0.5f * line) << "note " << note;
            EXPECT_LT (heard.peaks.loudest (keysUp + 0.1, keysUp + 1.0), silenceFloor) << "after every key is up";
        }
}

namespace
{

struct KeyEvent { double seconds; int note; bool down; };

// Keys pressed and let go quickly and slowly at random, up to three at a time, then all let go.
std::vector<KeyEvent> fastPlaying (unsigned seed, int numEvents)
{
    constexpr int notes[] { 60, 62, 64, 65, 67, 69, 71, 72 };
    constexpr int mostDown = 3;
    std::mt19937 random (seed);
    auto uniform = [&random] (double low, double high) { return std::uniform_real_distribution<double> (low, high) (random); };
    std::vector<KeyEvent> events;
    std::vector<int> down;
    double t = 0.1;
    for (int e = 0; e < numEvents; ++e)
    {
        const bool press = down.empty() || ((int) down.size() < mostDown && uniform (0.0, 1.0) < 0.55);
        if (press)
        {
            int note;
            do
                note = notes[(size_t) std::uniform_int_distribution<int> (0, (int) std::size (notes) - 1) (random)];
            while (std::find (down.begin(), down.end(), note) != down.end());
            down.push_back (note);
            events.push_back ({ t, note, true });
        }
        else
        {
            const auto which = down.begin() + std::uniform_int_distribution<int> (0, (int) down.size() - 1) (random);
            events.push_back ({ t, *which, false });
            down.erase (which);
        }
        // A third of the events follow within 8 to 40 ms.
        t += uniform (0.0, 1.0) < 1.0 / 3.0 ? uniform (0.008, 0.04) : uniform (0.06, 0.25);
    }
    for (int note : down)
    {
        events.push_back ({ t, note, false });
        t += 0.02;
    }
    return events;
}

// In every stretch between two events that leaves time to hear a pitch, the voice sounds the
// newest key still down; after the last key is up, nothing sounds.
void expectTheNewestKeySounds (const std::vector<KeyEvent>& events, bool retrigger, int blockSize)
{
    HostTimeline t;
    for (const auto& e : events)
        t.key (e.seconds, e.note, e.down);
    const double lastUp = events.back().seconds;
    const auto heard = play (retrigger, {}, t, blockSize, lastUp + 1.2);

    std::vector<int> down;
    int stretches = 0, wrong = 0;
    for (size_t i = 0; i + 1 < events.size(); ++i)
    {
        const auto& e = events[i];
        down.erase (std::remove (down.begin(), down.end(), e.note), down.end());
        if (e.down)
            down.push_back (e.note);
        const double from = e.seconds + keySettles, to = events[i + 1].seconds;
        if (down.empty() || to - from < pitchWindow)
            continue;
        ++stretches;
        const double cents = centsBetween (heard.hzAt (from, to), MonoMode::noteHz (down.back()));
        if (std::abs (cents) > wrongKeyCents)
        {
            ++wrong;
            ADD_FAILURE() << "from " << e.seconds << " s key " << down.back() << " is off by " << cents << " cents";
        }
    }
    EXPECT_EQ (wrong, 0) << "of " << stretches << " held stretches";
    EXPECT_LT (heard.peaks.loudest (lastUp + 0.2, lastUp + 1.2), silenceFloor) << "after every key is up";
}

} // namespace

// Each key takes effect at its own sample, however the host cuts its blocks: a second key 1 ms
// after the first, grace notes of 10 ms that begin and end inside one block, fast playing.
TEST (MonoHost, EveryKeyTakesEffectAtItsOwnSample)
{
    const std::vector<KeyEvent> twoKeys { { 0.1, 60, true }, { 0.101, 64, true }, { 0.6, 64, false }, { 0.6, 60, false } };

    // Twelve grace notes over a held key, at twelve places across a 4096-sample block.
    std::vector<KeyEvent> graceNotes { { 0.1, 60, true } };
    constexpr int graceBlock = 4096, numGraceNotes = 12;
    constexpr double graceLength = 0.01;
    for (int g = 0; g < numGraceNotes; ++g)
    {
        const double on = (double) (graceBlock * (2 + 4 * g) + g * (graceBlock / numGraceNotes)) / testsupport::chordRate;
        graceNotes.push_back ({ on, 67, true });
        graceNotes.push_back ({ on + graceLength, 67, false });
    }
    graceNotes.push_back ({ graceNotes.back().seconds + 0.3, 60, false });

    for (int blockSize : lineBlockSizes)
        for (bool retrigger : { false, true })
        {
            SCOPED_TRACE (modeName (retrigger, blockSize));
            {
                SCOPED_TRACE ("two keys 1 ms apart");
                expectTheNewestKeySounds (twoKeys, retrigger, blockSize);
            }
            {
                SCOPED_TRACE ("grace notes");
                expectTheNewestKeySounds (graceNotes, retrigger, blockSize);
            }
            {
                SCOPED_TRACE ("fast playing");
                expectTheNewestKeySounds (fastPlaying (7u + (unsigned) blockSize, 450), retrigger, blockSize);
            }
        }
}

// Legato: the freeze's end stops the voice; a key pressed in that very block starts a new one.
TEST (MonoHost, AKeyInTheBlockAFreezeEndsStartsAVoice)
{
    constexpr double freezeOn = 0.4, freezeOff = 0.6, keyHeld = 0.4;
    for (int blockSize : lineBlockSizes)
        for (bool retrigger : { false, true })
        {
            SCOPED_TRACE (modeName (retrigger, blockSize));
            // The first block that the freeze's end comes before, and key B inside it.
            const int endBlock = (testsupport::sampleAt (freezeOff) + blockSize - 1) / blockSize;
            const double bOn = (double) (endBlock * blockSize + blockSize / 2) / testsupport::chordRate;
            const double bOff = bOn + keyHeld;
            HostTimeline t;
            t.key (0.1, keyA, true);
            t.at (freezeOn, [] (ZelnProcessor& p) { p.effectsChain.getFreeze().active = true; });
            t.at (freezeOff, [] (ZelnProcessor& p) { p.effectsChain.getFreeze().active = false; });
            t.key (bOn, keyB, true);
            t.key (bOff, keyB, false);
            t.key (bOff + 0.1, keyA, false);
            const auto heard = play (retrigger, {}, t, blockSize, bOff + 1.2);

            const double from = bOn + attackAllowance + (double) blockSize / testsupport::chordRate;
            EXPECT_GT (heard.peaks.quietest (from, bOff), heardLevel) << "key B";
            EXPECT_NEAR (centsBetween (heard.hzAt (from, bOff), MonoMode::noteHz (keyB)), 0.0, wrongKeyCents);
            EXPECT_LT (heard.peaks.loudest (bOff + 0.2, bOff + 1.2), silenceFloor) << "after every key is up";
        }
}

namespace
{

// A key down before Mono came on and struck again under it (a sequencer's overlapping notes):
// its one release ends both the voice it started before and the mono line it took over.
std::vector<HostCase> plainKeyCases()
{
    constexpr int otherKey = 62;
    std::vector<HostCase> cases;
    for (bool retrigger : { true, false })
        for (bool struckAgainUpFirst : { false, true })
        {
            HostCase c { std::string ("a key down before Mono, struck again under it, ")
                             + (struckAgainUpFirst ? "up first" : "up last") + (retrigger ? ", retrigger" : ", legato"),
                         retrigger, {}, {} };
            c.timeline.at (0.0, [] (ZelnProcessor& p) { testsupport::setPlain (p, "monoEnabled", 0.0f); });
            c.timeline.key (0.1, keyB, true);
            c.timeline.at (0.2, [] (ZelnProcessor& p) { testsupport::setPlain (p, "monoEnabled", 1.0f); });
            c.timeline.key (0.3, otherKey, true);
            c.timeline.key (0.4, keyB, true);
            c.timeline.key (0.6, struckAgainUpFirst ? keyB : otherKey, false);
            c.timeline.key (0.8, struckAgainUpFirst ? otherKey : keyB, false);
            c.heard = { { 0.1 + attackAllowance, 0.8 } };
            cases.push_back (std::move (c));
        }
    return cases;
}

} // namespace

TEST (MonoHost, AKeysReleaseEndsEveryVoiceItStarted)
{
    for (int blockSize : blockSizes)
        for (const auto& c : plainKeyCases())
            expectEndsAndPlaysOn (c, blockSize);
}

// A chord the sustain pedal holds from before Mono came on rings on under the mono line until
// the pedal goes up.
TEST (MonoHost, NotesFromBeforeMonoKeepTheirPedal)
{
    const int chord[] { 48, 52, 55 };
    constexpr double chordOn = 0.1, chordUp = 0.2, monoOn = 0.3, lineOn = 0.5, lineUp = 0.7, pedalUp = 1.5;
    constexpr double measureFrom = 0.8, measureTo = 1.4;
    constexpr int lineNote = 72;
    for (int blockSize : lineBlockSizes)
        for (bool retrigger : { false, true })
        {
            SCOPED_TRACE (modeName (retrigger, blockSize));
            HostTimeline t;
            t.at (0.0, [] (ZelnProcessor& p) { testsupport::setPlain (p, "monoEnabled", 0.0f); });
            t.controller (pedalOn, sustainPedal, pedalDown);
            for (int note : chord)
            {
                t.key (chordOn, note, true);
                t.key (chordUp, note, false);
            }
            t.at (monoOn, [] (ZelnProcessor& p) { testsupport::setPlain (p, "monoEnabled", 1.0f); });
            t.key (lineOn, lineNote, true);
            t.key (lineUp, lineNote, false);
            t.controller (pedalUp, sustainPedal, 0);
            const auto heard = play (retrigger, {}, t, blockSize, pedalUp + 1.2);

            for (int note : chord)
                EXPECT_GT (heard.partialAt (measureFrom, measureTo, MonoMode::noteHz (note)), heardLevel) << "note " << note;
            EXPECT_LT (heard.peaks.loudest (pedalUp + 0.2, pedalUp + 1.2), silenceFloor) << "after the pedal is up";
        }
}

} // namespace MonoModeTests
