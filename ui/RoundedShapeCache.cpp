/*
 * Builds the outline path for a rectangle whose corners are rounded one by one, and hands back the
 * kept path untouched while the bounds and all four radii equal those of the last build.
 */
#include "ui/RoundedShapeCache.h"

#include <algorithm>
#include <iterator>

float RoundedShapeCache::largestOf (const CornerRadii& radii) noexcept
{
    return juce::jmax (juce::jmax (radii[0], radii[1]), juce::jmax (radii[2], radii[3]));
}

const juce::Path& RoundedShapeCache::pathFor (juce::Rectangle<float> bounds, const CornerRadii& radii)
{
    // The radii are compared one by one with the stored copy, so a change in any corner forces a
    // rebuild, even in a corner that stays square.
    if (valid && builtBounds == bounds && std::equal (std::begin (radii), std::end (radii), std::begin (builtRadii)))
        return path;

    path.clear();
    const float largest = largestOf (radii);

    if (largest <= 0.0f)
        path.addRectangle (bounds);
    else
        path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                  largest, largest,
                                  radii[0] > 0.0f, radii[1] > 0.0f,
                                  radii[2] > 0.0f, radii[3] > 0.0f);

    builtBounds = bounds;
    std::copy (std::begin (radii), std::end (radii), std::begin (builtRadii));
    valid = true;
    return path;
}
