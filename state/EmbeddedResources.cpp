#include "state/EmbeddedResources.h"

#include "assets/EmbeddedAssets.h"

#include <cstring>

#if TROVANELLO_HAS_BINARY_DATA
 #include "BinaryData.h"
#endif

const char* const kEmbeddedResourceIdentifiers[kNumEmbeddedResources] = {
    "_808__Bass_Smasher_kov",
    "_808_Juice_kov",
    "A_Taste_Of_Diode_kov",
    "A_Taste_Of_Tube_kov",
    "Default_kov",
    "Dirty_Sides_kov",
    "Get_That_Loop_Singing_kov",
    "Kick_Clip_kov",
    "Master_Push_kov",
    "Mix_Bus_Centre_Focus_kov",
    "Sample_Revitalised_kov",
    "Smashed_Rooms_kov",
    "Snare_Crack_kov",
    "Subtle_Tube_Colour_kov",
    "Tracking_Drums_kov",
    "Very_Excited_Bass_kov",
    // The images and fonts, in the order of the assets list.
    kEmbeddedAssetIdentifiers[0],
    kEmbeddedAssetIdentifiers[1],
    kEmbeddedAssetIdentifiers[2],
    kEmbeddedAssetIdentifiers[3],
    kEmbeddedAssetIdentifiers[4],
    kEmbeddedAssetIdentifiers[5],
    kEmbeddedAssetIdentifiers[6],
    kEmbeddedAssetIdentifiers[7],
    kEmbeddedAssetIdentifiers[8],
    kEmbeddedAssetIdentifiers[9],
    kEmbeddedAssetIdentifiers[10],
    kEmbeddedAssetIdentifiers[11],
    kEmbeddedAssetIdentifiers[12],
    kEmbeddedAssetIdentifiers[13],
};

const char* const kEmbeddedResourceSourceFileNames[kNumEmbeddedResources] = {
    "808 & Bass Smasher.kov",
    "808 Juice.kov",
    "A Taste Of Diode.kov",
    "A Taste Of Tube.kov",
    "Default.kov",
    "Dirty Sides.kov",
    "Get That Loop Singing.kov",
    "Kick Clip.kov",
    "Master Push.kov",
    "Mix Bus Centre Focus.kov",
    "Sample Revitalised.kov",
    "Smashed Rooms.kov",
    "Snare Crack.kov",
    "Subtle Tube Colour.kov",
    "Tracking Drums.kov",
    "Very Excited Bass.kov",
    kEmbeddedAssetSourceFileNames[0],
    kEmbeddedAssetSourceFileNames[1],
    kEmbeddedAssetSourceFileNames[2],
    kEmbeddedAssetSourceFileNames[3],
    kEmbeddedAssetSourceFileNames[4],
    kEmbeddedAssetSourceFileNames[5],
    kEmbeddedAssetSourceFileNames[6],
    kEmbeddedAssetSourceFileNames[7],
    kEmbeddedAssetSourceFileNames[8],
    kEmbeddedAssetSourceFileNames[9],
    kEmbeddedAssetSourceFileNames[10],
    kEmbeddedAssetSourceFileNames[11],
    kEmbeddedAssetSourceFileNames[12],
    kEmbeddedAssetSourceFileNames[13],
};

namespace
{
// The compiled block of the identifier at this index, or nullptr when the build carries no
// such file (a resources/ folder without it).
const char* compiledBlock (int index, int& sizeInBytes)
{
    sizeInBytes = 0;
#if TROVANELLO_HAS_BINARY_DATA
    return BinaryData::getNamedResource (kEmbeddedResourceIdentifiers[index], sizeInBytes);
#else
    (void) index;
    return nullptr;
#endif
}
} // namespace

const char* findEmbeddedResource (const char* identifier, int& sizeInBytes)
{
    sizeInBytes = 0;

    if (identifier == nullptr || *identifier == '\0')
        return nullptr;

    // An exact comparison first: the generated lookup matches by hash alone, and a name that
    // merely shares a hash with an identifier must not be handed that resource.
    for (int i = 0; i < kNumEmbeddedResources; ++i)
    {
        if (std::strcmp (identifier, kEmbeddedResourceIdentifiers[i]) == 0)
        {
            const char* data = compiledBlock (i, sizeInBytes);
            if (data == nullptr)
                sizeInBytes = 0;
            return data;
        }
    }

    return nullptr;
}
