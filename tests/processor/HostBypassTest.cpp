#include <gtest/gtest.h>
#include "TempHome.h"
#include "engine/BufferOscillator.h"
#include "processor/OutputStage.h"
#include "processor/PluginProcessor.h"
#include "support/HostTimeline.h"
#include "support/Parameters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

// The host's Bypass, as the VST3 wrapper drives it: processBlockBypassed instead of
// processBlock while it is on. The output is silent, but the keyboard is still followed, so
// that no note sounds after Bypass that the keyboard no longer holds.
namespace HostBypassTests
{
namespace
{
using testsupport::HostTimeline;

constexpr float silentLevel = 1.0e-4f;   // -80 dBFS
constexpr float heardLevel = 0.05f;
constexpr int sustainPedal = 64, allSoundOff = 120, allNotesOff = 123, pedalDown = 127;
const int chord[] { 48, 52, 55, 60 };

struct Player
{
    TempHome home;
    ZelnProcessor p;

    Player()
    {
        testsupport::prepareForChord (p);
        testsupport::setPlain (p, "brickwallLimiter", 0.0f);
        p.apvts.getParameter ("oscShape")->setValueNotifyingHost (0.2857f);   // saw
        p.apvts.getParameter ("gain")->setValueNotifyingHost (0.2f);
    }
};

void chordKeys (HostTimeline& t, double seconds, bool down)
{
    for (int note : chord)
        t.key (seconds, note, down);
}

HostTimeline chordHeldFrom (double seconds)
{
    HostTimeline t;
    chordKeys (t, seconds, true);
    return t;
}

// The first sample of the first block that starts at or after the time.
size_t firstSampleFrom (double seconds)
{
    const int s = testsupport::sampleAt (seconds);
    return (size_t) ((s + testsupport::chordBlock - 1) / testsupport::chordBlock * testsupport::chordBlock);
}
} // namespace

// Keys released, the pedal lifted and All Notes Off or All Sound Off sent while bypassed end
// their notes: nothing sounds once Bypass ends, the output was silent meanwhile (once faded
// out), and a note played afterwards starts and ends as usual. Before, the chord came back at
// 0.6 and never ended.
TEST (HostBypass, TheKeyboardIsFollowedWhileBypassed)
{
    struct Case
    {
        const char* name;
        HostTimeline timeline;
        double bypassFrom, bypassTo;
    };
    std::vector<Case> cases;
    auto add = [&cases] (const char* name, double from, double to, auto happening)
    {
        auto t = chordHeldFrom (0.0);
        t.bypass (from, to);
        happening (t);
        cases.push_back ({ name, std::move (t), from, to });
    };
    add ("keys released", 0.3, 1.0, [] (HostTimeline& t) { chordKeys (t, 0.5, false); });
    add ("pedal lifted", 0.8, 1.2, [] (HostTimeline& t)
    {
        t.controller (0.2, sustainPedal, pedalDown);
        chordKeys (t, 0.5, false);
        t.controller (1.0, sustainPedal, 0);
    });
    add ("All Notes Off", 0.3, 1.0, [] (HostTimeline& t) { t.controller (0.6, allNotesOff, 0); });
    add ("All Sound Off", 0.3, 1.0, [] (HostTimeline& t) { t.controller (0.6, allSoundOff, 0); });
    constexpr double runSeconds = 3.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Player player;
        const auto run = testsupport::playTimeline (player.p, c.timeline, runSeconds);
        EXPECT_GT (run.loudest (0.0, c.bypassFrom), heardLevel);
        EXPECT_EQ (run.loudest (c.bypassFrom + OutputStage::Fade::seconds, c.bypassTo), 0.0f);
        EXPECT_LT (run.loudest (runSeconds - 1.0, runSeconds), silentLevel);

        auto later = chordHeldFrom (0.0);
        chordKeys (later, 0.3, false);
        const auto after = testsupport::playTimeline (player.p, later, 2.0);
        EXPECT_GT (after.loudest (0.0, 0.3), heardLevel);
        EXPECT_LT (after.loudest (1.0, 2.0), silentLevel);
    }
}

// An instance bypassed from its very first block has sent the host nothing to fade out from: a
// chord struck in that block stays silent until Bypass ends and then comes in from 0, in host
// blocks of one chunk and of two. Before, its first 5 ms came through (peak 0.022).
TEST (HostBypass, BypassFromTheFirstBlockIsSilent)
{
    constexpr double bypassTo = 0.5, runSeconds = 1.0;
    for (int blockSize : { testsupport::chordBlock, 4096 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        Player player;
        testsupport::prepareForChord (player.p, blockSize);
        auto t = chordHeldFrom (0.0);
        t.blockSize = blockSize;
        t.bypass (0.0, bypassTo);
        std::vector<float> heard;
        const auto run = testsupport::playTimeline (player.p, t, runSeconds, &heard);

        EXPECT_EQ (run.loudest (0.0, bypassTo), 0.0f);
        EXPECT_GT (run.loudest (bypassTo, runSeconds), heardLevel);
        const auto back = (size_t) ((testsupport::sampleAt (bypassTo) + blockSize - 1) / blockSize * blockSize);
        EXPECT_EQ (heard[back], 0.0f) << "the first heard sample";
    }
}

// A chord still held when Bypass ends comes back from 0 over the first milliseconds, and then
// sounds bit for bit as from an instance that was never bypassed: the voices moved on unheard.
TEST (HostBypass, AHeldChordFadesBackInWhereAnUnbypassedOneWouldBe)
{
    Player bypassed, plain;
    auto interrupted = chordHeldFrom (0.0);
    interrupted.bypass (0.3, 1.0);
    std::vector<float> heard, reference;
    testsupport::playTimeline (bypassed.p, interrupted, 1.5, &heard);
    const auto uninterrupted = testsupport::playTimeline (plain.p, chordHeldFrom (0.0), 1.5, &reference);

    const auto back = firstSampleFrom (1.0);
    const int fadeLength = OutputStage::Fade::lengthAt (testsupport::chordRate);
    ASSERT_GT (uninterrupted.loudest (1.0, 1.5), heardLevel);
    EXPECT_EQ (heard[back], 0.0f);
    for (size_t i = back; i < heard.size(); ++i)
    {
        float expected = reference[i];
        if (i - back < (size_t) fadeLength)
            expected *= (float) (i - back) / (float) fadeLength;
        ASSERT_EQ (std::bit_cast<uint32_t> (heard[i]), std::bit_cast<uint32_t> (expected)) << "sample " << i;
    }
}
// Bypass begins with the same 5 ms ramp as it ends with, so that the output neither drops nor
// rises in one step: in blocks of any length, in a host block of two chunks, and when Bypass
// ends or begins again before the ramp is through. No step is larger than the sine chord's own
// steps allow at the ramp's slope. Before, the chord stepped 0.126 into silence where its own
// largest step is 0.012.
TEST (HostBypass, BypassFadesOutAsItFadesIn)
{
    struct Span { int from, to; };   // in blocks
    struct Case
    {
        const char* name;
        int blockSize;
        std::vector<Span> bypassed;
    };
    constexpr double rate = testsupport::chordRate, chordSettled = 0.1, bypassAt = 0.3, runSeconds = 1.0;
    auto blockAt = [] (double seconds, int blockSize) { return (int) std::ceil (seconds * rate / blockSize); };
    const int at64 = blockAt (bypassAt, 64);
    const Case cases[] {
        { "256-sample blocks", 256, { { blockAt (bypassAt, 256), blockAt (0.6, 256) } } },
        { "64-sample blocks", 64, { { at64, blockAt (0.6, 64) } } },
        { "a host block of two chunks", 4096, { { blockAt (bypassAt, 4096), blockAt (0.6, 4096) } } },
        { "Bypass ending within the fade-out", 64, { { at64, at64 + 1 } } },
        { "Bypass beginning within the fade-in", 64, { { at64, at64 + 10 }, { at64 + 12, at64 + 20 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempHome home;
        ZelnProcessor p;
        p.setRateAndBufferSizeDetails (rate, c.blockSize);
        p.prepareToPlay (rate, c.blockSize);
        testsupport::setPlain (p, "brickwallLimiter", 0.0f);
        testsupport::setPlain (p, "oscShape", (float) BufferOscillator::sine);
        testsupport::setPlain (p, "gain", 0.2f);

        juce::AudioBuffer<float> buffer (2, c.blockSize);
        std::vector<float> left, right;
        for (int b = 0; b < blockAt (runSeconds, c.blockSize); ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                for (int note : chord)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            const bool bypassed = std::any_of (c.bypassed.begin(), c.bypassed.end(),
                                               [b] (const Span& s) { return b >= s.from && b < s.to; });
            if (bypassed)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + c.blockSize);
            right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + c.blockSize);
        }

        auto largestStep = [&left, &right] (size_t from, size_t to)
        {
            float step = 0.0f;
            for (size_t i = from + 1; i < to; ++i)
                step = std::max ({ step, std::abs (left[i] - left[i - 1]), std::abs (right[i] - right[i - 1]) });
            return step;
        };
        auto loudest = [&left, &right] (size_t from, size_t to)
        {
            float peak = 0.0f;
            for (size_t i = from; i < to; ++i)
                peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
            return peak;
        };
        const auto settled = (size_t) (chordSettled * rate);
        const auto& first = c.bypassed.front();
        const auto firstBypassed = (size_t) (first.from * c.blockSize);
        const float ownStep = largestStep (settled, firstBypassed);
        const float peak = loudest (settled, firstBypassed);
        ASSERT_GT (peak, heardLevel);

        const int fadeLength = OutputStage::Fade::lengthAt (rate);
        const float step = largestStep (firstBypassed - 1, left.size());
        EXPECT_LE (step, ownStep + peak / (float) fadeLength) << "the chord's own steps reach " << ownStep;
        // Once the ramp is through, Bypass is silent.
        if ((first.to - first.from) * c.blockSize > fadeLength)
            EXPECT_EQ (loudest (firstBypassed + (size_t) fadeLength, (size_t) (first.to * c.blockSize)), 0.0f);
    }
}

// Notes struck in the block where Bypass begins were never heard: while the fade-out of what
// sounded before runs, they stay silent, and they come in once Bypass ends. After silence and
// under a held chord, in blocks of 64 and 256 and in host blocks of two chunks, the output under
// Bypass is what it is without them. Before, their first 5 ms came through (peak 0.007).
TEST (HostBypass, NotesStruckAsBypassBeginsAreNotHeard)
{
    // Block starts for every size: 6 and 12 blocks of 4096.
    constexpr double bypassFrom = 24576.0 / testsupport::chordRate, bypassTo = 49152.0 / testsupport::chordRate;
    constexpr double strikeAt = bypassFrom + 10.0 / testsupport::chordRate, runSeconds = 1.5;
    const int held[] { 36, 43 };
    for (bool chordBefore : { false, true })
        for (int blockSize : { 64, testsupport::chordBlock, 4096 })
        {
            SCOPED_TRACE (std::string (chordBefore ? "under a held chord" : "after silence") + ", blocks of "
                          + std::to_string (blockSize));
            auto render = [&] (bool strike)
            {
                Player player;
                testsupport::prepareForChord (player.p, blockSize);
                HostTimeline t;
                t.blockSize = blockSize;
                if (chordBefore)
                    for (int note : held)
                        t.key (0.0, note, true);
                if (strike)
                    chordKeys (t, strikeAt, true);
                t.bypass (bypassFrom, bypassTo);
                std::vector<float> left;
                const auto run = testsupport::playTimeline (player.p, t, runSeconds, &left);
                return std::pair { run, left };
            };
            const auto [struck, struckLeft] = render (true);
            const auto [plain, plainLeft] = render (false);

            const auto from = (size_t) testsupport::sampleAt (bypassFrom), to = (size_t) testsupport::sampleAt (bypassTo);
            float difference = 0.0f;
            for (size_t i = from; i < to; ++i)
                difference = std::max (difference, std::abs (struckLeft[i] - plainLeft[i]));
            EXPECT_EQ (difference, 0.0f) << "the struck notes under Bypass";
            if (! chordBefore)
                EXPECT_EQ (struck.loudest (0.0, bypassTo), 0.0f);
            EXPECT_EQ (struckLeft[to], plainLeft[to]) << "the first heard sample";
            EXPECT_GT (struck.loudest (bypassTo + 0.1, runSeconds), heardLevel);
        }
}

// Bypass switched on and off faster than its own fade while notes begin: a note held before it,
// a chord struck as Bypass begins, and Bypass flipped every host block (64 or 128 samples, and
// 256, longer than the fade) for 0.2 s. The struck notes were never heard; they come in and go
// out with the host's fade from where they are, so no step is larger than without Bypass at the
// fade's slope, and they sound once Bypass ends. Before, in blocks of 64 they came in from 0 in
// every heard block and dropped out at once in the next: a step of 0.118 where the notes' own
// is 0.023.
TEST (HostBypass, NotesStruckWhileBypassFlipsFasterThanItsFadeNeverJump)
{
    constexpr double strikeAt = 1.0, flipsEnd = 1.2, runSeconds = 1.5;
    const int held = 45;
    const int struck[] { 60, 64, 67 };
    auto largestStep = [] (const std::vector<float>& samples, size_t from)
    {
        float step = 0.0f;
        for (size_t i = from + 1; i < samples.size(); ++i)
            step = std::max (step, std::abs (samples[i] - samples[i - 1]));
        return step;
    };

    for (int blockSize : { 64, 128, testsupport::chordBlock })
    {
        SCOPED_TRACE ("Bypass flipped every " + std::to_string (blockSize) + " samples");
        auto render = [&] (bool flipped)
        {
            Player player;
            testsupport::prepareForChord (player.p, blockSize);
            // A sine's own steps are small beside a jump.
            testsupport::setPlain (player.p, "oscShape", (float) BufferOscillator::sine);
            HostTimeline t;
            t.blockSize = blockSize;
            t.key (0.0, held, true);
            for (int note : struck)
                t.key (strikeAt, note, true);
            const double blockSeconds = blockSize / testsupport::chordRate;
            if (flipped)
                for (double on = strikeAt; on < flipsEnd; on += 2.0 * blockSeconds)
                    t.bypass (on, on + blockSeconds);
            std::vector<float> left;
            const auto run = testsupport::playTimeline (player.p, t, runSeconds, &left);
            return std::pair { run, left };
        };
        const auto [flippedRun, flipped] = render (true);
        const auto [plainRun, plain] = render (false);

        const auto from = (size_t) testsupport::sampleAt (strikeAt) - 1;
        const float ownStep = largestStep (plain, from);
        const float peak = plainRun.loudest (strikeAt, runSeconds);
        ASSERT_GT (peak, heardLevel);
        const int fadeLength = OutputStage::Fade::lengthAt (testsupport::chordRate);
        EXPECT_LE (largestStep (flipped, from), ownStep + peak / (float) fadeLength) << "the notes' own steps reach " << ownStep;
        const double settled = flipsEnd + 0.1;
        EXPECT_GT (flippedRun.loudest (settled, runSeconds), 0.9f * plainRun.loudest (settled, runSeconds));
    }
}
} // namespace HostBypassTests
