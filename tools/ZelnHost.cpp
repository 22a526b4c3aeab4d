// zeln_host: loads the ZELN VST3 bundle through JUCE's own VST3 hosting, as a DAW
// would, and reports on it, checks it or renders a short MIDI pattern through it.

#include "HostBypass.h"
#include "HostFuzz.h"
#include "HostMemory.h"
#include "HostOutputBus.h"
#include "HostScenario.h"
#include "HostRestore.h"
#include "HostedPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace zeln::host
{
namespace
{
    // Also the rate and block size at which info and check create their instance, as those two
    // take no options.
    constexpr double defaultSampleRate = 48000.0;
    constexpr int defaultBlockSize = 512;

    juce::String yesNo (bool value) { return value ? "yes" : "no"; }

    void printUsage()
    {
        say ("usage:");
        say ("  zeln_host info   <bundle.vst3>");
        say ("  zeln_host check  <bundle.vst3>");
        say ("  zeln_host render <bundle.vst3> <out.wav> [--rate 48000] [--block 512] [--seconds 4]");
        say ("                   [--param KEY=VALUE ...]");
        say ("  zeln_host note   <bundle.vst3> [--rate 48000] [--block 512] [--shape 1..8] [--magnet0 on|off]");
        say ("                   [--state state.xml] [--out file.wav] [--expect-hz F] [--expect-swell-hz F]");
        say ("                   [--expect-sweep-hz F] [--expect-falling-centroid yes] [--param KEY=VALUE ...]");
        say ("  zeln_host fuzz   <bundle.vst3> [--seed 1] [--blocks 360] [--segments 6]");
        say ("  zeln_host memory <bundle.vst3> [--instances 1] [--seconds 10] [--notes 8] [--rate 48000] [--block 256]");
        say ("                   [--smaps N] [--max-mb M]");
        say ("  zeln_host output-bus <bundle.vst3>");
        say ("  zeln_host bypass <bundle.vst3>");
        say ("  zeln_host restore-agree <bundle.vst3> --state state.xml [--dry dry.xml] [--seconds 3] [--max-db -100]");
        say ("                   [--min-wet-db -30] [--on-block 5] [--min-peak-db X]");
        say ("  zeln_host compare <a.wav> <b.wav> [<c.wav> ...] [--seconds 1.0] [--max-db -80] [--min-db X]");
        say ("  zeln_host harmonics <a.wav> <b.wav> --hz F [--count 16] [--from 0.2] [--to 0.9] [--min-change-db 1]");
        say ("  zeln_host frames <a.wav> --hz F [--count 8] [--frame 0.05] [--from 0.2] [--to 0.9] [--min-change-db 3]");
        say ("");
        say ("  KEY is a parameter's host ID (the number 'info' prints) or its name;");
        say ("  VALUE is normalised, 0..1. Quote names with spaces: --param \"Looper Bar Length=0.5\"");
        say ("");
        say ("  note plays middle C at full velocity for 1 s, renders 3 s and measures it; with");
        say ("  --expect-hz it fails unless the note is audible, finite, mono, at F +-1 Hz and silent");
        say ("  after its release. --state loads a saved state first (as a DAW loads a session);");
        say ("  --expect-swell-hz fails unless the held level swells and fades at F +-10 % by 6 dB or more;");
        say ("  --expect-sweep-hz unless the held tone's spectral centroid rises and falls at F +-10 % by a");
        say ("  factor of 1.5 or more; --expect-falling-centroid unless the centroid falls through the held");
        say ("  part (50 ms steps, none more than 5 % up, the last at most two thirds of the first).");
        say ("  fuzz sets every parameter to a random value before every block, sends random notes, pitch");
        say ("  wheel, controllers and all-notes-off, draws each block's size from 1..8192 and prepares the");
        say ("  instance again at 22050, 44100, 48000, 96000 and 192000 Hz and then at random rates in that");
        say ("  span; it fails on any sample that is not finite, on any block the plug-in's guard silenced and");
        // The bound comes from the constant itself, so the help text follows any change to it.
        say ("  on any block whose peak passes " + juce::String ((double) zeln::host::fuzzPeakBound, 2, true)
             + ", above the largest gain its knobs allow.");
        say ("  memory prints the process's resident memory (VmRSS, its peak VmHWM) and malloc's figures with");
        say ("  the instances prepared, idle for 1 s, then holding saw notes; --smaps lists the N largest");
        say ("  mappings; --max-mb fails when the peak exceeds M.");
        say ("  restore-agree plays a chord through the saved state twice, once with no plug-in window and once");
        say ("  with the window opened before the state is loaded (shown when a display exists), and fails");
        say ("  unless the two agree within --max-db; with --dry also unless it differs from the dry state by");
        say ("  at least --min-wet-db. The chord starts --on-block blocks after the load (the first block that");
        say ("  is heard by default); with --min-peak-db it fails unless its peak reaches X dB.");
        say ("  output-bus holds a note, switches the main output bus off, sends the note-off, switches the bus");
        say ("  on again and then makes it mono; it fails unless the note has ended and each new note sounds.");
        say ("  bypass switches the wrapper's Bypass on while notes sound and releases a key and the pedal while");
        say ("  it is on; it fails unless the output is silent meanwhile, those notes have ended once it is off,");
        say ("  and a key still held sounds again.");
        say ("  compare prints the level of (a - b) relative to a over the first seconds, for each");
        say ("  later file, and fails above --max-db (default -80 unless --min-db is given) or below --min-db.");
        say ("  harmonics prints the level of harmonics 1..count of F in each file between --from and --to");
        say ("  seconds, and fails unless some audible harmonic's level differs by at least --min-change-db.");
        say ("  frames measures those levels (relative to each frame's strongest harmonic) frame by frame in one");
        say ("  file, and fails on a non-finite sample or unless some audible harmonic's level moves by at least");
        say ("  --min-change-db across the frames: the tone's timbre changes over time.");
    }

    // The peak covers finite samples only, so one NaN or infinity cannot hide the level of the
    // rest. The count is of samples over all channels, not of blocks.
    struct BlockStats
    {
        float peak = 0.0f;
        int nonFinite = 0;
    };

    /** Runs one block through the instance; the buffer spans every channel it has. */
    BlockStats processAndMeasure (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer,
                                  juce::MidiBuffer& midi)
    {
        // The instance writes its output over the buffer's content, so the caller has to clear the
        // buffer and fill the MIDI before each call.
        instance.processBlock (buffer, midi);

        BlockStats stats;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                if (! std::isfinite (samples[i]))
                    ++stats.nonFinite;
                else
                    stats.peak = std::max (stats.peak, std::abs (samples[i]));
            }
        }

        return stats;
    }

    // processBlock uses the same channels for input and output, so the buffer needs the larger
    // count: an instrument with 0 inputs and 2 outputs gets 2.
    int channelCountFor (const juce::AudioPluginInstance& instance)
    {
        return std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    }

    //==============================================================================
    int runInfo (const juce::File& bundle)
    {
        // Two sources feed the report: the scan's description and the binary probe come first, and
        // an instance is created only for what they cannot tell, namely MIDI support and the
        // parameter list. If that creation fails, the first part has already been printed.
        HostedPlugin plugin (bundle);

        if (auto error = plugin.scan(); error.isNotEmpty())
        {
            say ("error: " + error);
            return exitFailure;
        }

        const auto& description = plugin.getDescription();
        // A failed probe does not end the command; it shows up as an unknown SDK version with its
        // error.
        const auto module = probeModule (bundle);

        say ("Name:            " + description.name);
        say ("Vendor:          " + description.manufacturerName);
        say ("Category:        " + description.category);
        say ("Version:         " + description.version);
        say ("Inputs:          " + juce::String (description.numInputChannels));
        say ("Outputs:         " + juce::String (description.numOutputChannels));
        say ("Instrument:      " + yesNo (description.isInstrument));
        say ("SDK version:     " + (module.sdkVersion.isNotEmpty() ? module.sdkVersion : "unknown (" + module.error + ")"));

        juce::String error;
        auto instance = plugin.createInstance (defaultSampleRate, defaultBlockSize, error);

        if (instance == nullptr)
        {
            say ("error: cannot create an instance: " + error);
            return exitFailure;
        }

        say ("Accepts MIDI:    " + yesNo (instance->acceptsMidi()));
        say ("Produces MIDI:   " + yesNo (instance->producesMidi()));

        const auto own = getOwnParameters (*instance);
        // The wrapper's share is what remains of all exported parameters once the own ones are
        // taken away.
        const auto exported = instance->getParameters().size();

        say ("Parameters:      " + juce::String ((int) own.size()) + " own, "
             + juce::String (exported - (int) own.size()) + " added by the wrapper (bypass, MIDI CC)");
        say ("  index  host ID      default   name");

        for (size_t i = 0; i < own.size(); ++i)
        {
            // The ID printed here is what --param accepts as a key. The index counts own
            // parameters, so it can differ from the host's index once the wrapper's parameters are
            // left out.
            const auto* parameter = own[i];
            say ("  " + juce::String ((int) i).paddedLeft (' ', 5)
                 + "  " + parameter->getParameterID().paddedRight (' ', 11)
                 + "  " + juce::String (parameter->getDefaultValue(), 6).paddedLeft (' ', 8)
                 + "  " + parameter->getName (256));
        }

        // Pairs with the prepareToPlay call made in createInstance.
        instance->releaseResources();
        return 0;
    }

    //==============================================================================
    class Checklist
    {
    public:
        // Reports at once and goes on after a failure, so one run lists everything that is wrong.
        // A caller that cannot continue has to return by itself. The measured value is printed
        // only for a failure.
        void expect (bool ok, const juce::String& what, const juce::String& got)
        {
            if (ok)
            {
                ++passed;
                say ("PASS: " + what);
            }
            else
            {
                ++failed;
                say ("FAIL: " + what + " (got " + got + ")");
            }
        }

        // The comparison is exact, including case and spaces.
        void expectEqual (const juce::String& what, const juce::String& got, const juce::String& wanted)
        {
            expect (got == wanted, what + " is \"" + wanted + "\"", "\"" + got + "\"");
        }

        // Only failures decide the exit code, so a step that was skipped has to be entered as a
        // failed check if it is to count.
        int finish() const
        {
            say (juce::String (passed) + " passed, " + juce::String (failed) + " failed");
            return failed == 0 ? 0 : exitFailure;
        }

    private:
        int passed = 0;
        int failed = 0;
    };

    // The values that check holds the bundle to. They are compared exactly, so a new version
    // number, SDK or parameter has to be entered here together with the change in the plug-in.
    struct Expected
    {
        static constexpr auto name = "ZELN";
        static constexpr auto vendor = "Glimmerstaves";
        static constexpr auto category = "Instrument|Synth";
        static constexpr auto version = "0.1.0";
        static constexpr auto sdkVersion = "VST 3.7.2";
        static constexpr int inputs = 0;
        static constexpr int outputs = 2;
        // Counts what getOwnParameters returns, so the bypass and the MIDI CC parameters are not
        // part of it.
        static constexpr int ownParameters = 778;
        static constexpr auto firstParameter = "Gain";
        static constexpr auto lastParameter = "Looper Bar Length";
    };

    // With blocks of 512 samples at 48000 Hz this is a little over one second.
    constexpr int silenceBlockCount = 100;
    // 0.000001 is -120 dBFS.
    constexpr float silenceThreshold = 1.0e-6f;
    // Serves two purposes in the round trip: deciding that a parameter was moved off its default,
    // and that a restored value equals the one set.
    constexpr float valueTolerance = 1.0e-6f;
    // A fixed seed gives the same parameter values on every run, so a failure can be repeated.
    constexpr juce::int64 roundTripSeed = 20240611;

    /** A random value that the plug-in can hold exactly: whatever it shows as text maps
        back onto its own grid, so its internal snapping cannot move the value between
        save and restore. */
    float pickRepresentableValue (juce::AudioPluginInstance::HostedParameter& parameter, juce::Random& rng)
    {
        // The random number is turned into the parameter's text and back. If a parameter showed
        // whole per cent, 0.337 would become "34 %" and return as 0.34, which survives another
        // trip unchanged. The limit catches a text conversion that lands slightly outside 0..1.
        const auto raw = rng.nextFloat();
        return juce::jlimit (0.0f, 1.0f, parameter.getValueForText (parameter.getText (raw, 256)));
    }

    // Works on the scan's description alone, so it runs before any instance exists.
    void checkIdentity (Checklist& checks, const juce::PluginDescription& description)
    {
        checks.expectEqual ("name", description.name, Expected::name);
        checks.expectEqual ("vendor", description.manufacturerName, Expected::vendor);
        checks.expectEqual ("category", description.category, Expected::category);
        checks.expectEqual ("version", description.version, Expected::version);
        checks.expect (description.numInputChannels == Expected::inputs,
                       juce::String (Expected::inputs) + " input channels", juce::String (description.numInputChannels));
        checks.expect (description.numOutputChannels == Expected::outputs,
                       juce::String (Expected::outputs) + " output channels", juce::String (description.numOutputChannels));
        checks.expect (description.isInstrument, "is an instrument", "not an instrument");
    }

    // If the binary could not be opened, the export flags keep their false defaults and the
    // version is empty, so all four checks fail and name the path that was tried.
    void checkModule (Checklist& checks, const ModuleFacts& module)
    {
        checks.expect (module.exportsGetPluginFactory, "binary exports GetPluginFactory", "missing in " + module.binary.getFullPathName());
        checks.expect (module.exportsModuleEntry, "binary exports ModuleEntry", "missing in " + module.binary.getFullPathName());
        checks.expect (module.exportsModuleExit, "binary exports ModuleExit", "missing in " + module.binary.getFullPathName());
        checks.expectEqual ("factory SDK version", module.sdkVersion, Expected::sdkVersion);
    }

    void checkParameterList (Checklist& checks, const juce::AudioPluginInstance& instance)
    {
        const auto own = getOwnParameters (instance);
        checks.expect ((int) own.size() == Expected::ownParameters,
                       juce::String (Expected::ownParameters) + " own parameters", juce::String ((int) own.size()));

        // The first and last elements of an empty list must not be touched; the count check above
        // has already failed in that case.
        if (own.empty())
            return;

        checks.expectEqual ("first parameter", own.front()->getName (256), Expected::firstParameter);
        checks.expectEqual ("last parameter", own.back()->getName (256), Expected::lastParameter);
    }

    // Feeds silence and no MIDI, and gathers the highest peak and the total of non-finite samples
    // over all blocks. The two are judged apart, because the peak leaves non-finite samples out.
    void checkSilence (Checklist& checks, juce::AudioPluginInstance& instance, int blockSize)
    {
        juce::AudioBuffer<float> buffer (channelCountFor (instance), blockSize);
        juce::MidiBuffer noMidi;
        BlockStats total;

        for (int block = 0; block < silenceBlockCount; ++block)
        {
            // The buffer still holds the previous block's output, which would otherwise go back in
            // as input.
            buffer.clear();
            noMidi.clear();
            const auto stats = processAndMeasure (instance, buffer, noMidi);
            total.peak = std::max (total.peak, stats.peak);
            total.nonFinite += stats.nonFinite;
        }

        const auto what = juce::String (silenceBlockCount) + " blocks without MIDI";
        checks.expect (total.nonFinite == 0, what + " are all finite", juce::String (total.nonFinite) + " non-finite samples");
        checks.expect (total.peak < silenceThreshold,
                       what + " are silent (peak " + juce::String (total.peak) + ", limit " + juce::String (silenceThreshold) + ")",
                       "louder than the limit");
    }

    /** What the plug-in keeps beside its parameters, written into a saved chunk the way
        its own editor and processor would leave it there. */
    struct ExtraState
    {
        static constexpr auto spawnOrder = "L,E,U,M";
        static constexpr auto spawnExtraIdx = "0,1,0,0";
        static constexpr auto presetName = "Round Trip";
        static constexpr auto presetCategory = "Checks";

        struct Mapping { int slot, entry, source; double amount; };
        // Slot 12 has two entries, so more than one mapping on a slot is covered, and slot 100 has
        // a negative amount. The first one becomes mod_12_0_src="5" and mod_12_0_amt="0.25".
        static constexpr Mapping mappings[] = { { 12, 0, 5, 0.25 }, { 12, 1, 7, 1.0 }, { 100, 0, 40, -0.5 } };

        // Attributes with these names are overwritten, but the MotionCapture child is appended on
        // each call, so it should be called once per state.
        static void addTo (juce::XmlElement& state)
        {
            for (const auto& m : mappings)
            {
                const auto key = "mod_" + juce::String (m.slot) + "_" + juce::String (m.entry);
                state.setAttribute (key + "_src", m.source);
                state.setAttribute (key + "_amt", m.amount);
            }
            state.setAttribute ("spawnOrder", spawnOrder);
            state.setAttribute ("spawnExtraIdx", spawnExtraIdx);
            state.setAttribute ("presetName", presetName);
            state.setAttribute ("presetCategory", presetCategory);

            auto* capture = state.createNewChildElement ("MotionCapture");
            capture->setAttribute ("idx", 2);
            capture->setAttribute ("mag", 3);
            capture->setAttribute ("speed", 0.5);
            capture->setAttribute ("depth", 0.75);
            capture->setAttribute ("baseX", 0.25);
            capture->setAttribute ("baseY", 0.625);
            capture->setAttribute ("pathX", "0.1000,0.2000,0.3000,");
            capture->setAttribute ("pathY", "0.5000,0.4000,0.2500,");
        }

        /** Empty when the saved state still holds all of it, else what is missing. */
        static juce::String missingFrom (const juce::XmlElement& state)
        {
            juce::StringArray missing;
            for (const auto& m : mappings)
            {
                const auto key = "mod_" + juce::String (m.slot) + "_" + juce::String (m.entry);
                // The default of -1 makes an absent source differ from every expected one. An
                // absent amount reads as 0, which none of the mappings use. The tolerance allows
                // for the amount's trip through decimal text.
                if (state.getIntAttribute (key + "_src", -1) != m.source
                    || std::abs (state.getDoubleAttribute (key + "_amt") - m.amount) > 1.0e-9)
                    missing.add ("mapping " + key);
            }
            for (auto [key, wanted] : { std::pair { "spawnOrder", spawnOrder }, std::pair { "spawnExtraIdx", spawnExtraIdx },
                                        std::pair { "presetName", presetName }, std::pair { "presetCategory", presetCategory } })
                if (state.getStringAttribute (key) != wanted)
                    missing.add (key);

            const auto* capture = state.getChildByName ("MotionCapture");
            // Compares idx, mag, depth and pathY as samples of the capture. 0.75 has an exact
            // binary form, so it can be compared without a tolerance.
            if (capture == nullptr || capture->getIntAttribute ("idx") != 2 || capture->getIntAttribute ("mag") != 3
                || capture->getDoubleAttribute ("depth") != 0.75 || capture->getStringAttribute ("pathY") != "0.5000,0.4000,0.2500,")
                missing.add ("motion capture");
            return missing.joinIntoString (", ");
        }
    };

    /** The plug-in's own chunk inside a state saved through JUCE's VST3 hosting, which keeps
        the component's state as Base64 text in "IComponent"; JUCE's plug-in wrapper puts its
        private data (bypass) behind the chunk. */
    struct HostedState
    {
        static constexpr int headerBytes = 8;   // magic number and text length of a binary XML chunk

        explicit HostedState (const juce::MemoryBlock& saved)
            : outer (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
        {
            // When the outer record cannot be read or has no "IComponent", componentState stays
            // empty and pluginState returns nullptr. That one result is what callers test.
            if (auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr)
                componentState.fromBase64Encoding (component->getAllSubText());
        }

        // The chunk's header states the length of its text, so the data that follows the chunk
        // does not disturb the parsing.
        std::unique_ptr<juce::XmlElement> pluginState() const
        {
            return juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
        }

        /** The same saved state with the plug-in's chunk replaced. */
        juce::MemoryBlock with (const juce::XmlElement& newPluginState) const
        {
            // Builds the new component state as the new chunk followed by the old bytes behind the
            // old chunk, so the wrapper's private data survives although the chunk's length
            // changes. It needs a readable outer record, which a non-null pluginState has already
            // proved.
            juce::MemoryBlock chunk;
            juce::AudioProcessor::copyXmlToBinary (newPluginState, chunk);

            // The text length sits in the four bytes after the magic number. Data too short to
            // hold a header counts as having no text.
            const auto textLength = componentState.getSize() > headerBytes
                                        ? (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (componentState.getData(), 4))
                                        : (size_t) 0;
            // Header, text and the closing zero byte: a text of 1000 bytes makes a chunk of 1009.
            // If 1029 bytes were saved, the last 20 are carried over. The minimum keeps a wrong
            // length from pointing past the end.
            const auto oldChunkSize = std::min (componentState.getSize(), headerBytes + textLength + 1);
            chunk.append (juce::addBytesToPointer (componentState.getData(), oldChunkSize), componentState.getSize() - oldChunkSize);

            // A copy is edited, so this object still describes the state as it was saved.
            auto copy = std::make_unique<juce::XmlElement> (*outer);
            if (auto* component = copy->getChildByName ("IComponent"))
            {
                // Adding text without removing the old would join two Base64 strings.
                component->deleteAllTextElements();
                component->addTextElement (chunk.toBase64Encoding());
            }

            juce::MemoryBlock result;
            juce::AudioProcessor::copyXmlToBinary (*copy, result);
            return result;
        }

        // Null when the saved bytes are not a binary XML chunk.
        std::unique_ptr<juce::XmlElement> outer;
        juce::MemoryBlock componentState;
    };

    // Uses three instances. The original gets random values and is saved; extra data is written
    // into that save and loaded into the second, whose parameters are compared with the
    // original's; the second's own save is then loaded into the third, which must save the same
    // bytes. The original is left with the random values, so checks that need defaults have to run
    // earlier.
    void checkStateRoundTrip (Checklist& checks, HostedPlugin& plugin, juce::AudioPluginInstance& original,
                              double sampleRate, int blockSize)
    {
        const auto own = getOwnParameters (original);

        if (own.empty())
        {
            checks.expect (false, "state round trip", "no parameters to change");
            return;
        }

        // Every parameter at a random value, except that all eight magnets exist (a magnet
        // that does not is saved with its shaping at the defaults) and that no effect module
        // is switched on: the rack the check writes below holds none, and a restored rack
        // decides which effect modules are present.
        juce::Random rng (roundTripSeed);
        // Reported with the result, to show how many of the values really had to be restored
        // rather than being right by default.
        int changedFromDefault = 0;
        const juce::StringArray effectSwitches { "Extra Filter On", "Chorus On", "Delay On", "Reverb On", "TanhComp On",
                                                 "Main Vol On" };

        for (auto* parameter : own)
        {
            const auto name = parameter->getName (64);
            // The question mark stands for one character and case is ignored, so "Mag3 Exists"
            // matches.
            const bool exists = name.matchesWildcard ("Mag? Exists", false);
            // The magnet test comes first, then the effect switches; everything else draws a
            // value. The random generator advances only for those drawn values, so adding a name
            // to the list shifts all later ones.
            parameter->setValue (exists ? 1.0f : effectSwitches.contains (name) ? 0.0f : pickRepresentableValue (*parameter, rng));
            changedFromDefault += std::abs (parameter->getValue() - parameter->getDefaultValue()) > valueTolerance ? 1 : 0;
        }

        // A host hands parameter changes to the processor with the next block.
        juce::AudioBuffer<float> buffer (channelCountFor (original), blockSize);
        juce::MidiBuffer noMidi;
        buffer.clear();
        processAndMeasure (original, buffer, noMidi);

        juce::MemoryBlock savedState;
        original.getStateInformation (savedState);

        // Mappings, module order, preset name and a motion capture join the parameters.
        const HostedState hosted (savedState);
        // Gives a separate XML tree, which can be edited without touching the saved state.
        auto withExtras = hosted.pluginState();

        if (withExtras == nullptr)
        {
            checks.expect (false, "saved state holds the plug-in's chunk", "no readable chunk in \"IComponent\"");
            return;
        }

        ExtraState::addTo (*withExtras);
        const auto extendedState = hosted.with (*withExtras);

        juce::String error;
        auto restored = plugin.createInstance (sampleRate, blockSize, error);
        // Created only if the first succeeded, so that the error text still belongs to the
        // creation that failed.
        auto again = restored != nullptr ? plugin.createInstance (sampleRate, blockSize, error) : nullptr;

        if (restored == nullptr || again == nullptr)
        {
            checks.expect (false, "two more instances for the state round trip", error);
            return;
        }

        restored->setStateInformation (extendedState.getData(), (int) extendedState.getSize());

        // Positions and travel directions are saved from the magnets' live records, which
        // a host cannot move: only those may differ from what the host set.
        const auto restoredOwn = getOwnParameters (*restored);
        int mismatches = 0, compared = 0;
        juce::String firstMismatch;

        // Pairs the parameters by position. The smaller size keeps the index valid when the lists
        // differ in length; the size test below then reports that as a failure.
        for (size_t i = 0; i < std::min (own.size(), restoredOwn.size()); ++i)
        {
            const auto name = own[i]->getName (256);
            if (name.matchesWildcard ("Mag? Pos ?", false) || name.matchesWildcard ("Mag? Dir ?", false))
                continue;

            ++compared;
            const auto wanted = own[i]->getValue();
            const auto got = restoredOwn[i]->getValue();

            // The right-hand side runs only for a difference, so it counts mismatches, and the old
            // count is 0 only the first time, so just the first one is described.
            if (std::abs (wanted - got) > valueTolerance && mismatches++ == 0)
                firstMismatch = "\"" + name + "\" " + juce::String (got, 7) + " instead of " + juce::String (wanted, 7);
        }

        checks.expect (restoredOwn.size() == own.size() && mismatches == 0,
                       "restored instance has all " + juce::String (compared) + " host-set parameter values ("
                           + juce::String (changedFromDefault) + " changed from default)",
                       juce::String (mismatches) + " differ, first " + firstMismatch);

        // Saving from the restored instance shows that the extra data was taken in and is written
        // out again, not merely accepted on loading.
        juce::MemoryBlock restoredState;
        restored->getStateInformation (restoredState);
        const auto restoredXml = HostedState (restoredState).pluginState();
        const auto missing = restoredXml != nullptr ? ExtraState::missingFrom (*restoredXml) : juce::String ("everything");
        checks.expect (missing.isEmpty(), "restored instance saves its mappings, module order, preset name and motion capture",
                       "missing " + missing);

        // Compares the second save with the first restored instance's save and not with the edited
        // state, which may differ in form or in the magnets' live records. Once a state has been
        // through one load and save, another must not change it.
        again->setStateInformation (restoredState.getData(), (int) restoredState.getSize());
        juce::MemoryBlock savedAgain;
        again->getStateInformation (savedAgain);

        checks.expect (savedAgain == restoredState,
                       "a saved state loads and saves back byte-identically (" + juce::String ((int) restoredState.getSize()) + " bytes)",
                       juce::String ((int) savedAgain.getSize()) + " bytes, different content");

        restored->releaseResources();
        again->releaseResources();
    }

    int runCheck (const juce::File& bundle)
    {
        // Results go through the checklist even for an early end, so a failed scan or creation
        // still prints the totals and gives the failure code.
        Checklist checks;
        HostedPlugin plugin (bundle);

        if (auto error = plugin.scan(); error.isNotEmpty())
        {
            checks.expect (false, "bundle scans as a VST3 plug-in", error);
            return checks.finish();
        }

        checkIdentity (checks, plugin.getDescription());
        checkModule (checks, probeModule (bundle));

        juce::String error;
        auto instance = plugin.createInstance (defaultSampleRate, defaultBlockSize, error);
        checks.expect (instance != nullptr, "instance created", error);

        if (instance == nullptr)
            return checks.finish();

        checks.expect (instance->acceptsMidi(), "accepts MIDI", "no");
        checks.expect (! instance->producesMidi(), "does not produce MIDI", "yes");

        // The order matters: silence is checked while the parameters are still at the values the
        // instance came with, and the round trip, which scatters them, runs last.
        checkParameterList (checks, *instance);
        checkSilence (checks, *instance, defaultBlockSize);
        checkStateRoundTrip (checks, plugin, *instance, defaultSampleRate, defaultBlockSize);

        instance->releaseResources();
        return checks.finish();
    }

    //==============================================================================
    struct RenderOptions
    {
        juce::File output;
        double sampleRate = defaultSampleRate;
        int blockSize = defaultBlockSize;
        double seconds = 4.0;
        // Kept as raw KEY=VALUE text, because names can be looked up only once an instance exists.
        juce::StringArray parameterAssignments;
    };

    std::optional<RenderOptions> parseRenderOptions (const juce::StringArray& args)
    {
        RenderOptions options;
        // The first argument is the output file and must be there; main lets render through only
        // with at least three arguments.
        options.output = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);

        for (int i = 1; i < args.size(); ++i)
        {
            const auto& option = args[i];

            if (i + 1 >= args.size())
            {
                say ("error: " + option + " needs a value");
                return std::nullopt;
            }

            // Steps over the value, so that the loop's own increment lands on the next option. The
            // option reference was bound before the step and still names the option.
            const auto value = args[++i];

            if (option == "--rate")           options.sampleRate = value.getDoubleValue();
            else if (option == "--block")     options.blockSize = value.getIntValue();
            else if (option == "--seconds")   options.seconds = value.getDoubleValue();
            else if (option == "--param")     options.parameterAssignments.add (value);
            else
            {
                say ("error: unknown option " + option);
                return std::nullopt;
            }
        }

        // A value without a number reads as 0, so this also catches misspelt figures.
        if (options.sampleRate <= 0.0 || options.blockSize <= 0 || options.seconds <= 0.0)
        {
            say ("error: --rate, --block and --seconds must be positive");
            return std::nullopt;
        }

        return options;
    }

    bool applyParameterAssignments (juce::AudioPluginInstance& instance, const juce::StringArray& assignments)
    {
        // Applied in the order given, so a repeated key ends at its last value. The first bad
        // assignment stops the loop, and those before it stay applied.
        for (const auto& assignment : assignments)
        {
            // Split at the last '=' so names may contain one.
            const auto key = assignment.upToLastOccurrenceOf ("=", false, false).trim();
            // "A=B=0.5" gives the key "A=B" and the value 0.5.
            const auto valueText = assignment.fromLastOccurrenceOf ("=", false, false).trim();
            const auto value = valueText.getFloatValue();

            // The character test is needed because getFloatValue turns a word such as "on" into 0,
            // which would pass the range test.
            if (! assignment.contains ("=") || key.isEmpty() || valueText.isEmpty()
                || ! valueText.containsOnly ("0123456789.eE+-") || value < 0.0f || value > 1.0f)
            {
                say ("error: --param wants KEY=VALUE with VALUE in 0..1, got \"" + assignment + "\"");
                return false;
            }

            auto* parameter = findOwnParameter (instance, key);

            if (parameter == nullptr)
            {
                say ("error: no parameter with ID or name \"" + key + "\"");
                return false;
            }

            // Hands over the normalised value; the processor takes it with the next block. The
            // line printed afterwards adds the parameter's own text, so the real unit can be seen.
            parameter->setValue (value);
            say ("Set " + parameter->getName (256) + " [" + parameter->getParameterID() + "] = " + juce::String (value)
                 + " (" + parameter->getCurrentValueAsText() + ")");
        }

        return true;
    }

    /** A few single notes and then a held chord, all released a while before the
        end so the release tail is part of the render. */
    juce::MidiBuffer makePattern (double sampleRate, double seconds)
    {
        struct Note
        {
            int number;
            double start, end;   // as fractions of the played span
        };

        // The single notes follow one another without a gap, each starting where the one before
        // ends; the four-note chord starts after a short rest and is held to the end of the played
        // span.
        static constexpr Note notes[] = {
            { 60, 0.000, 0.200 },
            { 64, 0.200, 0.400 },
            { 67, 0.400, 0.600 },
            { 60, 0.625, 1.000 }, { 64, 0.625, 1.000 }, { 67, 0.625, 1.000 }, { 71, 0.625, 1.000 },
        };

        constexpr double releaseTailSeconds = 1.0;
        constexpr juce::uint8 velocity = 100;
        constexpr int channel = 1;

        // Leaves one second for the release, or half the render when it is 2 s or shorter. A
        // render of 4 s plays for 3 s: at 48000 Hz the chord starts at sample 90000 and ends at
        // 144000. One of 1.5 s plays for 0.75 s.
        const auto playedSeconds = seconds > 2.0 * releaseTailSeconds ? seconds - releaseTailSeconds : 0.5 * seconds;
        const auto toSample = [&] (double fraction) { return juce::roundToInt (fraction * playedSeconds * sampleRate); };

        juce::MidiBuffer pattern;

        for (const auto& note : notes)
        {
            pattern.addEvent (juce::MidiMessage::noteOn (channel, note.number, velocity), toSample (note.start));
            pattern.addEvent (juce::MidiMessage::noteOff (channel, note.number), toSample (note.end));
        }

        return pattern;
    }

    bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                   int bitsPerSample = 24)
    {
        // JUCE's file stream appends to an existing file, so the old one is deleted first.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();

        if (stream == nullptr)
            return false;

        juce::WavAudioFormat wav;
        // The writer gets a plain pointer, and the stream stays ours until creation has succeeded;
        // if it fails, the unique_ptr still closes the stream.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) audio.getNumChannels(),
                                                                              bitsPerSample, {}, 0));
        if (writer == nullptr)
            return false;

        stream.release();   // now owned by the writer
        // The writer is destroyed on return, which completes the file's header and closes the
        // stream.
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // Plays a MIDI pattern through the instance in host blocks of the given size
    // and collects the stereo output; the main output bus comes first and a mono
    // one feeds both sides.
    juce::AudioBuffer<float> renderPattern (juce::AudioPluginInstance& instance, const juce::MidiBuffer& pattern,
                                            int totalSamples, int blockSize)
    {
        // The instance must be prepared for at least this block size and have at least one
        // channel. Notes still sounding at the end are cut off, as nothing is played past
        // totalSamples.
        constexpr int stereo = 2;
        juce::AudioBuffer<float> io (channelCountFor (instance), blockSize);
        juce::AudioBuffer<float> rendered (stereo, totalSamples);
        juce::MidiBuffer blockMidi;

        for (int start = 0; start < totalSamples; start += blockSize)
        {
            const auto length = std::min (blockSize, totalSamples - start);
            // Borrows the channels of io under a shorter length, so the last block ends exactly at
            // totalSamples: 1000 samples in blocks of 512 are played as 512 and 488.
            juce::AudioBuffer<float> block (io.getArrayOfWritePointers(), io.getNumChannels(), length);
            block.clear();

            blockMidi.clear();
            // Selects the events inside this block and makes their positions relative to it: an
            // event at 700 becomes 188 in the block that starts at 512.
            blockMidi.addEvents (pattern, start, length, -start);
            instance.processBlock (block, blockMidi);

            // With one channel both sides read channel 0; with two or more the sides read channels
            // 0 and 1.
            for (int channel = 0; channel < stereo; ++channel)
                rendered.copyFrom (channel, start, block, std::min (channel, block.getNumChannels() - 1), 0, length);
        }
        return rendered;
    }

    int runRender (const juce::File& bundle, const juce::StringArray& renderArgs)
    {
        constexpr int outputChannels = 2;
        constexpr double tailWindowSeconds = 0.25;

        const auto parsed = parseRenderOptions (renderArgs);

        if (! parsed)
            return exitUsage;

        const auto& options = *parsed;
        auto instance = loadInstance (bundle, options.sampleRate, options.blockSize);

        if (instance == nullptr)
            return exitFailure;

        // A bad assignment counts as wrong usage here, although it is found only after the plug-in
        // has loaded.
        if (! applyParameterAssignments (*instance, options.parameterAssignments))
            return exitUsage;

        // Rounded up, so the render is at least as long as asked.
        const auto totalSamples = (int) std::ceil (options.seconds * options.sampleRate);
        const auto pattern = makePattern (options.sampleRate, options.seconds);

        auto rendered = renderPattern (*instance, pattern, totalSamples, options.blockSize);
        instance->releaseResources();

        int nonFinite = 0;
        float peak = 0.0f;
        float tailPeak = 0.0f;
        double sumOfSquares = 0.0;
        // Stays at 0 for renders shorter than the window, in which case the tail is the whole
        // render.
        const auto tailStart = std::max (0, totalSamples - juce::roundToInt (tailWindowSeconds * options.sampleRate));

        for (int channel = 0; channel < outputChannels; ++channel)
        {
            auto* samples = rendered.getWritePointer (channel);

            for (int i = 0; i < totalSamples; ++i)
            {
                if (! std::isfinite (samples[i]))
                {
                    ++nonFinite;
                    samples[i] = 0.0f;   // keep the file readable; the exit code reports it
                    continue;
                }

                const auto magnitude = std::abs (samples[i]);
                peak = std::max (peak, magnitude);
                sumOfSquares += (double) samples[i] * samples[i];

                if (i >= tailStart)
                    tailPeak = std::max (tailPeak, magnitude);
            }
        }

        // The divisor counts the samples of both channels, including those set to 0 above for not
        // being finite.
        const auto rms = std::sqrt (sumOfSquares / (double) (outputChannels * totalSamples));
        // JUCE's default floor applies, so a gain of 0 prints as -100.0 dBFS.
        const auto asDecibels = [] (double gain) { return juce::String (juce::Decibels::gainToDecibels (gain), 1) + " dBFS"; };

        say ("Rendered " + juce::String (totalSamples) + " samples at " + juce::String (options.sampleRate) + " Hz in blocks of "
             + juce::String (options.blockSize));
        say ("Peak:                " + juce::String (peak, 6) + " (" + asDecibels (peak) + ")");
        say ("RMS:                 " + juce::String (rms, 6) + " (" + asDecibels (rms) + ")");
        say ("Non-finite samples:  " + juce::String (nonFinite));
        say ("Peak of last 0.25 s: " + juce::String (tailPeak, 6) + " (" + asDecibels (tailPeak) + ")");

        if (! writeWav (options.output, rendered, options.sampleRate))
        {
            say ("error: cannot write " + options.output.getFullPathName());
            return exitFailure;
        }

        say ("Wrote " + options.output.getFullPathName());
        // The file is written even when some samples were not finite; the code alone tells of it.
        return nonFinite == 0 ? 0 : exitFailure;
    }

    //==============================================================================
    struct NoteOptions
    {
        double sampleRate = defaultSampleRate;
        int blockSize = defaultBlockSize;
        // Unset means the plug-in, or the loaded state, keeps its own setting. A plain number or
        // flag could not tell that from a chosen value.
        std::optional<int> shape;
        std::optional<bool> magnet0;
        juce::File output;
        juce::File state;
        // For these three rates, unset means that the figure is printed but not judged.
        std::optional<double> expectedHz;
        std::optional<double> expectedSwellHz;
        std::optional<double> expectedSweepHz;
        bool expectFallingCentroid = false;
        juce::StringArray parameterAssignments;
    };

    std::optional<NoteOptions> parseNoteOptions (const juce::StringArray& args)
    {
        NoteOptions options;

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& option = args[i];

            if (i + 1 >= args.size())
            {
                say ("error: " + option + " needs a value");
                return std::nullopt;
            }

            const auto value = args[++i];

            if (option == "--rate")            options.sampleRate = value.getDoubleValue();
            else if (option == "--block")      options.blockSize = value.getIntValue();
            else if (option == "--out")        options.output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (option == "--expect-hz")  options.expectedHz = value.getDoubleValue();
            else if (option == "--expect-swell-hz") options.expectedSwellHz = value.getDoubleValue();
            else if (option == "--expect-sweep-hz") options.expectedSweepHz = value.getDoubleValue();
            else if (option == "--expect-falling-centroid")
            {
                if (value != "yes" && value != "no")
                {
                    say ("error: --expect-falling-centroid wants yes or no, got " + value);
                    return std::nullopt;
                }

                options.expectFallingCentroid = value == "yes";
            }
            else if (option == "--state")      options.state = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (option == "--param")      options.parameterAssignments.add (value);
            else if (option == "--shape")
            {
                // An empty value passes the digit test but reads as 0, so the lower limit rejects
                // it.
                if (! value.containsOnly ("0123456789") || value.getIntValue() < 1 || value.getIntValue() > 8)
                {
                    say ("error: --shape wants 1..8, got " + value);
                    return std::nullopt;
                }

                options.shape = value.getIntValue();
            }
            else if (option == "--magnet0")
            {
                if (value != "on" && value != "off")
                {
                    say ("error: --magnet0 wants on or off, got " + value);
                    return std::nullopt;
                }

                options.magnet0 = value == "on";
            }
            else
            {
                say ("error: unknown option " + option);
                return std::nullopt;
            }
        }

        // An expected rate of 0 must be refused: the measurements return 0 Hz when they find no
        // rate, and would then match it.
        if (options.sampleRate <= 0.0 || options.blockSize <= 0 || (options.expectedHz && *options.expectedHz <= 0.0)
            || (options.expectedSwellHz && *options.expectedSwellHz <= 0.0)
            || (options.expectedSweepHz && *options.expectedSweepHz <= 0.0))
        {
            say ("error: --rate, --block, --expect-hz, --expect-swell-hz and --expect-sweep-hz must be positive");
            return std::nullopt;
        }

        return options;
    }

    // Sets one parameter by its name, or by its ID, and prints the plug-in's own text for it. A
    // failure has already been reported when false is returned.
    bool setNamedParameter (juce::AudioPluginInstance& instance, const juce::String& name, float normalised)
    {
        auto* parameter = findOwnParameter (instance, name);

        if (parameter == nullptr)
        {
            say ("error: the plug-in has no parameter \"" + name + "\"");
            return false;
        }

        parameter->setValue (normalised);
        say ("Set " + name + " = " + juce::String (normalised, 6) + " (" + parameter->getCurrentValueAsText() + ")");
        return true;
    }

    // A rate of 0 means that fewer than two rising crossings were found, so no full cycle could be
    // timed. The depth is valid without a rate.
    struct Swell
    {
        double hz = 0.0;
        double depthDb = 0.0;
    };

    /** Rate and depth of a measure's rise and fall, taken window by window: its rising
        crossings of its own mean, and its largest against its smallest value. */
    Swell measureSwing (const std::vector<double>& track, double windowSeconds)
    {
        // The track may hold any non-negative measure at evenly spaced windows; here it gets
        // levels and spectral centroids. Fewer than three values give zeros for both figures.
        Swell swell;
        if (track.size() < 3)
            return swell;

        const auto mean = std::accumulate (track.begin(), track.end(), 0.0) / (double) track.size();
        std::vector<size_t> rises;
        // A rise is a step from below the mean to the mean or above. Strict on one side only, it
        // counts a value resting exactly on the mean once.
        for (size_t k = 1; k < track.size(); ++k)
            if (track[k - 1] < mean && track[k] >= mean)
                rises.push_back (k);

        // Divides the whole cycles between the first and last rise by the time between them, so
        // part cycles at the ends do not count. Rises at windows 10, 30 and 50 of 10 ms are 2
        // cycles in 0.4 s, or 5 Hz.
        if (rises.size() >= 2)
            swell.hz = (double) (rises.size() - 1) / ((double) (rises.back() - rises.front()) * windowSeconds);

        const auto [low, high] = std::minmax_element (track.begin(), track.end());
        // The floor of -200 dB keeps the depth finite when the track touches 0. For a track in Hz
        // the result is a ratio in decibels: 500 to 1000 Hz gives about 6 dB.
        swell.depthDb = juce::Decibels::gainToDecibels (*high, -200.0) - juce::Decibels::gainToDecibels (*low, -200.0);
        return swell;
    }

    /** The same windows' lengths in samples. */
    size_t windowLength (double windowSeconds, double sampleRate)
    {
        return (size_t) juce::roundToInt (windowSeconds * sampleRate);
    }

    /** Rate and depth of the level's rise and fall: the RMS in 10 ms windows. */
    Swell measureSwell (const std::vector<double>& signal, double sampleRate)
    {
        constexpr double windowSeconds = 0.01;
        // At 48000 Hz a window has 480 samples. The level is thus sampled 100 times a second,
        // which limits how fast a swell can be followed.
        const auto window = windowLength (windowSeconds, sampleRate);

        std::vector<double> level;
        // A window of 0 samples, possible at a very low rate, would never advance, so it ends the
        // loop at once. A part window at the end is left out, since its RMS would not compare with
        // the others.
        for (size_t start = 0; window > 0 && start + window <= signal.size(); start += window)
        {
            double sum = 0.0;
            for (size_t i = start; i < start + window; ++i)
                sum += signal[i] * signal[i];
            level.push_back (std::sqrt (sum / (double) window));
        }

        return measureSwing (level, windowSeconds);
    }

    // Rises from 0 at the first sample to 1 in the middle and falls to 0 at the last one. It needs
    // a length of at least 2, or the divisor is 0; the callers' windows have to keep to that.
    double hannWindow (int n, int length)
    {
        return 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / (length - 1));
    }

    /** The spectral centroid window by window: the magnitude-weighted mean frequency of each
        Hann-windowed stretch's spectrum between 20 Hz and 0.45 of the rate; 0 for silence. */
    std::vector<double> centroidTrack (const std::vector<double>& signal, double sampleRate, double windowSeconds)
    {
        constexpr double lowestHz = 20.0;
        constexpr double highestFraction = 0.45;      // of the sample rate

        const auto window = (int) windowLength (windowSeconds, sampleRate);
        // Rounds the window up to a power of two for the FFT: 20 ms at 48000 Hz are 960 samples,
        // so the order is 10 and the size 1024. The minimum of 2 keeps the order at 1 or more.
        const auto order = juce::roundToInt (std::ceil (std::log2 ((double) std::max (window, 2))));
        const auto fftSize = 1 << order;
        juce::dsp::FFT fft (order);
        // JUCE's real transform works in place and needs room for twice the FFT size.
        std::vector<float> data ((size_t) (2 * fftSize));

        const auto binHz = sampleRate / fftSize;
        // Bin 0 is left out as it holds the DC part. For 1024 points at 48000 Hz a bin is 46.875
        // Hz wide, so the sum runs from bin 1 to bin 460.
        const auto firstBin = std::max (1, (int) std::ceil (lowestHz / binHz));
        const auto lastBin = std::min (fftSize / 2 - 1, (int) (highestFraction * sampleRate / binHz));

        std::vector<double> track;
        for (size_t start = 0; window > 1 && start + (size_t) window <= signal.size(); start += (size_t) window)
        {
            // Clears the last window's spectrum and supplies the zeros behind the samples when the
            // window is shorter than the FFT.
            std::fill (data.begin(), data.end(), 0.0f);
            for (int n = 0; n < window; ++n)
                data[(size_t) n] = (float) (signal[start + (size_t) n] * hannWindow (n, window));
            fft.performFrequencyOnlyForwardTransform (data.data(), true);

            double weighted = 0.0, total = 0.0;
            for (int k = firstBin; k <= lastBin; ++k)
            {
                // Bins weigh in by magnitude, so equal magnitudes at 200 and 600 Hz give a
                // centroid of 400 Hz. The overall level cancels in the division below.
                weighted += k * binHz * data[(size_t) k];
                total += data[(size_t) k];
            }
            track.push_back (total > 0.0 ? weighted / total : 0.0);
        }
        return track;
    }

    /** Magnitude of the Hann-windowed signal's spectrum at any frequency, not only on FFT bins. */
    double windowedMagnitudeAt (const std::vector<double>& signal, double hz, double sampleRate)
    {
        // Computes one Fourier sum directly, which takes time proportional to the signal's length
        // for a single frequency. The result is not divided by the length, so values compare only
        // between signals of equal length and window.
        const auto length = (int) signal.size();
        const auto step = juce::MathConstants<double>::twoPi * hz / sampleRate;
        double re = 0.0, im = 0.0;

        for (int n = 0; n < length; ++n)
        {
            const auto weighted = signal[(size_t) n] * hannWindow (n, length);
            re += weighted * std::cos (step * n);
            im -= weighted * std::sin (step * n);
        }

        return std::hypot (re, im);
    }

    /** The fundamental of a steady tone: the lowest strong peak of a zero-padded Hann
        FFT, refined by maximising the exact windowed spectrum around it, which is
        accurate to far below a millihertz for a clean partial. Returns 0 for silence. */
    double measureFundamental (std::vector<double> signal, double sampleRate)
    {
        constexpr double lowestHz = 20.0;
        constexpr double highestFraction = 0.45;      // of the sample rate
        constexpr double strongPeakRatio = 0.05;      // -26 dB: above every Hann sidelobe
        constexpr double refinedToHz = 1.0e-5;

        const auto length = (int) signal.size();

        // Too short a stretch to measure reads as silence. The signal is taken by value because
        // the mean is removed from it in place.
        if (length < 16)
            return 0.0;

        // A DC offset would leak into the lowest bins.
        const auto mean = std::accumulate (signal.begin(), signal.end(), 0.0) / length;

        for (auto& x : signal)
            x -= mean;

        // Twice the length in zero padding, so the true peak is within half a bin of the largest.
        const auto order = juce::roundToInt (std::ceil (std::log2 (2.0 * length)));
        // The held stretch of 0.7 s at 48000 Hz has 33600 samples. Twice that is 67200, so the
        // order is 17 and the size 131072, with bins about 0.37 Hz apart.
        const auto fftSize = 1 << order;
        std::vector<float> data ((size_t) (2 * fftSize), 0.0f);

        for (int n = 0; n < length; ++n)
            data[(size_t) n] = (float) (signal[(size_t) n] * hannWindow (n, length));

        juce::dsp::FFT fft (order);
        fft.performFrequencyOnlyForwardTransform (data.data(), true);

        const auto binHz = sampleRate / fftSize;
        const auto firstBin = std::max (1, (int) std::ceil (lowestHz / binHz));
        // Ends one bin below the middle of the spectrum and the first bin is at least 1, so the
        // peak search can read a neighbour on both sides.
        const auto lastBin = std::min (fftSize / 2 - 1, (int) (highestFraction * sampleRate / binHz));

        float largest = 0.0f;

        for (int k = firstBin; k <= lastBin; ++k)
            largest = std::max (largest, data[(size_t) k]);

        // A silent stretch ends here, before its largest value serves as a reference.
        if (largest <= 0.0f)
            return 0.0;

        int peakBin = -1;

        // Takes the lowest peak that is strong enough, not the strongest: a harmonic can be louder
        // than the fundamental. The height test passes over window sidelobes, and the neighbour
        // test keeps the slope of a peak from being taken for its top.
        for (int k = firstBin; k <= lastBin && peakBin < 0; ++k)
            if (data[(size_t) k] >= strongPeakRatio * largest && data[(size_t) k] >= data[(size_t) k - 1]
                && data[(size_t) k] >= data[(size_t) k + 1])
                peakBin = k;

        // Golden-section search; the main lobe is unimodal over the bin either side.
        const auto ratio = 0.5 * (std::sqrt (5.0) - 1.0);
        // The true maximum lies between the bins next to the peak. The two inner points divide
        // this span in the golden ratio, so after each step one of them can be used again and a
        // single new magnitude is computed.
        auto low = (peakBin - 1) * binHz, high = (peakBin + 1) * binHz;
        auto a = high - ratio * (high - low), b = low + ratio * (high - low);
        auto magnitudeA = windowedMagnitudeAt (signal, a, sampleRate), magnitudeB = windowedMagnitudeAt (signal, b, sampleRate);

        // Each step shrinks the span to about 0.618 of its width. Two bins of 0.37 Hz reach the
        // wanted 0.00001 Hz after 24 steps.
        while (high - low > refinedToHz)
        {
            if (magnitudeA < magnitudeB)
            {
                // The maximum lies above a, so the lower part is dropped and the old b becomes the
                // new a.
                low = a;
                a = b;
                magnitudeA = magnitudeB;
                b = low + ratio * (high - low);
                magnitudeB = windowedMagnitudeAt (signal, b, sampleRate);
            }
            else
            {
                // The mirror case: the part above b is dropped and the old a becomes the new b.
                high = b;
                b = a;
                magnitudeB = magnitudeA;
                a = high - ratio * (high - low);
                magnitudeA = windowedMagnitudeAt (signal, a, sampleRate);
            }
        }

        return 0.5 * (low + high);
    }

    // Renders one note, prints all figures whatever was asked, and judges only those for which an
    // option was given. The steps before the note are ordered so that the later setting wins:
    // state, shape, magnet, then --param.
    int runNote (const juce::File& bundle, const juce::StringArray& noteArgs)
    {
        constexpr int noteNumber = 60;
        constexpr juce::uint8 velocity = 127;
        constexpr int midiChannel = 1;
        constexpr double heldSeconds = 1.0;
        constexpr double renderSeconds = 3.0;
        constexpr double measureFrom = 0.2, measureTo = 0.9;    // inside the held part, past the attack
        constexpr double silentTailSeconds = 0.5;

        // Pass limits for --expect-hz.
        constexpr double audibleRms = 1.0e-3;
        constexpr double monoTolerance = 1.0e-6;
        constexpr double pitchToleranceHz = 1.0;
        constexpr double silentTailPeak = 1.0e-4;
        // Pass limits for --expect-swell-hz and --expect-sweep-hz.
        constexpr double swellRateTolerance = 0.1;
        // 6 dB is close to a doubling of the level between the lowest and the highest window.
        constexpr double audibleSwellDb = 6.0;
        // Longer than the 10 ms of the level windows, as a spectrum needs more samples to resolve
        // low frequencies. The held stretch of 0.7 s gives 35 values.
        constexpr double sweepWindowSeconds = 0.02;
        constexpr double audibleSweepFactor = 1.5;
        // Pass limits for --expect-falling-centroid.
        constexpr double centroidStepSeconds = 0.05;
        constexpr double centroidStepRise = 1.05;
        // Together with the step limit this asks for a clear fall without a rebound: from 3000 Hz
        // the last step must be at 2000 Hz or lower.
        constexpr double centroidFall = 2.0 / 3.0;

        const auto parsed = parseNoteOptions (noteArgs);

        if (! parsed)
            return exitUsage;

        const auto& options = *parsed;
        auto instance = loadInstance (bundle, options.sampleRate, options.blockSize);

        if (instance == nullptr)
            return exitFailure;

        // Comes before the parameter settings, because loading afterwards would overwrite them.
        if (options.state != juce::File() && ! loadState (*instance, options.state))
            return exitFailure;

        // Maps 1..8 evenly onto the normalised range: 1 gives 0, 3 gives about 0.286 and 8 gives
        // 1.
        if (options.shape && ! setNamedParameter (*instance, "Osc Shape", (float) (*options.shape - 1) / 7.0f))
            return exitFailure;

        if (options.magnet0 && ! setNamedParameter (*instance, "Mag0 Exists", *options.magnet0 ? 1.0f : 0.0f))
            return exitFailure;

        if (! applyParameterAssignments (*instance, options.parameterAssignments))
            return exitFailure;

        juce::AudioBuffer<float> io (channelCountFor (*instance), options.blockSize);
        juce::MidiBuffer blockMidi;

        // The plug-in takes parameter changes, and the shape, with its next block;
        // a loaded state answers with a few blocks of silence, played here before the note.
        constexpr int blocksAfterState = 8;
        // These blocks are not part of the render, so sample 0 below is the start of the note.
        for (int block = 0; block < (options.state != juce::File() ? blocksAfterState : 1); ++block)
        {
            io.clear();
            blockMidi.clear();
            instance->processBlock (io, blockMidi);
        }

        const auto totalSamples = juce::roundToInt (renderSeconds * options.sampleRate);
        juce::MidiBuffer pattern;
        pattern.addEvent (juce::MidiMessage::noteOn (midiChannel, noteNumber, velocity), 0);
        pattern.addEvent (juce::MidiMessage::noteOff (midiChannel, noteNumber), juce::roundToInt (heldSeconds * options.sampleRate));

        auto rendered = renderPattern (*instance, pattern, totalSamples, options.blockSize);
        instance->releaseResources();

        // Limits positions to the render's length, so they can serve as loop bounds.
        const auto toSample = [&] (double seconds) { return std::min (totalSamples, juce::roundToInt (seconds * options.sampleRate)); };
        const auto heldStart = toSample (measureFrom), heldEnd = toSample (measureTo);
        const auto tailStart = totalSamples - toSample (silentTailSeconds);

        int nonFinite = 0;
        double peak = 0.0, tailPeak = 0.0, heldSquares = 0.0, sideDifference = 0.0;
        std::vector<double> heldMid;
        heldMid.reserve ((size_t) (heldEnd - heldStart));

        auto* left = rendered.getWritePointer (0);
        auto* right = rendered.getWritePointer (1);

        for (int i = 0; i < totalSamples; ++i)
        {
            // Both sides are set to 0 even if only one was bad, so the gap between a real sample
            // and a 0 does not show up as a left-right difference.
            if (! std::isfinite (left[i]) || ! std::isfinite (right[i]))
            {
                nonFinite += (std::isfinite (left[i]) ? 0 : 1) + (std::isfinite (right[i]) ? 0 : 1);
                left[i] = right[i] = 0.0f;   // keep the file and the figures usable; the exit code reports it
            }

            const auto l = (double) left[i], r = (double) right[i];
            const auto magnitude = std::max (std::abs (l), std::abs (r));
            peak = std::max (peak, magnitude);
            sideDifference = std::max (sideDifference, std::abs (l - r));

            if (i >= tailStart)
                tailPeak = std::max (tailPeak, magnitude);

            if (i >= heldStart && i < heldEnd)
            {
                // The RMS sums the energy of both sides, while the spectral measurements get the
                // mean of the two. Sides in opposite phase would cancel there but still count in
                // the level.
                heldSquares += l * l + r * r;
                heldMid.push_back (0.5 * (l + r));
            }
        }

        const auto heldRms = heldEnd > heldStart ? std::sqrt (heldSquares / (2.0 * (heldEnd - heldStart))) : 0.0;
        const auto swell = measureSwell (heldMid, options.sampleRate);
        const auto sweep = measureSwing (centroidTrack (heldMid, options.sampleRate, sweepWindowSeconds), sweepWindowSeconds);
        // The centroid's depth was expressed in decibels by measureSwing, so this turns it back
        // into a plain ratio: 6 dB is about x2.
        const auto sweepFactor = juce::Decibels::decibelsToGain (sweep.depthDb);
        // A second track with longer steps: 50 ms windows divide the held 0.7 s into 14, enough to
        // follow a slow fall without reacting to short ripples.
        const auto centroids = centroidTrack (heldMid, options.sampleRate, centroidStepSeconds);
        // Has to be the last measurement, since the held samples are moved away here.
        const auto fundamental = measureFundamental (std::move (heldMid), options.sampleRate);
        const auto asDecibels = [] (double gain) { return juce::String (juce::Decibels::gainToDecibels (gain, -200.0), 1) + " dBFS"; };

        say ("Rendered note " + juce::String (noteNumber) + " (velocity " + juce::String ((int) velocity) + ", held "
             + juce::String (heldSeconds, 1) + " s) for " + juce::String (totalSamples) + " samples at "
             + juce::String (options.sampleRate) + " Hz in blocks of " + juce::String (options.blockSize));
        say ("Peak:                   " + juce::String (peak, 6) + " (" + asDecibels (peak) + ")");
        say ("Held RMS (0.2-0.9 s):   " + juce::String (heldRms, 6) + " (" + asDecibels (heldRms) + ")");
        say ("Max |L-R|:              " + juce::String (sideDifference, 9));
        say ("Fundamental (0.2-0.9 s): " + (fundamental > 0.0 ? juce::String (fundamental, 4) + " Hz" : juce::String ("none")));
        say ("Level swell (0.2-0.9 s): " + (swell.hz > 0.0 ? juce::String (swell.hz, 3) + " Hz" : juce::String ("none"))
             + ", " + juce::String (swell.depthDb, 1) + " dB from low to high");
        say ("Centroid sweep (0.2-0.9 s): " + (sweep.hz > 0.0 ? juce::String (sweep.hz, 3) + " Hz" : juce::String ("none"))
             + ", x" + juce::String (sweepFactor, 2) + " from low to high");
        if (! centroids.empty())
            say ("Centroid (0.2-0.9 s):   " + juce::String (centroids.front(), 1) + " Hz first, "
                 + juce::String (centroids.back(), 1) + " Hz last of " + juce::String ((int) centroids.size()) + " steps");
        say ("Peak of last 0.5 s:     " + juce::String (tailPeak, 9) + " (" + asDecibels (tailPeak) + ")");
        say ("Non-finite samples:     " + juce::String (nonFinite));

        // Written before the checks, so the audio is there to listen to when they fail.
        if (options.output != juce::File())
        {
            // Float samples, so comparisons between renders see the plug-in's output and not dither.
            constexpr int floatBits = 32;

            if (! writeWav (options.output, rendered, options.sampleRate, floatBits))
            {
                say ("error: cannot write " + options.output.getFullPathName());
                return exitFailure;
            }

            say ("Wrote " + options.output.getFullPathName());
        }

        // Without an expectation the command is a plain measurement, and only non-finite samples
        // make it fail.
        if (! options.expectedHz && ! options.expectedSwellHz && ! options.expectedSweepHz && ! options.expectFallingCentroid)
            return nonFinite == 0 ? 0 : exitFailure;

        Checklist checks;
        checks.expect (nonFinite == 0, "all samples finite", juce::String (nonFinite) + " non-finite");

        if (options.expectedSwellHz)
        {
            const auto expectedSwell = *options.expectedSwellHz;
            // The tolerance scales with the rate: for 5 Hz the limits are 4.5 and 5.5 Hz. A level
            // without a measurable rate has 0 Hz and fails.
            checks.expect (std::abs (swell.hz - expectedSwell) <= swellRateTolerance * expectedSwell,
                           "level swells at " + juce::String (expectedSwell) + " Hz +-10 %", juce::String (swell.hz, 3) + " Hz");
            checks.expect (swell.depthDb >= audibleSwellDb, "swell of " + juce::String (audibleSwellDb) + " dB or more",
                           juce::String (swell.depthDb, 1) + " dB");
        }

        if (options.expectedSweepHz)
        {
            const auto expectedSweep = *options.expectedSweepHz;
            checks.expect (std::abs (sweep.hz - expectedSweep) <= swellRateTolerance * expectedSweep,
                           "spectral centroid sweeps at " + juce::String (expectedSweep) + " Hz +-10 %", juce::String (sweep.hz, 3) + " Hz");
            checks.expect (sweepFactor >= audibleSweepFactor, "centroid sweep by x" + juce::String (audibleSweepFactor) + " or more",
                           "x" + juce::String (sweepFactor, 2));
        }

        if (options.expectFallingCentroid)
        {
            int rises = 0;
            // Each step is compared with the one before it, so several small rises in a row can
            // pass here; the test of last against first bounds their sum.
            for (size_t k = 1; k < centroids.size(); ++k)
                rises += centroids[k] > centroidStepRise * centroids[k - 1] ? 1 : 0;
            // With fewer than two steps there is nothing to compare, so the count of 0 rises would
            // pass without proof; the size test turns that into a failure.
            checks.expect (centroids.size() >= 2 && rises == 0, "no centroid step rises by more than 5 %",
                           juce::String (rises) + " steps rise");
            checks.expect (centroids.size() >= 2 && centroids.back() <= centroidFall * centroids.front(),
                           "centroid falls to two thirds or less",
                           centroids.empty() ? juce::String ("no steps")
                                             : juce::String (centroids.back() / centroids.front(), 3) + " of the first");
        }

        // Level, mono, pitch and tail limits belong to --expect-hz. Swell or sweep options alone
        // do not apply them, since a patch with an effect may be stereo or ring on.
        if (! options.expectedHz)
            return checks.finish();

        const auto expected = *options.expectedHz;
        checks.expect (heldRms > audibleRms, "held RMS above " + juce::String (audibleRms), juce::String (heldRms, 6));
        checks.expect (sideDifference <= monoTolerance, "left equals right within " + juce::String (monoTolerance),
                       juce::String (sideDifference, 9));
        checks.expect (std::abs (fundamental - expected) <= pitchToleranceHz,
                       "fundamental within " + juce::String (pitchToleranceHz) + " Hz of " + juce::String (expected) + " Hz",
                       juce::String (fundamental, 4) + " Hz");
        checks.expect (tailPeak < silentTailPeak, "last 0.5 s peak below " + juce::String (silentTailPeak),
                       juce::String (tailPeak, 9));
        return checks.finish();
    }

    //==============================================================================
    struct LoadedWav
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
    };

    // Reads the first seconds of a file at its own rate; nothing is resampled, so callers compare
    // the rates themselves.
    std::optional<LoadedWav> readWav (const juce::File& file, double seconds)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
        {
            say ("error: cannot read " + file.getFullPathName());
            return std::nullopt;
        }

        const auto wanted = juce::roundToInt (seconds * reader->sampleRate);

        // A short file is refused rather than filled up with zeros, which would distort the levels
        // measured from it.
        if (reader->lengthInSamples < wanted)
        {
            say ("error: " + file.getFullPathName() + " is shorter than " + juce::String (seconds) + " s");
            return std::nullopt;
        }

        LoadedWav loaded;
        loaded.sampleRate = reader->sampleRate;
        loaded.audio.setSize ((int) reader->numChannels, wanted);
        // Starts at sample 0 in both the file and the buffer; the reader converts integer formats
        // to floats.
        reader->read (&loaded.audio, 0, wanted, 0, true, true);
        return loaded;
    }

    /** Walks "file ... --option number ..." arguments: files are collected and each option's
        number goes to setOption, which returns false for an option it does not know. False,
        after saying why, for a missing value or an unknown option. */
    template <typename SetOption>
    bool parseFilesAndNumbers (const juce::StringArray& args, juce::StringArray& files, SetOption&& setOption)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];

            // Only two dashes mark an option. A negative number such as -80 has one, and it is
            // taken as the value of the option before it in any case.
            if (! arg.startsWith ("--"))
            {
                files.add (arg);
                continue;
            }

            if (i + 1 >= args.size())
            {
                say ("error: " + arg + " needs a value");
                return false;
            }

            // The index moves to the value inside the call, so the loop continues behind it. Text
            // without a number arrives as 0.
            if (! setOption (arg, args[++i].getDoubleValue()))
            {
                say ("error: unknown option " + arg);
                return false;
            }
        }

        return true;
    }

    int runCompare (const juce::StringArray& args)
    {
        juce::StringArray files;
        double seconds = 1.0;
        // Kept unset while parsing, because the default upper limit depends on whether a lower one
        // was given.
        std::optional<double> maxDb, minDb;

        const auto parsed = parseFilesAndNumbers (args, files, [&] (const juce::String& option, double value)
        {
            if (option == "--seconds")       seconds = value;
            else if (option == "--max-db")   maxDb = value;
            else if (option == "--min-db")   minDb = value;
            else                             return false;
            return true;
        });

        if (! parsed)
            return exitUsage;

        if (files.size() < 2 || seconds <= 0.0)
        {
            printUsage();
            return exitUsage;
        }

        // A lower bound alone asks "do they differ"; otherwise the default is "do they agree".
        if (! maxDb && ! minDb)
            maxDb = -80.0;

        const auto cwd = juce::File::getCurrentWorkingDirectory();
        const auto reference = readWav (cwd.getChildFile (files[0]), seconds);

        if (! reference)
            return exitFailure;

        const auto& a = reference->audio;
        // The sum over all channels is shared by every comparison: each later file is measured
        // against the first one's level and not against its own.
        double referenceSquares = 0.0;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            for (int i = 0; i < a.getNumSamples(); ++i)
                referenceSquares += (double) a.getSample (channel, i) * a.getSample (channel, i);

        // The ratio below divides by this sum, so a silent reference cannot be used.
        if (referenceSquares <= 0.0)
        {
            say ("error: " + files[0] + " is silent over the first " + juce::String (seconds) + " s; no level to compare against");
            return exitFailure;
        }

        // All files are compared and printed even after one has failed; a file that cannot be read
        // or does not match in format ends the command at once.
        bool allPass = true;

        for (int f = 1; f < files.size(); ++f)
        {
            const auto other = readWav (cwd.getChildFile (files[f]), seconds);

            if (! other)
                return exitFailure;

            const auto& b = other->audio;

            // Samples are subtracted index by index, which means something only at the same rate
            // and with the same channels.
            if (other->sampleRate != reference->sampleRate || b.getNumChannels() != a.getNumChannels())
            {
                say ("error: " + files[f] + " differs from " + files[0] + " in sample rate or channel count");
                return exitFailure;
            }

            double differenceSquares = 0.0;

            for (int channel = 0; channel < a.getNumChannels(); ++channel)
                for (int i = 0; i < a.getNumSamples(); ++i)
                {
                    const auto d = (double) a.getSample (channel, i) - (double) b.getSample (channel, i);
                    differenceSquares += d * d;
                }

            // The factor is 10 and not 20 because these are sums of squares: a difference with a
            // hundred-millionth of the reference's energy gives -80 dB. Identical files give minus
            // infinity, which meets any upper limit and misses any lower one.
            const auto db = differenceSquares > 0.0 ? 10.0 * std::log10 (differenceSquares / referenceSquares)
                                                    : -std::numeric_limits<double>::infinity();
            const auto tooLoud = maxDb && db > *maxDb;
            const auto tooQuiet = minDb && ! (db >= *minDb);
            allPass = allPass && ! tooLoud && ! tooQuiet;

            // Lists only the limits in force, so the line shows what the result was judged by.
            juce::String limits;

            if (maxDb) limits << " max " << juce::String (*maxDb, 1) << " dB";
            if (minDb) limits << " min " << juce::String (*minDb, 1) << " dB";

            say (juce::String (tooLoud || tooQuiet ? "FAIL" : "ok  ") + "  " + files[f] + " - " + files[0] + ": "
                 + (std::isfinite (db) ? juce::String (db, 2) : juce::String ("-inf")) + " dB relative to "
                 + files[0] + " over " + juce::String (seconds) + " s (" + limits.trim() + ")");
        }

        return allPass ? 0 : exitFailure;
    }

    //==============================================================================
    constexpr double audibleBelowStrongestDb = 60.0;   // harmonics quieter than this everywhere are ignored
    // The floor for a magnitude of 0, low enough to lie far beneath the 60 dB range that counts as
    // audible.
    constexpr double silenceDb = -200.0;

    /** The mean of the channels over [start, end). */
    std::vector<double> midOf (const juce::AudioBuffer<float>& audio, int start, int end)
    {
        // The caller has to keep end within the buffer, as positions are not checked here. An
        // empty range gives an empty list.
        std::vector<double> mid;

        for (int i = start; i < end; ++i)
        {
            double sum = 0.0;
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                sum += audio.getSample (channel, i);
            mid.push_back (sum / audio.getNumChannels());
        }

        return mid;
    }

    /** Hann-windowed levels of harmonics 1..count of hz, in dB. */
    std::vector<double> harmonicLevels (const std::vector<double>& signal, double hz, int count, double sampleRate)
    {
        // Harmonic k is stored at index k - 1. The levels depend on the signal's length, so only
        // levels from equally long stretches can be set against each other.
        std::vector<double> db;

        for (int k = 1; k <= count; ++k)
        {
            // Harmonics at or above half the sample rate cannot exist in the file and would alias
            // onto lower frequencies, so they are given the floor level. At 48000 Hz a tone of
            // 5000 Hz has its fifth harmonic at 25000 Hz and is left with four.
            const auto magnitude = k * hz < 0.5 * sampleRate ? windowedMagnitudeAt (signal, k * hz, sampleRate) : 0.0;
            db.push_back (juce::Decibels::gainToDecibels (magnitude, silenceDb));
        }

        return db;
    }

    /** What the harmonics and frames commands measure: files, the tone, the stretch and the pass limit. */
    struct ToneOptions
    {
        juce::StringArray files;
        double hz = 0.0;
        int count = 16;
        double from = 0.2, to = 0.9, minChangeDb = 1.0;
        // Holding a value is also what marks the frames command: without one, --frame is refused
        // as unknown.
        std::optional<double> frameSeconds;     // frames only
    };

    /** Parses over the given defaults; false, after saying why, for a bad or unknown option. */
    bool parseToneOptions (const juce::StringArray& args, ToneOptions& options)
    {
        // Read once before parsing, so the mode is set by the caller's defaults and not by the
        // arguments.
        const bool framed = options.frameSeconds.has_value();
        const auto parsed = parseFilesAndNumbers (args, options.files, [&] (const juce::String& option, double value)
        {
            if (option == "--hz")                     options.hz = value;
            else if (option == "--count")             options.count = (int) value;
            else if (option == "--from")              options.from = value;
            else if (option == "--to")                options.to = value;
            else if (option == "--min-change-db")     options.minChangeDb = value;
            else if (option == "--frame" && framed)   options.frameSeconds = value;
            else                                      return false;
            return true;
        });

        // A missing --hz is caught here because its default is 0. For frames, the stretch must
        // also hold at least one whole frame, so from 0.2 to 0.24 s fails with frames of 0.05 s.
        return parsed && options.hz > 0.0 && options.count >= 1 && options.from >= 0.0 && options.to > options.from
               && (! framed || (*options.frameSeconds > 0.0 && options.to >= options.from + *options.frameSeconds));
    }

    /** Levels of a tone's harmonics: whether two renders differ in timbre, not only in level. */
    int runHarmonics (const juce::StringArray& args)
    {
        ToneOptions options;
        if (! parseToneOptions (args, options) || options.files.size() != 2)
        {
            printUsage();
            return exitUsage;
        }

        const auto& files = options.files;
        const auto hz = options.hz, from = options.from, to = options.to, minChangeDb = options.minChangeDb;
        const auto count = options.count;

        // Reads the file up to the end of the stretch, so the buffer's last sample is also the
        // stretch's last one and only the start has to be worked out.
        auto levels = [&] (const juce::String& name) -> std::optional<std::vector<double>>
        {
            const auto wav = readWav (juce::File::getCurrentWorkingDirectory().getChildFile (name), to);

            if (! wav)
                return std::nullopt;

            const auto start = juce::roundToInt (from * wav->sampleRate);
            return harmonicLevels (midOf (wav->audio, start, wav->audio.getNumSamples()), hz, count, wav->sampleRate);
        };

        const auto a = levels (files[0]), b = levels (files[1]);

        if (! a || ! b)
            return exitFailure;

        // One common 0 dB point for both files, the loudest harmonic found in either. Since the
        // same amount is taken from both, the change of a harmonic is the plain difference of its
        // two levels.
        const auto strongest = std::max (*std::max_element (a->begin(), a->end()), *std::max_element (b->begin(), b->end()));
        double largestChange = 0.0;
        int changedHarmonic = 0;

        say ("harmonic   " + files[0].paddedRight (' ', 12) + "  " + files[1].paddedRight (' ', 12) + "  change (dB, relative levels)");

        for (int k = 1; k <= count; ++k)
        {
            const auto la = (*a)[(size_t) k - 1] - strongest, lb = (*b)[(size_t) k - 1] - strongest;
            // One audible side is enough, so a harmonic that appears or vanishes counts. Levels of
            // -20 and -90 dB give a change of -70 dB; levels of -70 and -90 dB are ignored, as
            // nobody would hear that change.
            const auto audible = std::max (la, lb) > -audibleBelowStrongestDb;
            const auto change = lb - la;

            // Sizes are compared but the sign is kept for the report: a negative change means the
            // harmonic is weaker in the second file. Harmonic 0 in the result line means that
            // nothing audible changed.
            if (audible && std::abs (change) > std::abs (largestChange))
            {
                largestChange = change;
                changedHarmonic = k;
            }

            say (juce::String (k).paddedLeft (' ', 8) + "   " + juce::String (la, 2).paddedLeft (' ', 12) + "  "
                 + juce::String (lb, 2).paddedLeft (' ', 12) + "  " + (audible ? juce::String (change, 2) : juce::String ("(inaudible)")));
        }

        const auto pass = std::abs (largestChange) >= minChangeDb;
        say (juce::String (pass ? "ok  " : "FAIL") + "  largest change " + juce::String (largestChange, 2) + " dB at harmonic "
             + juce::String (changedHarmonic) + " (needs at least " + juce::String (minChangeDb, 2) + " dB)");
        return pass ? 0 : exitFailure;
    }

    /** A tone's harmonic levels frame by frame: whether its timbre moves over time. */
    int runFrames (const juce::StringArray& args)
    {
        ToneOptions options;
        // These replace the defaults meant for harmonics and must be set before parsing, which
        // overwrites just the options given.
        options.count = 8;
        options.minChangeDb = 3.0;
        options.frameSeconds = 0.05;
        if (! parseToneOptions (args, options) || options.files.size() != 1)
        {
            printUsage();
            return exitUsage;
        }

        const auto hz = options.hz, frameSeconds = *options.frameSeconds, minChangeDb = options.minChangeDb;
        const auto count = options.count;
        const auto wav = readWav (juce::File::getCurrentWorkingDirectory().getChildFile (options.files[0]), options.to);

        if (! wav)
            return exitFailure;

        const auto& audio = wav->audio;
        // Counts from the file's start up to --to, so a bad sample before the first frame also
        // fails the command.
        int nonFinite = 0;

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                nonFinite += std::isfinite (audio.getSample (channel, i)) ? 0 : 1;

        // Levels relative to each frame's strongest harmonic, so the envelope's level does not count.
        const auto frameLength = juce::roundToInt (frameSeconds * wav->sampleRate);
        std::vector<std::vector<double>> frames;

        // Frames lie end to end and a rest shorter than a frame is dropped. From 0.2 to 0.9 s in
        // frames of 0.05 s at 48000 Hz there are 14 frames of 2400 samples.
        for (auto start = juce::roundToInt (options.from * wav->sampleRate); start + frameLength <= audio.getNumSamples(); start += frameLength)
        {
            auto db = harmonicLevels (midOf (audio, start, start + frameLength), hz, count, wav->sampleRate);
            // Brings the loudest harmonic of the frame to 0 dB, so all other levels in it are 0 or
            // lower.
            const auto strongest = *std::max_element (db.begin(), db.end());
            for (auto& level : db)
                level -= strongest;
            frames.push_back (std::move (db));
        }

        double largestMove = 0.0;
        int movedHarmonic = 0;
        say ("harmonic   lowest (dB)   highest (dB)   move (dB) over " + juce::String ((int) frames.size()) + " frames of "
             + juce::String (frameSeconds, 3) + " s");

        for (int k = 0; k < count; ++k)
        {
            // 0 can start the search for the lowest because no relative level lies above it.
            double lowest = 0.0, highest = silenceDb;

            for (const auto& frame : frames)
            {
                lowest = std::min (lowest, frame[(size_t) k]);
                highest = std::max (highest, frame[(size_t) k]);
            }

            // Judged by the loudest frame, so a harmonic that is heard just once still takes part.
            const auto audible = highest > -audibleBelowStrongestDb;
            // A harmonic that sinks below the audible floor in some frame counts down to that floor.
            const auto move = audible ? highest - std::max (lowest, -audibleBelowStrongestDb) : 0.0;

            // With a highest level of -10 dB and a lowest of -75 dB the move is 50 dB and not 65,
            // as it is counted down to -60. A tie keeps the lower harmonic.
            if (move > largestMove)
            {
                largestMove = move;
                movedHarmonic = k + 1;
            }

            say (juce::String (k + 1).paddedLeft (' ', 8) + "   " + juce::String (lowest, 2).paddedLeft (' ', 11) + "   "
                 + juce::String (highest, 2).paddedLeft (' ', 12) + "   " + (audible ? juce::String (move, 2) : juce::String ("(inaudible)")));
        }

        // Both conditions are needed, because non-finite samples would make the levels themselves
        // meaningless.
        const auto pass = nonFinite == 0 && largestMove >= minChangeDb;
        say ("Non-finite samples: " + juce::String (nonFinite));
        say (juce::String (pass ? "ok  " : "FAIL") + "  largest move " + juce::String (largestMove, 2) + " dB at harmonic "
             + juce::String (movedHarmonic) + " (needs at least " + juce::String (minChangeDb, 2) + " dB, all samples finite)");
        return pass ? 0 : exitFailure;
    }
}
} // namespace zeln::host

int main (int argc, char* argv[])
{
    using namespace zeln::host;

    // VST3 hosting needs a message thread; only restore-agree opens a window, where a display exists.
    const std::unique_ptr<void, void (*) (void*)> atoms (holdWindowManagerAtoms(), releaseWindowManagerAtoms);
    // Created after the atoms and therefore destroyed before them, so they are still held while
    // JUCE shuts down. Everything below that uses JUCE's messages or plug-in hosting relies on
    // this object being alive.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    juce::StringArray args;

    // Arguments are taken as UTF-8, so paths and parameter names may hold other than ASCII
    // characters.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Every command needs at least its own name and one path, so args[0] and args[1] can be read
    // below.
    if (args.size() < 2)
    {
        printUsage();
        return exitUsage;
    }

    // The three commands on WAV files come first because their second argument is a file to
    // measure and not a bundle. They load no plug-in and check their own arguments.
    if (args[0] == "compare")
        return runCompare (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "harmonics")
        return runHarmonics (juce::StringArray (args.begin() + 1, args.size() - 1));

    if (args[0] == "frames")
        return runFrames (juce::StringArray (args.begin() + 1, args.size() - 1));

    const auto command = args[0];
    // Relative paths start at the working directory; an absolute path is taken as it is.
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);

    // info and check take no options, so any further argument falls through to the usage text
    // instead of being ignored.
    if (command == "info" && args.size() == 2)
        return runInfo (bundle);

    if (command == "check" && args.size() == 2)
        return runCheck (bundle);

    // The third argument is the output file, which parseRenderOptions reads without checking that
    // it is there.
    if (command == "render" && args.size() >= 3)
        return runRender (bundle, juce::StringArray (args.begin() + 2, args.size() - 2));

    // From here on the number of arguments is left to the command; the two skipped ones are its
    // name and the bundle.
    if (command == "note")
        return runNote (bundle, juce::StringArray (args.begin() + 2, args.size() - 2));

    if (command == "fuzz")
        return runFuzz (bundle, juce::StringArray (args.begin() + 2, args.size() - 2));

    if (command == "memory")
        return runMemory (bundle, juce::StringArray (args.begin() + 2, args.size() - 2));

    if (command == "bypass")
        return runBypass (bundle, juce::StringArray (args.begin() + 2, args.size() - 2));

    if (command == "output-bus")
        return runOutputBus (bundle, juce::StringArray (args.begin() + 2, args.size() - 2));

    if (command == "restore-agree")
        return runRestoreAgree (bundle, juce::StringArray (args.begin() + 2, args.size() - 2));

    // Reached for an unknown command and for info, check or render with the wrong number of
    // arguments.
    printUsage();
    return exitUsage;
}
