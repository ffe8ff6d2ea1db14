/*
 * Checks the embedded image and font lookup against its own identifier list and against the wider
 * resource table. Each listed asset must be found with bytes that start with its format's
 * signature. The assets must appear at the end of the resource table in the same order and share
 * their blocks with it. Names that are not asset identifiers must find nothing.
 */
#include "assets/EmbeddedAssets.h"
#include "state/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
bool startsWith (const char* data, int size, const char* magic, int magicSize)
{
    // Null data, or a block shorter than the magic, counts as a mismatch, so memcmp never reads
    // past the block.
    return data != nullptr && size >= magicSize && std::memcmp (data, magic, (size_t) magicSize) == 0;
}
} // namespace

TEST (EmbeddedAssets, EveryImageAndFontIsFoundWithDataOfItsKind)
{
    for (const char* identifier : kEmbeddedAssetIdentifiers)
    {
        SCOPED_TRACE (identifier);
        int size = -1;
        const char* data = findEmbeddedAsset (identifier, size);
        ASSERT_NE (data, nullptr);

        // Any identifier containing "_png" must begin with the PNG signature; every other asset
        // must begin with a TrueType or an OpenType ("OTTO") font signature.
        if (std::string (identifier).rfind ("_png") != std::string::npos)
            EXPECT_TRUE (startsWith (data, size, "\x89PNG\r\n\x1a\n", 8));
        else
            EXPECT_TRUE (startsWith (data, size, "\x00\x01\x00\x00", 4) || startsWith (data, size, "OTTO", 4));
    }
}

TEST (EmbeddedAssets, TheResourceTableHoldsTheSameAssetsInTheSameOrder)
{
    // The preset lookup's table ends with the images and fonts; both lookups hand out one block.
    constexpr int firstAsset = kNumEmbeddedResources - kNumEmbeddedAssets;
    // Asset i sits at firstAsset + i in the resource table; with 10 resources and 4 assets, for
    // example, asset 0 is resource 6.
    for (int i = 0; i < kNumEmbeddedAssets; ++i)
    {
        SCOPED_TRACE (kEmbeddedAssetIdentifiers[i]);
        EXPECT_STREQ (kEmbeddedResourceIdentifiers[firstAsset + i], kEmbeddedAssetIdentifiers[i]);
        EXPECT_STREQ (kEmbeddedResourceSourceFileNames[firstAsset + i], kEmbeddedAssetSourceFileNames[i]);

        int assetSize = 0, resourceSize = 0;
        const char* asset = findEmbeddedAsset (kEmbeddedAssetIdentifiers[i], assetSize);
        EXPECT_EQ (asset, findEmbeddedResource (kEmbeddedAssetIdentifiers[i], resourceSize));
        EXPECT_EQ (assetSize, resourceSize);
    }
}

TEST (EmbeddedAssets, PresetsFileNamesAndUnknownNamesFindNothing)
{
    // Null, empty, a preset identifier, a file name given in place of an identifier, and near
    // misses of an identifier (cut short, or with a trailing space) must each give nullptr and
    // reset size from -1 to 0.
    for (const char* name : { static_cast<const char*> (nullptr), "", "Default_kov", "TROVANELLO_BG.png", "JostBlack_tt", "JostBlack_ttf " })
    {
        SCOPED_TRACE (name == nullptr ? "null" : name);
        int size = -1;
        EXPECT_EQ (findEmbeddedAsset (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}
