/*
 * Brings the controls back in line with the parameter tree after a restore, and redraws modulation
 * arcs once a source is gone. Two list builders pair knobs with parameter ids, and both full syncs
 * walk these lists through KnobSync::resync, split after LFO 1 so that the log can report its
 * knobs. syncAllKnobsFromAPVTS goes on to the previews, switches, steppers, module records and the
 * selected magnet. refreshAllModArcs works from a separate list, so a new knob may need an entry
 * in each.
 */
#include "editor/KnobSync.h"
#include "editor/ModuleDisplays.h"
#include "editor/ParameterWrites.h"
#include "editor/PluginEditor.h"
#include "editor/modules/RackModule.h"
#include "editor/StepSeqParameters.h"
#include "engine/Delay.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

// Re-reading every control from the parameter tree after it was replaced, and
// rebuilding the modulation arcs after a source went away. Nothing here runs a
// control's callback or writes a parameter.

namespace
{
using KnobSync::Scale;

// Switch parameters are read as floats, and a value counts as on only above this: exactly 0.5 is
// off.
constexpr float toggleOn = 0.5f;

// One knob with the parameter it shows. The pointer does not own the knob, and the lists are built
// for a single sync and then dropped, so none outlives a module whose knobs it names.
struct SyncedKnob
{
    KnobController* knob;
    juce::String parameterId;
    // Entries that name no scale use proportion; in the lists here only pfCycleSkip asks for
    // another.
    Scale scale = Scale::proportion;
};

// Builds the id from the LFO's number, counted from 1: 1 and "Speed" give "lfo1Speed".
juce::String lfoParamId (int lfo, const char* name)
{
    return "lfo" + juce::String (lfo) + name;
}

// The number must be the strip's own, counted from 1, since nothing here checks that strip and
// number belong together.
void addLfo (std::vector<SyncedKnob>& list, LfoStrip& strip, int lfo)
{
    list.push_back ({ &strip.speedKnob, lfoParamId (lfo, "Speed") });
    list.push_back ({ &strip.depthKnob, lfoParamId (lfo, "Depth") });
    list.push_back ({ &strip.phaseKnob, lfoParamId (lfo, "Phase") });
    list.push_back ({ &strip.expKnob, lfoParamId (lfo, "Exp") });
}

// The suffix is appended to four of the ids: an empty one gives "attack", and "2" gives "attack2".
// The depth id is passed whole.
void addEnvelope (std::vector<SyncedKnob>& list, EnvStrip& strip, const juce::String& suffix, const char* depthId)
{
    list.push_back ({ &strip.attackKnob, "attack" + suffix });
    list.push_back ({ &strip.decayKnob, "decay" + suffix });
    list.push_back ({ &strip.sustainKnob, "sustain" + suffix });
    list.push_back ({ &strip.releaseKnob, "release" + suffix });
    list.push_back ({ &strip.depthKnob, depthId });
}

// The knobs of the full sync after LFO 1, whose log line comes between.
std::vector<SyncedKnob> knobsAfterLfo1 (ZelnEditor& e)
{
    std::vector<SyncedKnob> list;
    // Starts at 2 because knobsUpToLfo1 already holds LFO 1.
    for (int n = 2; n <= ZelnEditor::numLfoStrips; ++n)
        addLfo (list, e.lfoStrip (n), n);

    // Each macro carries its own parameter id. The magnetKnobs have no entry in either list;
    // syncAllKnobsFromAPVTS leaves them to selectMagnet at its end.
    for (auto& macro : e.magnetMacros)
        list.push_back ({ &macro.knob, macro.parameterId });
    list.insert (list.end(), { { &e.magCenterKnob, "magCenter" },

                               { &e.magSpeedKnob, "magSp" }, { &e.lfoSpeedKnob, "lfoSpeedScale" },
                               { &e.lfoDepthKnob, "lfoDepthScale" }, { &e.envSpeedKnob, "envSpeedScale" },
                               { &e.envDepthKnob, "envDepthScale" }, { &e.allSpeedKnob, "allSpeed" },
                               { &e.allDepthKnob, "allDepth" }, { &e.allKnob, "allSpeedDepth" },

                               { &e.zoomXKnob, "zoomX" }, { &e.warpXKnob, "warpX" }, { &e.zoomYKnob, "zoomY" },
                               { &e.centerXKnob, "centerX" }, { &e.centerYKnob, "centerY" },
                               { &e.straightMKnob, "straighten" }, { &e.phaseKnob, "phaseGlobal" },
                               { &e.noiseKnob, "noiseLayer" }, { &e.pan12Knob, "pan12" },
                               { &e.pan12DetuneKnob, "pan12Detune" }, { &e.panSplitKnob, "panSplit" },
                               { &e.splitDetuneKnob, "splitDetune" }, { &e.oct2UpKnob, "oct2Up" },
                               { &e.oct2DetuneKnob, "oct2Detune" },

                               { &e.subKnob, "subMix" }, { &e.subBlendKnob, "sub2Mix" }, { &e.subSourceKnob, "subSource" } });

    // A record may list a knob without a parameter id. There is nothing to read for it, so it is
    // left out.
    for (const auto& record : e.modules)
        for (const auto& k : record->knobs())
            if (k.parameterId.isNotEmpty())
                list.push_back ({ k.knob, k.parameterId });
    return list;
}

// The first part of the full sync. It has to contain LFO 1, because both callers log that LFO's
// knob values straight after walking this list and would otherwise report values from before the
// sync.
std::vector<SyncedKnob> knobsUpToLfo1 (ZelnEditor& e)
{
    std::vector<SyncedKnob> list {
        { &e.pitchKnob, "pitch" }, { &e.volumeKnob, "gain" },

        { &e.filterCutoffKnob, "filterCutoff" }, { &e.filterResoKnob, "filterReso" },
        { &e.filterDriveKnob, "filterDrive" }, { &e.filterMorphKnob, "filterMorph" },
        { &e.filterSlopeKnob, "filterSlope" }, { &e.filterVowelKnob, "filterVowel" },
        { &e.filterFormantKnob, "filterFormantShift" }, { &e.filterDryWetKnob, "filterDryWet" },

        // Bound to the normalised value of its uneven range, as its value callback writes it.
        { &e.pfCycleSkipKnob, "pfCycleSkip", Scale::normalised }, { &e.pfCurvatureKnob, "pfCurvature" },
        { &e.pfCutoffKnob, "pfCutoff" }, { &e.pfResoKnob, "pfReso" }, { &e.pfDryWetKnob, "pfDryWet" },
    };
    addEnvelope (list, e.env1Strip, {}, "envDepth");
    addEnvelope (list, e.env2Strip, "2", "envDepth2");
    addLfo (list, e.lfoStrips[0], 1);
    return list;
}

// The knobs whose arcs a removed modulation source may have left behind.
std::vector<KnobController*> knobsWithArcs (ZelnEditor& e)
{
    using P = ZelnEditor::MagnetProperty;
    // MagnetProperty values serve directly as indices into this array.
    auto& m = e.magnetKnobs;
    std::vector<KnobController*> list {
        &e.pitchKnob, &e.volumeKnob,
        &e.filterCutoffKnob, &e.filterResoKnob, &e.filterDriveKnob, &e.filterMorphKnob, &e.filterSlopeKnob,
        &e.filterVowelKnob, &e.filterFormantKnob, &e.filterDryWetKnob,
        &e.pfCycleSkipKnob, &e.pfCurvatureKnob, &e.pfCutoffKnob, &e.pfResoKnob, &e.pfDryWetKnob,
        &e.pan12Knob, &e.pan12DetuneKnob, &e.panSplitKnob, &e.splitDetuneKnob, &e.oct2UpKnob, &e.oct2DetuneKnob,
        &e.zoomXKnob, &e.warpXKnob, &e.zoomYKnob, &e.centerXKnob, &e.centerYKnob, &e.straightMKnob, &e.phaseKnob,
        &e.noiseKnob,
        // Not Speed: the selected magnet's travel speed has no arcs of its own to lose.
        &m[P::force], &m[P::size], &m[P::polarity], &m[P::shape], &m[P::resolution], &m[P::phase], &m[P::downUp],
        &m[P::leftRight], &m[P::unfold], &m[P::bend], &m[P::fx], &m[P::delay], &m[P::feedback],
    };
    // The envelopes' depth knobs are not in this list, whereas the LFO strips below include
    // theirs.
    for (auto* strip : { &e.env1Strip, &e.env2Strip })
        list.insert (list.end(), { &strip->attackKnob, &strip->decayKnob, &strip->sustainKnob, &strip->releaseKnob });
    for (int n = 1; n <= ZelnEditor::numLfoStrips; ++n)
    {
        auto& strip = e.lfoStrip (n);
        list.insert (list.end(), { &strip.speedKnob, &strip.depthKnob, &strip.phaseKnob, &strip.expKnob });
    }
    // Of the global speed and depth knobs, only the two for the LFOs are listed.
    list.insert (list.end(), { &e.lfoSpeedKnob, &e.lfoDepthKnob });
    // A record's knob takes part only if it asks for it through refreshesArcs; whether it has a
    // parameter id plays no role here.
    for (const auto& record : e.modules)
        for (const auto& k : record->knobs())
            if (k.refreshesArcs)
                list.push_back (k.knob);
    return list;
}

// Four decimals, so 0.5 is logged as "0.5000".
juce::String fixed4 (double v) { return juce::String (v, 4); }
} // namespace

//==============================================================================
// Every knob from its parameter, its arcs cleared and rebuilt even when the value stayed.
void ZelnEditor::resyncKnobsForRestore()
{
    auto& apvts = processor.apvts;
    // Arcs::always is what sets this pass apart from syncAllKnobsFromAPVTS, which rebuilds arcs
    // only where the parameter exists.
    const auto resync = [&apvts] (const SyncedKnob& k)
    { KnobSync::resync (*k.knob, apvts, k.parameterId, KnobSync::Arcs::always, k.scale); };

    for (const auto& k : knobsUpToLfo1 (*this))
        resync (k);
    // The check comes first so that the text is put together only when this log channel is wanted.
    if (DebugLog::wants ("lfostate"))
    {
        const auto& lfo1 = lfoStrips[0];
        DebugLog::log ("lfostate", "RESTORE_SYNC lfo1Speed_raw=" + fixed4 (ParameterWrites::raw (apvts, "lfo1Speed"))
                                       + " knobVal=" + fixed4 (lfo1.speedKnob.getValue()) + " lfo1Depth_raw="
                                       + fixed4 (ParameterWrites::raw (apvts, "lfo1Depth"))
                                       + " depthKnobVal=" + fixed4 (lfo1.depthKnob.getValue()));
    }
    for (const auto& k : knobsAfterLfo1 (*this))
        resync (k);
}

// Brings all controls to the state of the tree without sending it back: buttons are set with
// dontSendNotification and the octave stepper with false, so reading a restored state does not set
// off the actions behind them. The step numbers in the comments do not follow the order of
// execution.
void ZelnEditor::syncAllKnobsFromAPVTS()
{
    auto& apvts = processor.apvts;
    const auto raw = [&apvts] (const juce::String& id) { return ParameterWrites::raw (apvts, id); };
    // Lets the LFO block leave a preview or button as it is when its parameter is missing.
    const auto exists = [&apvts] (const juce::String& id) { return apvts.getParameter (id) != nullptr; };
    const auto resync = [&apvts] (const SyncedKnob& k)
    { KnobSync::resync (*k.knob, apvts, k.parameterId, KnobSync::Arcs::whenParameterExists, k.scale); };

    // 1. The knobs.
    for (const auto& k : knobsUpToLfo1 (*this))
        resync (k);
    if (DebugLog::wants ("lfostate"))
    {
        const auto& lfo1 = lfoStrips[0];
        DebugLog::log ("lfostate", "SYNC_ALL lfo1Speed_raw=" + fixed4 (raw ("lfo1Speed")) + " knobVal="
                                       + fixed4 (lfo1.speedKnob.getValue()) + " lfo1Depth_raw=" + fixed4 (raw ("lfo1Depth"))
                                       + " depthKnobVal=" + fixed4 (lfo1.depthKnob.getValue()));
    }
    for (const auto& k : knobsAfterLfo1 (*this))
        resync (k);

    // 2. The LFO previews' waveforms, 5. their "R" and "P".
    for (int n = 1; n <= numLfoStrips; ++n)
    {
        auto& strip = lfoStrip (n);
        if (exists (lfoParamId (n, "Waveform")))
        {
            // The cast drops the fraction, so a stored 2.0 selects waveform 2.
            strip.display.waveform = (int) raw (lfoParamId (n, "Waveform"));
            strip.display.repaint();
        }
        if (exists (lfoParamId (n, "Retrig")))
            strip.buttons.retrigButton.setToggleState (raw (lfoParamId (n, "Retrig")) > toggleOn, juce::dontSendNotification);
        if (exists (lfoParamId (n, "PerVoice")))
            strip.buttons.perVoiceButton.setToggleState (raw (lfoParamId (n, "PerVoice")) > toggleOn,
                                                         juce::dontSendNotification);
    }

    // 3. and 4. The steppers take the nearest whole value.
    octaveButton.setValue ((int) std::round (raw ("octaveShift")), false);
    // Each record reads its own steppers and buttons, so a module's controls are added there and
    // not here.
    for (const auto& record : modules)
        record->syncFromParameters();

    // 7. The voices follow "oscShape" at their next block: only the selector is set here.
    oscShapeSelector.shape = (int) raw ("oscShape");
    // The shape was written straight into a field, so the repaint has to be asked for.
    oscShapeSelector.repaint();

    // 8. to 11.: the step sequencers' and the looper's records synced their buttons.

    // 9. The other switches.
    const std::pair<juce::Button*, const char*> switches[] {
        { &autoZoomButton, "autoZoomEnabled" }, { &pauseButton, "magnetsPaused" },
        { &freezeButton, "freezeActive" },      { &actionButton, "actionEnabled" },
    };
    // Without notification, so that showing a restored freeze or pause does not count as a click
    // on the button.
    for (const auto& [button, id] : switches)
        button->setToggleState (raw (id) > toggleOn, juce::dontSendNotification);

    // 14. The selected magnet's controls.
    selectMagnet (selectedMagnet);
}

//==============================================================================
void ZelnEditor::refreshAllModArcs()
{
    // Asked once and kept, so the opening and closing log lines appear together or not at all.
    const bool logging = DebugLog::wants ("statedbg");
    if (logging)
        DebugLog::log ("statedbg", "refreshAllModArcs CALLED");

    // Counts the knobs that were rebuilt, for the log line only.
    int refreshed = 0;
    for (auto* knob : knobsWithArcs (*this))
    {
        // Hidden knobs are passed over, so their arcs stay as they were and are not counted.
        if (! knob->isVisible())
            continue;
        // Put back to -1 before the rebuild, so that the last value a removed source gave the knob
        // does not stay behind.
        knob->knob.liveValue = -1.0f;
        KnobSync::rebuildArcs (*knob);
        ++refreshed;
    }

    if (logging)
        DebugLog::log ("statedbg", "refreshAllModArcs DONE refreshed=" + juce::String (refreshed));
}
