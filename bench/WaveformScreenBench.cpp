/*
 * Measures the cost of drawing by calling paint directly on an in-memory image, with no window
 * involved. The screen holds pointers to the processor's magnets, parameters and view values, so
 * the processor is declared first and outlives it. Magnets, traces and zoom are set once, before
 * the timed loop.
 */
#include <benchmark/benchmark.h>

#include "editor/WaveformScreen.h"
#include "engine/MagnetData.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <memory>

// One paint of the waveform screen at 1200 x 600 with eight magnets, zoom X and zoom Y on:
// the drawing runs 30 times a second on the message thread.
static void BM_WaveformScreenPaint (benchmark::State& state)
{
    // Static, because the library may call this function several times: JUCE then stays
    // initialised between the calls.
    static juce::ScopedJuceInitialiser_GUI gui;
    auto processor = std::make_unique<ZelnProcessor>();
    WaveformScreen screen (processor->displayBuffers[0], processor->displayBuffers[1]);
    screen.stopTimer();
    screen.setBounds (0, 0, 1200, 600);

    screen.apvts = &processor->apvts;
    screen.viewSources.zoomY = &processor->viewZoomY;
    screen.viewSources.zoomX = &processor->viewState[3];
    screen.magnets = processor->magnets.data();
    screen.magnetCount = ZelnProcessor::numMagnets;
    processor->viewZoomY = 0.5f;
    processor->viewState[3] = 0.3f;
    // The setter expects a normalised value, so 0.5 in the parameter's own range is converted
    // first.
    if (auto* zoomY = processor->apvts.getParameter ("zoomY"))
        zoomY->setValueNotifyingHost (zoomY->convertTo0to1 (0.5f));

    for (int m = 0; m < ZelnProcessor::numMagnets; ++m)
    {
        auto& record = processor->magnets[(size_t) m];
        record.exists = true;
        // Centres the magnets in equal columns: with eight, x runs from 0.0625 to 0.9375.
        record.x = (m + 0.5f) / ZelnProcessor::numMagnets;
        record.y = 0.2f + 0.08f * (float) m;
        record.radius = 0.05f + 0.01f * (float) m;
        record.polarity = (float) m / (ZelnProcessor::numMagnets - 1);
    }

    for (auto* trace : { &screen.mainTrace, &screen.secondTrace })
    {
        trace->count = WaveformScreen::traceCapacity;
        for (int i = 0; i < trace->count; ++i)
            trace->samples[(size_t) i] = 0.9f * std::sin (juce::MathConstants<float>::twoPi * (float) i / (float) trace->count);
    }

    juce::Image image (juce::Image::ARGB, 1200, 600, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        screen.paint (g);
        // Makes the compiler assume memory is read here, so pending pixel writes are carried out.
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_WaveformScreenPaint)->Unit (benchmark::kMicrosecond);
