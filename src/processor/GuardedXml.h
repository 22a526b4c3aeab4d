#pragma once

#include <JuceHeader.h>
#include <cstdint>
#include <memory>
#include <optional>

// The one way XML from outside (host chunks, presets, start-up files, note patterns) is
// parsed. JUCE's parser recurses once per nesting level, spends time on every character
// reference in proportion to the length of the value it stands in, and keeps every new
// attribute name in a shared sorted table; a text is only handed to it once a linear scan has
// shown it to be within what any file this system writes can hold. Message thread.
namespace GuardedXml
{
    // Nesting that a saved file never comes near (a state: root, PARAM / MotionCapture;
    // patterns: root, slot, note).
    constexpr int maxDepth = 16;
    // '<' and '=' signs. A state holds some 800 tags and at most about 8,500 attributes
    // (6,400 mapping keys among them); patterns about 1,000 tags and 3,100 attributes.
    constexpr int64_t maxTags = 8192;
    constexpr int64_t maxAttributes = 16384;
    // Bytes the parser may walk again for character references: each reference costs at most
    // the length of the value it stands in. A state's references are in its preset name and
    // category: 512 of up to 2.5 KB, about 1.3 MB.
    constexpr int64_t maxReferenceWork = int64_t { 1 } << 26;
    // The root keeps its first attributes only: rebuilding many more on every later save costs
    // time in proportion to their square. Above every key a state holds.
    constexpr int maxRootAttributes = 8192;

    enum class Verdict { ok, tooDeep, tooManyTags, tooManyAttributes, strayAmpersand, tooMuchReferenceWork };

    // The text up to its first zero byte, which is all that the parser reads.
    Verdict scan (const char* text, size_t numBytes) noexcept;

    // UTF-8 (or UTF-16 with its byte-order mark) XML text; nullptr when it does not parse or
    // the scan refuses it.
    std::unique_ptr<juce::XmlElement> parseText (const void* data, size_t numBytes);
    // JUCE's binary XML (magic number, length, text), as hosts and preset files hold it.
    std::unique_ptr<juce::XmlElement> parseBinary (const void* data, size_t numBytes);
    bool isBinary (const void* data, size_t numBytes) noexcept;

    // The header of JUCE's binary XML: its magic number, then the length of the text.
    constexpr size_t binaryHeaderBytes = 8;
    // The text length that the header at data declares; nothing when data starts with no header.
    std::optional<uint32_t> binaryTextLength (const void* data, size_t numBytes) noexcept;
}
