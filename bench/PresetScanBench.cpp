#include <benchmark/benchmark.h>

#include "editor/PresetLibrary.h"
#include "processor/PluginProcessor.h"
#include "processor/StateRestore.h"

#include <cstdlib>
#include <vector>

namespace
{

constexpr int numPresets = 100;
constexpr size_t frozenTextBytes = 100u * 1000u * 1000u;   // both frozen channels together, as base64 text

// HOME pointed at a scratch folder while alive, so the preset folder is the scratch one.
struct ScratchHome
{
    explicit ScratchHome (const juce::File& folder)
    {
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchHome() { ::setenv ("HOME", previous.toRawUTF8(), 1); }

    juce::String previous;
};

void writeBinaryState (const juce::ValueTree& state, const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, bytes);
    file.replaceWithData (bytes.getData(), bytes.getSize());
}

// A preset folder of saved states, one of which carries a large frozen loop. The frozen
// buffers come before the preset's name, so the scan has to read past all of them.
// Written once and removed when the program ends.
struct PresetFolder
{
    PresetFolder()
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("zeln-bench-presets", "", false);
        home.createDirectory();
        ScratchHome scratch (home);
        juce::ScopedJuceInitialiser_GUI juce;
        ZelnProcessor processor;
        const auto dir = PresetLibrary::folder();

        for (int i = 0; i < numPresets; ++i)
        {
            auto state = processor.getFullState();
            if (i == 0)
            {
                const std::vector<float> frozen (frozenTextBytes / 2 * 3 / 4 / sizeof (float), 0.25f);
                state.setProperty ("freezeEnabled", 1, nullptr);
                state.setProperty ("freezeBufL", StateRestore::encodeFloats (frozen.data(), frozen.size()), nullptr);
                state.setProperty ("freezeBufR", StateRestore::encodeFloats (frozen.data(), frozen.size()), nullptr);
            }
            const auto name = "Preset " + juce::String (i).paddedLeft ('0', 3);
            state.setProperty ("presetName", name, nullptr);
            state.setProperty ("presetCategory",
                               ZelnProcessor::kPresetCategories[(size_t) (i % ZelnProcessor::numPresetCategories)], nullptr);
            writeBinaryState (state, dir.getChildFile (name + PresetLibrary::extension));
        }

        for (const auto& file : dir.findChildFiles (juce::File::findFiles, false))
            totalBytes += file.getSize();
    }

    ~PresetFolder() { home.deleteRecursively(); }

    juce::File home;
    juce::int64 totalBytes = 0;
};

const PresetFolder& presetFolder()
{
    static const PresetFolder folder;
    return folder;
}

void scanPresetFolderWithALargeState (benchmark::State& state)
{
    const auto& folder = presetFolder();
    ScratchHome scratch (folder.home);
    for (auto _ : state)
    {
        const auto entries = PresetLibrary::scan();
        benchmark::DoNotOptimize (entries.data());
        // The large preset must be listed under its stored name, past its frozen buffers.
        if (entries.size() != (size_t) numPresets || entries.front().name != "Preset 000")
        {
            state.SkipWithError ("the scan missed a preset or its stored name");
            break;
        }
    }
    state.counters["folderMB"] = (double) folder.totalBytes / 1.0e6;
}
BENCHMARK (scanPresetFolderWithALargeState)->Unit (benchmark::kMillisecond);

} // namespace
