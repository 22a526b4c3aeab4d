/*
 * Lists the preset files with their names and categories, and loads the state from one of them.
 * For the list, scan opens each file through readEntry, and RootTagReader stops at the end of the
 * root's start tag, so the cost does not depend on the rest of the file. Loading is separate:
 * loadStateTree reads and parses the whole file and checks it. A file can therefore be listed and
 * still fail to load.
 */
#include "editor/PresetLibrary.h"
#include "processor/GuardedXml.h"
#include "processor/PluginProcessor.h"
#include "processor/UserFiles.h"

#include <cstring>

namespace PresetLibrary
{
namespace
{
// Bytes of a value beyond this are read past but not stored.
constexpr size_t maxKeptValueBytes = 4096;
// Longer than any attribute name a state holds: the rest of a longer one is skipped unkept.
constexpr int maxKeptNameBytes = 64;
// Only loadStateTree insists on this root.
const juce::String rootType ("PARAMETERS");

// Reads the root element's start tag from a stream, keeping only the two preset attributes.
// The values of the others (the freeze's loop can be many megabytes) are skipped unread.
class RootTagReader
{
public:
    // The limit counts from the stream's current position, so the caller places the stream on the
    // text first.
    RootTagReader (juce::InputStream& source, juce::int64 limit) : in (source), remaining (limit) {}

    bool read (juce::String& name, juce::String& category)
    {
        // From <PARAMETERS size="3" presetName="Warm"> the loop below skips the 3, keeps Warm and
        // returns true at the closing bracket. False means the tag was broken or cut short; the
        // outputs may then be partly filled and should be ignored.
        if (! skipToRootName())
            return false;
        for (;;)
        {
            int c = skipSpace();
            if (c < 0)
                return false;
            if (c == '>' || c == '/')
                return true;
            // One byte longer than the longest kept name and zeroed, so strcmp finds an end.
            char attribute[maxKeptNameBytes + 1] {};
            int nameLength = 0;
            while (c >= 0 && c != '=' && ! juce::CharacterFunctions::isWhitespace ((char) c))
            {
                if (nameLength < maxKeptNameBytes)
                    attribute[nameLength] = (char) c;
                // Counts on past the buffer, so that a name that was cut can be told from one that
                // fits.
                ++nameLength;
                c = next();
            }
            if (c != '=')
                c = skipSpace();
            if (c != '=')
                return false;
            const int quote = skipSpace();
            if (quote != '"' && quote != '\'')
                return false;
            const bool isName = std::strcmp (attribute, "presetName") == 0;
            const bool keep = nameLength <= maxKeptNameBytes && (isName || std::strcmp (attribute, "presetCategory") == 0);
            juce::MemoryOutputStream raw;
            // Only the quote that opened the value closes it. Unkept values are walked through as
            // well, since the next attribute starts after them.
            for (c = next(); c >= 0 && c != quote; c = next())
                if (keep && raw.getDataSize() < maxKeptValueBytes)
                    raw.writeByte ((char) c);
            if (c < 0)
                return false;
            if (keep)
                (isName ? name : category) = decode (raw.toString(), (char) quote);
        }
    }

private:
    // Gives the next byte, or -1 at the limit, at the end of the stream or when a read fails.
    int next()
    {
        if (remaining <= 0)
            return -1;
        if (position == filled)
        {
            // Asks for no more than remaining, so nothing beyond the limit is taken from the
            // stream.
            filled = in.read (buffer, (int) juce::jmin ((juce::int64) sizeof (buffer), remaining));
            position = 0;
            if (filled <= 0)
                return -1;
        }
        --remaining;
        // The cast keeps UTF-8 bytes from 0x80 up positive; as negative values they would look
        // like the end.
        return (unsigned char) buffer[position++];
    }

    // The character returned is already consumed, so callers must use the result.
    int skipSpace()
    {
        int c = next();
        while (c >= 0 && juce::CharacterFunctions::isWhitespace ((char) c))
            c = next();
        return c;
    }

    // Past a declaration or comments, onto the root's name; the name itself is not checked.
    bool skipToRootName()
    {
        for (;;)
        {
            int c = skipSpace();
            if (c != '<')
                return false;
            c = next();
            if (c != '?' && c != '!')
            {
                while (c >= 0 && c != '>' && c != '/' && ! juce::CharacterFunctions::isWhitespace ((char) c))
                    c = next();
                if (c == '>' || c == '/')
                    return false;   // no attributes at all
                return c >= 0;
            }
            while (c >= 0 && c != '>')
                c = next();
        }
    }

    static juce::String decode (const juce::String& raw, char quote)
    {
        // Wrapping the raw value in a tiny element lets the XML parser resolve its entities: Bass
        // &amp; Lead becomes Bass & Lead. The original quote is reused because the value may
        // contain the other kind. If parsing fails the result is empty.
        const auto text = juce::String ("<v v=") + quote + raw + quote + "/>";
        if (auto xml = GuardedXml::parseText (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return xml->getStringAttribute ("v");
        return {};
    }

    juce::InputStream& in;
    juce::int64 remaining;
    char buffer[16384];
    int position = 0, filled = 0;
};

// A text file may start with UTF-8's byte-order mark, which a load's parser skips as well.
// Leaves the stream on the text's first character; returns the bytes passed over.
int skipByteOrderMark (juce::InputStream& in)
{
    constexpr unsigned char mark[] = { 0xEF, 0xBB, 0xBF };
    constexpr int markBytes = (int) sizeof (mark);
    unsigned char start[markBytes] {};
    // The caller has already read some bytes while looking for a binary header, so the stream is
    // rewound.
    in.setPosition (0);
    if (in.read (start, markBytes) == markBytes && std::memcmp (start, mark, sizeof (mark)) == 0)
        return markBytes;
    in.setPosition (0);
    return 0;
}

Entry readEntry (const juce::File& file)
{
    // The file's own name is the fallback, kept when the file cannot be opened, its tag cannot be
    // read or the stored name is empty.
    Entry entry { file.getFileNameWithoutExtension(), {}, file };
    const auto in = UserFiles::openRegularFile (file, UserFiles::maxStateFileBytes);
    if (in == nullptr)
        return entry;

    juce::int64 limit = in->getTotalLength();
    constexpr int headerBytes = (int) GuardedXml::binaryHeaderBytes;
    char header[headerBytes] {};
    const auto textLength = in->read (header, headerBytes) == headerBytes
                                ? GuardedXml::binaryTextLength (header, GuardedXml::binaryHeaderBytes)
                                : std::nullopt;
    // The header's length is capped by what the file holds: 5000 claimed with 900 bytes left gives
    // 900. The stream already stands just after the header.
    if (textLength.has_value())
        limit = juce::jmin (limit - headerBytes, (juce::int64) *textLength);
    else
        limit -= skipByteOrderMark (*in);

    juce::String name, category;
    if (RootTagReader (*in, limit).read (name, category))
    {
        if (name.isNotEmpty())
            entry.name = name;
        entry.category = category;
    }
    return entry;
}
} // namespace

juce::File folder()
{
    auto dir = ZelnProcessor::getPresetsDirectory();
    if (! dir.isDirectory())
        dir.createDirectory();
    return dir;
}

std::vector<Entry> scan()
{
    std::vector<Entry> entries;
    const auto dir = folder();
    // Creating the folder may have failed, in which case the list is empty.
    if (! dir.isDirectory())
        return entries;
    for (const auto& file : UserFiles::listRegularFiles (dir, juce::String ("*") + extension))
        entries.push_back (readEntry (file));
    // Case is ignored, and equal names keep the order in which the files were listed: bass, Acid,
    // Bass becomes Acid, bass, Bass.
    std::stable_sort (entries.begin(), entries.end(),
                      [] (const Entry& a, const Entry& b) { return a.name.compareIgnoreCase (b.name) < 0; });
    return entries;
}

std::optional<juce::ValueTree> loadStateTree (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // Every failure from here on, an empty file included, returns nullopt, so a caller gets either
    // a valid tree or nothing.
    if (! UserFiles::readRegularFile (file, UserFiles::maxStateFileBytes, bytes) || bytes.isEmpty())
        return std::nullopt;

    const auto xml = GuardedXml::isBinary (bytes.getData(), bytes.getSize())
                         ? GuardedXml::parseBinary (bytes.getData(), bytes.getSize())
                         : GuardedXml::parseText (bytes.getData(), bytes.getSize());

    if (xml == nullptr || ! xml->hasTagName (rootType))
        return std::nullopt;
    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return std::nullopt;
    return tree;
}

int categoryIndex (const juce::String& category)
{
    // The match is exact, including case; -1 stands for a category that is not in the table.
    for (int i = 0; i < ZelnProcessor::numPresetCategories; ++i)
        if (category == ZelnProcessor::kPresetCategories[(size_t) i])
            return i;
    return -1;
}
} // namespace PresetLibrary
