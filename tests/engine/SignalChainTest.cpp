#include <gtest/gtest.h>
#include "engine/SignalChain.h"

#include <string>
#include <vector>

namespace SignalChainTests
{

namespace
{

using Log = std::vector<std::string>;

// A stage that records every call and computes y = gain x + offset.
class Probe : public SignalNode
{
public:
    Probe (std::string stageName, Log* sharedLog, float gainToApply = 1.0f, float offsetToAdd = 0.0f)
        : name (std::move (stageName)), log (sharedLog), gain (gainToApply), offset (offsetToAdd) {}

    // Destruction is logged too, so a log must outlive the chain holding its probes; the tests
    // declare the log first for that reason.
    ~Probe() override { note ("destroy"); }

    void process (float* buffer, int numSamples) noexcept override
    {
        // Logged once per block, however many samples it has.
        note ("process");
        for (int i = 0; i < numSamples; ++i)
            buffer[i] = gain * buffer[i] + offset;
    }

    void prepare (double sampleRate, int blockSize) override
    {
        preparedRate = sampleRate;
        preparedBlock = blockSize;
        ++prepareCount;
        note ("prepare");
    }

    void reset() noexcept override { note ("reset"); }
    juce::String getName() const override { return name; }
    // The cast to int drops the fraction, so the entry reads "freq 440" rather than a string with
    // decimals.
    void setFrequency (float hz) noexcept override { note ("freq " + std::to_string ((int) hz)); }
    // Velocity is logged in hundredths: 0.5 becomes "on 50".
    void noteOn (float velocity) noexcept override { note ("on " + std::to_string ((int) (velocity * 100))); }
    void noteOff() noexcept override { note ("off"); }

    double preparedRate = 0.0;
    int preparedBlock = 0;
    int prepareCount = 0;

private:
    // Entries have the form "A prepare". With a null log nothing is recorded, which suits tests
    // that only look at order or at the fields.
    void note (const std::string& what)
    {
        if (log != nullptr)
            log->push_back (name + " " + what);
    }

    std::string name;
    Log* log;
    float gain, offset;
};

// A stage that keeps every default of SignalNode.
class Defaults : public SignalNode
{
public:
    void process (float* buffer, int numSamples) noexcept override
    {
        ++processCalls;
        for (int i = 0; i < numSamples; ++i)
            buffer[i] += 1.0f;
    }
    void prepare (double, int) override {}
    void reset() noexcept override {}
    juce::String getName() const override { return "Defaults"; }

    int processCalls = 0;
};

// Joins the stage names in index order. With one-letter names, a character's place in the result
// is the stage's index.
std::string order (const SignalChain& chain)
{
    std::string s;
    for (int i = 0; i < chain.getNumNodes(); ++i)
        s += chain.getNode (i)->getName().toStdString();
    return s;
}

// Appends one unlogged probe per character, so "ABC" gives three stages with A at index 0.
SignalChain& fill (SignalChain& chain, const std::string& names)
{
    for (char c : names)
        chain.addNode (std::make_unique<Probe> (std::string (1, c), nullptr));
    return chain;
}

} // namespace

TEST (SignalChain, InvalidIndicesGiveNullAndLeaveTheChainAlone)
{
    SignalChain chain;
    EXPECT_EQ (chain.getNumNodes(), 0);
    EXPECT_EQ (chain.getNode (0), nullptr);

    fill (chain, "ABC");
    EXPECT_EQ (chain.getNode (-1), nullptr);
    EXPECT_EQ (chain.getNode (chain.getNumNodes()), nullptr);
    EXPECT_EQ (chain.getNode (2)->getName(), "C");

    // With three stages, 3 is the first index past the end.
    for (int bad : { -1, 3, 100 })
    {
        EXPECT_EQ (chain.removeNode (bad), nullptr) << bad;
        EXPECT_EQ (order (chain), "ABC") << bad;
    }
}

TEST (SignalChain, StagesArePreparedWithTheStoredRateAndBlockAsTheyEnter)
{
    Log log;
    SignalChain chain;
    auto first = std::make_unique<Probe> ("A", &log);
    auto* a = first.get();
    chain.addNode (std::move (first));
    // The chain has not been prepared yet, so these are the rate and block size it starts out
    // with.
    EXPECT_EQ (a->preparedRate, 44100.0);
    EXPECT_EQ (a->preparedBlock, 512);

    chain.prepare (48000.0, 256);
    EXPECT_EQ (a->preparedRate, 48000.0);
    EXPECT_EQ (a->preparedBlock, 256);

    auto second = std::make_unique<Probe> ("B", &log);
    auto* b = second.get();
    // No prepare call on the chain follows: the insertion itself must pass on 48000 and 256.
    chain.insertNode (0, std::move (second));
    EXPECT_EQ (b->preparedRate, 48000.0);
    EXPECT_EQ (b->preparedBlock, 256);

    log.clear();
    chain.prepare (96000.0, 128);
    EXPECT_EQ (log, (Log { "B prepare", "A prepare" }));
    // Once on entry and once for each of the two chain-wide calls; inserting B did not prepare A
    // again.
    EXPECT_EQ (a->prepareCount, 3);
    EXPECT_EQ (b->preparedRate, 96000.0);
    EXPECT_EQ (chain.getSampleRate(), 96000.0);
    EXPECT_EQ (chain.getBlockSize(), 128);
}

TEST (SignalChain, InsertPlacesBeforeTheIndexOrAppends)
{
    // Index 5 equals the stage count and appends, as do indices out of range on either side.
    const struct { int index; const char* expected; } cases[] = {
        { 0, "XABCDE" }, { 1, "AXBCDE" }, { 4, "ABCDXE" },
        { 5, "ABCDEX" }, { -5, "ABCDEX" }, { 8, "ABCDEX" },
    };
    for (const auto& c : cases)
    {
        SignalChain chain;
        fill (chain, "ABCDE");
        chain.insertNode (c.index, std::make_unique<Probe> ("X", nullptr));
        EXPECT_EQ (order (chain), c.expected) << c.index;
    }
}

TEST (SignalChain, MoveShiftsTheStagesInBetween)
{
    // The second number is the index the stage ends up at: moving 1 to 3 takes B out, shifts C and
    // D down and gives ACDBE. Unlike insertion, a target of 5 is invalid here and changes nothing.
    const struct { int from, to; const char* expected; } cases[] = {
        { 1, 3, "ACDBE" }, { 3, 1, "ADBCE" }, { 2, 2, "ABCDE" }, { 0, 4, "BCDEA" },
        { 4, 0, "EABCD" }, { 0, 5, "ABCDE" }, { -1, 2, "ABCDE" }, { 2, -1, "ABCDE" },
    };
    for (const auto& c : cases)
    {
        SignalChain chain;
        fill (chain, "ABCDE");
        chain.moveNode (c.from, c.to);
        EXPECT_EQ (order (chain), c.expected) << c.from << " -> " << c.to;
    }
}

TEST (SignalChain, RemoveAndSwapHandStagesBack)
{
    SignalChain chain;
    fill (chain, "ABCDE");

    auto removed = chain.removeNode (1);
    ASSERT_NE (removed, nullptr);
    EXPECT_EQ (removed->getName(), "B");
    EXPECT_EQ (order (chain), "ACDE");

    chain.prepare (48000.0, 64);
    auto incoming = std::make_unique<Probe> ("X", nullptr);
    auto* x = incoming.get();
    // Index 7 is past the four stages, so the incoming stage itself comes back, still unprepared,
    // and can be used again below.
    auto returned = chain.swapNode (7, std::move (incoming));
    EXPECT_EQ (returned.get(), x);
    EXPECT_EQ (x->prepareCount, 0);
    EXPECT_EQ (order (chain), "ACDE");

    auto* c = chain.getNode (1);
    // A valid swap prepares the newcomer with the stored rate and block and passes ownership of
    // the old stage to the caller.
    auto old = chain.swapNode (1, std::move (returned));
    EXPECT_EQ (old.get(), c);
    EXPECT_EQ (chain.getNode (1), x);
    EXPECT_EQ (x->preparedRate, 48000.0);
    EXPECT_EQ (x->preparedBlock, 64);
    EXPECT_EQ (order (chain), "AXDE");

    // setNode replaces at a valid index and appends otherwise.
    chain.setNode (0, std::make_unique<Probe> ("Y", nullptr));
    chain.setNode (9, std::make_unique<Probe> ("Z", nullptr));
    EXPECT_EQ (order (chain), "YXDEZ");
}

TEST (SignalChain, CallsReachEveryStageInIndexOrderAndEachWorksOnThePreviousResult)
{
    Log log;
    SignalChain chain;
    chain.addNode (std::make_unique<Probe> ("A", &log, 2.0f, 0.0f));
    chain.addNode (std::make_unique<Probe> ("B", &log, 1.0f, 1.0f));
    chain.addNode (std::make_unique<Probe> ("C", &log, 3.0f, 0.0f));
    // Entering the chain logged a prepare for each stage; clearing leaves only the calls made
    // below.
    log.clear();

    // The gains and offset do not commute: run backwards, the first sample would come out as 2
    // instead of 3.
    float buffer[3] = { 0.0f, 1.0f, -2.0f };
    chain.process (buffer, 3);
    EXPECT_EQ (buffer[0], 3.0f);   // (0 x 2 + 1) x 3
    EXPECT_EQ (buffer[1], 9.0f);
    EXPECT_EQ (buffer[2], -9.0f);

    chain.reset();
    chain.setFrequency (440.0f);
    chain.noteOn (0.5f);
    chain.noteOff();
    EXPECT_EQ (log, (Log { "A process", "B process", "C process", "A reset", "B reset", "C reset",
                           "A freq 440", "B freq 440", "C freq 440", "A on 50", "B on 50", "C on 50",
                           "A off", "B off", "C off" }));

    SignalChain empty;
    float untouched[2] = { 0.25f, -0.5f };
    empty.process (untouched, 2);
    empty.processStereo (untouched, untouched, 2);
    EXPECT_EQ (untouched[0], 0.25f);
    EXPECT_EQ (untouched[1], -0.5f);
}

TEST (SignalChain, DefaultStereoRunsTheMonoProcessAndCopiesOnlyToADistinctRightBuffer)
{
    Defaults node;
    EXPECT_FALSE (node.isGenerator());

    float left[4] = { 0.0f, 1.0f, 2.0f, 3.0f };
    // The nines show that the right input is overwritten, not processed: they would otherwise end
    // as 10.
    float right[4] = { 9.0f, 9.0f, 9.0f, 9.0f };
    node.processStereo (left, right, 4);
    EXPECT_EQ (node.processCalls, 1);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (left[i], (float) i + 1.0f);
        EXPECT_EQ (right[i], left[i]);
    }

    // With one buffer for both channels, a second pass would show as 7 in the first sample.
    float same[2] = { 5.0f, 6.0f };
    node.processStereo (same, same, 2);
    EXPECT_EQ (node.processCalls, 2);
    EXPECT_EQ (same[0], 6.0f);
    EXPECT_EQ (same[1], 7.0f);

    // The chain's stereo pass goes through each stage's own processStereo.
    Log log;
    SignalChain chain;
    chain.addNode (std::make_unique<Probe> ("A", &log, 2.0f, 0.0f));
    chain.addNode (std::make_unique<Probe> ("B", &log, 1.0f, 1.0f));
    float l[1] = { 2.0f }, r[1] = { 0.0f };
    // Left gives 2 x 2 + 1 = 5. The right channel processed by itself would give 1, so 5 there
    // shows the copy.
    chain.processStereo (l, r, 1);
    EXPECT_EQ (l[0], 5.0f);
    EXPECT_EQ (r[0], 5.0f);
}

TEST (SignalChain, DestroysStagesFromLastToFirst)
{
    Log log;
    {
        SignalChain chain;
        for (const char* name : { "A", "B", "C" })
            chain.addNode (std::make_unique<Probe> (name, &log));
        // Drops the prepare entries, so that only the destructions at the end of this scope are
        // compared.
        log.clear();
    }
    EXPECT_EQ (log, (Log { "C destroy", "B destroy", "A destroy" }));
}

} // namespace SignalChainTests
