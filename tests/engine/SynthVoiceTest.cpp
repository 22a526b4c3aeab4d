#include "engine/MagnetEngine.h"
#include "engine/VoiceFixture.h"

namespace SynthVoiceTests
{

namespace
{
constexpr size_t settled = 9600;       // 0.2 s: attack and decay are over
constexpr size_t window = 48000;       // 1 s of sustain
constexpr float cosQuarterPi = 0.70710678f;
constexpr float levelTolerance = 0.01f;
constexpr float silent = 1.0e-3f;
} // namespace

TEST (SynthVoice, SineNoteSoundsAtItsPitchOnBothSidesAndEndsAfterTheRelease)
{
    VoiceFixture f;
    f.noteOn (60);
    const auto held = f.render ((int) (settled + window));

    EXPECT_EQ (f.activeVoices(), std::vector<int> { 1 });
    EXPECT_EQ (held.left, held.right);
    EXPECT_NEAR (VoiceFixture::zeroCrossingHz (held.left, settled, window), 261.63f, 1.0f);
    EXPECT_NEAR (VoiceFixture::peak (held.left, settled, window), VoiceFixture::sustainLevel, levelTolerance);

    // Release 0.3 s (14400 samples), then the 220-sample fade; the voice is free after that.
    f.noteOff (60);
    const auto released = f.render (20480);
    EXPECT_GT (VoiceFixture::peak (released.left, 9600, 480), 0.1f);
    EXPECT_EQ (VoiceFixture::peak (released.left, 14400 + 220, released.size() - 14620), 0.0f);
    EXPECT_EQ (VoiceFixture::peak (released.right, 14400 + 220, released.size() - 14620), 0.0f);
    EXPECT_TRUE (f.activeVoices().empty());
    EXPECT_EQ (f.processor->recentVoiceCount, 0);
}

TEST (SynthVoice, UnisonVoicesSpreadInPitchAndAcrossTheStereoImage)
{
    const float c = VoiceFixture::sustainLevel * cosQuarterPi;
    const float full = VoiceFixture::sustainLevel;

    struct Partial { float semitones, left, right; };
    struct Case { int count; float detune, spread; std::vector<Partial> partials; };
    const Case cases[] = {
        { 3, 0.5f, 0.0f, { { -1.0f, c, c }, { 0.0f, c, c }, { 1.0f, c, c } } },
        { 3, 0.5f, 1.0f, { { -1.0f, full, 0.0f }, { 0.0f, c, c }, { 1.0f, 0.0f, full } } },
        { 2, 0.0f, 0.0f, { { 0.0f, 2.0f * c, 2.0f * c } } },
        { 2, 0.25f, 1.0f, { { -0.5f, full, 0.0f }, { 0.5f, 0.0f, full } } },
    };

    for (const auto& tc : cases)
    {
        VoiceFixture f;
        f.synth().unisonCount = tc.count;
        f.synth().unisonDetune = tc.detune;
        f.synth().unisonSpread = tc.spread;
        f.noteOn (60);
        const auto out = f.render ((int) (settled + window));

        for (const auto& p : tc.partials)
        {
            const float hz = VoiceFixture::semitones (VoiceFixture::middleC, p.semitones);
            EXPECT_NEAR (VoiceFixture::partial (out.left, hz, settled, window), p.left, levelTolerance)
                << tc.count << " voices, spread " << tc.spread << ", " << p.semitones << " st left";
            EXPECT_NEAR (VoiceFixture::partial (out.right, hz, settled, window), p.right, levelTolerance)
                << tc.count << " voices, spread " << tc.spread << ", " << p.semitones << " st right";
        }
    }
}

TEST (SynthVoice, LayerVoicesPlayAtTheirPitchSideAndLevel)
{
    constexpr int note = 72;
    const float base = 523.2511f;
    const float full = VoiceFixture::sustainLevel;
    const float half = 0.5f * full;
    // With layers a note has several voices, so the base voice takes the centre of the unison pan law.
    const float centre = full * cosQuarterPi;

    struct Partial { float semitones, left, right; };
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> params;
        std::vector<Partial> partials;
    };
    const Case cases[] = {
        // Each pair voice (+-0.25 st) reads its cycle with two heads 25 cents either side; only the
        // head on its own side is heard, so the pair sounds half a semitone either side of the note.
        { "pan pair", { { "pan12Detune", 1.0f } },
          { { 0.0f, centre, centre }, { 0.5f, half, 0.0f }, { -0.5f, 0.0f, half }, { 0.25f, 0.0f, 0.0f } } },
        { "+1 octave and pair", { { "panSplit", 0.5f }, { "splitDetune", 1.0f } },
          { { 0.0f, centre, centre }, { 12.0f, half, half }, { 12.25f, half, 0.0f }, { 11.75f, 0.0f, half } } },
        { "+2 octave and pair", { { "oct2Up", 0.5f }, { "oct2Detune", -1.0f } },
          { { 24.0f, half, half }, { 23.75f, half, 0.0f }, { 24.25f, 0.0f, half } } },
        { "-1 octave", { { "subMix", 0.5f } },
          { { 0.0f, centre, centre }, { -12.0f, half, half } } },
        // Three times the base voice's block: sin(2wt) sin(wt) puts 0.384 at w and 3w, nothing at 2w.
        { "ring modulation", { { "panSplit", -0.4f } },
          { { 19.02f, 0.384f, 0.384f }, { 12.0f, 0.0f, 0.0f } } },
    };

    for (const auto& tc : cases)
    {
        VoiceFixture f;
        for (const auto& [id, value] : tc.params)
            f.setParam (id, value);
        f.noteOn (note);
        const auto out = f.render ((int) (settled + window));

        for (const auto& p : tc.partials)
        {
            // 19.02 semitones is three times the note's frequency.
            const float hz = p.semitones == 19.02f ? 3.0f * base : VoiceFixture::semitones (base, p.semitones);
            EXPECT_NEAR (VoiceFixture::partial (out.left, hz, settled, window), p.left, levelTolerance)
                << tc.name << ", " << p.semitones << " st left";
            EXPECT_NEAR (VoiceFixture::partial (out.right, hz, settled, window), p.right, levelTolerance)
                << tc.name << ", " << p.semitones << " st right";
        }
    }
}

// Long host blocks render in sub-blocks of 512 at their place in the block; the pan split reads
// the oscillator's phase at every position of the host block.
TEST (SynthVoice, LongHostBlocksRenderAsShortOnes)
{
    auto renderWith = [] (int hostBlock)
    {
        VoiceFixture f (hostBlock);
        f.setParam ("pan12", 0.6f);
        f.synth().unisonCount = 3;
        f.synth().unisonDetune = 0.3f;
        f.synth().unisonSpread = 0.5f;
        f.noteOn (60);
        auto out = f.render (4 * 1300 * 2);
        out.left.resize (4 * 1300 * 2);
        out.right.resize (4 * 1300 * 2);
        return out;
    };

    const auto reference = renderWith (256);
    for (int hostBlock : { 1024, 1300, 2048 })
    {
        const auto out = renderWith (hostBlock);
        float worst = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max ({ worst, std::abs (out.left[i] - reference.left[i]),
                                std::abs (out.right[i] - reference.right[i]) });
        EXPECT_LT (worst, 1.0e-5f) << hostBlock;
        EXPECT_GT (VoiceFixture::peak (out.left, 0, out.size()), 0.3f) << hostBlock;
    }
}

TEST (SynthVoice, PanSplitPansEachPhaseOfTheCycleOnce)
{
    // At pan12 = 1 a weight w follows the phase (0.5 at 0, 1 at a quarter, 0 at three quarters).
    // The magnet engine pans by it (left cos(w pi/2), right sin(w pi/2)); where the engine leaves
    // the pan to the voice (the base voice in the 1/2 mode), the left keeps w and the right 1 - w.
    auto weight = [] (float q) { return q < 0.25f ? 0.5f + 2.0f * q : q < 0.75f ? 1.0f - 2.0f * (q - 0.25f) : 2.0f * (q - 0.75f); };
    for (bool octaveMode : { false, true })
    {
        VoiceFixture f;
        f.processor->flags.octaveMode12 = octaveMode;
        f.setParam ("pan12", 1.0f);
        f.setParam ("filterDryWet", 0.0f);   // compared with the dry sine sample by sample
        f.noteOn (60);
        const auto out = f.render ((int) (settled + window));

        // The buffer holds each sample's phase before the oscillator advances to it.
        const float increment = VoiceFixture::middleC / (float) VoiceFixture::rate;
        const auto& phases = f.voice (1).phaseBuffer;
        for (int i = 0; i < VoiceFixture::block; ++i)
        {
            const float q = phases[(size_t) i];
            const float next = q + increment < 1.0f ? q + increment : q + increment - 1.0f;
            const float dry = VoiceFixture::sustainLevel * std::sin (2.0f * juce::MathConstants<float>::pi * next);
            const float w = weight (octaveMode ? q : next);
            const float gainLeft = octaveMode ? w : std::cos (w * juce::MathConstants<float>::halfPi);
            const float gainRight = octaveMode ? 1.0f - w : std::sin (w * juce::MathConstants<float>::halfPi);
            const size_t n = out.size() - VoiceFixture::block + (size_t) i;
            ASSERT_NEAR (out.left[n], gainLeft * dry, 2.0e-3f) << octaveMode << " " << i;
            ASSERT_NEAR (out.right[n], gainRight * dry, 2.0e-3f) << octaveMode << " " << i;
        }
    }
}

// A mono note that glides starts from the pitch the line sounded last.
TEST (SynthVoice, GlideMovesTowardsTheNewPitchOncePerSample)
{
    VoiceFixture f;
    auto& v = f.voice (1);
    f.synth().monophonic = true;
    f.synth().setMonoGlideTime (0.5f);
    f.noteOn (57);
    f.render (VoiceFixture::block);
    f.synth().allNotesOff (0, false);

    f.pendingMoves.add ({ MonoMove::Kind::noteStart, 0, 0, true, 440.0f });
    f.noteOn (69);
    f.render (VoiceFixture::block);

    ASSERT_TRUE (v.isVoiceActive());
    // 1 - exp (-1 / 44200) of the way left per sample at 44.1 kHz; as many seconds at this rate.
    const double c = 1.0 - std::exp (-1.0 / (44200.0 * VoiceFixture::rate / 44100.0));
    const double expected = 440.0 - 220.0 * std::pow (1.0 - c, VoiceFixture::block);
    EXPECT_NEAR (v.currentHz, expected, 0.01);
    EXPECT_FLOAT_EQ (v.targetHz, 440.0f);
}

// A gliding voice renders in short pieces; a negative octave layer still rings with the base
// voice's samples of its own place. The glide here moves the pitch by less than 0.02 Hz, so the
// note sounds as it does in whole sub-blocks.
TEST (SynthVoice, AGlideRendersAsWholeSubBlocks)
{
    struct Case { const char* name; float panSplit; };
    const Case cases[] = { { "no layer", 0.0f }, { "ring modulation", -0.4f } };
    constexpr float offHz = 0.02f;
    constexpr int length = 4 * VoiceFixture::block;
    constexpr float alike = 0.05f;   // of the peak: the glide's pitch drifts the phase a little
    for (const auto& c : cases)
    {
        auto renderWith = [&c] (bool gliding)
        {
            VoiceFixture f;
            f.setParam ("panSplit", c.panSplit);
            f.noteOn (60);
            f.render (VoiceFixture::block);
            for (int i : f.activeVoices())
            {
                auto& v = f.voice (i);
                v.glideOn = gliding;
                v.glideTime = 1.0f;
                v.currentHz = v.targetHz + offHz;
            }
            return f.render (length);
        };
        const auto whole = renderWith (false);
        const auto pieces = renderWith (true);
        const float peak = VoiceFixture::peak (whole.left, 0, whole.size());
        float worst = 0.0f;
        for (size_t i = 0; i < whole.size(); ++i)
            worst = std::max ({ worst, std::abs (pieces.left[i] - whole.left[i]), std::abs (pieces.right[i] - whole.right[i]) });
        EXPECT_GT (peak, 0.1f) << c.name;
        EXPECT_LT (worst, alike * peak) << c.name;
    }
}

TEST (SynthVoice, HardStopFreesAReleasingVoiceAtOnce)
{
    VoiceFixture f;
    f.noteOn (60);
    f.render (VoiceFixture::block);
    auto& v = f.voice (1);

    v.stopNote (0.0f, true);
    EXPECT_TRUE (v.isVoiceActive());
    EXPECT_EQ (v.envCompute->env1.getState(), Envelope::release);
    EXPECT_EQ (f.processor->recentVoiceCount, 1);

    v.stopNote (0.0f, false);
    EXPECT_FALSE (v.isVoiceActive());
    EXPECT_EQ (f.processor->recentVoiceCount, 0);
    EXPECT_EQ (v.currentLevel(), 0.0f);
}

TEST (SynthVoice, StagesSitAtTheirChainIndices)
{
    VoiceFixture f;
    auto& v = f.voice (5);
    const std::pair<int, juce::String> stages[] = {
        { 0, "EnvCompute" }, { 1, "Buffer Osc" }, { 3, "Sub Osc" }, { 4, "Extra Osc" }, { 8, "Extra Osc" },
        { 11, "Envelope" }
    };
    ASSERT_EQ (v.chain.getNumNodes(), SynthVoice::numStages);
    for (const auto& [index, name] : stages)
        EXPECT_EQ (v.chain.getNode (index)->getName(), name) << index;
    EXPECT_EQ (v.chain.getNode (SynthVoice::envComputeStage), static_cast<SignalNode*> (v.envCompute));
    EXPECT_EQ (v.chain.getNode (SynthVoice::oscillatorStage), static_cast<SignalNode*> (v.oscNode));
    EXPECT_EQ (v.chain.getNode (SynthVoice::magnetEngineStage), static_cast<SignalNode*> (v.magnetEngine));
    EXPECT_EQ (v.chain.getNode (SynthVoice::subOscStage), static_cast<SignalNode*> (v.subOsc));
    EXPECT_EQ (v.chain.getNode (SynthVoice::filterStage), static_cast<SignalNode*> (v.filter));
    EXPECT_EQ (v.chain.getNode (SynthVoice::ampEnvelopeStage), static_cast<SignalNode*> (v.ampEnvelope));
    for (int e = 0; e < SynthVoice::numExtraOscs; ++e)
        EXPECT_EQ (v.chain.getNode (SynthVoice::firstExtraOscStage + e), static_cast<SignalNode*> (v.extraOsc[(size_t) e]));
}

TEST (SynthVoice, ExtraOscillatorsPlayTheVoicesMagnetCycle)
{
    VoiceFixture f;
    f.noteOn (60);
    f.render (VoiceFixture::block * 2);

    SynthVoice* v = nullptr;
    for (int i = 0; i < f.synth().getNumVoices() && v == nullptr; ++i)
        if (f.voice (i).isVoiceActive())
            v = &f.voice (i);
    ASSERT_NE (v, nullptr);
    for (auto* extra : v->extraOsc)
    {
        extra->shape = ExtraOscNode::shapeMagnetCycle;
        extra->level = 0.0f;
        std::vector<float> out (256, 0.0f);
        EXPECT_GT (extra->generate (out.data(), (int) out.size()), 0.0f);
        EXPECT_GT (*std::max_element (out.begin(), out.end()), 0.1f);
    }
}

TEST (SynthVoice, DisplayVoiceNeverPlaysAndAddsNothing)
{
    VoiceFixture f;
    auto& display = f.voice (0);
    EXPECT_TRUE (display.isDisplayVoice());
    EXPECT_FALSE (display.canPlaySound (f.synth().getSound (0).get()));
    EXPECT_TRUE (f.voice (1).canPlaySound (f.synth().getSound (0).get()));
    EXPECT_FALSE (f.voice (1).canPlaySound (nullptr));

    juce::AudioBuffer<float> buffer (2, VoiceFixture::block);
    buffer.clear();
    display.renderNextBlock (buffer, 0, VoiceFixture::block);
    EXPECT_EQ (buffer.getMagnitude (0, VoiceFixture::block), 0.0f);
}

// The diagnostic capture belongs to one instance: a voice of one plug-in fills
// its own instance's buffer and never another's, which another audio thread owns.
TEST (SynthVoice, TheAudioCaptureIsPerInstance)
{
    VoiceFixture played, silent;
    played.noteOn (60);
    played.render (2048);

    auto& mine = played.synth();
    EXPECT_TRUE (mine.audioCapReady.load());
    EXPECT_EQ (mine.audioCapLen, VoiceFixture::block);
    EXPECT_GT (*std::max_element (mine.audioCapBuf.begin(), mine.audioCapBuf.begin() + mine.audioCapLen), 0.01f);

    auto& other = silent.synth();
    silent.render (2048);
    EXPECT_FALSE (other.audioCapReady.load());
    EXPECT_EQ (other.audioCapLen, 0);
}

} // namespace SynthVoiceTests
