/*
 * Builds the synthesizer's audio processor and wires its parts together by pointer. The
 * constructor loads the startup settings and fills the macro and wave follower tables.
 * prepareToPlay then looks up parameters, prepares the synth, effects and modulators, and passes
 * their addresses on through prepareVoices and bindMagnetEngines. One voice is the display voice,
 * and the sounding voices read the magnet positions its engine computes. Because voices may be
 * rebuilt on a prepare, the editor's engine pointer is cleared first and published again near the
 * end, and the CPU meter is aimed anew.
 */
#include "processor/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "editor/Settings.h"
#include "engine/FilterNode.h"
#include "engine/MagnetEngine.h"
#include "processor/DebugLog.h"
#include "processor/UserFiles.h"

#include <string_view>

namespace
{

// Macro knob IDs and the base IDs of the per-magnet parameters they move, in macro order.
constexpr const char* magMacroBindings[ZelnProcessor::numMagMacros][2] = {
    { "magMacroForce", "magForce" },           { "magMacroSpeed", "magSpeed" },
    { "magMacroUpDown", "magUpDown" },         { "magMacroLeftRight", "magLeftRight" },
    { "magMacroSize", "magSize" },             { "magMacroPolarity", "magPolarity" },
    { "magMacroShape", "magShape" },           { "magMacroResolution", "magResolution" },
    { "magMacroPhase", "magPhase" },           { "magMacroUnfold", "magUnfold" },
    { "magMacroBend", "magBend" },             { "magMacroDelay", "magDelay" },
    { "magMacroFeedback", "magFeedback" },     { "magMacroFx", "magFx" }
};

// The position in this list is the index into switchParams, which prepareToPlay fills in the same
// order. Inserting an entry shifts those after it, so the index constants in the header have to
// move with it.
constexpr const char* switchParamIds[ZelnProcessor::numSwitchParams] = {
    "delayFeedbackLoop", "brickwallLimiter", "reverbBroken", "zoomOutRepeat", "vowelSet",
    "vowelContrast", "octaveMode12", "octNegFM", "phaseDelayFull", "outlineMagnets",
    "delayFbMode", "subFullQuality", "autoZoomEnabled", "autoDampEnabled", "sameFormEnabled",
    "hardWallEnabled", "normalizeEnabled", "magnetsPaused", "freezeActive", "looperNoteRetrig",
    "looperPingPong", "looperPlayDirFwd", "looperBarLength", "looperPlaying", "looperLoopStart",
    "looperLoopEnd", "lfoBeatMult0", "lfoBeatMult1", "lfoBeatMult2", "lfoBeatMult3", "lfoBeatMult4",
    "lfoBeatMult5", "lfoBeatMult6", "lfoBeatMult7"
};
// These checks stop the build when a named index and the list drift apart: freezeActive sits at
// 18, looperPlaying at 23 and lfoBeatMult0 at 26. The other positions are not checked here.
static_assert (std::string_view (switchParamIds[ZelnProcessor::freezeActiveSwitch]) == "freezeActive");
static_assert (std::string_view (switchParamIds[ZelnProcessor::looperPlayingSwitch]) == "looperPlaying");
static_assert (std::string_view (switchParamIds[ZelnProcessor::firstLfoBeatsSwitch]) == "lfoBeatMult0");

// Each suffix follows the magnet number, so magnet 3 and "_muted" give the ID "mag3_muted". The
// order is the second index of magnetSwitchParams.
constexpr const char* magnetSwitchSuffixes[ZelnProcessor::numMagnetSwitches] = {
    "_exists", "_speedLR", "_speedDU", "_openLR", "_openDU", "_distortType",
    "_anchored", "_reversed", "_muted", "_parked", "_cluster"
};

// Writes best-effort diagnostics: never creates the folder, never reports a failure.
void writeDiagnostic (const juce::File& file, const juce::String& text, bool append)
{
    // On a machine without the user folder the text is dropped and nothing is created on disk.
    if (! file.getParentDirectory().isDirectory())
        return;

    // A JUCE FileOutputStream opens an existing file at its end, so replacing the content needs
    // the delete, and appending needs nothing more.
    if (! append)
        file.deleteFile();

    juce::FileOutputStream out (file);
    // The two false arguments keep the text out of UTF-16 and leave out a byte order mark; the
    // last one turns each "\n" into a Windows line end.
    if (out.openedOk())
        out.writeText (text, false, false, "\r\n");
}

} // namespace

//==============================================================================
ZelnProcessor::ZelnProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout()),
      looperX ((size_t) numMagnets * looperCapacity),
      looperY ((size_t) numMagnets * looperCapacity)
{
    // The logger is made here, on the message thread, never lazily on the audio thread.
    DebugLog::getInstance();

    // The header is written before the defaults load and the summary after, so a debug file that
    // ends at the header shows that construction stopped in between.
    writeStateDebugHeader();
    Settings::loadStartupDefaults (apvts);
    Settings::loadBgColour();

    // Only the ID pointers are stored here. They point to string literals and so stay valid;
    // bindMagnetMacros turns them into parameters on each prepare.
    for (int i = 0; i < numMagMacros; ++i)
    {
        magMacros[(size_t) i].macroParamId = magMacroBindings[i][0];
        magMacros[(size_t) i].magnetParamBase = magMacroBindings[i][1];
    }

    // The display voice receives this pointer array through prepareVoices, so it must be filled
    // before the first prepare.
    for (int i = 0; i < numWaveFollowers; ++i)
        waveFollowerPtrs[(size_t) i] = &waveFollowers[(size_t) i];

    // The raw values belong to apvts, so the pointers hold for the processor's lifetime. Magnet 0
    // uses "magLeftRight0" and "magUpDown0".
    for (int m = 0; m < numMagnets; ++m)
        travelRequests.bindKnobs (m, apvts.getRawParameterValue ("magLeftRight" + juce::String (m)),
                                  apvts.getRawParameterValue ("magUpDown" + juce::String (m)));

    appendStateDebugSummary();
}

ZelnProcessor::~ZelnProcessor() = default;

juce::File ZelnProcessor::getStateDebugFile()
{
    return UserFiles::getUserFolder().getChildFile ("state_debug.txt");
}

juce::File ZelnProcessor::getPresetsDirectory()
{
    return UserFiles::getUserFolder().getChildFile ("Presets");
}

void ZelnProcessor::writeStateDebugHeader()
{
    const auto file = getStateDebugFile();
    writeDiagnostic (file, "=== ZELN State Debug ===\n", false);
    writeDiagnostic (file, "Constructor: calling loadStartupDefaults\n", true);
}

void ZelnProcessor::appendStateDebugSummary()
{
    // Works on a copy of the state tree, so the properties it reports all come from one moment.
    const auto state = apvts.copyState();
    auto propertyText = [&state] (const char* name)
    {
        // "NONE" keeps a missing property apart from one that exists but is empty.
        return state.hasProperty (name) ? state.getProperty (name).toString() : juce::String ("NONE");
    };

    writeDiagnostic (getStateDebugFile(),
                     "Constructor after load: numProps=" + juce::String (state.getNumProperties())
                         + " windowWidth=" + propertyText ("windowWidth")
                         + " sourceColour_2=" + propertyText ("sourceColour_2") + "\n",
                     true);
}

//==============================================================================
void ZelnProcessor::prepareToPlay (double sampleRate, int blockSize)
{
    // The switch is tested first so that the message strings are not built while logging is off.
    if (DebugLog::masterEnabled.load (std::memory_order_relaxed))
        DebugLog::log ("note", "PREPARE: sr=" + juce::String (sampleRate) + " block=" + juce::String (blockSize));

    bindMagnetMacros();
    for (auto& held : externalRowsHeld)
        held.forget();
    macroRowHeld.forget();

    // The voices may be rebuilt below: the editor stops reading the old engine first.
    displayMagnetEngine.store (nullptr, std::memory_order_release);

    synth.setParamCache (&paramCache);
    synth.setLayerParams ({ raw ("pan12Detune"), raw ("splitDetune"), raw ("oct2Detune"),
                            raw ("panSplit"), raw ("oct2Up"), raw ("subMix") });
    synth.setFlags (&flags.octaveMode12, &flags.subFullQuality);
    synth.setVoiceLimit (&voiceLimit);
    const int numOutputs = getTotalNumOutputChannels();
    synth.prepareToPlay (sampleRate, blockSize, numOutputs);

    // The cap keeps the index inside the voices table when the synth holds more voices than
    // maxVoices.
    numVoices = juce::jmin (synth.getNumVoices(), Synth::maxVoices);
    // Clears pointers from an earlier prepare, which may refer to voices that are gone. A voice of
    // another type also ends up null through the dynamic_cast, so the loops over this table test
    // for null.
    voices.fill (nullptr);
    for (int i = 0; i < numVoices; ++i)
        voices[(size_t) i] = dynamic_cast<SynthVoice*> (synth.getVoice (i));
    voicesPausedAs = -1;

    effectsChain.prepare (sampleRate, blockSize, numOutputs);
    limiter.prepare (sampleRate);
    fade.prepare (sampleRate);
    gainRamp.prepare (sampleRate);

    action.prepare (sampleRate);
    action.bind (&flags.autoDamp, &actionImpulse, &magnetSpeedFactor);

    paramCache.init (apvts, sampleRate, &router);

    effectsChain.setParamCache (&paramCache);
    effectsChain.setVowelFlags (&flags.vowelSet, &flags.vowelContrast);
    effectsChain.setReverbBrokenFlag (&flags.reverbBroken);

    stepSequencer.prepare (sampleRate);
    stepSequencer.setSpeedEntries (paramCache.getEntry ("allSpeed"), paramCache.getEntry ("allSpeedDepth"));

    for (int n = 1; n <= numGlobalLfos; ++n)
    {
        auto& lfo = globalLfos[(size_t) n - 1];
        const auto id = "lfo" + juce::String (n);
        // LFO 1 has router source 2 and the later ones follow from 5: LFO 2 gives 5, LFO 3 gives
        // 6. prepareVoices repeats this formula, and both must agree for global and voice LFOs to
        // use the same source buffer.
        const int source = n == 1 ? 2 : 3 + n;
        lfo.prepare (sampleRate);
        lfo.setParams (raw (id + "Waveform"));
        lfo.setProfilingSwitch (&cpuMeter.profLfoInt);
        lfo.bind ({ paramCache.getEntry (id + "Speed"), paramCache.getEntry (id + "Depth"),
                    paramCache.getEntry (id + "Phase"), paramCache.getEntry (id + "Exp"),
                    router.getSourceBuffer (source), source, &router, &hostBpm, raw (id + "Retrig") });
        lfo.bindScales ({ paramCache.getEntry ("lfoSpeedScale"), paramCache.getEntry ("lfoDepthScale"),
                          paramCache.getEntry ("allSpeed"), paramCache.getEntry ("allDepth"),
                          paramCache.getEntry ("allSpeedDepth") });
    }

    for (int k = 0; k < numStepSeqs; ++k)
    {
        auto& engine = stepSeqEngines[(size_t) k];
        // The first sequencer carries no number in its IDs: "stepSeqSpeed" for k = 0, then
        // "stepSeq1Speed" for k = 1.
        const auto prefix = k == 0 ? juce::String ("stepSeq") : "stepSeq" + juce::String (k);
        // Sequencers take the sources from 20 up. LFO n uses 3 + n, so the two ranges would meet
        // if there were ever 17 LFOs.
        const int source = 20 + k;
        engine.prepare (sampleRate);
        engine.bind ({ paramCache.getEntry (prefix + "Speed"), paramCache.getEntry (prefix + "Depth"),
                       paramCache.getEntry (prefix + "Swing"), paramCache.getEntry (prefix + "Smooth"),
                       paramCache.getEntry ("allSpeed"), paramCache.getEntry ("allSpeedDepth"),
                       router.getSourceBuffer (source), source, &router, &hostBpm,
                       raw (prefix + "Retrig"), raw (prefix + "PerNote"),
                       raw (prefix + "NoteSyncBeat"), raw (prefix + "StepCount") });
    }

    for (int i = 0; i < numSwitchParams; ++i)
        switchParams[(size_t) i] = raw (switchParamIds[i]);

    // The table is flat, one run of maxSteps values per sequencer. "stepVal1_3" therefore lands at
    // maxSteps + 3, and readers must use the same formula.
    for (int s = 0; s < numStepSeqs; ++s)
        for (int k = 0; k < StepSeqEngine::maxSteps; ++k)
            stepValueParams[(size_t) (s * StepSeqEngine::maxSteps + k)] = raw ("stepVal" + juce::String (s) + "_" + juce::String (k));

    for (int m = 0; m < numMagnets; ++m)
        for (int s = 0; s < numMagnetSwitches; ++s)
            magnetSwitchParams[(size_t) m][(size_t) s] = raw ("mag" + juce::String (m) + magnetSwitchSuffixes[s]);

    if (numVoices > 0)
        prepareVoices (sampleRate);

    bindBlockLoop();
    // Published after the engines are bound. The release store lets an editor thread that loads it
    // with acquire see the finished bindings as well as the pointer.
    displayMagnetEngine.store (magnetEngineOf (0), std::memory_order_release);
    // Repeated on each prepare because the meter holds addresses inside the voices, which would be
    // stale after a rebuild.
    aimCpuMeter();
}

// The LFO cells and the display voice's: the voice, its filter stage and its magnet engine
// exist from construction, so the editor can aim the meter before the host prepares.
void ZelnProcessor::aimCpuMeter() noexcept
{
    // Asks the synth directly, since the voices table is still unfilled before the first
    // prepareToPlay. Without a voice 0 the meter keeps its present targets.
    const auto* display = synth.getSynthVoice (0);
    if (display == nullptr)
        return;

    for (int n = 0; n < numGlobalLfos; ++n)
    {
        cpuMeter.lfoTimes[(size_t) n] = &lfoProfileMicros[(size_t) n];
        for (int part = 0; part < CpuMeter::lfoParts; ++part)
            cpuMeter.lfoBreakdown[(size_t) n][(size_t) part] = globalLfos[(size_t) n].profileCell (part);
    }
    aimCpuMeterAt (*display);
}

void ZelnProcessor::aimCpuMeterAt (const SynthVoice& voice) noexcept
{
    // The loop below counts by the meter's constant but indexes the voice's array, so unequal
    // sizes must not compile.
    static_assert (SynthVoice::numProfileSections == CpuMeter::numVoiceStats);
    CpuMeter::VoiceTargets targets;
    for (int s = 0; s < CpuMeter::numVoiceStats; ++s)
        targets.voice[(size_t) s] = &voice.profileMicros[(size_t) s];
    // A voice without a filter stage leaves the three filter targets at the defaults of
    // VoiceTargets.
    if (const auto* stage = voice.filter)
    {
        targets.filterParam = &stage->setupMicros;
        targets.filterLoop = &stage->loopMicros;
        targets.filterCoefficients = &stage->coefficientUpdates;
    }
    targets.engine = voice.magnetEngine;
    cpuMeter.aimVoiceStatistics (targets);
}

// Picks by voice order, not by age: with voices 2 and 5 sounding the meter shows 2, and moves to 5
// on the next call after 2 has ended. When none sounds, it stays on its last target.
void ZelnProcessor::followProfiledVoice() noexcept
{
    if (! cpuMeter.profVoice.load (std::memory_order_relaxed))
        return;

    // The display voice never plays a note: the first sounding voice after it is profiled.
    for (int i = 1; i < numVoices; ++i)
        if (auto* voice = voices[(size_t) i]; voice != nullptr && voice->isVoiceActive())
        {
            aimCpuMeterAt (*voice);
            return;
        }
}

void ZelnProcessor::bindMagnetMacros()
{
    magMacroScanDone = false;
    for (auto& macro : magMacros)
    {
        macro.macroParam = apvts.getParameter (macro.macroParamId);

        for (int m = 0; m < numMagnets; ++m)
        {
            // The magnet number completes the base ID, so "magForce" and magnet 3 give
            // "magForce3".
            const auto id = juce::String (macro.magnetParamBase) + juce::String (m);
            auto& binding = macro.magnetBindings[(size_t) m];
            binding.raw = raw (id);
            binding.parameter = apvts.getParameter (id);
            // The range is copied for later conversions; with no such parameter the binding's
            // previous range stays.
            if (binding.parameter != nullptr)
                binding.range = binding.parameter->getNormalisableRange();
        }

        // Names are resolved to slots and entries here, so that later users of the binding need no
        // string lookup.
        macro.macroSlot = ParamCache::slotForId (macro.macroParamId);
        for (int m = 0; m < numMagnets; ++m)
        {
            const auto id = juce::String (macro.magnetParamBase) + juce::String (m);
            macro.magnetSlots[(size_t) m] = ParamCache::slotForId (id.toRawUTF8());
            macro.magnetEntries[(size_t) m] = paramCache.getEntry (id);
        }

        // Set whether or not each lookup succeeded, so it means that binding has run, not that the
        // pointers are non-null.
        macro.bound = true;
    }

    bindMacroTargets();
}

void ZelnProcessor::prepareVoices (double sampleRate)
{
    for (int i = 0; i < numVoices; ++i)
    {
        auto* voice = voices[(size_t) i];
        if (voice == nullptr)
            continue;

        // The context is mostly addresses of the processor's own members. The voices share them,
        // so one change to a flag or shared value reaches them together.
        voice->setContext ({ &router, this, &paramCache, &octaveShiftValue, &stereoPathValue, &flags.octNegFM,
                             raw ("env1Adr"), raw ("env2Adr"), &flags.subFullQuality, &displayVariation,
                             &flags.vowelSet, &flags.vowelContrast });
        voice->profiling = &cpuMeter.profVoice;

        // The editor's display buffers, frame requests and wave followers go to the display voice
        // alone; sounding voices get no display bindings here.
        if (voice->isDisplayVoice())
        {
            SynthVoice::DisplayBindings display;
            for (int b = 0; b < SynthVoice::numDisplayBuffers; ++b)
                display.buffers[b] = &displayBuffers[(size_t) b];
            display.groupDisplayOn = &groupDisplayOn;
            display.apvts = &apvts;
            display.sampleRate = sampleRate;
            display.frameRequest = &displayFrameRequest;
            display.followerFrameRequest = &followerFrameRequest;
            display.fullDisplayMode = &fullDisplayMode;
            display.waveFollowers = waveFollowerPtrs.data();
            display.waveFollowerRunning = waveFollowerRunning.data();
            display.displayVariation = &displayVariation;
            voice->setDisplayBindings (display);
        }

        for (int n = 1; n <= SynthVoice::numLfos; ++n)
        {
            auto& lfo = voice->voiceLfos[(size_t) n - 1];
            const auto id = "lfo" + juce::String (n);
            // Must match the source formula for the global LFOs in prepareToPlay.
            const int source = n == 1 ? 2 : 3 + n;
            lfo.prepare (sampleRate);
            lfo.setParams (raw (id + "Waveform"));
            // The last field is null here, where the global LFO gets its "Retrig" parameter.
            lfo.bind ({ paramCache.getEntry (id + "Speed"), paramCache.getEntry (id + "Depth"),
                        paramCache.getEntry (id + "Phase"), paramCache.getEntry (id + "Exp"),
                        router.getSourceBuffer (source), source, &router, &hostBpm, nullptr });
            // IDs count from 1 and this index from 0: "lfo1PerVoice" belongs to index 0.
            voice->setLfoPerVoice (n - 1, raw (id + "PerVoice"));
        }
    }

    bindMagnetEngines (sampleRate);
}

void ZelnProcessor::bindMagnetEngines (double sampleRate)
{
    auto bindingsFor = [this] (SynthVoice& voice)
    {
        // Reads voice.oscNode without a test, so the caller must rule out null first, as the loop
        // below does. The magnet arrays, flags and zoom cells are shared between engines; the
        // oscillator and isDisplay differ by voice.
        MagnetEngine::Bindings b;
        b.oscillator = &voice.oscNode->oscillator;
        b.magnets = magnets.data();
        b.posMods = magPosMods.data();
        b.settles = &travelRequests.forMotion();
        b.router = &router;
        b.currentSampleOut = &router.currentSample;
        b.paramCache = &paramCache;
        b.isDisplay = voice.isDisplayVoice();
        b.hardWall = &flags.hardWall;
        b.sameForm = &flags.sameForm;
        b.autoZoom = &flags.autoZoom;
        b.delayFeedbackLoop = &flags.delayFeedbackLoop;
        b.phaseDelayFull = &flags.phaseDelayFull;
        b.zoomOutRepeat = &flags.zoomOutRepeat;
        b.octaveMode12 = &flags.octaveMode12;
        b.octaveNegativeFM = &flags.octNegFM;
        b.normalize = &flags.normalize;
        b.viewZoomX = &viewZoomX;
        b.viewZoomY = &viewZoomY;
        b.autoZoomGainOut = &autoZoomFactor;
        b.autoZoomOffsetOut = &autoZoomShift;
        b.profileSwitch = &cpuMeter.profMagnet;
        return b;
    };

    // The display engine is found in a pass of its own, so sounding voices can be given its
    // buffers wherever it stands in the table.
    const MagnetEngine* display = nullptr;
    for (int i = 0; i < numVoices; ++i)
        if (auto* voice = voices[(size_t) i]; voice != nullptr && voice->isDisplayVoice() && voice->magnetEngine != nullptr)
        {
            display = voice->magnetEngine;
            break;
        }

    // Sounding voices follow the magnet positions that the display engine computes each block.
    for (int i = 0; i < numVoices; ++i)
    {
        auto* voice = voices[(size_t) i];
        if (voice == nullptr || voice->magnetEngine == nullptr || voice->oscNode == nullptr)
            continue;
        // The oscillator node and the magnet engine get the same sample index cell in the router.
        voice->oscNode->sampleIndexOut = &router.currentSample;

        auto b = bindingsFor (*voice);
        // The display engine is not pointed at its own output. If no display engine was found,
        // sounding voices are bound without these tracks.
        if (display != nullptr && ! voice->isDisplayVoice())
        {
            b.displayCycle = display->getCycleBuffer();
            b.positionXTrack = display->getPositionX();
            b.positionYTrack = display->getPositionY();
            // The cast drops the fraction: at 44100 Hz a displayHz of 110 would give 400, not
            // 400.9.
            b.displayCycleLength = (int) (sampleRate / SynthVoice::displayHz);
        }
        voice->magnetEngine->bind (b);
        voice->magnetEngine->displaySmoothing = voice->isDisplayVoice();
        // The block size comes from the JUCE base class, which the plugin wrapper sets before
        // prepareToPlay. Code that calls prepareToPlay directly has to set it first.
        voice->magnetEngine->prepare (sampleRate, getBlockSize());
    }
}

//==============================================================================
juce::AudioProcessorEditor* ZelnProcessor::createEditor()
{
    // The caller takes ownership, as JUCE expects. The editor is built on a reference to this
    // processor and so must be deleted before it.
    return new ZelnEditor (*this);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plugin wrapper calls this for each new instance and owns the result.
    return new ZelnProcessor();
}
