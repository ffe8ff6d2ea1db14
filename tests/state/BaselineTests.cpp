/*
 * Tests parameter comparison and the baseline snapshot format: a 4-byte magic, a 16-bit version
 * and entry count, then for each entry a 16-bit name length, the name and a float. SnapshotBytes
 * builds such bytes by hand, broken ones included. The tests check the plug-in's writer byte by
 * byte, run a strict and a lenient reader over a table of inputs, and check how each fills a
 * TrackedValues array whose slots follow the writer's parameter order. parameterValuesEqual is
 * checked for per-parameter rounding, unknown IDs and NaN.
 */
#include <gtest/gtest.h>

#include "state/BaselineSnapshot.h"
#include "state/ParameterCompare.h"
#include "tests/state/ParameterStateHolder.h"

#include <cmath>
#include <limits>
#include <string>

namespace
{
// Writes snapshot bytes field by field, independently of the plug-in's writer.
struct SnapshotBytes
{
    juce::MemoryOutputStream out;

    // JUCE's writeShort writes little-endian, matching the hand decoding below; a count of 14
    // still needs entries added to match it.
    SnapshotBytes& header (const char* magic = "1BVK", int version = 1, int count = 14)
    {
        out.write (magic, 4);
        out.writeShort ((short) version);
        out.writeShort ((short) count);
        return *this;
    }

    SnapshotBytes& entry (const juce::String& name, float value)
    {
        // The length counts UTF-8 bytes, not characters.
        out.writeShort ((short) name.getNumBytesAsUTF8());
        out.write (name.toRawUTF8(), name.getNumBytesAsUTF8());
        out.writeFloat (value);
        return *this;
    }

    // The name as raw bytes, also bytes that are no valid UTF-8.
    SnapshotBytes& rawEntry (const std::string& nameBytes, float value)
    {
        out.writeShort ((short) nameBytes.size());
        out.write (nameBytes.data(), nameBytes.size());
        out.writeFloat (value);
        return *this;
    }

    // Appends one raw byte, used for trailing data and for hand-built entries.
    SnapshotBytes& byte (int b)
    {
        out.writeByte ((char) b);
        return *this;
    }

    juce::MemoryBlock block() const { return out.getMemoryBlock(); }
};

// Copies only the first size bytes, to make snapshots cut short.
juce::MemoryBlock truncated (const juce::MemoryBlock& block, size_t size)
{
    return juce::MemoryBlock (block.getData(), size);
}

// A known non-zero fill shows afterwards which slots a reader wrote.
TrackedValues filled (float value)
{
    TrackedValues values;
    values.fill (value);
    return values;
}
} // namespace

TEST (ParameterCompare, EqualityTable)
{
    ParameterStateHolder holder;
    // Converts a plain value to the parameter's 0–1 range, the form parameterValuesEqual takes.
    auto normalised = [&] (const char* id, float plain) { return holder.state.getParameter (id)->convertTo0to1 (plain); };

    // Drive rounds to whole numbers (10.2 and 10.4 both to 10, 10.6 to 11) and Output to two
    // decimals (1.004 and 1.001 to 1.00, 1.006 to 1.01).
    const std::tuple<const char*, float, float, bool> plainCases[] = {
        { "Drive", 10.2f, 10.4f, true },
        { "Drive", 10.2f, 10.6f, false },
        { "Output", 1.004f, 1.001f, true },
        { "Output", 1.004f, 1.006f, false },
        { "Input", -3.0f, -3.0f, true },
        { "ClipMode", 2.0f, 3.0f, false },
        { "Bypass", 0.0f, 1.0f, false },
    };

    for (const auto& [id, a, b, equal] : plainCases)
        EXPECT_EQ (parameterValuesEqual (holder.state, id, normalised (id, a), normalised (id, b)), equal) << id << " " << a << " " << b;

    // Halves go to the even neighbour, for whole numbers and for two decimals.
    EXPECT_EQ (quantiseForCompare ("ClipMode", 2.5), 2.0);
    EXPECT_EQ (quantiseForCompare ("Drive", 3.5), 4.0);
    EXPECT_EQ (quantiseForCompare ("Bypass", 0.5), 0.0);
    EXPECT_EQ (quantiseForCompare ("Output", 0.125), 0.12);
    EXPECT_EQ (quantiseForCompare ("Output", 0.375), 0.38);
    EXPECT_EQ (quantiseForCompare ("Ceiling", -1.004), -1.0);

    // Unknown IDs compare within 1e-6; NaN is never equal, not even to itself.
    EXPECT_TRUE (parameterValuesEqual (holder.state, "Nope", 0.5f, 0.5000005f));
    EXPECT_FALSE (parameterValuesEqual (holder.state, "Nope", 0.5f, 0.50001f));
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    for (const auto* id : { "Drive", "Output", "Nope" })
    {
        EXPECT_FALSE (parameterValuesEqual (holder.state, id, nan, nan)) << id;
        EXPECT_FALSE (parameterValuesEqual (holder.state, id, nan, 0.5f)) << id;
    }
}

TEST (BaselineSnapshot, WriterProducesTheDocumentedLayout)
{
    ParameterStateHolder holder;
    holder.setPlain ("Drive", 50.0f);
    holder.setPlain ("Bypass", 1.0f);
    // Default state except Drive at 50 and Bypass on.
    const auto block = makeBaselineSnapshot (holder.state);
    // 8 header bytes plus, for each of the 14 entries, 2 length bytes, the name and 4 value bytes:
    // 8 + 14 × 6 + 119 name bytes = 211.
    ASSERT_EQ (block.getSize(), 211u);

    // Decode by hand.
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "1BVK");
    // Version and count are read back little-endian.
    EXPECT_EQ (bytes[4] | (bytes[5] << 8), 1);
    EXPECT_EQ (bytes[6] | (bytes[7] << 8), 14);

    const char* expectedOrder[] = { "Input", "Ceiling", "Output", "Drive", "ClipMode", "Oversampling", "DualMono",
                                    "MSPostClip", "SafeLimiterMode", "MidVolume", "SideVolume", "OutputHPF", "OutputLPF", "Bypass" };
    size_t offset = 8;

    for (const auto* id : expectedOrder)
    {
        const auto length = (size_t) (bytes[offset] | (bytes[offset + 1] << 8));
        offset += 2;
        EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes + offset), length), std::string (id));
        offset += length;
        float value = 0.0f;
        // The float is copied in host byte order and must equal the parameter's normalised value.
        std::memcpy (&value, bytes + offset, 4);
        offset += 4;
        EXPECT_EQ (value, holder.state.getParameter (id)->getValue()) << id;
    }

    EXPECT_EQ (offset, 211u);

    // The list writer clamps and pads with zeros.
    const float values[] = { 1.5f, -0.2f, 0.25f };
    // Three values given: 1.5 clamps to 1 and −0.2 to 0, and slots past the third are written as
    // 0, so read[13] loses its 0.9.
    TrackedValues read = filled (0.9f);
    ASSERT_TRUE (parseBaselineSnapshot (makeBaselineSnapshotFromValues (values, 3), read));
    EXPECT_EQ (read[0], 1.0f);
    EXPECT_EQ (read[1], 0.0f);
    EXPECT_EQ (read[2], 0.25f);
    EXPECT_EQ (read[13], 0.0f);
}

TEST (BaselineSnapshot, StrictAndLenientReaderTable)
{
    ParameterStateHolder holder;
    const auto good = makeBaselineSnapshot (holder.state);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // 63 letters; appending one more makes the 64-byte name that must be refused.
    const juce::String longName = juce::String::repeatedString ("x", 63);

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        bool strict, lenient;
    };

    // Strict fails where lenient succeeds on an unknown-only snapshot, a trailing byte, duplicates
    // that differ after clamping and an overlong letter; both accept another version and an extra
    // entry with an odd name beside a known one, and both reject a count of 0 or past the data, a
    // zero or 64-byte name, NaN and infinity.
    const Case cases[] = {
        { "written snapshot", good, true, true },
        { "cut by one byte", truncated (good, good.getSize() - 1), false, false },
        { "header only", truncated (good, 8), false, false },
        { "shorter than a header", truncated (good, 5), false, false },
        { "empty", {}, false, false },
        { "wrong magic", SnapshotBytes().header ("KVB1", 1, 1).entry ("Drive", 0.5f).block(), false, false },
        { "count 0", SnapshotBytes().header ("1BVK", 1, 0).entry ("Drive", 0.5f).block(), false, false },
        { "count beyond the data", SnapshotBytes().header ("1BVK", 1, 3).entry ("Drive", 0.5f).block(), false, false },
        { "name length 0", SnapshotBytes().header ("1BVK", 1, 1).entry ("", 0.5f).byte (0).byte (0).byte (0).block(), false, false },
        { "name length 64", SnapshotBytes().header ("1BVK", 1, 1).entry (longName + "x", 0.5f).block(), false, false },
        { "name length 63 and a known name", SnapshotBytes().header ("1BVK", 1, 2).entry (longName, 0.1f).entry ("Drive", 0.5f).block(), true, true },
        { "NaN", SnapshotBytes().header ("1BVK", 1, 1).entry ("Drive", nan).block(), false, false },
        { "infinity", SnapshotBytes().header ("1BVK", 1, 1).entry ("Drive", inf).block(), false, false },
        { "only an unknown name", SnapshotBytes().header ("1BVK", 1, 1).entry ("Volume", 0.5f).block(), false, true },
        { "trailing byte", SnapshotBytes().header ("1BVK", 1, 1).entry ("Drive", 0.5f).byte (7).block(), false, true },
        { "Drive twice, equal", SnapshotBytes().header ("1BVK", 1, 2).entry ("Drive", 0.5f).entry ("Drive", 0.5f).block(), true, true },
        { "Drive twice, differing", SnapshotBytes().header ("1BVK", 1, 2).entry ("Drive", 0.5f).entry ("Drive", 0.75f).block(), false, true },
        { "Drive twice, equal once clamped", SnapshotBytes().header ("1BVK", 1, 2).entry ("Drive", 1.5f).entry ("Drive", 2.0f).block(), true, true },
        { "other version", SnapshotBytes().header ("1BVK", 9, 1).entry ("Drive", 0.5f).block(), true, true },
        { "overlong letter in a known name", SnapshotBytes().header ("1BVK", 1, 1).rawEntry ("Dri\xC1\xB6" "e", 0.5f).block(), false, true },
        { "invalid UTF-8 name", SnapshotBytes().header ("1BVK", 1, 2).entry (juce::String ("Drive"), 0.5f).byte (2).byte (0).byte (0xff).byte (0xfe).byte (0).byte (0).byte (0).byte (0).block(), true, true },
    };

    for (const auto& c : cases)
    {
        // Fresh arrays filled with 0.9 for every case, so one case's reads cannot affect the next.
        TrackedValues strict = filled (0.9f);
        TrackedValues lenient = filled (0.9f);
        EXPECT_EQ (parseBaselineSnapshot (c.block, strict), c.strict) << c.name;
        EXPECT_EQ (readBaselineSnapshotLeniently (c.block, lenient), c.lenient) << c.name;
    }

    // Values: clamped; strict keeps the caller's values for absent entries, lenient zeros them
    // and lets a later duplicate win.
    const auto clamped = SnapshotBytes().header ("1BVK", 1, 2).entry ("Drive", 1.5f).entry ("Input", -0.2f).block();
    TrackedValues strict = filled (0.9f);
    ASSERT_TRUE (parseBaselineSnapshot (clamped, strict));
    // Slot 3 is Drive and slot 0 Input, both clamped; slot 1, Ceiling, was absent and strict left
    // the caller's 0.9.
    EXPECT_EQ (strict[3], 1.0f);
    EXPECT_EQ (strict[0], 0.0f);
    EXPECT_EQ (strict[1], 0.9f);

    TrackedValues lenient = filled (0.9f);
    ASSERT_TRUE (readBaselineSnapshotLeniently (clamped, lenient));
    EXPECT_EQ (lenient[3], 1.0f);
    // Lenient zeroed the absent Ceiling.
    EXPECT_EQ (lenient[1], 0.0f);

    const auto twice = SnapshotBytes().header ("1BVK", 1, 2).entry ("Drive", 0.5f).entry ("Drive", 0.75f).block();
    ASSERT_TRUE (readBaselineSnapshotLeniently (twice, lenient));
    // The later of the two Drive entries wins.
    EXPECT_EQ (lenient[3], 0.75f);

    // A failing lenient read keeps what it read before the fault.
    const auto faultAfterOne = SnapshotBytes().header ("1BVK", 1, 2).entry ("Drive", 0.5f).entry ("Input", nan).block();
    // lenient still holds 0.75 from the previous read, so reading 0.5 afterwards shows the first
    // entry was stored before the NaN made the read fail.
    EXPECT_FALSE (readBaselineSnapshotLeniently (faultAfterOne, lenient));
    EXPECT_EQ (lenient[3], 0.5f);
}
