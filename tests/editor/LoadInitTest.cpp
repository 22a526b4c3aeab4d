#include "EditorFixture.h"
#include "controls/MiniKnob.h"
#include "editor/ThemeFile.h"
#include "support/ChordRender.h"
#include "support/Display.h"
#include "support/FileBytes.h"
#include "support/HostTransport.h"
#include "support/MouseEvents.h"
#include "support/StateChunks.h"
#include "editor/modules/LooperModule.h"
#include "editor/modules/SourceModule.h"
#include "editor/modules/VoicesModule.h"

namespace LoadInitTests
{

using testsupport::bytesOf;

// "Load Init" from a busy instance: modules, magnets, mappings, the freeze switched on and held notes.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Where magnet 0 stood while the looper recorded; afterwards it stands in the middle.
constexpr float recordedX = 0.15f, recordedY = 0.8f, middle = 0.5f;
constexpr int recordBlocks = 20;
constexpr float placeTolerance = 0.01f;

void expectNoLoopAndNoPath (const juce::ValueTree& state)
{
    for (auto* key : { "looperSamplesRecorded", "looperWriteHead", "looperX0", "looperY0", "looperMagRec0" })
        EXPECT_FALSE (state.hasProperty (key)) << key;
    EXPECT_FALSE (state.getChildWithName ("MotionCapture").isValid());
}
} // namespace

class LoadInit : public EditorFixture
{
protected:
    void prepare()
    {
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        buffer.setSize (2, blockSize);
    }

    void runBlock (juce::MidiBuffer midi = {}) { processor->processBlock (buffer, midi); }

    int activeVoices()
    {
        int n = 0;
        for (int i = 0; i < processor->synth.getNumVoices(); ++i)
            n += processor->synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return n;
    }

    void addMagnet (int m, int fxType)
    {
        const auto base = "mag" + juce::String (m);
        setPlain (base + "_exists", 1.0f);
        setPlain (base + "_distortType", (float) fxType);
        processor->magnets[(size_t) m].exists = true;
        processor->magnets[(size_t) m].fxType = fxType;
        processor->magnets[(size_t) m].velX = 0.3f;
        processor->magnets[(size_t) m].dirX = -1.0f;
        processor->magnets[(size_t) m].speedOfs = 0.2f;
    }

    // The Recorder module records magnet 0 held at the recorded place, then back in the middle,
    // and its capture camera plays the recording, which takes magnet 0 back to that place.
    void recordAndCaptureALoop (ZelnEditor& e)
    {
        e.spawnModule (ModuleCode::looper, 0);
        ASSERT_TRUE (processor->looperRecording.load());
        setPlain ("magLeftRight0", 2.0f * recordedX - 1.0f);
        setPlain ("magUpDown0", 1.0f - 2.0f * recordedY);
        for (int b = 0; b < recordBlocks; ++b)
            runBlock();
        setPlain ("magLeftRight0", 0.0f);
        setPlain ("magUpDown0", 0.0f);
        runBlock();
        ASSERT_NEAR (processor->magnets[0].x.load(), middle, placeTolerance);

        e.modules.get<LooperModule>().looper.capRecButton.onClick();
        runBlock();
        runBlock();
        ASSERT_TRUE (processor->looperCaptured.load());
        ASSERT_NEAR (processor->magnets[0].x.load(), recordedX, placeTolerance);
        ASSERT_NEAR (processor->magnets[0].y.load(), recordedY, placeTolerance);
    }

    // A drag of magnet 0 recorded on a motion-recorder track, as the waveform screen records it.
    void recordAMotionPath (int track)
    {
        auto& recorder = processor->magnetRecorder;
        recorder.armTrack (track);
        constexpr int events = 10;
        for (int i = 0; i <= events; ++i)
            recorder.recordDragPosition (0, middle + 0.3f * (float) i / (float) events, middle);
        recorder.finishDrag();
        ASSERT_TRUE (recorder.hasPath (track));
    }

    juce::AudioBuffer<float> buffer;
};

TEST_F (LoadInit, ABusyInstanceGoesBackToAFreshOne)
{
    prepare();
    auto& e = open();
    juce::MidiBuffer notes;
    for (int note : { 48, 52, 55, 60 })
        notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    runBlock (notes);
    const int sounding = activeVoices();
    ASSERT_GT (sounding, 0);

    for (int i = 0; i < 3; ++i)
        e.spawnModule (ModuleCode::extraOsc, -1);
    e.spawnModule (ModuleCode::stepSeq, -1);
    e.spawnModule (ModuleCode::stepSeq, -1);
    for (int i = 0; i < 3; ++i)
        e.spawnModule (ModuleCode::sources[0], -1);
    e.despawnModule (ModuleCode::sources[0], 0);
    ASSERT_TRUE (e.modules.get<SourceModule>().devices[1].isVisible() && e.modules.get<SourceModule>().devices[2].isVisible());
    e.spawnModule (ModuleCode::lfo, 0);
    ASSERT_TRUE (processor->router.addMapping (2, 10, 0.5f));
    processor->magPosMods[1].slots[0].active = true;
    processor->magPosMods[1].slots[0].source = 2;
    processor->magPosMods[1].slots[0].endX = 0.7f;
    for (int m : { 1, 4 })
        addMagnet (m, 2);
    setPlain ("mag1_cluster", 1.0f);
    e.slotButtons[1].occupied = true;
    e.slotButtons[1].group = 1;
    e.spawnModule (ModuleCode::freeze, 0);
    e.freezeButton.setToggleState (true, juce::sendNotificationSync);
    setPlain ("freezeActive", 1.0f);
    ASSERT_TRUE (processor->effectsChain.getFreeze().active.load());
    processor->voiceLimit = 24;
    e.spawnModule (ModuleCode::voices, 0);
    e.modules.get<VoicesModule>().detune.setValue (0.7, true);
    e.modules.get<VoicesModule>().spread.setValue (0.9, true);
    setPlain ("gain", 0.1f);

    // The user's files, which the reset must leave alone.
    const auto theme = ThemeFile::getThemeFile();
    const auto defaults = Settings::getStartFile();
    defaults.getParentDirectory().createDirectory();
    ASSERT_TRUE (theme.replaceWithText ("K:pitch=-12409355\r\n"));
    ASSERT_TRUE (defaults.replaceWithText ("<PARAMETERS/>"));
    const auto themeBytes = bytesOf (theme);
    const auto defaultBytes = bytesOf (defaults);

    e.settings.onLoadInit();

    EXPECT_EQ (e.rack.order.count, 0);
    for (const auto* list : { &e.rack.lfos, &e.rack.envs, &e.rack.stepSeqs, &e.rack.extraOscs, &e.rack.waveFollowers })
        EXPECT_EQ (list->count, 0);
    EXPECT_EQ (e.rack.motionRecorders, 0);
    for (auto& device : e.modules.get<SourceModule>().devices)
        EXPECT_FALSE (device.isVisible());

    for (int t = 0; t < ModulationRouter::numTargets; ++t)
        ASSERT_EQ (processor->router.getMappingCount (t), 0) << t;
    for (const auto& record : processor->magPosMods)
        for (const auto& slot : record.slots)
        {
            EXPECT_FALSE (slot.active.load());
            EXPECT_EQ (slot.source.load(), -1);
            EXPECT_EQ (slot.endX.load(), 0.0f);
        }

    for (auto* parameter : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->paramID;
    // A fresh instance has magnet 0 and no other.
    EXPECT_EQ (plain ("mag0_exists"), 1.0f);
    for (int m = 1; m < ZelnEditor::numMagnets; ++m)
        EXPECT_EQ (plain ("mag" + juce::String (m) + "_exists"), 0.0f) << m;
    for (int m : { 1, 4 })
    {
        const auto& record = processor->magnets[(size_t) m];
        EXPECT_EQ (record.velX.load(), 0.0f);
        EXPECT_EQ (record.dirX.load(), 1.0f);
        EXPECT_EQ (record.speedOfs.load(), 0.0f);
        EXPECT_FALSE (e.slotButtons[(size_t) m].occupied);
        EXPECT_EQ (e.slotButtons[(size_t) m].group, -1);
    }

    EXPECT_FALSE (processor->effectsChain.getFreeze().active.load());
    EXPECT_FALSE (e.freezeButton.getToggleState());
    EXPECT_EQ (plain ("freezeEnabled"), 0.0f);
    EXPECT_EQ (plain ("freezeActive"), 0.0f);

    EXPECT_EQ (processor->voiceLimit.load(), 24);
    EXPECT_EQ (processor->synth.unisonDetune.load(), 0.0f);
    EXPECT_EQ (processor->synth.unisonSpread.load(), 0.0f);
    EXPECT_EQ (e.modules.get<VoicesModule>().detune.getValue(), 0.0);
    EXPECT_EQ (e.modules.get<VoicesModule>().spread.getValue(), 0.0);
    EXPECT_EQ (bytesOf (theme), themeBytes);
    EXPECT_EQ (bytesOf (defaults), defaultBytes);

    // The engine is the audio thread's: the resets wait for its next block, which plays nothing.
    EXPECT_EQ (activeVoices(), sounding);
    EXPECT_NE (processor->restoreRequests.peek() & ZelnProcessor::restoreResetEffects, 0u);
    EXPECT_NE (processor->restoreRequests.peek() & ZelnProcessor::restoreResetLfos, 0u);
    EXPECT_GT (processor->silentBlocks.load(), 0);
    runBlock();
    EXPECT_EQ (activeVoices(), 0);
    EXPECT_EQ (processor->restoreRequests.peek(), 0u);
    EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
}

TEST_F (LoadInit, WithNothingSpawnedMagnetsMappingsAndParametersStillReset)
{
    auto& e = open();
    addMagnet (3, 5);
    ASSERT_TRUE (processor->router.addMapping (0, 20, -0.4f));
    setPlain ("vowelSet", 4.0f);
    setPlain ("vowelContrast", 0.0f);

    e.loadInit();
    EXPECT_EQ (processor->router.getMappingCount (20), 0);
    EXPECT_EQ (plain ("mag3_exists"), 0.0f);
    EXPECT_EQ (normalised ("vowelSet"), processor->apvts.getParameter ("vowelSet")->getDefaultValue());
    EXPECT_EQ (e.selectedMagnet, 0);
}

// A frozen project restored while the host's audio is stopped leaves its loop for the first block
// to take. Load Init before that block drops it: with the freeze switched on again and the audio
// started, the instance plays no loop of the old project.
TEST_F (LoadInit, DropsTheLoopOfAProjectRestoredWhileTheAudioWasStopped)
{
    constexpr float sawShape = 0.2857f, moderateGain = 0.2f;
    constexpr double recordSeconds = 3.0;     // more than the host's loop of one bar, 2 s
    constexpr double listenSeconds = 1.0;

    testsupport::HostTransport host;
    host.play();
    host.loop (0.0, 4.0);
    auto setSound = [&] (ZelnProcessor& p)
    {
        for (const auto& [id, value] : { std::pair { "oscShape", sawShape }, std::pair { "gain", moderateGain },
                                         std::pair { "brickwallLimiter", 0.0f } })
            p.apvts.getParameter (id)->setValueNotifyingHost (value);
    };
    auto setUp = [&] (ZelnProcessor& p)
    {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
        p.setPlayHead (&host);
        setSound (p);
    };
    auto play = [&] (ZelnProcessor& p, double seconds, juce::MidiBuffer first = {})
    {
        float peak = 0.0f;
        for (int b = 0; b * blockSize < (int) (seconds * rate); ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi = first;
            p.processBlock (buffer, midi);
            host.advance (blockSize, rate);
            peak = std::max ({ peak, buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize) });
        }
        return peak;
    };

    // The old project: a saw chord over the host's loop, frozen and saved.
    buffer.setSize (2, blockSize);
    auto old = std::make_unique<ZelnProcessor>();
    setUp (*old);
    juce::MidiBuffer chord;
    for (int note : { 48, 52, 55, 60 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    play (*old, recordSeconds, chord);
    old->effectsChain.getFreeze().active = true;
    ASSERT_GT (play (*old, listenSeconds), 0.1f) << "the old project's loop";
    const auto frozenProject = testsupport::save (*old);
    old->setPlayHead (nullptr);

    // Restored while no block runs; SET > Load Init; Freeze clicked; then the audio starts.
    setUp (*processor);
    auto& e = openAndTick();
    testsupport::load (*processor, frozenProject);
    e.timerCallback();
    ASSERT_TRUE (processor->effectsChain.getFreeze().active.load());
    e.settings.getButton (Settings::loadInitRow).onClick();
    ASSERT_FALSE (processor->effectsChain.getFreeze().active.load());
    setSound (*processor);
    testsupport::click (e.freezeButton, { 5.0f, 5.0f });
    ASSERT_TRUE (processor->effectsChain.getFreeze().active.load());

    EXPECT_LT (play (*processor, listenSeconds), 1.0e-3f);
    processor->setPlayHead (nullptr);
}

// A recorded loop and a motion path go with the reset: neither plays nor reaches the next save,
// at once (a host may save before the next block) and after blocks have run. Restored into a
// fresh instance, that save plays as a fresh instance's own state does.
TEST_F (LoadInit, ALoopAndMotionPathsGoWithTheResetAndStayOutOfTheNextSave)
{
    prepare();
    auto& e = openAndTick();
    recordAndCaptureALoop (e);
    recordAMotionPath (2);

    e.settings.getButton (Settings::loadInitRow).onClick();
    expectNoLoopAndNoPath (processor->getFullState());
    for (int b = 0; b < 8; ++b)
        runBlock();

    EXPECT_FALSE (processor->looperPlaying.load());
    EXPECT_FALSE (processor->looperRecording.load());
    EXPECT_FALSE (processor->looperCaptured.load());
    EXPECT_EQ (processor->looperSamplesRecorded(), 0);
    EXPECT_FALSE (processor->magnets[0].drivenByLooper.load());
    EXPECT_NEAR (processor->magnets[0].x.load(), middle, placeTolerance);
    for (int t = 0; t < MagnetRecorder::numTracks; ++t)
        EXPECT_FALSE (processor->magnetRecorder.hasPath (t)) << t;
    EXPECT_FALSE (processor->magnetRecorder.isRecording());

    const auto saved = testsupport::save (*processor);
    const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (savedXml, nullptr);
    expectNoLoopAndNoPath (juce::ValueTree::fromXml (*savedXml));

    // A fresh instance's oscillator plays the editor's buffer: both play a saw, heard as it is.
    auto renderRestored = [] (const juce::MemoryBlock& chunk)
    {
        auto p = std::make_unique<ZelnProcessor>();
        testsupport::prepareForChord (*p);
        testsupport::load (*p, chunk);
        for (const auto& [id, value] : { std::pair { "oscShape", (float) BufferOscillator::saw }, std::pair { "gain", 0.2f },
                                         std::pair { "brickwallLimiter", 0.0f } })
            testsupport::setPlainValue (*p, id, value);
        return testsupport::renderChord (*p, {});
    };
    const auto freshRender = renderRestored (testsupport::save (*std::make_unique<ZelnProcessor>()));
    EXPECT_GT (testsupport::peakOf (freshRender), 0.01f);
    EXPECT_LT (testsupport::differenceDb (freshRender, renderRestored (saved)), -100.0);
}

// Removing the Recorder (the delete mode's way, and Load Init's) leaves no loop that no control
// could stop; spawned again, it records afresh.
TEST_F (LoadInit, RemovingTheRecorderModuleStopsAndForgetsItsLoop)
{
    prepare();
    auto& e = openAndTick();
    recordAndCaptureALoop (e);

    e.despawnModule (ModuleCode::looper, 0);
    expectNoLoopAndNoPath (processor->getFullState());
    for (int b = 0; b < 4; ++b)
        runBlock();
    EXPECT_EQ (plain ("looperPlaying"), 0.0f);
    EXPECT_FALSE (processor->looperPlaying.load());
    EXPECT_FALSE (processor->looperCaptured.load());
    EXPECT_FALSE (processor->magnets[0].drivenByLooper.load());
    EXPECT_NEAR (processor->magnets[0].x.load(), middle, placeTolerance);
    EXPECT_NEAR (processor->magnets[0].y.load(), middle, placeTolerance);

    e.spawnModule (ModuleCode::looper, 0);
    runBlock();
    EXPECT_TRUE (processor->looperRecording.load());
    EXPECT_EQ (processor->looperSamplesRecorded(), blockSize);
}

// The Recorder removed while it plays a loop (the delete mode's way, and Load Init's) and added
// again records afresh, also when no block has run in between. Before, one added before the next
// block found the block loop's copy of "Looper Playing" still on and never recorded.
TEST_F (LoadInit, TheRecorderAddedAgainRecordsAfresh)
{
    const struct
    {
        const char* name;
        bool loadInit;
        int blocksBetween;
    } cases[] {
        { "removed, added after blocks", false, 4 },
        { "removed, added before a block", false, 0 },
        { "Load Init, added after blocks", true, 4 },
        { "Load Init, added before a block", true, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        close();
        processor = std::make_unique<ZelnProcessor>();
        prepare();
        auto& e = openAndTick();
        recordAndCaptureALoop (e);

        if (c.loadInit)
            e.loadInit();
        else
            e.despawnModule (ModuleCode::looper, 0);
        for (int b = 0; b < c.blocksBetween; ++b)
            runBlock();

        e.spawnModule (ModuleCode::looper, 0);
        runBlock();
        EXPECT_TRUE (processor->looperRecording.load());
        EXPECT_EQ (processor->looperSamplesRecorded(), blockSize);
    }
}

// The records follow the parameters only at the next block: the caption reads the records.
TEST_F (LoadInit, TheFxCaptionNamesTheFirstMagnetRecordThatExists)
{
    std::array<MagnetData, ZelnEditor::numMagnets> records;
    EXPECT_EQ (ZelnEditor::firstMagnetFxCaption (records), "Clip");
    records[2].exists = true;
    records[2].fxType = 2;
    EXPECT_EQ (ZelnEditor::firstMagnetFxCaption (records), "Bitcrush");
    records[5].exists = true;
    records[5].fxType = 9;
    EXPECT_EQ (ZelnEditor::firstMagnetFxCaption (records), "Bitcrush");
    records[2].fxType = 40;
    EXPECT_EQ (ZelnEditor::firstMagnetFxCaption (records), "Odd/Even");

    auto& e = open();
    addMagnet (0, 2);
    e.loadInit();
    EXPECT_EQ (e.fxTypeButton.getButtonText(), "Bitcrush");
    EXPECT_EQ (e.macroFxTypeButton.getButtonText(), "Bitcrush");
}

// The strip-text colour outlives the reset, and so must the parameter a new editor reads it from.
TEST_F (LoadInit, TheStripTextColourStaysForTheNextEditor)
{
    const auto original = MiniKnob::stripTextColour;
    auto& e = open();
    e.settings.getButton (Settings::stripTextRow).onClick();
    ASSERT_EQ (MiniKnob::stripTextColour, original == juce::Colours::white ? juce::Colours::black : juce::Colours::white);
    const auto chosen = MiniKnob::stripTextColour;

    e.loadInit();
    close();
    open();
    EXPECT_EQ (MiniKnob::stripTextColour, chosen);
    MiniKnob::stripTextColour = original;
}

} // namespace LoadInitTests
