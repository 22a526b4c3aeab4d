/*
 * Draws rack controls into images and compares chosen pixels with the colours the controls
 * declare. Each test puts one control into a known state through its own calls, renders it, then
 * samples points worked out from its size and layout. A pixel that must equal the cell colour with
 * tolerance 0 shows that the control left it unpainted. The scope and the piano roll need state
 * built up first: a filled ring and a refresh for one, a run of the sequencer for the other.
 */
#include <gtest/gtest.h>
#include "TempHome.h"
#include "controls/OscilloscopeDisplay.h"
#include "controls/SlotGrid.h"
#include "controls/SpawnDropZone.h"
#include "controls/SpawnSystem.h"
#include "controls/StepSequencer.h"
#include "processor/PluginProcessor.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

namespace RackRenderTests
{

using testsupport::describe;
using testsupport::pixelAt;
using testsupport::render;
using testsupport::sameColour;

namespace
{
const juce::Colour cell { 0xFF404050 };   // the slot cell behind the rack's controls

juce::Image renderAndSave (juce::Component& c, const juce::String& name, float eyeScale = 4.0f)
{
    return testsupport::renderAndSave (c, name, cell, eyeScale);
}

bool mostlyBlue (juce::Colour c) { return c.getBlue() > c.getRed() + 60; }
bool mostlyGreen (juce::Colour c) { return c.getGreen() > c.getRed() + 60 && c.getGreen() > c.getBlue() + 30; }
} // namespace

TEST (RackRender, SpawnButtonsWithModulesSpawned)
{
    SlotGrid grid;
    SpawnSystem spawn (grid);
    spawn.setSize (40, 40);
    spawn.setHasSpawned (true);
    const auto image = renderAndSave (spawn, "spawn_buttons");

    const juce::Colour bg (SpawnSystem::buttonBg);
    EXPECT_TRUE (sameColour (pixelAt (image, { 5, 5 }), bg)) << describe (pixelAt (image, { 5, 5 }));
    EXPECT_TRUE (sameColour (pixelAt (image, { 5, 25 }), bg));
    // The row at y 20 parts the plus from the lower pair, and the column at x 20 parts the minus
    // from the arrows.
    EXPECT_TRUE (sameColour (pixelAt (image, { 0, 20 }), cell, 0));          // the gaps between the buttons
    EXPECT_TRUE (sameColour (pixelAt (image, { 20, 30 }), cell, 0)) << describe (pixelAt (image, { 20, 30 }));

    // Plus centred in the upper half, minus in the lower left, arrows in the lower right.
    EXPECT_TRUE (sameColour (pixelAt (image, { 18, 9 }), juce::Colour (SpawnSystem::plusColour))) << describe (pixelAt (image, { 18, 9 }));
    EXPECT_TRUE (sameColour (pixelAt (image, { 20, 8 }), juce::Colour (SpawnSystem::plusColour)));
    EXPECT_TRUE (sameColour (pixelAt (image, { 9, 29 }), juce::Colour (SpawnSystem::minusColour))) << describe (pixelAt (image, { 9, 29 }));
    EXPECT_TRUE (sameColour (pixelAt (image, { 9, 25 }), bg));
    EXPECT_TRUE (mostlyBlue (pixelAt (image, { 30, 30 }))) << describe (pixelAt (image, { 30, 30 }));
    EXPECT_TRUE (mostlyBlue (pixelAt (image, { 26, 30 })));
    EXPECT_TRUE (mostlyBlue (pixelAt (image, { 30, 26 })));
    EXPECT_TRUE (sameColour (pixelAt (image, { 24, 24 }), bg));
}

TEST (RackRender, DropZoneShowsItsMarkerInTheNearestGap)
{
    SpawnDropZone zone;
    zone.setSize (200, 40);
    zone.setRowGaps ({ { 0, 40, { 0, 50, 100 }, { 2, 3, 5 } } });
    // The drag is at x 58, 8 pixels from the gap at 50 and 42 from the one at 100, so the marker
    // belongs at 50. The zone is called directly, with no source component behind the drag.
    zone.itemDragEnter (juce::DragAndDropTarget::SourceDetails (juce::var ("spawn:3"), nullptr, { 58, 20 }));
    const auto image = renderAndSave (zone, "drop_zone_marker");

    const juce::Colour marker (SpawnDropZone::markerColour);
    // The checks below compare with the constant itself and would follow it if it changed; this
    // line pins the actual value.
    EXPECT_EQ (marker.getARGB(), 0xFF00E676u);
    for (const auto p : { juce::Point<int> (49, 2), juce::Point<int> (51, 37), juce::Point<int> (50, 20) })
        EXPECT_TRUE (sameColour (image.getPixelAt (p.x, p.y), marker, 0)) << p.toString();
    // One pixel beyond each edge must still be cell colour, so the marker is 3 wide, x 49 to 51,
    // and 36 tall, y 2 to 37. The last point is a gap that was not chosen.
    for (const auto p : { juce::Point<int> (48, 20), juce::Point<int> (52, 20), juce::Point<int> (50, 1),
                          juce::Point<int> (50, 38), juce::Point<int> (100, 20) })
        EXPECT_TRUE (sameColour (image.getPixelAt (p.x, p.y), cell, 0)) << p.toString();
}

TEST (RackRender, ScopeShowsATriggeredSine)
{
    TempHome home;
    ZelnProcessor processor;
    OscilloscopeDisplay scope (processor);
    scope.setSize (400, 200);

    // Before any signal: the background and the centre line only.
    auto image = render (scope);
    EXPECT_TRUE (sameColour (image.getPixelAt (200, 100), juce::Colour (OscilloscopeDisplay::centreLineColour), 0));
    EXPECT_TRUE (sameColour (image.getPixelAt (200, 60), juce::Colour (OscilloscopeDisplay::backgroundColour), 0));

    // A period is 100 samples, and the phase of 1 radian keeps the write index off the trigger
    // level: sample 700 holds 0.8 x sin(1) = 0.67. Drawn from there untriggered, the trace would
    // start about 61 pixels above the centre instead of 7.
    for (int k = 0; k < ZelnProcessor::scopeRingSize; ++k)
        processor.scopeRing[(size_t) k] = 0.8f * std::sin (juce::MathConstants<float>::twoPi * (float) k / 100.0f + 1.0f);
    processor.scopeWriteIndex = 700;
    scope.refresh();
    image = renderAndSave (scope, "scope_sine", 2.0f);

    EXPECT_EQ (OscilloscopeDisplay::backgroundColour, 0xFF0A0A18u);
    EXPECT_TRUE (sameColour (image.getPixelAt (5, 5), juce::Colour (OscilloscopeDisplay::backgroundColour), 0));

    // The trace starts at +10 % of the peak: 0.08 x 0.45 x 200 = 7.2 pixels above the centre.
    bool startsThere = false;
    // At 7.2 above y 100 the line's middle is near y 92.8; four rows allow for its thickness and
    // blending.
    for (int y = 91; y <= 94; ++y)
        startsThere = startsThere || mostlyGreen (image.getPixelAt (0, y));
    EXPECT_TRUE (startsThere);

    // Its crests reach 0.8 x 90 = 72 pixels from the centre, and no further.
    int top = 200, bottom = 0;
    // Both bounds start at the wrong end, so an image without a green pixel leaves 200 and 0 and
    // fails the checks below.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x)
            if (mostlyGreen (image.getPixelAt (x, y)))
            {
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    EXPECT_NEAR (top, 100 - 72, 2);
    EXPECT_NEAR (bottom, 100 + 72, 2);
}

TEST (RackRender, RunningPianoRollWithNotes)
{
    TempHome home;
    StepSequencer roll;
    roll.setSize (520, 260);
    roll.addNote (60, 3, 4);
    roll.addNote (64, 8, 2);
    roll.addNote (72, 2, 1);
    roll.addNote (48, 12, 3);
    roll.addNote (40, 1, 1);             // below the view: not drawn

    // Play to step 5.
    roll.prepare (44100.0);
    roll.setBPM (120.0f);
    testsupport::click (roll.getPlayButton(), { 5.0f, 5.0f });
    juce::MidiBuffer midi;
    // One call per sample: five whole steps bring the roll from step 0 to step 5, and 10 more
    // samples take it clear of the boundary.
    for (int i = 0; i < 5 * roll.getSamplesPerStep() + 10; ++i)
        roll.advance (midi, i);
    ASSERT_EQ (roll.getCurrentStep(), 5);

    const auto image = renderAndSave (roll, "piano_roll_running", 2.0f);
    const float cw = roll.cellW(), ch = roll.cellH(), gy = (float) roll.getGridArea().getY();
    // Middle of a note's row, at a step counted in cells: note 72 is row 0, so note 60 lies 12.5
    // cell heights below the grid's top, and step 4.5 is the middle of step 4.
    const auto at = [&] (int note, float step) { return juce::Point<float> (step * cw, gy + ((float) (72 - note) + 0.5f) * ch); };

    const juce::Colour noteColour (StepSequencer::noteColour), blackRow (ControlColours::rollBlackKeyRow),
        whiteRow (ControlColours::rollWhiteKeyRow), playhead (ControlColours::rollPlayhead);
    EXPECT_EQ (noteColour.getARGB(), 0xFF42A5F5u);
    EXPECT_EQ (blackRow.getARGB(), 0xFF151525u);

    EXPECT_TRUE (sameColour (pixelAt (image, at (60, 4.5f)), noteColour, 0)) << describe (pixelAt (image, at (60, 4.5f)));
    EXPECT_TRUE (sameColour (pixelAt (image, at (64, 9.5f)), noteColour, 0));
    EXPECT_TRUE (sameColour (pixelAt (image, at (72, 2.5f)), noteColour, 0));
    EXPECT_TRUE (sameColour (pixelAt (image, at (48, 13.5f)), noteColour, 0));
    EXPECT_TRUE (sameColour (pixelAt (image, at (61, 10.5f)), blackRow, 0)) << describe (pixelAt (image, at (61, 10.5f)));
    EXPECT_TRUE (sameColour (pixelAt (image, at (60, 10.5f)), whiteRow, 0));

    // The playing step is brighter, and the playhead runs down its middle.
    EXPECT_TRUE (sameColour (pixelAt (image, at (61, 5.2f)), blackRow.brighter (0.3f), 1));
    const int playheadX = (int) (5.5f * cw);
    // Rows 61 and 66 are black keys and 50 is a white one, so either row colour is accepted. None
    // of these rows holds a note.
    for (const int note : { 61, 66, 50 })
    {
        const auto p = pixelAt (image, { (float) playheadX + 0.5f, at (note, 0).y });
        EXPECT_TRUE (sameColour (p, blackRow.brighter (0.3f).overlaidWith (playhead)) || sameColour (p, whiteRow.brighter (0.3f).overlaidWith (playhead)))
            << note << ": " << describe (p);
    }
    // Note 60 spans steps 3 to 6, so it lies under the playhead. Its colour goes in without
    // brightening: the step's highlight must not tint the notes.
    EXPECT_TRUE (sameColour (pixelAt (image, { (float) playheadX + 0.5f, at (60, 0).y }), noteColour.overlaidWith (playhead)));

    // Row labels "C5" at the top and "C3" at the bottom: light text in their boxes.
    const auto hasLabel = [&] (int note)
    {
        const int top = (int) at (note, 0).y - (int) (ch / 2.0f);
        // The scan stops short of x 32. A note drawn in these columns would pass for text, as its
        // blue has a brightness of 0xF5 / 255 = 0.96, while the black-key row has 0.15.
        for (int y = top; y < top + (int) ch; ++y)
            for (int x = 2; x < 32; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                    return true;
        return false;
    };
    EXPECT_TRUE (hasLabel (72));
    EXPECT_TRUE (hasLabel (48));
}

} // namespace RackRenderTests
