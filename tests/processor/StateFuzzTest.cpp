/*
 * Feeds damaged, forged and randomly mutated state chunks to setStateInformation and checks that
 * the processor can still be used. One test walks a table of hand-made chunks, with a new instance
 * for each, and renders audio afterwards. The other edits the text of a real saved state and
 * restores the results one after another into a single instance, so that damage left by one run
 * would meet the next. Both pass through expectUsable, which looks for restored values out of
 * range and then saves the state again.
 */
#include <gtest/gtest.h>
#include "TempHome.h"
#include "processor/PluginProcessor.h"
#include "support/Mutations.h"
#include "support/RestoredRanges.h"
#include "support/StateChunks.h"

#include <chrono>
#include <cmath>
#include <random>

namespace StateFuzzTests
{

namespace
{

class StateFuzz : public ::testing::Test
{
protected:
    TempHome home;

    // Packs XML text as JUCE does for a plug-in state. The text must be well formed, as the parse
    // result is dereferenced at once; malformed text is packed by hand with its own header
    // instead.
    static juce::MemoryBlock wrap (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
        return block;
    }

    // The instance still restores, saves and renders finite silence-or-sound after abuse.
    static void expectUsable (ZelnProcessor& p)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so a caller that
        // must stop has to check for the fatal failure itself.
        const auto outOfRange = testsupport::restoredValuesOutOfRange (p);
        ASSERT_TRUE (outOfRange.isEmpty()) << outOfRange.joinIntoString ("; ");

        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        ASSERT_GT (saved.getSize(), 0u);
    }
};

} // namespace

TEST_F (StateFuzz, HostileChunksLeaveTheInstanceUsable)
{
    ZelnProcessor reference;
    // Gives the valid chunk a modulation mapping besides its parameters, before it is cut up in
    // the table.
    reference.router.addMapping (3, 40, 0.5f);
    juce::MemoryBlock good;
    reference.getStateInformation (good);

    juce::String junk;
    {
        // std::string: juce::String appends rescan the whole text each time.
        std::string attributes;
        // The loop stops at the first length of 10 MB or more, so the spare megabyte lets the last
        // attribute fit without the string growing again.
        attributes.reserve (11 * 1024 * 1024);
        const std::string filler (40, 'x');
        // The running number keeps attribute names distinct. The first one adds 49 characters: 6
        // for the name with its space, 2 for the equals sign and quote, 40 of filler and the
        // closing quote.
        for (int i = 0; attributes.size() < 10 * 1024 * 1024; ++i)
            attributes += " junk" + std::to_string (i) + "=\"" + filler + "\"";
        junk = "<PARAMETERS" + juce::String (attributes) + "/>";
    }

    const struct Case
    {
        const char* name;
        juce::MemoryBlock chunk;
        // Whether the chunk is accepted. It is compared with restorePending right after the call,
        // and a refused chunk must also leave the gain alone.
        bool restores;
    } cases[] = {
        { "truncated binary", juce::MemoryBlock (good.getData(), good.getSize() / 2), false },
        { "header only", juce::MemoryBlock (good.getData(), 8), false },
        { "wrong root", wrap ("<OTHER><PARAM id=\"gain\" value=\"0.1\"/></OTHER>"), false },
        { "deep nesting", [] {
              juce::MemoryBlock b;
              const auto text = "<PARAMETERS>" + juce::String::repeatedString ("<a>", 200000) + "</PARAMETERS>";
              // The magic number JUCE expects, then the text's length with its terminator: 12 +
              // 600,000 + 13 + 1 = 600,026 bytes. The header is built by hand because the unclosed
              // elements could not go through wrap.
              const auto header = std::array<uint32_t, 2> { 0x21324356u, (uint32_t) text.getNumBytesAsUTF8() + 1 };
              b.append (header.data(), 8);
              b.append (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
              return b;
          }(), false },
        { "absurd looper head", wrap ("<PARAMETERS looperSamplesRecorded=\"10\" looperWriteHead=\"10000000\" "
                                      "looperFrozenWriteHead=\"-2147483648\"/>"), true },
        { "source 999", wrap ("<PARAMETERS posMod1_0_active=\"1\" posMod1_0_src=\"999\" mod_3_0_src=\"999\"/>"), true },
        { "NaN values", wrap ("<PARAMETERS looperStripZoom=\"nan\" mod_3_0_src=\"2\" mod_3_0_amt=\"nan\" "
                              "posMod0_0_active=\"1\" posMod0_0_src=\"2\" posMod0_0_startX=\"inf\" freezePpq=\"nan\">"
                              "<PARAM id=\"gain\" value=\"nan\"/><PARAM id=\"pitch\" value=\"-inf\"/>"
                              "<PARAM id=\"attack\" value=\"1e300\"/><MotionCapture idx=\"2\" mag=\"99\" baseX=\"nan\" "
                              "pathX=\"nan,inf,1,\" pathY=\"1,1,1,\"/></PARAMETERS>"), true },
        // Twenty times the attributes any saved state holds: refused whole, unparsed.
        { "10 MB of junk properties", wrap (junk), false },
        { "hostile macro grabs", wrap ("<PARAMETERS mod_1_0_src=\"12\" grab_macro1_1_base=\"nan\" grab_macro1_1_anchor=\"1e39\" "
                                       "grab_macro1_1_moving=\"1\" grab_macro1_1_sounding=\"1e30\" grab_macro1_999_base=\"0.5\" "
                                       "grab_magMacroForce_0_base=\"-5\" grab_magMacroForce_0_sounding=\"-inf\" "
                                       "grab_magMacroForce_0_moving=\"yes\" grab_magMacroForce_-1_base=\"0.5\">"
                                       "<PARAM id=\"mag0_exists\" value=\"1\"/></PARAMETERS>"), true },
        { "forged base64 lengths", wrap ("<PARAMETERS looperSamplesRecorded=\"4\" looperX0=\"4294967295.AAAA\" "
                                         "freezeActive=\"1\" freezeBufL=\"-16.AAAA\" freezeBufR=\"99999999999.AA\"/>"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ZelnProcessor p;
        // A value set beforehand, so that a refused chunk which still reset or changed the gain
        // would be caught.
        p.apvts.getParameter ("gain")->setValueNotifyingHost (0.25f);
        p.setStateInformation (c.chunk.getData(), (int) c.chunk.getSize());
        // Read before a block has run, so it shows the decision made by setStateInformation
        // itself.
        EXPECT_EQ (p.restorePending.load(), c.restores);
        if (! c.restores)
            EXPECT_EQ (p.apvts.getParameter ("gain")->getValue(), 0.25f);
        expectUsable (p);

        // Comes after the restore on purpose: the chunk meets an instance that was never prepared,
        // and the blocks then run on whatever it left behind.
        p.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // The note gives the voices something to play, so that a bad restored value has a path
        // into the samples.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        // Eight blocks of 256 samples are 2048 samples, about 43 ms at 48 kHz.
        for (int block = 0; block < 8; ++block)
        {
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        }
    }
}

TEST_F (StateFuzz, SeededMutationsOfSavedStates)
{
    ZelnProcessor source;
    testsupport::fillEveryPart (source);
    juce::MemoryBlock saved;
    source.getStateInformation (saved);
    // Taken back to text so that mutations land in the XML itself and the header can be rebuilt to
    // match the new length.
    const auto text = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize())->toString();
    const std::string original = text.toStdString();

    // The lone quote and the angle bracket break the XML, while the other entries leave it well
    // formed and test how values are read.
    static const char* const replacements[] = { "nan", "-1", "99999999999", "", "384001", "1e39", "-0", "\"", "<", ",,,", "4." };
    // A fixed seed gives the same sequence on each machine, so the run number in a failure message
    // is enough to find the input again.
    std::mt19937 rng (0x5EEDu);
    ZelnProcessor target;
    // Slow builds stop here before reaching 400 runs. The count checked at the end makes sure that
    // the time limit didn't leave the test almost empty.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (2500);
    int runs = 0;
    for (; runs < 400 && std::chrono::steady_clock::now() < deadline; ++runs)
    {
        const auto s = testsupport::mutate (rng, original, replacements, 16, [&rng] (std::string& text, size_t at)
        {
            // Replace the value of the attribute this position falls in.
            const auto quote = text.find ('"', at);
            // Passes npos on when no quote follows, because npos + 1 would wrap to 0 and search
            // from the start of the text.
            const auto close = quote == std::string::npos ? quote : text.find ('"', quote + 1);
            if (close != std::string::npos)
                text.replace (quote + 1, close - quote - 1, replacements[rng() % std::size (replacements)]);
        });

        juce::MemoryBlock chunk;
        // The length includes the terminator, which the append below copies along with the text.
        const auto header = std::array<uint32_t, 2> { 0x21324356u, (uint32_t) s.size() + 1 };
        chunk.append (header.data(), 8);
        chunk.append (s.c_str(), s.size() + 1);
        // About one chunk in eight is cut to between 0 and size - 1 bytes, so an empty chunk is
        // possible as well.
        if (rng() % 8 == 0)
            chunk.setSize (rng() % chunk.getSize()); // cut anywhere, the header too

        target.setStateInformation (chunk.getData(), (int) chunk.getSize());
        // Stops at the first bad run. Without the wrapper the loop would carry on after a fatal
        // failure inside the helper.
        ASSERT_NO_FATAL_FAILURE (expectUsable (target)) << "run " << runs;
    }
    EXPECT_GE (runs, 20);
}

} // namespace StateFuzzTests
