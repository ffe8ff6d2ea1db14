/*
 * Looks up an embedded image or font by identifier. The name must first match an entry of
 * kEmbeddedAssetIdentifiers exactly; only then is the generated resource table asked for its
 * bytes.
 */
#include "assets/EmbeddedAssets.h"

#include <cstring>

#if TROVANELLO_HAS_BINARY_DATA
 #include "BinaryData.h"
#endif

const char* findEmbeddedAsset (const char* identifier, int& sizeInBytes)
{
    // Zeroed first, so that every early return reports a size of 0.
    sizeInBytes = 0;

    if (identifier == nullptr || *identifier == '\0')
        return nullptr;

    // An exact comparison first: the generated lookup matches by hash alone.
    for (const char* asset : kEmbeddedAssetIdentifiers)
    {
        if (std::strcmp (identifier, asset) != 0)
            continue;

#if TROVANELLO_HAS_BINARY_DATA
        const char* data = BinaryData::getNamedResource (asset, sizeInBytes);
        if (data == nullptr)
            sizeInBytes = 0;
        return data;
#else
        return nullptr;
#endif
    }

    return nullptr;
}
