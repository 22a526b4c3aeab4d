/*
 * Renders each patch through a fresh processor, block by block with no audio device, and checks
 * the result against samples kept in a file under the patch's name. The helpers set parameters
 * through the host-facing interface; render() applies them, plays the notes and flattens the
 * thinned audio and one display frame into a single list of floats. The test either writes these
 * lists to the file or reads them back and compares them value by value. Changing the strides, the
 * render length or a patch's name or settings therefore puts the kept file out of step until it is
 * rewritten.
 */
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "TempHome.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace RenderReferenceTests
{

// Renders of a set of patches compared with renders kept from an earlier build, so
// that work on speed cannot change the sound or the display frames unnoticed.
// Set ZELN_WRITE_RENDER_REFERENCES=1 to rewrite the kept renders from this build.
namespace
{
constexpr double rate = 48000.0;
// The render loop copies whole blocks into a buffer of this length, so each patch's block size
// must divide 8192, as 256, 64 and 32 do.
constexpr int renderLength = 8192;
constexpr int releaseAt = 6000;
constexpr int stride = 29;          // prime, so the kept samples walk through every phase of the cycle
constexpr int frameStride = 7;
// Relative to the peak of the kept render: -100 dB allows a deviation of one part in 100000.
constexpr float maxDifferenceDb = -100.0f;

const juce::File referenceFile = juce::File (ZELN_TEST_DATA_DIR).getChildFile ("render_references.bin");

// Takes the value in the parameter's own range and normalises it for the host call. A failed
// ASSERT returns from this helper only, so an unknown id marks the test as failed while the caller
// carries on.
void setParam (ZelnProcessor& p, const juce::String& id, float raw)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (raw));
}

// Two id patterns are in use: mag (3, "exists") gives "mag3_exists", while magShaping ("magForce",
// 3) gives "magForce3".
juce::String mag (int m, const char* field) { return "mag" + juce::String (m) + "_" + field; }
juce::String magShaping (const char* field, int m) { return juce::String (field) + juce::String (m); }

struct Patch
{
    const char* name;
    int shape;
    int magnets;
    int block;
    std::vector<int> notes;
    std::function<void (ZelnProcessor&)> setUp;
};

// Writes all eight slots, switching off those from count upwards, so the result doesn't depend on
// the default magnets. The x positions are the centres of eight equal columns, 0.0625 to 0.9375,
// and y rises from 0.2 to 0.69.
void spreadMagnets (ZelnProcessor& p, int count)
{
    for (int m = 0; m < 8; ++m)
    {
        setParam (p, mag (m, "exists"), m < count ? 1.0f : 0.0f);
        p.magnets[(size_t) m].x = (m + 0.5f) / 8.0f;
        p.magnets[(size_t) m].y = 0.2f + 0.07f * (float) m;
    }
}

// Gives consecutive types to the eight magnets, wrapping after 11: first = 8 yields 8, 9, 10, 11,
// 0, 1, 2, 3.
void fxTypes (ZelnProcessor& p, int first)
{
    for (int m = 0; m < 8; ++m)
        setParam (p, mag (m, "distortType"), (float) ((first + m) % 12));
}

// Used with blocks of 256 and of 32 samples, that is 32 and 256 processBlock calls. Each has its
// own kept render; the two are not compared with each other.
void fullChain (ZelnProcessor& p)
{
    setParam (p, "filterCutoff", 0.6f);
    setParam (p, "filterReso", 0.4f);
    setParam (p, "decay2", 0.5f);
    setParam (p, "sustain2", 0.3f);
    setParam (p, "pfCutoff", 0.4f);
    setParam (p, "pfReso", 0.3f);
    setParam (p, "pfCurvature", 0.3f);
    setParam (p, "chorusEnabled", 1.0f);
    setParam (p, "chorusAmt", 0.5f);
    setParam (p, "tanhCompEnabled", 1.0f);
    setParam (p, "delayEnabled", 1.0f);
    setParam (p, "delayMix", 0.3f);
    setParam (p, "delayMs", -400.0f);
    setParam (p, "reverbEnabled", 1.0f);
    setParam (p, "reverbMix", 0.3f);
}

void echoesAndMirror (ZelnProcessor& p)
{
    for (int m = 0; m < 8; ++m)
    {
        setParam (p, magShaping ("magDelay", m), 0.05f + 0.02f * (float) m);
        setParam (p, magShaping ("magFeedback", m), m % 2 == 0 ? 0.6f : -0.5f);
        setParam (p, magShaping ("magPhase", m), m % 3 == 0 ? 0.7f : -0.4f);
    }
}

// For patches with no extra settings: render() calls setUp unconditionally, and an empty
// std::function would throw.
void nothing (ZelnProcessor&) {}

const std::vector<int> chord { 48, 55, 60, 64 };

// Names must be unique because they are the keys of the kept renders; with a duplicate, the later
// record would replace the earlier one on reading.
std::vector<Patch> patches()
{
    std::vector<Patch> list {
        { "sine 1 magnet", 1, 1, 256, chord, nothing },
        { "triangle 1 magnet", 2, 1, 256, chord, nothing },
        { "saw 1 magnet", 3, 1, 256, chord, nothing },
        { "square 1 magnet", 4, 1, 256, chord, nothing },
        { "pulse 1 magnet", 5, 1, 256, chord, nothing },
        { "saw no magnet", 3, 0, 256, chord, nothing },
        { "saw 8 magnets fx 0-7", 3, 8, 256, chord, [] (ZelnProcessor& p) { fxTypes (p, 0); } },
        { "saw 8 magnets fx 8-3", 3, 8, 256, chord, [] (ZelnProcessor& p) { fxTypes (p, 8); } },
        { "sine 8 magnets fx 4-11", 1, 8, 256, chord, [] (ZelnProcessor& p) { fxTypes (p, 4); } },
        { "saw 8 magnets shaped", 3, 8, 256, chord,
          [] (ZelnProcessor& p)
          {
              // The ramps cross zero, so both signs are covered: magForce runs from 1.5 down to
              // -1.3 and magSize from -0.8 up to 0.6. Unfold goes to magnets 1, 4 and 7, bend to 2
              // and 5, and the rest get neither.
              for (int m = 0; m < 8; ++m)
              {
                  setParam (p, magShaping ("magForce", m), 1.5f - 0.4f * (float) m);
                  setParam (p, magShaping ("magSize", m), -0.8f + 0.2f * (float) m);
                  setParam (p, magShaping ("magShape", m), m % 2 == 0 ? 0.5f : -0.5f);
                  setParam (p, magShaping ("magResolution", m), 0.1f * (float) m);
                  setParam (p, magShaping ("magPolarity", m), -1.0f + 0.25f * (float) m);
                  setParam (p, magShaping ("magUnfold", m), m % 3 == 1 ? 0.6f : 0.0f);
                  setParam (p, magShaping ("magBend", m), m % 3 == 2 ? -0.6f : 0.0f);
                  setParam (p, magShaping ("magFx", m), 0.5f);
              }
              fxTypes (p, 3);
          } },
        { "saw 8 magnets echoes and mirror", 3, 8, 256, chord,
          [] (ZelnProcessor& p) { echoesAndMirror (p); fxTypes (p, 0); } },
        { "saw 8 magnets absolute", 3, 8, 256, chord,
          [] (ZelnProcessor& p) { setParam (p, "magAbsolute", 0.7f); setParam (p, "magMacroForce", 0.4f); } },
        { "saw 8 magnets stereo groups", 3, 8, 256, chord,
          [] (ZelnProcessor& p)
          {
              // Clusters cycle through -1, 0 and 1.
              for (int m = 0; m < 8; ++m)
                  setParam (p, mag (m, "cluster"), (float) (m % 3) - 1.0f);
          } },
        { "saw 8 magnets octave groups", 3, 8, 256, chord,
          [] (ZelnProcessor& p)
          {
              setParam (p, "octaveMode12", 1.0f);
              setParam (p, "pan12", 1.0f);
              setParam (p, "oct2Up", 1.0f);
              for (int m = 0; m < 8; ++m)
                  setParam (p, mag (m, "cluster"), (float) (m % 2));
          } },
        { "saw 8 magnets motion", 3, 8, 256, chord,
          [] (ZelnProcessor& p)
          {
              // Magnet 4 has zero speed in x and magnet 3 in y, so each magnet still moves along
              // at least one axis.
              for (int m = 0; m < 8; ++m)
              {
                  setParam (p, magShaping ("magSpeed", m), 0.2f * (float) (m - 4));
                  setParam (p, magShaping ("magSpeedY", m), 0.1f * (float) (3 - m));
                  setParam (p, mag (m, "speedDU"), 1.0f);
              }
          } },
        { "saw 8 magnets modulated", 3, 8, 256, chord,
          [] (ZelnProcessor& p)
          {
              setParam (p, "lfo1Speed", 0.8f);
              setParam (p, "lfo1Depth", 1.0f);
              p.router.addMapping (2, ParamCache::slotForId ("filterCutoff"), -0.4f);
              p.router.addMapping (2, ParamCache::slotForId ("magForce2"), 0.8f);
              p.router.addMapping (2, ParamCache::slotForId ("magSize5"), 0.5f);
              p.router.addMapping (2, ParamCache::slotForId ("magForce"), 0.3f);
          } },
        { "saw 1 magnet unison and layers", 3, 1, 256, chord,
          [] (ZelnProcessor& p)
          {
              setParam (p, "unisonVoices", 3.0f);
              setParam (p, "pan12", 1.0f);
              setParam (p, "oct2Up", 1.0f);
              setParam (p, "subMix", 0.5f);
          } },
        { "saw 8 magnets full chain", 3, 8, 256, chord, fullChain },
        { "saw 8 magnets full chain, 32-sample blocks", 3, 8, 32, chord, fullChain },
        { "saw 8 magnets echoes, 64-sample blocks", 3, 8, 64, chord,
          [] (ZelnProcessor& p) { echoesAndMirror (p); fxTypes (p, 5); } },
    };
    // Notes 30 to 93, all started at sample 0.
    std::vector<int> many;
    for (int n = 0; n < 64; ++n)
        many.push_back (30 + n);
    list.push_back ({ "saw 8 magnets 64 notes", 3, 8, 256, many, nothing });
    return list;
}

// Both output channels, then display frame 0, thinned out.
std::vector<float> render (const Patch& patch)
{
    ZelnProcessor p;
    setParam (p, "oscShape", (float) patch.shape);
    spreadMagnets (p, patch.magnets);
    // Runs after the shape and magnets are set, so a patch can override them, and before
    // prepareToPlay, so preparation already sees the patch's settings.
    patch.setUp (p);
    p.setRateAndBufferSizeDetails (rate, patch.block);
    p.prepareToPlay (rate, patch.block);

    juce::AudioBuffer<float> buffer (2, patch.block);
    juce::AudioBuffer<float> out (2, renderLength);
    juce::MidiBuffer midi;
    for (int start = 0; start < renderLength; start += patch.block)
    {
        midi.clear();
        if (start == 0)
            for (auto note : patch.notes)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        // The event offset counts from the start of its block: with 256-sample blocks, sample 6000
        // falls in the block starting at 5888, at offset 112. Only the first note is released; the
        // others are held to the end.
        if (releaseAt >= start && releaseAt < start + patch.block)
            midi.addEvent (juce::MidiMessage::noteOff (1, patch.notes.front()), releaseAt - start);
        // Requested just before the last block, so the frame popped below comes from the end of
        // the render.
        if (start + patch.block >= renderLength)
            p.displayFrameRequest = true;
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, buffer, ch, 0, patch.block);
    }

    std::vector<float> kept;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < renderLength; i += stride)
            kept.push_back (out.getSample (ch, i));
    std::vector<float> frame (DisplayBuffer::capacity, 0.0f);
    const int n = p.displayBuffers[0].popBuffer (frame.data(), (int) frame.size());
    // Steps over the n values actually popped, so a frame of another length changes the list's
    // size and fails the size check in the test.
    for (int i = 0; i < n; i += frameStride)
        kept.push_back (frame[(size_t) i]);
    return kept;
}

// Each record is a name, a count and that many floats, in the order the test writes them. A
// missing file gives an empty map, which the test reports as a missing kept render.
std::map<juce::String, std::vector<float>> readReferences()
{
    std::map<juce::String, std::vector<float>> references;
    juce::FileInputStream in (referenceFile);
    if (! in.openedOk())
        return references;
    while (! in.isExhausted())
    {
        const auto name = in.readString();
        const int count = in.readInt();
        // Keeps a damaged count from causing a huge allocation; the limit is 1048576 floats, and
        // records read before it are kept.
        if (count < 0 || count > 1 << 20)
            break;
        std::vector<float> samples ((size_t) count);
        for (auto& s : samples)
            s = in.readFloat();
        references[name] = std::move (samples);
    }
    return references;
}
} // namespace

TEST (RenderReference, MatchesKeptRenders)
{
    TempHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    // Only the variable's presence matters, not its value. In this mode nothing is compared.
    if (std::getenv ("ZELN_WRITE_RENDER_REFERENCES") != nullptr)
    {
        // A JUCE FileOutputStream appends to an existing file, so the old renders must go first.
        referenceFile.deleteFile();
        juce::FileOutputStream out (referenceFile);
        ASSERT_TRUE (out.openedOk());
        for (const auto& patch : patches())
        {
            const auto samples = render (patch);
            out.writeString (patch.name);
            out.writeInt ((int) samples.size());
            for (auto s : samples)
                out.writeFloat (s);
        }
        return;
    }

    const auto references = readReferences();
    for (const auto& patch : patches())
    {
        SCOPED_TRACE (patch.name);
        const auto it = references.find (patch.name);
        ASSERT_NE (it, references.end()) << "no kept render";
        const auto& expected = it->second;
        const auto actual = render (patch);
        ASSERT_EQ (actual.size(), expected.size());

        float peak = 0.0f, worst = 0.0f;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            // Needed because std::max (worst, NaN) returns worst, so a NaN would otherwise slip
            // through the comparison.
            ASSERT_TRUE (std::isfinite (actual[i]));
            peak = std::max (peak, std::abs (expected[i]));
            worst = std::max (worst, std::abs (actual[i] - expected[i]));
        }
        ASSERT_GT (peak, 0.001f) << "a silent render proves nothing";
        // Peak and worst span audio and display values together. With a peak of 0.5 and a worst
        // difference of 0.000002 the ratio is 0.000004, about -108 dB, which passes.
        const float differenceDb = worst > 0.0f ? juce::Decibels::gainToDecibels (worst / peak, -400.0f) : -400.0f;
        EXPECT_LE (differenceDb, maxDifferenceDb);
        if (worst > 0.0f)
            std::printf ("%s: largest difference %.1f dB\n", patch.name, differenceDb);
    }
}

} // namespace RenderReferenceTests
