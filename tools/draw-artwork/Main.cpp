// Draws the window artwork and writes it as PNG files into a resources folder, which also
// holds the fonts the artwork's lettering uses.
//
//   trovanello-draw-artwork [resources-folder]
//
// Without an argument it writes into the source tree's resources/ folder.

#include "tools/draw-artwork/ArtworkPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const juce::File folder (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                      : juce::File (TROVANELLO_RESOURCES_DIR));
    if (! folder.isDirectory())
    {
        std::cerr << "Not a folder: " << folder.getFullPathName() << "\n";
        return 1;
    }

    const auto fonts = artwork::loadFonts (folder);
    if (fonts.jostBlack == nullptr || fonts.montserratMedium == nullptr || fonts.montserratBold == nullptr)
    {
        std::cerr << "The fonts JostBlack.ttf, MontserratMedium.ttf and MontserratBold.ttf must be in " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& entry : artwork::artworkList())
    {
        const auto image = artwork::renderArtwork (entry.fileName, fonts);
        const auto target = folder.getChildFile (entry.fileName);

        juce::MemoryOutputStream png;
        juce::PNGImageFormat format;
        if (! image.isValid() || ! format.writeImageToStream (image, png) || ! target.replaceWithData (png.getData(), png.getDataSize()))
        {
            std::cerr << "Could not write " << target.getFullPathName() << "\n";
            return 1;
        }
        std::cout << entry.fileName << "  " << image.getWidth() << " x " << image.getHeight() << "  " << png.getDataSize() << " bytes\n";
    }
    return 0;
}
