#include <gtest/gtest.h>
#include "processor/MonoMode.h"

namespace MonoModeTests
{

namespace
{

constexpr int c4 = 60, e4 = 64;

struct Event { bool on; int note; int position; };

std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<Event> out;
    for (const auto m : midi)
    {
        const auto msg = m.getMessage();
        if (msg.isNoteOnOrOff())
            out.push_back ({ msg.isNoteOn(), msg.getNoteNumber(), m.samplePosition });
    }
    return out;
}

class Mono : public ::testing::Test
{
protected:
    void SetUp() override { mono.prepare (4096); }

    std::vector<Event> run (std::initializer_list<Event> events)
    {
        juce::MidiBuffer midi;
        for (auto e : events)
            midi.addEvent (e.on ? juce::MidiMessage::noteOn (1, e.note, (juce::uint8) 100)
                                : juce::MidiMessage::noteOff (1, e.note),
                           e.position);
        mono.process (midi, settings, glide);
        return eventsOf (midi);
    }

    MonoMode mono;
    MonoMode::Settings settings;
    MonoGlideState glide;
};

bool operator== (const Event& a, const Event& b) { return a.on == b.on && a.note == b.note && a.position == b.position; }

} // namespace

TEST_F (Mono, LegatoGlidesInsteadOfRetriggering)
{
    settings.retrigger = false;
    settings.glide = 0.3f;

    EXPECT_EQ (run ({ { true, c4, 0 } }), (std::vector<Event> { { true, c4, 0 } }));
    EXPECT_FALSE (glide.glideOn);

    EXPECT_TRUE (run ({ { true, e4, 10 } }).empty());
    EXPECT_TRUE (glide.glideOn);
    EXPECT_FLOAT_EQ (glide.glideTime, 0.3f);
    EXPECT_NEAR (glide.targetHz, 329.63f, 0.01f);

    // Releasing the newest note glides back to the one still held, silently.
    EXPECT_TRUE (run ({ { false, e4, 5 } }).empty());
    EXPECT_NEAR (glide.targetHz, 261.63f, 0.01f);

    EXPECT_EQ (run ({ { false, c4, 7 } }), (std::vector<Event> { { false, c4, 7 } }));
    EXPECT_EQ (mono.heldCount(), 0);
}

TEST_F (Mono, RetriggerStopsTheSoundingNoteAtTheSamePosition)
{
    settings.retrigger = true;
    run ({ { true, c4, 0 } });
    EXPECT_EQ (run ({ { true, e4, 33 } }), (std::vector<Event> { { false, c4, 33 }, { true, e4, 33 } }));
    EXPECT_TRUE (glide.glideOn);   // a second held note glides even without glide mode
    EXPECT_FALSE (glide.legato);
}

TEST_F (Mono, RepeatedNoteMovesToTheEndAndReleaseEmptiesTheList)
{
    settings.retrigger = false;
    run ({ { true, c4, 0 }, { true, e4, 1 }, { true, c4, 2 } });
    ASSERT_EQ (mono.heldCount(), 2);
    EXPECT_EQ (mono.heldNote (0), e4);
    EXPECT_EQ (mono.heldNote (1), c4);

    EXPECT_TRUE (mono.release());
    EXPECT_EQ (mono.heldCount(), 0);
    EXPECT_FALSE (mono.release());
}

} // namespace MonoModeTests
