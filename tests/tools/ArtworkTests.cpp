#include "tools/draw-artwork/ArtworkPainter.h"
#include "assets/EmbeddedAssets.h"
#include "ui/WindowLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{
namespace layout = trovanello::layout;

// The controls the artwork is drawn around (window pixels; the images are twice the size).
struct Control
{
    const char* name;
    juce::Rectangle<float> bounds;
};

const Control knobs[] = {
    { "drive", layout::window.driveKnob.toFloat() }, { "ceiling", layout::window.ceilingKnob.toFloat() },
    { "hpf", layout::window.hpfKnob.toFloat() },     { "lpf", layout::window.lpfKnob.toFloat() },
    { "mid", layout::window.midKnob.toFloat() },     { "side", layout::window.sideKnob.toFloat() },
};
const Control faders[] = { { "input", layout::window.inputKnob.toFloat() }, { "output", layout::window.outputKnob.toFloat() } };
const juce::Rectangle<float> clipModeSelector = layout::window.clipModeSlider.toFloat();
const Control meters[] = { { "gain reduction", layout::window.gainReductionMeter.toFloat() }, { "peak", layout::window.peakMeter.toFloat() } };

bool isStereoOnly (const Control& knob)
{
    return juce::String (knob.name) == "mid" || juce::String (knob.name) == "side";
}

struct Expected
{
    const char* identifier;
    int width;
    int height;
};

// Pixel sizes: backgrounds at twice the window, knobs about twice their on-screen size, thumbs
// drawn at half their pixel size.
constexpr int backgroundWidth = layout::backgroundImageWidth, backgroundHeight = layout::backgroundImageHeight;
const std::map<juce::String, Expected> expectedImages = {
    { "TROVANELLO GRID.png", { "TROVANELLO_GRID_png", backgroundWidth, backgroundHeight } },
    { "TROVANELLO_SLIDER_BLUE.png", { "TROVANELLO_SLIDER_BLUE_png", 72, 44 } },
    { "TROVANELLO_SLIDER_WHITE.png", { "TROVANELLO_SLIDER_WHITE_png", 48, 64 } },
    { "TROVANELLO_BG.png", { "TROVANELLO_BG_png", backgroundWidth, backgroundHeight } },
    { "TROVANELLO_BG_MONO.png", { "TROVANELLO_BG_MONO_png", backgroundWidth, backgroundHeight } },
    { "TROVANELLO_KNOB_BLACK.png", { "TROVANELLO_KNOB_BLACK_png", 128, 128 } },
    { "trovanello_KNOB_ORANGE.png", { "trovanello_KNOB_ORANGE_png", 128, 128 } },
    { "TROVANELLO_KNOB_RED.png", { "TROVANELLO_KNOB_RED_png", 256, 256 } },
    { "TROVANELLO_KNOB_WHITE.png", { "TROVANELLO_KNOB_WHITE_png", 256, 256 } },
    { "trovanello_SLIDER.png", { "trovanello_SLIDER_png", 72, 44 } },
};

// Fonts and images are drawn once for the suite and released before the framework shuts down.
class Artwork : public ::testing::Test
{
public:
    static void SetUpTestSuite() { loadedFonts = std::make_unique<artwork::Fonts> (artwork::loadFonts (juce::File (TROVANELLO_RESOURCES_DIR))); }

    static void TearDownTestSuite()
    {
        images.clear();
        loadedFonts.reset();
    }

protected:
    static const artwork::Fonts& fonts() { return *loadedFonts; }

    static const juce::Image& rendered (const juce::String& fileName)
    {
        auto& image = images[fileName];
        if (! image.isValid())
            image = artwork::renderArtwork (fileName, fonts());
        return image;
    }

private:
    static inline std::unique_ptr<artwork::Fonts> loadedFonts;
    static inline std::map<juce::String, juce::Image> images;
};

juce::Image embedded (const char* identifier)
{
    int size = 0;
    const char* data = findEmbeddedAsset (identifier, size);
    return data == nullptr ? juce::Image() : juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

float brightnessAt (const juce::Image& background, juce::Point<float> windowPoint)
{
    const auto p = (windowPoint * 2.0f).toInt();
    return background.getPixelAt (p.x, p.y).getPerceivedBrightness();
}

// Wells and slots are near black; the faceplate around them is a light silver.
constexpr float wellAtMost = 0.2f;
constexpr float plateAtLeast = 0.5f;

void expectWell (const juce::Image& bg, juce::Point<float> p, const juce::String& what)
{
    EXPECT_LT (brightnessAt (bg, p), wellAtMost) << what << " should be a dark well at " << p.toString();
}

void expectPlate (const juce::Image& bg, juce::Point<float> p, const juce::String& what)
{
    EXPECT_GT (brightnessAt (bg, p), plateAtLeast) << what << " should be bare faceplate at " << p.toString();
}
} // namespace

TEST_F (Artwork, TheToolDrawsTheTenTableImagesAtTheirSizes)
{
    ASSERT_TRUE (fonts().jostBlack != nullptr && fonts().montserratMedium != nullptr && fonts().montserratBold != nullptr);

    const auto& list = artwork::artworkList();
    ASSERT_EQ (list.size(), expectedImages.size());

    for (const auto& entry : list)
    {
        SCOPED_TRACE (entry.fileName);
        const auto found = expectedImages.find (entry.fileName);
        ASSERT_NE (found, expectedImages.end()) << "not an image of the resource table";

        const auto& image = rendered (entry.fileName);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), found->second.width);
        EXPECT_EQ (image.getHeight(), found->second.height);
        EXPECT_EQ (image.hasAlphaChannel(), ! entry.opaque);
    }
}

TEST_F (Artwork, EmbeddedPngsDecodeAtTheirSizesAndMatchTheDrawingCode)
{
    // A stale file (drawing code changed, tool not re-run) shows up as a difference here.
    for (const auto& [fileName, expected] : expectedImages)
    {
        SCOPED_TRACE (fileName);
        const auto decoded = embedded (expected.identifier);
        ASSERT_TRUE (decoded.isValid()) << "not a readable PNG";
        ASSERT_EQ (decoded.getWidth(), expected.width);
        ASSERT_EQ (decoded.getHeight(), expected.height);

        const auto& drawn = rendered (fileName);
        int worst = 0;
        for (int y = 0; y < drawn.getHeight(); y += 3)
            for (int x = 0; x < drawn.getWidth(); x += 3)
            {
                // Compare premultiplied: PNG stores straight alpha, which rounds faint pixels.
                const auto a = drawn.getPixelAt (x, y).getPixelARGB();
                const auto b = decoded.getPixelAt (x, y).getPixelARGB();
                worst = juce::jmax (worst, std::abs ((int) a.getAlpha() - (int) b.getAlpha()), std::abs ((int) a.getRed() - (int) b.getRed()),
                                    juce::jmax (std::abs ((int) a.getGreen() - (int) b.getGreen()), std::abs ((int) a.getBlue() - (int) b.getBlue())));
            }
        EXPECT_LE (worst, 3) << "the committed PNG differs from what the drawing code draws: re-run trovanello-draw-artwork";
    }
}

TEST_F (Artwork, BackgroundWellsLineUpWithTheControls)
{
    for (const bool mono : { false, true })
    {
        SCOPED_TRACE (mono ? "mono background" : "stereo background");
        const auto& bg = rendered (mono ? "TROVANELLO_BG_MONO.png" : "TROVANELLO_BG.png");
        ASSERT_TRUE (bg.isValid());

        for (const auto& knob : knobs)
        {
            const auto c = knob.bounds.getCentre();
            const float r = knob.bounds.getWidth() * 0.5f;

            if (mono && isStereoOnly (knob))
            {
                // Mid and side are hidden without a stereo bus: no well to show through.
                expectPlate (bg, c.translated (0, -r * 0.6f), knob.name);
                continue;
            }

            // The well fills the knob's body: dark three quarters of the way out in every
            // direction, bare plate again just past it at the sides (below lies its shadow,
            // above the scale).
            for (auto offset : { juce::Point<float> (0, 0), { r * 0.75f, 0 }, { -r * 0.75f, 0 }, { 0, r * 0.75f }, { 0, -r * 0.75f } })
                expectWell (bg, c + offset, knob.name);
            expectPlate (bg, c.translated (r * 0.92f, 0), knob.name);
            expectPlate (bg, c.translated (-r * 0.92f, 0), knob.name);
        }

        for (const auto& fader : faders)
        {
            const auto& b = fader.bounds;
            // The slot runs where the 22-pixel thumb's centre travels, centred in the control,
            // and ends a few pixels past either end of that travel.
            const float travelTop = b.getY() + 11.0f, travelBottom = b.getBottom() - 11.0f;
            for (float y : { travelTop - 4.0f, travelTop, b.getCentreY(), travelBottom, travelBottom + 4.0f })
            {
                expectWell (bg, { b.getCentreX(), y }, fader.name);
                expectPlate (bg, { b.getCentreX() - 8.0f, y }, fader.name);
                expectPlate (bg, { b.getCentreX() + 8.0f, y }, fader.name);
            }
            expectPlate (bg, { b.getCentreX(), travelTop - 10.0f }, fader.name);
            expectPlate (bg, { b.getCentreX(), travelBottom + 10.0f }, fader.name);
        }

        // The clip-mode slot runs through the ten detents, 12 pixels in from either end (the
        // thumb radius), and a little past the first and last.
        const float firstDetent = clipModeSelector.getX() + 12.0f, lastDetent = clipModeSelector.getRight() - 12.0f;
        const float slotY = clipModeSelector.getCentreY();
        for (int mode = 0; mode < 10; ++mode)
        {
            const juce::Point<float> detent (firstDetent + (lastDetent - firstDetent) * (float) mode / 9.0f, slotY);
            for (float dy : { -2.0f, 0.0f, 2.0f })
                expectWell (bg, detent.translated (0, dy), "clip-mode slot");
            expectPlate (bg, detent.translated (0, 9.0f), "below the clip-mode slot");
        }
        expectWell (bg, { firstDetent - 4.0f, slotY }, "clip-mode slot start");
        expectWell (bg, { lastDetent + 4.0f, slotY }, "clip-mode slot end");
        expectPlate (bg, { firstDetent - 12.0f, slotY }, "left of the clip-mode slot");
        expectPlate (bg, { lastDetent + 12.0f, slotY }, "right of the clip-mode slot");

        // The meters sit in wells darker than the chassis around them.
        for (const auto& meter : meters)
        {
            const auto& b = meter.bounds;
            for (float y : { b.getY() + 4.0f, b.getCentreY(), b.getBottom() - 4.0f })
                EXPECT_LT (brightnessAt (bg, { b.getCentreX(), y }), 0.085f) << meter.name;
            EXPECT_GT (brightnessAt (bg, { b.getCentreX(), b.getY() - 8.0f }), 0.085f) << meter.name << " well starts too high";
        }
    }
}

TEST_F (Artwork, KnobsPointUpOnATransparentSymmetricBody)
{
    for (const char* fileName : { "TROVANELLO_KNOB_BLACK.png", "trovanello_KNOB_ORANGE.png", "TROVANELLO_KNOB_RED.png", "TROVANELLO_KNOB_WHITE.png" })
    {
        SCOPED_TRACE (fileName);
        const auto& knob = rendered (fileName);
        const int size = knob.getWidth();
        ASSERT_EQ (knob.getHeight(), size);

        const int c = size / 2;
        const int r = size / 4; // on the face, where the pointer line runs
        EXPECT_EQ (knob.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (knob.getPixelAt (size - 1, size - 1).getAlpha(), 0);
        EXPECT_EQ (knob.getPixelAt (c, c).getAlpha(), 255);

        const auto top = knob.getPixelAt (c, c - r), bottom = knob.getPixelAt (c, c + r);
        const auto left = knob.getPixelAt (c - r, c), right = knob.getPixelAt (c + r, c);
        const auto difference = [] (juce::Colour a, juce::Colour b) { return std::abs (a.getPerceivedBrightness() - b.getPerceivedBrightness()); };

        EXPECT_GT (difference (top, bottom), 0.25f) << "no pointer at twelve o'clock";
        EXPECT_LT (difference (left, right), 0.02f) << "the body is not symmetric";
        EXPECT_LT (difference (left, bottom), 0.02f) << "the body is not symmetric";
    }
}

TEST_F (Artwork, ThumbsFitTheirControlsAtHalfSize)
{
    const auto& faderThumb = rendered ("TROVANELLO_SLIDER_BLUE.png");
    EXPECT_LE (faderThumb.getWidth() / 2, (int) faders[0].bounds.getWidth());

    // The selector's travel ends 12 pixels inside the control; the thumb must not be wider than
    // that indent on both sides, nor taller than the control.
    const auto& selectorThumb = rendered ("TROVANELLO_SLIDER_WHITE.png");
    EXPECT_LE (selectorThumb.getWidth() / 2, 24);
    EXPECT_LE (selectorThumb.getHeight() / 2, (int) clipModeSelector.getHeight());
}
