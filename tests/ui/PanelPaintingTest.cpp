/*
 * Checks the stack blur's lookup tables and pixel behaviour, the fixed colours of the panel
 * styles, how the shadow cache keys and sizes its images, and that painting a panel keeps the
 * caller's graphics state. Cache tests read the entry count relative to a value taken at their
 * start, because cached shadows persist across tests in the process. getShadowImage hands back
 * references, so comparing addresses shows when two calls share an entry. Images are software
 * images so their pixels can be read back directly.
 */
#include "tests/ui/WidgetTestSupport.h"

#include "ui/PanelPainting.h"
#include "ui/StackBlur.h"

#include <vector>

namespace
{
    juce::Image singleDot (juce::Image::PixelFormat format, int w, int h, int x, int y)
    {
        // Passing true clears every pixel to zero, so the dot is the only non-empty pixel and
        // anything else seen after a blur came from spreading it.
        juce::Image image (format, w, h, true, juce::SoftwareImageType());
        image.setPixelAt (x, y, juce::Colour (0xff10c0ff));
        return image;
    }
}

TEST (StackBlur, TablesMatchThePublishedValues)
{
    // The published tables begin 512, 512, 456, 512, 328, 456, 335, 512, 405 / 9, 11, 12, 13, 13, 14, 14, 15, 15.
    const int expectedMul[] = { 512, 512, 456, 512, 328, 456, 335, 512, 405, 328, 271, 456, 388, 335, 292, 512 };
    const int expectedShr[] = { 9, 11, 12, 13, 13, 14, 14, 15, 15, 15, 15, 16, 16, 16, 16, 17 };

    // Radii 0 through 15 are compared one by one; the radius in each failure message names the
    // entry that differs.
    for (int r = 0; r < 16; ++r)
    {
        EXPECT_EQ (StackBlur::multiplierFor (r), expectedMul[r]) << "radius " << r;
        EXPECT_EQ (StackBlur::shiftFor (r), expectedShr[r]) << "radius " << r;
    }

    // Radius 254 checks the far end of the tables as well as the start.
    EXPECT_EQ (StackBlur::multiplierFor (254), 259);
    EXPECT_EQ (StackBlur::shiftFor (254), 24);
}

TEST (StackBlur, KeepsAUniformImageUniformAndSpreadsSymmetrically)
{
    // The same checks run for all three pixel formats, so the blur must treat one, three and four
    // channels alike.
    for (auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
    {
        juce::Image flat (format, 40, 30, false, juce::SoftwareImageType());
        flat.clear (flat.getBounds(), juce::Colour (0xff808080));
        StackBlur::blurImage (flat, 7);
        // Blurring a uniform image must leave corners and centre equal, which shows the edge
        // handling adds no fall-off at the borders.
        EXPECT_EQ (flat.getPixelAt (0, 0), flat.getPixelAt (39, 29)) << "format " << (int) format;
        EXPECT_EQ (flat.getPixelAt (20, 15), flat.getPixelAt (0, 0)) << "format " << (int) format;

        // A dot in the middle of an odd-sized image spreads into a mirror-symmetric spot.
        auto dot = singleDot (format, 41, 41, 20, 20);
        // 41 is odd, so pixel 20 is the exact centre and 40 - x maps each column onto its mirror
        // partner, for example column 17 onto 23.
        StackBlur::blurImage (dot, 5);

        for (int y = 0; y < 41; ++y)
            for (int x = 0; x < 41; ++x)
            {
                const auto p = dot.getPixelAt (x, y).getARGB();
                ASSERT_EQ (p, dot.getPixelAt (40 - x, y).getARGB()) << x << "," << y;
                ASSERT_EQ (p, dot.getPixelAt (x, 40 - y).getARGB()) << x << "," << y;
                // Comparing (x, y) with (y, x) shows the horizontal and vertical passes spread by
                // the same weights.
                ASSERT_EQ (p, dot.getPixelAt (y, x).getARGB()) << x << "," << y;
            }

        // The dot has spread: weaker in the middle, present a few pixels away, gone far away.
        EXPECT_NE (dot.getPixelAt (20, 20).getARGB(), singleDot (format, 41, 41, 20, 20).getPixelAt (20, 20).getARGB());
        // Column 23 is three pixels from the dot, inside radius 5, so it must have picked some up;
        // column 30 is ten away, past the radius, so it must match the untouched corner.
        EXPECT_NE (dot.getPixelAt (23, 20).getARGB(), dot.getPixelAt (0, 0).getARGB());
        EXPECT_EQ (dot.getPixelAt (30, 20).getARGB(), dot.getPixelAt (0, 0).getARGB());
    }
}

TEST (StackBlur, PremultipliedChannelsNeverExceedAlpha)
{
    // The half-transparent rounded rectangle and the opaque ellipse overlap, giving edges of mixed
    // alpha where rounding in the blur could push a colour channel above alpha.
    juce::Image image (juce::Image::ARGB, 64, 48, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setColour (juce::Colour (0x80ff2040));
        g.fillRoundedRectangle (8.0f, 6.0f, 40.0f, 30.0f, 9.0f);
        g.setColour (juce::Colour (0xff20ffff));
        g.fillEllipse (30.0f, 20.0f, 20.0f, 20.0f);
    }

    // Radius 254 is wider than the 64 x 48 image, so the kernel reaches past every edge.
    for (int radius : { 2, 9, 40, 254 })
    {
        auto blurred = image.createCopy();
        StackBlur::blurImage (blurred, radius);

        const juce::Image::BitmapData data (blurred, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < blurred.getHeight(); ++y)
        {
            const auto* line = data.getLinePointer (y);

            for (int x = 0; x < blurred.getWidth(); ++x)
            {
                // Pixels are read as raw PixelARGB values so the stored premultiplied channels are
                // compared, not a converted Colour.
                const auto* px = reinterpret_cast<const juce::PixelARGB*> (line + x * data.pixelStride);
                ASSERT_LE (px->getRed(), px->getAlpha()) << "radius " << radius;
                ASSERT_LE (px->getGreen(), px->getAlpha()) << "radius " << radius;
                ASSERT_LE (px->getBlue(), px->getAlpha()) << "radius " << radius;
            }
        }
    }
}

TEST (PanelStyles, HoldTheirColours)
{
    // The expected values hold for this one base colour.
    const auto callout = calloutPanelStyle (juce::Colour (0xff4c4c4c));
    EXPECT_EQ (callout.shadow2.colour.getARGB(), 0x246e6e6eu);
    EXPECT_EQ (callout.fillTop.getARGB(), 0xe6646464u);
    EXPECT_EQ (callout.fillBottom.getARGB(), 0xd63d3d3du);
    EXPECT_EQ (callout.shadow1.radius, 36);

    const auto plain = defaultPanelStyle();
    EXPECT_EQ (plain.shadow1.colour.getARGB(), 0x7a000000u);
    EXPECT_EQ (plain.shadow2.radius, 32);
    EXPECT_FLOAT_EQ (plain.cornerRadius, 18.0f);

    // A default-constructed style has a fully transparent first shadow, which later lets
    // paintPanel add no shadow image to the cache.
    const PanelStyle blank;
    EXPECT_EQ (blank.shadow1.colour.getAlpha(), 0);
    EXPECT_EQ (blank.shadow2.radius, 28);
}

TEST (ShadowCache, KeysAndImageSizes)
{
    const auto black = juce::Colour (0x7a000000);
    const int before = ShadowCacheInspection::numEntries();

    // Each case gives panel size, corner and blur radius, then the expected image size and cache
    // key. The sizes fit a margin of 2 × radius + 6 on each side: radius 10 gives 26, so 100 + 52;
    // radius 2 gives 10, so 50 + 20; radius 300 gives 606, so 30 + 1212. Corners are keyed in
    // hundredths, 12.0 as 1200.
    struct Case { int w, h; float corner; int radius; int imageW, imageH; int keyW, keyH, keyCorner, keyRadius; };
    const Case cases[] = {
        { 100, 60, 12.0f,  10,  100 + 52, 60 + 52, 100, 60, 1200, 10 },
        { 0,   0,  12.0f,  10,  1 + 52,   1 + 52,  1,   1,  1200, 10 },   // zero size still 1 x 1
        { 50,  40, 12.0f,  0,   50 + 20,  40 + 20, 50,  40, 1200, 2 },    // radius 0 counts as 2
        { 50,  40, 12.0f,  1,   50 + 20,  40 + 20, 50,  40, 1200, 2 },    // radius 1 counts as 2
        { 30,  30, 6.0f,   300, 30 + 1212, 30 + 1212, 30, 30, 600, 300 }, // margin from the unclamped radius
    };

    for (const auto& c : cases)
    {
        // The image is fetched first, so the key checked right after must already be in the cache.
        const auto& image = getShadowImage (c.w, c.h, c.corner, black, c.radius);
        EXPECT_EQ (image.getWidth(), c.imageW) << c.w << "x" << c.h << " r" << c.radius;
        EXPECT_EQ (image.getHeight(), c.imageH) << c.w << "x" << c.h << " r" << c.radius;

        const auto key = ShadowCacheInspection::keyFor (c.w, c.h, c.corner, black, c.radius);
        EXPECT_EQ (key.width, c.keyW);
        EXPECT_EQ (key.height, c.keyH);
        EXPECT_EQ (key.cornerHundredths, c.keyCorner);
        EXPECT_EQ (key.radius, c.keyRadius);
        EXPECT_TRUE (ShadowCacheInspection::contains (key));
    }

    // Radii 0 and 1 share the radius-2 entry.
    EXPECT_EQ (ShadowCacheInspection::numEntries(), before + 4);

    // Corners are kept to hundredths: 12.004 shares with 12.0, 12.006 does not.
    const auto& a = getShadowImage (100, 60, 12.0f, black, 10);
    // 12.004 is 1200.4 hundredths and rounds to 1200, the key of 12.0, so the same image object
    // comes back; 12.006 is 1200.6 and rounds to 1201, a new entry.
    const auto& b = getShadowImage (100, 60, 12.004f, black, 10);
    EXPECT_EQ (&a, &b);
    EXPECT_EQ (ShadowCacheInspection::numEntries(), before + 4);
    const auto& c = getShadowImage (100, 60, 12.006f, black, 10);
    EXPECT_NE (&a, &c);
    EXPECT_EQ (ShadowCacheInspection::numEntries(), before + 5);

    // Another colour is another entry.
    getShadowImage (100, 60, 12.0f, juce::Colour (0x7b000000), 10);
    // Colour is part of the key: alpha 0x7b instead of 0x7a makes a sixth entry.
    EXPECT_EQ (ShadowCacheInspection::numEntries(), before + 6);
}

TEST (ShadowCache, BlurredShadowIsSoftAndCentred)
{
    const auto image = renderShadowImage (80, 50, 10.0f, juce::Colours::black, 12);
    // With radius 12 the margin is 2 × 12 + 6 = 30 per side, so the image is 140 wide and the 80 x
    // 50 shape spans x 30 to 110 and y 30 to 80.
    ASSERT_EQ (image.getWidth(), 80 + 2 * 30);

    // Fully covered in the middle, faded at the edge of the shape, empty in the far corner.
    EXPECT_EQ (image.getPixelAt (70, 55).getAlpha(), 255);
    // Column 30 is the shape's left edge, where the blur leaves it only partly covered.
    const int edgeAlpha = image.getPixelAt (30, 55).getAlpha();
    EXPECT_GT (edgeAlpha, 60);
    EXPECT_LT (edgeAlpha, 200);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    // Columns 20 and 119 both lie 10 pixels outside the shape, one on each side, so equal alpha
    // shows the shadow is centred.
    EXPECT_EQ (image.getPixelAt (20, 55).getAlpha(), image.getPixelAt (image.getWidth() - 1 - 20, 55).getAlpha());
}

TEST (PaintPanel, LeavesTheGraphicsStateAsFound)
{
    juce::Image image (juce::Image::ARGB, 200, 140, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.reduceClipRegion (5, 5, 190, 130);
    g.setColour (juce::Colour (0xff11aa33));
    // A reduced clip and a green brush are set so that both can be checked after paintPanel
    // returns.
    const auto clipBefore = g.getClipBounds();

    paintPanel (g, { 20.0f, 20.0f, 160.0f, 100.0f }, defaultPanelStyle());

    EXPECT_EQ (g.getClipBounds(), clipBefore);
    // Filling the whole image with whatever brush is now set shows the colour survived; pixel (2,
    // 2), outside the original clip, staying empty shows the clip was not widened.
    g.fillRect (0, 0, 200, 140);
    EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), 0xff11aa33u);   // brush unchanged
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);               // clip unchanged
}

TEST (PaintPanel, ShadowsTakeTheCallersBrushAndStayInsideThePanel)
{
    PanelStyle style;
    // Only the first shadow is set, with the 30-pixel downward shift that the top-edge check
    // relies on.
    style.shadow1 = { juce::Colours::black, 8, 0.0f, 30.0f };
    style.cornerRadius = 0.0f;

    juce::Image image (juce::Image::ARGB, 120, 120, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xffff0000));
        paintPanel (g, { 10.0f, 10.0f, 100.0f, 100.0f }, style);
    }

    // (60, 100) is inside the panel and the shifted shadow; red with no green shows the shadow
    // took the caller's red brush rather than the style's black.
    const auto inside = image.getPixelAt (60, 100);
    EXPECT_GT (inside.getRed(), 200);
    EXPECT_EQ (inside.getGreen(), 0);
    EXPECT_EQ (image.getPixelAt (60, 115).getAlpha(), 0);   // the offset shadow is clipped to the panel
    EXPECT_EQ (image.getPixelAt (60, 12).getAlpha(), 0);    // shifted down 30 pixels: the top is bare
}

TEST (PaintPanel, ZeroSizedPanelAndTransparentShadowsAreHarmless)
{
    const int before = ShadowCacheInspection::numEntries();
    juce::Image image (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
    juce::Graphics g (image);

    PanelStyle noShadows;
    // A zero-sized panel with the blank style's transparent shadows must add no cache entry.
    paintPanel (g, { 5.0f, 5.0f, 0.0f, 0.0f }, noShadows);
    EXPECT_EQ (ShadowCacheInspection::numEntries(), before);   // transparent shadows make no image

    paintPanel (g, { 5.0f, 5.0f, 0.0f, 0.0f }, defaultPanelStyle());
    // With the default style the same zero-sized panel still caches a shadow, under width 16,
    // height 16, corner 18 and radius 52.
    EXPECT_TRUE (ShadowCacheInspection::contains (
        ShadowCacheInspection::keyFor (16, 16, 18.0f, defaultPanelStyle().shadow1.colour, 52)));
}

TEST (AdvancedPanel, TakesEveryClickInside)
{
    AdvancedPanel panel;
    panel.setBounds (0, 0, 100, 80);
    panel.setInterceptsMouseClicks (false, false);
    // (0, 0) and (99, 79) are the first and last pixels inside the 100 x 80 bounds; the test
    // expects true there even after setInterceptsMouseClicks (false, false).
    EXPECT_TRUE (panel.hitTest (0, 0));
    EXPECT_TRUE (panel.hitTest (99, 79));
    EXPECT_TRUE (panel.hitTest (50, 40));
}

TEST (FontFamilyNames, AreTheSharedConstants)
{
    EXPECT_EQ (montserratFamilyName(), "Montserrat");
    EXPECT_EQ (montserratLightFamilyName(), "Montserrat Light");
    EXPECT_EQ (jostFamilyName(), "Jost");
    // Equal addresses show jostFamilyName returns a reference to one shared string rather than a
    // fresh copy each call.
    EXPECT_EQ (&jostFamilyName(), &jostFamilyName());
}
