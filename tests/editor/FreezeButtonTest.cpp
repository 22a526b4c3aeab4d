#include "EditorFixture.h"
#include "support/HostTransport.h"
#include "support/MouseEvents.h"
#include "support/Render.h"
#include "support/StateChunks.h"

namespace FreezeButtonTests
{

// The Freeze button clicked with the mouse while the host is stopped, so that an instance with
// the freeze switched on plays nothing: each click turns the freeze the other way, also after a
// restore of a state with it on, and the button shows the switch from the editor's tick on.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int chord[] { 48, 52, 55, 60 };
constexpr int blocksPerCheck = 19;                 // about 100 ms
constexpr int tailBlocks = 10;                     // the output's DC blocker lets out some 30 ms of what sounded
constexpr float silence = 1.0e-3f;                 // -60 dBFS
constexpr float sounding = 0.05f;                  // the chord peaks near 0.5
constexpr juce::uint32 freezeBlue = 0xFF42A5F5;
constexpr juce::uint32 panelBackground = 0xFF0A0A1E;

enum class Host
{
    stopped,          // a play head whose transport is stopped
    withoutPosition,  // a play head that reports no position
    none              // no play head at all
};

struct HostCase
{
    const char* name;
    Host host;
};

const HostCase hostCases[] {
    { "StoppedTransport", Host::stopped },
    { "PlayHeadWithoutPosition", Host::withoutPosition },
    { "NoPlayHead", Host::none },
};

class FreezeButtonUndo : public EditorFixture, public ::testing::WithParamInterface<HostCase>
{
protected:
    void SetUp() override { prepare(); }

    // A saw chord at a moderate gain, unlimited, and the host of the case.
    void prepare()
    {
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        transport.reportsPosition = GetParam().host != Host::withoutPosition;
        processor->setPlayHead (GetParam().host == Host::none ? nullptr : &transport);
        setNormalised ("brickwallLimiter", 0.0f);
        setNormalised ("oscShape", 0.2857f);
        setNormalised ("gain", 0.2f);
    }

    // A fresh processor, prepared, as a host reopens a project.
    void reopen()
    {
        close();
        processor = std::make_unique<ZelnProcessor>();
        prepare();
    }

    // The loudest sample of some blocks, the first of which may strike the chord.
    float peakOfBlocks (bool strikeChord = false, int count = blocksPerCheck)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        float peak = 0.0f;
        for (int b = 0; b < count; ++b)
        {
            juce::MidiBuffer midi;
            if (strikeChord && b == 0)
                for (int note : chord)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            processor->processBlock (buffer, midi);
            peak = std::max ({ peak, buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize) });
        }
        return peak;
    }

    void clickFreeze() { testsupport::click (editor->freezeButton, { 5.0f, 5.0f }); }
    bool switchedOn() const { return processor->effectsChain.getFreeze().active.load(); }
    bool savedSwitchedOn() const
    {
        const auto state = testsupport::save (*processor);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        return xml != nullptr && xml->getBoolAttribute ("freezeActive", false);
    }

    testsupport::HostTransport transport;
};
} // namespace

TEST_P (FreezeButtonUndo, TheSecondClickUndoesTheFirstAndTheChordSoundsAgain)
{
    auto& e = openAndTick();
    ASSERT_GT (peakOfBlocks (true), sounding);

    clickFreeze();
    ASSERT_TRUE (switchedOn());
    peakOfBlocks (false, tailBlocks);
    EXPECT_LT (peakOfBlocks(), silence) << "switched on with the host stopped it plays nothing";
    e.timerCallback();
    EXPECT_TRUE (e.freezeButton.getToggleState()) << "the button shows the freeze on";
    EXPECT_TRUE (savedSwitchedOn());
    EXPECT_LT (peakOfBlocks (true), silence) << "switched on it takes no notes";

    clickFreeze();
    EXPECT_FALSE (switchedOn()) << "the second click undoes the first";
    e.timerCallback();
    EXPECT_FALSE (e.freezeButton.getToggleState());
    EXPECT_FALSE (savedSwitchedOn()) << "the project no longer reopens silent";
    // The first block after the freeze stops the voices it held; the chord struck again sounds.
    EXPECT_GT (peakOfBlocks (true), sounding);
}

// A project saved with the freeze on reopens with it on and the button shows it; in info mode a click only shows
// the help, and the next click outside it brings the sound back. The same when the host restores
// the state into an instance whose editor is open.
TEST_P (FreezeButtonUndo, ARestoredFreezeShowsOnAndOneClickUndoesIt)
{
    openAndTick();
    clickFreeze();
    ASSERT_TRUE (switchedOn());
    peakOfBlocks();
    const auto savedSwitchedOnState = testsupport::save (*processor);

    for (const bool editorOpenAtRestore : { false, true })
    {
        SCOPED_TRACE (editorOpenAtRestore ? "restored into an open editor" : "restored, then the editor opened");
        reopen();
        if (editorOpenAtRestore)
            openAndTick();
        testsupport::load (*processor, savedSwitchedOnState);
        EXPECT_LT (peakOfBlocks (true, ZelnProcessor::restoreSilentBlocks + blocksPerCheck), silence);
        ASSERT_TRUE (switchedOn());
        auto& e = editorOpenAtRestore ? *editor : openAndTick();
        e.timerCallback();
        EXPECT_TRUE (e.freezeButton.getToggleState()) << "the restored freeze shows on";

        setInfoMode (e, true);
        clickFreeze();
        EXPECT_TRUE (switchedOn()) << "an info-mode click only shows the help";
        EXPECT_TRUE (e.freezeButton.getToggleState());
        EXPECT_TRUE (e.infoPanel.isVisible() && e.infoPanel.getTitle() == "Freeze");
        setInfoMode (e, false);

        clickFreeze();
        EXPECT_FALSE (switchedOn());
        e.timerCallback();
        EXPECT_FALSE (e.freezeButton.getToggleState());
        EXPECT_GT (peakOfBlocks (true), sounding);
    }
}

// A state restored while no audio runs: the button shows the restored freeze at the editor's
// next tick, and clicks before the first block have the last word over the restore, in the
// blocks that follow and in every state saved from then on.
TEST_P (FreezeButtonUndo, ClicksBeforeTheFirstBlockAfterARestoreStand)
{
    openAndTick();
    clickFreeze();
    peakOfBlocks();
    const auto savedSwitchedOnState = testsupport::save (*processor);
    clickFreeze();
    peakOfBlocks();
    const auto savedSwitchedOffState = testsupport::save (*processor);

    struct Case
    {
        const char* name;
        bool restoredOn;
        int clicks;
        bool onAfter;
    };
    const Case cases[] {
        { "switched on, one click", true, 1, false },
        { "switched on, two clicks", true, 2, true },
        { "switched off, one click", false, 1, true },
    };
    for (const auto& c : cases)
        for (const bool editorOpenAtRestore : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (editorOpenAtRestore ? ", restored into an open editor" : ""));
            reopen();
            if (editorOpenAtRestore)
                openAndTick();
            testsupport::load (*processor, c.restoredOn ? savedSwitchedOnState : savedSwitchedOffState);
            auto& e = editorOpenAtRestore ? *editor : openAndTick();
            e.timerCallback();
            EXPECT_EQ (e.freezeButton.getToggleState(), c.restoredOn) << "the button shows the restore";

            for (int k = 0; k < c.clicks; ++k)
                clickFreeze();
            e.timerCallback();
            EXPECT_EQ (e.freezeButton.getToggleState(), c.onAfter);
            EXPECT_EQ (savedSwitchedOn(), c.onAfter) << "saved before the first block";

            const float peak = peakOfBlocks (true, ZelnProcessor::restoreSilentBlocks + blocksPerCheck);
            EXPECT_EQ (switchedOn(), c.onAfter) << "after the first blocks";
            if (c.onAfter)
                EXPECT_LT (peak, silence);
            else
                EXPECT_GT (peak, sounding);
            e.timerCallback();
            EXPECT_EQ (e.freezeButton.getToggleState(), c.onAfter);

            // A project saved now reopens as the clicks left it.
            const auto saved = testsupport::save (*processor);
            reopen();
            testsupport::load (*processor, saved);
            peakOfBlocks (false, ZelnProcessor::restoreSilentBlocks + 1);
            EXPECT_EQ (switchedOn(), c.onAfter) << "reopened";
        }
}

INSTANTIATE_TEST_SUITE_P (Hosts, FreezeButtonUndo, ::testing::ValuesIn (hostCases),
                          [] (const ::testing::TestParamInfo<HostCase>& info) { return std::string (info.param.name); });

//==============================================================================
// The button in the editor, switched on with the host stopped and then undone, as the eye sees it.
class FreezeButtonInEditor : public EditorFixture
{
};

TEST_F (FreezeButtonInEditor, PaintsOnWhileSwitchedOnWithTheHostStoppedAndOffOnceUndone)
{
    prepareAndProcessBlock (blockSize);
    auto& e = openAndTick();
    testsupport::click (e.freezeButton, { 5.0f, 5.0f });
    processBlocks (2, blockSize);
    e.timerCallback();
    const auto on = testsupport::renderAndSave (e.freezeButton, "freeze_button_on_host_stopped");

    testsupport::click (e.freezeButton, { 5.0f, 5.0f });
    processBlocks (2, blockSize);
    e.timerCallback();
    const auto off = testsupport::renderAndSave (e.freezeButton, "freeze_button_undone");

    EXPECT_TRUE (testsupport::sameColour (on.getPixelAt (4, 5), juce::Colour (freezeBlue)))
        << testsupport::describe (on.getPixelAt (4, 5));
    EXPECT_TRUE (testsupport::sameColour (off.getPixelAt (4, 5), juce::Colour (panelBackground)))
        << testsupport::describe (off.getPixelAt (4, 5));
}

} // namespace FreezeButtonTests
