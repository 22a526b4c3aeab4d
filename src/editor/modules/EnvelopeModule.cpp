/*
 * Builds the strips of the spawnable envelopes once, hidden, and connects them to the modulation
 * router, the parameters and the colour groups. After that parts() hands out a strip's controls,
 * spawned() loads its knobs from the parameters, and despawned() puts the parameters back to their
 * resets. One envelope has three numbers: strip index i, envelope number i + firstNumber in names
 * and captions, and router source firstSpawnableEnvSource + i. The strips are null until wire()
 * has run, so the other methods test for that.
 */
#include "editor/modules/EnvelopeModule.h"

#include "editor/EnvelopeSlots.h"
#include "editor/HelpTexts.h"
#include "editor/KnobSync.h"
#include "processor/PluginProcessor.h"

namespace
{
namespace EnvelopeConstants
{
constexpr juce::uint32 sourceColour = 0xFF66BB6A;
// Curve dot k uses slots[5 + k], so dot 0 takes slot 5. Adding a knob ahead of the curves would
// shift this.
constexpr int firstCurveSlot = 5;           // the curves follow the five knobs in EnvelopeSlots

constexpr const char* attackHelp = "Attack time. How fast the envelope rises after a note is pressed.";
constexpr const char* decayHelp = "Decay time. How fast the envelope falls from peak to sustain level.";
constexpr const char* sustainHelp = "Sustain level. The level held while the note is held down.";
constexpr const char* releaseHelp = "Release time. How fast the envelope fades after the note is released.";
constexpr const char* depthHelp = "Modulation depth. How much this envelope affects the assigned parameter.";
} // namespace EnvelopeConstants

// The last number is added to the instance to fill in the "#": instance 0 resets "attack3",
// instance 2 resets "attack5". It has to agree with EnvelopeModule::firstNumber.
constexpr ParameterReset envelopeResets[] {
    { "attack#", 0.01f, 3 },     { "decay#", 0.3f, 3 },      { "sustain#", 1.0f, 3 },      { "release#", 0.3f, 3 },
    { "envDepth#", 1.0f, 3 },    { "attackCurve#", 1.0f, 3 }, { "decayCurve#", 1.0f, 3 }, { "releaseCurve#", 1.0f, 3 },
};

// The order is a contract: wire() and spawned() pair these knobs by position with their lists of
// parameter names, "attack" to "envDepth". Reordering one side alone would tie knobs to the wrong
// parameters.
std::array<KnobController*, 5> knobsOf (EnvStrip& s)
{
    return { &s.attackKnob, &s.decayKnob, &s.sustainKnob, &s.releaseKnob, &s.depthKnob };
}
} // namespace

namespace EC = EnvelopeConstants;

// The strips are made by the wiring, which also fills the knob list. The theme keys are kept
// with the graphs' by the theme, which lists each envelope's knobs before its graph.
EnvelopeModule::EnvelopeModule (ZelnEditor& owner) : RackModule (owner, kindCode) {}

void EnvelopeModule::wire()
{
    auto& router = editor.processor.router;
    auto& cache = editor.processor.paramCache;
    const auto leave = [this] { editor.leaveAssignMode(); };
    for (int i = 0; i < numStrips; ++i)
    {
        const int n = firstNumber + i;
        auto& owned = strips[(size_t) i];
        owned = std::make_unique<EnvStrip> (juce::String (n), editor.processor.apvts, cache);
        // The callbacks below keep a reference to this strip. It stays valid because the strip
        // lives on the heap, at a fixed address, for as long as its unique_ptr holds it; replacing
        // the strip later would leave them dangling.
        auto& strip = *owned;
        for (auto* c : std::initializer_list<juce::Component*> { &strip.attackKnob, &strip.decayKnob, &strip.sustainKnob,
                                                                &strip.releaseKnob, &strip.graph, &strip.depthKnob,
                                                                &strip.arrow })
        {
            editor.grid.addChildComponent (c);
            // addChildComponent leaves a component's visible flag as it was, so the strip's parts
            // are hidden explicitly until the rack shows them.
            c->setVisible (false);
        }

        const auto slots = EnvelopeSlots::of (cache, strip.suffix);
        strip.setRouter (&router, slots[0], slots[1], slots[2], slots[3], slots[4], leave);
        editor.followEnvelopeKnobs (strip);

        const juce::Colour colour (EC::sourceColour);
        router.setSourceColour (ZelnEditor::firstSpawnableEnvSource + i, colour);
        ZelnEditor::showArrowColour (strip.arrow, colour);
        // The arrow's own colour is the source's colour and takes the envelope number, not the
        // strip index. For the first strip that is 3.
        strip.arrow.onColourChanged = [this, n] (juce::Colour c) { editor.setEnvSourceColour (n, c); };
        strip.arrow.onClick = [this, n] { editor.toggleEnvAssign (n); };

        const auto group = "ENV " + juce::String (n);
        // The arrow calls no colour-changed callback after the group's: the group saves the theme.
        const auto recolour = [this, &strip] (juce::Colour c)
        {
            editor.colourEnvStrip (strip, c);
            editor.saveColoursToDisk();
        };
        for (auto* knob : knobsOf (strip))
        {
            knob->colourGroup = group;
            knob->onGroupColour = recolour;
        }
        strip.graph.colourGroup = group;
        strip.graph.onGroupColour = recolour;
        strip.arrow.colourGroup = group;
        strip.arrow.onGroupColour = recolour;

        // Each dot is a modulation target of its own. The index k is captured by value so that the
        // editor knows which curve of the strip to set.
        for (int k = 0; k < EnvGraph::numCurveDots; ++k)
        {
            auto& dot = strip.graph.curveAssign[(size_t) k];
            dot.router = &router;
            dot.targetSlot = slots[(size_t) (EC::firstCurveSlot + k)];
            dot.onSetNormalised = [this, &strip, k] (float v) { editor.setEnvCurveFromMod (strip, k, v); };
            dot.onMappingChanged = [this] (int, int, bool) { editor.leaveAssignMode(); };
        }

        // The knobs take the layout's name strip through their strip, see setNameStripHeight.
        const char* const bases[] { "attack", "decay", "sustain", "release", "envDepth" };
        // The list takes each knob with its parameter name, such as "attack3" for the first strip.
        // The theme key stays empty here.
        const auto knobs = knobsOf (strip);
        for (size_t k = 0; k < knobs.size(); ++k)
            moduleKnobs.push_back ({ knobs[k], bases[k] + juce::String (n), {}, true, true, false });
    }
}

// An instance out of range, or one whose strip is not made yet, yields no parts instead of a bad
// access.
ModuleParts EnvelopeModule::parts (int instance)
{
    if (! juce::isPositiveAndBelow (instance, numStrips) || strips[(size_t) instance] == nullptr)
        return {};
    auto& strip = *strips[(size_t) instance];
    auto m = ModuleParts::row ({ &strip.attackKnob, &strip.decayKnob, &strip.sustainKnob, &strip.releaseKnob,
                                 &strip.depthKnob });
    m.add (&strip.graph, m.count, 4);
    m.add (&strip.arrow, m.count + 3);
    return m;
}

// The instance must lie in 0 to numStrips - 1, since it indexes the array before the null test.
// Knobs are reloaded on each spawn because despawned() changes the parameters without touching the
// knobs.
void EnvelopeModule::spawned (int instance)
{
    auto& strip = strips[(size_t) instance];
    if (strip == nullptr)
        return;
    const auto n = juce::String (instance + firstNumber);
    auto& apvts = editor.processor.apvts;
    const char* const bases[] { "attack", "decay", "sustain", "release", "envDepth" };
    const auto knobs = knobsOf (*strip);
    for (size_t k = 0; k < knobs.size(); ++k)
        syncKnobFromAPVTS (*knobs[k], apvts, bases[k] + n);

    // The texts are read explicitly as UTF-8, since juce::String's plain char constructor expects
    // ASCII.
    auto help = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    strip->attackKnob.infoText = help (EC::attackHelp);
    strip->decayKnob.infoText = help (EC::decayHelp);
    strip->sustainKnob.infoText = help (EC::sustainHelp);
    strip->releaseKnob.infoText = help (EC::releaseHelp);
    strip->depthKnob.infoText = help (EC::depthHelp);
    strip->arrow.infoText = help (HelpTexts::envArrow);
}

void EnvelopeModule::despawned (int instance)
{
    // The reset covers the three curves as well as the five knobs, and runs even if the strip was
    // never made. A later spawn of this instance reads these values unless something has written
    // others in between.
    writeResets (envelopeResets, instance);
    if (auto& strip = strips[(size_t) instance])
        strip->arrow.setArmed (false);
}

// The arrows are left out on purpose: their onColourChanged already stores the source colour, and
// assigning the save here would replace that handler.
void EnvelopeModule::installThemeSaves (const std::function<void()>& save)
{
    for (auto& strip : strips)
        if (strip != nullptr)
        {
            for (auto* knob : knobsOf (*strip))
                knob->onColourChanged = save;
            strip->graph.onColourChanged = save;
        }
}

// As the rack has always done it: the first strips, as many as are registered.
void EnvelopeModule::setNameStripHeight (int height)
{
    for (int i = 0; i < editor.rack.envs.count && i < numStrips; ++i)
        if (auto& strip = strips[(size_t) i])
            strip->setNameStripHeight (height);
}

// Goes through all strips, spawned or not, so no arrow stays armed.
void EnvelopeModule::stopAssignIndicators()
{
    for (auto& strip : strips)
        if (strip != nullptr)
            strip->arrow.setArmed (false);
}

// The router holds the source colours; the arrows only mirror them, so this brings them in line
// after the router's colours have changed.
void EnvelopeModule::showSourceColours()
{
    const auto& router = editor.processor.router;
    for (int i = 0; i < numStrips; ++i)
        if (auto& strip = strips[(size_t) i])
            ZelnEditor::showArrowColour (strip->arrow, router.getSourceColour (ZelnEditor::firstSpawnableEnvSource + i));
}

void EnvelopeModule::toggleAssign (int envelope)
{
    // Envelope 5 gives index 2, and so strips[2] and source firstSpawnableEnvSource + 2. Envelope
    // 2 gives -1 and is ignored.
    const int i = envelope - firstNumber;
    if (! juce::isPositiveAndBelow (i, numStrips) || strips[(size_t) i] == nullptr)
        return;
    editor.toggleArmedSource (ZelnEditor::firstSpawnableEnvSource + i, &strips[(size_t) i]->arrow);
}

//==============================================================================
void ZelnEditor::setEnvSourceColour (int envelope, juce::Colour colour)
{
    // Same numbering as in wire(): envelope 3 maps to the first spawnable source. There is no
    // range check here, so the caller must pass a valid envelope number.
    storeSourceColour (firstSpawnableEnvSource + envelope - EnvelopeModule::firstNumber, colour);
}

void ZelnEditor::toggleEnvAssign (int envelope) { modules.get<EnvelopeModule>().toggleAssign (envelope); }
