/*
 * Calls the looper module's editor handlers as its buttons and menu would, then compares three
 * places that must agree: the strip's region and flags, the looper parameters, and the processor's
 * state. Capture, overdub and direction changes reach the processor as requests, so the tests call
 * applyLooperRequests where an audio block would pick them up. Recorded material is faked through
 * an extent and a frame count, with no sound played. The last two tests cover info mode and the
 * drawn icons.
 */
#include "EditorFixture.h"
#include "editor/modules/LooperModule.h"
#include "support/InfoMode.h"
#include "support/MouseEvents.h"
#include "support/Render.h"

namespace LooperCallbacksTests
{

// The looper module's cameras, arrows and bar-length menu in a real editor.
class LooperCallbacks : public EditorFixture
{
protected:
    // The editor opens before any test body runs, because strip() and button() reach through it.
    LooperCallbacks() { open(); }

    MagnetLooper::LoopStrip& strip() { return editor->modules.get<LooperModule>().looper.strip; }
    MagnetLooper::CtrlButton& button (int i) { return editor->modules.get<LooperModule>().looper.ctrlButtons[(size_t) i]; }

    float raw (const char* id) { return processor->apvts.getRawParameterValue (id)->load(); }
    // The host interface takes 0 to 1, so the plain value goes through the parameter's range
    // first; raw() reads it back in plain units.
    void setPlain (const char* id, float plain)
    {
        auto* p = processor->apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // The processor's extent and the strip's frame count are set together, since a capture needs
    // the one and the region is drawn over the other.
    void recorded (int samples, int frames = MagnetLooper::LoopStrip::historyCapacity)
    {
        processor->setLooperExtent (samples, samples);
        strip().frameCount = frames;
    }
};

TEST_F (LooperCallbacks, CaptureStartsPlaybackOnTheLastBarLength)
{
    // The region is the last bars/64 of the recording: 16 gives a start of 1 - 16/64 = 0.75, and
    // 64 gives 0, the whole recording.
    const struct { float bars, start; int playhead; } cases[] = { { 16.0f, 0.75f, 256 }, { 64.0f, 0.0f, 1023 } };
    for (const auto& c : cases)
    {
        // The second case would find the first one's capture still in place, and a click would
        // then overdub instead of capturing, so each case first goes back to recording.
        editor->looperResumeRecording();
        processor->applyLooperRequests ({});
        recorded (1000);
        setPlain ("looperBarLength", c.bars);
        editor->looperCapture();

        EXPECT_NEAR (strip().region.start, c.start, 1.0e-6f);
        EXPECT_EQ (strip().region.end, 1.0f);
        EXPECT_EQ (strip().playheadLength, c.playhead);
        EXPECT_EQ (raw ("looperPlaying"), 1.0f);
        EXPECT_NEAR (raw ("looperLoopStart"), c.start, 1.0e-6f);
        EXPECT_EQ (raw ("looperLoopEnd"), 1.0f);
        EXPECT_EQ (raw ("looperPlayDirFwd"), 1.0f);
        EXPECT_EQ (raw ("looperPingPong"), 0.0f);

        // The audio side carries the capture out at its next block.
        EXPECT_FALSE (processor->looperCaptured.load());
        processor->applyLooperRequests ({});
        EXPECT_TRUE (processor->looperCaptured.load());
        EXPECT_FALSE (processor->looperRecording.load());
    }
}

TEST_F (LooperCallbacks, ASingleSampleCapturesNothingAndASecondClickOverdubs)
{
    // One sample is too short to loop: the click leaves playback off, the region inactive and no
    // request waiting.
    recorded (1);
    editor->looperCapture();
    EXPECT_EQ (raw ("looperPlaying"), 0.0f);
    EXPECT_FALSE (strip().region.active);
    EXPECT_EQ (processor->looperRequests.peek(), 0u);

    recorded (1000);
    setPlain ("looperBarLength", 16.0f);
    editor->looperCapture();
    processor->applyLooperRequests ({});
    // A region that the bar length of 16 would never give (that is 0.75 to 1), so a refit by the
    // second click would show.
    strip().region = { 0.3f, 0.6f, true };

    // The overdub needs an existing magnet to record; its looperMagRec flag is set only once the
    // request has been applied.
    processor->magnets[5].exists = true;
    editor->looperCapture();
    EXPECT_EQ (processor->looperRequests.peek(), (uint32_t) ZelnProcessor::looperRequestOverdub);
    processor->applyLooperRequests ({});
    EXPECT_TRUE (processor->looperMagRec[5].load());
    EXPECT_EQ (strip().region.start, 0.3f) << "an overdub leaves the region";
}

TEST_F (LooperCallbacks, TheCameraRecordsAgainAndReleasesTheMagnets)
{
    recorded (1000);
    editor->looperCapture();
    processor->applyLooperRequests ({});
    // Set by hand, as no block runs here to let the loop drive a magnet.
    processor->magnets[2].drivenByLooper = true;

    // Nothing applies requests after this call, so the flags below must change within it, whereas
    // a capture waits for the next block.
    editor->looperResumeRecording();
    EXPECT_EQ (raw ("looperPlaying"), 0.0f);
    EXPECT_TRUE (processor->looperRecording.load());
    EXPECT_FALSE (processor->looperCaptured.load());
    EXPECT_FALSE (processor->magnets[2].drivenByLooper.load());
    EXPECT_TRUE (strip().recording);
    EXPECT_FALSE (strip().playing);
    EXPECT_EQ (strip().playheadRegion, -1);
}

TEST_F (LooperCallbacks, TheBarLengthRefitsAPlayingRegion)
{
    recorded (1000);
    editor->looperCapture();   // bar length 64: the whole recording

    // Item 3 stands for length 16 and is labelled "1". The region still ends at the end of the
    // recording, so only its start moves, from 0 to 0.75.
    editor->looperBarLengthChosen (3);
    EXPECT_EQ (raw ("looperBarLength"), 16.0f);
    EXPECT_EQ (button (MagnetLooper::barLengthButton).getButtonText(), "1");
    EXPECT_NEAR (strip().region.start, 0.75f, 1.0e-6f);
    EXPECT_EQ (strip().region.end, 1.0f);
    EXPECT_NEAR (raw ("looperLoopStart"), 0.75f, 1.0e-6f);

    // Once the pill has been moved, the start stays and the end follows the length: 0.2 + 16/64 =
    // 0.45 in place of 0.9. Choosing the length already in force still refits.
    strip().region = { 0.2f, 0.9f, true };
    strip().pillMoved = true;
    editor->looperBarLengthChosen (3);
    EXPECT_NEAR (strip().region.start, 0.2f, 1.0e-6f);
    EXPECT_NEAR (strip().region.end, 0.45f, 1.0e-6f);
    EXPECT_NEAR (raw ("looperLoopEnd"), 0.45f, 1.0e-6f);

    // Valid items run from 1 to 7. JUCE menus return 0 when dismissed, so that must leave the
    // length alone, as must numbers past either end.
    for (const int ignored : { 0, 8, -1 })
    {
        editor->looperBarLengthChosen (ignored);
        EXPECT_EQ (raw ("looperBarLength"), 16.0f) << ignored;
    }
    editor->looperBarLengthChosen (7);
    EXPECT_EQ (button (MagnetLooper::barLengthButton).getButtonText(), "1/16");
}

// The toggles as they stand after the click; the direction goes to every magnet, and the
// editor's tick leaves the arrows as the click left them, neither lit among them.
TEST_F (LooperCallbacks, ArrowsSetTheDirectionAndPingPong)
{
    // Both arrows lit means ping-pong, starting in the direction of the arrow just clicked. With
    // one lit, that one decides, whichever was clicked. With neither lit, the loop plays forward.
    const struct { bool forwardClicked, forward, backward; int direction; bool pingPong; } cases[] = {
        { true, true, true, 1, true },
        { false, true, true, -1, true },
        { true, false, true, -1, false },
        { false, true, false, 1, false },
        { true, false, false, 1, false },
    };
    for (const auto& c : cases)
    {
        // A real click flips the toggle before its handler runs. Setting it silently gives the
        // handler that same state without running it twice.
        button (MagnetLooper::forwardButton).setToggleState (c.forward, juce::dontSendNotification);
        button (MagnetLooper::backwardButton).setToggleState (c.backward, juce::dontSendNotification);
        if (c.forwardClicked)
            editor->looperForward();
        else
            editor->looperBackward();

        EXPECT_EQ (raw ("looperPlayDirFwd"), c.direction > 0 ? 1.0f : 0.0f) << c.forwardClicked << c.forward << c.backward;
        EXPECT_EQ (raw ("looperPingPong"), c.pingPong ? 1.0f : 0.0f) << c.forwardClicked << c.forward << c.backward;
        processor->applyLooperRequests ({});
        for (const int d : processor->looperMagDirection)
            EXPECT_EQ (d, c.direction) << c.forwardClicked << c.forward << c.backward;
        // In the last case the parameters say forward while both arrows are dark, so a tick that
        // derived the arrows from the parameters would light one.
        editor->runTick();
        EXPECT_EQ (button (MagnetLooper::forwardButton).getToggleState(), c.forward) << c.forwardClicked << c.forward << c.backward;
        EXPECT_EQ (button (MagnetLooper::backwardButton).getToggleState(), c.backward) << c.forwardClicked << c.forward << c.backward;
    }
}

TEST_F (LooperCallbacks, InInfoModeTheCamerasOnlyShowTheirHelp)
{
    testsupport::InfoModeOn info;
    // With something recorded, a capture that got through would start playback; on an empty looper
    // the check of looperPlaying would prove nothing.
    recorded (1000);
    auto& capture = editor->modules.get<LooperModule>().looper.capRecButton;
    info.place (capture, { 10, 10, 40, 40 });
    testsupport::click (capture, { 20, 20 });
    EXPECT_TRUE (info.showsHelp ("Playback"));
    EXPECT_EQ (raw ("looperPlaying"), 0.0f);

    auto& retrig = button (MagnetLooper::retrigButton);
    info.place (retrig, { 60, 10, 30, 30 });
    const bool before = retrig.getToggleState();
    testsupport::click (retrig, { 10, 10 });
    EXPECT_EQ (retrig.getToggleState(), before);
}

TEST_F (LooperCallbacks, TheModuleRendersItsIcons)
{
    juce::Component module;
    module.setSize (260, 60);
    auto& looper = editor->modules.get<LooperModule>().looper;
    // The editor keeps ownership; module only borrows the controls as children, at fixed places
    // the pixel checks rely on, and gives them up at the end.
    for (auto* c : std::initializer_list<juce::Component*> { &looper.strip, &looper.cameraButton, &looper.capRecButton,
                                                             &button (0), &button (1), &button (2), &button (3) })
        module.addAndMakeVisible (c);
    looper.strip.setBounds (0, 0, 180, 60);
    looper.cameraButton.setBounds (184, 0, 30, 29);
    looper.capRecButton.setBounds (184, 31, 30, 29);
    button (0).setBounds (218, 0, 20, 29);
    button (1).setBounds (240, 0, 20, 29);
    button (2).setBounds (218, 31, 20, 29);
    button (3).setBounds (240, 31, 20, 29);
    button (0).setToggleState (false, juce::dontSendNotification);
    button (1).setToggleState (true, juce::dontSendNotification);

    const auto image = testsupport::renderAndSave (module, "looper_module");
    // The cameras fill their dark box and draw in the text colour; the lit arrow is lighter.
    EXPECT_TRUE (testsupport::sameColour (image.getPixelAt (186, 2), juce::Colour (MagnetLooper::buttonColour), 3));
    // The loops cover exactly cameraButton's 30 by 29 pixels, so the light ones counted belong to
    // its icon.
    int lightPixels = 0;
    for (int y = 0; y < 29; ++y)
        for (int x = 184; x < 214; ++x)
            lightPixels += image.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT (lightPixels, 40);
    EXPECT_GT (image.getPixelAt (242, 4).getBrightness(), image.getPixelAt (220, 4).getBrightness());

    for (auto* c : std::initializer_list<juce::Component*> { &looper.strip, &looper.cameraButton, &looper.capRecButton,
                                                             &button (0), &button (1), &button (2), &button (3) })
        module.removeChildComponent (c);
}

} // namespace LooperCallbacksTests
