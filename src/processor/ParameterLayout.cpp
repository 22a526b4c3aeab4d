/*
 * Declares every parameter the processor exposes: its ID, display name, range, step and default.
 * One builder runs through a chain of helper functions, each appending a themed batch to the
 * builder's list, and createParameterLayout hands the finished list to JUCE's value tree state.
 * The helpers share nothing but that list, so registration order is simply call order. IDs are the
 * keys by which stored state and the parameter cache find a parameter, so they must be unique and
 * stay as they are; display names carry no such duty. Many IDs are assembled from a prefix and a
 * number, and the numbering starts at 0 in some families and at 1 in others.
 */
#include "processor/PluginProcessor.h"
#include "processor/CycleSkipRange.h"

namespace
{

using Range = juce::NormalisableRange<float>;

// Envelope times feel linear to the ear only when the short end gets most of the travel.
constexpr float timeSkew = 0.3f;

// Collects parameters in call order and gives them up once, through build. The named methods
// differ only in the step and skew they choose, so a range that fits none of them goes straight to
// addFloat.
class LayoutBuilder
{
public:
    // A step of 0 means no snapping and a skew of 1 means a linear knob. Hosts store automation as
    // 0..1, so changing a range changes what old automation means: 0.75 on -12..12 gives 6, but on
    // -24..24 it would give 12.
    void continuous (const juce::String& id, const juce::String& name, float start, float end, float def)
    {
        addFloat (id, name, Range (start, end, 0.0f, 1.0f), def);
    }

    // Still a float parameter, but values snap to whole steps counted from start. On 0..18 a host
    // position of 0.4 lands on 7.2 and snaps to 7. Both ends are legal values, so 0..18 has 19
    // settings.
    void stepped (const juce::String& id, const juce::String& name, float start, float end, float def)
    {
        addFloat (id, name, Range (start, end, 1.0f, 1.0f), def);
    }

    // A switch is a float with the two legal values 0 and 1, not a juce::AudioParameterBool, so
    // code that casts the parameter to the bool type gets nullptr.
    void toggle (const juce::String& id, const juce::String& name, float def)
    {
        stepped (id, name, 0.0f, 1.0f, def);
    }

    // With skew s, knob position p maps to start + (end - start) * p^(1/s). At 0.3 the middle of a
    // 0.001..5 knob gives about 0.497 instead of 2.5. The skew also shapes host automation, so
    // changing it alters the times that recorded curves produce.
    void time (const juce::String& id, const juce::String& name, float start, float end, float def)
    {
        addFloat (id, name, Range (start, end, 0.0f, timeSkew), def);
    }

    // Unlike stepped, this makes an AudioParameterInt, a different class to cast to. Both limits
    // are included, so 0..4 has five values.
    void integer (const juce::String& id, const juce::String& name, int min, int max, int def)
    {
        params.push_back (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, name, min, max, def));
    }

    // Every float parameter passes through here, whichever method made its range. The 1 beside the
    // ID is JUCE's version hint, and integer passes the same one.
    void addFloat (const juce::String& id, const juce::String& name, Range range, float def)
    {
        params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, def));
    }

    // Call once, last. The range form of add moves the pointers out of the list, so the layout
    // then owns the parameters and the list is left holding nulls.
    juce::AudioProcessorValueTreeState::ParameterLayout build()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (params.begin(), params.end());
        return layout;
    }

private:
    // Held by their common base class so that float and int parameters share one list and keep
    // their relative order.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
};

// Turns the index into a juce::String, so that + joins text. A literal plus a bare int would
// compile as pointer arithmetic and yield a wrong ID.
juce::String num (int i) { return juce::String (i); }

// Also registers the curves of envelope 2, which is why addEnvelopes2To8 adds none for it.
void addGlobalsAndEnvelope1 (LayoutBuilder& b)
{
    b.continuous ("gain", "Gain", 0, 1, 0.5f);
    b.continuous ("pitch", "Pitch", -12, 12, 0);
    b.continuous ("lfoSpeedScale", "LFO Speed", 0, 1, 0.5f);
    b.continuous ("lfoDepthScale", "LFO Depth", 0, 1, 0.5f);
    b.continuous ("envSpeedScale", "ENV Speed", 0, 1, 0.5f);
    b.continuous ("envDepthScale", "ENV Depth", 0, 1, 0.5f);
    b.continuous ("allSpeed", "All Speed", 0, 1, 0.5f);
    b.continuous ("allDepth", "All Depth", 0, 1, 0.5f);
    b.continuous ("allSpeedDepth", "All", 0, 1, 0.5f);
    b.toggle ("monoEnabled", "Mono", 0);
    b.continuous ("glideTime", "Glide", 0, 1, 0);
    b.toggle ("glideMode", "Glide Mode", 0);
    b.toggle ("monoRetrigger", "Retrigger", 1);
    b.continuous ("attackCurve", "Attack Curve", 0.1f, 4, 1);
    b.continuous ("decayCurve", "Decay Curve", 0.1f, 4, 1);
    b.continuous ("releaseCurve", "Release Curve", 0.1f, 4, 1);
    b.continuous ("attackCurve2", "Attack Curve 2", 0.1f, 4, 1);
    b.continuous ("decayCurve2", "Decay Curve 2", 0.1f, 4, 1);
    b.continuous ("releaseCurve2", "Release Curve 2", 0.1f, 4, 1);
    b.stepped ("octaveShift", "Octave", -3, 3, 0);
    b.continuous ("macro1", "Macro 1", -1, 1, 0);

    // The first word of each pair builds the ID and the second the display name: "UpDown" and
    // "Up/Down" give magMacroUpDown, shown as "Mag Macro Up/Down". The 14 rows match
    // ParamCache::numMagMacros.
    static const char* const macroWords[][2] = {
        { "Force", "Force" }, { "Speed", "Speed" }, { "UpDown", "Up/Down" }, { "LeftRight", "Left/Right" },
        { "Size", "Size" }, { "Polarity", "Polarity" }, { "Shape", "Shape" }, { "Resolution", "Resolution" },
        { "Phase", "Phase" }, { "Unfold", "Unfold" }, { "Bend", "Bend" }, { "Delay", "Delay" },
        { "Feedback", "Feedback" }, { "Fx", "FX" }
    };
    for (auto& word : macroWords)
        b.continuous (juce::String ("magMacro") + word[0], juce::String ("Mag Macro ") + word[1], -1, 1, 0);

    b.continuous ("magAbsolute", "Mag Absolute", 0, 1, 0);
    b.continuous ("macroMacro", "Macro-Macro", 0, 1, 0);
    b.continuous ("magZoom", "Mag Zoom", -1, 1, 0);
    b.continuous ("magCenter", "Mag Center", -1, 1, 0);
    b.time ("attack", "Attack", 0.001f, 5, 0.01f);
    b.time ("decay", "Decay", 0.001f, 5, 0.1f);
    b.continuous ("sustain", "Sustain", 0, 1, 0.8f);
    b.time ("release", "Release", 0.001f, 10, 0.3f);
    b.continuous ("envDepth", "Env Depth", -1, 1, 1);
    b.continuous ("filterCutoff", "Cutoff", 0, 1, 1);
    b.continuous ("filterReso", "Resonance", 0, 1, 0);
    b.continuous ("filterDrive", "Drive", 0, 36, 0);
    b.continuous ("filterMorph", "Morph", 0, 1, 0);
    b.continuous ("filterSlope", "Slope", 0, 1, 0.5f);
    b.continuous ("filterVowel", "Vowel", 0, 1, 0);
    b.continuous ("filterFormantShift", "Formant", 0, 1, 0.5f);
    b.continuous ("filterDryWet", "Dry/Wet", 0, 1, 1);
    // The range comes from CycleSkipRange, so this bypasses the builder's own range shapes. Any
    // change to the mapping belongs there, not here.
    b.addFloat ("pfCycleSkip", "Cycle Skip", CycleSkipRange::make(), 0);
    b.continuous ("pfCurvature", "Curvature", 0, 1, 0);
    b.continuous ("pfCutoff", "PF Cutoff", -1, 1, 0);
    b.continuous ("pfReso", "PF Reso", 0, 1, 0);
    b.continuous ("pfDryWet", "PF Dry/Wet", 0, 1, 1);
}

// Fifteen properties for each of eight magnets, the same counts as ParamCache::magnetProperties
// and numMagnets. IDs count from 0 and names from 1, so magForce0 appears as "Force 1" and
// magForce7 as "Force 8".
void addMagnetShaping (LayoutBuilder& b)
{
    for (int i = 0; i < 8; ++i)
    {
        const auto n = " " + num (i + 1);
        b.continuous ("magForce" + num (i), "Force" + n, -2, 2, 1);
        b.continuous ("magSpeed" + num (i), "Speed" + n, -1, 1, 0);
        b.continuous ("magSpeedY" + num (i), "Speed Y" + n, -1, 1, 0);
        b.continuous ("magUpDown" + num (i), "Up/Down" + n, -1, 1, 0);
        b.continuous ("magLeftRight" + num (i), "Left/Right" + n, -1, 1, 0);
        b.continuous ("magPhase" + num (i), "Phase" + n, -1, 1, 0);
        b.continuous ("magSize" + num (i), "Size" + n, -1, 1, -0.6f);
        b.continuous ("magPolarity" + num (i), "Polarity" + n, -1, 1, -1);
        b.continuous ("magShape" + num (i), "Shape" + n, -1, 1, 0);
        b.continuous ("magResolution" + num (i), "Resolution" + n, -1, 1, 0);
        b.continuous ("magFx" + num (i), "FX" + n, -1, 1, 0);
        b.continuous ("magUnfold" + num (i), "Unfold" + n, -1, 1, 0);
        b.continuous ("magBend" + num (i), "Bend" + n, -1, 1, 0);
        b.continuous ("magDelay" + num (i), "Delay" + n, -0.25f, 0.25f, 0);
        b.continuous ("magFeedback" + num (i), "Feedback" + n, -1, 1, 0);
    }
}

void addViewLayersAndChorus (LayoutBuilder& b)
{
    b.continuous ("magSp", "Mag Speed", 0, 1, 0.5f);
    // Shown to the host as "Reserved", yet it occupies a place in the order: removing it would
    // move each later parameter up by one.
    b.continuous ("wfEnd", "Reserved", -1, 1, 0);
    b.continuous ("zoomX", "Zoom X", -1, 1, 0);
    b.continuous ("warpX", "Warp X", -1, 1, 0);
    b.continuous ("looperScrub", "Looper Scrub", -1, 1, 0);
    b.continuous ("pan12", "Pan 1&2", -1, 1, 0);
    b.continuous ("pan12Detune", "Pan 1&2 Detune", -1, 1, 0);
    b.continuous ("panSplit", "Pan Split", -1, 1, 0);
    b.continuous ("splitDetune", "Split Detune", -1, 1, 0);
    b.continuous ("oct2Up", "+2 Oct", -1, 1, 0);
    b.continuous ("oct2Detune", "+2 Det", -1, 1, 0);
    b.continuous ("subMix", "SubOct1", 0, 1, 0);
    b.continuous ("sub2Mix", "SubOct2", 0, 1, 0);
    b.continuous ("subSource", "SubSource", 0, 1, 0);
    b.continuous ("zoomY", "Zoom Y", -1, 1, 0);
    b.continuous ("centerX", "Center X", -1, 1, 0);
    b.continuous ("centerY", "Center Y", -1, 1, 0);
    b.continuous ("straighten", "Straighten", -1, 1, 0);
    b.continuous ("phaseGlobal", "Phase Global", -1, 1, 0);
    b.continuous ("noiseLayer", "Noise", -1, 1, 0);
    b.continuous ("chorusAmt", "Chorus", 0, 1, 0);
    b.continuous ("chorusDetune", "Chr Detune", 0, 1, 0.3f);
    b.continuous ("chorusRate", "Chr Rate", 0, 1, 0.3f);
    b.continuous ("chorusFilter", "Chr Filter", -1, 1, 0);
}

// The first envelope has no number in its IDs ("attack"); the others append theirs ("attack2",
// "attack8").
void addEnvelopes2To8 (LayoutBuilder& b)
{
    b.time ("attack2", "Attack 2", 0.001f, 5, 0.01f);
    b.time ("decay2", "Decay 2", 0.001f, 5, 0.3f);
    b.continuous ("sustain2", "Sustain 2", 0, 1, 1);
    b.time ("release2", "Release 2", 0.001f, 10, 0.5f);
    b.continuous ("envDepth2", "Env2 Depth", -1, 1, 1);

    // Starts at 3 because envelope 2 has its own lines above and its curves were added with the
    // globals; starting at 2 would register those IDs twice. Release ends at 5 here but at 10 for
    // envelopes 1 and 2, so a half-turned knob gives about 0.5 here and about 1 there.
    for (int i = 3; i <= 8; ++i)
    {
        const auto n = num (i);
        const auto prefix = "ENV" + n + " ";
        b.time ("attack" + n, prefix + "Attack", 0.001f, 5, 0.01f);
        b.time ("decay" + n, prefix + "Decay", 0.001f, 5, 0.3f);
        b.continuous ("sustain" + n, prefix + "Sustain", 0, 1, 1);
        b.time ("release" + n, prefix + "Release", 0.001f, 5, 0.3f);
        b.continuous ("envDepth" + n, prefix + "Depth", -1, 1, 1);
        b.continuous ("attackCurve" + n, prefix + "Attack Curve", 0.1f, 4, 1);
        b.continuous ("decayCurve" + n, prefix + "Decay Curve", 0.1f, 4, 1);
        b.continuous ("releaseCurve" + n, prefix + "Release Curve", 0.1f, 4, 1);
    }

    b.toggle ("env1Adr", "ENV1 ADR", 0);
    b.toggle ("env2Adr", "ENV2 ADR", 0);
}

// The four knobs that all eight LFOs share. The number goes into ID and name unchanged, so 3 gives
// lfo3Speed, shown as "LFO3 Speed".
void addLfoShape (LayoutBuilder& b, int n)
{
    const auto id = "lfo" + num (n);
    const auto name = "LFO" + num (n) + " ";
    b.continuous (id + "Speed", name + "Speed", 0, 1, 0.3f);
    b.continuous (id + "Depth", name + "Depth", -1, 1, 0);
    b.continuous (id + "Phase", name + "Phase", -0.5f, 0.5f, 0);
    b.continuous (id + "Exp", name + "Exp", -1, 1, 0);
}

void addLfos (LayoutBuilder& b)
{
    addLfoShape (b, 1);

    // LFO 1 is left out because its waveform and switches follow below, after the oscillator
    // shape; including it here would duplicate their IDs.
    for (int n = 2; n <= 8; ++n)
    {
        addLfoShape (b, n);
        b.integer ("lfo" + num (n) + "Waveform", "LFO" + num (n) + " Wave", 0, 4, 0);
        b.toggle ("lfo" + num (n) + "Retrig", "LFO" + num (n) + " Retrig", 0);
    }

    b.integer ("oscShape", "Osc Shape", 1, 8, 7);
    b.integer ("lfo1Waveform", "LFO1 Wave", 0, 4, 0);
    b.toggle ("lfo1Retrig", "LFO1 Retrig", 0);
    b.toggle ("lfo1PerVoice", "LFO1 PerVoice", 0);

    for (int n = 2; n <= 8; ++n)
        b.toggle ("lfo" + num (n) + "PerVoice", "LFO" + num (n) + " PerVoice", 0);

    b.integer ("unisonVoices", "Unison Voices", 1, 8, 1);
}

void addExtraOscillatorsAndSources (LayoutBuilder& b)
{
    // These IDs count from 1, while the shape and octave of the same oscillators count from 0:
    // extraOsc1Blend belongs with eoShape0.
    for (int n = 1; n <= 5; ++n)
    {
        const auto id = "extraOsc" + num (n);
        const auto name = "ExOsc" + num (n) + " ";
        b.continuous (id + "Blend", name + "Osc Vol", -1, 1, 0);
        b.continuous (id + "Detune", name + "Detune", -0.5f, 0.5f, 0);
        b.continuous (id + "Pan", name + "Pan", -1, 1, 0);
        b.continuous (id + "MainVoice", name + "AM/FM", -1, 1, 0);
        b.continuous (id + "MainVol", name + "Main Vol", -1, 1, 0);
    }

    b.toggle ("macroSpawned", "Macro Spawned", 0);
    b.toggle ("sourceSpawned", "Source Spawned", 0);
    // Source 1 carries no number in its spawned and depth IDs, so both loops begin at 2. Its type
    // does carry one: sourceType1.
    for (int n = 2; n <= 4; ++n)
        b.toggle ("source" + num (n) + "Spawned", "Source " + num (n) + " Spawned", 0);

    b.continuous ("sourceDepth", "Source 1 Depth", -1, 1, 1);
    for (int n = 2; n <= 4; ++n)
        b.continuous ("source" + num (n) + "Depth", "Source " + num (n) + " Depth", -1, 1, 1);

    b.toggle ("magZoomSpawned", "Zoom M Spawned", 0);
}

// Both prefixes are used as given: the ID prefix has no separator, and the name prefix must end in
// a space.
void addStepSequencer (LayoutBuilder& b, const juce::String& id, const juce::String& name)
{
    b.continuous (id + "Speed", name + "Speed", 0, 1, 0.5f);
    b.continuous (id + "Depth", name + "Depth", -1, 1, 1);
    b.continuous (id + "Swing", name + "Swing", -1, 1, 0);
    b.continuous (id + "Smooth", name + "Smooth", 0, 1, 0);
    b.toggle (id + "Retrig", name + "Retrig", 0);
    b.toggle (id + "PerNote", name + "Per Note", 0);
    b.continuous (id + "NoteSyncBeat", name + "Note Sync", 0, 16, 0);
    b.stepped (id + "StepCount", name + "Steps", 1, 16, 16);
    b.toggle (id + "Spawned", name + "Spawned", 0);
}

void addStepSequencers (LayoutBuilder& b)
{
    addStepSequencer (b, "stepSeq", "Step Seq ");
    // The first sequencer's ID has no number, so the ID runs one behind the name from here on:
    // stepSeq1Speed is "StepSeq2 Speed", and stepSeq7Speed is "StepSeq8 Speed".
    for (int i = 1; i <= 7; ++i)
        addStepSequencer (b, "stepSeq" + num (i), "StepSeq" + num (i + 1) + " ");
}

void addEffectsAndAction (LayoutBuilder& b)
{
    b.toggle ("chorusEnabled", "Chorus On", 0);
    b.continuous ("tanhDrive", "Drive", 0, 1, 0);
    b.continuous ("tanhMix", "Mix", 0, 1, 1);
    b.toggle ("tanhCompEnabled", "TanhComp On", 0);
    b.continuous ("mainVol", "Main Vol", 0, 1, 0.5f);
    b.toggle ("mainVolEnabled", "Main Vol On", 0);
    b.toggle ("delayEnabled", "Delay On", 0);
    b.stepped ("delayTime", "Delay Time", 0, 18, 8);
    b.continuous ("delayFeedback", "Delay Feedback", 0, 0.95f, 0.3f);
    b.continuous ("delayMix", "Delay Mix", 0, 1, 0);
    b.continuous ("delayMs", "Delay Ms", -500, 500, 0);
    b.continuous ("delayPingPong", "Delay PingPong", -1, 1, 0);
    b.continuous ("delayWidth", "Delay Width", -1, 1, 0);
    b.continuous ("delayFilter", "Delay Filter", -1, 1, 0);
    b.toggle ("reverbEnabled", "Reverb On", 0);
    b.continuous ("reverbSize", "Rev Size", 0, 1, 0.5f);
    b.continuous ("reverbDamping", "Damping", -1, 1, 0);
    b.continuous ("reverbMix", "Rev Dry/Wet", 0, 1, 0.3f);
    b.continuous ("reverbPreDelay", "Rev Pre-Delay", 0, 1, 0);
    b.continuous ("attraction", "Attraction", -1, 1, 0.03f);
    b.continuous ("actionRepulsion", "Repulsion", -1, 1, 0.03f);
    b.continuous ("actionFriction", "Friction", 0, 1, 0.03f);
    b.continuous ("actionDepth", "Action Depth", -1, 1, 1);
    b.continuous ("actionSmooth", "Action Smooth", 0, 1, 0.5f);
    b.toggle ("actionEnabled", "Action On", 0);

    // Numbered from 0 in the ID and from 1 in the name: motionRec0Speed is "MotRec1 Speed".
    for (int i = 0; i < 8; ++i)
    {
        const auto name = "MotRec" + num (i + 1);
        b.continuous ("motionRec" + num (i) + "Speed", name + " Speed", 0, 1, 0);
        b.continuous ("motionRec" + num (i) + "Depth", name + " Depth", -1, 1, 0);
    }

    b.toggle ("freezeEnabled", "Freeze On", 0);
    b.toggle ("efEnabled", "Extra Filter On", 0);
    b.continuous ("efCutoff", "EF Cutoff", 0, 1, 1);
    b.continuous ("efReso", "EF Reso", 0, 1, 0);
    b.continuous ("efDrive", "EF Drive", 0, 36, 0);
    b.continuous ("efMorph", "EF Morph", 0, 1, 0);
    b.continuous ("efSlope", "EF Slope", 0, 1, 0.5f);
    b.continuous ("efDryWet", "EF Dry/Wet", 0, 1, 1);
    b.continuous ("efVowel", "EF Vowel", 0, 1, 0);
    b.continuous ("efFormantShift", "EF Formant", 0, 1, 0.5f);
    b.toggle ("stereoPath", "Stereo Path", 0);
    b.toggle ("stripTextBlack", "Strip Text Black", 0);

    for (int n = 1; n <= 4; ++n)
    {
        b.continuous ("wf" + num (n) + "Depth", "WF" + num (n) + " Depth", -1, 1, 0);
        b.continuous ("wf" + num (n) + "Smooth", "WF" + num (n) + " Speed", 0, 1, 0.5f);
    }
}

// The remaining per-magnet state, under IDs with an underscore such as mag0_posX. The index
// matches that of the shaping IDs, so mag0_exists and magForce0 concern the same magnet, though
// the name here shows the index itself, "Mag0 Exists".
void addMagnetSwitches (LayoutBuilder& b)
{
    for (int i = 0; i < 8; ++i)
    {
        const auto id = "mag" + num (i) + "_";
        const auto name = "Mag" + num (i) + " ";
        // Only the first magnet exists by default; the other seven have their parameters
        // registered all the same, since the set is fixed once the layout is built.
        b.toggle (id + "exists", name + "Exists", i == 0 ? 1.0f : 0.0f);
        b.continuous (id + "posX", name + "Pos X", 0, 1, 0.5f);
        b.continuous (id + "posY", name + "Pos Y", 0, 1, 0.5f);
        b.toggle (id + "speedLR", name + "Speed LR", 1);
        b.toggle (id + "speedDU", name + "Speed DU", 0);
        b.toggle (id + "openLR", name + "Open LR", 0);
        b.toggle (id + "openDU", name + "Open DU", 0);
        b.stepped (id + "distortType", name + "Distort Type", 0, 11, 0);
        b.toggle (id + "anchored", name + "Anchored", 0);
        b.toggle (id + "reversed", name + "Reversed", 0);
        b.toggle (id + "muted", name + "Muted", 0);
        b.toggle (id + "parked", name + "Parked", 0);
        // Nine settings, with the default -1 lying below the eight that count from 0.
        b.stepped (id + "cluster", name + "Cluster", -1, 7, -1);
        b.continuous (id + "dirX", name + "Dir X", -1, 1, 1);
        b.continuous (id + "dirY", name + "Dir Y", -1, 1, 1);
    }
}

void addStepValuesAndChoices (LayoutBuilder& b)
{
    // Adds 8 * 16 = 128 parameters, from stepVal0_0 ("StepSeq1 Step 1") to stepVal7_15 ("StepSeq8
    // Step 16"). The inner bound equals the largest StepCount, so each step a sequencer can be set
    // to has a value.
    for (int s = 0; s < 8; ++s)
        for (int k = 0; k < 16; ++k)
            b.continuous ("stepVal" + num (s) + "_" + num (k),
                          "StepSeq" + num (s + 1) + " Step " + num (k + 1), 0, 1, 0.5f);

    // Counts from 0, unlike the other LFO IDs: lfoBeatMult0 goes with lfo1Speed.
    for (int i = 0; i < 8; ++i)
        b.continuous ("lfoBeatMult" + num (i), "LFO" + num (i + 1) + " Beat Mult", 0, 16, 0);

    for (int n = 1; n <= 4; ++n)
        b.stepped ("sourceType" + num (n), "Source " + num (n) + " Type", 0, 11, 0);

    for (int i = 0; i < 5; ++i)
    {
        b.stepped ("eoShape" + num (i), "ExtraOsc" + num (i + 1) + " Shape", 0, 8, 0);
        b.stepped ("eoOctave" + num (i), "ExtraOsc" + num (i + 1) + " Octave", -3, 3, 0);
    }
}

void addEngineSwitches (LayoutBuilder& b)
{
    b.toggle ("delayFeedbackLoop", "Delay Feedback Loop", 0);
    b.toggle ("brickwallLimiter", "Brickwall Limiter", 1);
    b.toggle ("reverbBroken", "Reverb Broken", 0);
    b.toggle ("zoomOutRepeat", "Zoom Out Repeat", 1);
    b.stepped ("vowelSet", "Vowel Set", 0, 6, 0);
    b.toggle ("vowelContrast", "Vowel Contrast", 1);
    b.toggle ("octaveMode12", "Octave Mode 12", 0);
    b.toggle ("octNegFM", "Oct Neg FM", 0);
    b.toggle ("phaseDelayFull", "Phase Delay Full", 1);
    b.toggle ("outlineMagnets", "Outline Magnets", 0);
    b.stepped ("delayFbMode", "Delay Fb Mode", 0, 2, 0);
    b.toggle ("looperPlaying", "Looper Playing", 0);
    // Start and end are independent parameters; the layout itself does not keep start below end.
    b.continuous ("looperLoopStart", "Looper Loop Start", 0, 1, 0);
    b.continuous ("looperLoopEnd", "Looper Loop End", 0, 1, 1);
    b.toggle ("subFullQuality", "Sub Full Quality", 1);
    b.toggle ("autoZoomEnabled", "Auto Zoom", 0);
    b.toggle ("autoDampEnabled", "Auto Damp", 1);
    b.toggle ("sameFormEnabled", "Same Form", 0);
    b.toggle ("hardWallEnabled", "Hard Wall", 0);
    b.toggle ("normalizeEnabled", "Normalize", 0);
    b.toggle ("magnetsPaused", "Magnets Paused", 0);
    b.toggle ("freezeActive", "Freeze", 0);
    b.toggle ("looperNoteRetrig", "Looper Retrig", 0);
    b.toggle ("looperPingPong", "Looper Ping Pong", 0);
    b.toggle ("looperPlayDirFwd", "Looper Direction", 1);
    b.stepped ("looperBarLength", "Looper Bar Length", 1, 64, 64);
}

} // namespace

// The order of these calls sets the order of the processor's parameter list, so inserting a helper
// or a line shifts the index of all that follow. Lookups by ID are unaffected.
juce::AudioProcessorValueTreeState::ParameterLayout ZelnProcessor::createParameterLayout()
{
    LayoutBuilder b;
    addGlobalsAndEnvelope1 (b);
    addMagnetShaping (b);
    addViewLayersAndChorus (b);
    addEnvelopes2To8 (b);
    addLfos (b);
    addExtraOscillatorsAndSources (b);
    addStepSequencers (b);
    addEffectsAndAction (b);
    addMagnetSwitches (b);
    addStepValuesAndChoices (b);
    addEngineSwitches (b);
    return b.build();
}
