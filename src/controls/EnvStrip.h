#pragma once

#include <JuceHeader.h>
#include <array>
#include <functional>
#include "controls/EnvGraph.h"
#include "controls/KnobController.h"
#include "controls/ModArrowButton.h"

class Envelope;
class ModulationRouter;
class ParamCache;
class ParamCacheEntry;

// The cache entry of an envelope parameter: "attack", "decay", "sustain",
// "release" or "envDepth", alone, with "2" or with "3".."8"; null for any other ID.
ParamCacheEntry* getCacheEntry (ParamCache& cache, const juce::String& id);

// The panel of one modulation envelope: the Attack, Decay, Sustain, Release and
// Depth knobs, the graph and the assign arrow, bound to the parameters of one
// ID suffix ("", "2", "3".."8"). The editor moves the children into its grid;
// the strip itself is never shown. At 30 Hz it shows the envelope's modulated
// values and the playing voices in the graph and follows the ADR switch; the
// editor's tick keeps the knobs in step with the host.
// Message thread only; the cache values and the voice envelopes are read as
// the audio thread last published them.
class EnvStrip : public juce::Component,
                 private juce::Timer
{
public:
    static constexpr int refreshHz = 30;
    static constexpr int maxVoices = EnvGraph::maxVoiceMarkers;
    static constexpr juce::uint32 knobStripColour = MiniKnob::defaultStripColour;
    static constexpr juce::uint32 firstArrowColour = 0xFF88FF88;    // ENV1, and every arrow's own colour
    static constexpr juce::uint32 otherArrowColour = 0xFFFFFFBB;
    static constexpr float attackDecaySpan = 4.999f;                // seconds above the floor
    static constexpr float releaseSpan = 9.999f;
    static constexpr float minSeconds = 0.001f;

    EnvStrip (const juce::String& suffix, juce::AudioProcessorValueTreeState& apvts, ParamCache& cache);
    ~EnvStrip() override;

    // The seconds the graph shows for a time whose own value is u and modulated value c: the
    // modulation is added on the knob's skewed scale over a span of seconds above the floor.
    static float shownSeconds (float u, float c, float span) noexcept;

    // Makes the five knobs assign targets on their slots (Attack, Decay, Sustain, Release, Depth).
    void setRouter (ModulationRouter* router, int attackSlot, int decaySlot, int sustainSlot, int releaseSlot,
                    int depthSlot, std::function<void()> onMappingChanged);
    void setNameStripHeight (int height);

    // One refresh, as the timer runs it.
    void tick();

    void resized() override {}

    std::array<const Envelope*, maxVoices> voiceEnvelopes {};   // the strip's envelope in voices 1..7
    int voiceEnvelopeCount = 0;
    const juce::String suffix;

    KnobController attackKnob { "Attack" };
    KnobController decayKnob { "Decay" };
    KnobController sustainKnob { "Sustain" };
    KnobController releaseKnob { "Release" };
    KnobController depthKnob { "Depth" };
    EnvGraph graph;
    ModArrowButton arrow { juce::Colour (firstArrowColour) };
    const juce::Colour arrowColour;

private:
    // The knobs' parameters in this order, then the three curves.
    enum Value : int { attackValue, decayValue, sustainValue, releaseValue, depthValue, numKnobs,
                       attackCurveValue = numKnobs, decayCurveValue, releaseCurveValue, numValues };
    static constexpr int numTimeKnobs = depthValue;

    // A parameter with its cache entry; either may be missing.
    struct Binding
    {
        juce::RangedAudioParameter* parameter = nullptr;
        ParamCacheEntry* entry = nullptr;

        void write (float normalised) const;
        void write (float normalised, DragGesture&) const;
        void activate() const;
    };

    void timerCallback() override { tick(); }

    KnobController& knobFor (int value) noexcept;
    void bindTimeKnob (int value);
    void bindDepthKnob();
    // The knob's drag touches the parameter and wakes the entry at its start; adds the knob.
    void bindGestures (KnobController&, const Binding&);
    void bindGraph();
    void showCacheValues();
    void showVoiceMarkers();
    void followAdrSwitch();

    juce::AudioProcessorValueTreeState& apvts;
    ParamCache& cache;
    std::array<Binding, numValues> bindings {};
    juce::RangedAudioParameter* adrSwitch = nullptr;   // only the first two envelopes have one

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvStrip)
};
