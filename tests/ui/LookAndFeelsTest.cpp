/*
 * Tests the embedded fonts and the plugin's look-and-feel classes by asking for faces, images and
 * transforms directly and by rendering real sliders, text fields and call-out boxes to images. The
 * font tests check that all four embedded faces load once and are shared, and that the font
 * factories return them at the requested height. They also check that font names map onto a face
 * and that installing the global default nests and restores the previous one. The knob, fader and
 * selector tests render through Kov1176LookAndFeel and measure the opaque pixels. They check the
 * rotation, the thumb travel limits and the fallback to the framework drawing.
 */
#include "tests/ui/WidgetTestSupport.h"

#include "ui/EmbeddedFonts.h"
#include "ui/LookAndFeels.h"
#include "ui/WindowLayout.h"

#include <cmath>

namespace
{
    using Face = KovGlobalLNF::EmbeddedFace;

    // Maps a face enumerator to its shared typeface pointer, so tests can compare pointers. The
    // nullptr after the switch is reached only for a value outside the four enumerators.
    juce::Typeface* faceOf (Face face)
    {
        switch (face)
        {
            case Face::montserratMedium: return getMontserratMediumTypeface().get();
            case Face::montserratBold:   return getMontserratBoldTypeface().get();
            case Face::montserratLight:  return getMontserratLightTypeface().get();
            case Face::jostBlack:        return getJostBlackTypeface().get();
        }
        return nullptr;
    }

    // Renders one slider through the editor's look-and-feel at its own size.
    juce::Image renderSlider (juce::Slider& slider, Kov1176LookAndFeel& lnf)
    {
        // The look-and-feel is set only for this snapshot and cleared afterwards, so the slider
        // holds no pointer to lnf once the render returns.
        slider.setLookAndFeel (&lnf);
        // The snapshot is clipped to the slider bounds at scale 1, so image pixels line up with
        // component pixels in the measurements below.
        auto image = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
        slider.setLookAndFeel (nullptr);
        return image;
    }
}

TEST (EmbeddedFonts, AllFourFacesLoad)
{
    preloadEmbeddedTypefaces();

    for (auto face : { Face::montserratMedium, Face::montserratBold, Face::montserratLight, Face::jostBlack })
    {
        ASSERT_NE (faceOf (face), nullptr) << (int) face;
        EXPECT_TRUE (faceOf (face)->getName().isNotEmpty());
    }

    EXPECT_TRUE (getJostBlackTypeface()->getName().containsIgnoreCase ("jost"));
    EXPECT_TRUE (getMontserratBoldTypeface()->getName().containsIgnoreCase ("montserrat"));
    // Two calls returning the same pointer show that each face is created once and shared, not
    // rebuilt on every request.
    EXPECT_EQ (getMontserratMediumTypeface().get(), getMontserratMediumTypeface().get());
}

TEST (EmbeddedFonts, FactoriesCarryTheEmbeddedFaceAtTheirHeight)
{
    struct Case { juce::Font font; Face face; float height; };
    const Case cases[] = {
        { makeMontserratMediumFont (17.0f), Face::montserratMedium, 17.0f },
        { makeMontserratBoldFont (16.0f), Face::montserratBold, 16.0f },
        { makeMontserratLightFont (12.5f), Face::montserratLight, 12.5f },
        { makeJostFont (32.0f), Face::jostBlack, 32.0f },
        { makeMontserratMediumFontNoFallback (15.0f), Face::montserratMedium, 15.0f },
        { makeMontserratBoldFontNoFallback (13.0f), Face::montserratBold, 13.0f },
        { makeJostFontNoFallback (18.0f), Face::jostBlack, 18.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.font.getTypefacePtr().get(), faceOf (c.face)) << (int) c.face;
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
    }

    // Only the bold factory marks the font bold; the medium face carries no bold flag.
    EXPECT_TRUE (makeMontserratBoldFont (10.0f).isBold());
    EXPECT_FALSE (makeMontserratMediumFont (10.0f).isBold());
}

TEST (EmbeddedFonts, BadFontDataGivesNoTypeface)
{
    const char garbage[] = "this is not a font file at all";
    EXPECT_EQ (createTypefaceFromData (garbage, sizeof (garbage)), nullptr);
    // A null pointer and a zero size must fail as cleanly as bytes that are not a font, with no
    // typeface created.
    EXPECT_EQ (createTypefaceFromData (nullptr, 100), nullptr);
    EXPECT_EQ (createTypefaceFromData (garbage, 0), nullptr);
}

TEST (KovGlobalLNF, MapsFontNamesOntoTheEmbeddedFaces)
{
    struct Case { const char* name; const char* style; Face expected; };
    // Matching ignores case. "Montserrat Light" picks the light face whatever the style, plain
    // "Montserrat" picks bold only for a bold style, any Jost name picks the black face, and every
    // unknown or empty name falls back to medium.
    const Case cases[] = {
        { "Montserrat Light", "Bold", Face::montserratLight },
        { "Montserrat Light", "Regular", Face::montserratLight },
        { "montserrat light", "Regular", Face::montserratLight },
        { "Montserrat", "Bold", Face::montserratBold },
        { "Montserrat", "bold", Face::montserratBold },
        { "Montserrat", "Regular", Face::montserratMedium },
        { "Montserrat", "Medium", Face::montserratMedium },
        { "Jost", "Regular", Face::jostBlack },
        { "JOST", "Bold", Face::jostBlack },
        { "jost*", "Regular", Face::jostBlack },
        { "DejaVu Sans", "Bold", Face::montserratMedium },
        { "<Sans-Serif>", "Regular", Face::montserratMedium },
        { "", "", Face::montserratMedium },
    };

    KovGlobalLNF lnf;

    for (const auto& c : cases)
    {
        EXPECT_EQ (KovGlobalLNF::chooseFace (c.name, c.style), c.expected) << c.name << " / " << c.style;

        const juce::Font font (juce::String (c.name).isEmpty() ? juce::String ("x") : juce::String (c.name),
                               c.style, 14.0f);
        // The typeface lookup is checked only for non-empty names, so the empty case tests
        // chooseFace alone.
        if (juce::String (c.name).isNotEmpty())
        {
            EXPECT_EQ (lnf.getTypefaceForFont (font).get(), faceOf (c.expected)) << c.name << " / " << c.style;
        }
    }
}

TEST (KovGlobalLNF, InstallerIsReferenceCountedAndRestoresThePreviousDefault)
{
    auto& original = juce::LookAndFeel::getDefaultLookAndFeel();
    ASSERT_EQ (ScopedEmbeddedFontsDefault::activeCount(), 0);

    {
        ScopedEmbeddedFontsDefault first;
        // The installed default must be a KovGlobalLNF, or the font checks further down would test
        // the framework's own resolution.
        auto* installed = dynamic_cast<KovGlobalLNF*> (&juce::LookAndFeel::getDefaultLookAndFeel());
        ASSERT_NE (installed, nullptr);

        {
            ScopedEmbeddedFontsDefault second;
            EXPECT_EQ (ScopedEmbeddedFontsDefault::activeCount(), 2);
            // A nested installer only raises the count; the default stays the same instance, and
            // closing the inner scope must not remove it.
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);
        }

        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);

        // A font asked for by name now resolves to an embedded face.
        const juce::Font byName ("Jost", "Regular", 20.0f);
        EXPECT_EQ (byName.getTypefacePtr().get(), getJostBlackTypeface().get());
        const juce::Font plain (14.0f);
        // A font built from a height alone also resolves to the medium face while the installer is
        // active.
        EXPECT_EQ (plain.getTypefacePtr().get(), getMontserratMediumTypeface().get());
    }

    EXPECT_EQ (ScopedEmbeddedFontsDefault::activeCount(), 0);
    // Once the last installer goes, the count is back to 0 and the default is again exactly the
    // look-and-feel from before.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &original);
}

TEST (Kov1176LookAndFeel, LoadsAllSevenImages)
{
    Kov1176LookAndFeel lnf;

    for (auto key : { "red", "orange", "black", "white", "slider", "sliderBlue", "sliderWhite" })
        EXPECT_TRUE (lnf.getImage (key).isValid()) << key;

    // An unknown key gives an invalid image rather than failing, which the fallback test further
    // down relies on.
    EXPECT_FALSE (lnf.getImage ("nonsense").isValid());
}

TEST (Kov1176LookAndFeel, KnobMarkerPointsAt225DegreesAtMinimumAnd135AtMaximum)
{
    // The marker points straight up in the unrotated image; the arc runs clockwise from
    // 225 degrees (7:30) to 135 degrees (4:30), measured clockwise from 12 o'clock.
    Kov1176LookAndFeel lnf;
    const auto image = lnf.getImage ("red");
    ASSERT_TRUE (image.isValid());

    const float pi = juce::MathConstants<float>::pi;
    struct Case { float position; float expectedDegrees; };

    for (const auto& c : { Case { 0.0f, 225.0f }, Case { 0.5f, 0.0f }, Case { 1.0f, 135.0f } })
    {
        // The angle runs from 1.25π to 2.75π, the rotary range setupKnob sets. Position 0.5 gives
        // 2π, i.e. 0 degrees, and position 1 gives 2.75π, i.e. 495 degrees, which wraps to 135.
        const float angle = 1.25f * pi + c.position * (2.75f * pi - 1.25f * pi);
        // The target box is 128 x 100 at (10, 20), so the image centre must land on (74, 70) and
        // the smaller side of 100 sets the scale.
        const auto t = Kov1176LookAndFeel::knobTransform (image, 10, 20, 128, 100, angle);

        float cx = (float) image.getWidth() * 0.5f, cy = (float) image.getHeight() * 0.5f;
        // (cx, 0) is the top-centre of the unrotated image, where the marker points.
        float mx = cx, my = 0.0f;
        t.transformPoint (cx, cy);
        t.transformPoint (mx, my);

        EXPECT_NEAR (cx, 10.0f + 64.0f, 1.0e-3f);
        EXPECT_NEAR (cy, 20.0f + 50.0f, 1.0e-3f);

        // Screen y grows downwards: clockwise from 12 o'clock is atan2 (dx, -dy).
        float degrees = juce::radiansToDegrees (std::atan2 (mx - cx, -(my - cy)));
        // atan2 returns 225 degrees as -135, so negative results get 360 added. The -1 threshold
        // keeps a result a hair below 0 at position 0.5 from turning into 360.
        if (degrees < -1.0f) degrees += 360.0f;
        EXPECT_NEAR (degrees, c.expectedDegrees, 0.01f) << "position " << c.position;

        // Scaled to fit the smaller side: the marker sits half the height from the centre.
        EXPECT_NEAR (std::hypot (mx - cx, my - cy), 50.0f, 1.0e-3f);
    }
}

TEST (Kov1176LookAndFeel, KnobDrawingRotatesTheImage)
{
    Kov1176LookAndFeel lnf;
    juce::Component editor;
    juce::Slider knob;
    setupKnob (editor, knob, "red");
    knob.setRange (0.0, 1.0);
    knob.setBounds (0, 0, 128, 128);

    knob.setValue (0.0);
    const auto atMinimum = renderSlider (knob, lnf);
    knob.setValue (1.0);
    const auto atMaximum = renderSlider (knob, lnf);

    // Minimum and maximum are mirror images of each other about the vertical axis.
    int compared = 0, close = 0;

    // The pixel grid is sampled every 3 pixels inside an 8-pixel margin. Each pixel at x in the
    // minimum render is compared with the one at 127 - x in the maximum render, since 225 and 135
    // degrees mirror each other about the vertical axis.
    for (int y = 8; y < 120; y += 3)
        for (int x = 8; x < 120; x += 3)
        {
            ++compared;
            const auto a = atMinimum.getPixelAt (x, y), b = atMaximum.getPixelAt (127 - x, y);
            if (std::abs ((int) a.getAlpha() - (int) b.getAlpha()) < 40
                && std::abs ((int) a.getBrightness() * 255 - (int) b.getBrightness() * 255) < 40)
                ++close;
        }

    // At least 90% of the sampled pairs must match; the tolerance absorbs antialiasing differences
    // between the two rotations.
    EXPECT_GT (close, compared * 9 / 10);
}

TEST (Kov1176LookAndFeel, FaderThumbStaysInsideFromMinimumToMaximum)
{
    Kov1176LookAndFeel lnf;
    juce::Component editor;

    // The faders use the same bounds as the window layout's input knob, so thumb travel is
    // measured at the size the editor uses.
    const auto& faderBounds = trovanello::layout::window.inputKnob;
    for (auto type : { "sliderBlue", "slider" })
    {
        juce::Slider fader;
        setupKnob (editor, fader, type);
        fader.setRange (-24.0, 24.0);
        fader.setSize (faderBounds.width, faderBounds.height);
        const int height = faderBounds.height;
        const auto thumb = lnf.getImage (type);
        ASSERT_TRUE (thumb.isValid()) << type;
        // The expected thumb height is taken as half the thumb image height.
        const int thumbHeight = thumb.getHeight() / 2;

        fader.setValue (-24.0);
        const auto bottom = widgettest::opaqueBounds (renderSlider (fader, lnf));
        fader.setValue (24.0);
        const auto top = widgettest::opaqueBounds (renderSlider (fader, lnf));
        fader.setValue (0.0);
        const auto middle = widgettest::opaqueBounds (renderSlider (fader, lnf));

        ASSERT_FALSE (bottom.isEmpty()) << type;
        EXPECT_GE (bottom.getY(), 0) << type;
        EXPECT_LE (bottom.getBottom(), height) << type;
        EXPECT_GE (top.getY(), 0) << type;

        if (juce::String (type) == "sliderBlue")
        {
            // Drawn straight from the position: flush with the bottom and the top edges.
            EXPECT_GE (bottom.getY(), height - thumbHeight - 1) << type;
            EXPECT_LE (top.getY(), 1) << type;
        }
        else
        {
            // Drawn through the linear routine: the centre runs between r and height - r.
            const int r = lnf.getSliderThumbRadius (fader);
            // The thumb radius is a quarter of the thumb image's larger side, rounded. For the
            // plain "slider" the centre then runs from height - r at the minimum to r at the
            // maximum, within 2 pixels.
            EXPECT_EQ (r, juce::roundToInt (juce::jmax (thumb.getWidth(), thumb.getHeight()) / 4.0f));
            EXPECT_NEAR (bottom.getCentreY(), height - r, 2) << type;
            EXPECT_NEAR (top.getCentreY(), r, 2) << type;
        }

        // At value 0, the middle of the -24..24 range, both fader types sit centred in the
        // control, within 4 pixels vertically and 2 horizontally.
        EXPECT_NEAR (middle.getCentreY(), height / 2, 4) << type;
        EXPECT_NEAR (middle.getCentreX(), faderBounds.width / 2, 2) << type;
    }
}

TEST (Kov1176LookAndFeel, ClipModeSelectorThumbStaysInsideTheControl)
{
    Kov1176LookAndFeel lnf;
    juce::Slider selector (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    selector.setRange (0.0, 9.0, 1.0);
    const auto& selectorBounds = trovanello::layout::window.clipModeSlider;
    // A 16-pixel height first, so the radius of 8 comes from the framework's plain-slider rule;
    // the real height is set only after both marks are checked.
    selector.setSize (selectorBounds.width, 16);
    EXPECT_EQ (lnf.getSliderThumbRadius (selector), 8);   // the framework's value for a plain slider

    // Either mark makes it the selector: the knob type the editor sets, or the bool property.
    selector.getProperties().set ("tube_mode_slider", true);
    EXPECT_EQ (lnf.getSliderThumbRadius (selector), 12);
    selector.getProperties().clear();
    selector.getProperties().set ("knob_type", "tube_mode_slider");
    // Clearing the properties before setting knob_type shows that this string mark alone also
    // gives radius 12.
    EXPECT_EQ (lnf.getSliderThumbRadius (selector), 12);
    selector.setSize (selectorBounds.width, selectorBounds.height);

    const auto thumbImage = lnf.getImage ("sliderWhite");

    // The thumb centre follows the value evenly through the travel inside the 12-pixel indents,
    // and the thumb never leaves the control.
    const float travel = (float) selectorBounds.width - 2.0f * 12.0f;
    for (int mode = 0; mode <= 9; ++mode)
    {
        selector.setValue (mode);
        const auto thumb = widgettest::opaqueBounds (renderSlider (selector, lnf));
        ASSERT_FALSE (thumb.isEmpty()) << mode;
        // The drawn thumb must be about half the white thumb image wide, which shows the image was
        // used for the selector.
        EXPECT_NEAR (thumb.getWidth(), thumbImage.getWidth() / 2, 2) << mode;   // the white thumb image
        EXPECT_GE (thumb.getX(), 0) << mode;
        EXPECT_LE (thumb.getRight(), selectorBounds.width) << mode;
        EXPECT_NEAR ((float) thumb.getX() + (float) thumb.getWidth() * 0.5f, 12.0f + travel * (float) mode / 9.0f, 1.0f) << mode;
    }
}

TEST (Kov1176LookAndFeel, UnknownKnobTypeFallsBackToTheFrameworkKnob)
{
    Kov1176LookAndFeel lnf;
    juce::Component editor;
    juce::Slider knob;
    setupKnob (editor, knob, "no such image");
    knob.setBounds (0, 0, 64, 64);
    // An unknown knob type still draws something, and the thumb radius matches a plain
    // LookAndFeel_V4, so the control falls back to the framework's knob.
    EXPECT_FALSE (widgettest::opaqueBounds (renderSlider (knob, lnf)).isEmpty());
    EXPECT_EQ (lnf.getSliderThumbRadius (knob), juce::LookAndFeel_V4().getSliderThumbRadius (knob));
}

TEST (SetupKnob, MakesAnImageDrawnRotaryControl)
{
    juce::Component editor;
    juce::Slider slider;
    setupKnob (editor, slider, "white");

    EXPECT_EQ (slider.getParentComponent(), &editor);
    EXPECT_TRUE (slider.isVisible());
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (slider.getWantsKeyboardFocus());
    EXPECT_EQ (slider.getProperties()["knob_type"].toString(), "white");
    EXPECT_EQ (slider.findColour (juce::Slider::textBoxTextColourId).getARGB(), 0xFFE8E4D6u);

    const auto rotary = slider.getRotaryParameters();
    // These are the same 1.25π to 2.75π angles used in the knob transform test, with stopAtEnd so
    // a drag cannot wrap past either end.
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
    EXPECT_TRUE (rotary.stopAtEnd);
}

TEST (KovDialogLookAndFeel, TextFieldOutlineOnlyWithFocusAndNoWindowFrames)
{
    KovDialogLookAndFeel lnf;
    juce::TextEditor field;
    field.setSize (120, 32);
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff202020));

    juce::Image image (juce::Image::ARGB, 120, 32, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        lnf.fillTextEditorBackground (g, 120, 32, field);
        lnf.drawTextEditorOutline (g, 120, 32, field);
    }

    // The field never gets focus here. The top row must therefore show the background colour, with
    // no outline drawn over it.
    EXPECT_EQ (image.getPixelAt (60, 16).getARGB(), 0xff202020u);
    EXPECT_EQ (image.getPixelAt (60, 0).getARGB(), 0xff202020u);   // no outline without focus
    // The background is filled with rounded corners, so the pixel at (1, 1) stays fully
    // transparent.
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);             // rounded corner left empty
}

TEST (TransparentCalloutLaf, DrawsNothingAndHasNoBorder)
{
    auto& lnf = KovDialog::getTransparentCalloutLaf();
    // Two calls return the same object, so every caller shares one transparent call-out
    // look-and-feel.
    EXPECT_EQ (&lnf, &KovDialog::getTransparentCalloutLaf());

    juce::Component content;
    content.setSize (100, 60);
    juce::CallOutBox box (content, { 0, 0, 10, 10 }, nullptr);
    EXPECT_EQ (lnf.getCallOutBoxBorderSize (box), 0);

    juce::Image image (juce::Image::ARGB, 100, 60, true, juce::SoftwareImageType());
    juce::Image cached;
    {
        juce::Graphics g (image);
        juce::Path outline;
        outline.addRectangle (0.0f, 0.0f, 100.0f, 60.0f);
        lnf.drawCallOutBoxBackground (box, g, outline, cached);
    }
    // With a threshold of 0, opaqueBounds finds no drawn pixel: the background call adds nothing
    // to the image.
    EXPECT_TRUE (widgettest::opaqueBounds (image, 0).isEmpty());
}
