#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

namespace MagnetDiagnosticsTests
{

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int seconds = 10;   // enough effect hits near a magnet's centre for a rate-limited line

// A held note under magnet 0 at full size with a wavefold effect, seen through a zoomed view,
// rendered through the real block loop; the logger's writer runs between blocks.
juce::StringArray renderAndCollectLines (std::initializer_list<const char*> channelsOn)
{
    auto& log = DebugLog::getInstance();
    for (const char* channel : { "lut", "force", "wf" })
        log.enableChannel (channel, false);
    for (const char* channel : channelsOn)
        log.enableChannel (channel, true);

    auto processor = std::make_unique<ZelnProcessor>();
    auto& p = *processor;
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
    auto setPlain = [&p] (const char* id, float plain)
    {
        auto* parameter = p.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    setPlain ("oscShape", 3.0f);
    setPlain ("mag0_exists", 1.0f);
    setPlain ("magSize0", 1.0f);
    setPlain ("magForce0", 1.0f);
    setPlain ("mag0_distortType", 1.0f);
    setPlain ("magFx0", 0.8f);
    setPlain ("zoomX", 0.3f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int block = 0; block * blockSize < seconds * (int) sampleRate; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        p.processBlock (buffer, midi);
        log.timerCallback();
    }
    processor.reset();
    log.timerCallback();

    juce::StringArray lines;
    lines.addLines (log.getLogFile().loadFileAsString());
    return lines;
}

int countContaining (const juce::StringArray& lines, const juce::String& prefix)
{
    int count = 0;
    for (const auto& line : lines)
        count += line.contains (prefix) ? 1 : 0;
    return count;
}

} // namespace

// The magnet engine's diagnostics: the view-map lines on "lut", magnet 0's force near its
// centre on "force" and the effects applied near a centre on "wf", each only while its
// channel is on.
TEST (MagnetDiagnostics, EachLineReachesTheLogOnlyThroughItsChannel)
{
    TempHome home;
    home.folder.getChildFile ("Desktop").createDirectory();
    DebugLog::shutdown();

    struct Case { const char* channel; const char* prefix; };
    const Case cases[] = {
        { "lut", "AUDIO zxVal=" },
        { "force", "MAIN posNorm=" },
        { "wf", "ENGINE m=0 before=" },
    };

    const auto silent = renderAndCollectLines ({});
    const auto loud = renderAndCollectLines ({ "lut", "force", "wf" });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.prefix);
        EXPECT_EQ (countContaining (silent, c.prefix), 0);
        EXPECT_GT (countContaining (loud, c.prefix), 0) << loud.joinIntoString ("\n").substring (0, 2000);
    }
    for (const auto& line : loud)
        if (line.contains ("zxVal=") && line.contains (" zf="))
            EXPECT_TRUE (line.contains (" thresh=1.6667 ")) << line;

    DebugLog::shutdown();
}

} // namespace MagnetDiagnosticsTests
