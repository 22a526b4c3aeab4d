#include <benchmark/benchmark.h>

#include "editor/PresetLibrary.h"
#include "editor/Settings.h"
#include "processor/PluginProcessor.h"
#include "support/FullLists.h"
#include "support/StateChunks.h"

#include <cstdlib>
#include <memory>

namespace
{

// A processor built with HOME in a scratch folder, so no per-user start-up file is read.
struct ScratchProcessor
{
    ScratchProcessor()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("zeln-bench-home", "", false);
        folder.createDirectory();
        if (const char* old = std::getenv ("HOME"))
            previousHome = old;
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        processor = std::make_unique<ZelnProcessor>();
    }

    ~ScratchProcessor()
    {
        processor.reset();
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File folder;
    juce::String previousHome;
    std::unique_ptr<ZelnProcessor> processor;
};

void saveDefaultState (benchmark::State& state)
{
    ScratchProcessor scratch;
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        scratch.processor->getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}
BENCHMARK (saveDefaultState)->Unit (benchmark::kMillisecond);

void restoreDefaultState (benchmark::State& state)
{
    ScratchProcessor scratch;
    juce::MemoryBlock block;
    scratch.processor->getStateInformation (block);
    for (auto _ : state)
        scratch.processor->setStateInformation (block.getData(), (int) block.getSize());
    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK (restoreDefaultState)->Unit (benchmark::kMillisecond);

// The host's restore of the state with one motion capture of track 0, which fill completes.
template <typename Fill>
void restoreOneCapture (benchmark::State& state, Fill&& fill)
{
    ScratchProcessor scratch;
    juce::XmlElement xml ("PARAMETERS");
    auto* capture = xml.createNewChildElement ("MotionCapture");
    capture->setAttribute ("idx", 0);
    fill (*capture);
    const auto block = testsupport::chunkOf (xml);
    for (auto _ : state)
        scratch.processor->setStateInformation (block.getData(), (int) block.getSize());
    state.counters["bytes"] = (double) block.getSize();
    state.counters["keptSteps"] = (double) scratch.processor->magnetRecorder.tracks[0].pathX.size();
}

// One motion path of a million steps, far past what a track keeps: the restore reads no further
// than the most it keeps.
void restoreMillionStepPath (benchmark::State& state)
{
    constexpr int steps = 1000000;
    restoreOneCapture (state, [] (juce::XmlElement& capture)
    {
        capture.setAttribute ("pathX", testsupport::fullLists::pathText (steps, testsupport::fullLists::strideX));
        capture.setAttribute ("pathY", testsupport::fullLists::pathText (steps, testsupport::fullLists::strideY));
    });
}
BENCHMARK (restoreMillionStepPath)->Unit (benchmark::kMillisecond);

// A capture with nearly as many other attributes as the XML guard lets through.
void restoreCaptureAmongManyAttributes (benchmark::State& state)
{
    constexpr int attributes = 16000;
    restoreOneCapture (state, [] (juce::XmlElement& capture)
    {
        for (int i = 0; i < attributes; ++i)
            capture.setAttribute ("other" + juce::String (i), i);
    });
}
BENCHMARK (restoreCaptureAmongManyAttributes)->Unit (benchmark::kMillisecond);

// The save after a restored order of 400,000 entries, every other one the delay, which the host
// then switches off: the saved order leaves out every delay entry.
void saveAfterTheHostDropsAnEffectFromALongOrder (benchmark::State& state)
{
    constexpr int entries = 400000;
    ScratchProcessor scratch;
    auto& processor = *scratch.processor;
    juce::StringArray codes;
    for (int i = 0; i < entries; ++i)
        codes.add (i % 2 == 0 ? "D" : "L");
    const auto chunk = testsupport::rackChunk (codes.joinIntoString (",").toRawUTF8(), "", {});
    for (auto _ : state)
    {
        state.PauseTiming();
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        processor.apvts.getParameter ("delayEnabled")->setValueNotifyingHost (0.0f);
        state.ResumeTiming();
        juce::MemoryBlock block;
        processor.getStateInformation (block);
    }
}
BENCHMARK (saveAfterTheHostDropsAnEffectFromALongOrder)->Unit (benchmark::kMillisecond);

//==============================================================================
// The hostile-state table's rows of full lists: each list a restore reads at the most an instance
// keeps of it and at ten times that, by the host's chunk, a preset file read as the browser reads
// it and restored, and the start file as a new instance reads it. Goals: each row loads within
// 1 s; the eight full motion tracks by the host's chunk (MotionPaths/x1/hostChunk) within 0.2 s.
enum class Way { hostChunk, preset, startFile };
constexpr Way everyWay[] = { Way::hostChunk, Way::preset, Way::startFile };
constexpr const char* wayNames[] = { "hostChunk", "preset", "startFile" };

void restoreFullList (benchmark::State& state, testsupport::StoredList list, int times, Way way)
{
    ScratchProcessor scratch;
    auto& processor = *scratch.processor;
    const auto chunk = testsupport::chunkOf (*testsupport::fullLists::withList (testsupport::everyStoredKey(), list, times));
    const auto presetFile = PresetLibrary::folder().getChildFile (juce::String ("Full") + PresetLibrary::extension);
    const auto startFile = Settings::getStartFile();
    if (way == Way::preset)
        presetFile.replaceWithData (chunk.getData(), chunk.getSize());
    if (way == Way::startFile)
    {
        startFile.getParentDirectory().createDirectory();
        startFile.replaceWithText (juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize())->toString());
    }

    for (auto _ : state)
    {
        if (way == Way::hostChunk)
            processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        else if (way == Way::preset)
        {
            if (const auto tree = PresetLibrary::loadStateTree (presetFile))
                processor.restoreFromState (*tree);
        }
        else
            Settings::loadStartupDefaults (processor.apvts);
    }
    state.counters["bytes"] = way == Way::startFile ? (double) startFile.getSize() : (double) chunk.getSize();
}

const bool fullListRowsRegistered = []
{
    for (const auto list : testsupport::fullLists::everyList)
        for (const int times : { 1, 10 })
            for (const auto way : everyWay)
            {
                const auto name = juce::String ("restoreFullList/") + testsupport::fullLists::nameOf (list) + "/x"
                                  + juce::String (times) + "/" + wayNames[(int) way];
                benchmark::RegisterBenchmark (name.toRawUTF8(), restoreFullList, list, times, way)->Unit (benchmark::kMillisecond);
            }
    return true;
}();

} // namespace
