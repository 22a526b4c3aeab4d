/*
 * Connects the knobs, the graph and the ADR switch of one envelope to its parameters. The
 * constructor first looks up a parameter and a cache entry for each value, because the callbacks
 * it then installs refer to that table. Edits travel from a knob or the graph through a binding to
 * the host. In the other direction the timer's tick copies cached values and voice states into the
 * graph, then asks it to repaint.
 */
#include "controls/EnvStrip.h"
#include "engine/Envelope.h"
#include "processor/ModulationRouter.h"
#include "processor/ParamCache.h"

namespace
{
// Base IDs in the strip's value order: the five knobs, then the three curves.
constexpr const char* valueBases[] = { "attack", "decay", "sustain", "release", "envDepth",
                                       "attackCurve", "decayCurve", "releaseCurve" };
constexpr int numEntryBases = 5;           // the IDs that getCacheEntry answers for
constexpr float skew = 0.3f;               // the time knobs' skew: position = (share of the span)^0.3
constexpr float inverseSkew = 1.0f / skew;
constexpr float adrSwitchThreshold = 0.5f;

// Accepts an empty suffix or one digit from 2 to 8, so "1", "9" and "10" are refused.
bool isEnvelopeSuffix (const juce::String& s)
{
    return s.isEmpty() || (s.length() == 1 && s[0] >= '2' && s[0] <= '8');
}

// An empty result means the envelope has no switch, and bindGraph then leaves the ADR callback
// unset.
juce::String adrSwitchFor (const juce::String& suffix)
{
    return suffix.isEmpty() ? "env1Adr" : suffix == "2" ? "env2Adr" : juce::String();
}
} // namespace

// What follows the base must itself be a valid suffix. "attack3" leaves "3" and is looked up,
// while "attackCurve" also begins with "attack" but leaves "Curve" and gives null.
ParamCacheEntry* getCacheEntry (ParamCache& cache, const juce::String& id)
{
    for (int i = 0; i < numEntryBases; ++i)
    {
        const juce::String base (valueBases[i]);
        if (id.startsWith (base) && isEnvelopeSuffix (id.substring (base.length())))
            return cache.getEntry (id);
    }
    return nullptr;
}

void EnvStrip::Binding::write (float normalised) const
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (normalised);
}

// The graph's edits take this way, so that they belong to the gesture held from its press to its
// release.
void EnvStrip::Binding::write (float normalised, DragGesture& gesture) const
{
    gesture.write (parameter, normalised);
}

void EnvStrip::Binding::activate() const
{
    if (entry != nullptr)
        entry->activate();
}

float EnvStrip::shownSeconds (float u, float c, float span) noexcept
{
    // The clamp also keeps a negative base away from pow, which would return NaN for this
    // exponent.
    const auto p = std::pow (juce::jlimit (0.0f, 1.0f, (u - minSeconds) / span), skew);
    const auto n = p + (c - u) / span;
    return std::pow (juce::jlimit (0.0f, 1.0f, n), inverseSkew) * span + minSeconds;
}

EnvStrip::EnvStrip (const juce::String& stripSuffix, juce::AudioProcessorValueTreeState& tree, ParamCache& paramCache)
    : suffix (stripSuffix),
      arrowColour (stripSuffix.isEmpty() ? firstArrowColour : otherArrowColour),
      apvts (tree),
      cache (paramCache)
{
    // Must run before the bind calls, which read the table and capture references to its elements.
    // The array is a member and does not move, so those references last as long as the strip.
    for (int v = 0; v < numValues; ++v)
    {
        const auto id = juce::String (valueBases[v]) + suffix;
        bindings[(size_t) v] = { apvts.getParameter (id), isEnvelopeSuffix (suffix) ? cache.getEntry (id) : nullptr };
    }

    for (int v = 0; v < numTimeKnobs; ++v)
        bindTimeKnob (v);
    bindDepthKnob();
    bindGraph();

    addAndMakeVisible (graph);
    arrow.setColour (juce::TextButton::textColourOffId, arrowColour);
    arrow.setColour (juce::TextButton::textColourOnId, arrowColour);
    addAndMakeVisible (arrow);
    // Started last, when everything a tick touches has been set up.
    startTimerHz (refreshHz);
}

EnvStrip::~EnvStrip()
{
    // The Timer base would stop itself only after the members are destroyed, so the strip stops it
    // while they still exist.
    stopTimer();
}

// Any value past the four time and level knobs gives the depth knob, so pass only knob values
// here, not curve values.
KnobController& EnvStrip::knobFor (int value) noexcept
{
    switch (value)
    {
        case attackValue: return attackKnob;
        case decayValue: return decayKnob;
        case sustainValue: return sustainKnob;
        case releaseValue: return releaseKnob;
        default: return depthKnob;
    }
}

void EnvStrip::bindTimeKnob (int value)
{
    auto& knob = knobFor (value);
    const auto& b = bindings[(size_t) value];
    knob.setRange (0.0, 1.0, 0.5);
    // The starting value is set before onValueChange is installed, so it is not written back to
    // the parameter.
    if (b.parameter != nullptr)
        knob.setValue (b.parameter->getValue(), false);
    knob.knob.stripColour = juce::Colour (knobStripColour);
    knob.knob.repaint();

    knob.onValueChange = [&b, &knob]
    {
        b.write ((float) knob.getValue());
        b.activate();
    };
    bindGestures (knob, b);
}

void EnvStrip::bindGestures (KnobController& knob, const Binding& b)
{
    knob.onDragStart = [&b, &knob]
    {
        knob.gesture.touch (b.parameter);
        b.activate();
    };
    addAndMakeVisible (knob);
}

void EnvStrip::bindDepthKnob()
{
    const auto& b = bindings[depthValue];
    depthKnob.setRange (-1.0, 1.0, 1.0);
    // The knob is given the real depth. On the way out, 0.5 becomes (0.5 + 1) * 0.5 = 0.75, which
    // mirrors this conversion only for a linear -1..1 range.
    if (b.parameter != nullptr)
        depthKnob.setValue (b.parameter->convertFrom0to1 (b.parameter->getValue()), false);
    depthKnob.knob.bipolar = true;
    depthKnob.knob.repaint();

    // The knob holds the real -1..1 depth; the parameter takes it normalised, without waking the entry.
    depthKnob.onValueChange = [this, &b] { b.write ((float) (depthKnob.getValue() + 1.0) * 0.5f); };
    bindGestures (depthKnob, b);
}

void EnvStrip::bindGraph()
{
    graph.onEnvelopeChanged = [this] (float a, float d, float s, float r)
    {
        // The order must match the Value enum, since the index picks both the binding and the
        // knob.
        const std::array<float, numTimeKnobs> plain { a, d, s, r };
        for (int v = 0; v < numTimeKnobs; ++v)
        {
            const auto& b = bindings[(size_t) v];
            // Sustain is a 0..1 level already.
            const auto n = v == sustainValue || b.parameter == nullptr ? plain[(size_t) v]
                                                                       : b.parameter->convertTo0to1 (plain[(size_t) v]);
            b.write (n, graph.gesture);
            b.activate();
            knobFor (v).setValue (n, false);
        }
    };

    // For envelopes without a switch a right-click still flips the graph's own flag, and
    // followAdrSwitch sets it back to false on the next tick.
    if (const auto adrId = adrSwitchFor (suffix); adrId.isNotEmpty())
    {
        adrSwitch = apvts.getParameter (adrId);
        graph.adrMode = adrSwitch != nullptr && adrSwitch->getValue() > adrSwitchThreshold;
        graph.onModeToggled = [this] (bool on)
        {
            if (adrSwitch != nullptr)
                adrSwitch->setValueNotifyingHost (on ? 1.0f : 0.0f);
            sustainKnob.knob.stripDimmed = on;
            sustainKnob.repaint();
        };
        sustainKnob.knob.stripDimmed = graph.adrMode;
    }

    graph.onCurveChanged = [this] (int point, float c)
    {
        // The point is used as an offset into the bindings, so a value outside the three dots must
        // not get through.
        if (point < 0 || point >= EnvGraph::numCurveDots)
            return;
        const auto& b = bindings[(size_t) (attackCurveValue + point)];
        if (b.parameter != nullptr)
            b.write (b.parameter->convertTo0to1 (c), graph.gesture);
    };
}

void EnvStrip::setRouter (ModulationRouter* router, int attackSlot, int decaySlot, int sustainSlot, int releaseSlot,
                          int depthSlot, std::function<void()> onMappingChanged)
{
    // Slots are listed in Value order, because the loop uses one index for slot, knob and binding.
    const std::array<int, numKnobs> slots { attackSlot, decaySlot, sustainSlot, releaseSlot, depthSlot };
    for (int v = 0; v < numKnobs; ++v)
    {
        auto* knob = &knobFor (v);
        knob->assign.router = router;
        knob->assign.targetSlot = slots[(size_t) v];
        // Each knob gets its own copy of the shared callback and a plain pointer to itself, which
        // holds because the knobs are members of the strip.
        knob->assign.onMappingChanged = [onMappingChanged, knob] (int, int, bool)
        {
            if (onMappingChanged)
                onMappingChanged();
            knob->updateDisplay();
            knob->knob.repaint();
        };

        const auto* b = &bindings[(size_t) v];
        const bool realScale = v == depthValue;
        knob->assign.onSetNormalised = [knob, b, realScale] (float n)
        {
            // The depth knob works in -1..1, so a normalised 0.75 is shown as 0.5, while the
            // parameter receives n as it is.
            knob->setValue (realScale ? 2.0 * n - 1.0 : (double) n, false);
            b->write (n);
        };
    }
}

void EnvStrip::setNameStripHeight (int height)
{
    for (int v = 0; v < numKnobs; ++v)
    {
        auto& knob = knobFor (v);
        knob.knob.stripHeight = height;
        knob.knob.repaint();
    }
}

//==============================================================================
void EnvStrip::tick()
{
    // Values and markers are filled in before the repaint is requested. JUCE paints later on this
    // same thread, so an ADR change picked up after the request still appears in that painting.
    showCacheValues();
    showVoiceMarkers();
    graph.repaint();
    followAdrSwitch();
}

void EnvStrip::showCacheValues()
{
    // Values as the audio thread last published them: raw u and modulated c.
    const auto read = [this] (int value, auto&& show)
    {
        // Without a cache entry the graph keeps the value it has. Overwriting its times during a
        // sustain drag does not disturb the drag, which calculates from the values at the press.
        if (const auto* e = bindings[(size_t) value].entry)
            show (e->rawValue.load(), e->value.load());
    };

    // The release spans ten seconds on every envelope's scale.
    read (attackValue, [this] (float u, float c) { graph.attack = shownSeconds (u, c, attackDecaySpan); });
    read (decayValue, [this] (float u, float c) { graph.decay = shownSeconds (u, c, attackDecaySpan); });
    read (releaseValue, [this] (float u, float c) { graph.release = shownSeconds (u, c, releaseSpan); });
    // Sustain and depth need only the modulated value, limited because modulation may push it out
    // of range.
    read (sustainValue, [this] (float, float c) { graph.sustain = juce::jlimit (0.0f, 1.0f, c); });
    read (depthValue, [this] (float, float c) { graph.depth = juce::jlimit (-1.0f, 1.0f, c); });
    for (int point = 0; point < EnvGraph::numCurveDots; ++point)
        read (attackCurveValue + point, [this, point] (float, float c)
              { graph.curveOf (point) = juce::jlimit (EnvGraph::minCurve, EnvGraph::maxCurve, c); });
}

// Packs the sounding voices together: if voices 0 and 2 play and 1 is idle, they fill markers 0
// and 1.
void EnvStrip::showVoiceMarkers()
{
    int m = 0;
    for (int k = 0; k < std::min (voiceEnvelopeCount, maxVoices) && m < EnvGraph::maxVoiceMarkers; ++k)
    {
        const auto* env = voiceEnvelopes[(size_t) k];
        if (env == nullptr)
            continue;
        const auto stage = env->getShownState();
        if (stage == Envelope::idle)
            continue;
        // The state is passed on as a plain number, so Envelope must number its stages the way
        // markerPosition expects.
        graph.voiceStages[(size_t) m] = (int) stage;
        graph.voiceLevels[(size_t) m] = env->getShownLevel();
        ++m;
    }
    // Entries beyond the count are left over from earlier ticks, and paint does not read them.
    graph.voiceMarkerCount = m;
}

// The knobs follow their parameters with the editor's other bound knobs, in its tick.
void EnvStrip::followAdrSwitch()
{
    // Catches changes from outside the graph. A toggle made in the graph has already set adrMode,
    // so it finds no difference here, and a tick without a change repaints no knob.
    if (const bool adr = adrSwitch != nullptr && adrSwitch->getValue() > adrSwitchThreshold; adr != graph.adrMode)
    {
        graph.adrMode = adr;
        sustainKnob.knob.stripDimmed = adr;
        sustainKnob.repaint();
    }
}
