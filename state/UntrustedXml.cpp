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

std::unique_ptr<juce::XmlElement> parseUntrustedXmlText (const char* utf8, size_t numBytes, size_t maxBytes)
{
    if (utf8 == nullptr || numBytes == 0 || numBytes > maxBytes || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    // A NUL would end the text early in the framework's string handling.
    if (std::memchr (utf8, 0, numBytes) != nullptr)
        return {};

    if (! juce::CharPointer_UTF8::isValidString (utf8, (int) numBytes))
        return {};

    // Our writers never emit these; a hostile one lets the parser read other files or expand
    // entities without bound.
    if (containsIgnoringCase (utf8, numBytes, "<!DOCTYPE") || containsIgnoringCase (utf8, numBytes, "<!ENTITY"))
        return {};

    int openings = 0;

    for (size_t i = 0; i < numBytes; ++i)
        if (utf8[i] == '<' && ++openings > kMaxUntrustedMarkupOpenings)
            return {};

    const auto text = juce::String::fromUTF8 (utf8, (int) numBytes);
    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> readUntrustedXmlFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! isRegularFile (file))
        return {};

    if (file.getSize() > (juce::int64) kMaxUntrustedBlockBytes)
        return {};

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return {};

    // The size may change between the check and the read: never read more than one byte past the cap.
    juce::MemoryBlock bytes;
    const auto bytesRead = stream.readIntoMemoryBlock (bytes, (ssize_t) kMaxUntrustedBlockBytes + 1);

    if (bytesRead == 0 || bytesRead > kMaxUntrustedBlockBytes)
        return {};

    auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    // A byte-order mark is harmless; text editors add it.
    if (size >= 3 && (unsigned char) data[0] == 0xEF && (unsigned char) data[1] == 0xBB && (unsigned char) data[2] == 0xBF)
    {
        data += 3;
        size -= 3;
    }

    return parseUntrustedXmlText (data, size);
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

bool hasBase64Attribute (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName (i).startsWith ("base64:"))
            return true;

    for (auto* child : element.getChildIterator())
        if (hasBase64Attribute (*child))
            return true;

    return false;
}

bool tagNameEqualsIgnoringCase (const juce::XmlElement& element, juce::StringRef name)
{
    return element.getTagName().equalsIgnoreCase (name);
}

juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, juce::StringRef name)
{
    for (auto* child : parent.getChildIterator())
        if (tagNameEqualsIgnoringCase (*child, name))
            return child;

    return nullptr;
}
