/*
 * Drives the debug logger through a real file in a temporary Desktop folder and checks the exact
 * bytes it leaves there. Logging calls only queue a line, and the tests call timerCallback() by
 * hand as the writer that moves queued lines to the file, so a tick must come before a file check
 * that expects new lines. Logger, channel table and master switch are shared by the whole process,
 * which is why the fixture shuts the logger down around each test. A test gets its own logger with
 * its first getInstance() call. The later tests cover a full queue, lines that are too long, use
 * without a logger and several producer threads.
 */
#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/DebugLog.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace DebugLogTests
{

namespace
{

// The file is compared byte for byte, so the CRLF belongs to the expected text.
const juce::String bannerLine = "=== ZELN Debug Log ===\r\n";

// Creates no logger itself, so a test can prepare the file first or check the static calls without
// one. TearDown runs before home is destroyed, so the logger is shut down while the folder object
// still exists.
class DebugLogTest : public ::testing::Test
{
protected:
    // Each test gets a fresh logger writing into its own temporary Desktop.
    void SetUp() override
    {
        // Drops a logger that an earlier test in the same process may have left; otherwise
        // getInstance() would hand out that one with its channels and its file.
        DebugLog::shutdown();
        desktop().createDirectory();
    }

    void TearDown() override { DebugLog::shutdown(); }

    juce::File desktop() const { return home.folder.getChildFile ("Desktop"); }
    juce::File logFile() const { return desktop().getChildFile ("zeln_debug.log"); }

    // Reads the file without decoding or changing line ends, and builds the string from the byte
    // count, so CRLF pairs and incomplete UTF-8 stay visible to the tests.
    std::string fileBytes() const
    {
        juce::MemoryBlock block;
        logFile().loadFileAsData (block);
        return { static_cast<const char*> (block.getData()), block.getSize() };
    }

    juce::String fileText() const
    {
        const auto bytes = fileBytes();
        return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    }

    // The lines after the banner; every line must end in CRLF and hold no other line end.
    juce::StringArray linesAfterBanner() const
    {
        const auto bytes = fileBytes();
        const auto banner = bannerLine.toStdString();
        EXPECT_EQ (bytes.compare (0, banner.size(), banner), 0) << bytes;

        juce::StringArray lines;

        // The position starts behind the banner and moves past each CRLF. A file that holds only
        // the banner gives an empty list.
        for (auto start = banner.size(); start < bytes.size();)
        {
            const auto end = bytes.find ("\r\n", start);

            // Without this exit the npos result would be used as a position, and start would wrap
            // round to a small value.
            if (end == std::string::npos)
            {
                ADD_FAILURE() << "last line has no CRLF";
                break;
            }

            const auto line = bytes.substr (start, end - start);
            // The search above stops only at the pair, so a lone CR or LF would still be inside
            // the line here.
            EXPECT_EQ (line.find_first_of ("\r\n"), std::string::npos) << "bare line end in: " << line;
            lines.add (juce::String::fromUTF8 (line.data(), (int) line.size()));
            start = end + 2;
        }

        return lines;
    }

    TempHome home;
};

// Must match the logger's own table in names and order, since it is compared index by index. Its
// length also enters the count of free channels in the full-table test.
const std::array<const char*, 35> builtInChannels {
    "general", "note", "idle", "envparam", "sustain", "sync", "fade", "depth",
    "modassign", "macrodbg", "grabrls", "colours", "filtcpu", "window", "wf",
    "modlag", "zoomx", "drag", "split", "macrosize", "lfostate", "lut", "freeze",
    "state", "stepseq", "source1dbg", "rowdbg", "statedbg", "presetdbg", "pvlfo",
    "mem", "force", "macrodb", "looper", "magvis"
};

} // namespace

//==============================================================================
TEST_F (DebugLogTest, NewLoggerReplacesTheFileWithTheBanner)
{
    // The old text differs from the banner, so both appending to the file and leaving it alone
    // would fail the comparison below.
    ASSERT_TRUE (logFile().replaceWithText ("left over from an earlier session\n"));

    auto& log = DebugLog::getInstance();

    EXPECT_EQ (log.getLogFile(), logFile());
    EXPECT_EQ (fileText(), bannerLine);
    EXPECT_TRUE (DebugLog::masterEnabled.load());
}

TEST_F (DebugLogTest, BuiltInChannelsAreRegisteredOffInTableOrder)
{
    const auto channels = DebugLog::getInstance().getChannels();

    // Stops here on a mismatch, because the loop reads both tables with the same index.
    ASSERT_EQ (channels.size(), builtInChannels.size());

    for (size_t i = 0; i < channels.size(); ++i)
    {
        EXPECT_EQ (channels[i].name, juce::String (builtInChannels[i])) << "index " << i;
        EXPECT_FALSE (channels[i].enabled) << builtInChannels[i];
    }
}

TEST_F (DebugLogTest, ChannelsThatAreOffNeverReachTheFile)
{
    auto& log = DebugLog::getInstance();
    const std::array<float, 4> buffer { 0.1f, -0.2f, 0.3f, -0.4f };

    // Tries the three ways of logging on each channel. logAudio runs a full audioCallsPerLine
    // times, as fewer calls would write nothing even on an enabled channel.
    for (const char* name : builtInChannels)
    {
        DebugLog::log (name, "line");
        DebugLog::compareBuffers (name, buffer.data(), (int) buffer.size(), "A", buffer.data(), (int) buffer.size(), "B");

        for (int i = 0; i < DebugLog::audioCallsPerLine; ++i)
            DebugLog::logAudio (name, "audio");
    }

    // The tick is needed for the check to mean something: without it queued lines would be missing
    // from the file as well.
    log.timerCallback();
    EXPECT_EQ (fileText(), bannerLine);
    EXPECT_EQ (log.getChannels().size(), builtInChannels.size());
}

TEST_F (DebugLogTest, EnableChannelSwitchesLinesOnAndOff)
{
    auto& log = DebugLog::getInstance();

    log.enableChannel ("statedbg", true);
    EXPECT_TRUE (log.isChannelEnabled ("statedbg"));
    EXPECT_TRUE (DebugLog::wants ("statedbg"));
    DebugLog::log ("statedbg", "first");

    log.enableChannel ("statedbg", false);
    EXPECT_FALSE (DebugLog::wants ("statedbg"));
    DebugLog::log ("statedbg", "second");

    // One tick comes after both calls, when the channel is already off, yet "first" is written.
    // The switch is therefore applied when a line is logged, not when it is written.
    log.timerCallback();
    EXPECT_EQ (fileText(), bannerLine + "[statedbg] first\r\n");
}

TEST_F (DebugLogTest, UnknownChannelIsCreatedOnAndItsLineIsWritten)
{
    auto& log = DebugLog::getInstance();

    // Looking a name up never creates it.
    EXPECT_FALSE (log.isChannelEnabled ("brandnew"));
    EXPECT_FALSE (DebugLog::wants ("brandnew"));
    EXPECT_EQ (log.getChannels().size(), builtInChannels.size());

    // Unlike the lookups above, logging to an unknown name adds it to the table, already switched
    // on, so the very first line is kept.
    DebugLog::log ("brandnew", juce::String ("hello ") + juce::String (42));
    EXPECT_TRUE (log.isChannelEnabled ("brandnew"));

    // Nothing reaches the file before the writer runs.
    EXPECT_EQ (fileText(), bannerLine);
    log.timerCallback();
    EXPECT_EQ (fileText(), bannerLine + "[brandnew] hello 42\r\n");

    const auto channels = log.getChannels();
    ASSERT_EQ (channels.size(), builtInChannels.size() + 1);
    // New channels go to the end, so the indices of the built-in ones do not move.
    EXPECT_EQ (channels.back().name, "brandnew");
    EXPECT_TRUE (channels.back().enabled);
}

TEST_F (DebugLogTest, ChannelNamesAreCaseSensitive)
{
    auto& log = DebugLog::getInstance();

    // "Note" does not match the built-in "note", so it becomes a channel of its own and is on at
    // once, while "note" stays off.
    DebugLog::log ("Note", "upper");
    log.timerCallback();

    EXPECT_FALSE (log.isChannelEnabled ("note"));
    EXPECT_TRUE (log.isChannelEnabled ("Note"));
    EXPECT_EQ (fileText(), bannerLine + "[Note] upper\r\n");
}

TEST_F (DebugLogTest, TableIsFullAtFortyEightChannels)
{
    auto& log = DebugLog::getInstance();
    // 48 places less 35 built-in channels leaves 13, so "extra0" to "extra12" take the indices 35
    // to 47.
    const int room = DebugLog::maxChannels - (int) builtInChannels.size();
    ASSERT_EQ (room, 13);

    juce::String expected = bannerLine;

    for (int i = 0; i < room; ++i)
    {
        const auto name = "extra" + juce::String (i);
        DebugLog::log (name, "x");
        expected << "[" << name << "] x\r\n";
    }

    EXPECT_EQ (log.getChannels().size(), (size_t) DebugLog::maxChannels);

    // A 49th name is ignored by every operation.
    DebugLog::log ("onetoomany", "dropped");
    DebugLog::logAudio ("onetoomany", "dropped");
    log.enableChannel ("onetoomany", true);
    // -1 tells the caller that the name is neither known nor can be added.
    EXPECT_EQ (log.findOrCreateChannel ("onetoomany"), -1);
    EXPECT_FALSE (log.isChannelEnabled ("onetoomany"));

    // Existing names still resolve to their place in the table.
    EXPECT_EQ (log.findOrCreateChannel ("general"), 0);
    EXPECT_EQ (log.findOrCreateChannel ("extra12"), DebugLog::maxChannels - 1);

    log.timerCallback();
    // The file holds the 13 accepted lines and nothing from "onetoomany", so a name without a
    // place in the table loses its lines silently.
    EXPECT_EQ (fileText(), expected);
    EXPECT_EQ (log.getChannels().size(), (size_t) DebugLog::maxChannels);
}

TEST_F (DebugLogTest, LogAudioWritesOneLineInEveryAudioCallsPerLinePerChannel)
{
    auto& log = DebugLog::getInstance();
    log.enableChannel ("wf", true);
    log.enableChannel ("lut", true);

    // The two channels count separately; "lut" starts 100 calls later.
    for (int call = 1; call <= 2 * DebugLog::audioCallsPerLine; ++call)
    {
        // The text carries the call number, which shows that the line written is the one from the
        // 4410th call and not the first or a later one.
        DebugLog::logAudio ("wf", "wf call " + juce::String (call));

        if (call > 100)
            DebugLog::logAudio ("lut", "lut call " + juce::String (call - 100));

        // After 4409 calls the tick must find nothing, which pins the line to the end of each run
        // of calls.
        if (call == DebugLog::audioCallsPerLine - 1)
        {
            log.timerCallback();
            EXPECT_EQ (fileText(), bannerLine) << "a line before the 4410th call";
        }
    }

    log.timerCallback();
    // "lut" reaches its own 4410th call at loop step 4510, between the two "wf" lines. It makes
    // 8720 calls in all, 100 short of a second line.
    EXPECT_EQ (fileText(), bannerLine
                             + "[wf] wf call 4410\r\n"
                             + "[lut] lut call 4410\r\n"
                             + "[wf] wf call 8820\r\n");
}

//==============================================================================
TEST_F (DebugLogTest, CompareBuffersWritesFiveLinesWithThePrefixOnTheFirst)
{
    auto& log = DebugLog::getInstance();
    log.enableChannel ("wf", true);

    // Five samples put the 0, 25, 50, 75 and 100 % points exactly on the indices 0 to 4. The
    // extremes at index 1 and index 3 are equally large, and the first one is reported as the
    // peak.
    const std::array<float, 5> display { 0.0f, 1.0f, 0.0f, -1.0f, 0.0f };
    const std::array<float, 5> audio { 0.0f, 2.0f, 0.0f, -2.0f, 0.0f };
    DebugLog::compareBuffers ("wf", display.data(), 5, "DISPLAY", audio.data(), 5, "AUDIO");
    log.timerCallback();

    // rms sqrt(2/5) and sqrt(8/5); zc counts the step below zero and back.
    EXPECT_EQ (fileText(), bannerLine
                             + "[wf] === Buffer Compare: DISPLAY vs AUDIO ===\r\n"
                               "  DISPLAY: len=5 rms=0.6325 peak=1.0000@1 zc=2\r\n"
                               "  AUDIO: len=5 rms=1.2649 peak=2.0000@1 zc=2\r\n"
                               "  corr=1.0000 rmsRatio=2.0000\r\n"
                               "  samples @0/25/50/75/100%: DISPLAY=[0.000,1.000,0.000,-1.000,0.000] "
                               "AUDIO=[0.000,2.000,0.000,-2.000,0.000]\r\n");
}

// Each case checks the correlation and the ratio of the rms values, B divided by A, and where
// samplesA is set also the five sample points of A.
TEST_F (DebugLogTest, CompareBuffersStatistics)
{
    struct Case
    {
        const char* label;
        std::vector<float> a, b;
        const char* corrAndRatio;
        const char* samplesA;
    };

    std::vector<float> sine (256);

    // Three whole cycles, so the sine sums to about zero and its inverted copy must correlate at
    // -1.
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.8f * std::sin (2.0f * juce::MathConstants<float>::pi * 3.0f * (float) i / (float) sine.size());

    std::vector<float> inverted (sine);

    for (auto& v : inverted)
        v = -v;

    // A silent buffer has an rms of zero, and both figures are then printed as 0 instead of a
    // division by zero. For the ramps the rms values are sqrt(5/3) = 1.2910 and sqrt(7.5/5) =
    // 1.2247, which gives 0.9487. The 25 % point of the three-sample ramp lies at position 0.5,
    // between 0 and 1, and is interpolated to 0.500.
    const std::vector<Case> cases {
        { "equal buffers", sine, sine, "corr=1.0000 rmsRatio=1.0000", nullptr },
        { "inverted copy", sine, inverted, "corr=-1.0000 rmsRatio=1.0000", nullptr },
        { "silent A", std::vector<float> (64, 0.0f), sine, "corr=0.0000 rmsRatio=0.0000", "0.000,0.000,0.000,0.000,0.000" },
        // The shorter ramp is read at the same fractions of its length as the longer one.
        { "ramps of different lengths", { 0.0f, 1.0f, 2.0f }, { 0.0f, 0.5f, 1.0f, 1.5f, 2.0f },
          "corr=1.0000 rmsRatio=0.9487", "0.000,0.500,1.000,1.500,2.000" },
    };

    auto& log = DebugLog::getInstance();
    log.enableChannel ("wf", true);

    for (const auto& c : cases)
    {
        // Cuts the file back to the banner, so the line indices below refer to this case alone.
        log.clear();
        DebugLog::compareBuffers ("wf", c.a.data(), (int) c.a.size(), "A", c.b.data(), (int) c.b.size(), "B");
        log.timerCallback();

        const auto lines = linesAfterBanner();
        ASSERT_EQ (lines.size(), 5) << c.label;
        EXPECT_EQ (lines[3], juce::String ("  ") + c.corrAndRatio) << c.label;

        if (c.samplesA != nullptr)
            EXPECT_TRUE (lines[4].startsWith (juce::String ("  samples @0/25/50/75/100%: A=[") + c.samplesA + "]")) << c.label << ": " << lines[4];
    }
}

TEST_F (DebugLogTest, CompareBuffersStaysInsideBuffersShorterThanTwoSamples)
{
    // Every buffer sits between NaN guards; a read outside it would print "nan".
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::array<float, 3> single { nan, 0.5f, nan };
    const std::array<float, 2> none { nan, nan };
    const std::array<float, 4> pair { nan, 0.25f, -0.25f, nan };

    struct Case
    {
        const float* a;
        int lengthA;
        const float* b;
        int lengthB;
    };

    // Each pointer is one past the front guard. With length 0 it points at a NaN that must not be
    // read at all, not even for the sample points.
    const std::array<Case, 5> cases { {
        { single.data() + 1, 1, single.data() + 1, 1 },
        { none.data() + 1, 0, pair.data() + 1, 2 },
        { pair.data() + 1, 2, none.data() + 1, 0 },
        { single.data() + 1, 1, pair.data() + 1, 2 },
        { none.data() + 1, 0, none.data() + 1, 0 },
    } };

    auto& log = DebugLog::getInstance();
    log.enableChannel ("wf", true);

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        log.clear();
        DebugLog::compareBuffers ("wf", c.a, c.lengthA, "A", c.b, c.lengthB, "B");
        log.timerCallback();

        const auto lines = linesAfterBanner();
        EXPECT_EQ (lines.size(), 5) << "case " << i;
        // This also catches a NaN that the arithmetic itself makes, such as 0 / 0 in a mean over
        // no samples.
        EXPECT_FALSE (lines.joinIntoString ("\n").containsIgnoreCase ("nan")) << lines.joinIntoString ("\n");
        // The space after the number keeps a length of 1 from matching 10 or more.
        EXPECT_TRUE (lines[1].startsWith ("  A: len=" + juce::String (c.lengthA) + " ")) << lines[1];
    }
}

//==============================================================================
TEST_F (DebugLogTest, ClearKeepsQueuedLinesForTheNextTick)
{
    auto& log = DebugLog::getInstance();
    log.enableChannel ("note", true);

    DebugLog::log ("note", "written");
    log.timerCallback();
    // Still in the queue when clear() runs, which resets the file but leaves the queue alone.
    DebugLog::log ("note", "queued");

    log.clear();
    EXPECT_EQ (fileText(), bannerLine);

    log.timerCallback();
    EXPECT_EQ (fileText(), bannerLine + "[note] queued\r\n");
}

TEST_F (DebugLogTest, RingOverflowDropsTheNewestLinesAndKeepsTheFileWhole)
{
    auto& log = DebugLog::getInstance();
    log.enableChannel ("note", true);

    // More lines than the ring has slots, with no tick in between, so the last ones must be
    // refused.
    constexpr int attempted = DebugLog::ringSlots + 100;

    // The later rounds repeat the overflow on a ring that has been filled and drained before, not
    // only on a new one.
    for (int round = 0; round < 3; ++round)
    {
        log.clear();

        for (int i = 0; i < attempted; ++i)
            DebugLog::log ("note", "line " + juce::String (i));

        log.timerCallback();

        const auto lines = linesAfterBanner();
        // The count is maxPendingLines, and the numbers checked below run from 0 without a gap: a
        // full ring refuses new lines and does not overwrite the oldest.
        ASSERT_EQ (lines.size(), DebugLog::maxPendingLines) << "round " << round;

        for (int i = 0; i < lines.size(); ++i)
            ASSERT_EQ (lines[i], "[note] line " + juce::String (i)) << "round " << round;
    }

    // The ring is usable again once the writer has caught up.
    log.clear();
    DebugLog::log ("note", "after");
    log.timerCallback();
    EXPECT_EQ (fileText(), bannerLine + "[note] after\r\n");
}

// The channel prefix counts against slotBytes but the CRLF does not, and a character that would
// not fit whole is left out entirely.
TEST_F (DebugLogTest, LongLinesAreCutAtACharacterBoundary)
{
    struct Case
    {
        const char* channel;
        const char* character; // UTF-8
    };

    // Prefix lengths chosen so the slot ends inside a character.
    const std::array<Case, 3> cases { {
        { "cut2", "\xc3\xa9" },          // e acute, 2 bytes
        { "cut23", "\xe2\x82\xac" },     // euro sign, 3 bytes
        { "cut4", "\xf0\x9f\x8e\xb9" },  // keyboard, 4 bytes
    } };

    auto& log = DebugLog::getInstance();

    for (const auto& c : cases)
    {
        log.clear();
        const auto character = juce::String::fromUTF8 (c.character);
        const auto prefix = "[" + juce::String (c.channel) + "] ";
        const int charBytes = (int) std::strlen (c.character);
        // Whole characters that fit behind the prefix; the integer division drops the incomplete
        // one. "[cut2] " takes 7 bytes, so with 2-byte characters any even slot size leaves one
        // byte over.
        const int fitting = (DebugLog::slotBytes - (int) prefix.getNumBytesAsUTF8()) / charBytes;
        // Guards the test itself: if the slot ended exactly between two characters, a plain cut by
        // bytes would pass too. After a change of slotBytes the channel names may need other
        // lengths.
        ASSERT_NE ((DebugLog::slotBytes - (int) prefix.getNumBytesAsUTF8()) % charBytes, 0) << c.channel;

        DebugLog::log (c.channel, juce::String::repeatedString (character, 2 * DebugLog::slotBytes));
        // A normal line right behind the cut one shows that the cut does not spill into the next
        // line.
        DebugLog::log (c.channel, "next");
        log.timerCallback();

        // Compared as bytes: a stray lead byte would vanish in a decoded string.
        const auto expected = bannerLine + prefix + juce::String::repeatedString (character, fitting) + "\r\n"
                                + prefix + "next\r\n";
        EXPECT_EQ (fileBytes(), expected.toStdString()) << c.channel;
    }
}

//==============================================================================
TEST_F (DebugLogTest, StaticCallsWithoutALoggerDoNothing)
{
    // SetUp has shut the logger down and nothing here calls getInstance(), so the master switch
    // must still be off.
    EXPECT_FALSE (DebugLog::masterEnabled.load());

    const std::array<float, 2> buffer { 0.0f, 1.0f };
    DebugLog::log ("note", "no logger");
    DebugLog::logAudio ("note", "no logger");
    DebugLog::compareBuffers ("wf", buffer.data(), 2, "A", buffer.data(), 2, "B");
    EXPECT_FALSE (DebugLog::wants ("note"));

    // None of them created the logger, so there is no file either.
    EXPECT_FALSE (logFile().exists());
    EXPECT_FALSE (DebugLog::masterEnabled.load());
}

TEST_F (DebugLogTest, ShutdownDropsPendingLinesAndTheNextLoggerStartsFresh)
{
    {
        auto& first = DebugLog::getInstance();
        DebugLog::log ("fresh", "pending");
        first.enableChannel ("note", true);
        // Called without a tick, so "pending" is still queued and is lost. The enclosing braces
        // end the life of the reference together with the logger it came from.
        DebugLog::shutdown();
    }

    EXPECT_FALSE (DebugLog::masterEnabled.load());
    EXPECT_EQ (fileText(), bannerLine);

    auto& second = DebugLog::getInstance();
    // Neither the created channel nor the changed switch carries over; the table is back to the
    // built-in entries.
    EXPECT_FALSE (second.isChannelEnabled ("fresh"));
    EXPECT_FALSE (second.isChannelEnabled ("note"));
    EXPECT_EQ (second.getChannels().size(), builtInChannels.size());

    // A tick on the new logger would bring out a line that had survived in the queue.
    second.timerCallback();
    EXPECT_EQ (fileText(), bannerLine);
}

// Four producers compete for the ring while this thread acts as the writer. Lines may be dropped
// when the ring is full, so the test demands whole lines, no duplicates and rising numbers per
// thread, but not all 8000 lines.
TEST_F (DebugLogTest, ConcurrentProducersWriteWholeLinesInOrder)
{
    constexpr int numThreads = 4;
    constexpr int linesPerThread = 2000;
    constexpr int burstLength = 20;
    // 96 characters make each line long enough that a mix of two lines, or one read before it is
    // complete, would show in the comparison.
    const juce::String payload = juce::String::repeatedString ("abcdefgh", 12);

    auto& log = DebugLog::getInstance();
    std::atomic<int> running { numThreads };
    std::atomic<int> ticks { 0 };
    std::vector<std::thread> producers;

    for (int t = 0; t < numThreads; ++t)
    {
        // t is captured by value because the loop changes it. The others are references to locals,
        // so the threads must be joined before this function returns.
        producers.emplace_back ([t, &payload, &running, &ticks]
        {
            // Each thread's first line creates its channel while the others search the table.
            const auto channel = "worker" + juce::String (t);

            for (int i = 0; i < linesPerThread; ++i)
            {
                DebugLog::log (channel, juce::String (i) + " " + payload);

                // Bursts, each followed by two writer ticks, so the ring is drained
                // many times over however busy the machine is.
                if (i % burstLength == 0)
                {
                    // Two ticks are needed, since the first one counted may have started before
                    // this line was queued. The second started later and so had the line before
                    // it.
                    const int seen = ticks.load();
                    while (ticks.load() < seen + 2)
                        std::this_thread::yield();
                }
            }

            // Comes after the last wait. The writer loop ends on this counter, and if it ended
            // earlier a producer would wait for ticks that never come.
            running.fetch_sub (1);
        });
    }

    // The writer runs flat out so that it often meets slots still being filled.
    while (running.load() > 0)
    {
        log.timerCallback();
        ticks.fetch_add (1);
    }

    // Joined before the first ASSERT, which returns from the test on failure; destroying a thread
    // that is still joinable would end the whole program.
    for (auto& p : producers)
        p.join();

    // Picks up lines queued after the last tick of the loop.
    log.timerCallback();

    std::array<int, numThreads> lastSeen;
    lastSeen.fill (-1);
    std::set<juce::String> seen;
    int total = 0;

    for (const auto& line : linesAfterBanner())
    {
        // A slot written out twice would show up here, as thread and line number make each text
        // unique.
        ASSERT_TRUE (seen.insert (line).second) << "twice: " << line;

        const int t = line.fromFirstOccurrenceOf ("[worker", false, false).getIntValue();
        ASSERT_TRUE (t >= 0 && t < numThreads) << line;
        const int i = line.fromFirstOccurrenceOf ("] ", false, false).getIntValue();
        // The two numbers are parsed leniently, and a missing marker also reads as 0. Building the
        // whole line again from them is what proves that it is intact.
        ASSERT_EQ (line, "[worker" + juce::String (t) + "] " + juce::String (i) + " " + payload);
        // Greater, not greater by one: dropped lines leave gaps, but the lines of one thread must
        // never change places.
        ASSERT_GT (i, lastSeen[(size_t) t]) << "out of order: " << line;
        lastSeen[(size_t) t] = i;
        ++total;
    }

    // More lines than the ring holds came through, so slots were reused while producers ran.
    EXPECT_GT (total, DebugLog::ringSlots);

    // Every thread's channel was created exactly once.
    int workers = 0;

    for (const auto& info : log.getChannels())
        if (info.name.startsWith ("worker"))
            ++workers;

    EXPECT_EQ (workers, numThreads);
}

} // namespace DebugLogTests
