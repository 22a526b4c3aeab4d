#include "EditorFixture.h"
#include "editor/EditorLayout.h"
#include "editor/RackState.h"
#include "processor/ParamCache.h"
#include "support/ChordRender.h"
#include "support/MouseEvents.h"
#include "support/Render.h"
#include "editor/modules/DelayModule.h"
#include "editor/modules/ReverbModule.h"

namespace ReadmeScreenshotTests
{

// The picture of the README's tour: the editor at its default size with a small patch made
// the way a player makes it (magnets placed on the waveform screen, modules taken from the
// "+" menu, an LFO dragged onto a knob) while a chord plays. The render is the picture; the
// checks make sure that it shows what the tour says it shows.

using testsupport::colourDistance;
using testsupport::describe;

namespace
{
constexpr juce::uint32 screenBackground = 0xFF0A0A1E;
constexpr int chordBlocks = 90;
constexpr int ticksEvery = 6;              // about the editor's 30 Hz at 48 kHz in 256-sample blocks
constexpr int restMoves = 12;              // still drag events that let the pointer rest: no flick
constexpr float audiblePeak = 0.03f;       // about -30 dBFS
constexpr float minusGrowth = 1.6f;        // the minus magnet's radius after its edge is dragged

// The rack's modules, in the order they are chosen from the "+" menu.
constexpr char rackModules[] { ModuleCode::lfo, ModuleCode::delay, ModuleCode::reverb };

// The trace's green, also where its smoothed edge blends into the background or a field.
bool isTraceGreen (juce::Colour c)
{
    return c.getGreen() > c.getRed() + 60 && c.getGreen() > c.getBlue() + 15;
}

// A press, a drag in steps and a rest before the release, as a hand places a magnet.
void dragAndRest (juce::Component& c, juce::Point<float> from, juce::Point<float> to)
{
    testsupport::MouseGesture gesture (c, from);
    constexpr int steps = 8;
    for (int s = 1; s <= steps; ++s)
        gesture.dragTo (from + (to - from) * ((float) s / (float) steps));
    for (int s = 0; s < restMoves; ++s)
        gesture.dragTo (to);
    gesture.release();
}
} // namespace

class ReadmeScreenshot : public EditorFixture
{
protected:
    void runBlock()
    {
        juce::AudioBuffer<float> buffer (2, testsupport::chordBlock);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    juce::Point<float> onScreen (float fx, float fy) { return editor->waveformScreen.plotArea().fromFraction ({ fx, fy }); }

    // Where a magnet's nucleus is drawn, in the editor's pixels.
    juce::Point<int> nucleusInEditor (int magnet)
    {
        auto& screen = editor->waveformScreen;
        return editor->getLocalPoint (&screen, screen.magnetToScreen (magnet)).roundToInt();
    }

    juce::Rectangle<int> moduleArea (char code, int instance)
    {
        juce::Rectangle<int> area;
        for (const auto& part : editor->getModuleParts (code, instance))
        {
            EXPECT_TRUE (part.component->isVisible()) << code;
            const auto b = editor->getLocalArea (part.component->getParentComponent(), part.component->getBounds());
            area = area.isEmpty() ? b : area.getUnion (b);
        }
        return area;
    }

    std::vector<float> playChord()
    {
        testsupport::Chord chord;
        chord.notes = { 48, 55, 60 };
        chord.onBlock = 1;
        chord.offBlock = chordBlocks + 1;   // still held when the picture is taken
        chord.numBlocks = chordBlocks;
        return testsupport::renderChord (*processor, chord, [this] (int block)
        {
            if (block % ticksEvery == 0)
            {
                editor->timerCallback();
                editor->waveformScreen.timerCallback();
            }
        });
    }
};

TEST_F (ReadmeScreenshot, TheTourPatchShowsItsMagnetsModulesAndModulationWhileItSounds)
{
    testsupport::prepareForChord (*processor);
    auto& e = openAndTick();
    ASSERT_EQ (e.getWidth(), EditorLayout::defaultWidth);
    ASSERT_EQ (e.getHeight(), EditorLayout::defaultHeight);
    auto& screen = e.waveformScreen;
    runBlock();
    ASSERT_TRUE (processor->magnets[0].exists.load()) << "a fresh instance has one magnet";

    // The fresh instance's magnet dragged up, a plus magnet made with a click and a minus
    // magnet with a right-click; a block lets the records take them.
    dragAndRest (screen, screen.magnetToScreen (0), onScreen (0.5f, 0.3f));
    testsupport::click (screen, onScreen (0.22f, 0.22f));
    testsupport::click (screen, onScreen (0.78f, 0.74f), testsupport::rightButton);
    runBlock();
    // The minus magnet made larger by its edge, and a sine under the magnets.
    const auto minus = screen.magnetToScreen (2);
    const float ring = processor->magnets[2].radius.load() * screen.plotArea().width;
    dragAndRest (screen, minus + juce::Point<float> (ring, 0.0f), minus + juce::Point<float> (minusGrowth * ring, 0.0f));
    e.oscShapeSelector.applyMenuResult (WaveformSelector::sine);

    // Three modules from the "+" menu, and LFO 3 dragged onto the filter's Cutoff knob.
    for (char code : rackModules)
        e.handleSpawnMenuResult (ModuleCatalogue::find (code)->menuId);
    auto& lfo3 = e.lfoStrip (3);
    lfo3.speedKnob.setValue (0.7, true);
    lfo3.depthKnob.setValue (0.9, true);
    lfo3.display.onClick();
    const int lfo3Source = processor->router.assignSource;
    ASSERT_GE (lfo3Source, 0) << "clicking the LFO's preview arms it";
    auto& cutoff = e.filterCutoffKnob;
    testsupport::MouseGesture (cutoff, cutoff.getLocalBounds().toFloat().getCentre()).dragVerticallyTo (50.0f).release();
    e.modules.get<ReverbModule>().dryWet.setValue (0.4, true);
    e.modules.get<DelayModule>().mix.setValue (0.3, true);

    const auto sound = playChord();
    const auto picture = testsupport::render (e);
    testsupport::writePng (picture, "readme_editor");

    ASSERT_EQ (e.rack.order.count, (int) std::size (rackModules));
    const int rackTop = e.getLocalArea (&e.grid, e.grid.getSlotBounds (0, EditorLayout::firstRackRow, 1)).getY();
    std::vector<juce::Rectangle<int>> areas;
    for (size_t i = 0; i < std::size (rackModules); ++i)
    {
        const char code = rackModules[i];
        EXPECT_EQ (e.rack.order.codes[i], code);
        const auto area = moduleArea (code, e.rack.order.indices[i]);
        EXPECT_GE (area.getY(), rackTop) << code << " stands in the rack";
        EXPECT_TRUE (e.getLocalBounds().contains (area)) << code << " " << area.toString();
        for (const auto& other : areas)
            EXPECT_FALSE (area.intersects (other)) << code;
        areas.push_back (area);
    }

    const int cutoffSlot = ParamCache::slotForId ("filterCutoff");
    ASSERT_EQ (processor->router.getMappingCount (cutoffSlot), 1);
    const auto mapping = processor->router.getMappings (cutoffSlot)->get (0);
    EXPECT_EQ (mapping.source, lfo3Source);
    EXPECT_LT (mapping.amount, 0.0f) << "dragged downwards";
    EXPECT_EQ (processor->router.assignSource, -1) << "the assignment ends the assign mode";
    EXPECT_FALSE (lfo3.display.blinking);

    for (int m : { 0, 1, 2 })
    {
        EXPECT_TRUE (processor->magnets[(size_t) m].exists.load()) << m;
        EXPECT_TRUE (e.slotButtons[(size_t) m].occupied) << m;
        const auto at = nucleusInEditor (m);
        EXPECT_GT (colourDistance (picture.getPixelAt (at.x, at.y), juce::Colour (screenBackground)), 40)
            << "magnet " << m << " at " << at.toString() << ": " << describe (picture.getPixelAt (at.x, at.y));
    }
    EXPECT_LT (processor->magnets[0].y.load(), 0.35f) << "dragged up, and it stayed: no flick";
    EXPECT_EQ (processor->magnets[1].polarity.load(), 0.0f) << "a click makes a plus magnet";
    EXPECT_EQ (processor->magnets[2].polarity.load(), 1.0f) << "a right-click makes a minus magnet";
    EXPECT_NEAR (processor->magnets[2].radius.load(), minusGrowth * WaveformScreen::newMagnetRadius, 0.01f)
        << "its edge dragged outwards";
    EXPECT_FALSE (processor->magnets[3].exists.load());

    // The live waveform is drawn across the screen, and the chord is heard.
    ASSERT_GE (screen.mainTrace.count, 2);
    const auto screenArea = e.getLocalArea (screen.getParentComponent(), screen.getBounds());
    int traceColumns = 0;
    for (int x = screenArea.getX() + 4; x < screenArea.getRight() - 4; ++x)
        for (int y = screenArea.getY() + 2; y < screenArea.getBottom() - 2; ++y)
            if (isTraceGreen (picture.getPixelAt (x, y)))
            {
                ++traceColumns;
                break;
            }
    EXPECT_GT (traceColumns, screenArea.getWidth() * 9 / 10);
    EXPECT_GT (testsupport::peakOf (sound, sound.size() / 2), audiblePeak);
}

} // namespace ReadmeScreenshotTests
