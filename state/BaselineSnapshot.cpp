/*
 * Encodes the tracked parameters' normalised values as a little-endian binary block and reads such
 * blocks back. The three writers gather values from the live parameters, from a parameter tree or
 * from a plain list, and all end in writeSnapshot, which emits every tracked parameter in tracked
 * order. Both readers walk the entries through readTrackedEntries, which decodes one entry per
 * readEntry call and skips names that are not tracked; they differ in what they refuse and in what
 * they leave in the caller's values.
 */
#include "state/BaselineSnapshot.h"

#include "state/UntrustedXml.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Magic (4 bytes), version (2) and entry count (2); the count therefore sits at byte 6.
constexpr size_t headerBytes = 8;
// Length field, a one-byte name and the float: the least any entry can occupy, used to bound the
// claimed count against the block size.
constexpr size_t smallestEntryBytes = 2 + 1 + 4;
constexpr int longestName = 63;

float clampUnit (float value) noexcept
{
    // NaN fails both comparisons and comes back unchanged, so each caller rules NaN out before
    // clamping.
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

juce::MemoryBlock writeSnapshot (const TrackedValues& values)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // writeInt stores little-endian, matching the littleEndianInt check in both readers.
    out.writeInt ((int) kBaselineSnapshotMagic);
    // Neither reader checks this field.
    out.writeShort (1);
    out.writeShort ((short) kNumTrackedParameters);

    for (int i = 0; i < kNumTrackedParameters; ++i)
    {
        const juce::String id (TrackedParameterIds[i]);
        const auto length = id.getNumBytesAsUTF8();
        out.writeShort ((short) length);
        out.write (id.toRawUTF8(), length);
        out.writeFloat (values[(size_t) i]);
    }

    out.flush();
    return block;
}

// Reads one entry at offset; false when the bytes fall short or the entry is malformed.
bool readEntry (const juce::uint8* data, size_t size, size_t& offset, juce::String& name, float& value)
{
    // Callers keep offset at or below size, so this subtraction cannot wrap.
    if (size - offset < 2)
        return false;

    const auto length = (size_t) juce::ByteOrder::littleEndianShort (data + offset);
    offset += 2;

    // Example: a 10-byte name with 13 bytes left is refused, since the name and its 4-byte float
    // need 14.
    if (length == 0 || length > (size_t) longestName || size - offset < length + 4)
        return false;

    // Names are ASCII identifiers: bytes that are not text name no tracked parameter, and the
    // string conversion must not see invalid UTF-8 (it would read an overlong letter as the letter).
    const auto* nameBytes = reinterpret_cast<const char*> (data + offset);

    // A name failing these checks is cleared rather than refused, so the entry still consumes its
    // bytes and its value is still checked.
    if (isShortestFormUtf8 (nameBytes, length) && std::memchr (nameBytes, 0, length) == nullptr)
        name = juce::String::fromUTF8 (nameBytes, (int) length);
    else
        name.clear();

    offset += length;

    // The float is read as raw bits and copied into place, so its bytes are never reinterpreted
    // through a pointer.
    juce::uint32 bits = juce::ByteOrder::littleEndianInt (data + offset);
    offset += 4;
    std::memcpy (&value, &bits, sizeof (value));
    // NaN or infinity makes the whole entry malformed, which is why clampUnit never sees NaN on
    // this path.
    return std::isfinite (value);
}

size_t entryCount (const juce::uint8* data) noexcept
{
    // Callers have already checked that at least the 8 header bytes exist.
    return (size_t) juce::ByteOrder::littleEndianShort (data + 6);
}

// The entry loop both readers share: reads count entries from offset and hands each one that
// names a tracked parameter, its value clamped to 0..1, to take (index, value). False as soon
// as an entry is malformed or take refuses it; offset then stops inside the entries.
template <typename TakeEntry>
bool readTrackedEntries (const juce::uint8* data, size_t size, size_t count, size_t& offset, TakeEntry&& take)
{
    for (size_t entry = 0; entry < count; ++entry)
    {
        juce::String name;
        float value = 0.0f;

        if (! readEntry (data, size, offset, name, value))
            return false;

        const auto index = findTrackedIndex (name);

        // Names with no tracked index are skipped without calling take.
        if (index >= 0 && ! take ((size_t) index, clampUnit (value)))
            return false;
    }

    return true;
}
} // namespace

int findTrackedIndex (const juce::String& id)
{
    // Linear search with an exact, case-sensitive comparison.
    for (int i = 0; i < kNumTrackedParameters; ++i)
        if (id == TrackedParameterIds[i])
            return i;

    return -1;
}

juce::MemoryBlock makeBaselineSnapshot (juce::AudioProcessorValueTreeState& state)
{
    TrackedValues values {};

    for (int i = 0; i < kNumTrackedParameters; ++i)
        if (auto* parameter = state.getParameter (TrackedParameterIds[i]))
            values[(size_t) i] = parameter->getValue();

    return writeSnapshot (values);
}

TrackedValues trackedValuesOfTree (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
{
    TrackedValues values {};

    for (size_t i = 0; i < values.size(); ++i)
    {
        auto* parameter = state.getParameter (TrackedParameterIds[i]);
        const auto entry = tree.getChildWithProperty ("id", TrackedParameterIds[i]);

        if (parameter != nullptr && entry.isValid())
        {
            const auto& range = parameter->getNormalisableRange();
            // Snapping first gives the value the parameter would actually take; only then is it
            // normalised.
            values[i] = range.convertTo0to1 (range.snapToLegalValue ((float) (double) entry["value"]));
        }
    }

    return values;
}

juce::MemoryBlock makeBaselineSnapshotFromValues (const float* values, int numValues)
{
    TrackedValues clamped {};

    // A null or short list leaves the remaining values at 0. Example: {-0.5, 2.0, NaN} becomes {0,
    // 1, 0}; infinities clamp to 0 or 1.
    for (int i = 0; i < kNumTrackedParameters && i < numValues && values != nullptr; ++i)
        clamped[(size_t) i] = std::isnan (values[i]) ? 0.0f : clampUnit (values[i]);

    return writeSnapshot (clamped);
}

bool parseBaselineSnapshot (const juce::MemoryBlock& block, TrackedValues& values)
{
    const auto* data = static_cast<const juce::uint8*> (block.getData());
    const auto size = block.getSize();

    if (size < headerBytes || juce::ByteOrder::littleEndianInt (data) != kBaselineSnapshotMagic)
        return false;

    const auto count = entryCount (data);

    // Example: a 211-byte block allows at most (211 - 8) / 7 = 29 entries; a larger count is
    // refused before any entry is read.
    if (count == 0 || count > (size - headerBytes) / smallestEntryBytes)
        return false;

    bool seen[kNumTrackedParameters] = {};
    size_t offset = headerBytes;

    const auto entriesRead = readTrackedEntries (data, size, count, offset, [&] (size_t index, float value)
    {
        // A repeated name is accepted only when it carries the same clamped value; a conflicting
        // repeat fails the parse.
        if (seen[index] && values[index] != value)
            return false;

        values[index] = value;
        seen[index] = true;
        return true;
    });

    const auto anyKnown = std::find (std::begin (seen), std::end (seen), true) != std::end (seen);
    // Succeeds only if every entry read cleanly, at least one tracked name appeared and the
    // entries end exactly at the block's end. On failure, values may already hold some entries.
    return entriesRead && anyKnown && offset == size;
}

bool readBaselineSnapshotLeniently (const juce::MemoryBlock& block, TrackedValues& values)
{
    // Zeros first, so anything the read does not reach stays 0.
    values.fill (0.0f);

    const auto* data = static_cast<const juce::uint8*> (block.getData());
    const auto size = block.getSize();

    // There is no bound on the count here; readEntry checks each entry's bytes as it goes.
    if (size < 12 || juce::ByteOrder::littleEndianInt (data) != kBaselineSnapshotMagic)
        return false;

    const auto count = entryCount (data);

    if (count == 0)
        return false;

    size_t offset = headerBytes;

    // A later repeat overwrites an earlier one, and bytes after the last counted entry are never
    // looked at. On false, entries before the malformed one stay written.
    return readTrackedEntries (data, size, count, offset, [&] (size_t index, float value)
    {
        values[index] = value;
        return true;
    });
}
