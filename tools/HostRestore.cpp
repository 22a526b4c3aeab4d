/*
 * Plays one chord through a saved state in two fresh plug-in instances, one with its editor window
 * open and one without, and compares the renders sample by sample. The arguments become an options
 * record, from which a local render function creates an instance, opens the window if asked, loads
 * the state and collects the blocks. The window must be open before the state is loaded, and the
 * message loop is pumped by hand, so that the editor takes part in the reload. Optional limits on
 * the chord's peak and on its distance from a dry state feed the same pass flag.
 */
#include "HostRestore.h"
#include "HostedPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace juce
{
// JUCE's own step of the message loop; modal loops are compiled out, so the host calls it directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace zeln::host
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int restoreSilentBlocks = 4;           // the plug-in's own silence after a restore
constexpr double defaultSeconds = 3.0;
constexpr double defaultMaxDb = -100.0;
constexpr double defaultMinWetDb = -30.0;
constexpr int settleMs = 200;                    // several ticks of the plug-in's 30 Hz editor timer
constexpr int windowWidth = 1200, windowHeight = 900;
const int chord[] { 48, 55, 60, 64 };

struct Options
{
    juce::File state, dry;
    double seconds = defaultSeconds;
    double maxDb = defaultMaxDb;
    double minWetDb = defaultMinWetDb;
    // Blocks count from 0, so the default of 5 lets five blocks pass before the chord.
    int onBlock = restoreSilentBlocks + 1;        // the chord's first block after the restore
    // Left unset, the peak check is skipped altogether.
    std::optional<double> minPeakDb;
};

std::optional<Options> parse (const juce::StringArray& args)
{
    Options options;
    // Stops before a last option that has no value; the odd argument count is then rejected below.
    for (int i = 0; i + 1 < args.size(); i += 2)
    {
        const auto& option = args[i];
        const auto& value = args[i + 1];
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        if (option == "--state")           options.state = file;
        else if (option == "--dry")        options.dry = file;
        else if (option == "--seconds")    options.seconds = value.getDoubleValue();
        else if (option == "--max-db")     options.maxDb = value.getDoubleValue();
        else if (option == "--min-wet-db") options.minWetDb = value.getDoubleValue();
        else if (option == "--on-block")   options.onBlock = value.getIntValue();
        else if (option == "--min-peak-db") options.minPeakDb = value.getDoubleValue();
        else
        {
            say ("error: unknown option " + option);
            return std::nullopt;
        }
    }
    // Text without a number reads as 0, so a misspelt --seconds value is turned away here too.
    if (args.size() % 2 != 0 || options.state == juce::File() || options.seconds <= 0.0 || options.onBlock < 0)
    {
        say ("error: restore-agree needs --state FILE (and a value after every option)");
        return std::nullopt;
    }
    return options;
}

// Delivers the messages (the editor's timers among them) that arrive within the given time.
void letTheMessageThreadRun (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    do
    {
        // A dispatched message is followed at once by the next; the sleep keeps an empty queue
        // from spinning the processor.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

/** The plug-in's window in a top-level window of its own, where the host's editor attaches it. */
struct Window
{
    explicit Window (juce::AudioPluginInstance& instance)
    {
        editor.reset (instance.createEditorIfNeeded());
        // Without a primary display the editor object is kept but gets no desktop window, so the
        // run goes on and isShowing reports false.
        if (editor == nullptr || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return;
        editor->setSize (windowWidth, windowHeight);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        // The window and its timers get to run before the caller loads the state into the
        // instance.
        letTheMessageThreadRun (settleMs);
    }

    // The editor goes first, so that the plug-in's view leaves the host's window before that closes.
    ~Window() { editor.reset(); }

    // False both for a plug-in without an editor and for a machine without a display; callers pump
    // messages only when it is true.
    bool isShowing() const { return editor != nullptr && editor->isShowing(); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** Left then right samples of every block; with a window open, its message thread runs between blocks. */
std::vector<float> renderChord (juce::AudioPluginInstance& instance, int numBlocks, int onBlock, const Window* window)
{
    // At least two channels, because the loop below reads channels 0 and 1 whatever the instance
    // puts out.
    juce::AudioBuffer<float> buffer (std::max (2, instance.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    std::vector<float> out;
    // The chord is released halfway: 3 s give 562 blocks, so the notes end at block 281 and the
    // rest is release tail.
    const int offBlock = numBlocks / 2;
    for (int b = 0; b < numBlocks; ++b)
    {
        midi.clear();
        for (int note : chord)
        {
            if (b == onBlock)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (b == offBlock)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        }
        buffer.clear();
        instance.processBlock (buffer, midi);
        // Each block adds 256 left samples and then 256 right ones. The order does not matter to
        // the comparisons, as long as all renders share it.
        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
        if (window != nullptr && window->isShowing())
            letTheMessageThreadRun (1);
    }
    return out;
}

// The largest sample difference relative to the reference's peak: a peak of 0.5 and a difference
// of 0.000005 give -100 dB. The tiny starting peak avoids a division by zero for a silent
// reference, and -400 stands for identical renders, whose logarithm would be minus infinity.
double differenceDb (const std::vector<float>& reference, const std::vector<float>& other)
{
    double largest = 0.0, peak = 1.0e-30;
    for (size_t i = 0; i < std::min (reference.size(), other.size()); ++i)
    {
        largest = std::max (largest, (double) std::abs (reference[i] - other[i]));
        peak = std::max (peak, (double) std::abs (reference[i]));
    }
    return largest > 0.0 ? 20.0 * std::log10 (largest / peak) : -400.0;
}

// Needed beside differenceDb, where std::max passes over a NaN difference and so leaves no trace
// of it in the result.
bool finite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float v) { return std::isfinite (v); });
}
} // namespace

int runRestoreAgree (const juce::File& bundle, const juce::StringArray& restoreArgs)
{
    const auto options = parse (restoreArgs);
    if (! options)
        return exitUsage;

    HostedPlugin plugin (bundle);
    if (const auto error = plugin.scan(); error.isNotEmpty())
    {
        say ("error: " + error);
        return exitFailure;
    }

    // Rounded down to whole blocks: 3 s at 48000 Hz are 562.5 blocks, so 562 are played.
    const int numBlocks = (int) (options->seconds * sampleRate / blockSize);
    // Builds a new instance for every call, so nothing carries over from one render to the next.
    // Returns nullopt once the reason has been printed; shown is written only when the render goes
    // ahead.
    auto render = [&] (const juce::File& state, bool withWindow, bool& shown) -> std::optional<std::vector<float>>
    {
        juce::String error;
        auto instance = plugin.createInstance (sampleRate, blockSize, error);
        if (instance == nullptr)
        {
            say ("error: " + error);
            return std::nullopt;
        }
        std::unique_ptr<Window> window;
        if (withWindow)
            window = std::make_unique<Window> (*instance);
        if (state != juce::File() && ! loadState (*instance, state))
            return std::nullopt;
        if (window != nullptr && window->isShowing())
            letTheMessageThreadRun (settleMs);
        // Asked after the message loop has run, just before the first block.
        shown = window != nullptr && window->isShowing();
        auto out = renderChord (*instance, numBlocks, options->onBlock, window.get());
        // The editor has to go before the instance it belongs to. On an early return the reverse
        // order of destruction does the same.
        window.reset();
        return out;
    };

    bool shown = false, unused = false;
    const auto withoutWindow = render (options->state, false, unused);
    const auto withWindow = render (options->state, true, shown);
    if (! withoutWindow || ! withWindow)
        return exitFailure;

    const auto agreeDb = differenceDb (*withoutWindow, *withWindow);
    // Later checks can only turn this flag off, so every requested figure is still printed after a
    // failure.
    bool pass = finite (*withoutWindow) && finite (*withWindow) && agreeDb <= options->maxDb;
    say (juce::String ("Window ") + (shown ? "shown" : "created but not shown (no display)")
         + "; with and without it the renders differ by " + juce::String (agreeDb, 1) + " dB (at most "
         + juce::String (options->maxDb, 1) + " dB)");

    if (options->minPeakDb)
    {
        float peak = 0.0f;
        for (float v : *withoutWindow)
            peak = std::max (peak, std::abs (v));
        // A silent render gets -400 dB, which keeps the logarithm away from zero.
        const double peakDb = peak > 0.0f ? 20.0 * std::log10 ((double) peak) : -400.0;
        say ("Chord from block " + juce::String (options->onBlock) + " after the restore: peak " + juce::String (peakDb, 1)
             + " dB (at least " + juce::String (*options->minPeakDb, 1) + " dB)");
        pass = pass && peakDb >= *options->minPeakDb;
    }

    if (options->dry != juce::File())
    {
        const auto dry = render (options->dry, false, unused);
        if (! dry)
            return exitFailure;
        // The dry render is the reference here. The default of -30 dB asks for a difference of
        // about 3 % of the dry peak; identical renders give -400 dB and fail.
        const auto wetDb = differenceDb (*dry, *withoutWindow);
        say ("Against the dry state: " + juce::String (wetDb, 1) + " dB (at least " + juce::String (options->minWetDb, 1)
             + " dB)");
        pass = pass && wetDb >= options->minWetDb;
    }

    say (pass ? "ok" : "FAIL");
    return pass ? 0 : exitFailure;
}

} // namespace zeln::host
