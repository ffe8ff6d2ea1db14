#include "ui/RoundedShapeCache.h"

#include <gtest/gtest.h>

TEST (RoundedShapeCache, RebuildsWhenTheBoundsOrTheRadiiChangeInPlace)
{
    RoundedShapeCache cache;
    float radii[4] { 12.0f, 0.0f, 12.0f, 0.0f };

    const juce::Rectangle<float> small (0.0f, 0.0f, 34.0f, 34.0f), wide (0.0f, 0.0f, 128.0f, 34.0f);
    EXPECT_EQ (cache.pathFor (small, radii).getBounds(), small);
    EXPECT_EQ (cache.pathFor (wide, radii).getBounds(), wide);

    // Rounded on the left only.
    EXPECT_FALSE (cache.pathFor (wide, radii).contains (0.6f, 0.6f));
    EXPECT_TRUE (cache.pathFor (wide, radii).contains (127.4f, 0.6f));

    // The owner edits its own radii: the next call sees the new corners, not the cached ones.
    radii[0] = 0.0f;
    radii[1] = 12.0f;
    EXPECT_TRUE (cache.pathFor (wide, radii).contains (0.6f, 0.6f));
    EXPECT_FALSE (cache.pathFor (wide, radii).contains (127.4f, 0.6f));

    // No radius above zero: a plain rectangle.
    const float square[4] {};
    EXPECT_TRUE (cache.pathFor (wide, square).contains (0.6f, 0.6f));
    EXPECT_EQ (RoundedShapeCache::largestOf (square), 0.0f);
    EXPECT_EQ (RoundedShapeCache::largestOf (radii), 12.0f);
}
