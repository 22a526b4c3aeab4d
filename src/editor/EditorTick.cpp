/*
 * Refreshes what the editor's controls show from the running sound, in six timed sections. The
 * selected magnet's position is set on its knobs before refreshLiveValues works out modulation,
 * and showSource1Arcs then goes over the knobs mapped from one source. Both walk the list that
 * modulationKnobs builds once and keeps. The time a tick took is stored and decides whether the
 * next one skips part of the work. Debug text is put together only when its channel is wanted.
 */
#include "editor/LiveRefresh.h"
#include "editor/PluginEditor.h"
#include "editor/modules/RackModule.h"
#include "engine/Delay.h"
#include "processor/DebugLog.h"
#include "processor/PluginProcessor.h"

// The 30 Hz tick while the editor is showing: the restore hand-off, then live values
// (knob and stepper modulation, the selected magnet's position, the delay time), the
// hand-overs and macros, and the module displays, each section timed for the CPU monitor.

namespace
{
// A tick longer than this makes the next one light. At 30 Hz ticks are about 33 ms apart, so 10 ms
// is near a third of that.
constexpr double lightTickMs = 10.0;
// Sizes the name table and the sum in finish. A new section needs this count, a name and its own
// end call in runTick together.
constexpr int numSections = 6;
constexpr std::array<const char*, numSections> sectionNames { "Params", "ModArcs", "Macro", "Source", "Buttons", "Misc" };
constexpr float nanosPerMicro = 1000.0f;
constexpr float logChangeStep = 0.001f;
constexpr int source1 = 13;
constexpr int macroLogSlot = 7;
// Counted in ticks: at 30 Hz, 150 is about five seconds and the 30 below is one second.
constexpr int statusLogTicks = 150;
constexpr int timingLogTicks = 30;

// One set for every editor in the process.
int statusCounter = 0;
// Steps on each editor's tick, as statusCounter does, so two showing editors reach the log
// interval in half the time.
int timingCounter = 0;
double peakTickMs = 0.0;

juce::String asText (double value, int decimals) { return juce::String (value, decimals); }

// The section timer: each end stores the time since the previous end into the CPU monitor's table.
class SectionClock
{
public:
    explicit SectionClock (CpuMeter& m) : meter (m), mark (CpuMeter::steadyNanos()) {}

    // Moves the mark on, so sections must be closed in the order they run. Work between two end
    // calls is charged to the later one.
    void end (int section) noexcept
    {
        const auto now = CpuMeter::steadyNanos();
        // The difference is taken in whole nanoseconds before the cast, because a float would
        // round a large clock reading. 2,500,000 ns is stored as 2500.
        meter.guiSections[(size_t) section] = { sectionNames[(size_t) section], (float) (now - mark) / nanosPerMicro };
        mark = now;
    }

    // Adds up the stored table, so it must follow the last end call; any earlier, the sum would
    // include a section time from the previous tick.
    void finish() noexcept
    {
        float total = 0.0f;
        for (int i = 0; i < numSections; ++i)
            total += meter.guiSections[(size_t) i].micros;
        meter.guiSectionCount = numSections;
        meter.guiTotal = total;
    }

private:
    CpuMeter& meter;
    int64_t mark;
};
} // namespace

void ZelnEditor::runTick()
{
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    // Judged by the previous tick: after one of 12 ms this one is light, and if it takes 6 ms the
    // next is full again.
    const bool light = lastTickMs > lightTickMs;
    SectionClock clock (processor.cpuMeter);

    handOffRestore();
    followPresenceParameters();
    followBoundControls();
    showSelectedMagnetPosition();
    clock.end (0);

    refreshLiveValues();
    clock.end (1);

    handOverEditorState();
    showMacroGrabs();
    clock.end (2);

    // The macros run on light ticks too. The arc pass must stay behind refreshLiveValues, because
    // it overwrites live values set there.
    runMagnetMacros();
    if (! light)
        showSource1Arcs();
    clock.end (3);

    // On a light tick the octave button keeps its last live value; modules are still ticked, with
    // the flag passed on.
    if (! light)
    {
        refreshStepper (octaveButton);
    }
    for (const auto& record : modules)
        record->tick (light);
    logCacheStatus();
    clock.end (4);

    refreshModuleDisplays();
    lastTickMs = juce::Time::getMillisecondCounterHiRes() - t0;
    clock.end (5);
    clock.finish();

    peakTickMs = std::max (peakTickMs, lastTickMs);
    // True on the 30th pass, when the counter stands at 29. The peak restarts even if nothing was
    // logged, so it covers one interval.
    if (timingCounter++ >= timingLogTicks - 1)
    {
        if (DebugLog::wants ("wf"))
            DebugLog::log ("wf", "TIMER tick=" + asText (lastTickMs, 2) + "ms peak=" + asText (peakTickMs, 2)
                                     + "ms light=" + juce::String (light ? 1 : 0));
        timingCounter = 0;
        peakTickMs = 0.0;
    }
}

//==============================================================================
const ZelnEditor::ModulationKnobList& ZelnEditor::modulationKnobs()
{
    // Filled on the first call and then fixed, holding raw pointers. The modules must be in place
    // before that call, and the knobs must stay where they are while the list is used; a knob
    // added later is not picked up.
    if (modulationKnobListBuilt)
        return modulationKnobList;

    auto add = [this] (std::initializer_list<KnobController*> knobs)
    { modulationKnobList.insert (modulationKnobList.end(), knobs); };
    // A missing strip still takes five places, as nulls, so later entries keep their positions.
    // Both walks over the list skip nulls.
    auto addEnv = [&add] (EnvStrip* s)
    {
        if (s != nullptr)
            add ({ &s->attackKnob, &s->decayKnob, &s->sustainKnob, &s->releaseKnob, &s->depthKnob });
        else
            add ({ nullptr, nullptr, nullptr, nullptr, nullptr });
    };

    add ({ &pitchKnob, &volumeKnob });
    add ({ &filterCutoffKnob, &filterResoKnob, &filterDriveKnob, &filterMorphKnob, &filterSlopeKnob, &filterVowelKnob,
           &filterFormantKnob, &filterDryWetKnob });
    add ({ &pfCycleSkipKnob, &pfCurvatureKnob, &pfCutoffKnob, &pfResoKnob, &pfDryWetKnob });
    addEnv (&env1Strip);
    addEnv (&env2Strip);
    for (int n = 1; n <= numLfoStrips; ++n)
    {
        auto& s = lfoStrip (n);
        add ({ &s.speedKnob, &s.depthKnob, &s.phaseKnob, &s.expKnob });
    }
    for (auto& m : magnetMacros)
        add ({ &m.knob });
    add ({ &magCenterKnob });
    add ({ &pan12Knob, &pan12DetuneKnob, &panSplitKnob, &splitDetuneKnob, &oct2UpKnob, &oct2DetuneKnob });
    add ({ &subKnob, &subBlendKnob, &subSourceKnob });
    add ({ &magSpeedKnob, &lfoSpeedKnob, &lfoDepthKnob, &envSpeedKnob, &envDepthKnob, &allSpeedKnob, &allDepthKnob,
           &allKnob });
    add ({ &magnetKnobs[speed], &magnetKnobs[force], &magnetKnobs[size], &magnetKnobs[polarity], &magnetKnobs[shape],
           &magnetKnobs[resolution], &magnetKnobs[phase], &magnetKnobs[downUp], &magnetKnobs[leftRight],
           &magnetKnobs[unfold], &magnetKnobs[bend], &magnetKnobs[fx], &magnetKnobs[delay], &magnetKnobs[feedback] });
    add ({ &zoomXKnob, &warpXKnob, &zoomYKnob, &centerXKnob, &centerYKnob, &straightMKnob, &phaseKnob, &noiseKnob });

    for (const auto& record : modules)
        for (const auto& k : record->knobs())
            if (k.showsModulation)
                add ({ k.knob });

    modulationKnobListBuilt = true;
    return modulationKnobList;
}

//==============================================================================
void ZelnEditor::showSelectedMagnetPosition()
{
    // The audio thread's magnet macros move these without the parameters hearing of it. A knob
    // in the hand is left to it.
    const auto m = juce::String (selectedMagnet);
    // The magnet's number completes the parameter name: with magnet 2 selected, the first knob
    // reads magLeftRight2. If there is no such parameter, the knob is left as it is.
    for (const auto& [property, base] : { std::pair { leftRight, "magLeftRight" }, { downUp, "magUpDown" } })
    {
        auto& knob = magnetKnobs[property];
        if (knob.isDragging())
            continue;
        if (auto* p = processor.apvts.getParameter (base + m))
            knob.setValue (processor.soundingValue (*p), false);
    }
}

namespace
{
// The debug lines of one knob's modulation walk, with the running total as it builds.
void logModulation (const ModulationRouter& router, int slot, const MiniKnob& face)
{
    const auto* table = router.getMappings (slot);
    float total = 0.0f;
    for (int i = 0; table != nullptr && i < ModulationRouter::mappingsPerTarget; ++i)
    {
        const auto m = table->get (i);
        // Macro mappings stay out of this total. For the others, a swing of 0.5 at amount 0.4 adds
        // 0.2.
        if (! m.active || m.source == ModulationRouter::macroSource)
            continue;
        const float p = router.getSourcePosition (m.source);
        total += LiveRefresh::sourceSwing (m.source, p) * m.amount;
        if (m.source == source1 && DebugLog::wants ("source1dbg"))
            DebugLog::log ("source1dbg", "LOOP1 pid=" + juce::String (slot) + " srcPos=" + asText (p, 4)
                                             + " amount=" + asText (m.amount, 4) + " modTotal=" + asText (total, 4)
                                             + " knobDisp=" + asText (face.getDisplayValue(), 4));
        if (slot == macroLogSlot && DebugLog::wants ("macrodbg"))
            DebugLog::log ("macrodbg", "TIMER pid=7 srcIdx=" + juce::String (m.source) + " srcPos=" + asText (p, 4)
                                           + " amount=" + asText (m.amount, 4) + " modTotal=" + asText (total, 4));
    }
}

// A negative live value means there is none. With the colour count at zero as well, the test in
// refreshLiveValues fails on the next tick, so a knob that lost its modulation is cleared and
// repainted once, not on every tick.
void clearModulationDisplay (MiniKnob& face)
{
    face.liveValue = -1.0f;
    face.sourceColourCount = 0;
    for (auto& arc : face.modArcs)
        arc.active = false;
    face.repaint();
}
} // namespace

void ZelnEditor::refreshLiveValues()
{
    const bool logging = DebugLog::masterEnabled.load (std::memory_order_relaxed);
    for (auto* knob : modulationKnobs())
    {
        // A hidden knob keeps its old live value until it shows again. The router must be checked
        // before it is dereferenced below.
        if (knob == nullptr || ! knob->isVisible() || knob->assign.targetSlot < 0 || knob->assign.router == nullptr)
            continue;
        const auto& router = *knob->assign.router;
        const int slot = knob->assign.targetSlot;
        auto& face = knob->knob;
        if (router.getMappings (slot) == nullptr)
        {
            face.liveValue = -1.0f;
            continue;
        }

        const auto mod = LiveRefresh::sumModulation (router, slot);
        if (logging)
            logModulation (router, slot, face);

        if (mod.other)
        {
            const float live = LiveRefresh::knobLiveValue (face.getDisplayValue(), mod.total, face.liveWraps);
            const float old = face.liveValue;
            // Coming from no live value, -1, to 0.4 gives 1.4, so a first appearance counts as a
            // large change.
            const float d = std::abs (live - old);
            if (face.logChanges && d > logChangeStep && DebugLog::wants ("macrodbg"))
                DebugLog::log ("macrodbg", "LOOP1 pid=" + juce::String (slot) + " modDisp " + asText (old, 4) + " -> "
                                               + asText (live, 4) + " (knobNorm=" + asText (face.getDisplayValue(), 4)
                                               + " modTotal=" + asText (mod.total, 4) + ")");
            face.liveValue = live;
            if (d > LiveRefresh::liveRepaintStep)
                face.repaint();
        }
        else if (! mod.macro && (face.liveValue >= 0.0f || face.sourceColourCount >= 1))
        {
            // The Macro source's grabs are shown by the Macro section; here only what is gone is cleared.
            clearModulationDisplay (face);
        }
    }
}

void ZelnEditor::showSource1Arcs()
{
    const auto& device = processor.extSources[0];
    // Maps 0..1 to -1..1: 0.75 becomes 0.5, and a knob at 0.5 with amount 0.4 then shows 0.5 + 0.5
    // * 0.4 = 0.7.
    const float b = 2.0f * device.value.load() - 1.0f;
    const bool hasType = device.type.load() != 0;
    const auto colour = processor.router.getSourceColour (source1);

    for (auto* knob : modulationKnobs())
    {
        if (knob == nullptr || ! knob->isVisible() || knob->assign.targetSlot < 0 || knob->assign.router == nullptr)
            continue;
        const auto* table = knob->assign.router->getMappings (knob->assign.targetSlot);
        if (table == nullptr)
            continue;

        for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
        {
            const auto m = table->get (i);
            if (! m.active || m.source != source1)
                continue;
            auto& face = knob->knob;
            const float n = face.getDisplayValue();
            const auto reach = LiveRefresh::reach (n, m.amount);
            // Replaces the value refreshLiveValues set, held to the knob's range: 0.9 + 0.3 shows
            // as 1. With type 0 the earlier value stays.
            if (hasType)
                face.liveValue = juce::jlimit (0.0f, 1.0f, n + b * m.amount);
            if (const int arc = LiveRefresh::arcOfColour (face.modArcs, colour); arc >= 0)
            {
                face.modArcs[(size_t) arc].start = reach.hi;
                face.modArcs[(size_t) arc].end = reach.lo;
            }
            face.repaint();
            break;
        }
    }
}

void ZelnEditor::refreshStepper (DisplayButton& stepper)
{
    const int slot = stepper.assign.targetSlot;
    const auto* router = stepper.assign.router;
    const auto* table = router != nullptr && slot >= 0 ? router->getMappings (slot) : nullptr;
    if (table == nullptr)
    {
        stepper.liveValue = DisplayButton::noLiveValue;
        return;
    }

    // Active entries are packed to the front, and count tells how many to read: if only entries 0
    // and 3 are active, they land in 0 and 1 and count is 2.
    std::array<LiveRefresh::StepperMapping, ModulationRouter::mappingsPerTarget> mappings;
    int count = 0;
    for (int i = 0; i < ModulationRouter::mappingsPerTarget; ++i)
    {
        const auto m = table->get (i);
        if (m.active)
            mappings[(size_t) count++] = { m.amount, router->getSourcePosition (m.source), router->getSourceColour (m.source) };
    }

    const auto live = LiveRefresh::stepperLive (stepper.getValue(), stepper.getMinimum(), stepper.getMaximum(),
                                                mappings.data(), count);
    stepper.modRanges = live.rows;
    stepper.liveValue = live.liveValue;
    stepper.repaint();
}

void ZelnEditor::logCacheStatus()
{
    // Returns on 149 calls and goes on at the 150th. The reset comes before the channel check, so
    // the rhythm holds while the channel is off.
    if (statusCounter++ < statusLogTicks - 1)
        return;
    statusCounter = 0;
    if (! DebugLog::wants ("filtcpu"))
        return;

    // A parameter with no cache entry reads as idle, just like one whose entry is inactive.
    auto state = [this] (const char* id)
    {
        const auto* entry = processor.paramCache.getEntry (id);
        return juce::String (entry != nullptr && entry->active.load() ? "ACTIVE" : "idle");
    };
    DebugLog::log ("filtcpu", "IDLE STATUS: cutoff=" + state ("filterCutoff") + " reso=" + state ("filterReso")
                                  + " drive=" + state ("filterDrive") + " morph=" + state ("filterMorph")
                                  + " slope=" + state ("filterSlope") + " dw=" + state ("filterDryWet")
                                  + " depth2=" + state ("envDepth2") + " lfoSpd=" + state ("lfo1Speed")
                                  + " lfoDep=" + state ("lfo1Depth"));
}
