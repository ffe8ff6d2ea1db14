/*
 * Renders the plug-in's bitmap artwork: the stereo and mono backgrounds, a grid overlay of control
 * outlines, knob images in four finishes and two kinds of slider thumb. Control positions are read
 * from the shared window layout, so every well, track and meter is drawn exactly where the editor
 * places the matching control. artworkList names each image with its pixel size, and renderArtwork
 * maps a name to the drawing function that produces it, returning an empty image for names it does
 * not know. Background painting runs in a fixed order: vector shapes, then seeded per-pixel
 * texture written straight into the bitmap, then more shapes on top. Text is drawn only for fonts
 * loadFonts managed to load; everything else is drawn regardless.
 */
#include "tools/draw-artwork/ArtworkPainter.h"

#include "ui/WindowLayout.h"

#include <cmath>

namespace artwork
{
namespace
{
using juce::AffineTransform;
using juce::Colour;
using juce::ColourGradient;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::Rectangle;

// Shared by knobAngle and paintKnob's ridge spacing.
const float pi = juce::MathConstants<float>::pi;

// Palette: a dark chassis around a warm silver faceplate; the red accent and the light text
// colour are the ones the editor's own texts use.
const Colour accentRed (0xFF8E232F);
const Colour lightText (0xFFE8E4D6);
const Colour chassisTop (0xFF1D1E21);
const Colour chassisBottom (0xFF131416);
const Colour plateTop (0xFFC9C5BA);
const Colour plateBottom (0xFFB1AC9F);
const Colour engraving (0xFF26272A);
const Colour wellDark (0xFF17181A);

// Control positions come from the window's layout table, where the editor places its controls.
namespace layout = trovanello::layout;
// Copied once at static initialisation from the layout's window table, so these rely on that table
// being initialised first.
const Rectangle<float> driveKnob = layout::window.driveKnob.toFloat();
const Rectangle<float> ceilingKnob = layout::window.ceilingKnob.toFloat();
const Rectangle<float> hpfKnob = layout::window.hpfKnob.toFloat();
const Rectangle<float> midKnob = layout::window.midKnob.toFloat();
const Rectangle<float> sideKnob = layout::window.sideKnob.toFloat();
const Rectangle<float> lpfKnob = layout::window.lpfKnob.toFloat();
const Rectangle<float> inputFader = layout::window.inputKnob.toFloat();
const Rectangle<float> outputFader = layout::window.outputKnob.toFloat();
const Rectangle<float> clipModeSelector = layout::window.clipModeSlider.toFloat();
const Rectangle<float> gainReductionMeter = layout::window.gainReductionMeter.toFloat();
const Rectangle<float> peakMeter = layout::window.peakMeter.toFloat();
const Rectangle<float> hpfLabel = layout::artwork.hpfPrintedLabel.toFloat();
const Rectangle<float> lpfLabel = layout::artwork.lpfPrintedLabel.toFloat();
const Rectangle<float> faceplate = layout::artwork.faceplate.toFloat();
// Window y where the top bar ends; the chassis bar, its shadow and the grid's divider line are all
// drawn from this.
const float topBarHeight = (float) layout::artwork.topBar.height;
constexpr int kWindowWidth = layout::windowWidth;
constexpr int kWindowHeight = layout::windowHeight;
// Background images and texture pixel areas are scaled by this factor; the layout test pins the
// image at twice the window size.
constexpr int kArtworkScale = layout::backgroundImageScale;

// Top-row button groups: preset stepping and name, A/B, panel, bypass.
const Rectangle<float> topGroups[] = { layout::artwork.topRowBezels[0].toFloat(), layout::artwork.topRowBezels[1].toFloat(),
                                       layout::artwork.topRowBezels[2].toFloat(), layout::artwork.topRowBezels[3].toFloat() };

// Knob images: the body fills this share of the image's half width, the rest is shadow.
constexpr float knobBodyShare = 0.75f;
// Fader thumbs are drawn at half these pixel sizes.
constexpr int faderThumbWidth = 72;
constexpr int faderThumbHeight = 44;
constexpr int selectorThumbWidth = 48;
constexpr int selectorThumbHeight = 64;
// Selector thumb radius the editor's look-and-feel reports: the travel ends this far inside.
constexpr float selectorThumbIndent = 12.0f;
// Number of detent marks on the clip-mode track, first and last at the travel ends.
constexpr int clipModeCount = 10;

juce::Font fontFor (const juce::Typeface::Ptr& face, float height)
{
    juce::Font font (face);
    font.setHeight (height);
    return font;
}

// Angle 0 points straight up and grows clockwise; y is subtracted because window y grows
// downwards. With angle pi/2 and radius 10 the point is 10 to the right of the centre.
juce::Point<float> pointOnCircle (juce::Point<float> centre, float radius, float angleFromTop)
{
    return { centre.x + radius * std::sin (angleFromTop), centre.y - radius * std::cos (angleFromTop) };
}

// The knob arc: 1.25 pi to 2.75 pi clockwise from twelve o'clock.
float knobAngle (float proportion)
{
    // Proportion 0 gives -0.75 pi, 0.5 gives 0 (straight up), 1 gives 0.75 pi, the knob's full 1.5
    // pi of travel.
    return -0.75f * pi + proportion * 1.5f * pi;
}

// Fills a disc of outerRadius whose colour stays solid out to innerRadius and then fades to
// transparent at the edge. The stop is clamped into 0..1, so an inner radius of 0 fades from the
// centre and one past the outer radius gives a solid disc.
void fillRadialFade (Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius, Colour inner)
{
    // Radial gradient: the second point only sets the radius, one outerRadius to the right of the
    // centre.
    ColourGradient gradient (inner, centre, inner.withAlpha (0.0f), centre.translated (outerRadius, 0), true);
    gradient.addColour (juce::jlimit (0.0, 1.0, (double) (innerRadius / outerRadius)), inner);
    g.setGradientFill (gradient);
    g.fillEllipse (Rectangle<float> (outerRadius * 2, outerRadius * 2).withCentre (centre));
}

//==============================================================================
// Pixel textures, applied in image pixels with a fixed seed so the files are reproducible.

void addGrain (Image& image, Rectangle<int> area, float amount, juce::int64 seed)
{
    // Seeded generator, so each run produces the same grain.
    juce::Random random (seed);
    // Works on image pixels directly, so the area must already be in pixel units and inside the
    // image; callers pass the image bounds or a toPixels result.
    Image::BitmapData pixels (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), Image::BitmapData::readWrite);

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            // The same delta goes to red, green and blue, so the grain changes only brightness.
            // amount is in 8-bit levels: 3 gives shifts within plus or minus 1.5 / 255.
            const float delta = (random.nextFloat() - 0.5f) * amount / 255.0f;
            // Channels are clamped to 0..1 and alpha is written as opaque, which suits the opaque
            // RGB background image this is applied to.
            pixels.setPixelColour (x, y,
                                   Colour::fromFloatRGBA (juce::jlimit (0.0f, 1.0f, c.getFloatRed() + delta),
                                                          juce::jlimit (0.0f, 1.0f, c.getFloatGreen() + delta),
                                                          juce::jlimit (0.0f, 1.0f, c.getFloatBlue() + delta),
                                                          1.0f));
        }
}

// Fine horizontal streaks of brushed metal: slowly wandering noise along each row.
void addBrushedStreaks (Image& image, Rectangle<int> area, float amount, juce::int64 seed)
{
    juce::Random random (seed);
    Image::BitmapData pixels (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), Image::BitmapData::readWrite);

    for (int y = 0; y < area.getHeight(); ++y)
    {
        // A constant brightness shift per row, within plus or minus 0.3, so neighbouring rows
        // differ.
        const float rowOffset = (random.nextFloat() - 0.5f) * 0.6f;
        float wander = 0.0f;

        for (int x = 0; x < area.getWidth(); ++x)
        {
            // A leaky average of noise in -1..1: each step moves wander 6 percent of the way
            // towards a new random value, so it drifts slowly along the row and forms the streak.
            wander += 0.06f * ((random.nextFloat() - 0.5f) * 2.0f - wander);
            // Row shift, three times the wander, and a little fine noise, scaled to 8-bit levels
            // by amount / 255.
            const float delta = (rowOffset + 3.0f * wander + (random.nextFloat() - 0.5f) * 0.5f) * amount / 255.0f;
            const auto c = pixels.getPixelColour (x, y);
            pixels.setPixelColour (x, y,
                                   Colour::fromFloatRGBA (juce::jlimit (0.0f, 1.0f, c.getFloatRed() + delta),
                                                          juce::jlimit (0.0f, 1.0f, c.getFloatGreen() + delta),
                                                          juce::jlimit (0.0f, 1.0f, c.getFloatBlue() + delta),
                                                          1.0f));
        }
    }
}

// Maps a window-coordinate area to image pixels for the texture passes. It scales by
// kArtworkScale, rounds outwards to whole pixels and clips to the image so BitmapData never gets
// an out-of-range rectangle.
Rectangle<int> toPixels (Rectangle<float> windowArea)
{
    return (windowArea * (float) kArtworkScale).getSmallestIntegerContainer().getIntersection ({ 0, 0, kWindowWidth * kArtworkScale, kWindowHeight * kArtworkScale });
}

//==============================================================================
// Background parts, drawn in window pixels (the graphics context scales them by two).

void paintChassis (Graphics& g)
{
    // A vertical gradient over the whole window; everything else on the background is painted over
    // it.
    g.setGradientFill (ColourGradient (chassisTop, 0, 0, chassisBottom, 0, (float) kWindowHeight, false));
    g.fillAll();

    // The top bar: a slightly lifted strip with a hard edge where the dimmed area begins.
    const Rectangle<float> bar (0, 0, (float) kWindowWidth, topBarHeight);
    g.setGradientFill (ColourGradient (Colour (0xFF26272B), 0, 0, Colour (0xFF1E1F22), 0, topBarHeight, false));
    g.fillRect (bar);
    // A one-pixel highlight along the very top, then a dark line on the bar's last row.
    g.setColour (Colour (0x12FFFFFF));
    g.fillRect (0.0f, 0.0f, (float) kWindowWidth, 1.0f);
    g.setColour (Colour (0xFF0A0A0B));
    g.fillRect (0.0f, topBarHeight - 1.0f, (float) kWindowWidth, 1.0f);
    // A 10-pixel shadow below the bar that fades out over the face.
    g.setGradientFill (ColourGradient (Colour (0x50000000), 0, topBarHeight, Colour (0x00000000), 0, topBarHeight + 10, false));
    g.fillRect (0.0f, topBarHeight, (float) kWindowWidth, 10.0f);
}

void paintTopBar (Graphics& g, const Fonts& fonts)
{
    // A recessed bezel behind each button group.
    for (const auto& group : topGroups)
    {
        // Each bezel is 3 pixels larger than its button group on every side.
        const auto bezel = group.expanded (3.0f);
        g.setColour (Colour (0xFF0D0E0F));
        g.fillRoundedRectangle (bezel, 14.5f);
        g.setColour (Colour (0x14FFFFFF));
        // A faint light rim, shifted half a pixel down, so the recess reads as lit from above.
        g.drawRoundedRectangle (bezel.expanded (0.5f).translated (0, 0.5f), 15.0f, 1.0f);
        // Inner shadow over the bezel's top 6 pixels.
        g.setGradientFill (ColourGradient (Colour (0x60000000), 0, bezel.getY(), Colour (0x00000000), 0, bezel.getY() + 6, false));
        g.fillRoundedRectangle (bezel.reduced (0.5f), 14.0f);
    }

    // Word mark in the corner left of the preset row, with a short accent rule under it.
    if (fonts.jostBlack != nullptr)
    {
        auto font = fontFor (fonts.jostBlack, 23.0f);
        font.setExtraKerningFactor (0.06f);
        g.setFont (font);
        g.setColour (lightText);
        g.drawText ("TROVANELLO", Rectangle<float> (18, 14, 146, 30), juce::Justification::centredLeft, false);
    }
    g.setColour (accentRed);
    g.fillRoundedRectangle (19.0f, 44.0f, 28.0f, 3.0f, 1.5f);

    if (fonts.montserratBold != nullptr)
    {
        auto font = fontFor (fonts.montserratBold, 8.5f);
        font.setExtraKerningFactor (0.18f);
        g.setFont (font);
        g.setColour (lightText.withAlpha (0.45f));
        g.drawText ("CLIPPER", Rectangle<float> (52, 40, 80, 11), juce::Justification::centredLeft, false);
    }
}

// Shared by the plate fill and the edge clip so the bevel follows the same rounded outline.
Path faceplatePath()
{
    Path p;
    p.addRoundedRectangle (faceplate, 12.0f);
    return p;
}

void paintFaceplateBase (Graphics& g)
{
    // Drop shadow onto the chassis, then the plate itself.
    for (int i = 6; i >= 1; --i)
    {
        g.setColour (Colour (0x0E000000));
        g.fillRoundedRectangle (faceplate.expanded ((float) i).translated (0, (float) i * 0.5f), 12.0f + (float) i);
    }
    g.setGradientFill (ColourGradient (plateTop, 0, faceplate.getY(), plateBottom, 0, faceplate.getBottom(), false));
    g.fillPath (faceplatePath());
}

void paintFaceplateEdges (Graphics& g)
{
    // Bevel: light along the top edge, dark along the bottom, a hairline all round.
    g.saveState();
    g.reduceClipRegion (faceplatePath());
    g.setGradientFill (ColourGradient (Colour (0x70FFFFFF), 0, faceplate.getY(), Colour (0x00FFFFFF), 0, faceplate.getY() + 3, false));
    g.fillRect (faceplate.withHeight (3.0f));
    g.setGradientFill (ColourGradient (Colour (0x00000000), 0, faceplate.getBottom() - 4, Colour (0x40000000), 0, faceplate.getBottom(), false));
    g.fillRect (faceplate.withTrimmedTop (faceplate.getHeight() - 4.0f));
    g.restoreState();

    g.setColour (Colour (0xFF08090A));
    g.drawRoundedRectangle (faceplate.expanded (0.5f), 12.5f, 1.0f);

    // Four recessed screws hold the plate.
    const float inset = 11.0f;
    for (auto centre : { faceplate.getTopLeft().translated (inset, inset), faceplate.getTopRight().translated (-inset, inset),
                         faceplate.getBottomLeft().translated (inset, -inset), faceplate.getBottomRight().translated (-inset, -inset) })
    {
        // Light lip below, dark ring, gradient head, then a cross slot in the ring colour.
        const auto head = Rectangle<float> (9, 9).withCentre (centre);
        g.setColour (Colour (0x40FFFFFF));
        g.fillEllipse (head.translated (0, 0.7f).expanded (0.6f));
        g.setColour (Colour (0xFF3A3B3E));
        g.fillEllipse (head.expanded (0.6f));
        g.setGradientFill (ColourGradient (Colour (0xFFB9B5AC), centre.x, head.getY(), Colour (0xFF77736B), centre.x, head.getBottom(), false));
        g.fillEllipse (head);
        g.setColour (Colour (0xFF3A3B3E));
        g.fillRect (Rectangle<float> (6.0f, 1.3f).withCentre (centre));
        g.fillRect (Rectangle<float> (1.3f, 6.0f).withCentre (centre));
    }
}

void paintKnobWell (Graphics& g, Rectangle<float> control, int majorTicks)
{
    const auto centre = control.getCentre();
    const float half = control.getWidth() * 0.5f;
    // The well is a little wider than the knob body: body plus 5 percent of the half width plus
    // half a pixel.
    const float body = half * knobBodyShare;
    const float well = body + half * 0.05f + 0.5f;

    // Scale: ticks along the knob's travel, the two ends and the middle a little longer.
    const int tickCount = (majorTicks - 1) * 2 + 1;
    const float tickInner = well + half * 0.1f;
    for (int i = 0; i < tickCount; ++i)
    {
        const float proportion = (float) i / (float) (tickCount - 1);
        const bool major = (i % 2) == 0;
        // The ends and the middle index are lengthened. With 11 ticks the middle is index 5, an
        // odd one, so it is long but keeps the minor tick's thinner line and lighter alpha.
        const bool landmark = i == 0 || i == tickCount - 1 || i == tickCount / 2;
        const float outer = tickInner + half * (landmark ? 0.16f : (major ? 0.12f : 0.07f));
        const float angle = knobAngle (proportion);
        g.setColour (engraving.withAlpha (major ? 0.9f : 0.6f));
        g.drawLine ({ pointOnCircle (centre, tickInner, angle), pointOnCircle (centre, outer, angle) }, major ? 1.4f : 1.0f);
    }

    // Soft shadow the knob throws downwards onto the plate.
    fillRadialFade (g, centre.translated (0, half * 0.06f), well, well + half * 0.12f, Colour (0x55000000));

    // The recess: a dark cup whose lower lip catches the light.
    const auto cup = Rectangle<float> (well * 2, well * 2).withCentre (centre);
    // The cup's one-pixel rim is dark at the top and light at the bottom; the solid cup is drawn
    // over it so only the rim shows.
    g.setGradientFill (ColourGradient (Colour (0x90000000), centre.x, cup.getY(), Colour (0x90FFFFFF), centre.x, cup.getBottom(), false));
    g.fillEllipse (cup.expanded (1.0f));
    g.setColour (wellDark);
    g.fillEllipse (cup);
    // Lightens the cup's centre, fading out from 0.6 of the body radius to the well edge.
    fillRadialFade (g, centre, body * 0.6f, well, Colour (0xFF202124));
}

void paintFaderTrack (Graphics& g, Rectangle<float> control)
{
    const float x = control.getCentreX();
    // 11 pixels: half of the thumb's displayed 22-pixel height, so the travel runs between the
    // centres of the thumb at each end.
    const float thumbHalf = (float) faderThumbHeight * 0.25f;
    const float travelTop = control.getY() + thumbHalf;
    const float travelBottom = control.getBottom() - thumbHalf;

    // Scale: -24 to +24 dB in 6 dB steps, both sides, 0 dB marked long.
    for (int i = 0; i <= 8; ++i)
    {
        // Nine marks split the travel into eight equal steps; i = 4 lands in the middle.
        const float y = travelTop + (travelBottom - travelTop) * (float) i / 8.0f;
        const bool centre = i == 4;
        const bool end = i == 0 || i == 8;
        const float length = centre ? 9.0f : (end ? 7.0f : 5.0f);
        g.setColour (engraving.withAlpha (centre || end ? 0.9f : 0.6f));
        // Ticks sit 2 pixels outside the control on both sides, extending outwards by their
        // length.
        g.fillRect (Rectangle<float> (control.getX() - 2.0f - length, y - 0.6f, length, 1.2f));
        g.fillRect (Rectangle<float> (control.getRight() + 2.0f, y - 0.6f, length, 1.2f));
    }

    // The slot, a little longer than the travel of the thumb's centre.
    const auto slot = Rectangle<float> (x - 3.5f, travelTop - 6.0f, 7.0f, travelBottom - travelTop + 12.0f);
    g.setGradientFill (ColourGradient (Colour (0x80000000), 0, slot.getY(), Colour (0xA0FFFFFF), 0, slot.getBottom() + 1, false));
    g.fillRoundedRectangle (slot.expanded (1.0f), 4.5f);
    g.setColour (wellDark);
    g.fillRoundedRectangle (slot, 3.5f);
    g.setColour (Colour (0xFF050506));
    g.fillRoundedRectangle (slot.reduced (2.0f, 2.0f), 1.5f);
}

void paintSelectorTrack (Graphics& g)
{
    const auto control = clipModeSelector;
    const float y = control.getCentreY();
    // The same indent the look-and-feel uses, so the detent marks fall where the thumb centre
    // stops.
    const float first = control.getX() + selectorThumbIndent;
    const float last = control.getRight() - selectorThumbIndent;

    // One detent mark per clip mode, above the slot.
    for (int i = 0; i < clipModeCount; ++i)
    {
        // Marks spaced (last - first) / 9 apart, with i = 0 at first and i = 9 at last.
        const float x = first + (last - first) * (float) i / (float) (clipModeCount - 1);
        const bool end = i == 0 || i == clipModeCount - 1;
        g.setColour (engraving.withAlpha (end ? 0.9f : 0.65f));
        // Marks hang 18 pixels above the track centre line.
        g.fillRoundedRectangle (Rectangle<float> (x - 0.7f, y - 18.0f, 1.4f, end ? 6.0f : 4.5f), 0.7f);
    }

    // The slot extends 8 pixels beyond the first and last detents and is 7 pixels tall around the
    // centre line.
    const auto slot = Rectangle<float> (first - 8.0f, y - 3.5f, last - first + 16.0f, 7.0f);
    g.setGradientFill (ColourGradient (Colour (0x80000000), 0, slot.getY(), Colour (0xA0FFFFFF), 0, slot.getBottom() + 1, false));
    g.fillRoundedRectangle (slot.expanded (1.0f), 4.5f);
    g.setColour (wellDark);
    g.fillRoundedRectangle (slot, 3.5f);
    g.setColour (Colour (0xFF050506));
    g.fillRoundedRectangle (slot.reduced (2.0f, 2.0f), 1.5f);
}

// Centre of LED row `row` (0 at the top) as the meters lay their 15 rows out.
float meterRowCentre (Rectangle<float> meter, int row)
{
    // Two pixels of the meter's height are reserved; jmax keeps a very short meter from going
    // negative.
    const float usable = juce::jmax (0.0f, meter.getHeight() - 2.0f);
    // 15 LEDs of 17 plus 14 gaps of 1.5 make 276, so a meter with at least 276 usable pixels draws
    // them at full size and a shorter one shrinks them in proportion.
    const float scale = juce::jmin (usable / 276.0f, 1.0f);
    const float led = 17.0f * scale;
    const float gap = 1.5f * scale;
    // Any space left over is split above and below the stack. With a height of 278, top = 1 and
    // row 0's centre is y + 1 + 8.5 = y + 9.5; row 14's is y + 1 + 14 * 18.5 + 8.5 = y + 268.5.
    const float top = (usable - (14.0f * gap + 15.0f * led)) * 0.5f + 1.0f;
    return meter.getY() + top + (float) row * (led + gap) + led * 0.5f;
}

// A scale label for the meter: the LED row it sits beside and the text printed there.
struct MeterMark
{
    int row;
    const char* text;
};

void paintMeterWell (Graphics& g, const Fonts& fonts, Rectangle<float> meter, const char* title, bool scaleOnLeft,
                     std::initializer_list<MeterMark> marks)
{
    // The well is 3 pixels wider and 5 taller than the meter on each side, with a faint lip
    // shifted 0.8 down under a black border.
    const auto well = meter.expanded (3.0f, 5.0f);
    g.setColour (Colour (0x16FFFFFF));
    g.fillRoundedRectangle (well.expanded (1.0f).translated (0, 0.8f), 11.0f);
    g.setColour (Colour (0xFF050506));
    g.fillRoundedRectangle (well.expanded (1.0f), 11.0f);
    g.setGradientFill (ColourGradient (Colour (0xFF0B0C0D), 0, well.getY(), Colour (0xFF111214), 0, well.getBottom(), false));
    g.fillRoundedRectangle (well, 10.0f);

    if (fonts.montserratBold != nullptr)
    {
        auto font = fontFor (fonts.montserratBold, 10.5f);
        font.setExtraKerningFactor (0.12f);
        g.setFont (font);
        g.setColour (lightText.withAlpha (0.75f));
        // Title centred in a strip 26 pixels above the meter, 12 pixels wider on each side.
        g.drawText (title, Rectangle<float> (meter.getX() - 12, meter.getY() - 26, meter.getWidth() + 24, 14), juce::Justification::centred, false);
    }

    if (fonts.montserratMedium != nullptr)
    {
        g.setFont (fontFor (fonts.montserratMedium, 8.5f));
        for (const auto& mark : marks)
        {
            const float y = meterRowCentre (meter, mark.row);
            // On the left, labels are right-aligned to end 8 pixels before the meter; on the right
            // they start 8 pixels after it.
            const auto box = scaleOnLeft ? Rectangle<float> (meter.getX() - 34, y - 6, 26, 12) : Rectangle<float> (meter.getRight() + 8, y - 6, 26, 12);
            g.setColour (lightText.withAlpha (0.5f));
            g.drawText (mark.text, box, scaleOnLeft ? juce::Justification::centredRight : juce::Justification::centredLeft, false);
        }
    }
}

void paintPlateLabel (Graphics& g, const Fonts& fonts, const juce::String& text, Rectangle<float> box)
{
    // Same face and size as the editor's own name labels so the printed ones match.
    if (fonts.montserratMedium == nullptr)
        return;
    // Black 18-point text centred in the box the layout gives for the printed label.
    g.setFont (fontFor (fonts.montserratMedium, 18.0f));
    g.setColour (juce::Colours::black);
    g.drawText (text, box, juce::Justification::centred, false);
}

void paintMonoBadge (Graphics& g, const Fonts& fonts)
{
    // A 76 x 24 badge centred halfway between the mid and side knob centres, at the mid knob's
    // height, in the space those wells would fill.
    const auto badge = Rectangle<float> (76, 24).withCentre ({ (midKnob.getCentreX() + sideKnob.getCentreX()) * 0.5f, midKnob.getCentreY() });
    g.setColour (Colour (0x50FFFFFF));
    g.drawRoundedRectangle (badge.translated (0, 0.8f), 12.0f, 1.2f);
    g.setColour (engraving.withAlpha (0.75f));
    g.drawRoundedRectangle (badge, 12.0f, 1.2f);

    if (fonts.montserratBold != nullptr)
    {
        auto font = fontFor (fonts.montserratBold, 11.0f);
        font.setExtraKerningFactor (0.2f);
        g.setFont (font);
        // The text keeps the engraving colour set for the outline just above.
        g.drawText ("MONO", badge.translated (1.0f, 0.0f), juce::Justification::centred, false);
    }
}

//==============================================================================
// Knobs: one square image turned whole by the look-and-feel. Everything but the pointer is
// radially symmetric and lit from straight above the face, so turning never moves a highlight.

struct KnobColours
{
    // Skirt and face are each a radial gradient from their inner colour to their edge colour;
    // pointer colours the line and notch; rim tints the ridge highlights and the step ring.
    Colour skirtEdge, skirtInner, faceEdge, faceCentre, pointer, rim;
};

KnobColours coloursFor (KnobFinish finish)
{
    switch (finish)
    {
        case KnobFinish::red:
            return { Colour (0xFF3E0C12), Colour (0xFF6A1620), Colour (0xFF7E1D28), Colour (0xFF9A2C38), lightText, Colour (0xFFC25A66) };
        case KnobFinish::white:
            return { Colour (0xFF8F8A7E), Colour (0xFFC9C4B7), Colour (0xFFD9D4C6), Colour (0xFFEEEADF), accentRed, Colour (0xFFFFFFFF) };
        case KnobFinish::orange:
            return { Colour (0xFF5A2A0C), Colour (0xFF99491A), Colour (0xFFB35A22), Colour (0xFFCF7434), Colour (0xFF1C1D20), Colour (0xFFE6A070) };
        case KnobFinish::black:
        default:
            // Any other finish value falls back to black.
            return { Colour (0xFF09090A), Colour (0xFF1E1F22), Colour (0xFF26272A), Colour (0xFF34353A), lightText, Colour (0xFF5C5E64) };
    }
}

void paintKnob (Graphics& g, KnobFinish finish)
{
    // Drawn in a 256 unit square.
    const auto colours = coloursFor (finish);
    const juce::Point<float> centre (128.0f, 128.0f);
    // body = 96 and face = 80.64 in the 256-unit square.
    const float body = 128.0f * knobBodyShare;
    const float face = body * 0.84f;

    // Even shadow all round, then a tight contact shadow.
    fillRadialFade (g, centre, body - 6.0f, body + 20.0f, Colour (0x58000000));
    fillRadialFade (g, centre, body - 2.0f, body + 4.0f, Colour (0x99000000));

    // Skirt with knurled grip.
    const auto skirt = Rectangle<float> (body * 2, body * 2).withCentre (centre);
    // Solid inner colour out to 82 percent of the radius, then a quick fall to the edge colour.
    ColourGradient skirtFill (colours.skirtInner, centre, colours.skirtEdge, centre.translated (body, 0), true);
    skirtFill.addColour (0.82, colours.skirtInner);
    g.setGradientFill (skirtFill);
    g.fillEllipse (skirt);

    constexpr int ridges = 60;
    for (int i = 0; i < ridges; ++i)
    {
        const float angle = 2.0f * pi * (float) i / (float) ridges;
        // Each dark ridge gets a light one half a ridge spacing later (pi / 60 of the 2 pi / 60
        // step), so the 60 ridges alternate dark and light evenly round the skirt.
        const float next = angle + pi / (float) ridges;
        g.setColour (Colour (0x55000000));
        g.drawLine ({ pointOnCircle (centre, face + 3.0f, angle), pointOnCircle (centre, body - 1.0f, angle) }, 2.2f);
        g.setColour (colours.rim.withAlpha (0.22f));
        g.drawLine ({ pointOnCircle (centre, face + 3.0f, next), pointOnCircle (centre, body - 1.5f, next) }, 1.4f);
    }
    g.setColour (Colour (0x70000000));
    g.drawEllipse (skirt.reduced (0.75f), 1.5f);

    // Step between skirt and face.
    const auto faceBounds = Rectangle<float> (face * 2, face * 2).withCentre (centre);
    // A dark ring 3 units wide and a rim-coloured ring 1.2 wide form the step the face sits in.
    g.setColour (Colour (0x80000000));
    g.fillEllipse (faceBounds.expanded (3.0f));
    g.setColour (colours.rim.withAlpha (0.8f));
    g.fillEllipse (faceBounds.expanded (1.2f));

    // Face: machined, a lighter centre and fine concentric turning marks.
    ColourGradient faceFill (colours.faceCentre, centre, colours.faceEdge, centre.translated (face, 0), true);
    g.setGradientFill (faceFill);
    g.fillEllipse (faceBounds);
    // Rings every 2.5 units from radius 6 to just inside the face edge; int(r / 2.5) counts up by
    // one each ring, so dark and light rings alternate.
    for (float r = 6.0f; r < face - 2.0f; r += 2.5f)
    {
        const bool darkRing = (int) (r / 2.5f) % 2 == 0;
        g.setColour (darkRing ? Colour (0x09000000) : Colour (0x08FFFFFF));
        g.drawEllipse (Rectangle<float> (r * 2, r * 2).withCentre (centre), 1.2f);
    }
    fillRadialFade (g, centre, 0.0f, face * 0.55f, Colour (0x18FFFFFF));

    // Pointer: a line on the face pointing up, continued by a notch in the skirt.
    const auto line = Rectangle<float> (8.0f, face * 0.62f).withCentre ({ centre.x, centre.y - face + 6.0f + face * 0.31f });
    g.setColour (Colour (0x60000000));
    g.fillRoundedRectangle (line.expanded (1.5f), 5.0f);
    g.setColour (colours.pointer);
    g.fillRoundedRectangle (line, 4.0f);
    // The notch is centred one unit above the midpoint between the face and body edges, and 6
    // units shorter than the gap between them.
    g.fillRoundedRectangle (Rectangle<float> (5.0f, body - face - 6.0f).withCentre ({ centre.x, centre.y - (face + body) * 0.5f - 1.0f }), 2.5f);
}

//==============================================================================
// Thumbs. Their images are drawn at half size, so a 72 x 44 fader cap shows as 36 x 22.

void paintFaderCap (Graphics& g, Rectangle<float> area, Colour top, Colour bottom, Colour line, Colour groove)
{
    // Inset 2 on each side and one more at the bottom, leaving room for the shadow drawn one and a
    // half pixels lower.
    const auto cap = area.reduced (2.0f, 2.0f).withTrimmedBottom (1.0f);
    g.setColour (Colour (0x70000000));
    g.fillRoundedRectangle (cap.translated (0, 1.5f).expanded (1.0f), 7.0f);

    g.setGradientFill (ColourGradient (top, 0, cap.getY(), bottom, 0, cap.getBottom(), false));
    g.fillRoundedRectangle (cap, 6.0f);

    // Grip grooves above and below the centre line.
    const float cy = cap.getCentreY();
    for (int i = 1; i <= 3; ++i)
        for (float sign : { -1.0f, 1.0f })
        {
            // Three grooves each side of centre at 8, 12 and 16 pixels, each followed by a lighter
            // one-pixel line just below it.
            const float y = cy + sign * (4.0f + 4.0f * (float) i);
            g.setColour (groove);
            g.fillRect (Rectangle<float> (cap.getX() + 8.0f, y - 0.9f, cap.getWidth() - 16.0f, 1.8f));
            g.setColour (Colour (0x22FFFFFF));
            g.fillRect (Rectangle<float> (cap.getX() + 8.0f, y + 0.9f, cap.getWidth() - 16.0f, 1.0f));
        }

    g.setColour (line);
    g.fillRoundedRectangle (Rectangle<float> (cap.getX() + 3.0f, cy - 2.0f, cap.getWidth() - 6.0f, 4.0f), 2.0f);

    // Light catches the top edge only.
    g.setGradientFill (ColourGradient (Colour (0x50FFFFFF), 0, cap.getY(), Colour (0x00FFFFFF), 0, cap.getY() + 4.0f, false));
    // An 8-pixel strip at the top with a gradient that fades out after 4 pixels.
    g.fillRoundedRectangle (cap.withHeight (8.0f).reduced (1.0f, 0.0f), 5.0f);
    g.setColour (Colour (0x90000000));
    g.drawRoundedRectangle (cap, 6.0f, 1.2f);
}

//==============================================================================

Rectangle<float> windowControls[] = { driveKnob, ceilingKnob, hpfKnob, midKnob, sideKnob, lpfKnob, inputFader, outputFader, clipModeSelector, gainReductionMeter, peakMeter };
} // namespace

Fonts loadFonts (const juce::File& fontFolder)
{
    // A font file that is missing, unreadable or empty yields nullptr, and the painters then skip
    // text in that face.
    auto load = [&fontFolder] (const char* name) -> juce::Typeface::Ptr
    {
        juce::MemoryBlock data;
        if (! fontFolder.getChildFile (name).loadFileAsData (data) || data.isEmpty())
            return nullptr;
        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    };
    // Passed in this order: the black face for the word mark, the medium face for printed labels
    // and meter scales, the bold face for titles.
    return { load ("JostBlack.ttf"), load ("MontserratMedium.ttf"), load ("MontserratBold.ttf") };
}

const std::vector<ArtworkEntry>& artworkList()
{
    // Built on the first call and shared afterwards. Each name must match a branch of
    // renderArtwork character for character, including the lower-case ones.
    static const std::vector<ArtworkEntry> list = {
        { "TROVANELLO GRID.png", kWindowWidth * kArtworkScale, kWindowHeight * kArtworkScale, false },
        { "TROVANELLO_SLIDER_BLUE.png", faderThumbWidth, faderThumbHeight, false },
        { "TROVANELLO_SLIDER_WHITE.png", selectorThumbWidth, selectorThumbHeight, false },
        { "TROVANELLO_BG.png", kWindowWidth * kArtworkScale, kWindowHeight * kArtworkScale, true },
        { "TROVANELLO_BG_MONO.png", kWindowWidth * kArtworkScale, kWindowHeight * kArtworkScale, true },
        { "TROVANELLO_KNOB_BLACK.png", 128, 128, false },
        { "trovanello_KNOB_ORANGE.png", 128, 128, false },
        { "TROVANELLO_KNOB_RED.png", 256, 256, false },
        { "TROVANELLO_KNOB_WHITE.png", 256, 256, false },
        { "trovanello_SLIDER.png", faderThumbWidth, faderThumbHeight, false },
    };
    return list;
}

juce::Image renderArtwork (const juce::String& fileName, const Fonts& fonts)
{
    // Exact, case-sensitive name matches; any other name gives an empty image.
    if (fileName == "TROVANELLO GRID.png")           return drawGrid();
    if (fileName == "TROVANELLO_SLIDER_BLUE.png")    return drawFaderThumb (ThumbFinish::slate);
    if (fileName == "TROVANELLO_SLIDER_WHITE.png")   return drawSelectorThumb();
    if (fileName == "TROVANELLO_BG.png")             return drawBackground (fonts, false);
    if (fileName == "TROVANELLO_BG_MONO.png")        return drawBackground (fonts, true);
    if (fileName == "TROVANELLO_KNOB_BLACK.png")     return drawKnob (KnobFinish::black, 128);
    if (fileName == "trovanello_KNOB_ORANGE.png")    return drawKnob (KnobFinish::orange, 128);
    if (fileName == "TROVANELLO_KNOB_RED.png")       return drawKnob (KnobFinish::red, 256);
    if (fileName == "TROVANELLO_KNOB_WHITE.png")     return drawKnob (KnobFinish::white, 256);
    if (fileName == "trovanello_SLIDER.png")         return drawFaderThumb (ThumbFinish::ivory);
    return {};
}

juce::Image drawBackground (const Fonts& fonts, bool mono)
{
    // An opaque image at twice window size, cleared first.
    Image image (Image::RGB, kWindowWidth * kArtworkScale, kWindowHeight * kArtworkScale, true);
    const auto scale = AffineTransform::scale ((float) kArtworkScale);

    {
        Graphics g (image);
        g.addTransform (scale);
        paintChassis (g);
        paintFaceplateBase (g);
    }

    // Grain covers the whole image, streaks only the plate inset by one window pixel. Both run
    // before the later shapes, so edges, wells and text are drawn over them and stay untextured.
    addGrain (image, image.getBounds(), 3.0f, 0x7207);
    addBrushedStreaks (image, toPixels (faceplate.reduced (1.0f)), 5.0f, 0x1176);

    Graphics g (image);
    g.addTransform (scale);
    paintFaceplateEdges (g);
    paintTopBar (g, fonts);

    paintFaderTrack (g, inputFader);
    paintFaderTrack (g, outputFader);
    // 11 major ticks for drive and ceiling, 6 for the filter, mid and side knobs.
    paintKnobWell (g, driveKnob, 11);
    paintKnobWell (g, ceilingKnob, 11);
    paintKnobWell (g, hpfKnob, 6);
    paintKnobWell (g, lpfKnob, 6);
    // Without a stereo bus the editor hides the mid and side controls; the plate says why.
    if (mono)
        paintMonoBadge (g, fonts);
    else
    {
        paintKnobWell (g, midKnob, 6);
        paintKnobWell (g, sideKnob, 6);
    }
    paintSelectorTrack (g);

    paintPlateLabel (g, fonts, "hpf", hpfLabel);
    paintPlateLabel (g, fonts, "lpf", lpfLabel);

    // The GR scale is on the left, the output scale on the right; each mark names the LED row it
    // labels, from 0 at the top to 14.
    paintMeterWell (g, fonts, gainReductionMeter, "GR", true,
                    { { 1, "1" }, { 3, "3" }, { 6, "6" }, { 9, "12" }, { 12, "18" }, { 14, "24" } });
    paintMeterWell (g, fonts, peakMeter, "OUT", false,
                    { { 0, "0" }, { 1, "-3" }, { 4, "-12" }, { 6, "-18" }, { 9, "-30" }, { 12, "-45" }, { 14, "-65" } });
    return image;
}

juce::Image drawGrid()
{
    // Transparent ARGB, so it can be laid over the background at the same size.
    Image image (Image::ARGB, kWindowWidth * kArtworkScale, kWindowHeight * kArtworkScale, true);
    Graphics g (image);
    g.addTransform (AffineTransform::scale ((float) kArtworkScale));

    // 8-pixel grid, every other line stronger (the layout works in 16-pixel units).
    for (int x = 0; x <= kWindowWidth; x += 8)
    {
        g.setColour (lightText.withAlpha (x % 16 == 0 ? 0.16f : 0.07f));
        g.fillRect ((float) x, 0.0f, 0.5f, (float) kWindowHeight);
    }
    for (int y = 0; y <= kWindowHeight; y += 8)
    {
        g.setColour (lightText.withAlpha (y % 16 == 0 ? 0.16f : 0.07f));
        g.fillRect (0.0f, (float) y, (float) kWindowWidth, 0.5f);
    }

    // Control outlines and centres.
    for (const auto& r : windowControls)
    {
        g.setColour (accentRed.withAlpha (0.85f));
        g.drawRect (r, 1.0f);
        g.setColour (accentRed.withAlpha (0.5f));
        // A 7-pixel cross marks each control's centre.
        g.fillRect (Rectangle<float> (7.0f, 0.5f).withCentre (r.getCentre()));
        g.fillRect (Rectangle<float> (0.5f, 7.0f).withCentre (r.getCentre()));
    }
    for (const auto& r : topGroups)
    {
        g.setColour (accentRed.withAlpha (0.85f));
        g.drawRect (r, 1.0f);
    }
    g.setColour (lightText.withAlpha (0.35f));
    g.drawRect (faceplate, 0.5f);
    // A line where the top bar ends.
    g.fillRect (0.0f, topBarHeight, (float) kWindowWidth, 0.5f);
    return image;
}

juce::Image drawKnob (KnobFinish finish, int sizeInPixels)
{
    Image image (Image::ARGB, sizeInPixels, sizeInPixels, true);
    Graphics g (image);
    // The knob is drawn in 256 units, so a 128-pixel image scales it by 0.5.
    g.addTransform (AffineTransform::scale ((float) sizeInPixels / 256.0f));
    paintKnob (g, finish);
    return image;
}

juce::Image drawFaderThumb (ThumbFinish finish)
{
    // Drawn at the full 72 x 44 with no transform; the editor shows it at half size.
    Image image (Image::ARGB, faderThumbWidth, faderThumbHeight, true);
    Graphics g (image);
    const auto area = image.getBounds().toFloat();
    if (finish == ThumbFinish::slate)
        paintFaderCap (g, area, Colour (0xFF4D5866), Colour (0xFF262C35), lightText, Colour (0x66000000));
    else
        paintFaderCap (g, area, Colour (0xFFF1EDE3), Colour (0xFFC2BDB0), engraving, Colour (0x40000000));
    return image;
}

juce::Image drawSelectorThumb()
{
    Image image (Image::ARGB, selectorThumbWidth, selectorThumbHeight, true);
    Graphics g (image);
    // The cap is inset 3 on each side and one more at the bottom for its shadow.
    const auto cap = image.getBounds().toFloat().reduced (3.0f, 3.0f).withTrimmedBottom (1.0f);

    g.setColour (Colour (0x70000000));
    g.fillRoundedRectangle (cap.translated (0, 2.0f).expanded (1.5f), 9.0f);
    g.setGradientFill (ColourGradient (Colour (0xFFF3EFE6), 0, cap.getY(), Colour (0xFFC4BFB2), 0, cap.getBottom(), false));
    g.fillRoundedRectangle (cap, 8.0f);

    // Vertical grip lines either side of the red index.
    for (int i = 1; i <= 2; ++i)
        for (float sign : { -1.0f, 1.0f })
        {
            // Two grip lines each side of centre, 10 and 15 pixels out, stopping 12 pixels short
            // of each end.
            const float x = cap.getCentreX() + sign * (5.0f + 5.0f * (float) i);
            g.setColour (Colour (0x38000000));
            g.fillRect (Rectangle<float> (x - 0.9f, cap.getY() + 12.0f, 1.8f, cap.getHeight() - 24.0f));
        }
    g.setColour (accentRed);
    // The red index runs down the centre, 5 pixels in from the top and bottom of the cap.
    g.fillRoundedRectangle (Rectangle<float> (cap.getCentreX() - 2.5f, cap.getY() + 5.0f, 5.0f, cap.getHeight() - 10.0f), 2.5f);

    g.setColour (Colour (0x60FFFFFF));
    g.drawRoundedRectangle (cap.reduced (1.0f), 7.0f, 1.0f);
    g.setColour (Colour (0x90000000));
    g.drawRoundedRectangle (cap, 8.0f, 1.2f);
    return image;
}
} // namespace artwork
