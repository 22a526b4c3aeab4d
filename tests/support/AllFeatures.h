#pragma once

#include <JuceHeader.h>
#include "engine/PreFilter.h"
#include "processor/PluginProcessor.h"

namespace testsupport
{

// Every engine feature of the instrument at once, as a user could set it up: grouped,
// travelling magnets with echoes, mirror, bend, unfold, effects and an anchor under the
// physics; the stereo pairs, octave layers and sub oscillators; the extra oscillators; every
// global shaping; both filters with vowels; LFOs, step sequencers, envelopes, the Action,
// a wave follower and an external source mapped to targets; position modulation; the
// note sequencer playing; mono with glide; unison; every master effect in one order; the
// freeze stage; the looper recording; display frames, wave followers and the scope. The
// caller drives the freeze, the 1/2 mode and the frame requests between blocks.
inline void switchOnEveryFeature (ZelnProcessor& p)
{
    auto set = [&p] (const juce::String& id, float plain)
    {
        auto* parameter = p.apvts.getParameter (id);
        jassert (parameter != nullptr);
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    auto map = [&p] (int source, const char* target, float amount)
    {
        p.router.addMapping (source, ParamCache::slotForId (target), amount);
    };

    set ("oscShape", 3.0f);

    // Six magnets: ungrouped, first and second group in turn, all travelling.
    for (int m = 0; m < 6; ++m)
    {
        const auto n = juce::String (m);
        set ("mag" + n + "_exists", 1.0f);
        set ("mag" + n + "_cluster", (float) (m % 3) - 1.0f);
        set ("mag" + n + "_speedLR", 1.0f);
        set ("mag" + n + "_speedDU", m % 2 == 0 ? 1.0f : 0.0f);
        set ("mag" + n + "_openLR", m == 0 ? 1.0f : 0.0f);
        set ("mag" + n + "_distortType", (float) ((2 * m + 1) % 12));
        set ("magLeftRight" + n, -0.8f + 0.3f * (float) m);
        set ("magUpDown" + n, 0.15f * (float) (m - 2));
        set ("magSpeed" + n, m % 2 == 0 ? 0.4f : -0.6f);
        set ("magSpeedY" + n, 0.3f);
        set ("magSize" + n, -0.2f);
        set ("magPolarity" + n, m % 2 == 0 ? -1.0f : 0.5f);
        set ("magFx" + n, 0.5f);
    }
    set ("magDelay1", 0.05f);
    set ("magFeedback1", 0.6f);
    set ("magPhase2", 0.3f);
    set ("magBend3", 0.4f);
    set ("magUnfold4", 0.3f);
    set ("magResolution4", 0.5f);
    set ("mag5_anchored", 1.0f);

    set ("actionEnabled", 1.0f);
    set ("attraction", 0.4f);
    set ("actionRepulsion", 0.3f);
    set ("actionFriction", 0.2f);
    set ("actionDepth", 0.5f);

    // Stereo pairs, octave layers, negative-octave FM, subs, unison.
    set ("pan12", 0.5f);
    set ("pan12Detune", 0.4f);
    set ("panSplit", 0.6f);
    set ("splitDetune", 0.3f);
    set ("oct2Up", 0.5f);
    set ("oct2Detune", 0.3f);
    set ("octNegFM", 1.0f);
    set ("stereoPath", 1.0f);
    set ("subMix", 0.5f);
    set ("sub2Mix", 0.3f);
    set ("unisonVoices", 2.0f);
    p.synth.unisonCount = 2;
    p.extraOscSpawned = true;
    for (int e = 1; e <= 5; ++e)
        set ("extraOsc" + juce::String (e) + "Blend", e % 2 == 0 ? -0.4f : 0.4f);

    // The global shaping and the view.
    set ("straighten", 0.3f);
    set ("noiseLayer", 0.1f);
    set ("centerX", 0.1f);
    set ("zoomX", 0.2f);
    set ("warpX", 0.2f);
    set ("centerY", 0.1f);
    set ("zoomY", 0.2f);
    set ("phaseGlobal", 0.1f);
    set ("magZoom", 0.2f);
    set ("magCenter", 0.1f);
    set ("autoZoomEnabled", 1.0f);

    // Both filters.
    set ("filterCutoff", 0.6f);
    set ("filterReso", 0.5f);
    set ("filterVowel", 0.4f);
    set ("filterDrive", 6.0f);
    set ("pfCycleSkip", 0.5f);
    set ("pfCurvature", 0.3f);
    set ("pfCutoff", -0.3f);
    set ("pfReso", 0.5f);
    set ("pfDryWet", 0.8f);
    for (int v = 0; v < p.numVoices; ++v)
        p.voices[(size_t) v]->getPreFilter()->stereoWidth = 0.5f;

    // Modulation sources on targets.
    for (int n = 1; n <= 8; ++n)
    {
        set ("lfo" + juce::String (n) + "Depth", 1.0f);
        set ("lfo" + juce::String (n) + "Speed", 0.5f);
    }
    set ("lfo3PerVoice", 1.0f);
    for (int k = 0; k < 8; ++k)
        set ((k == 0 ? juce::String ("stepSeq") : "stepSeq" + juce::String (k)) + "Depth", 1.0f);
    set ("envDepth3", 0.5f);
    set ("sourceType1", 5.0f);
    set ("sourceDepth", 1.0f);
    map (2, "filterCutoff", 0.3f);
    map (5, "pfCutoff", 0.3f);
    map (6, "magForce0", 0.3f);
    map (7, "chorusRate", 0.3f);
    map (8, "delayFeedback", 0.2f);
    map (9, "reverbDamping", 0.3f);
    map (10, "efCutoff", 0.3f);
    map (11, "tanhMix", 0.3f);
    map (14, "magSize1", 0.2f);
    map (20, "gain", 0.1f);
    map (21, "filterReso", 0.2f);
    map (28, "pan12", 0.2f);
    map (32, "delayMix", 0.2f);
    map (13, "filterVowel", 0.3f);
    auto& slot = p.magPosMods[1].slots[0];
    slot.source = 2;
    slot.endX = 0.3f;
    slot.active = true;

    // The note sequencer plays a pattern; mono mode glides between its notes.
    auto& seq = p.stepSequencer;
    seq.clearPattern();
    for (int step = 0; step < 16; step += 2)
        seq.addNote (48 + (step * 5) % 24, step, 2);
    seq.start();
    p.monoSpawned = true;
    set ("monoEnabled", 1.0f);
    set ("glideTime", 0.3f);
    set ("glideMode", 1.0f);

    // Every master effect, the freeze stage among them.
    auto& chain = p.effectsChain;
    for (auto* on : { &chain.chorusOn, &chain.delayOn, &chain.reverbOn, &chain.extraFilterOn, &chain.tanhCompOn,
                      &chain.mainVolOn })
        *on = true;
    chain.setOrder ("FCDRZ3G", 7);
    for (const char* id : { "chorusEnabled", "delayEnabled", "reverbEnabled", "efEnabled", "tanhCompEnabled",
                            "mainVolEnabled", "freezeEnabled" })
        set (id, 1.0f);
    set ("chorusAmt", 0.5f);
    set ("delayMix", 0.3f);
    set ("delayFeedback", 0.6f);
    set ("delayPingPong", 0.5f);
    set ("reverbMix", 0.3f);
    set ("efVowel", 0.4f);
    set ("tanhDrive", 0.5f);

    // The editor's side: looper, wave followers, scope and full display frames.
    p.looperRecording = true;
    p.requestWaveFollower (0, true);
    p.requestWaveFollower (1, true);
    p.scopeOn = true;
    p.fullDisplayMode = true;
}

} // namespace testsupport
