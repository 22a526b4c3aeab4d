/*
 * Ties the editor's controls into named colour groups, so that a colour picked on one member
 * recolours its group and reaches the theme file. colourGroupTable says which controls belong
 * together and which method paints them, and wireColourGroups copies each group's name and
 * callback into its members. The table is then dropped and the controls carry the wiring
 * themselves. Module records add their own knobs and groups through the modules list, so that list
 * has to be filled before wireColourGroups runs. Previews and arrows of modulation sources take
 * their colour from the processor's router instead of their group.
 */
#include "editor/PluginEditor.h"
#include "editor/modules/RackModule.h"
#include "processor/PluginProcessor.h"

namespace
{
// Writes the colour field directly and calls no colour-changed callback, so a group method can
// paint many knobs without starting a save for each one.
void setStrip (std::initializer_list<KnobController*> knobs, juce::Colour c)
{
    for (auto* knob : knobs)
    {
        knob->knob.stripColour = c;
        knob->knob.repaint();
    }
}

// A stepper takes the group's colour twice, for its strip and for its value, and is no
// KnobController, so setStrip cannot paint it.
void setStepper (DisplayButton& stepper, juce::Colour c)
{
    stepper.stripColour = c;
    stepper.valueColour = c;
    stepper.repaint();
}

// Router source numbers, in the order of lfoStrips. The array is sized by numFixedLfos, and a
// larger size would still compile with the added entries filled with 0, so a new fixed LFO needs
// its source number here too.
constexpr std::array<int, ZelnEditor::numFixedLfos> lfoSources { 2, 5 };
constexpr std::array<int, 2> env12Sources { ZelnEditor::env1Source, ZelnEditor::env2Source };
// Module records join this group by returning the same text, so a changed name here has to be
// changed in them as well.
constexpr const char* magnetGlobalGroup = "Magnet Global";

// The knobs of a group the editor makes and module records join: the editor's own, then the records'.
std::vector<KnobController*> sharedGroupKnobs (ZelnEditor& e, const char* group,
                                               std::initializer_list<KnobController*> own)
{
    std::vector<KnobController*> list (own);
    // A record without a shared group returns null and is passed over. The juce::String makes this
    // a comparison of text; two equal literals from different source files need not have the same
    // address.
    for (const auto& record : e.modules)
        if (const auto* joined = record->sharedColourGroup(); joined != nullptr && juce::String (joined) == group)
            for (const auto& k : record->knobs())
                list.push_back (k.knob);
    return list;
}
} // namespace

// The last stage of the construction: the colour-changed callbacks that rewrite the theme
// file, the colour groups, the stored theme and, over it, the modulation sources' colours,
// which a colour change then compares with.
void ZelnEditor::wireColourGroups()
{
    installThemeSaves();
    for (auto& group : colourGroupTable())
    {
        // The first callback that is set wins: recolourWith, then the plain method, then
        // recolourHolding, which also gets the group's held number. The lambdas capture the method
        // pointer and the number by value because the table is destroyed when this loop ends,
        // while the controls keep calling them.
        const auto recolour = group.recolourWith != nullptr ? group.recolourWith
                              : group.recolour != nullptr
                                  ? std::function<void (juce::Colour)> (
                                        [this, f = group.recolour] (juce::Colour c) { (this->*f) (c); })
                                  : std::function<void (juce::Colour)> (
                                        [this, f = group.recolourHolding, held = group.held] (juce::Colour c)
                                        { (this->*f) (held, c); });
        // A member gives access to its control through pointers, so these assignments change the
        // control itself, and each control ends up with its own copy of the callback.
        for (auto& member : group.members)
        {
            *member.colourGroup = group.name;
            *member.onGroupColour = recolour;
        }
    }
    loadColoursFromDisk();
    applySourceColours();
    rememberThemeShown();
}

// Gives controls the callback that saves the theme after a colour change. Group methods such as
// colourFilter only paint, so a knob added to such a group must be added here too, or its new
// colour is lost at the next load.
void ZelnEditor::installThemeSaves()
{
    const auto save = [this] { saveColoursOnChange(); };

    for (auto* knob : { &pitchKnob, &volumeKnob, &filterCutoffKnob, &filterResoKnob, &filterDriveKnob,
                        &filterMorphKnob, &filterSlopeKnob, &filterVowelKnob, &filterFormantKnob, &filterDryWetKnob,
                        &pfCycleSkipKnob, &pfCurvatureKnob, &pfCutoffKnob, &pfResoKnob, &pfDryWetKnob,
                        &magSpeedKnob, &lfoSpeedKnob, &lfoDepthKnob, &envSpeedKnob,
                        &envDepthKnob, &allSpeedKnob, &allDepthKnob, &allKnob })
        knob->onColourChanged = save;
    for (auto& macro : magnetMacros)
        macro.knob.onColourChanged = save;
    for (auto* knob : { &magCenterKnob, &subKnob, &subBlendKnob,
                        &subSourceKnob, &phaseKnob, &centerXKnob, &zoomXKnob,
                        &warpXKnob, &centerYKnob, &zoomYKnob, &noiseKnob, &flipPanKnob, &straightMKnob })
        knob->onColourChanged = save;
    for (auto& knob : magnetKnobs)
        knob.onColourChanged = save;
    for (const auto& record : modules)
        record->installThemeSaves (save);

    // lfoStrip counts from 1 while the lfoStrips array counts from 0: LFO 1 is lfoStrips[0].
    for (int n = 1; n <= numLfoStrips; ++n)
        for (auto& strip = lfoStrip (n); auto* knob : { &strip.speedKnob, &strip.depthKnob, &strip.phaseKnob, &strip.expKnob })
            knob->onColourChanged = save;

    // The theme file is the only store of these colours: a control it names that skipped the save
    // would come back with its old colour at the next load.
    for (auto* knob : { &pan12Knob, &pan12DetuneKnob, &panSplitKnob, &splitDetuneKnob, &oct2UpKnob, &oct2DetuneKnob })
        knob->onColourChanged = save;

    for (auto* stepper : { &octaveButton })
        stepper->onColourChanged = save;
    // The strip's arrow gets no save callback here; colourEnvelopeGroup writes the file on its
    // behalf.
    for (auto* strip : { &env1Strip, &env2Strip })
    {
        for (auto* knob : { &strip->attackKnob, &strip->decayKnob, &strip->sustainKnob, &strip->releaseKnob,
                            &strip->depthKnob })
            knob->onColourChanged = save;
        strip->graph.onColourChanged = save;
    }
    // Only the button row is given the callback. The preview beside it relies on the save in
    // colourLfoGroup.
    for (int n = 1; n <= numLfoStrips; ++n)
        lfoStrip (n).buttons.onColourChanged = save;
}

// Builds the list of groups afresh at each call. A row decides which controls set off the group,
// while the method it names decides which are painted, and most of these lists are written out
// twice. A knob added to a row must therefore be added to the colour method too. Arrows and LFO
// previews are in the rows only, on purpose: they set off a recolouring but keep their source's
// colour.
std::vector<ZelnEditor::ColourGroup> ZelnEditor::colourGroupTable()
{
    using M = ColourGroupMember;
    auto knobs = [] (std::initializer_list<KnobController*> list)
    {
        std::vector<M> members;
        for (auto* knob : list)
            members.push_back (M::of (*knob));
        return members;
    };
    // Takes the members by value, so the list passed in is extended as a private copy and
    // returned.
    auto plus = [] (std::vector<M> members, std::initializer_list<M> more)
    {
        members.insert (members.end(), more);
        return members;
    };
    // Each property yields two members, its entry in magnetKnobs and its entry in magnetMacros.
    // Both are indexed by the MagnetProperty value, so their order has to follow that enum. The
    // nine properties of "Magnet Shape" thus give 18 members.
    auto macroKnobs = [this] (std::initializer_list<MagnetProperty> properties)
    {
        std::vector<KnobController*> list;
        for (auto p : properties)
            list.push_back (&magnetKnobs[(size_t) p]);
        for (auto p : properties)
            list.push_back (&magnetMacros[(size_t) p].knob);
        std::vector<M> members;
        for (auto* knob : list)
            members.push_back (M::of (*knob));
        return members;
    };
    // Captures the helper lambdas above by reference, which holds because it is only called before
    // this function returns.
    auto envelope = [&] (EnvStrip& s)
    {
        return plus (knobs ({ &s.attackKnob, &s.decayKnob, &s.sustainKnob, &s.releaseKnob, &s.depthKnob }),
                     { M::of (s.graph), M::of (s.arrow) });
    };
    auto lfo = [&] (LfoStrip& s)
    {
        return plus (knobs ({ &s.speedKnob, &s.depthKnob, &s.phaseKnob, &s.expKnob }),
                     { M::of (s.buttons), M::of (s.display) });
    };

    // Each row holds the name, a plain method, a method that takes a number, that number, and the
    // members. Rows with a plain method leave the next two as null and 0, and wireColourGroups
    // never reads them.
    std::vector<ColourGroup> groups {
        { "Global Speed/Depth", &ZelnEditor::colourGlobalSpeedDepth, nullptr, 0,
          knobs ({ &magSpeedKnob, &lfoSpeedKnob, &lfoDepthKnob, &envSpeedKnob, &envDepthKnob, &allSpeedKnob,
                   &allDepthKnob, &allKnob }) },
        { "Sub Osc", &ZelnEditor::colourSubOsc, nullptr, 0, knobs ({ &subKnob, &subBlendKnob, &subSourceKnob }) },
        { "Pitch/Gain", &ZelnEditor::colourPitchGain, nullptr, 0, knobs ({ &pitchKnob, &volumeKnob }) },
        { "Pan/Oct", &ZelnEditor::colourPanOct, nullptr, 0,
          knobs ({ &pan12Knob, &pan12DetuneKnob, &panSplitKnob, &splitDetuneKnob, &oct2UpKnob, &oct2DetuneKnob }) },
        { "Transform", &ZelnEditor::colourTransform, nullptr, 0,
          plus (knobs ({ &phaseKnob, &centerXKnob, &zoomXKnob, &warpXKnob, &centerYKnob, &zoomYKnob }),
                { M::of (octaveButton) }) },
        { "Waveform", &ZelnEditor::colourWaveform, nullptr, 0, knobs ({ &noiseKnob }) },
        { "Filter", &ZelnEditor::colourFilter, nullptr, 0,
          knobs ({ &filterCutoffKnob, &filterResoKnob, &filterDriveKnob, &filterMorphKnob, &filterSlopeKnob,
                   &filterVowelKnob, &filterFormantKnob, &filterDryWetKnob }) },
        { "PreFilter", &ZelnEditor::colourPreFilter, nullptr, 0,
          knobs ({ &pfCycleSkipKnob, &pfCurvatureKnob, &pfCutoffKnob, &pfResoKnob, &pfDryWetKnob }) },
    };

    groups.push_back ({ "Magnet Shape", &ZelnEditor::colourMagnetShape, nullptr, 0,
                        macroKnobs ({ force, size, polarity, shape, resolution, phase, unfold, bend, fx }) });
    groups.push_back ({ "Magnet Motion", &ZelnEditor::colourMagnetMotion, nullptr, 0,
                        macroKnobs ({ speed, downUp, leftRight, delay, feedback }) });
    // The members come from the same sharedGroupKnobs call that colourMagnetGlobal makes, so for
    // this group the row and the painting cannot drift apart.
    std::vector<M> magnetGlobal;
    for (auto* knob : sharedGroupKnobs (*this, magnetGlobalGroup, { &straightMKnob, &magCenterKnob }))
        magnetGlobal.push_back (M::of (*knob));
    groups.push_back ({ magnetGlobalGroup, &ZelnEditor::colourMagnetGlobal, nullptr, 0, std::move (magnetGlobal) });
    groups.push_back ({ "ENV 1", &ZelnEditor::colourEnv1, nullptr, 0, envelope (env1Strip) });
    groups.push_back ({ "ENV 2", &ZelnEditor::colourEnv2, nullptr, 0, envelope (env2Strip) });
    groups.push_back ({ "LFO 1", &ZelnEditor::colourLfo1, nullptr, 0, lfo (lfoStrips[0]) });
    groups.push_back ({ "LFO 2", &ZelnEditor::colourLfo2, nullptr, 0, lfo (lfoStrips[1]) });
    // One method serves all these strips, told apart by the held number, which starts at 0 for LFO
    // 3. colourLfo turns it back into a strip number by adding firstSpawnableLfo + 1, so the 3
    // here and that constant must agree: with firstSpawnableLfo at 2, a held 0 gives lfoStrip (3)
    // again.
    for (int n = 3; n <= numLfoStrips; ++n)
        groups.push_back ({ "LFO " + juce::String (n), nullptr, &ZelnEditor::colourLfo, n - 3,
                            lfo (lfoStrip (n)) });
    // Records come last and see the whole list. As wireColourGroups assigns row by row, a control
    // named in two rows keeps the name and callback of the later one.
    for (auto& record : modules)
        record->addColourGroups (groups);
    return groups;
}

// Every control that stands for a modulation source shows that source's colour, whatever the theme held.
void ZelnEditor::applySourceColours()
{
    const auto& router = processor.router;
    // Covers the fixed LFOs only; the records show the colours of their own sources below.
    for (int n = 0; n < numFixedLfos; ++n)
    {
        auto& display = lfoStrips[(size_t) n].display;
        display.colour = router.getSourceColour (lfoSources[(size_t) n]);
        display.repaint();
    }
    showArrowColour (env1Strip.arrow, router.getSourceColour (env12Sources[0]));
    showArrowColour (env2Strip.arrow, router.getSourceColour (env12Sources[1]));
    for (const auto& record : modules)
        record->showSourceColours();
}

// Sets the text colour for both toggle states, so that switching the button on or off does not
// bring back another colour.
void ZelnEditor::showButtonTextColour (SlotButton& button, juce::Colour colour)
{
    button.setColour (juce::TextButton::textColourOffId, colour);
    button.setColour (juce::TextButton::textColourOnId, colour);
    button.textColour = colour;
    button.useTextColour = true;
    button.repaint();
}

//==============================================================================
// The group callbacks. A knob, stepper, graph or button slot saves the theme through its own
// colour-changed callback after the group's; an arrow or an LFO preview calls only the group's,
// so the groups that hold one save themselves.
void ZelnEditor::colourGlobalSpeedDepth (juce::Colour c)
{
    setStrip ({ &magSpeedKnob, &lfoSpeedKnob, &lfoDepthKnob, &envSpeedKnob, &envDepthKnob, &allSpeedKnob,
                &allDepthKnob, &allKnob },
              c);
}

void ZelnEditor::colourSubOsc (juce::Colour c) { setStrip ({ &subKnob, &subBlendKnob, &subSourceKnob }, c); }
void ZelnEditor::colourPitchGain (juce::Colour c) { setStrip ({ &pitchKnob, &volumeKnob }, c); }

void ZelnEditor::colourPanOct (juce::Colour c)
{
    setStrip ({ &pan12Knob, &pan12DetuneKnob, &panSplitKnob, &splitDetuneKnob, &oct2UpKnob, &oct2DetuneKnob }, c);
}

void ZelnEditor::colourTransform (juce::Colour c)
{
    setStepper (octaveButton, c);
    setStrip ({ &phaseKnob, &centerXKnob, &zoomXKnob, &warpXKnob, &centerYKnob, &zoomYKnob }, c);
}

void ZelnEditor::colourWaveform (juce::Colour c) { setStrip ({ &noiseKnob }, c); }

void ZelnEditor::colourFilter (juce::Colour c)
{
    setStrip ({ &filterCutoffKnob, &filterResoKnob, &filterDriveKnob, &filterMorphKnob, &filterSlopeKnob,
                &filterVowelKnob, &filterFormantKnob, &filterDryWetKnob },
              c);
}

void ZelnEditor::colourPreFilter (juce::Colour c)
{
    setStrip ({ &pfCycleSkipKnob, &pfCurvatureKnob, &pfCutoffKnob, &pfResoKnob, &pfDryWetKnob }, c);
}

void ZelnEditor::colourMagnetShape (juce::Colour c)
{
    // Paints the magnet knob and the macro knob of a property together, matching the pairs that
    // macroKnobs puts in the table.
    for (auto p : { force, size, polarity, shape, resolution, phase, unfold, bend, fx })
        setStrip ({ &magnetKnobs[(size_t) p], &magnetMacros[(size_t) p].knob }, c);
}

void ZelnEditor::colourMagnetMotion (juce::Colour c)
{
    for (auto p : { speed, downUp, leftRight, delay, feedback })
        setStrip ({ &magnetKnobs[(size_t) p], &magnetMacros[(size_t) p].knob }, c);
}

void ZelnEditor::colourMagnetGlobal (juce::Colour c)
{
    // Walks the module records again at each colour change rather than keeping a list of their
    // knobs.
    for (auto* knob : sharedGroupKnobs (*this, magnetGlobalGroup, { &straightMKnob, &magCenterKnob }))
        setStrip ({ knob }, c);
}

void ZelnEditor::colourEnv1 (juce::Colour c) { colourEnvelopeGroup (env1Strip, c); }
void ZelnEditor::colourEnv2 (juce::Colour c) { colourEnvelopeGroup (env2Strip, c); }

// The strip's arrow keeps its source's colour.
void ZelnEditor::colourEnvelopeGroup (EnvStrip& strip, juce::Colour c)
{
    setStrip ({ &strip.attackKnob, &strip.decayKnob, &strip.sustainKnob, &strip.releaseKnob, &strip.depthKnob }, c);
    strip.graph.colour = c;
    strip.graph.repaint();
    // Has to follow the painting, so that the file receives the new colours. It is needed when the
    // change starts at the arrow, which has no save of its own.
    saveColoursToDisk();
}

void ZelnEditor::colourLfo1 (juce::Colour c) { colourLfoGroup (lfoStrips[0], c); }
void ZelnEditor::colourLfo2 (juce::Colour c) { colourLfoGroup (lfoStrips[1], c); }
void ZelnEditor::colourLfo (int strip, juce::Colour c) { colourLfoGroup (lfoStrip (firstSpawnableLfo + strip + 1), c); }

// The preview keeps its LFO's colour.
void ZelnEditor::colourLfoGroup (LfoStrip& strip, juce::Colour c)
{
    setStrip ({ &strip.speedKnob, &strip.depthKnob, &strip.phaseKnob, &strip.expKnob }, c);
    // The three buttons show the group's colour as text, which is why they do not go through
    // setStrip.
    for (auto* button : { &strip.buttons.retrigButton, &strip.buttons.perVoiceButton, &strip.buttons.noteSyncButton })
        showButtonTextColour (*button, c);
    strip.buttons.repaint();
    // Saves here for the preview's sake, after the knobs and buttons have their new colour.
    saveColoursToDisk();
}
