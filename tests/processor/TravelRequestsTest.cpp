#include "engine/EngineFixture.h"
#include "editor/MagnetRecords.h"
#include "engine/MagnetEngine.h"
#include "engine/SynthVoice.h"
#include "support/Progress.h"
#include "support/ScreenWiring.h"

#include <cmath>
#include <string>
#include <vector>

namespace TravelRequestsTests
{

// A settle drops a magnet's travel offset and folds it into its knobs, which the editor writes
// after raising the settle with the new place. Wherever those writes land among the blocks, a
// block plays the magnet at its old place or at the new one, never at the new knobs with the
// old offset on top or at the old knobs without it.
namespace
{
class TravelSettle : public ::testing::Test
{
protected:
    static constexpr int block = 256;

    // Magnet 0's knobs put it at height 0.5 and its travel 0.1 lower: it is drawn at 0.6.
    TravelSettle()
    {
        for (auto& m : f.magnets())
            m.exists = false;
        magnet().exists = true;
        f.setParam ("magLeftRight0", 0.0f);
        f.setParam ("magUpDown0", 0.0f);
        magnet().speedYOfs = 0.1f;
        blockStart();
        motion();
    }

    MagnetData& magnet() { return f.magnets()[0]; }
    TravelRequests& requests() { return f.processor->travelRequests; }

    // A block's two steps that a write may fall between: the requests at its start, then the motion.
    void blockStart() { requests().apply (f.magnets().data(), ZelnProcessor::numMagnets); }
    void motion() { engine.updatePosition (block, false); }

    EngineFixture f { 48000.0, block };
    MagnetEngine& engine = *f.processor->synth.getSynthVoice (0)->magnetEngine;
};
} // namespace

TEST_F (TravelSettle, ABlockPlaysTheOldOrTheNewPlaceWhereverTheKnobWritesLand)
{
    // R: the editor raises the settle at height 0.7 ("magUpDown" -0.4); W: it writes the knob;
    // S: a block starts; M: the block's motion. After each M the magnet is where the list says.
    struct Case
    {
        const char* steps;
        std::vector<float> heights;
    };
    const Case cases[] = {
        { "RWSM", { 0.7f } },
        { "RSMWSM", { 0.7f, 0.7f } },          // a block amid the editor's steps
        { "SRWMSM", { 0.6f, 0.7f } },          // both after the block took its requests, before its motion
        { "SMRWSMSM", { 0.6f, 0.7f, 0.7f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.steps);
        f.setParam ("magUpDown0", 0.0f);
        magnet().speedYOfs = 0.1f;
        blockStart();
        motion();
        ASSERT_NEAR (magnet().y.load(), 0.6f, 1.0e-6f);

        std::vector<float> heights;
        for (const char* step = c.steps; *step != 0; ++step)
        {
            switch (*step)
            {
                case 'R': requests().settleAt (0, false, { 0.0f, -0.4f }); break;
                case 'W': f.setParam ("magUpDown0", -0.4f); break;
                case 'S': blockStart(); break;
                default:  motion(); heights.push_back (magnet().y.load()); break;
            }
        }
        ASSERT_EQ (heights.size(), c.heights.size());
        for (size_t i = 0; i < heights.size(); ++i)
            EXPECT_NEAR (heights[i], c.heights[i], 1.0e-5f) << "block " << i;
        EXPECT_EQ (magnet().speedYOfs.load(), 0.0f);
        EXPECT_FALSE (requests().forMotion().pins[0].upDown.on) << "the written knob rules again";
    }
}

// The editor's Speed reset (a settle at the place the magnet travelled to) over and over while the
// audio thread renders a magnet that travels up and down: ThreadSanitizer watches the hand-over.
TEST (TravelRequestsConcurrent, SettlesOfATravellingMagnetAmidBlocks)
{
    TempHome home;
    ZelnProcessor processor;
    constexpr int blockSize = 256;
    testsupport::clearMagnets (processor);
    testsupport::placeMagnet (processor, 0, 0.5f, 0.5f);
    for (const auto& [id, value] : { std::pair { "mag0_speedLR", 0.0f }, { "mag0_speedDU", 1.0f }, { "magSpeed0", 0.3f } })
        testsupport::setPlainValue (processor, id, value);
    processor.prepareToPlay (48000.0, blockSize);

    auto render = [&processor]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return processor.magnets[0].y.load();
    };

    int outside = 0;
    testsupport::RoundThread audio ([&]
    {
        const float y = render();
        if (! std::isfinite (y) || y < 0.0f || y > 1.0f)
            ++outside;
    });

    auto& record = processor.magnets[0];
    for (int settles = 0; settles < 200; ++settles)
    {
        MagnetRecords::holdPlace (processor.apvts, record, 0, processor.travelRequests, false);
        ASSERT_TRUE (audio.waitForMore (2));
    }
    audio.stop();
    EXPECT_EQ (outside, 0);

    // Stopped where it is: the last settle's place, with no knob pinned any more.
    testsupport::setPlainValue (processor, "magSpeed0", 0.0f);
    render();
    MagnetRecords::holdPlace (processor.apvts, record, 0, processor.travelRequests, true);
    const float held = testsupport::plainValue (processor, "magUpDown0");
    render();
    render();
    EXPECT_NEAR (record.y.load(), (1.0f - held) / 2.0f, 1.0e-5f);
    EXPECT_FALSE (processor.travelRequests.forMotion().pins[0].upDown.on);
}

} // namespace TravelRequestsTests
