#pragma once

#include <juce_graphics/juce_graphics.h>

// Stack Blur (Mario Klingemann's algorithm with its 8-bit multiplier/shift tables): a blur
// whose cost per pixel does not depend on the radius. Each channel of the image is blurred
// separately, rows first, then columns, repeating the edge pixel beyond each edge.
namespace StackBlur
{
    constexpr int kMinRadius = 2;
    constexpr int kMaxRadius = 254;

    // The table entries for a radius: (sum * multiplier) >> shift divides a weighted stack
    // sum by (radius + 1)^2.
    int multiplierFor (int radius) noexcept;
    int shiftFor (int radius) noexcept;

    // Blurs a block of pixels in place; channels is the number of bytes per pixel
    // (4 for ARGB, 3 for RGB, 1 for single channel). radius is clamped to [2, 254].
    void blurPixels (juce::uint8* pixels, int width, int height, int lineStride,
                     int channels, int radius) noexcept;

    // Blurs an image of any format in place.
    void blurImage (juce::Image& image, int radius);
}
