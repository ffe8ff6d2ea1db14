#pragma once

// Documents that pass every byte check and size cap but are made of character references: the
// framework's parser copies an attribute value once for every reference in it, so such values
// once took seconds to minutes to read. Shared by the state, preset, window and host tests and
// the benchmarks; big inputs are made here rather than committed.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace trovanello::test
{
inline std::string repeated (const std::string& unit, size_t times)
{
    std::string text;
    text.reserve (unit.size() * times);

    for (size_t i = 0; i < times; ++i)
        text += unit;

    return text;
}

struct EscapedValue
{
    std::string name;
    std::string text;   // as it stands between the quotes
};

// Attribute values for a saved state's preset key: 2.1 MB and 6.5 MB.
inline std::vector<EscapedValue> referenceHeavyKeys()
{
    return { { "xxx&#65; x 262,000", repeated ("xxx&#65;", 262000) },
             { "(20 x, &#65;) x 262,000", repeated (std::string (20, 'x') + "&#65;", 262000) } };
}

// Attribute values for a preset file of about 1 MB.
inline std::vector<EscapedValue> referenceHeavyPresetValues()
{
    return { { "xxx&#65; x 131,000", repeated ("xxx&#65;", 131000) },
             { "&#65; x 209,000", repeated ("&#65;", 209000) } };
}

// A preset file whose root carries the value in an attribute the reader would otherwise ignore.
inline std::string presetWithRootAttribute (const std::string& escapedValue)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TROVANELLOParams note=\"" + escapedValue
         + "\"><PARAM id=\"Drive\" value=\"7\"/></TROVANELLOParams>\n";
}

// The framework's binary XML form around any text, also texts its writer would never produce:
// magic, little-endian length, text, NUL.
inline juce::MemoryBlock binaryText (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// The text of a state blob: what lies between its length and the end the length gives.
inline std::string binaryXmlBody (const juce::MemoryBlock& blob)
{
    if (blob.getSize() < 8)
        return {};

    const auto length = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (blob.getData(), 4));
    return std::string (static_cast<const char*> (blob.getData()) + 8, std::min (length, blob.getSize() - 8));
}

// A state the plug-in wrote with slot A's key replaced by a value as it stands in the text.
inline juce::MemoryBlock withPresetAPath (const juce::MemoryBlock& state, const std::string& escapedValue)
{
    auto text = binaryXmlBody (state);
    const std::string attribute ("presetAPath=\"");
    const auto start = text.find (attribute);

    if (start == std::string::npos)
        return {};

    const auto valueStart = start + attribute.size();
    text.replace (valueStart, text.find ('"', valueStart) - valueStart, escapedValue);
    return binaryText (text);
}
} // namespace trovanello::test
