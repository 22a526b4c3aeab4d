#include <benchmark/benchmark.h>

#include "BenchProcessor.h"
#include "editor/PluginEditor.h"
#include "editor/ThemeFile.h"
#include "processor/UserFiles.h"

namespace
{
// An open editor on a scratch HOME, its timer stopped so that only the measured call runs.
struct BenchEditor
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<ZelnProcessor> processor = makeUnpreparedBenchProcessor();
    std::unique_ptr<ZelnEditor> editor { static_cast<ZelnEditor*> (processor->createEditor()) };

    BenchEditor() { editor->stopTimer(); }
};

// What a theme file at the size limit holds, by the kind of line that fills it.
enum ThemeFill
{
    realLines,          // the lines an editor writes, over and over
    shortPolarityLines, // "P:=1": a polarity line that names no slot, the shortest that is applied
    distinctKnobKeys,   // a knob line per key, none of them twice
    oneLongLine         // a single knob line whose value runs on to the limit
};

// Exactly the accepted limit of bytes, made of lines of the given kind.
juce::MemoryBlock themeAtLimit (ZelnEditor& editor, int fill)
{
    const auto limit = (size_t) UserFiles::maxThemeFileBytes;
    juce::MemoryOutputStream out (limit);
    const auto real = editor.buildThemeText() + ThemeFile::lineEnd;
    for (int n = 0; out.getDataSize() < limit; ++n)
    {
        switch (fill)
        {
            case realLines:          out << real; break;
            case shortPolarityLines: out << "P:=1\n"; break;
            case distinctKnobKeys:   out << "K:k" << juce::String (n) << "=-1\n"; break;
            default:                 out << "K:pitch=-12409355" << juce::String::repeatedString ("0", (int) limit); break;
        }
    }
    return juce::MemoryBlock (out.getData(), limit);
}

void writeThemeFile (const juce::MemoryBlock& bytes)
{
    const auto file = ThemeFile::getThemeFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
}
} // namespace

// One rewrite of the colour theme file: every colour change of a colour pop-up runs it,
// including each movement of its selector.
static void BM_SaveColoursToDisk (benchmark::State& state)
{
    BenchEditor bench;
    auto& editor = *bench.editor;
    for (int slot = 0; slot < ZelnEditor::numMagnets; ++slot)
        editor.slotButtons[(size_t) slot].useCustomPolarity = true;

    for (auto _ : state)
        editor.saveColoursToDisk();
}
BENCHMARK (BM_SaveColoursToDisk)->Unit (benchmark::kMicrosecond);

// The theme read as the editor reads it when it opens, after each preset load and after a
// palette load, from a file as large as the reader accepts. Goal: under 100 ms for every fill.
static void BM_LoadThemeAtLimit (benchmark::State& state)
{
    BenchEditor bench;
    auto& editor = *bench.editor;
    writeThemeFile (themeAtLimit (editor, (int) state.range (0)));

    for (auto _ : state)
        editor.loadColoursFromDisk();
    state.SetBytesProcessed ((int64_t) state.iterations() * UserFiles::maxThemeFileBytes);
}
BENCHMARK (BM_LoadThemeAtLimit)->DenseRange (realLines, oneLongLine)->Unit (benchmark::kMillisecond);

// A colour change while the theme file is as large as the reader accepts: the save reads the
// file, puts the change in and shows what the file holds.
static void BM_SaveColoursOverThemeAtLimit (benchmark::State& state)
{
    BenchEditor bench;
    auto& editor = *bench.editor;
    const auto bytes = themeAtLimit (editor, (int) state.range (0));
    bool flip = false;

    for (auto _ : state)
    {
        state.PauseTiming();
        writeThemeFile (bytes);
        editor.loadColoursFromDisk();
        flip = ! flip;
        editor.pitchKnob.knob.stripColour = juce::Colour (flip ? 0xFF112233 : 0xFF332211);
        state.ResumeTiming();
        editor.saveColoursToDisk();
    }
}
BENCHMARK (BM_SaveColoursOverThemeAtLimit)->DenseRange (realLines, oneLongLine)->Unit (benchmark::kMillisecond);
