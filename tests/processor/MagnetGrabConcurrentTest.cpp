#include <gtest/gtest.h>
#include <atomic>
#include <limits>
#include <thread>
#include "TempHome.h"
#include "controls/ModAssignFunctional.h"
#include "support/MouseEvents.h"
#include "support/ScreenWiring.h"

namespace MagnetGrabConcurrentTests
{

// A waveform screen on a processor whose audio thread renders blocks, while the test's thread
// grabs and drags magnet 0 like a user. The blocks are long enough that a gesture lands inside
// one that is moving the magnet.
class MagnetGrabConcurrent : public ::testing::Test
{
protected:
    static constexpr int blockSize = 512;

    MagnetGrabConcurrent()
    {
        screen.setBounds (0, 0, 403, 203);
        testsupport::wireScreen (screen, processor);
        testsupport::clearMagnets (processor);
        screen.onMagnetSelected = [this] (int m)
        {
            const auto n = juce::String (m);
            screen.leftRightHandle = processor.apvts.getParameter ("magLeftRight" + n);
            screen.upDownHandle = processor.apvts.getParameter ("magUpDown" + n);
            screen.speedHandle = processor.apvts.getParameter ("magSpeed" + n);
        };
        screen.clock = [this] { return nowMs; };
        testsupport::placeMagnet (processor, 0, 0.3f, 0.5f);
        testsupport::setPlainValue (processor, "magLeftRight0", -0.4f);
        processor.prepareToPlay (48000.0, blockSize);
        renderBlock();
    }

    ~MagnetGrabConcurrent() override { stopAudio(); }

    void renderBlock()
    {
        started.fetch_add (1);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        blocks.fetch_add (1);
    }

    // Free-running audio renders without pause, as a host does. Paced audio renders only the
    // blocks the test allows, still on its own thread, so that a block can run during a gesture
    // while the magnet cannot travel far between the test reading its place and pressing on it.
    void startAudio (bool paced = false)
    {
        allowed = paced ? blocks.load() : std::numeric_limits<int>::max();
        audio = std::thread ([this]
        {
            while (! stop.load())
            {
                if (blocks.load() >= allowed.load())
                    std::this_thread::yield();
                else
                    renderBlock();
            }
        });
    }

    void allowBlocks (int n) { allowed.fetch_add (n); }

    // Paced audio: allows n more blocks and returns once every allowed block is rendered.
    void runBlocks (int n)
    {
        allowBlocks (n);
        while (blocks.load() < allowed.load())
            std::this_thread::yield();
    }

    // Paced audio: allows one more block and returns once it has begun.
    void beginBlock()
    {
        const int before = started.load();
        allowBlocks (1);
        while (started.load() == before)
            std::this_thread::yield();
    }

    void stopAudio()
    {
        stop = true;
        if (audio.joinable())
            audio.join();
    }

    // Returns once the audio thread has rendered n more blocks.
    void waitBlocks (int n)
    {
        const int until = blocks.load() + n;
        while (blocks.load() < until)
            std::this_thread::yield();
    }

    // Where the engine puts magnet 0 from its knobs alone, without a travel offset.
    float knobX() { return 0.5f * (testsupport::plainValue (processor, "magLeftRight0") + 1.0f); }

    TempHome home;
    ZelnProcessor processor;
    WaveformScreen screen { processor.displayBuffers[0], processor.displayBuffers[1] };
    double nowMs = 1000.0;
    std::atomic<int> started { 0 }, blocks { 0 };
    std::atomic<int> allowed { std::numeric_limits<int>::max() };
    std::atomic<bool> stop { false };
    std::thread audio;
};

// Every grab stops the travelling magnet where it is. A block that began just before the
// grab must not store its old travel offset back: released, the magnet sits at its knobs.
TEST_F (MagnetGrabConcurrent, GrabsWhileAudioRunsLandWhereTheMagnetWasLeft)
{
    startAudio (true);
    constexpr int grabs = 400;
    int offKnobs = 0;
    for (int g = 0; g < grabs; ++g)
    {
        testsupport::setPlainValue (processor, "magSpeed0", g % 2 == 0 ? 0.3f : -0.3f);
        runBlocks (3);
        nowMs += 1000.0;
        {
            // The press lands while a block runs. Only that block moves the magnet between the
            // look at its place and the press, so the press grabs it rather than its rim.
            const auto at = screen.magnetToScreen (0);
            beginBlock();
            testsupport::MouseGesture press (screen, at);
            ASSERT_EQ (screen.activeMagnet, 0) << "grab " << g;
            ASSERT_FALSE (screen.resizing) << "grab " << g;
            press.release();
        }
        runBlocks (4);
        // Stopped by the grab: the engine holds it where its knobs put it.
        const float sounding = processor.magnets[0].x.load();
        if (std::abs (sounding - knobX()) > 1.0e-4f)
            ++offKnobs;
    }
    stopAudio();
    EXPECT_EQ (offKnobs, 0) << "of " << grabs << " grabs";
}

// A drag's glide target that the screen writes while a block runs is reached all the same.
TEST_F (MagnetGrabConcurrent, DragTargetsSetWhileAudioRunsAreReached)
{
    startAudio();
    constexpr int drags = 200;
    int missed = 0;
    testsupport::MouseGesture hold (screen, screen.magnetToScreen (0));
    ASSERT_EQ (screen.activeMagnet, 0);
    for (int d = 0; d < drags; ++d)
    {
        const float target = d % 2 == 0 ? 0.6f : 0.3f;
        hold.dragTo ({ 1.5f + 400.0f * target, 1.5f + 200.0f * 0.5f });
        // The glide closes all but 1e-4 of the way within 1300 samples.
        waitBlocks (24);
        if (std::abs (processor.magnets[0].x.load() - target) > 1.0e-3f)
            ++missed;
    }
    hold.release();
    stopAudio();
    EXPECT_EQ (missed, 0) << "of " << drags << " drags";
}

// The Macro (at 1) moves magnet 0, whose knob puts it at 0.3, by the step of its position slot.
// The slot is assigned again and again, alternately a step of 0.2 and of 0.1, while blocks
// read it: every block sounds the magnet at 0.5 or 0.4 (or, reading no slot, at 0.3), never
// with one assignment's start and the other's end (0.2 or 0.7).
TEST_F (MagnetGrabConcurrent, PositionSlotsRewrittenWhileAudioRunsAreReadWhole)
{
    constexpr int macroSource = 12;
    testsupport::setPlainValue (processor, "macro1", 1.0f);
    auto& slots = processor.magPosMods[0];
    ModAssignFunctional::assignMagnetPosition (macroSource, slots, 0.2f, 0.5f, 0.4f, 0.5f);
    renderBlock();   // the Macro's row follows one block later
    renderBlock();
    ASSERT_NEAR (processor.magnets[0].x.load(), 0.5f, 1.0e-5f);

    std::atomic<int> mixed { 0 }, checked { 0 };
    std::thread reader ([&]
    {
        while (! stop.load())
        {
            renderBlock();
            const float x = processor.magnets[0].x.load();
            const bool whole = std::abs (x - 0.5f) < 1.0e-4f || std::abs (x - 0.4f) < 1.0e-4f || std::abs (x - 0.3f) < 1.0e-4f;
            mixed.fetch_add (whole ? 0 : 1);
            checked.fetch_add (1);
        }
    });
    for (int i = 0; checked.load() < 20000; ++i)
    {
        if (i % 2 == 0)
            ModAssignFunctional::assignMagnetPosition (macroSource, slots, 0.5f, 0.5f, 0.6f, 0.5f);
        else
            ModAssignFunctional::assignMagnetPosition (macroSource, slots, 0.2f, 0.5f, 0.4f, 0.5f);
    }
    stop = true;
    reader.join();
    EXPECT_EQ (mixed.load(), 0) << "of " << checked.load() << " blocks";
}

} // namespace MagnetGrabConcurrentTests
