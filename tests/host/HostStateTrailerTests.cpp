// The component state the built bundle writes ends with the VST3 layer's trailer: its private
// data (the wrapper's bypass), the private data's 64-bit size and "JUCEPrivateData". Such states
// damaged in the trailer, as a bad disk or a careless tool leaves them, handed back as a host
// opening the project does: none crashes, hangs or allocates what the damaged bytes ask for; the
// plug-in's own settings come back, and the wrapper's bypass only from an intact trailer.

#include <gtest/gtest.h>

#include "HostedState.h"

#include "support/AddressSpaceCap.h"
#include "support/HangWatchdog.h"

#include <string>
#include <vector>

using trovanello::test::HostState;
using trovanello::test::PreparedPlugin;

namespace
{
constexpr std::chrono::seconds decidedAtOnce { 60 };
constexpr float savedDrive = 0.3f, otherDrive = 0.7f;
const std::string identifier ("JUCEPrivateData");
constexpr size_t sizeFieldBytes = 8;

using Bytes = std::string;

Bytes bytesOf (const juce::MemoryBlock& block)
{
    return Bytes (static_cast<const char*> (block.getData()), block.getSize());
}

juce::MemoryBlock blockOf (const Bytes& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

Bytes littleEndian64 (juce::uint64 value)
{
    Bytes bytes;
    for (int i = 0; i < 8; ++i)
        bytes += (char) (value >> (8 * i));
    return bytes;
}

// The framework's value-tree stream form, as the wrapper's private data uses it.
Bytes compressedInt (juce::uint32 value)
{
    Bytes digits;
    for (; value > 0; value >>= 8)
        digits += (char) (value & 0xff);
    return (char) digits.size() + digits;
}

Bytes text (const char* characters)
{
    return Bytes (characters) + '\0';
}

// [plug-in state][0 as int64][private data][its size as int64][identifier]
struct Chunk
{
    Bytes pluginState, privateData;

    static Chunk split (const Bytes& whole)
    {
        const auto tail = sizeFieldBytes + identifier.size();
        juce::uint64 size = 0;
        for (size_t i = 0; i < 8; ++i)
            size |= (juce::uint64) (juce::uint8) whole[whole.size() - tail + i] << (8 * i);

        const auto privateStart = whole.size() - tail - (size_t) size;
        return { whole.substr (0, privateStart - sizeFieldBytes), whole.substr (privateStart, (size_t) size) };
    }

    Bytes withSize (juce::uint64 size) const
    {
        return pluginState + Bytes (sizeFieldBytes, '\0') + privateData + littleEndian64 (size) + identifier;
    }

    Bytes whole() const { return withSize (privateData.size()); }
};

// The private data with the wrapper's bypass property given as it appears in the stream.
Bytes privateDataWithBypass (const Bytes& propertyCount, const Bytes& value, const Bytes& children = compressedInt (0))
{
    return text ("JUCEPrivateData") + propertyCount + text ("Bypass") + value + children;
}

Bytes nestedArrays (int depth)
{
    Bytes bytes;
    bytes.reserve ((size_t) depth * 5);
    for (int i = 0; i < depth; ++i)
        bytes += compressedInt (5) + '\x07' + compressedInt (1);
    return bytes;
}

struct Case
{
    std::string name;
    Bytes chunk;
    float drive;                       // what Drive reads after the restore
    bool wrapperBypass;                // what the wrapper's bypass reads after the restore
    bool wrapperBypassBefore = false;
};

// One instance writes its state with Drive at savedDrive and the wrapper's bypass on; another,
// with Drive at otherDrive before each case, is handed the damaged copies.
class HostStateTrailer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (source.plugin.instance, nullptr) << source.plugin.error;
        ASSERT_NE (target.plugin.instance, nullptr) << target.plugin.error;
        ASSERT_NE ((*source).getBypassParameter(), nullptr);

        source.set (*(*source).getBypassParameter(), 1.0f);
        source.setDrive (savedDrive);
        written = std::make_unique<HostState> (*source);
        chunk = Chunk::split (bytesOf (written->component()));
        ASSERT_EQ (chunk.whole(), bytesOf (written->component()));
        ASSERT_FALSE (chunk.pluginState.empty());
        ASSERT_FALSE (chunk.privateData.empty());
    }

    void check (const Case& c)
    {
        SCOPED_TRACE (c.name);
        target.set (*(*target).getBypassParameter(), c.wrapperBypassBefore ? 1.0f : 0.0f);
        target.setDrive (otherDrive);
        {
            const trovanello::test::HangWatchdog watchdog ("a host restoring a state whose trailer has " + c.name, decidedAtOnce);
            const trovanello::test::AddressSpaceCap cap;
            target.restore (written->withComponent (blockOf (c.chunk)));
        }
        EXPECT_FLOAT_EQ (target.plugin.byName ("Drive")->getValue(), c.drive);
        EXPECT_EQ ((*target).getBypassParameter()->getValue() >= 0.5f, c.wrapperBypass);
    }

    PreparedPlugin source { 0.0f }, target { 0.0f };
    std::unique_ptr<HostState> written;
    Chunk chunk;
};
} // namespace

TEST_F (HostStateTrailer, ADamagedSizeIsNotTrustedAndTheSettingsComeBack)
{
    const juce::uint64 writtenSize = chunk.privateData.size();
    const juce::uint64 length = chunk.whole().size();
    std::vector<Case> cases { { "the size as written", chunk.whole(), savedDrive, true } };

    for (int bit = 0; bit < 64; ++bit)
        cases.push_back ({ "bit " + std::to_string (bit) + " of the size flipped",
                           chunk.withSize (writtenSize ^ (juce::uint64 (1) << bit)), savedDrive, false });

    for (const auto& [name, size] : { std::pair<const char*, juce::uint64> { "size 0", 0 },
                                      { "the chunk's length less one", length - 1 },
                                      { "the chunk's length", length },
                                      { "the chunk's length and one", length + 1 },
                                      { "size 2^63", juce::uint64 (1) << 63 },
                                      { "size 2^64 - 1", ~juce::uint64 (0) } })
        cases.push_back ({ name, chunk.withSize (size), savedDrive, false });

    // Without its last byte the identifier is not found, and with a byte after it neither: the
    // plug-in's state reads all the same.
    cases.push_back ({ "the chunk's last byte cut", chunk.whole().substr (0, length - 1), savedDrive, false });
    cases.push_back ({ "a byte after the identifier", chunk.whole() + 'x', savedDrive, false });

    for (const auto& c : cases)
        check (c);
}

// The wrapper's bypass is on before each case and the damaged data says off where it says anything.
TEST_F (HostStateTrailer, DamagedPrivateDataLeavesTheWrapperBypassAndTheSettingsComeBack)
{
    const auto huge = compressedInt (0x7fffffff);
    const auto bypassOff = compressedInt (1) + '\x03';
    const auto childTree = text ("JUCEPrivateData") + compressedInt (0) + compressedInt (0);
    const Bytes binary (1, '\x08');
    const Bytes array (1, '\x07');

    for (const auto& [name, privateData] : {
             std::pair<const char*, Bytes> { "a property count of 2^31 - 1", privateDataWithBypass (huge, bypassOff) },
             { "a child count of 2^31 - 1 before one child", privateDataWithBypass (compressedInt (1), bypassOff, huge + childTree) },
             { "a binary value of 2^31 - 1 bytes", privateDataWithBypass (compressedInt (1), huge + binary + compressedInt (0)) },
             { "an array of 2^31 - 1 values", privateDataWithBypass (compressedInt (1), compressedInt (3) + array + huge) },
             { "arrays nested 400000 deep", privateDataWithBypass (compressedInt (1), nestedArrays (400000)) },
             { "a value of another type", privateDataWithBypass (compressedInt (1), compressedInt (5) + '\x01' + Bytes (4, '\0')) },
             { "no property", text ("JUCEPrivateData") + compressedInt (0) + compressedInt (0) },
             { "nothing but zeros", Bytes (chunk.privateData.size(), '\0') } })
    {
        const Chunk damaged { chunk.pluginState, privateData };
        check ({ std::string ("private data with ") + name, damaged.whole(), savedDrive, true, true });
    }
}

TEST_F (HostStateTrailer, ATrailerWithoutThePluginStateChangesNoSetting)
{
    const auto sizeAndIdentifier = chunk.whole().substr (chunk.whole().size() - sizeFieldBytes - identifier.size());
    const Chunk emptyState { {}, chunk.privateData };

    check ({ "a trailer alone, size 0", littleEndian64 (0) + identifier, otherDrive, false });
    check ({ "a trailer alone, the size written", sizeAndIdentifier, otherDrive, false });
    check ({ "a trailer alone, the size written with bit 40 set",
             littleEndian64 (chunk.privateData.size() | (juce::uint64 (1) << 40)) + identifier, otherDrive, false });
    check ({ "a trailer on an empty plug-in state", emptyState.whole(), otherDrive, true });
}
