#pragma once

#include <juce_graphics/juce_graphics.h>

// The outline of a bar or overlay whose corners are rounded one by one, kept between paints:
// rebuilt only when the bounds or the radii differ from those it was built for, or after
// invalidate(). Radii are in the order top-left, top-right, bottom-left, bottom-right.
class RoundedShapeCache
{
public:
    using CornerRadii = float[4];

    // Every radius <= 0 gives a plain rectangle. Otherwise the corners whose radius is > 0 are
    // rounded, all by the largest of the four (the framework's rounded rectangle takes one size).
    const juce::Path& pathFor (juce::Rectangle<float> bounds, const CornerRadii& radii);

    void invalidate() noexcept { valid = false; }

    static float largestOf (const CornerRadii& radii) noexcept;

private:
    juce::Path path;
    juce::Rectangle<float> builtBounds;
    float builtRadii[4] {};
    bool valid = false;
};
