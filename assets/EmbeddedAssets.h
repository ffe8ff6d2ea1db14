#pragma once

// The images and fonts compiled into the plug-in: the window's artwork and its typefaces. They
// are read-only and belong to no plug-in state; the widgets and the window find them here by
// the identifier juce_add_binary_data makes from the file name in resources/.

inline constexpr int kNumEmbeddedAssets = 14;

// Both lists in the same order, so a source file name leads to its identifier.
inline constexpr const char* kEmbeddedAssetIdentifiers[kNumEmbeddedAssets] = {
    "TROVANELLO_GRID_png",
    "TROVANELLO_SLIDER_BLUE_png",
    "TROVANELLO_SLIDER_WHITE_png",
    "TROVANELLO_BG_png",
    "TROVANELLO_BG_MONO_png",
    "TROVANELLO_KNOB_BLACK_png",
    "trovanello_KNOB_ORANGE_png",
    "TROVANELLO_KNOB_RED_png",
    "TROVANELLO_KNOB_WHITE_png",
    "trovanello_SLIDER_png",
    "JostBlack_ttf",
    "MontserratBold_ttf",
    "MontserratLight_ttf",
    "MontserratMedium_ttf",
};

inline constexpr const char* kEmbeddedAssetSourceFileNames[kNumEmbeddedAssets] = {
    "TROVANELLO GRID.png",
    "TROVANELLO_SLIDER_BLUE.png",
    "TROVANELLO_SLIDER_WHITE.png",
    "TROVANELLO_BG.png",
    "TROVANELLO_BG_MONO.png",
    "TROVANELLO_KNOB_BLACK.png",
    "trovanello_KNOB_ORANGE.png",
    "TROVANELLO_KNOB_RED.png",
    "TROVANELLO_KNOB_WHITE.png",
    "trovanello_SLIDER.png",
    "JostBlack.ttf",
    "MontserratBold.ttf",
    "MontserratLight.ttf",
    "MontserratMedium.ttf",
};

// The data of the image or font with this identifier and its size in bytes, or nullptr with
// size 0 for a null, empty or unknown name (the identifier of a preset included).
const char* findEmbeddedAsset (const char* identifier, int& sizeInBytes);
