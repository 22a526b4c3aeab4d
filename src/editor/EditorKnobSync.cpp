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

constexpr float toggleOn = 0.5f;
constexpr float shortestLoop = 0.001f;            // a loop at most this long is no loop
constexpr float movedPillTolerance = 0.01f;
constexpr int barsShown = 64;                     // sixteenths of the strip's four bars

struct SyncedKnob
{
    KnobController* knob;
    juce::String parameterId;
    Scale scale = Scale::proportion;
};

juce::String lfoParamId (int lfo, const char* name)
{
    return "lfo" + juce::String (lfo) + name;
}

void addLfo (std::vector<SyncedKnob>& list, LfoStrip& strip, int lfo)
{
    list.push_back ({ &strip.speedKnob, lfoParamId (lfo, "Speed") });
    list.push_back ({ &strip.depthKnob, lfoParamId (lfo, "Depth") });
    list.push_back ({ &strip.phaseKnob, lfoParamId (lfo, "Phase") });
    list.push_back ({ &strip.expKnob, lfoParamId (lfo, "Exp") });
}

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
    for (int n = 2; n <= ZelnEditor::numLfoStrips; ++n)
        addLfo (list, e.lfoStrips[(size_t) n - 1], n);

    list.push_back ({ &e.macroKnob, "macro1" });
    for (auto& macro : e.magnetMacros)
        list.push_back ({ &macro.knob, macro.parameterId });
    list.insert (list.end(), { { &e.magZoomKnob, "magZoom" }, { &e.magCenterKnob, "magCenter" },
                               { &e.absoluteKnob, "magAbsolute" }, { &e.macroMacroKnob, "macroMacro" },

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

                               { &e.subKnob, "subMix" }, { &e.subBlendKnob, "sub2Mix" }, { &e.subSourceKnob, "subSource" },

                               { &e.attractionKnob, "attraction" }, { &e.repulsionKnob, "actionRepulsion" },
                               { &e.frictionKnob, "actionFriction" }, { &e.actionDepthKnob, "actionDepth" },
                               { &e.actionSmoothKnob, "actionSmooth" } });

    for (int i = 0; i < ZelnEditor::numSources; ++i)
        list.push_back ({ &e.sourceDepthKnobs[(size_t) i], i == 0 ? juce::String ("sourceDepth")
                                                                 : "source" + juce::String (i + 1) + "Depth" });
    list.push_back ({ &e.scrubKnob, "looperScrub" });
    for (int i = 0; i < ZelnEditor::numWaveFollowers; ++i)
    {
        const auto prefix = "wf" + juce::String (i + 1);
        list.push_back ({ &e.waveFollowerDepthKnobs[(size_t) i], prefix + "Depth" });
        list.push_back ({ &e.waveFollowerSmoothKnobs[(size_t) i], prefix + "Smooth" });
    }
    for (const auto& record : e.modules)
        for (const auto& k : record->knobs())
            if (k.parameterId.isNotEmpty())
                list.push_back ({ k.knob, k.parameterId });
    return list;
}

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
    for (auto* strip : { &e.env1Strip, &e.env2Strip })
        list.insert (list.end(), { &strip->attackKnob, &strip->decayKnob, &strip->sustainKnob, &strip->releaseKnob });
    for (auto& strip : e.lfoStrips)
        list.insert (list.end(), { &strip.speedKnob, &strip.depthKnob, &strip.phaseKnob, &strip.expKnob });
    for (auto& strip : e.envStrips3to8)
        if (strip != nullptr)
            list.insert (list.end(), { &strip->attackKnob, &strip->decayKnob, &strip->sustainKnob, &strip->releaseKnob,
                                       &strip->depthKnob });
    for (int i = 0; i < ZelnEditor::numStepSeqs; ++i)
        list.insert (list.end(), { &e.stepSeqSwingKnobs[(size_t) i], &e.stepSeqSmoothKnobs[(size_t) i] });
    for (int i = 0; i < ZelnEditor::numWaveFollowers; ++i)
        list.insert (list.end(), { &e.waveFollowerDepthKnobs[(size_t) i], &e.waveFollowerSmoothKnobs[(size_t) i] });
    list.insert (list.end(), { &e.actionDepthKnob, &e.actionSmoothKnob, &e.lfoSpeedKnob, &e.lfoDepthKnob, &e.scrubKnob });
    for (const auto& record : e.modules)
        for (const auto& k : record->knobs())
            if (k.refreshesArcs)
                list.push_back (k.knob);
    return list;
}

juce::String fixed4 (double v) { return juce::String (v, 4); }
} // namespace

//==============================================================================
// Every knob from its parameter, its arcs cleared and rebuilt even when the value stayed.
void ZelnEditor::resyncKnobsForRestore()
{
    auto& apvts = processor.apvts;
    const auto resync = [&apvts] (const SyncedKnob& k)
    { KnobSync::resync (*k.knob, apvts, k.parameterId, KnobSync::Arcs::always, k.scale); };

    for (const auto& k : knobsUpToLfo1 (*this))
        resync (k);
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

void ZelnEditor::syncAllKnobsFromAPVTS()
{
    auto& apvts = processor.apvts;
    const auto raw = [&apvts] (const juce::String& id) { return ParameterWrites::raw (apvts, id); };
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
        auto& strip = lfoStrips[(size_t) n - 1];
        if (exists (lfoParamId (n, "Waveform")))
        {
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
    for (const auto& record : modules)
        record->syncFromParameters();

    for (int device = 0; device < numSources; ++device)
        syncSourceCaption (device);

    // 6. The looper strip's play state.
    syncLooperPlayState();

    // 7. The voices follow "oscShape" at their next block: only the selector is set here.
    oscShapeSelector.shape = (int) raw ("oscShape");
    oscShapeSelector.repaint();

    // 8. to 11., in part: the step sequencers' buttons, the looper's retrigger, direction and bar-length buttons.
    applyLooperAndStepSeqStates();

    // 9. The other switches.
    const std::pair<juce::Button*, const char*> switches[] {
        { &autoZoomButton, "autoZoomEnabled" }, { &autoDampButton, "autoDampEnabled" },
        { &sameFormButton, "sameFormEnabled" }, { &pauseButton, "magnetsPaused" },
        { &freezeButton, "freezeActive" },      { &actionButton, "actionEnabled" },
    };
    for (const auto& [button, id] : switches)
        button->setToggleState (raw (id) > toggleOn, juce::dontSendNotification);

    // 12. and 13. The strip's view and loop points.
    syncLooperView();

    // 14. The selected magnet's controls.
    selectMagnet (selectedMagnet);
}

void ZelnEditor::syncLooperPlayState()
{
    auto& apvts = processor.apvts;
    auto& strip = looper.strip;
    // The parameters, not the block loop's copies, which the audio thread is writing.
    const float start = ParameterWrites::raw (apvts, "looperLoopStart");
    const float end = ParameterWrites::raw (apvts, "looperLoopEnd");

    if (end - start > shortestLoop)
        strip.region = { start, end, true };

    if (ParameterWrites::isOn (apvts, "looperPlaying"))
    {
        strip.recording = false;
        strip.playing = true;
        if (strip.region.active)
        {
            // The tick's scale: it moves the playhead by the processor's play progress.
            strip.playheadPosition = 0;
            strip.playheadLength = ModuleDisplays::playheadScale;
            strip.playheadRegion = 0;
        }
        const int bar = std::max (1, (int) ParameterWrites::raw (apvts, "looperBarLength"));
        if (std::abs (start - (1.0f - (float) bar / (float) barsShown)) > movedPillTolerance)
            strip.pillMoved = true;
        for (auto& magnet : processor.magnets)
            if (magnet.exists.load())
                magnet.drivenByLooper = true;
    }
    else
    {
        strip.playing = false;
        strip.recording = rack.isSpawned ('B');
        if (strip.recording)
            processor.looperRecording = true;
    }
    strip.repaint();
}

void ZelnEditor::syncLooperView()
{
    auto& strip = looper.strip;
    strip.zoom = processor.looperStripZoom;
    strip.viewCentre = processor.looperStripZoomCenter;

    const float start = ParameterWrites::raw (processor.apvts, "looperLoopStart");
    const float end = ParameterWrites::raw (processor.apvts, "looperLoopEnd");
    strip.region = { 0.0f, 0.0f, false };
    if (end - start > shortestLoop)
    {
        strip.region = { start, end, true };
        strip.playheadRegion = 0;
    }
    else
    {
        strip.playheadRegion = -1;
    }
    strip.dirty = true;
}

//==============================================================================
void ZelnEditor::refreshAllModArcs()
{
    const bool logging = DebugLog::wants ("statedbg");
    if (logging)
        DebugLog::log ("statedbg", "refreshAllModArcs CALLED");

    int refreshed = 0;
    for (auto* knob : knobsWithArcs (*this))
    {
        if (! knob->isVisible())
            continue;
        knob->knob.liveValue = -1.0f;
        KnobSync::rebuildArcs (*knob);
        ++refreshed;
    }

    if (logging)
        DebugLog::log ("statedbg", "refreshAllModArcs DONE refreshed=" + juce::String (refreshed));
}
