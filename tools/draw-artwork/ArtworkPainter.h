#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Draws the window's artwork: two backgrounds at twice the window size, the knob and thumb
// images and a layout grid. Shared by the command-line tool that writes the PNG files into
// resources/ and by the tests that check them.
namespace artwork
{
struct Fonts
{
    juce::Typeface::Ptr jostBlack;
    juce::Typeface::Ptr montserratMedium;
    juce::Typeface::Ptr montserratBold;
};

// Reads JostBlack.ttf, MontserratMedium.ttf and MontserratBold.ttf from the folder; a face that
// cannot be read stays null and its text is left out of the drawing.
Fonts loadFonts (const juce::File& fontFolder);

struct ArtworkEntry
{
    const char* fileName;
    int width;
    int height;
    bool opaque;
};

// The ten images in resources/, with their pixel sizes.
const std::vector<ArtworkEntry>& artworkList();

// Draws the image of that file name; an invalid image for a name not in the list.
juce::Image renderArtwork (const juce::String& fileName, const Fonts& fonts);

juce::Image drawBackground (const Fonts& fonts, bool mono);
juce::Image drawGrid();

enum class KnobFinish
{
    red,
    white,
    black,
    orange
};
juce::Image drawKnob (KnobFinish finish, int sizeInPixels);

enum class ThumbFinish
{
    slate,
    ivory
};
juce::Image drawFaderThumb (ThumbFinish finish);
juce::Image drawSelectorThumb();
} // namespace artwork
