/*
 * Paints translucent rounded panels: two blurred shadows clipped to the panel shape, a vertical
 * gradient fill, a highlight band at the top, a shade band at the bottom and a thin outline. Each
 * shadow image is rendered once per key through StackBlur and kept in a process-wide map, and
 * ShadowCacheInspection exposes those keys and the entry count. Styles come from
 * defaultPanelStyle, or from calloutPanelStyle, which derives its colours from a tint. The file
 * also returns the shared font family names and implements AdvancedPanel.
 */
#include "ui/PanelPainting.h"

#include "ui/StackBlur.h"

#include <map>

PanelStyle defaultPanelStyle()
{
    PanelStyle s;
    // Each shadow gives a colour, blur radius, spread and vertical offset. The first shadow is
    // wider and darker than the second.
    s.shadow1 = { juce::Colours::black.withAlpha ((juce::uint8) 0x7a), 52, 8.0f, 16.0f };
    s.shadow2 = { juce::Colours::black.withAlpha ((juce::uint8) 0x3b), 32, 4.0f, 5.0f };
    s.fillTop = juce::Colour::fromFloatRGBA (0.06f, 0.06f, 0.07f, 0.87f);
    s.fillBottom = juce::Colour::fromFloatRGBA (0.01f, 0.01f, 0.02f, 0.82f);
    s.outline = juce::Colour::fromFloatRGBA (1.0f, 1.0f, 1.0f, 0.2f);
    s.highlight = juce::Colour::fromFloatRGBA (1.0f, 1.0f, 1.0f, 0.1f);
    s.shade = juce::Colours::black.withAlpha ((juce::uint8) 0x3d);
    s.cornerRadius = 18.0f;
    s.outlineThickness = 1.0f;
    return s;
}

PanelStyle calloutPanelStyle (juce::Colour tint)
{
    PanelStyle s;
    s.shadow1 = { juce::Colours::black.withAlpha ((juce::uint8) 0x4c), 36, 5.0f, 10.0f };
    // The fill runs from a brighter version of the tint at the top to a darker one at the bottom.
    s.shadow2 = { tint.brighter (0.24f).withAlpha ((juce::uint8) 0x24), 24, 2.0f, 2.0f };
    s.fillTop = tint.brighter (0.16f).withAlpha ((juce::uint8) 0xe6);
    s.fillBottom = tint.darker (0.24f).withAlpha ((juce::uint8) 0xd6);
    s.outline = juce::Colours::white.withAlpha ((juce::uint8) 0x2e);
    s.highlight = juce::Colours::white.withAlpha ((juce::uint8) 0x08);
    s.shade = juce::Colours::black.withAlpha ((juce::uint8) 0x2e);
    s.cornerRadius = 18.0f;
    s.outlineThickness = 1.0f;
    return s;
}

namespace
{
    using ShadowKey = ShadowCacheInspection::Key;

    // Process-wide and never evicted while running; released with the framework's other
    // singletons at shutdown so nothing is reported as leaked.
    class ShadowImageCache : private juce::DeletedAtShutdown
    {
    public:
        // Clearing the instance means a getInstance call after the shutdown deletion does not
        // return the deleted object.
        ~ShadowImageCache() override { clearSingletonInstance(); }

        std::map<ShadowKey, juce::Image> images;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ShadowImageCache)
    };

    JUCE_IMPLEMENT_SINGLETON (ShadowImageCache)

    std::map<ShadowKey, juce::Image>& shadowImages()
    {
        // The cache is created on first use.
        return ShadowImageCache::getInstance()->images;
    }
}

bool ShadowCacheInspection::Key::operator< (const Key& o) const noexcept
{
    // The comparison is lexicographic over all five fields, which gives std::map its ordering.
    return std::tie (width, height, cornerHundredths, radius, argb)
         < std::tie (o.width, o.height, o.cornerHundredths, o.radius, o.argb);
}

bool ShadowCacheInspection::Key::operator== (const Key& o) const noexcept
{
    return std::tie (width, height, cornerHundredths, radius, argb)
        == std::tie (o.width, o.height, o.cornerHundredths, o.radius, o.argb);
}

ShadowCacheInspection::Key ShadowCacheInspection::keyFor (int width, int height, float cornerRadius,
                                                          juce::Colour colour, int radius)
{
    // Keys are normalised: width and height are at least 1 and the radius at least 2. The corner
    // is stored in hundredths, so 12.004 and 12.0 both become 1200 and share one image.
    return { juce::jmax (1, width), juce::jmax (1, height), juce::roundToInt (cornerRadius * 100.0f),
             juce::jmax (2, radius), (int) colour.getARGB() };
}

int ShadowCacheInspection::numEntries()            { return (int) shadowImages().size(); }
bool ShadowCacheInspection::contains (const Key& k) { return shadowImages().count (k) != 0; }

juce::Image renderShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int radius)
{
    // The margin leaves room for the blur to spread. A radius of 52 gives a margin of 110, so a
    // 200 × 100 shape becomes a 420 × 320 image cleared to transparent.
    const int margin = juce::jmax (2 * radius + 6, 6);
    juce::Image image (juce::Image::ARGB, width + 2 * margin, height + 2 * margin, true,
                       juce::NativeImageType());

    {
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillRoundedRectangle ((float) margin, (float) margin, (float) width, (float) height, cornerRadius);
    }

    if (image.isValid() && radius > 0)
        StackBlur::blurImage (image, juce::jlimit (StackBlur::kMinRadius, StackBlur::kMaxRadius, radius));

    return image;
}

const juce::Image& getShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int radius)
{
    const auto key = ShadowCacheInspection::keyFor (width, height, cornerRadius, colour, radius);
    auto& images = shadowImages();

    // The returned reference stays valid because std::map insertions move no existing entries and
    // nothing here ever erases one.
    if (auto found = images.find (key); found != images.end())
        return found->second;

    // Rendering uses the normalised size and radius, so the image matches its key.
    auto image = renderShadowImage (key.width, key.height, cornerRadius, colour, key.radius);
    return images.emplace (key, std::move (image)).first->second;
}

void drawPanelShadow (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius,
                      const PanelShadow& shadow)
{
    // A fully transparent shadow is skipped and creates no cache entry.
    if (shadow.colour.getAlpha() == 0)
        return;

    const int blur = juce::jmax (2, shadow.radius);
    // This margin must match the one renderShadowImage uses for the key's radius, or the image
    // would be placed off the shape.
    const int margin = 2 * blur + 6;
    // Spread grows the shape on each side. For example, bounds of 300 × 200 with a spread of 8
    // give a 316 × 216 shape.
    const int sw = juce::jmax (1, juce::roundToInt (juce::jmax (0.0f, bounds.getWidth() + 2.0f * shadow.spread)));
    const int sh = juce::jmax (1, juce::roundToInt (juce::jmax (0.0f, bounds.getHeight() + 2.0f * shadow.spread)));

    const auto& image = getShadowImage (sw, sh, cornerRadius, shadow.colour, shadow.radius);

    // The shape sits margin pixels inside the image, so the image is moved up and left by that
    // amount. Spread moves it further out, and offsetY moves it down.
    const int ox = juce::roundToInt (bounds.getX() - shadow.spread) - margin;
    const int oy = juce::roundToInt (bounds.getY() - shadow.spread + shadow.offsetY) - margin;
    g.drawImageAt (image, ox, oy, true);
}

void paintPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const PanelStyle& style)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    juce::Path body;
    body.addRoundedRectangle (x, y, w, h, style.cornerRadius, style.cornerRadius, true, true, true, true);

    g.saveState();
    // The shadows are clipped to the body, so they show only through the translucent fill and
    // never around the edge.
    g.reduceClipRegion (body);

    drawPanelShadow (g, bounds, style.cornerRadius, style.shadow1);
    drawPanelShadow (g, bounds, style.cornerRadius, style.shadow2);

    g.setGradientFill (juce::ColourGradient (style.fillTop, x, y, style.fillBottom, x, y + h, false));
    g.fillRoundedRectangle (bounds, style.cornerRadius);

    // The inner rectangle is inset 1.5 px so the bands sit inside the outline.
    const float ix = x + 1.5f, iy = y + 1.5f;
    const float iw = juce::jmax (0.0f, w - 3.0f), ih = juce::jmax (0.0f, h - 3.0f);
    const float cx = ix + iw * 0.5f;

    // With h = 100, ih is 97, the highlight covers the top 46 px and the shade covers the bottom
    // 52 px, starting at y + 46.5. The two bands overlap by about 1 px.
    const float hb = juce::jmin (ih, h * 0.46f);
    g.setGradientFill (juce::ColourGradient (style.highlight, cx, iy,
                                             style.highlight.withAlpha ((juce::uint8) 0), cx, iy + hb, false));
    g.fillRect (ix, iy, iw, hb);

    const float sb = juce::jmin (ih, h * 0.52f);
    const float ys = iy + ih - sb;
    g.setGradientFill (juce::ColourGradient (style.shade.withAlpha ((juce::uint8) 0), cx, ys,
                                             style.shade, cx, ys + sb, false));
    g.fillRect (ix, ys, iw, sb);

    g.setColour (style.outline);
    // Insetting by half a pixel keeps the 1 px stroke inside the body clip.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f),
                            style.cornerRadius, style.outlineThickness);

    g.restoreState();
}

const juce::String& montserratFamilyName()
{
    // Each name is built once and returned by reference.
    static const juce::String name ("Montserrat");
    return name;
}

const juce::String& montserratLightFamilyName()
{
    static const juce::String name ("Montserrat Light");
    return name;
}

const juce::String& jostFamilyName()
{
    static const juce::String name ("Jost");
    return name;
}

bool AdvancedPanel::hitTest (int, int)
{
    // Every point in the bounds takes the mouse, including the transparent corners.
    return true;
}

void AdvancedPanel::paint (juce::Graphics& g)
{
    auto style = defaultPanelStyle();
    // This uses the default look with a tighter corner radius.
    style.cornerRadius = 12.0f;
    paintPanel (g, getLocalBounds().toFloat(), style);
}
