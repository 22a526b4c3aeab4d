// zeln_host memory: the resident memory a DAW's process holds for instances of the bundle,
// idle after preparing and after a chord held for a while, as the kernel counts it.

#include "HostMemory.h"
#include "HostedPlugin.h"

#include <malloc.h>

#include <algorithm>
#include <vector>

namespace zeln::host
{
namespace
{
    constexpr double bytesPerMegabyte = 1024.0 * 1024.0;
    constexpr double idleSeconds = 1.0;
    constexpr int firstNote = 48;
    // Choice 3 of 1..8 is normalised as (3 - 1) / (8 - 1) = 2/7, the 0..1 form setValue takes.
    constexpr float sawShape = 2.0f / 7.0f;   // "Osc Shape" 3 of 1..8, normalised

    // The defaults stand for each option the command line leaves out.
    struct MemoryOptions
    {
        int instances = 1;
        double seconds = 10.0;
        int notes = 8;
        double sampleRate = 48000.0;
        int blockSize = 256;
        int largestMappings = 0;
        double maxMegabytes = 0.0;   // 0: no limit
    };

    // Returns false both for an option it does not know and for a value out of range, and
    // runMemory turns either into the usage exit code. Text that is not a number reads as 0, so
    // --instances, --rate and --block refuse it.
    bool parse (const juce::StringArray& args, MemoryOptions& options)
    {
        const auto known = readOptions (args, [&options] (const juce::String& option, const juce::String& value)
        {
            if (option == "--instances")     options.instances = value.getIntValue();
            else if (option == "--seconds")  options.seconds = value.getDoubleValue();
            else if (option == "--notes")    options.notes = value.getIntValue();
            else if (option == "--rate")     options.sampleRate = value.getDoubleValue();
            else if (option == "--block")    options.blockSize = value.getIntValue();
            else if (option == "--smaps")    options.largestMappings = value.getIntValue();
            else if (option == "--max-mb")   options.maxMegabytes = value.getDoubleValue();
            else                             return false;
            return true;
        });
        if (! known)
            return false;
        // The cap of 64 notes also keeps the chord inside the MIDI range: the highest note is 48 +
        // 63 = 111, below 127.
        if (options.instances < 1 || options.seconds < 0.0 || options.notes < 0 || options.notes > 64
            || options.sampleRate <= 0.0 || options.blockSize < 1 || options.largestMappings < 0)
        {
            say ("error: --instances and --block must be positive, --notes 0..64, --seconds and --smaps not negative");
            return false;
        }
        return true;
    }

    // A field of /proc/self/status in kB, such as "VmRSS" or "VmHWM".
    double statusMegabytes (const juce::String& field)
    {
        juce::StringArray lines;
        lines.addLines (juce::File ("/proc/self/status").loadFileAsString());
        // The colon is part of the match, so a field whose name merely begins with the one asked
        // for is not taken. The number parser stops at the " kB" suffix: 204800 kB gives 200 MB.
        for (const auto& line : lines)
            if (line.startsWith (field + ":"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024.0 / bytesPerMegabyte;
        // A field that is not found reads as 0 MB.
        return 0.0;
    }

    // Prints one row of the table whose header runMemory prints, so the column widths here and the
    // header change together. VmHWM is the process's peak so far and does not fall between rows,
    // while VmRSS can.
    void report (const juce::String& stage)
    {
        // Large blocks that malloc maps directly are counted in hblkhd and not in uordblks, so the
        // last two columns do not overlap.
        const auto heap = mallinfo2();
        say (stage.paddedRight (' ', 34) + juce::String (statusMegabytes ("VmRSS"), 1).paddedLeft (' ', 8)
             + juce::String (statusMegabytes ("VmHWM"), 1).paddedLeft (' ', 8)
             + juce::String ((double) heap.uordblks / bytesPerMegabyte, 1).paddedLeft (' ', 8)
             + juce::String ((double) heap.hblkhd / bytesPerMegabyte, 1).paddedLeft (' ', 8));
    }

    // The mappings that hold the most resident memory, from /proc/self/smaps.
    void reportLargestMappings (int count)
    {
        struct Mapping
        {
            juce::String name;
            juce::int64 residentKb = 0;
        };
        std::vector<Mapping> mappings;
        juce::StringArray lines;
        lines.addLines (juce::File ("/proc/self/smaps").loadFileAsString());

        for (const auto& line : lines)
        {
            const auto first = line.upToFirstOccurrenceOf (" ", false, false);
            // A mapping's header starts with an address range such as "7f00-7f10"; the detail
            // lines below it start with a name ending in a colon, such as "Rss:".
            if (first.containsChar ('-') && ! first.endsWithChar (':'))
            {
                // "start-end perms offset dev inode [path]": the path is the sixth field, if any.
                auto fields = juce::StringArray::fromTokens (line, " ", {});
                // The columns are padded with runs of spaces, and the empty tokens these leave
                // would shift the path away from index 5.
                fields.removeEmptyStrings();
                mappings.push_back ({ first + " " + (fields.size() > 5 ? fields[5] : juce::String ("[anonymous]")), 0 });
            }
            else if (line.startsWith ("Rss:") && ! mappings.empty())
            {
                // An Rss line belongs to the header last seen, which is why the mapping is added
                // first with 0 kB.
                mappings.back().residentKb = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
            }
        }

        // Mappings are not summed by path, so one library can take several rows.
        std::sort (mappings.begin(), mappings.end(), [] (const auto& a, const auto& b) { return a.residentKb > b.residentKb; });
        say ("Largest resident mappings (MB):");
        for (size_t i = 0; i < std::min (mappings.size(), (size_t) count); ++i)
            say (juce::String ((double) mappings[i].residentKb / 1024.0, 1).paddedLeft (' ', 8) + "  " + mappings[i].name);
    }

    // Runs the instances in turn, block by block, as a DAW does within one process. The list must
    // not be empty, because the first instance sets the channel count for all.
    void play (std::vector<std::unique_ptr<juce::AudioPluginInstance>>& instances, const MemoryOptions& options,
               double seconds, int notesToStart)
    {
        const auto& first = *instances.front();
        juce::AudioBuffer<float> buffer (std::max (first.getTotalNumInputChannels(), first.getTotalNumOutputChannels()),
                                         options.blockSize);
        juce::MidiBuffer midi;
        // A partial block is dropped: 1 s at 48000 Hz in blocks of 256 is 187.5, so 187 run. With
        // 0 seconds no block runs and no note starts.
        const auto blocks = (int) (seconds * options.sampleRate / options.blockSize);

        for (int block = 0; block < blocks; ++block)
        {
            for (auto& instance : instances)
            {
                // Notes go out in the first block only, and no note-off follows, so the chord is
                // still held when the next row is reported.
                midi.clear();
                if (block == 0)
                    for (int n = 0; n < notesToStart; ++n)
                        midi.addEvent (juce::MidiMessage::noteOn (1, firstNote + n, (juce::uint8) 100), 0);
                // All instances share this buffer; without clearing, one instance's output would
                // be the next one's input.
                buffer.clear();
                instance->processBlock (buffer, midi);
            }
        }
    }
}

int runMemory (const juce::File& bundle, const juce::StringArray& memoryArgs)
{
    MemoryOptions options;
    if (! parse (memoryArgs, options))
        return exitUsage;

    say ("stage                                 VmRSS   VmHWM    heap  mmaped   (MB; heap: malloc in use)");
    // The baseline must be taken before the scan loads anything of the bundle.
    report ("host, no bundle");

    HostedPlugin plugin (bundle);
    if (auto error = plugin.scan(); error.isNotEmpty())
    {
        say ("error: " + error);
        return exitFailure;
    }
    report ("bundle scanned");

    // Declared after plugin, so the instances are destroyed before it on every return path.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < options.instances; ++i)
    {
        juce::String error;
        auto instance = plugin.createInstance (options.sampleRate, options.blockSize, error);
        if (instance == nullptr)
        {
            say ("error: cannot create an instance: " + error);
            return exitFailure;
        }
        if (auto* shape = findOwnParameter (*instance, "Osc Shape"))
            shape->setValue (sawShape);
        instances.push_back (std::move (instance));
    }
    const auto count = juce::String (options.instances) + (options.instances == 1 ? " instance" : " instances");
    report (count + " prepared");

    // The idle run comes before the chord, so its row holds no memory that only sounding notes
    // touch.
    play (instances, options, idleSeconds, 0);
    report (count + " idle " + juce::String (idleSeconds, 0) + " s");

    play (instances, options, options.seconds, options.notes);
    report (count + ", " + juce::String (options.notes) + " notes " + juce::String (options.seconds, 0) + " s");

    // Runs while the instances are still alive, so their mappings are listed.
    if (options.largestMappings > 0)
        reportLargestMappings (options.largestMappings);

    // This peak covers the whole process, scan and all instances included, so --max-mb limits the
    // total and not each instance.
    const auto peak = statusMegabytes ("VmHWM");
    instances.clear();

    if (options.maxMegabytes > 0.0)
    {
        const auto pass = peak <= options.maxMegabytes;
        say (juce::String (pass ? "ok  " : "FAIL") + "  peak " + juce::String (peak, 1) + " MB (at most "
             + juce::String (options.maxMegabytes, 1) + " MB)");
        return pass ? 0 : exitFailure;
    }
    return 0;
}

} // namespace zeln::host
