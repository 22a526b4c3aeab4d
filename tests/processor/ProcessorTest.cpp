/*
 * Drives a real ZelnProcessor through the calls a host makes and checks what it reports, what it
 * outputs and which public flags and bindings it leaves behind. Every test builds its own
 * processor on the stack, so nothing carries over from one test to the next. The tests follow the
 * host's order: construct, set rate and block size, prepare, process blocks, then save or restore
 * state, with a few calls made deliberately out of order. The editor test adds a second object
 * that shares the processor's flags and has to be destroyed before it.
 */
#include <gtest/gtest.h>
#include "TempHome.h"
#include "editor/PluginEditor.h"
#include "engine/MagnetEngine.h"
#include "processor/PluginProcessor.h"

namespace ProcessorTests
{

namespace
{

class Processor : public ::testing::Test
{
protected:
    // As a fixture member it is built before the test body runs and destroyed after it, so it
    // outlives every processor declared in a body.
    TempHome home;
};

// True when every sample lies within 1e-6 of zero; a buffer without channels or samples also
// passes.
bool allFiniteAndSilent (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float v = buffer.getSample (ch, i);
            // The finite check is needed on its own: a NaN compares false against the threshold
            // and would otherwise count as silence.
            if (! std::isfinite (v) || std::abs (v) > 1e-6f)
                return false;
        }
    return true;
}

} // namespace

TEST_F (Processor, IdentityTowardsTheHost)
{
    ZelnProcessor p;
    EXPECT_EQ (p.getName(), "ZELN");
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);   // no delay or reverb in the rack yet
    EXPECT_TRUE (p.hasEditor());

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Index 5 is out of range for a single program, so the selection has to stay at 0.
    p.setCurrentProgram (5);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
}

TEST_F (Processor, DefaultsAfterConstruction)
{
    ZelnProcessor p;
    EXPECT_TRUE (p.magnets[0].exists == false); // the block loop copies "mag0_exists" later
    EXPECT_EQ (p.apvts.getRawParameterValue ("mag0_exists")->load(), 1.0f);
    EXPECT_EQ (p.voiceLimit.load(), 64);
    EXPECT_TRUE (p.displayFrameRequest.load());
    EXPECT_FALSE (p.editorOpen.load());
    EXPECT_EQ (p.heldMagnet.load(), -1);
    // The cast applies to the 8, so the product 3072000 is computed in size_t.
    EXPECT_EQ (p.looperX.size(), (size_t) 8 * 384000);
    EXPECT_EQ (p.magMacros[0].macroParamId, juce::String ("magMacroForce"));
    EXPECT_EQ (p.magMacros[13].magnetParamBase, juce::String ("magFx"));
    EXPECT_TRUE (p.magMacros[5].dormant.load());
    // Compares addresses: the pointer table has to refer to this processor's own array.
    EXPECT_EQ (p.waveFollowerPtrs[3], &p.waveFollowers[3]);
    EXPECT_EQ (p.waveFollowers[0].rampStep, 90);
}

TEST_F (Processor, PrepareBindsEverythingAndCanRepeat)
{
    ZelnProcessor p;
    // The same instance is prepared three times, so bindings from one pass must still hold after
    // the next.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.numVoices, 64);
        EXPECT_NE (p.voices[0], nullptr);
        EXPECT_TRUE (p.voices[0]->isDisplayVoice());
        EXPECT_DOUBLE_EQ (p.synth.getSampleRate(), rate);

        for (auto* sw : p.switchParams)
            EXPECT_NE (sw, nullptr);
        for (auto& perMagnet : p.magnetSwitchParams)
            for (auto* sw : perMagnet)
                EXPECT_NE (sw, nullptr);

        for (auto& macro : p.magMacros)
        {
            EXPECT_TRUE (macro.bound);
            EXPECT_NE (macro.macroParam, nullptr);
            for (auto& binding : macro.magnetBindings)
                EXPECT_NE (binding.raw, nullptr);
        }
    }

    // The delay macro keeps its parameters' own range.
    EXPECT_FLOAT_EQ (p.magMacros[11].magnetBindings[4].range.start, -0.25f);
    EXPECT_FLOAT_EQ (p.magMacros[11].magnetBindings[4].range.end, 0.25f);
}

// The CPU meter's switches are the processor's own: aimed while no block runs, kept
// across another preparation, and the LFOs time their parts only while switched on.
TEST_F (Processor, PreparationAimsTheProfilingSwitches)
{
    ZelnProcessor p;
    for (double rate : { 44100.0, 48000.0 })
    {
        // A direct prepareToPlay call does not update the base class's stored rate and block size;
        // a host wrapper does that first.
        p.setRateAndBufferSizeDetails (rate, 512);
        p.prepareToPlay (rate, 512);
        for (int i = 0; i < p.numVoices; ++i)
        {
            EXPECT_EQ (p.voices[(size_t) i]->profiling, &p.cpuMeter.profVoice) << i;
            EXPECT_EQ (p.voices[(size_t) i]->magnetEngine->getBindings().profileSwitch, &p.cpuMeter.profMagnet) << i;
        }
    }

    auto partsSum = [&p]
    {
        float sum = 0.0f;
        for (int part = 0; part < Lfo::numProfileSections; ++part)
            sum += p.globalLfos[0].getProfileMicros (part);
        return sum;
    };
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    p.apvts.getParameter ("lfo1Depth")->setValueNotifyingHost (1.0f);      // a silent LFO skips its work
    // The general switch alone must leave the LFO part times at zero; they may grow only once
    // profLfoInt is on as well.
    p.cpuMeter.profilingEnabled = true;
    p.processBlock (buffer, midi);
    EXPECT_EQ (partsSum(), 0.0f);
    p.cpuMeter.profLfoInt = true;
    for (int block = 0; block < 4; ++block)
        p.processBlock (buffer, midi);
    EXPECT_GT (partsSum(), 0.0f);
}

TEST_F (Processor, RendersSilenceBeforeTheEngineHasNotes)
{
    ZelnProcessor p;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // A host may call processBlock before prepareToPlay; nothing may break.
    buffer.setSample (0, 0, 1.0f);
    // The 1.0 planted above can only disappear if the call itself writes the buffer, which a call
    // that does nothing would not do.
    p.processBlock (buffer, midi);
    EXPECT_TRUE (allFiniteAndSilent (buffer));

    p.prepareToPlay (48000.0, 512);
    // 100 blocks of 512 samples are 51200 samples, a little over one second at 48 kHz.
    for (int block = 0; block < 100; ++block)
    {
        // Without this, a note left in the buffer would be sent again with each later block.
        midi.clear();
        if (block == 3)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
        p.processBlock (buffer, midi);
        // Stops at the first bad block rather than repeating the failure for all that follow.
        ASSERT_TRUE (allFiniteAndSilent (buffer)) << "block " << block;
        EXPECT_TRUE (midi.isEmpty());
    }
}

TEST_F (Processor, StateRoundTripIntoAFreshInstance)
{
    juce::MemoryBlock first;
    std::vector<float> values;
    {
        ZelnProcessor a;
        // The fixed seed gives the same parameter values on every run, so a failure can be
        // reproduced.
        juce::Random rng (1234);
        for (auto* param : a.getParameters())
            param->setValueNotifyingHost (rng.nextFloat());
        // Absent magnets are saved with default shaping; keep all eight present.
        for (int m = 0; m < 8; ++m)
            a.apvts.getParameter ("mag" + juce::String (m) + "_exists")->setValueNotifyingHost (1.0f);

        // As in a host, the changes reach the engine with the next block.
        a.setRateAndBufferSizeDetails (48000.0, 512);
        a.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        a.processBlock (buffer, midi);
        a.getStateInformation (first);
        // Read after the block and the save, in getParameters order; the comparison below pairs
        // entries by index.
        for (auto* param : a.getParameters())
            values.push_back (param->getValue());
    }

    ZelnProcessor b;
    b.setStateInformation (first.getData(), (int) first.getSize());
    EXPECT_TRUE (b.restorePending.load());

    auto params = b.getParameters();
    // Has to be fatal, because the loop indexes values by parameter position.
    ASSERT_EQ ((size_t) params.size(), values.size());
    for (int i = 0; i < params.size(); ++i)
    {
        // Positions and directions are saved from the magnet records, which the engine moves.
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (params[i])->paramID;
        // For example, mag3_posX is skipped while mag3_exists is still compared.
        if (id.startsWith ("mag") && (id.endsWith ("_posX") || id.endsWith ("_posY") || id.endsWith ("_dirX") || id.endsWith ("_dirY")))
            continue;
        EXPECT_NEAR (params[i]->getValue(), values[(size_t) i], 1e-6f) << params[i]->getName (64);
    }

    juce::MemoryBlock second;
    b.getStateInformation (second);
    // Byte equality is stricter than the loop above and also covers saved positions and directions
    // that it skipped.
    EXPECT_EQ (first, second);
}

TEST_F (Processor, ForeignOrCorruptStateChangesNothing)
{
    ZelnProcessor p;
    p.apvts.getParameter ("pitch")->setValueNotifyingHost (0.75f);

    juce::MemoryBlock foreign;
    juce::XmlElement other ("SOMETHING_ELSE");
    other.createNewChildElement ("PARAM")->setAttribute ("id", "pitch");
    // This blob is validly wrapped XML with a familiar child, so only its root tag marks it as
    // foreign; the garbage below is not even that.
    juce::AudioProcessor::copyXmlToBinary (other, foreign);

    const juce::MemoryBlock garbage ("\x01\x02garbage", 9);

    for (const juce::MemoryBlock* block : std::initializer_list<const juce::MemoryBlock*> { &foreign, &garbage })
    {
        // Reset for each blob, so a flag raised by one cannot be blamed on the other.
        p.restorePending.store (false);
        p.setStateInformation (block->getData(), (int) block->getSize());
        EXPECT_FLOAT_EQ (p.apvts.getParameter ("pitch")->getValue(), 0.75f);
        EXPECT_FALSE (p.restorePending.load());
    }
    p.setStateInformation (nullptr, 0);
    EXPECT_FLOAT_EQ (p.apvts.getParameter ("pitch")->getValue(), 0.75f);
}

TEST_F (Processor, EditorSetsAndClearsItsFlags)
{
    ZelnProcessor p;
    // Switched on beforehand so that its clearing on close can be seen.
    p.scopeOn = true;
    {
        // Owned by the inner scope: the closing brace destroys the editor while the processor is
        // still alive, and the checks after it see the result.
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        // The static_cast further down relies on this type check, so it is fatal.
        ASSERT_NE (dynamic_cast<ZelnEditor*> (editor.get()), nullptr);
        EXPECT_TRUE (p.editorOpen.load());
        EXPECT_TRUE (p.restorePending.load());
        EXPECT_TRUE (p.fullDisplayMode.load());
        EXPECT_EQ (editor->getWidth(), 800);
        EXPECT_EQ (editor->getHeight(), 700);

        auto* constrainer = editor->getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        EXPECT_EQ (constrainer->getMinimumWidth(), 400);
        EXPECT_EQ (constrainer->getMinimumHeight(), 300);
        EXPECT_EQ (constrainer->getMaximumWidth(), 4000);
        EXPECT_EQ (constrainer->getMaximumHeight(), 3000);

        // Without a window the editor is not showing: its tick leaves a pending restore for later.
        p.restoringState = true;
        // Called directly, so the test does not depend on a running message loop.
        static_cast<ZelnEditor*> (editor.get())->timerCallback();
        EXPECT_TRUE (p.restorePending.load());
        EXPECT_TRUE (p.restoringState);
    }
    EXPECT_FALSE (p.editorOpen.load());
    EXPECT_FALSE (p.scopeOn.load());

    // A second editor over the same processor's life works the same way.
    std::unique_ptr<juce::AudioProcessorEditor> again (p.createEditor());
    // Declared after the processor, this editor is destroyed first when the test ends.
    EXPECT_TRUE (p.editorOpen.load());
}

} // namespace ProcessorTests
