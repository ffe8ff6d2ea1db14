#include "state/UntrustedXml.h"

#include <cstring>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // the framework's copyXmlToBinary marker

bool containsIgnoringCase (const char* text, size_t numBytes, const char* needle)
{
    const auto needleLength = std::strlen (needle);

    if (numBytes < needleLength)
        return false;

    for (size_t i = 0; i + needleLength <= numBytes; ++i)
    {
        size_t k = 0;

        while (k < needleLength
               && juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (unsigned char) text[i + k])
                      == (juce::juce_wchar) (unsigned char) needle[k])
            ++k;

        if (k == needleLength)
            return true;
    }

    return false;
}

bool isNameStart (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameBody (char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Accepts only the markup our writers produce: elements with ASCII names and quoted attribute
// values, text, comments, CDATA and the XML declaration, nested at most maxDepth deep.
// The framework's parser is lenient with anything else, recurses per element and asserts on
// names it would not write itself, so everything else is refused before it parses.
bool hasPlainMarkup (const char* text, size_t numBytes, int maxDepth)
{
    const auto* p = text;
    const auto* end = text + numBytes;
    int depth = 0;
    int attributes = 0;
    bool seenElement = false;

    auto startsWith = [&] (const char* at, const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return (size_t) (end - at) >= length && std::memcmp (at, prefix, length) == 0;
    };

    auto skipPast = [&] (const char* terminator) -> bool
    {
        const auto length = std::strlen (terminator);

        for (; (size_t) (end - p) >= length; ++p)
        {
            if (std::memcmp (p, terminator, length) == 0)
            {
                p += length;
                return true;
            }
        }

        return false;
    };

    auto skipSpaces = [&] { while (p < end && isSpace (*p)) ++p; };

    auto readName = [&] () -> bool
    {
        if (p == end || ! isNameStart (*p))
            return false;

        while (p < end && isNameBody (*p))
            ++p;

        return true;
    };

    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))
        {
            p += 4;
            if (! skipPast ("-->")) return false;
        }
        else if (startsWith (p, "<![CDATA["))
        {
            p += 9;
            if (! skipPast ("]]>")) return false;
        }
        else if (startsWith (p, "<?"))
        {
            // Only in front of the root (the XML declaration): inside an element followed by
            // text, the framework's parser loops forever over a processing instruction.
            if (seenElement) return false;
            p += 2;
            if (! skipPast ("?>")) return false;
        }
        else if (startsWith (p, "</"))
        {
            p += 2;
            if (! readName()) return false;
            skipSpaces();
            if (p == end || *p != '>') return false;
            ++p;
            --depth;
        }
        else
        {
            ++p;
            seenElement = true;

            if (! readName())
                return false;

            for (;;)
            {
                const auto* beforeSpaces = p;
                skipSpaces();

                if (startsWith (p, "/>"))
                {
                    p += 2;
                    break;
                }

                if (p < end && *p == '>')
                {
                    ++p;

                    if (++depth > maxDepth)
                        return false;

                    break;
                }

                // Attribute: name, '=', quoted value, separated from the previous item by space.
                if (p == beforeSpaces || ++attributes > kMaxUntrustedAttributes || ! readName())
                    return false;

                skipSpaces();
                if (p == end || *p != '=') return false;
                ++p;
                skipSpaces();
                if (p == end || (*p != '"' && *p != '\'')) return false;
                const char quote[2] = { *p++, 0 };
                if (! skipPast (quote)) return false;
            }
        }
    }

    return true;
}

// Every '&' must start one of the references the framework's writer emits. Anything else is an
// entity the parser would look up, and one whose name holds markup is parsed again as elements.
bool hasOnlyPlainReferences (const char* text, size_t numBytes)
{
    int references = 0;

    for (size_t i = 0; i < numBytes; ++i)
    {
        if (text[i] != '&')
            continue;

        if (++references > kMaxUntrustedReferences)
            return false;

        const auto* rest = text + i + 1;
        const auto left = numBytes - i - 1;
        auto named = [&] (const char* name) { return left >= std::strlen (name) && std::memcmp (rest, name, std::strlen (name)) == 0; };

        if (named ("amp;") || named ("lt;") || named ("gt;") || named ("quot;") || named ("apos;"))
            continue;

        size_t k = 0;

        if (left > 0 && rest[0] == '#')
        {
            k = 1;
            const auto hex = left > 1 && (rest[1] == 'x' || rest[1] == 'X');
            k += hex ? 1 : 0;
            const auto firstDigit = k;

            while (k < left && k < firstDigit + 8
                   && ((rest[k] >= '0' && rest[k] <= '9')
                       || (hex && ((rest[k] >= 'a' && rest[k] <= 'f') || (rest[k] >= 'A' && rest[k] <= 'F')))))
                ++k;

            if (k > firstDigit && k < left && rest[k] == ';')
                continue;
        }

        return false;
    }

    return true;
}

bool isContinuation (unsigned char byte) noexcept
{
    return (byte & 0xC0) == 0x80;
}

bool isRegularFile (const juce::File& file)
{
   #if JUCE_WINDOWS
    return file.existsAsFile();
   #else
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
   #endif
}
} // namespace

bool isShortestFormUtf8 (const char* bytes, size_t numBytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    const auto* end = p + (bytes == nullptr ? 0 : numBytes);

    while (p < end)
    {
        const auto lead = *p;

        if (lead < 0x80)
        {
            ++p;
            continue;
        }

        // The allowed range of the second byte narrows after E0, ED, F0 and F4, which rules out
        // overlong forms, surrogates and code points above U+10FFFF.
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;

        if (lead >= 0xC2 && lead <= 0xDF)      length = 2;
        else if (lead == 0xE0)                 { length = 3; low = 0xA0; }
        else if (lead == 0xED)                 { length = 3; high = 0x9F; }
        else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
        else if (lead == 0xF0)                 { length = 4; low = 0x90; }
        else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
        else if (lead == 0xF4)                 { length = 4; high = 0x8F; }
        else                                   return false;   // a continuation byte, C0, C1 or F5..FF

        if ((size_t) (end - p) < length || p[1] < low || p[1] > high)
            return false;

        for (size_t k = 2; k < length; ++k)
            if (! isContinuation (p[k]))
                return false;

        p += length;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseUntrustedXmlText (const char* utf8, size_t numBytes, size_t maxBytes)
{
    if (utf8 == nullptr || numBytes == 0 || numBytes > maxBytes || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    // A NUL would end the text early in the framework's string handling.
    if (std::memchr (utf8, 0, numBytes) != nullptr)
        return {};

    // Before any check on the bytes: the checks below must see the characters the parser will.
    if (! isShortestFormUtf8 (utf8, numBytes))
        return {};

    // Our writers never emit these; a hostile one lets the parser read other files or expand
    // entities without bound.
    if (containsIgnoringCase (utf8, numBytes, "<!DOCTYPE") || containsIgnoringCase (utf8, numBytes, "<!ENTITY"))
        return {};

    int openings = 0;

    for (size_t i = 0; i < numBytes; ++i)
        if (utf8[i] == '<' && ++openings > kMaxUntrustedMarkupOpenings)
            return {};

    if (! hasPlainMarkup (utf8, numBytes, kMaxUntrustedNestingDepth) || ! hasOnlyPlainReferences (utf8, numBytes))
        return {};

    const auto text = juce::String::fromUTF8 (utf8, (int) numBytes);
    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseUntrustedXmlDocument (const void* data, size_t numBytes)
{
    auto* text = static_cast<const char*> (data);

    // A byte-order mark is harmless; text editors add it.
    if (text != nullptr && numBytes >= 3
        && (unsigned char) text[0] == 0xEF && (unsigned char) text[1] == 0xBB && (unsigned char) text[2] == 0xBF)
    {
        text += 3;
        numBytes -= 3;
    }

    return parseUntrustedXmlText (text, numBytes);
}

bool readUntrustedFileBytes (const juce::File& file, juce::MemoryBlock& bytes, size_t maxBytes)
{
    if (file.getFullPathName().isEmpty() || ! isRegularFile (file))
        return false;

    if (file.getSize() > (juce::int64) maxBytes)
        return false;

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return false;

    // The size may change between the check and the read: never read more than one byte past the cap.
    juce::MemoryBlock read;
    const auto bytesRead = stream.readIntoMemoryBlock (read, (ssize_t) maxBytes + 1);

    if (bytesRead == 0 || bytesRead > maxBytes)
        return false;

    bytes.swapWith (read);
    return true;
}

std::unique_ptr<juce::XmlElement> decodeUntrustedBinaryXml (const void* data, size_t numBytes, size_t maxTextBytes)
{
    if (data == nullptr || numBytes <= 8)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (textLength == 0 || textLength > maxTextBytes || textLength > numBytes - 8)
        return {};

    return parseUntrustedXmlText (static_cast<const char*> (data) + 8, textLength, maxTextBytes);
}

bool decodeUntrustedBase64 (const juce::String& text, juce::MemoryBlock& result, size_t maxBytes)
{
    const auto trimmed = text.trim();
    const auto dot = trimmed.indexOfChar ('.');

    if (dot <= 0 || dot > 10)
        return false;

    juce::uint64 count = 0;

    for (int i = 0; i < dot; ++i)
    {
        const auto c = trimmed[i];

        if (c < '0' || c > '9')
            return false;

        count = count * 10 + (juce::uint64) (c - '0');
    }

    // Only characters the decoder maps to six bits carry data.
    juce::uint64 dataCharacters = 0;

    for (auto p = trimmed.getCharPointer() + (dot + 1); ! p.isEmpty(); ++p)
    {
        const auto c = (int) *p;

        if (c >= 43 && c < 43 + 80)
            ++dataCharacters;
    }

    if (count > maxBytes || count > dataCharacters * 6 / 8)
        return false;

    juce::MemoryBlock decoded;

    if (! decoded.fromBase64Encoding (trimmed) || decoded.getSize() != (size_t) count)
        return false;

    result.swapWith (decoded);
    return true;
}
