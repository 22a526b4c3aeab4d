#include "EngineFixture.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace StepSeqEngineTests
{

namespace
{

constexpr int firstStepSeqSource = 20;

// Step sequencer 1 of a prepared processor at 44.1 kHz, driven directly.
class StepSeqFixture : public EngineFixture
{
public:
    StepSeqFixture() : EngineFixture (44100.0) {}

    StepSeqEngine& engine() { return processor->stepSeqEngines[0]; }
    const float* output() { return router().sourceBuffers[(size_t) firstStepSeqSource].data(); }

    void setSwitches (int count, double beats = 0.0, bool perNote = false, bool retrigger = false)
    {
        StepSeqEngine::Switches s;
        s.stepCount = count;
        s.noteSyncBeats = beats;
        s.perNote = perNote;
        s.retrigger = retrigger;
        engine().setSwitches (s);
    }

    // Sequencer 1's entries and row as the processor binds them, without its switches.
    StepSeqEngine::Bindings bindingsOfFirst()
    {
        return { &entry ("stepSeqSpeed"), &entry ("stepSeqDepth"), &entry ("stepSeqSwing"), &entry ("stepSeqSmooth"),
                 &entry ("allSpeed"), &entry ("allSpeedDepth"), router().getSourceBuffer (firstStepSeqSource),
                 firstStepSeqSource, &router(), &processor->hostBpm };
    }

    // The sample indices (from the start) at which the step changes, over total samples.
    std::vector<int> stepChanges (int total, int block = 441)
    {
        std::vector<int> changes;
        int previous = engine().getCurrentStep();
        for (int done = 0; done < total; done += block)
        {
            const int n = std::min (block, total - done);
            for (int i = 0; i < n; ++i)
            {
                engine().process (1);
                if (engine().getCurrentStep() != previous)
                {
                    changes.push_back (done + i);
                    previous = engine().getCurrentStep();
                }
            }
        }
        return changes;
    }
};

} // namespace

TEST (StepSeqEngine, FreeRateAtHalfSpeedIs8Point04StepsPerSecond)
{
    StepSeqFixture f;
    f.setParam ("stepSeqSpeed", 0.5f);
    f.setSwitches (16);

    for (int block = 0; block < 100; ++block)
        f.engine().process (441);
    EXPECT_NEAR (f.engine().getPosition(), 8.04, 1e-6);
    EXPECT_EQ (f.engine().getCurrentStep(), 8);
}

// Four steps synced to one beat each at 120 bpm: 0.5 s per step, 2 s in all.
TEST (StepSeqEngine, OneBeatPerStepAt120BpmLastsHalfASecond)
{
    StepSeqFixture f;
    f.processor->hostBpm = 120.0f;
    f.setSwitches (4, 1.0);

    const auto changes = f.stepChanges (3 * 44100);
    EXPECT_NEAR (f.engine().getSyncPeriodMs(), 2000.0, 1e-9);
    ASSERT_GE (changes.size(), 5u);
    for (size_t k = 0; k < 5; ++k)
        EXPECT_NEAR (changes[k], (int) (k + 1) * 22050 - 1, 1) << "change " << k;
}

TEST (StepSeqEngine, HostPositionLocksTheStep)
{
    StepSeqFixture f;
    f.setSwitches (4, 0.5);
    f.engine().setTransport ({ true, 6.3, 120.0 / (44100.0 * 60.0) });
    f.engine().process (64);
    // 6.3 beats at half a beat per step is step 12.6, which wraps to 0.6 of four.
    EXPECT_EQ (f.engine().getCurrentStep(), 0);

    f.engine().setTransport ({ true, 7.1, 120.0 / (44100.0 * 60.0) });
    f.engine().process (64);
    EXPECT_EQ (f.engine().getCurrentStep(), 2);
}

// Swing 1: even steps at half speed, odd steps at one and a half.
TEST (StepSeqEngine, FullSwingStretchesEvenStepsAndShortensOddOnes)
{
    StepSeqFixture f;
    f.setParam ("stepSeqSpeed", 1.0f);   // 16 steps per second: 2,756.25 samples per step unswung
    f.setParam ("stepSeqSwing", 1.0f);
    f.setSwitches (16);

    const auto changes = f.stepChanges (44100);
    ASSERT_GE (changes.size(), 4u);
    const double unswung = 44100.0 / 16.0;
    EXPECT_NEAR (changes[0] + 1, 2.0 * unswung, 2.0);                     // step 0
    EXPECT_NEAR (changes[1] - changes[0], unswung / 1.5, 2.0);            // step 1
    EXPECT_NEAR (changes[2] - changes[1], 2.0 * unswung, 2.0);            // step 2
}

TEST (StepSeqEngine, NotesMoveOrRestartTheSteps)
{
    struct Case { const char* name; bool perNote; bool retrigger; std::vector<int> expected; };
    const Case cases[] = {
        { "per note, count 4", true, false, { 1, 2, 3, 0, 1 } },
        { "retrigger", false, true, { 0, 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        StepSeqFixture f;
        f.setParam ("stepSeqSpeed", 1.0f);
        f.setSwitches (4, 0.0, c.perNote, c.retrigger);
        std::vector<int> steps;
        for (size_t k = 0; k < c.expected.size(); ++k)
        {
            f.engine().process (5000);   // almost two steps of time: only the per-note one ignores it
            f.engine().noteOn();
            steps.push_back (f.engine().getCurrentStep());
        }
        EXPECT_EQ (steps, c.expected) << c.name;
    }
}

// The output is depth x (2 v - 1) of the current step; smoothing glides to it
// with a time constant of up to 125 ms.
TEST (StepSeqEngine, OutputJumpsOrGlidesToTheStepValue)
{
    struct Case { float smooth; int samples; float expectedShare; };
    const Case cases[] = {
        { 0.0f, 1, 1.0f },
        { 1.0f, 5512, 1.0f - std::exp (-1.0f) },   // one time constant: 125 ms at 44.1 kHz
    };

    for (const auto& c : cases)
    {
        StepSeqFixture f;
        f.setParam ("stepSeqSpeed", 0.0f);
        f.setParam ("stepSeqDepth", 0.5f);
        f.setParam ("stepSeqSmooth", c.smooth);
        f.setSwitches (16);
        f.engine().setStepValue (0, 1.0f);

        int last = 0;
        for (int done = 0; done < c.samples; done += last)
        {
            last = std::min (1000, c.samples - done);
            f.engine().process (last);
        }
        EXPECT_NEAR (f.output()[last - 1], 0.5f * c.expectedShare, 1e-3f) << "smooth " << c.smooth;
        EXPECT_EQ (f.output()[StepSeqEngine::bufferSize - 1], f.output()[last - 1]);
        EXPECT_NEAR (f.router().getSourcePosition (firstStepSeqSource), f.output()[last - 1], 1e-6f);
    }
}

// A step count cut below the position never leaves the sequencer stuck past its end.
TEST (StepSeqEngine, ShorterStepCountNeverStallsIt)
{
    StepSeqFixture f;
    f.setParam ("stepSeqSpeed", 0.5f);
    f.setSwitches (16);
    for (int block = 0; block < 150; ++block)
        f.engine().process (441);
    ASSERT_GE (f.engine().getPosition(), 12.0);

    f.setSwitches (4);
    f.engine().process (1);
    EXPECT_LT (f.engine().getPosition(), 4.0);
    EXPECT_LT (f.engine().getCurrentStep(), 4);
    const double before = f.engine().getPosition();
    f.engine().process (100);
    EXPECT_NE (f.engine().getPosition(), before);
}

// Whatever the block size, the position is the per-sample sum of the increment, bit for bit,
// wrapping at the step count.
TEST (StepSeqEngine, PositionIsThePerSampleSumAtAnyBlockSize)
{
    for (const int block : { 1, 2, 7, 32, 441 })
    {
        StepSeqFixture f;
        f.setParam ("stepSeqSpeed", 0.7f);
        f.setSwitches (4);
        f.engine().process (1);
        const double inc = f.engine().getPosition();
        ASSERT_GT (inc, 0.0);

        double expected = inc;
        for (int done = 0; done < 20000; done += block)
        {
            f.engine().process (block);
            for (int i = 0; i < block; ++i)
            {
                expected += inc;
                if (expected >= 4.0)
                    expected = std::fmod (expected, 4.0);
            }
            ASSERT_EQ (f.engine().getPosition(), expected) << "blocks of " << block << " after " << done;
        }
    }
}

// Inside a step the position moves by a closed form where it can: the position and the count of
// sums that stay inside match the adds one by one, bit for bit, over steps, rates and limits,
// including increments below half a unit and exactly half-way between two units.
TEST (StepSeqEngine, AdvanceInsideMatchesTheAddsOneByOne)
{
    juce::Random random (19);
    const double unitOfTwo = std::ldexp (1.0, -51);   // a unit of [2, 4)
    const double increments[] = { 8.04 / 48000.0, 16.0 * 10.0 / 44100.0, 0.08 / 96000.0, 0.3, 0.999,
                                  0.4 * unitOfTwo, 0.5 * unitOfTwo, 1.5 * unitOfTwo, 2.5 * unitOfTwo,
                                  3.0 * unitOfTwo, 1.0e-300, 1.0, 2.5 };
    for (int trial = 0; trial < 4000; ++trial)
    {
        const int step = 1 + trial % 15;
        const double upper = step + 1;
        double start = step + random.nextDouble();
        if (trial % 7 == 0)
            start = std::nextafter (upper, 0.0);
        if (trial % 11 == 0)
            start = step;
        const double d = trial % 3 == 0 ? increments[(size_t) (trial / 3) % std::size (increments)]
                                        : random.nextDouble() * std::pow (10.0, -random.nextInt (8));
        const int limit = trial % 5 == 0 ? 0 : 1 + random.nextInt (2048);

        double expected = start;
        int taken = 0;
        for (; taken < limit && expected + d < upper; ++taken)
            expected += d;

        double pos = start;
        ASSERT_EQ (StepSeqEngine::advanceInside (pos, d, upper, limit), taken) << start << " + " << d;
        ASSERT_EQ (std::bit_cast<uint64_t> (pos), std::bit_cast<uint64_t> (expected)) << start << " + " << d;

        // The form kept at another place of the step serves wherever it gives the same.
        StepSeqEngine::InsideUnits kept;
        kept.keep (step + random.nextDouble(), d, upper);
        double fromKept = start;
        int takenFromKept = -1;
        if (kept.advance (fromKept, d, upper, limit, takenFromKept))
        {
            ASSERT_EQ (takenFromKept, taken) << start << " + " << d;
            ASSERT_EQ (std::bit_cast<uint64_t> (fromKept), std::bit_cast<uint64_t> (expected)) << start << " + " << d;
        }
        else
            ASSERT_EQ (fromKept, start);
    }

    // Step 0 spans many binades below 1: a form kept in one serves up to its top, bit for bit,
    // and gives way wherever the adds would carry on into the next binade.
    int served = 0;
    for (int trial = 0; trial < 4000; ++trial)
    {
        const double binade = std::ldexp (1.0, -1 - random.nextInt (12));
        const double start = binade * (1.0 + random.nextDouble());
        const double d = trial % 3 == 0 ? increments[(size_t) (trial / 3) % std::size (increments)]
                                        : random.nextDouble() * std::pow (10.0, -random.nextInt (8));
        const int limit = 1 + random.nextInt (2048);

        double expected = start;
        int taken = 0;
        for (; taken < limit && expected + d < 1.0; ++taken)
            expected += d;

        StepSeqEngine::InsideUnits kept;
        kept.keep (trial % 2 == 0 ? start : binade * (1.0 + random.nextDouble()), d, 1.0);
        double fromKept = start;
        int takenFromKept = -1;
        if (kept.advance (fromKept, d, 1.0, limit, takenFromKept))
        {
            ++served;
            ASSERT_EQ (takenFromKept, taken) << start << " + " << d;
            ASSERT_EQ (std::bit_cast<uint64_t> (fromKept), std::bit_cast<uint64_t> (expected)) << start << " + " << d;
        }
        else
            ASSERT_EQ (fromKept, start);

        // The count of sums left inside the binade: that many adds stay in it, one more leaves it.
        const auto inside = kept.sumsInside (start);
        if (inside >= 0 && inside < limit)
        {
            double p = start;
            for (int64_t k = 0; k < inside; ++k)
                p += d;
            ASSERT_LT (p, 2.0 * binade) << start << " + " << d;
            ASSERT_EQ (std::bit_cast<uint64_t> (p), std::bit_cast<uint64_t> (kept.unit * (double) (kept.unitsOf (start) + inside * kept.step)));
            ASSERT_TRUE (p + d >= 2.0 * binade || p + d >= 1.0) << start << " + " << d;
        }
    }
    EXPECT_GT (served, 1000);
}

// The block loop hands every engine one speed factor while neither global speed scale is
// modulated, and a block's steady end leaves the row held rather than filled again: a block
// run that way matches the engine's own reads sample by sample, bit for bit, with the row held
// at its last value past the block. A modulated scale gives no common factor.
TEST (StepSeqEngine, CommonSpeedFactorAndHeldRowMatchOneSampleAtATime)
{
    struct Case { float allSpeed, allSpeedDepth, speed, swing, smooth; int block; };
    const Case cases[] = { { 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 32 }, { 0.0f, 0.8f, 0.9f, 0.4f, 0.3f, 32 },
                           { 0.97f, 0.1f, 0.2f, -0.6f, 0.05f, 100 }, { 0.3f, 1.0f, 1.0f, 0.0f, 1.0f, 7 } };
    for (const auto& c : cases)
    {
        StepSeqFixture blockwise, single;
        for (auto* f : { &blockwise, &single })
        {
            f->setParam ("allSpeed", c.allSpeed);
            f->setParam ("allSpeedDepth", c.allSpeedDepth);
            f->setParam ("stepSeqSpeed", c.speed);
            f->setParam ("stepSeqSwing", c.swing);
            f->setParam ("stepSeqSmooth", c.smooth);
            f->setSwitches (5);
            for (int k = 0; k < 5; ++k)
                f->engine().setStepValue (k, k == 2 ? 0.5f : 0.1f + 0.2f * (float) k);
        }

        auto& b = blockwise;
        const float common = StepSeqEngine::unmodulatedSpeedFactor (&b.entry ("allSpeed"), &b.entry ("allSpeedDepth"));
        ASSERT_GT (common, 0.0f);
        for (int done = 0; done < 12000; done += c.block)
        {
            b.engine().commonSpeedFactor = common;
            b.engine().process (c.block);
            const float* row = b.output();
            for (int i = 0; i < c.block; ++i)
            {
                single.engine().process (1);
                ASSERT_EQ (std::bit_cast<uint32_t> (row[i]), std::bit_cast<uint32_t> (single.output()[0]))
                    << "allSpeed " << c.allSpeed << " at " << done + i;
            }
            ASSERT_EQ (b.engine().getPosition(), single.engine().getPosition());
            for (int i = c.block; i < StepSeqEngine::bufferSize; ++i)
                ASSERT_EQ (std::bit_cast<uint32_t> (row[i]), std::bit_cast<uint32_t> (row[c.block - 1])) << i;
        }

        ASSERT_TRUE (b.router().addMapping (0, b.entry ("allSpeed").targetSlot, 0.5f));
        EXPECT_EQ (StepSeqEngine::unmodulatedSpeedFactor (&b.entry ("allSpeed"), &b.entry ("allSpeedDepth")), 0.0f);
    }
}

// A block that rests inside a step moves the position alone, by a closed form kept from the
// block before: an edit made while it rests (a step value, depth, rate, swing, glide or step
// count, a global speed scale, the host's tempo under a note sync) acts from the next block
// exactly as in an engine that works every block out afresh.
TEST (StepSeqEngine, EditsWhileRestingInAStepActAtOnce)
{
    // Edits at sample 20000 meet step 3; those at 1504 meet step 0, below 1, inside one of its binades.
    struct Case { const char* param; float value; int stepValue; int stepCount; double beats = 0.0; float bpm = 0.0f;
                  int editAt = 20000; };
    const Case cases[] = { { nullptr, 0.0f, 1, 16 },           { "stepSeqDepth", 0.3f, -1, 16 },
                           { "stepSeqSpeed", 0.9f, -1, 16 },   { "stepSeqSwing", 0.7f, -1, 16 },
                           { "stepSeqSmooth", 0.4f, 1, 16 },   { nullptr, 0.0f, -1, 1 },
                           { "allSpeed", 0.8f, -1, 16 },       { nullptr, 0.0f, -1, 16, 0.25, 97.0f },
                           { "stepSeqSwing", -0.5f, -1, 16, 0.5, 0.0f },
                           { nullptr, 0.0f, 0, 16, 0.0, 0.0f, 1504 },
                           { "stepSeqSpeed", 0.2f, -1, 16, 0.0, 0.0f, 1504 },
                           { "allSpeed", 0.9f, -1, 16, 0.0, 0.0f, 1504 },
                           { nullptr, 0.0f, -1, 16, 0.25, 97.0f, 1504 } };
    constexpr int block = 32;
    for (const auto& c : cases)
    {
        StepSeqFixture resting, afresh;
        for (auto* f : { &resting, &afresh })
        {
            f->setParam ("stepSeqSpeed", 0.5f);
            f->setSwitches (16, c.beats);
            for (int k = 0; k < StepSeqEngine::maxSteps; ++k)
                f->engine().setStepValue (k, 0.05f * (float) k);
        }
        const auto bindings = afresh.bindingsOfFirst();

        for (int done = 0; done < 40000; done += block)
        {
            if (done == c.editAt)
                for (auto* f : { &resting, &afresh })
                {
                    if (c.param != nullptr)
                        f->setParam (c.param, c.value);
                    if (c.stepValue >= 0)
                        f->engine().setStepValue (f->engine().getCurrentStep(), 0.9f);
                    if (c.bpm > 0.0f)
                        f->processor->hostBpm = c.bpm;
                    if (c.stepCount != StepSeqEngine::maxSteps)
                        f->setSwitches (c.stepCount, c.beats);
                }
            resting.engine().process (block);
            afresh.engine().bind (bindings);   // a forgotten row: the block is worked out in full
            afresh.engine().process (block);
            ASSERT_EQ (resting.engine().getPosition(), afresh.engine().getPosition()) << c.param << " at " << done;
            ASSERT_EQ (resting.engine().getCurrentStep(), afresh.engine().getCurrentStep());
            for (int i = 0; i < StepSeqEngine::bufferSize; ++i)
                ASSERT_EQ (std::bit_cast<uint32_t> (resting.output()[i]), std::bit_cast<uint32_t> (afresh.output()[i]))
                    << (c.param != nullptr ? c.param : "step value or count") << " at " << done << " + " << i;
        }
    }
}

// Through the block loop, a block whose entries all held since the last one rests on without
// reading them. Whatever moves between two blocks (a knob, a step value, a switch, a mapping, the
// host's tempo or transport, a note) acts from the next block: each block matches one worked
// out afresh, in which every engine reads its entries and sequencer 1 fills its row again.
TEST (StepSeqEngine, BlockLoopEditsWhileRestingActAtOnce)
{
    enum class Edit { none, param, stepValue, bpm, transport, mapping, note };
    struct Case { Edit edit; const char* param = nullptr; float value = 0.0f; double beats = 0.0; int editAt = 20000; };
    const Case cases[] = { { Edit::none },
                           { Edit::param, "stepSeqDepth", 0.3f },
                           { Edit::param, "stepSeqSpeed", 0.9f },
                           { Edit::param, "stepSeqSwing", 0.7f },
                           { Edit::param, "stepSeqSmooth", 0.4f },
                           { Edit::param, "allSpeed", 0.8f },
                           { Edit::param, "allSpeedDepth", 0.2f },
                           { Edit::param, "stepSeqStepCount", 1.0f },
                           { Edit::param, "stepSeqPerNote", 1.0f },
                           { Edit::param, "stepSeqNoteSyncBeat", 0.5f },
                           { Edit::param, "stepSeqNoteSyncBeat", 0.0f, 0.5 },
                           { Edit::stepValue },
                           { Edit::bpm, nullptr, 0.0f, 0.25 },
                           { Edit::transport, nullptr, 0.0f, 0.5 },
                           { Edit::mapping },
                           { Edit::note, "stepSeqRetrig", 1.0f },
                           { Edit::param, "stepSeqSpeed", 0.9f, 0.0, 1504 },   // in step 0, below 1
                           { Edit::stepValue, nullptr, 0.0f, 0.0, 1504 } };
    constexpr int block = 32;
    for (const auto& c : cases)
    {
        StepSeqFixture resting, afresh;
        for (auto* f : { &resting, &afresh })
        {
            f->setParam ("stepSeqSpeed", 0.5f);
            f->setParam ("stepSeqNoteSyncBeat", (float) c.beats);
            f->processor->hostBpm = 120.0f;
            for (int k = 0; k < StepSeqEngine::maxSteps; ++k)
                f->engine().setStepValue (k, 0.05f * (float) k);
            if (c.edit == Edit::note)
                f->setParam (c.param, c.value);
        }
        const auto bindings = afresh.bindingsOfFirst();

        juce::AudioBuffer<float> buffer (2, block);
        const char* name = c.param != nullptr ? c.param : "edit";
        for (int done = 0; done < 30000; done += block)
        {
            const bool edit = done == c.editAt;
            if (edit)
                ASSERT_TRUE (resting.processor->stepSeqHeld.held) << name << ": the entries held before the edit";
            if (edit)
                for (auto* f : { &resting, &afresh })
                {
                    if (c.edit == Edit::param)
                        f->setParam (c.param, c.value);
                    if (c.edit == Edit::stepValue)
                        f->engine().setStepValue (f->engine().getCurrentStep(), 0.9f);
                    if (c.edit == Edit::bpm)
                        f->processor->hostBpm = 97.0f;
                    if (c.edit == Edit::transport)
                        f->processor->seqTransport = { true, 3.3, 120.0 / (44100.0 * 60.0) };
                    if (c.edit == Edit::mapping)
                        ASSERT_TRUE (f->router().addMapping (2, f->entry ("stepSeqDepth").targetSlot, 0.5f));
                }
            afresh.processor->stepSeqHeld.held = false;   // every engine reads its entries
            afresh.engine().bind (bindings);              // a forgotten row: the block is worked out in full
            for (auto* f : { &resting, &afresh })
            {
                juce::MidiBuffer midi;
                if (edit && c.edit == Edit::note)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
                f->processor->processBlock (buffer, midi);
            }
            ASSERT_EQ (resting.engine().getPosition(), afresh.engine().getPosition()) << name << " at " << done;
            ASSERT_EQ (resting.engine().getCurrentStep(), afresh.engine().getCurrentStep()) << name << " at " << done;
            ASSERT_EQ (resting.engine().getSyncPeriodMs(), afresh.engine().getSyncPeriodMs()) << name << " at " << done;
            for (int i = 0; i < StepSeqEngine::bufferSize; ++i)
                ASSERT_EQ (std::bit_cast<uint32_t> (resting.output()[i]), std::bit_cast<uint32_t> (afresh.output()[i]))
                    << name << " at " << done << " + " << i;
        }
    }
}

} // namespace StepSeqEngineTests
