#include "processor/GuardedXml.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace GuardedXml
{
namespace
{
constexpr uint32_t binaryMagic = 0x21324356;   // JUCE's binary XML
constexpr int maxDecimalDigits = 12;   // the parser's own limits for a numeric reference
constexpr int maxHexDigits = 8;

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool isHexDigit (char c) noexcept { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool startsWithIgnoringCase (const char* p, const char* end, const char* word) noexcept
{
    for (; *word != 0; ++p, ++word)
        if (p >= end || juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) *p) != (juce::juce_wchar) *word)
            return false;
    return true;
}

// Length of a well-formed reference at p (just past its '&'): one of the five named ones or a
// numeric one within the parser's digit limits; 0 for anything else. Named references other
// than these would make the parser look the name up to the next ';', wherever that is.
size_t referenceLength (const char* p, const char* end) noexcept
{
    for (const char* word : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        if (startsWithIgnoringCase (p, end, word))
            return std::strlen (word);

    if (p >= end || *p != '#')
        return 0;
    const bool hex = p + 1 < end && (p[1] == 'x' || p[1] == 'X');
    const char* digits = p + (hex ? 2 : 1);
    const char* q = digits;
    while (q < end && (hex ? isHexDigit (*q) : isDigit (*q)))
        ++q;
    const auto count = q - digits;
    if (count < 1 || count > (hex ? maxHexDigits : maxDecimalDigits) || q >= end || *q != ';')
        return 0;
    return (size_t) (q + 1 - p);
}

// Skips to just past the terminator; the end of the text when it is missing.
const char* skipPast (const char* p, const char* end, const char* terminator) noexcept
{
    const auto len = std::strlen (terminator);
    for (; p + len <= end; ++p)
        if (std::memcmp (p, terminator, len) == 0)
            return p + len;
    return end;
}

// Past an opening tag, outside quoted values; counts its nesting.
const char* skipOpeningTag (const char* p, const char* end, int& depth, int& deepest) noexcept
{
    char quote = 0;
    char previous = 0;
    for (; p < end; ++p)
    {
        if (quote != 0)
        {
            if (*p == quote)
                quote = 0;
        }
        else if (*p == '"' || *p == '\'')
            quote = *p;
        else if (*p == '>')
            break;
        previous = *p;
    }
    if (p < end)
        ++p;
    if (previous != '/')
        deepest = std::max (deepest, ++depth);
    return p;
}

int depthOf (const char* text, const char* end, int limit) noexcept
{
    const char* p = text;
    int depth = 0, deepest = 0;
    while (p < end && deepest <= limit)
    {
        if (*p++ != '<' || p >= end)
            continue;
        if (*p == '/')
        {
            depth = depth > 0 ? depth - 1 : 0;
            p = skipPast (p, end, ">");
        }
        else if (*p == '?')
            p = skipPast (p, end, "?>");
        else if (end - p >= 3 && std::memcmp (p, "!--", 3) == 0)
            p = skipPast (p, end, "-->");
        else if (end - p >= 8 && std::memcmp (p, "![CDATA[", 8) == 0)
            p = skipPast (p, end, "]]>");
        else if (*p == '!')
            p = skipPast (p, end, ">");
        else
            p = skipOpeningTag (p, end, depth, deepest);
    }
    return deepest;
}
} // namespace

Verdict scan (const char* text, size_t numBytes) noexcept
{
    const char* end = text + numBytes;
    if (const void* zero = std::memchr (text, 0, numBytes))
        end = static_cast<const char*> (zero);

    int64_t tags = 0, attributes = 0, referenceWork = 0;
    // A value runs from its opening quote to the next quote of the same kind, and references
    // hold no quotes: a reference's value began no earlier than the last quote of its kind.
    const char* lastQuote[2] = { nullptr, nullptr };
    for (const char* p = text; p < end; ++p)
    {
        switch (*p)
        {
            case '<':
                if (++tags > maxTags)
                    return Verdict::tooManyTags;
                break;
            case '=':
                if (++attributes > maxAttributes)
                    return Verdict::tooManyAttributes;
                break;
            case '"':  lastQuote[0] = p; break;
            case '\'': lastQuote[1] = p; break;
            case '&':
            {
                const auto length = referenceLength (p + 1, end);
                if (length == 0)
                    return Verdict::strayAmpersand;
                int64_t reach = 0;
                for (const char* quote : lastQuote)
                    if (quote != nullptr)
                        reach = std::max (reach, (int64_t) (p - quote));
                referenceWork += reach;
                if (referenceWork > maxReferenceWork)
                    return Verdict::tooMuchReferenceWork;
                p += length;
                break;
            }
            default:
                break;
        }
    }
    return depthOf (text, end, maxDepth) > maxDepth ? Verdict::tooDeep : Verdict::ok;
}

namespace
{
std::unique_ptr<juce::XmlElement> parseChecked (const juce::String& text)
{
    if (scan (text.toRawUTF8(), text.getNumBytesAsUTF8()) != Verdict::ok)
        return nullptr;
    auto xml = juce::parseXML (text);
    if (xml != nullptr && xml->getNumAttributes() > maxRootAttributes)
    {
        juce::XmlElement bounded (xml->getTagName());
        for (int i = 0; i < maxRootAttributes; ++i)
            bounded.setAttribute (xml->getAttributeName (i), xml->getAttributeValue (i));
        for (auto* child : xml->getChildIterator())
            bounded.addChildElement (new juce::XmlElement (*child));
        *xml = std::move (bounded);
    }
    return xml;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseText (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return nullptr;
    // The byte-order marks as JUCE's file parser reads them: UTF-16 converted, UTF-8 skipped.
    return parseChecked (juce::String::createStringFromData (data, (int) numBytes));
}

std::optional<uint32_t> binaryTextLength (const void* data, size_t numBytes) noexcept
{
    if (data == nullptr || numBytes < binaryHeaderBytes || juce::ByteOrder::littleEndianInt (data) != binaryMagic)
        return std::nullopt;
    return juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, sizeof (binaryMagic)));
}

bool isBinary (const void* data, size_t numBytes) noexcept
{
    return binaryTextLength (data, numBytes).has_value();
}

std::unique_ptr<juce::XmlElement> parseBinary (const void* data, size_t numBytes)
{
    const auto textLength = binaryTextLength (data, numBytes);
    if (! textLength.has_value() || numBytes == binaryHeaderBytes)
        return nullptr;
    // Read as JUCE reads it: a length that is not a positive int is no chunk.
    const auto declared = (int) *textLength;
    if (declared <= 0)
        return nullptr;
    const auto length = std::min (numBytes - binaryHeaderBytes, (size_t) declared);
    return parseChecked (juce::String::fromUTF8 (static_cast<const char*> (data) + binaryHeaderBytes, (int) length));
}
} // namespace GuardedXml
