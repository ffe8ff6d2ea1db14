#include "state/UntrustedXml.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

// An attribute value holding character references, found by the markup check: the parser
// would copy the value once per reference, so it gets the value empty and the decoded text is
// put in afterwards.
struct EscapedAttribute
{
    int element = 0;            // the element's position among all elements, in document order
    std::string_view name, value;
    bool droppable = false;     // a reference to no character empties it
    bool dropped = false;       // and one did
};

// A reference as the framework's writer emits it.
struct Reference
{
    size_t length = 0;          // up to and including ';'; 0 when it is none
    juce::juce_wchar character = 0;
    bool namesCharacter = false;
};

// One reference at p (just after its '&'): one of the five named ones or a decimal or hex number
// of at most eight digits. Anything else has length 0: an entity the parser would look up (one
// whose name holds markup is parsed again as elements), or a number no writer of ours produces.
// A number naming no character (0, a surrogate, above U+10FFFF), which the parser would turn
// into an invalid string, is a reference that does not name a character.
Reference readReference (const char* p, const char* end) noexcept
{
    const auto left = (size_t) (end - p);

    static constexpr std::pair<std::string_view, char> named[] {
        { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' }
    };

    for (const auto& [name, c] : named)
        if (left >= name.size() && std::memcmp (p, name.data(), name.size()) == 0)
            return { name.size(), (juce::juce_wchar) c, true };

    if (left == 0 || p[0] != '#')
        return {};

    const auto hex = left > 1 && (p[1] == 'x' || p[1] == 'X');
    const size_t firstDigit = hex ? 2 : 1;
    size_t k = firstDigit;
    juce::uint32 code = 0;

    for (; k < left && k < firstDigit + 8; ++k)
    {
        const auto c = p[k];
        int digit = -1;

        if (c >= '0' && c <= '9')                    digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')        digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')        digit = c - 'A' + 10;

        if (digit < 0)
            break;

        code = code * (hex ? 16u : 10u) + (juce::uint32) digit;
    }

    if (k == firstDigit || k == left || p[k] != ';')
        return {};

    const auto names = code != 0 && (code < 0xD800 || code > 0xDFFF) && code <= 0x10FFFF;
    return { k + 1, names ? (juce::juce_wchar) code : 0, names };
}

// Accepts only the markup our writers produce: elements with ASCII names and quoted attribute
// values, each name once per element, at most kMaxUntrustedReferencesPerValue references in a
// value, text, comments, CDATA and the XML declaration, nested at most maxDepth deep. The
// framework's parser is lenient with anything else, recurses per element and asserts on names
// it would not write itself, so everything else is refused before it parses. Collects the
// attribute values that hold references.
bool hasPlainMarkup (const char* text, size_t numBytes, int maxDepth, DroppableAttributeNames droppable,
                     std::vector<EscapedAttribute>& escaped)
{
    const auto* p = text;
    const auto* end = text + numBytes;
    int depth = 0;
    int attributes = 0;
    int elements = 0;
    bool seenElement = false;
    std::vector<std::string_view> names;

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

    // The framework keeps every copy of a name and its readers see only the first.
    auto namesAreDistinct = [&]
    {
        std::sort (names.begin(), names.end());
        return std::adjacent_find (names.begin(), names.end()) == names.end();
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
            const auto element = elements++;
            names.clear();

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
                const auto* nameStart = p;

                if (p == beforeSpaces || ++attributes > kMaxUntrustedAttributes || ! readName())
                    return false;

                const std::string_view name (nameStart, (size_t) (p - nameStart));
                names.push_back (name);
                skipSpaces();
                if (p == end || *p != '=') return false;
                ++p;
                skipSpaces();
                if (p == end || (*p != '"' && *p != '\'')) return false;

                const auto* valueStart = p + 1;
                const auto* valueEnd = static_cast<const char*> (std::memchr (valueStart, *p, (size_t) (end - valueStart)));

                if (valueEnd == nullptr)
                    return false;

                const std::string_view value (valueStart, (size_t) (valueEnd - valueStart));
                const auto references = std::count (value.begin(), value.end(), '&');

                if (references > kMaxUntrustedReferencesPerValue)
                    return false;

                if (references > 0)
                    escaped.push_back ({ element, name, value,
                                         std::find (droppable.begin(), droppable.end(), name) != droppable.end() });

                p = valueEnd + 1;
            }

            if (! namesAreDistinct())
                return false;
        }
    }

    return true;
}

// Every '&' must start one of the references the framework's writer emits, naming a character
// unless it lies in a droppable attribute value, which is then marked as dropped.
bool hasOnlyPlainReferences (const char* text, size_t numBytes, std::vector<EscapedAttribute>& escaped)
{
    int references = 0;
    const auto* end = text + numBytes;
    size_t value = 0;   // the first escaped value not yet passed; both run in document order

    for (const auto* p = text; (p = static_cast<const char*> (std::memchr (p, '&', (size_t) (end - p)))) != nullptr;)
    {
        while (value < escaped.size() && p >= escaped[value].value.data() + escaped[value].value.size())
            ++value;

        const auto reference = readReference (++p, end);

        if (++references > kMaxUntrustedReferences || reference.length == 0)
            return false;

        if (! reference.namesCharacter)
        {
            // A reference inside a value ends before the value's closing quote, or has length 0.
            const auto inValue = value < escaped.size() && p > escaped[value].value.data();

            if (! inValue || ! escaped[value].droppable)
                return false;

            escaped[value].dropped = true;
        }

        p += reference.length;
    }

    return true;
}

// The value as the parser reads it: references decoded, everything else as it stands.
juce::String decodeAttributeValue (std::string_view value)
{
    juce::MemoryOutputStream decoded (value.size());
    const auto* p = value.data();
    const auto* end = p + value.size();

    while (p < end)
    {
        const auto* reference = static_cast<const char*> (std::memchr (p, '&', (size_t) (end - p)));

        if (reference == nullptr)
        {
            decoded.write (p, (size_t) (end - p));
            break;
        }

        decoded.write (p, (size_t) (reference - p));
        const auto read = readReference (reference + 1, end);
        jassert (read.namesCharacter);   // checked with the whole text before
        decoded.appendUTF8Char (read.character);
        p = reference + 1 + read.length;
    }

    return decoded.toUTF8();
}

// Puts the decoded values into the parsed elements, walking them in document order.
void putDecodedValues (juce::XmlElement& element, int& position, const std::vector<EscapedAttribute>& escaped, size_t& next)
{
    const auto own = position++;

    for (; next < escaped.size() && escaped[next].element == own; ++next)
    {
        const auto& attribute = escaped[next];
        element.setAttribute (juce::Identifier (juce::String (attribute.name.data(), attribute.name.size())),
                              attribute.dropped ? juce::String() : decodeAttributeValue (attribute.value));
    }

    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            putDecodedValues (*child, position, escaped, next);
}

// Parses the checked text. The values that hold references reach the parser empty and are
// decoded here in one pass each; the element and attribute structure is the same either way.
std::unique_ptr<juce::XmlElement> parseCheckedText (const char* utf8, size_t numBytes, const std::vector<EscapedAttribute>& escaped)
{
    if (escaped.empty())
        return juce::XmlDocument (juce::String::fromUTF8 (utf8, (int) numBytes)).getDocumentElement();

    juce::MemoryOutputStream withoutReferences (numBytes);
    const auto* copied = utf8;

    for (const auto& attribute : escaped)
    {
        withoutReferences.write (copied, (size_t) (attribute.value.data() - copied));
        copied = attribute.value.data() + attribute.value.size();
    }

    withoutReferences.write (copied, (size_t) (utf8 + numBytes - copied));
    auto root = juce::XmlDocument (withoutReferences.toUTF8()).getDocumentElement();

    if (root != nullptr)
    {
        int position = 0;
        size_t next = 0;
        putDecodedValues (*root, position, escaped, next);
    }

    return root;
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

bool holdsShortestFormUtf8 (const juce::String& text) noexcept
{
    const auto* bytes = text.toRawUTF8();
    return isShortestFormUtf8 (bytes, std::strlen (bytes));
}

std::unique_ptr<juce::XmlElement> parseUntrustedXmlText (const char* utf8, size_t numBytes, size_t maxBytes,
                                                         DroppableAttributeNames droppable)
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

    std::vector<EscapedAttribute> escaped;

    if (! hasPlainMarkup (utf8, numBytes, kMaxUntrustedNestingDepth, droppable, escaped)
        || ! hasOnlyPlainReferences (utf8, numBytes, escaped))
        return {};

    return parseCheckedText (utf8, numBytes, escaped);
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

std::unique_ptr<juce::XmlElement> decodeUntrustedBinaryXml (const void* data, size_t numBytes, size_t maxTextBytes,
                                                            DroppableAttributeNames droppable)
{
    if (data == nullptr || numBytes <= 8)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (textLength == 0 || textLength > maxTextBytes || textLength > numBytes - 8)
        return {};

    return parseUntrustedXmlText (static_cast<const char*> (data) + 8, textLength, maxTextBytes, droppable);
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
