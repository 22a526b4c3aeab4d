/*
 * Renders knobs, the info panel and the group colour panel into images and compares single pixels
 * with the colours expected there. The sample points come mostly from the components' own
 * geometry, and the knobs are drawn over a known cell colour so that thin, anti-aliased rings can
 * be judged by how much they cover. Images are also written out as files, the enlarged ones for
 * viewing alone.
 */
#include <gtest/gtest.h>
#include "controls/ColourPicker.h"
#include "controls/ControlColours.h"
#include "controls/KnobController.h"
#include "processor/ModulationRouter.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

namespace ControlRenderTests
{

using testsupport::describe;
using testsupport::pixelAt;
using testsupport::render;
using testsupport::sameColour;
using testsupport::writePng;

namespace
{
constexpr int slot = 5;
constexpr int lfo1 = 2, env2 = 1;
const juce::Colour lfoColour { 0xFFFF9800 }, envColour { 0xFF00B0FF };
const juce::Colour liveGreen { ControlColours::accentGreen };
const juce::Colour cell { 0xFF404050 };   // a slot cell behind the knobs, apart from the track colour

// Here p runs from 0 at the start of the sweep to 1 at its end, and the offset counts pixels
// outwards from the value arc: 0 is on the arc, 3.5 on the first outer ring and 5.5 on the second.
juce::Point<float> onSweep (const MiniKnob& face, float p, float radiusOffset = 0.0f)
{
    const auto k = face.geometry();
    return k.pointAt (KnobGeometry::angleFor (p), k.radius + radiusOffset);
}

// How much of a colour covers a pixel over the cell behind, or -1 when the pixel is
// not a mix of the two.
float coverage (juce::Colour pixel, juce::Colour c)
{
    // Each pair holds how far the pixel and the full colour lie from the cell in one channel. In a
    // true mix the two have the same ratio in all three channels, and that ratio is the coverage.
    const int channels[3][2] = { { pixel.getRed() - cell.getRed(), c.getRed() - cell.getRed() },
                                 { pixel.getGreen() - cell.getGreen(), c.getGreen() - cell.getGreen() },
                                 { pixel.getBlue() - cell.getBlue(), c.getBlue() - cell.getBlue() } };
    // The channel with the widest difference gives the ratio with the least rounding error and
    // avoids dividing by zero, as long as the colour differs from the cell. For the LFO's orange
    // the differences are 191, 88 and -80, so red is used.
    int widest = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs (channels[i][1]) > std::abs (channels[widest][1]))
            widest = i;
    const auto alpha = (float) channels[widest][0] / (float) channels[widest][1];
    // Six levels allow for rounding. A bare cell pixel passes with a coverage of 0, so -1 is left
    // for pixels holding some other colour.
    for (const auto& ch : channels)
        if (std::abs ((float) ch[0] - alpha * (float) ch[1]) > 6.0f)
            return -1.0f;
    return alpha;
}

// The most a colour covers the pixels within a pixel of a ring, along the radius at p:
// a thin ring is anti-aliased, so it shows best where it covers most.
float ringCoverage (const juce::Image& image, const MiniKnob& face, float p, float radiusOffset, juce::Colour c)
{
    // Starting at -1 keeps "no mix found" as the result when no sample matches, and that also
    // counts as uncovered in the upper-limit checks. Quarter steps are exact in floating point, so
    // the loop takes nine samples, both ends included.
    float best = -1.0f;
    for (float d = -1.0f; d <= 1.0f; d += 0.25f)
        best = std::max (best, coverage (pixelAt (image, onSweep (face, p, radiusOffset + d)), c));
    return best;
}

// A knob at 0.3 with an LFO and an envelope mapped and a live value of 0.55.
struct MappedKnob
{
    MappedKnob (int width, int height)
    {
        router.setSourceColour (lfo1, lfoColour);
        router.setSourceColour (env2, envColour);
        // The LFO's amount reaches to both sides of the value and the envelope's to one side, so
        // from 0.3 they span 0.15 to 0.45 and 0.3 to 0.7.
        router.addMapping (lfo1, slot, 0.15f);
        router.addMapping (env2, slot, 0.4f);
        knob.assign.router = &router;
        knob.assign.targetSlot = slot;
        knob.setSize (width, height);
        knob.setValue (0.3, false);
        knob.knob.liveValue = 0.55f;
    }

    // Declared before the knob, which keeps a pointer to it: members go in reverse order, so the
    // router outlives the knob.
    ModulationRouter router;
    KnobController knob { "Cutoff" };
};
} // namespace

TEST (ControlRender, ValueArcCoversItsSweepFromTheRightStart)
{
    MiniKnob face ("Cutoff");
    face.setSize (40, 54);
    const auto k = face.geometry();
    EXPECT_FLOAT_EQ (k.radius, 14.0f);
    EXPECT_NEAR (k.centreZoneRadius, 6.58f, 1.0e-4f);
    // The second ring lies 5.5 outside the arc, at 19.5 of the 20 pixels in half the width, so
    // there is no room for a third one 2 pixels further out.
    EXPECT_TRUE (MiniKnob::ringFits (k, 2));
    EXPECT_FALSE (MiniKnob::ringFits (k, 3));

    struct Case { bool bipolar; float value, p; bool tinted; };
    // A plain arc starts at 0 and a bipolar one in the middle, at 0.5. At 0.75 the bipolar arc
    // therefore covers 0.625 but not 0.4, at 0.25 it covers 0.4, and at 0.5 it has no length.
    for (const auto& c : { Case { false, 1.0f, 0.25f, true }, Case { false, 0.0f, 0.25f, false },
                           Case { true, 0.75f, 0.625f, true }, Case { true, 0.75f, 0.4f, false },
                           Case { true, 0.25f, 0.4f, true }, Case { true, 0.5f, 0.45f, false },
                           Case { false, 0.5f, 0.75f, false } })
    {
        face.bipolar = c.bipolar;
        face.setDisplayValue (c.value);
        const auto pixel = pixelAt (render (face, 1.0f, cell), onSweep (face, c.p));
        // The arc brightens by 0.3 times its value: 0.3 at full, 0.225 at 0.75.
        const auto expected = c.tinted ? face.stripColour.brighter (0.3f * c.value) : MiniKnob::editorBgColour;
        EXPECT_TRUE (sameColour (pixel, expected, 4))
            << (c.bipolar ? "bipolar " : "") << c.value << " at " << c.p << ": " << describe (pixel);
    }
}

TEST (ControlRender, LiveValueDotWrapsOrClamps)
{
    MiniKnob face ("Cutoff");
    face.setSize (40, 54);
    face.setDisplayValue (0.2f);
    // One value tells the two modes apart: -0.5 wraps round to 0.5, the top of the knob, and
    // clamps to 0, the start of the sweep.
    face.liveValue = -0.5f;
    const auto k = face.geometry();

    face.liveWraps = true;
    auto image = render (face, 1.0f, cell);
    const auto top = pixelAt (image, { k.centreX, k.centreY - k.radius });
    EXPECT_TRUE (sameColour (top, liveGreen, 12)) << describe (top);
    writePng (render (face, 4.0f, cell), "knob_face_live_wrapped_x4");

    face.liveWraps = false;
    image = render (face, 1.0f, cell);
    EXPECT_TRUE (sameColour (pixelAt (image, onSweep (face, 0.0f)), liveGreen, 12));
    // Checks for a missing dot use a wide tolerance, 60 against 12, so that a faint or partly
    // covered dot is still noticed.
    EXPECT_FALSE (sameColour (pixelAt (image, { k.centreX, k.centreY - k.radius }), liveGreen, 60));

    // A live value of -1 draws no dot, although clamping it like -0.5 would have put one at the
    // start of the sweep.
    face.liveValue = -1.0f;
    image = render (face, 1.0f, cell);
    EXPECT_FALSE (sameColour (pixelAt (image, onSweep (face, 0.0f)), liveGreen, 60));
}

TEST (ControlRender, FacesWithTwoMappingsAndALiveValue)
{
    for (const auto size : { juce::Point<int> (40, 54), juce::Point<int> (80, 60) })
    {
        MappedKnob mapped (size.x, size.y);
        const auto& face = mapped.knob.knob;
        const auto name = "knob_face_" + juce::String (size.x) + "x" + juce::String (size.y);
        const auto image = render (mapped.knob, 1.0f, cell);
        writePng (image, name);
        writePng (render (mapped.knob, 4.0f, cell), name + "_x4");
        SCOPED_TRACE (name.toStdString());

        // The LFO swings 0.15..0.45 on the second outer ring, the envelope runs 0.7..0.3 on the first.
        EXPECT_GT (ringCoverage (image, face, 0.2f, 5.5f, lfoColour), 0.5f);
        // Half coverage is enough to show a thin ring, as its edges may split over neighbouring
        // pixels.
        EXPECT_GT (ringCoverage (image, face, 0.6f, 3.5f, envColour), 0.5f);
        EXPECT_LT (ringCoverage (image, face, 0.6f, 5.5f, lfoColour), 0.05f);    // the LFO's ring ends at 0.45
        EXPECT_LT (ringCoverage (image, face, 0.2f, 3.5f, envColour), 0.05f);    // the envelope's starts at 0.3

        // Value arc to 0.3, live segment on to 0.55 ending in the green dot, bare track beyond.
        EXPECT_TRUE (sameColour (pixelAt (image, onSweep (face, 0.15f)), face.stripColour.brighter (0.09f), 4));
        EXPECT_TRUE (sameColour (pixelAt (image, onSweep (face, 0.45f)), juce::Colours::white, 4));
        EXPECT_TRUE (sameColour (pixelAt (image, onSweep (face, 0.55f)), liveGreen, 12));
        EXPECT_TRUE (sameColour (pixelAt (image, onSweep (face, 0.8f)), MiniKnob::editorBgColour, 4));

        // The name strip in the knob's own colour, full width less 3 pixels each side.
        const auto stripTop = size.y - face.stripHeight;
        // Pixel centres lie at .5, so 3.5 is the strip's first column and 2.5 the last one of the
        // cell. The zero tolerance there shows that nothing spills over.
        EXPECT_TRUE (sameColour (pixelAt (image, { 3.5f, stripTop + 0.5f }), face.stripColour, 2));
        EXPECT_TRUE (sameColour (pixelAt (image, { 2.5f, stripTop + 0.5f }), cell, 0));
    }
}

TEST (ControlRender, InfoPanelInspectingAKnob)
{
    juce::Component editor;
    editor.setSize (1000, 600);
    MappedKnob mapped (40, 54);
    editor.addAndMakeVisible (mapped.knob);
    // The knob ends 30 pixels from the editor's right edge, too close for the panel to fit there,
    // so the panel opens on its left.
    mapped.knob.setTopLeftPosition (930, 100);
    InfoPanel panel;
    editor.addChildComponent (panel);
    const juce::String help ("Where the filter starts to cut. Drag a bar or click a number to edit it.");

    panel.showForKnob ("Cutoff", help, &mapped.knob, &mapped.knob);
    EXPECT_EQ (panel.getX(), 715);
    EXPECT_EQ (panel.getHeight(), InfoPanel::panelHeight (true, 2, InfoPanel::measureTextHeight (help)));

    auto image = render (panel);
    writePng (image, "info_panel");
    EXPECT_EQ (panel.getRowCount(), 2);
    EXPECT_TRUE (sameColour (pixelAt (image, { 7.5f, 0.5f * (float) panel.getHeight() }),
                             juce::Colour (ControlColours::infoPanelFill), 1));

    // The value is 0.3, so a point 0.15 along the bar lies inside the fill.
    const auto valueBar = panel.getValueBar();
    EXPECT_TRUE (sameColour (pixelAt (image, { valueBar.getX() + 0.15f * valueBar.getWidth(), valueBar.getCentreY() }),
                             liveGreen, 2));
    // Row 0 is the LFO, mapped first. Its bar has zero in the middle and -0.5 at the left end, so
    // an amount of 0.15 fills it from 0.5 to 0.65 of the width, and 0.58 lies inside.
    const auto bar = panel.getModBar (0);
    const auto lfoFill = juce::Colour (ControlColours::buttonOff).overlaidWith (lfoColour.withAlpha (0.8f));
    EXPECT_TRUE (sameColour (pixelAt (image, { bar.getX() + 0.58f * bar.getWidth(), bar.getCentreY() }), lfoFill, 3));

    // A click on the left end sets the lowest amount at once, without a drag. It is stored as -0.5
    // and shown doubled, as -1.000.
    testsupport::click (panel, { bar.getX(), bar.getCentreY() });
    EXPECT_FLOAT_EQ (mapped.router.getMappings (slot)->get (0).amount, -0.5f);
    EXPECT_EQ (InfoPanel::formatAmount (mapped.router.getMappings (slot)->get (0).amount), "-1.000");

    image = render (panel);
    writePng (image, "info_panel_amount_at_minus_one");
    EXPECT_TRUE (sameColour (pixelAt (image, { bar.getX() + 1.0f, bar.getCentreY() }), juce::Colours::white, 3));
    // The fill now runs from the middle to the left end, so it reaches this point, which 0.15 left
    // bare.
    EXPECT_TRUE (sameColour (pixelAt (image, { bar.getX() + 0.25f * bar.getWidth(), bar.getCentreY() }), lfoFill, 3));
}

TEST (ControlRender, GroupColourPanel)
{
    // The last two arguments are null, so the press below also shows that switching works without
    // them.
    GroupColourPickerPanel panel (juce::Colour (0xFF8040C0), "Group", "Individual", nullptr, nullptr);
    // JUCE's stock button drawing lowers the base colour's saturation to 0.9 when the button has
    // no keyboard focus, so the expected fill is put through the same step.
    const auto buttonFill = [] (juce::uint32 argb) { return juce::Colour (argb).withMultipliedSaturation (0.9f); };

    auto image = render (panel);
    writePng (image, "group_colour_panel");
    EXPECT_EQ (image.getWidth(), 300);
    EXPECT_EQ (image.getHeight(), 440);
    EXPECT_TRUE (sameColour (pixelAt (image, { 8.5f, 14.5f }), buttonFill (ControlColours::buttonOff), 4));
    EXPECT_TRUE (sameColour (pixelAt (image, { 158.5f, 14.5f }), buttonFill (ControlColours::modeSecondOn), 4));

    // Calling the handler directly keeps the mouse out of it, so no hover or pressed shade alters
    // the fill.
    panel.getGroupButton().onClick();
    image = render (panel);
    writePng (image, "group_colour_panel_group_mode");
    EXPECT_TRUE (sameColour (pixelAt (image, { 8.5f, 14.5f }), buttonFill (ControlColours::modeFirstOn), 4));
    EXPECT_TRUE (sameColour (pixelAt (image, { 158.5f, 14.5f }), buttonFill (ControlColours::buttonOff), 4));
}

} // namespace ControlRenderTests
