/*
 * Opens an editor on a live processor and checks what the construction has connected: pop-ups,
 * settings pointers, the CPU meter's cells and the toggles' starting states. A test that needs a
 * special state gives it to the processor before calling open(), because the connections are made
 * while the editor is built. The fixture's helpers drive the processor as a host would, with
 * normalised parameter values and audio blocks. Most connections are checked by comparing
 * addresses, so a copy holding equal values would not pass. One test closes the editor and opens a
 * second one, to see what stays with the processor.
 */
#include "EditorFixture.h"
#include "editor/modules/CpuModule.h"
#include "engine/FilterNode.h"
#include "engine/MagnetEngine.h"
#include "support/Display.h"
#include "editor/modules/SaveLoadModule.h"
#include "editor/modules/SettingsModule.h"
#include "editor/modules/ActionModule.h"
#include "editor/modules/EnvelopeModule.h"

namespace SettingsWiringTests
{

// The closing steps of the construction: Settings and Save/Load, the processor's CPU
// meter and piano roll, the toggles read from the parameters.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// A voice that is not the engine's own: a processor holding one has no display voice.
class ForeignVoice : public juce::SynthesiserVoice
{
public:
    // Refusing every sound means the synthesiser never picks this voice for a note, so startNote
    // can stay empty.
    bool canPlaySound (juce::SynthesiserSound*) override { return false; }
    void startNote (int, float, juce::SynthesiserSound*, int) override {}
    void stopNote (float, bool) override {}
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}
};

// Goes by what each voice reports about itself, so a test can compare the count before and after a
// step without knowing which voices took the notes.
int activeVoices (ZelnProcessor& p)
{
    int n = 0;
    for (int i = 0; i < p.synth.getNumVoices(); ++i)
        n += p.synth.getVoice (i)->isVoiceActive() ? 1 : 0;
    return n;
}
} // namespace

class SettingsWiring : public EditorFixture
{
protected:
    // Takes the value in the parameter's own units; convertTo0to1 maps it to the 0 to 1 range that
    // setValueNotifyingHost expects. The id must name an existing parameter, since the pointer is
    // used at once.
    void set (const char* id, float value)
    {
        auto* p = processor->apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // prepareToPlay does not itself store the rate and block size in the base class, so they are
    // set first, as a host wrapper does. The buffer gets the same block size, which runBlock()
    // relies on.
    void prepare()
    {
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        buffer.setSize (2, blockSize);
    }

    // processBlock needs a buffer it may change, so the events are taken by value: the caller's
    // own stay untouched, and no argument means a block without events. Call prepare() first, as
    // the audio buffer is empty until then.
    void runBlock (juce::MidiBuffer midi = {})
    {
        processor->processBlock (buffer, midi);
    }

    juce::AudioBuffer<float> buffer;
};

TEST_F (SettingsWiring, SaveAndLoadOpenTheSamePresetPopUp)
{
    auto& e = open();
    EXPECT_EQ (e.presetBrowser.getParentComponent(), &e);
    EXPECT_EQ (e.paletteBrowser.getParentComponent(), &e);
    EXPECT_FALSE (e.presetBrowser.isVisible());
    EXPECT_FALSE (e.paletteBrowser.isVisible());
    EXPECT_FALSE (e.modules.get<SaveLoadModule>().panel.isVisible());
    EXPECT_EQ (e.modules.get<SaveLoadModule>().panel.getParentComponent(), &e.grid);

    // The callbacks are called directly, so the hidden panel needs no click. Hiding the browser in
    // between makes sure that Load opens it by itself and does not just find it open from Save.
    e.modules.get<SaveLoadModule>().panel.onSaveClicked();
    EXPECT_TRUE (e.presetBrowser.isVisible());
    e.presetBrowser.setVisible (false);
    e.modules.get<SaveLoadModule>().panel.onLoadClicked();
    EXPECT_TRUE (e.presetBrowser.isVisible());

    // The palette pop-up opens centred at 400 x 350.
    e.settings.onColourPalette();
    EXPECT_TRUE (e.paletteBrowser.isVisible());
    // Centred at this size, the left margin of 200 and the top margin of 175 amount to an area of
    // 800 x 700 (200 + 400 + 200 by 175 + 350 + 175).
    EXPECT_EQ (e.paletteBrowser.getBounds(), juce::Rectangle<int> (200, 175, 400, 350));
}

TEST_F (SettingsWiring, SettingsReachTheProcessor)
{
    auto& e = open();
    // Equal addresses mean that a change made in Settings lands in the processor's own variables,
    // with nothing to copy across afterwards.
    EXPECT_EQ (e.settings.voiceLimit, &processor->voiceLimit);
    EXPECT_EQ (e.settings.engineFlags.zoomOutRepeat, &processor->flags.zoomOutRepeat);
    EXPECT_EQ (e.settings.engineFlags.vowelSet, &processor->flags.vowelSet);
    EXPECT_EQ (e.settings.engineFlags.vowelContrast, &processor->flags.vowelContrast);
    EXPECT_EQ (e.settings.engineFlags.reverbBroken, &processor->flags.reverbBroken);

    // The state to save is the processor's full state, without the magnets that do not exist.
    const auto state = e.settings.getStateToSave();
    EXPECT_TRUE (state.isValid());
    EXPECT_EQ (state.getType(), processor->apvts.state.getType());
    // A ValueTree is a reference to shared data, so a plain copy would put the extra property into
    // the state it came from. createCopy() gives the test a separate tree to change.
    auto tree = state.createCopy();
    tree.setProperty ("mag5_x", 0.3f, nullptr);
    // The property may only be expected to go if magnet 5 really does not exist, so the test stops
    // here otherwise.
    ASSERT_FALSE (processor->magnets[5].exists.load());
    e.settings.onBeforeSave (tree);
    EXPECT_FALSE (tree.hasProperty ("mag5_x"));

    EXPECT_FALSE (e.modules.get<SettingsModule>().button.isVisible());
    EXPECT_EQ (e.modules.get<SettingsModule>().button.getParentComponent(), &e.grid);
    EXPECT_TRUE (e.modules.get<SettingsModule>().button.infoText.isNotEmpty());
}

// Lowering the voice limit stops voices on the audio thread at its next block, never on
// the message thread while a block may run.
TEST_F (SettingsWiring, TheVoiceLimitIsAppliedByTheAudioThread)
{
    prepare();
    auto& e = open();
    juce::MidiBuffer notes;
    // The four notes start at sample 0 of one block. With four or more voices sounding, at least
    // two have an index of 2 or higher, so the limit of 2 set below has something to stop.
    for (int note : { 60, 64, 67, 71 })
        notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    runBlock (notes);
    const int sounding = activeVoices (*processor);
    ASSERT_GE (sounding, 4);

    processor->voiceLimit = 2;
    e.settings.onVoicesChanged();
    // No block has run since the limit changed, so the count must be exactly as before: the
    // callback itself stops nothing.
    EXPECT_EQ (activeVoices (*processor), sounding);

    // An empty block is enough to apply the limit. Voices 0 and 1 lie within it and may go on
    // sounding, so the check starts at index 2.
    runBlock();
    for (int i = 2; i < processor->synth.getNumVoices(); ++i)
        EXPECT_FALSE (processor->synth.getVoice (i)->isVoiceActive()) << i;
}

TEST_F (SettingsWiring, TheCpuMeterReadsTheCellsOfTheLfosAndTheDisplayVoice)
{
    auto& e = open();
    auto& meter = processor->cpuMeter;
    // Voice 0 is the one whose cells the meter is expected to show. The test stops if it is null,
    // as the comparisons below read through it.
    auto* display = processor->synth.getSynthVoice (0);
    ASSERT_NE (display, nullptr);

    for (int n = 0; n < CpuMeter::numLfos; ++n)
    {
        // The meter holds pointers to the cells and not figures of its own, so it is the addresses
        // that have to match, for the total of each LFO and for each of its parts.
        EXPECT_EQ (meter.lfoTimes[(size_t) n], &processor->lfoProfileMicros[(size_t) n]);
        for (int part = 0; part < CpuMeter::lfoParts; ++part)
            EXPECT_EQ (meter.lfoBreakdown[(size_t) n][(size_t) part], processor->globalLfos[(size_t) n].profileCell (part));
    }
    EXPECT_EQ (meter.voiceStats[CpuMeter::magnet].load(), &display->profileMicros[SynthVoice::profileMagnetEngine]);
    EXPECT_EQ (meter.voiceStats[CpuMeter::outputCopy].load(), &display->profileMicros[SynthVoice::profileOutputCopy]);
    EXPECT_EQ (meter.getMagnetEngine(), display->magnetEngine);
    EXPECT_EQ (meter.magnetStats[CpuMeter::yTransforms].load(),
               &display->magnetEngine->sectionMicros[MagnetEngine::sectionTransformsY]);
    EXPECT_EQ (meter.filterParamMicros.load(), &display->filter->setupMicros);
    EXPECT_EQ (meter.filterCoefficientCount.load(), &display->filter->coefficientUpdates);

    // The report reads the cells the audio thread writes.
    processor->lfoProfileMicros[3] = 12.5f;
    EXPECT_TRUE (meter.buildReport().contains ("LFO4: 12.5 us"));

    EXPECT_EQ (e.modules.get<CpuModule>().view.getParentComponent(), &e.grid);
    EXPECT_FALSE (e.modules.get<CpuModule>().view.isVisible());
    EXPECT_EQ (processor->stepSequencer.getParentComponent(), &e.frame);
    EXPECT_FALSE (processor->stepSequencer.isVisible());
}

TEST_F (SettingsWiring, WithoutADisplayVoiceNothingIsAimed)
{
    processor->synth.clearVoices();
    // The synthesiser takes ownership of the voice, so nothing deletes it here. The swap comes
    // before open(), so that the editor finds no voice but this one when it connects the meter.
    processor->synth.addVoice (new ForeignVoice());
    auto& e = open();
    auto& meter = processor->cpuMeter;

    for (int n = 0; n < CpuMeter::numLfos; ++n)
    {
        EXPECT_EQ (meter.lfoTimes[(size_t) n], nullptr);
        for (auto* part : meter.lfoBreakdown[(size_t) n])
            EXPECT_EQ (part, nullptr);
    }
    for (const auto& stat : meter.voiceStats)
        EXPECT_EQ (stat.load(), nullptr);
    for (const auto& stat : meter.magnetStats)
        EXPECT_EQ (stat.load(), nullptr);
    EXPECT_EQ (meter.getMagnetEngine(), nullptr);
    // With its pointers null the meter still has to build a report, showing 0.0 where a cell would
    // have been read.
    EXPECT_TRUE (meter.buildReport().contains ("Oscillator: 0.0 us"));

    // Nor do the envelope strips draw any voice.
    for (auto* strip : { &e.env1Strip, &e.env2Strip })
        EXPECT_EQ (strip->voiceEnvelopeCount, 0);
    for (auto& strip : e.modules.get<EnvelopeModule>().strips)
        EXPECT_EQ (strip->voiceEnvelopeCount, 0);

    // The meter's view is still the rack's, hidden.
    EXPECT_EQ (e.modules.get<CpuModule>().view.getParentComponent(), &e.grid);
    EXPECT_FALSE (e.modules.get<CpuModule>().view.isVisible());
}

TEST_F (SettingsWiring, TogglesStartFromTheirParametersWithoutTellingTheHost)
{
    set ("autoDampEnabled", 0.0f);
    set ("magnetsPaused", 1.0f);
    set ("sameFormEnabled", 1.0f);

    // Attached after the three values above are set, so those changes are not counted. From here
    // on, a toggle that writes its state back to its parameter while starting up raises the count.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
        int changes = 0;
    } counter;
    for (auto* id : { "autoDampEnabled", "magnetsPaused", "sameFormEnabled", "autoZoomEnabled" })
        processor->apvts.getParameter (id)->addListener (&counter);

    auto& e = open();
    EXPECT_FALSE (e.modules.get<ActionModule>().autoDampButton.getToggleState());
    EXPECT_TRUE (e.pauseButton.getToggleState());
    EXPECT_TRUE (e.modules.get<ActionModule>().sameFormButton.getToggleState());
    EXPECT_FALSE (e.autoZoomButton.getToggleState());
    // Handles pending messages before the count is read, so that a late write from a toggle is
    // counted too.
    testsupport::pumpMessages (5);
    EXPECT_EQ (counter.changes, 0);

    // The counter is a local of this test while the processor belongs to the fixture, so it has to
    // be unregistered before it goes out of scope.
    for (auto* id : { "autoDampEnabled", "magnetsPaused", "sameFormEnabled", "autoZoomEnabled" })
        processor->apvts.getParameter (id)->removeListener (&counter);
}

// The processor's piano roll stays with it, alive, when the editor goes; the CPU meter's
// figures stay with the processor, and each editor shows them in a view of its own.
TEST_F (SettingsWiring, PianoRollAndCpuMeterOutliveTheEditor)
{
    open();
    processor->cpuMeter.notePeak (42.0f);
    close();
    EXPECT_EQ (processor->stepSequencer.getParentComponent(), nullptr);
    processor->stepSequencer.setBounds (0, 0, 400, 200);
    juce::Image image (juce::Image::ARGB, 400, 200, true);
    juce::Graphics g (image);
    // There is no expectation to read here: the check is that the roll can paint with no editor
    // left, which would fail if it still used something of the closed one.
    processor->stepSequencer.paintEntireComponent (g, true);

    // A second editor takes the piano roll in again and shows the same meter.
    auto& again = open();
    EXPECT_EQ (again.modules.get<CpuModule>().view.getParentComponent(), &again.grid);
    EXPECT_EQ (processor->stepSequencer.getParentComponent(), &again.frame);
    again.modules.get<CpuModule>().view.setBounds (0, 0, 60, 30);
    again.modules.get<CpuModule>().view.paintEntireComponent (g, true);
    // The peak was noted while the first editor was open, and it has to survive both the closing
    // and the second editor's painting.
    EXPECT_EQ (processor->cpuMeter.getPeak(), 42.0f);
    EXPECT_EQ (processor->cpuMeter.paintMicros, &WaveformScreen::paintTimeUs);
}

// The first tick rebuilds the rack: the construction leaves the hand-over raised.
TEST_F (SettingsWiring, TheConstructionRaisesTheRestoreHandOver)
{
    // Cleared first, so that a raised flag can only come from open().
    processor->restorePending = false;
    open();
    EXPECT_TRUE (processor->restorePending.load());
}

} // namespace SettingsWiringTests
