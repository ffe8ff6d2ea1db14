/*
 * Checks the embedded-resource table against a copy written out here: the identifier and
 * source-file-name lists, the exact text of every factory preset, the leading bytes behind each
 * entry, and byte equality of one font with its file on disk. findEmbeddedResource looks an entry
 * up by identifier and reports the size through its reference argument. A miss returns null and
 * sets the size to zero. The lookup hash is recomputed locally, so the tests can show that a name
 * sharing a real identifier's hash is still refused and that no two identifiers in the table
 * collide.
 */
#include "state/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
// Selects which leading signature bytes the lookup test expects for an entry.
enum class Kind
{
    preset,
    png,
    font
};

// One row of the resource table: the identifier, the source file it came from, and its kind.
struct Entry
{
    // The name passed to findEmbeddedResource, which is compared exactly, case included.
    const char* identifier;
    const char* fileName;
    Kind kind;
};

// The resource table, written out here independently of the code under test.
const Entry resourceTable[] = {
    { "_808__Bass_Smasher_kov", "808 & Bass Smasher.kov", Kind::preset },
    { "_808_Juice_kov", "808 Juice.kov", Kind::preset },
    { "A_Taste_Of_Diode_kov", "A Taste Of Diode.kov", Kind::preset },
    { "A_Taste_Of_Tube_kov", "A Taste Of Tube.kov", Kind::preset },
    { "Default_kov", "Default.kov", Kind::preset },
    { "Dirty_Sides_kov", "Dirty Sides.kov", Kind::preset },
    { "Get_That_Loop_Singing_kov", "Get That Loop Singing.kov", Kind::preset },
    { "Kick_Clip_kov", "Kick Clip.kov", Kind::preset },
    { "Master_Push_kov", "Master Push.kov", Kind::preset },
    { "Mix_Bus_Centre_Focus_kov", "Mix Bus Centre Focus.kov", Kind::preset },
    { "Sample_Revitalised_kov", "Sample Revitalised.kov", Kind::preset },
    { "Smashed_Rooms_kov", "Smashed Rooms.kov", Kind::preset },
    { "Snare_Crack_kov", "Snare Crack.kov", Kind::preset },
    { "Subtle_Tube_Colour_kov", "Subtle Tube Colour.kov", Kind::preset },
    { "Tracking_Drums_kov", "Tracking Drums.kov", Kind::preset },
    { "Very_Excited_Bass_kov", "Very Excited Bass.kov", Kind::preset },
    { "TROVANELLO_GRID_png", "TROVANELLO GRID.png", Kind::png },
    { "TROVANELLO_SLIDER_BLUE_png", "TROVANELLO_SLIDER_BLUE.png", Kind::png },
    { "TROVANELLO_SLIDER_WHITE_png", "TROVANELLO_SLIDER_WHITE.png", Kind::png },
    { "TROVANELLO_BG_png", "TROVANELLO_BG.png", Kind::png },
    { "TROVANELLO_BG_MONO_png", "TROVANELLO_BG_MONO.png", Kind::png },
    { "TROVANELLO_KNOB_BLACK_png", "TROVANELLO_KNOB_BLACK.png", Kind::png },
    { "trovanello_KNOB_ORANGE_png", "trovanello_KNOB_ORANGE.png", Kind::png },
    { "TROVANELLO_KNOB_RED_png", "TROVANELLO_KNOB_RED.png", Kind::png },
    { "TROVANELLO_KNOB_WHITE_png", "TROVANELLO_KNOB_WHITE.png", Kind::png },
    { "trovanello_SLIDER_png", "trovanello_SLIDER.png", Kind::png },
    { "JostBlack_ttf", "JostBlack.ttf", Kind::font },
    { "MontserratBold_ttf", "MontserratBold.ttf", Kind::font },
    { "MontserratLight_ttf", "MontserratLight.ttf", Kind::font },
    { "MontserratMedium_ttf", "MontserratMedium.ttf", Kind::font },
};

// One factory preset row: the columns that differ between presets, as printed text.
struct PresetRow
{
    const char* name;
    // The expected length of the text expectedPresetText builds. The first row's 637 is Default's
    // 608, plus 15 extra characters in Ceiling and 14 in Drive.
    int bytes;
    // Values are kept as their exact printed strings, so the comparison is byte for byte rather
    // than numeric.
    const char* ceiling;
    const char* drive;
    const char* clipMode;
    const char* oversampling;
    const char* dualMono;
    const char* midVolume;
    const char* sideVolume;
    const char* outputHpf;
};

// Each name plus ".kov" must appear as a file name in resourceTable, or the test fails at the
// identifier lookup.
const PresetRow presetTable[] = {
    { "808 & Bass Smasher", 637, "-2.265186309814453", "49.95999908447266", "6.0", "0.0", "0.0", "0.0", "0.0", "0.0" },
    { "808 Juice", 637, "-2.265186309814453", "9.739999771118164", "2.0", "0.0", "0.0", "0.0", "0.0", "0.0" },
    { "A Taste Of Diode", 637, "-2.265186309814453", "14.65999984741211", "4.0", "0.0", "0.0", "0.0", "0.0", "0.0" },
    { "A Taste Of Tube", 637, "-2.265186309814453", "14.65999984741211", "2.0", "0.0", "0.0", "0.0", "0.0", "0.0" },
    { "Default", 608, "0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0" },
    { "Dirty Sides", 650, "-1.03593635559082", "14.67999935150146", "4.0", "0.0", "0.0", "0.0", "2.045436859130859", "0.0" },
    { "Get That Loop Singing", 652, "-0.5235013961791992", "50.36999893188477", "4.0", "2.0", "1.0", "0.0", "1.229062557220459", "0.0" },
    { "Kick Clip", 651, "-0.9907464981079102", "25.1299991607666", "3.0", "0.0", "0.0", "0.0", "0.0", "99.61915588378906" },
    { "Master Push", 653, "-0.9909353256225586", "9.949999809265137", "6.0", "2.0", "0.0", "0.0", "0.9631862640380859", "0.0" },
    { "Mix Bus Centre Focus", 652, "-0.9909353256225586", "9.949999809265137", "1.0", "2.0", "0.0", "1.986937522888184", "0.0", "0.0" },
    { "Sample Revitalised", 652, "-0.9903745651245117", "20.02000045776367", "2.0", "2.0", "1.0", "0.0", "1.229062557220459", "0.0" },
    { "Smashed Rooms", 637, "-4.016439914703369", "89.63999938964844", "9.0", "2.0", "1.0", "0.0", "0.0", "0.0" },
    { "Snare Crack", 652, "-0.9761209487915039", "49.62999725341797", "5.0", "0.0", "0.0", "0.0", "0.0", "99.61915588378906" },
    { "Subtle Tube Colour", 637, "-1.038376808166504", "5.119999885559082", "2.0", "0.0", "0.0", "0.0", "0.0", "0.0" },
    { "Tracking Drums", 638, "-0.9890642166137695", "20.43999862670898", "2.0", "2.0", "0.0", "0.0", "0.0", "0.0" },
    { "Very Excited Bass", 650, "-2.97824764251709", "69.83000183105469", "8.0", "0.0", "0.0", "0.0", "0.0", "99.61915588378906" },
};

// Builds the preset file: an XML declaration, a blank line, the root element, one PARAM line per
// id in fixed order, and the closing tag, each line ending in a newline.
std::string expectedPresetText (const PresetRow& row)
{
    // Ids that every factory preset shares take constant values, and the rest come from the row.
    const std::pair<const char*, const char*> params[] = {
        { "Bypass", "0.0" },        { "Input", "0.0" },
        { "Output", "0.0" },        { "MidVolume", row.midVolume },
        { "SideVolume", row.sideVolume }, { "MSPostClip", "0.0" },
        { "SafeLimiterMode", "1.0" }, { "Oversampling", row.oversampling },
        { "Ceiling", row.ceiling }, { "Drive", row.drive },
        { "ClipMode", row.clipMode }, { "DualMono", row.dualMono },
        { "OutputHPF", row.outputHpf }, { "OutputLPF", "20000.0" },
    };

    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<TROVANELLOParams>\n";
    for (const auto& [id, value] : params)
        text += std::string ("  <PARAM id=\"") + id + "\" value=\"" + value + "\"/>\n";
    text += "</TROVANELLOParams>\n";
    return text;
}

// The size starts at -1 and is used only when data is non-null. A miss gives an empty string,
// which never equals a preset text.
std::string embeddedText (const char* identifier)
{
    int size = -1;
    const char* data = findEmbeddedResource (identifier, size);
    return data == nullptr ? std::string() : std::string (data, (size_t) size);
}

// Maps a file name back to its identifier through the table. The result is empty when nothing
// matches, which the preset test treats as a failure.
std::string identifierForFileName (const std::string& fileName)
{
    for (const auto& entry : resourceTable)
        if (fileName == entry.fileName)
            return entry.identifier;
    return {};
}

// h = 31*h + c over the characters, with each char sign-extended first. "EF" gives 69*31+70 = 2209
// and "De" gives 68*31+101 = 2209, so names that differ only in those two leading characters hash
// the same.
std::uint32_t lookupHash (const char* name)
{
    std::uint32_t h = 0;
    for (const char* c = name; *c != 0; ++c)
        h = 31u * h + (std::uint32_t) (std::int32_t) (signed char) *c;
    return h;
}

// Reads the whole file in binary mode. A file that cannot be opened yields an empty vector.
std::vector<char> readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}
} // namespace

TEST (EmbeddedResources, BothListsHoldTheThirtyEntriesInTableOrder)
{
    // The count is checked at compile time and again against the local table.
    static_assert (kNumEmbeddedResources == 30);
    ASSERT_EQ (std::size (resourceTable), (size_t) kNumEmbeddedResources);

    for (int i = 0; i < kNumEmbeddedResources; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_STREQ (kEmbeddedResourceIdentifiers[i], resourceTable[i].identifier);
        EXPECT_STREQ (kEmbeddedResourceSourceFileNames[i], resourceTable[i].fileName);
    }
}

TEST (EmbeddedResources, EveryFactoryPresetIsByteIdenticalToTheTable)
{
    for (const auto& row : presetTable)
    {
        SCOPED_TRACE (row.name);
        const auto expected = expectedPresetText (row);
        // Checks the row itself first: if the layout and the byte count disagree, the row is at
        // fault before the embedded data is read.
        ASSERT_EQ ((int) expected.size(), row.bytes) << "the table's byte count and its layout disagree";

        const auto identifier = identifierForFileName (std::string (row.name) + ".kov");
        ASSERT_FALSE (identifier.empty());
        EXPECT_EQ (embeddedText (identifier.c_str()), expected);
    }

    // Default is also checked on its own, directly by identifier.
    EXPECT_EQ (embeddedText ("Default_kov").size(), 608u);
}

TEST (EmbeddedResources, EveryEntryIsFoundWithDataOfItsKind)
{
    for (const auto& entry : resourceTable)
    {
        SCOPED_TRACE (entry.identifier);
        int size = -1;
        const char* data = findEmbeddedResource (entry.identifier, size);
        ASSERT_NE (data, nullptr);
        // More than 8 bytes, so every signature comparison below stays inside the block.
        ASSERT_GT (size, 8);

        // Each kind must begin with its file format's signature.
        switch (entry.kind)
        {
            case Kind::preset: EXPECT_EQ (std::string (data, 5), "<?xml"); break;
            case Kind::png:    EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0); break;
            case Kind::font:   EXPECT_EQ (std::memcmp (data, "\x00\x01\x00\x00", 4), 0) << "not a TrueType file"; break;
        }
    }
}

TEST (EmbeddedResources, FontBlockIsOurFileByteForByte)
{
    // An empty read means the source font was not found, so the test stops here.
    const auto onDisk = readFile (std::string (TROVANELLO_RESOURCES_DIR) + "/JostBlack.ttf");
    ASSERT_FALSE (onDisk.empty());

    int size = 0;
    const char* data = findEmbeddedResource ("JostBlack_ttf", size);
    ASSERT_NE (data, nullptr);
    // The sizes must match before memcmp, so the comparison stays inside both buffers.
    ASSERT_EQ ((size_t) size, onDisk.size());
    EXPECT_EQ (std::memcmp (data, onDisk.data(), onDisk.size()), 0);
}

TEST (EmbeddedResources, NamesOutsideTheTableFindNothing)
{
    // "EFfault_kov" has the same lookup hash as "Default_kov": only an exact name may match.
    ASSERT_EQ (lookupHash ("EFfault_kov"), lookupHash ("Default_kov"));

    // Null, empty, a file name instead of an identifier, a lower-case variant, a trailing space,
    // the hash twin, and an unrelated name.
    const char* const refused[] = { nullptr, "", "Default.kov", "default_kov", "Default_kov ", "EFfault_kov", "BinaryData" };
    for (const char* name : refused)
    {
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        // The size starts non-zero so the check proves that a miss writes 0.
        int size = 12345;
        EXPECT_EQ (findEmbeddedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (EmbeddedResources, NoTwoIdentifiersShareALookupHash)
{
    // The generated lookup switches on this hash, so a shared value would hand out the wrong block.
    std::set<std::uint32_t> hashes;
    // insert's .second is false for a hash already seen, and the message names the identifier that
    // collides.
    for (const auto& entry : resourceTable)
        EXPECT_TRUE (hashes.insert (lookupHash (entry.identifier)).second) << entry.identifier;
}
