#include "tests/ui/WidgetTestSupport.h"

#include "ui/EphemeralOverlay.h"

namespace
{
    // Ticks until the overlay's animation stops; returns the number of ticks.
    int ticksUntilRest (EphemeralOverlay& overlay, std::vector<float>* alphas = nullptr, int limit = 1000)
    {
        int ticks = 0;

        while (overlay.isAnimating() && ticks < limit)
        {
            overlay.timerCallback();
            ++ticks;
            if (alphas != nullptr)
                alphas->push_back (overlay.getAlpha());
        }

        return ticks;
    }
}

TEST (EphemeralOverlay, StartsInvisibleAndTransparentToClicks)
{
    juce::Component parent;
    juce::TextButton below ("below");
    EphemeralOverlay overlay;
    parent.setSize (200, 100);
    parent.setVisible (true);
    below.setBounds (0, 0, 200, 100);
    overlay.setBounds (0, 0, 200, 100);
    parent.addAndMakeVisible (below);
    parent.addChildComponent (overlay);

    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FLOAT_EQ (overlay.getAlpha(), 0.0f);

    overlay.show (0.8f);
    ticksUntilRest (overlay);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (parent.getComponentAt (50, 50), &below);   // clicks pass through
}

TEST (EphemeralOverlay, PulseTickCounts)
{
    struct Case { int fadeIn, fadeOut, repeats, ticks; };
    const Case cases[] = {
        { 60, 260, 1, 20 },    // 4 up, 16 down
        { 60, 260, 0, 20 },    // 0 runs once
        { 60, 260, 2, 40 },
        { 50, 300, 3, 3 * (3 + 18) },
        { 0, 0, 1, 2 },        // durations below 1 ms count as 1 ms: one tick each way
    };

    for (const auto& c : cases)
    {
        EphemeralOverlay overlay;
        overlay.setSize (50, 20);
        std::vector<float> alphas;
        overlay.pulse (c.fadeIn, c.fadeOut, 0.4f, c.repeats);
        EXPECT_TRUE (overlay.isVisible());
        EXPECT_EQ (ticksUntilRest (overlay, &alphas), c.ticks) << c.fadeIn << "/" << c.fadeOut << " x" << c.repeats;
        EXPECT_FALSE (overlay.isVisible());
        EXPECT_FLOAT_EQ (overlay.getAlpha(), 0.0f);

        const auto peak = *std::max_element (alphas.begin(), alphas.end());
        EXPECT_NEAR (peak, 0.4f, 0.5f / 255.0f);
    }

    // Linear in ticks of 1/60 s: the rise gains 16.7/60 of the level per tick, the fall loses 16.7/260.
    EphemeralOverlay overlay;
    std::vector<float> alphas;
    overlay.pulse (60, 260, 1.0f, 1);
    ticksUntilRest (overlay, &alphas);
    const float quantum = 0.5f / 255.0f;
    EXPECT_NEAR (alphas[0], 1.0f / 60.0f / 0.06f, quantum);
    EXPECT_NEAR (alphas[1], 2.0f / 60.0f / 0.06f, quantum);
    EXPECT_NEAR (alphas[3], 1.0f, quantum);
    EXPECT_NEAR (alphas[11], 1.0f - 8.0f / 60.0f / 0.26f, quantum);
}

TEST (EphemeralOverlay, ShowAndHide)
{
    EphemeralOverlay overlay;
    overlay.setSize (50, 20);

    // Hiding an overlay that was never shown only sets alpha 0: it never flashes.
    overlay.hide();
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (overlay.isAnimating());

    overlay.show (0.6f);
    EXPECT_EQ (ticksUntilRest (overlay), 15);   // 250 ms at 1/60 s per tick
    EXPECT_NEAR (overlay.getAlpha(), 0.6f, 0.5f / 255.0f);
    EXPECT_TRUE (overlay.isVisible());

    // The same level again does not restart; another level fades from where it is.
    overlay.show (0.6f);
    EXPECT_FALSE (overlay.isAnimating());
    overlay.show (0.2f);
    EXPECT_TRUE (overlay.isAnimating());
    overlay.timerCallback();
    EXPECT_LT (overlay.getAlpha(), 0.6f);
    EXPECT_GT (overlay.getAlpha(), 0.5f);
    EXPECT_EQ (ticksUntilRest (overlay), 14);
    EXPECT_NEAR (overlay.getAlpha(), 0.2f, 0.5f / 255.0f);

    overlay.hide();
    EXPECT_EQ (ticksUntilRest (overlay), 15);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FLOAT_EQ (overlay.getAlpha(), 0.0f);

    // A pulse takes over from a held level, starting from 0.
    overlay.show (0.9f);
    ticksUntilRest (overlay);
    overlay.pulse (60, 260, 0.3f, 1);
    EXPECT_FLOAT_EQ (overlay.getAlpha(), 0.0f);
    EXPECT_EQ (overlay.getMode(), EphemeralOverlay::pulseMode);
}

TEST (EphemeralOverlay, SetAtOnceStopsAFadeMidway)
{
    EphemeralOverlay overlay;
    overlay.setSize (50, 20);

    overlay.show (0.8f);
    overlay.timerCallback();
    overlay.setAtOnce (0.0f, false);
    EXPECT_FALSE (overlay.isAnimating());
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FLOAT_EQ (overlay.getAlpha(), 0.0f);

    // Shown at once, then a show of the same level neither restarts nor flickers.
    overlay.setAtOnce (0.8f, true);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_NEAR (overlay.getAlpha(), 0.8f, 0.5f / 255.0f);
    overlay.show (0.8f);
    EXPECT_FALSE (overlay.isAnimating());

    // A later hide fades from there.
    overlay.hide();
    EXPECT_EQ (ticksUntilRest (overlay), 15);
    EXPECT_FALSE (overlay.isVisible());
}

TEST (EphemeralOverlay, CornerRadiiShapeTheFill)
{
    struct Case { float tl, tr, bl, br; bool topCornerFilled, bottomCornerFilled; };
    const Case cases[] = {
        { 10, 10, 0, 0, false, true },   // rounded at the top only
        { 0, 0, 0, 0, true, true },      // plain rectangle
        { 10, 10, 10, 10, false, false },
    };

    for (const auto& c : cases)
    {
        EphemeralOverlay overlay;
        overlay.setBounds (0, 0, 60, 40);
        overlay.setOverlayColour (juce::Colours::white);
        overlay.setCornerRadii (c.tl, c.tr, c.bl, c.br);

        juce::Image image (juce::Image::ARGB, 60, 40, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            overlay.paint (g);
        }

        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha() > 128, c.topCornerFilled) << c.tl;
        EXPECT_EQ (image.getPixelAt (59, 39).getAlpha() > 128, c.bottomCornerFilled) << c.tl;
        EXPECT_EQ (image.getPixelAt (30, 20).getAlpha(), 255);
    }
}
