/*
 * Pins down how MagnetRecorder stores recorded motion: per-track XML saving, loading with odd or
 * oversized input, and turning raw drag deltas into an even path. The XML cases go through a
 * "PARAMETERS" parent element with one "MotionCapture" child per track, built by hand so that
 * malformed text can be fed in. The recording cases set the recorder's public state directly, then
 * append deltas and finalize. Each test or table case starts from its own recorder, so no state
 * carries over between them.
 */
#include <gtest/gtest.h>
#include "processor/MagnetRecorder.h"

#include <string>

namespace MagnetRecorderTests
{

namespace
{

// Values are given as text, so that the loader has to parse them just as it would from a stored
// document.
juce::XmlElement capture (std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    juce::XmlElement e ("MotionCapture");
    for (auto& [k, v] : attributes)
        e.setAttribute (k, v);
    return e;
}

void load (MagnetRecorder& r, std::initializer_list<juce::XmlElement> elements)
{
    juce::XmlElement parent ("PARAMETERS");
    // The parent takes ownership of its children and deletes them, while the list's elements are
    // const temporaries, hence a heap copy of each.
    for (auto& e : elements)
        parent.addChildElement (new juce::XmlElement (e));
    r.loadFromXml (parent);
}

} // namespace

TEST (MagnetRecorder, SavesOnlyTracksWorthKeeping)
{
    MagnetRecorder r;
    juce::XmlElement parent ("PARAMETERS");
    // A recorder in its default state writes no children, which also lets the same parent be
    // reused for the second save below.
    r.saveToXml (parent);
    EXPECT_EQ (parent.getNumChildElements(), 0);

    r.tracks[2].speed = 0.3f;
    r.tracks[5].hasPath = true;
    r.tracks[5].magnet = 4;
    r.tracks[5].baseX = 0.25f;
    r.tracks[5].pathX = { 0.5f, -0.25f };
    r.tracks[5].pathY = { 0.0f, 1.0f / 3.0f };
    r.saveToXml (parent);

    ASSERT_EQ (parent.getNumChildElements(), 2);
    const auto* speedOnly = parent.getChildElement (0);
    EXPECT_EQ (speedOnly->getIntAttribute ("idx"), 2);
    // getIntAttribute gives 0 for a missing attribute, so reading -1 proves that "mag" was written
    // even for a track without a magnet.
    EXPECT_EQ (speedOnly->getIntAttribute ("mag"), -1);
    EXPECT_FLOAT_EQ ((float) speedOnly->getDoubleAttribute ("speed"), 0.3f);
    EXPECT_FALSE (speedOnly->hasAttribute ("pathX"));
    EXPECT_FALSE (speedOnly->hasAttribute ("pathY"));

    const auto* withPath = parent.getChildElement (1);
    EXPECT_EQ (withPath->getIntAttribute ("idx"), 5);
    EXPECT_EQ (withPath->getStringAttribute ("pathX"), "0.5000,-0.2500,");
    // Steps are written with four decimals and a comma after each, the last included: 1/3 becomes
    // "0.3333,".
    EXPECT_EQ (withPath->getStringAttribute ("pathY"), "0.0000,0.3333,");
}

TEST (MagnetRecorder, LoadCases)
{
    MagnetRecorder r;
    r.currentTrack = 4;
    r.tracks[7].speed = 0.9f;

    // In order: a y text shorter than its x text, an idx just above the highest track read here,
    // no idx at all, an x text without a y text, and two elements for the same track.
    load (r, { capture ({ { "idx", "1" }, { "mag", "3" }, { "baseX", "0.25" }, { "pathX", "0.1000,0.2000," }, { "pathY", "0.3000," } }),
               capture ({ { "idx", "8" }, { "speed", "0.5" } }),
               capture ({ { "speed", "0.5" } }),
               capture ({ { "idx", "2" }, { "pathX", "0.1000,0.2000," } }),
               capture ({ { "idx", "6" }, { "mag", "2" }, { "pathX", "0.5,0.5," }, { "pathY", "0.1,0.1," } }),
               capture ({ { "idx", "6" }, { "mag", "5" }, { "depth", "-0.5" }, { "pathX", "0.7," }, { "pathY", "0.2," } }) });

    EXPECT_EQ (r.currentTrack, 4); // untouched by a load
    // The old 0.9 is cleared although no element names track 7. A clamp of idx 8 down to 7 would
    // show here as 0.5.
    EXPECT_EQ (r.tracks[7].speed, 0.0f);

    const auto& t1 = r.tracks[1];
    EXPECT_EQ (t1.pathX, (std::vector<float> { 0.1f, 0.2f }));
    // "0.3000," splits into "0.3000" and an empty token, and the empty one supplies the second y
    // as 0.
    EXPECT_EQ (t1.pathY, (std::vector<float> { 0.3f, 0.0f }));
    EXPECT_TRUE (t1.hasPath);
    EXPECT_EQ (t1.magnet, 3);
    EXPECT_EQ (t1.baseX, 0.25f);

    EXPECT_FALSE (r.tracks[2].hasPath);
    EXPECT_TRUE (r.tracks[2].pathX.empty());

    const auto& t6 = r.tracks[6];
    // Elements sharing an idx append their steps to one path, while single values such as the
    // magnet come from the later element.
    EXPECT_EQ (t6.pathX, (std::vector<float> { 0.5f, 0.5f, 0.7f }));
    EXPECT_EQ (t6.magnet, 5);
    EXPECT_EQ (t6.depth, -0.5f);

    // Track 0 is among these because the element without an idx must not fall back to it.
    for (int t : { 0, 3, 4, 5 })
        EXPECT_EQ (r.tracks[t].speed, 0.0f) << t;
}

// A stored path longer than a track keeps loads its first steps, in order: empty x tokens are
// no steps and count for nothing, and the path ends with the shorter of its two texts (whose
// empty token after the final comma reads 0).
TEST (MagnetRecorder, APathPastTheCapKeepsItsFirstSteps)
{
    constexpr int cap = MagnetRecorder::maxLoadedSteps;
    constexpr int valuePeriod = 10007;
    // Small whole numbers are exact in a float, so steps can be compared with ==. Neighbouring
    // steps differ, and y is the negative of x, so a shifted step or swapped axes would show.
    auto value = [] (int k, bool y) { return (float) (y ? -(k % valuePeriod) : k % valuePeriod); };
    auto text = [&] (int tokens, bool y, bool everyOtherEmpty)
    {
        std::string joined;
        for (int k = 0; k < tokens; ++k)
            joined += (everyOtherEmpty && k % 2 == 1 ? std::string() : std::to_string ((int) value (k, y))) + ",";
        return juce::String (joined);
    };

    struct Case
    {
        const char* name;
        int tokensX, tokensY;
        bool everyOtherXEmpty;
        int kept;
    };
    // With every other x token empty, 2 * cap + 2 tokens hold cap + 1 real steps, one too many.
    // With y ending first, its cap / 2 values plus the empty token after the last comma give cap /
    // 2 + 1 steps.
    const Case cases[] = {
        { "a million steps", 1000000, 1000000, false, cap },
        { "one step past the cap", cap + 1, cap + 1, false, cap },
        { "every other x token empty", 2 * cap + 2, 2 * cap + 2, true, cap },
        { "y ends first", 1000000, cap / 2, false, cap / 2 + 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MagnetRecorder r;
        juce::XmlElement parent ("PARAMETERS");
        auto* e = parent.createNewChildElement ("MotionCapture");
        e->setAttribute ("idx", 0);
        e->setAttribute ("pathX", text (c.tokensX, false, c.everyOtherXEmpty));
        e->setAttribute ("pathY", text (c.tokensY, true, false));
        r.loadFromXml (parent);

        const auto& t = r.tracks[0];
        ASSERT_EQ (t.pathX.size(), (size_t) c.kept);
        ASSERT_EQ (t.pathY.size(), (size_t) c.kept);
        // Step j comes from token 2j when the odd x tokens are empty; y must skip the same tokens
        // to stay paired with x.
        const int stride = c.everyOtherXEmpty ? 2 : 1;
        for (int j = 0; j < c.kept; ++j)
        {
            ASSERT_EQ (t.pathX[(size_t) j], value (j * stride, false)) << j;
            ASSERT_EQ (t.pathY[(size_t) j], j * stride < c.tokensY ? value (j * stride, true) : 0.0f) << j;
        }
    }
}

TEST (MagnetRecorder, FinalizeResamplesIntoEqualSteps)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<float, float>> moves;
        size_t steps;
        float stepX, stepY;
    };
    // The step count follows the length of the drag, up to 500: 0.0012 in steps of 0.0001 gives
    // 12, while 0.1 and 0.6 both give 500, with steps of 0.0002 and 0.0012. A length of 0.0008
    // leaves no path, nor does a single movement, however long.
    const Case cases[] = {
        { "straight drag", std::vector<std::pair<float, float>> (10, { 0.01f, 0.0f }), 500, 0.0002f, 0.0f },
        { "corner", { { 0.3f, 0.0f }, { 0.0f, 0.3f } }, 500, 0.0012f, 0.0f },
        { "tiny drag keeps the smallest step", { { 0.0006f, 0.0f }, { 0.0006f, 0.0f } }, 12, 0.0001f, 0.0f },
        { "too short", { { 0.0004f, 0.0f }, { 0.0004f, 0.0f } }, 0, 0.0f, 0.0f },
        { "one movement", { { 0.5f, 0.0f } }, 0, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MagnetRecorder r;
        r.currentTrack = 3;
        r.currentMagnet = 1;
        r.tracks[3].recording = true;
        for (auto [dx, dy] : c.moves)
            r.appendDelta (dx, dy);
        r.finalizeRecording (3);

        const auto& t = r.tracks[3];
        // The recording state is reset even when the drag was too short to leave a path.
        EXPECT_FALSE (t.recording);
        EXPECT_EQ (r.currentTrack, -1);
        EXPECT_EQ (r.currentMagnet, -1);
        ASSERT_EQ (t.pathX.size(), c.steps);
        EXPECT_EQ (t.hasPath, c.steps > 1);
        // front() on an empty vector is undefined, so cases without a path stop here.
        if (c.steps == 0)
            continue;
        EXPECT_NEAR (t.pathX.front(), c.stepX, 1e-6f);
        EXPECT_NEAR (t.pathY.front(), c.stepY, 1e-6f);
        double sumX = 0, sumY = 0;
        for (size_t i = 0; i < t.pathX.size(); ++i)
        {
            sumX += t.pathX[i];
            sumY += t.pathY[i];
        }
        double endX = 0, endY = 0;
        for (auto [dx, dy] : c.moves)
        {
            endX += dx;
            endY += dy;
        }
        // Resampling may cut the corner slightly, but the steps must still add up to the drag's
        // full displacement.
        EXPECT_NEAR (sumX, endX, 2e-4);
        EXPECT_NEAR (sumY, endY, 2e-4);
    }

    MagnetRecorder idle;
    idle.appendDelta (0.1f, 0.1f); // no recording track
    idle.finalizeRecording (8);
    EXPECT_TRUE (idle.tracks[0].pathX.empty());
}

} // namespace MagnetRecorderTests
