/*
 * Supplies the plug-in's drawing. A global look-and-feel maps requested fonts onto embedded faces,
 * and a reference-counted scope installs it as the framework default while any instance lives. An
 * image-based look-and-feel draws knobs and faders from embedded bitmaps, chosen by each slider's
 * "knob_type" property, which setupKnob sets. There is also a dialog look-and-feel with rounded
 * text fields and no window border or title bar, plus one shared call-out look-and-feel without
 * background or border.
 */
#include "ui/LookAndFeels.h"

#include "assets/EmbeddedAssets.h"

#include "ui/EmbeddedFonts.h"

//==============================================================================
KovGlobalLNF::EmbeddedFace KovGlobalLNF::chooseFace (const juce::String& typefaceName,
                                                     const juce::String& typefaceStyle)
{
    // Matching is by lower-cased substring, so any Montserrat name containing "light" picks the
    // light face whatever the style. Otherwise only a style containing "Bold" (for example "Bold
    // Italic") picks bold. Any Jost name gives the one Jost face, and unknown names get the medium
    // face.
    const auto name = typefaceName.toLowerCase();

    if (name.contains ("montserrat"))
    {
        if (name.contains ("light"))
            return EmbeddedFace::montserratLight;

        if (typefaceStyle.containsIgnoreCase ("Bold"))
            return EmbeddedFace::montserratBold;

        return EmbeddedFace::montserratMedium;
    }

    if (name.contains ("jost"))
        return EmbeddedFace::jostBlack;

    return EmbeddedFace::montserratMedium;
}

juce::Typeface::Ptr KovGlobalLNF::getTypefaceForFont (const juce::Font& font)
{
    juce::Typeface::Ptr face;

    switch (chooseFace (font.getTypefaceName(), font.getTypefaceStyle()))
    {
        case EmbeddedFace::montserratLight:  face = getMontserratLightTypeface(); break;
        case EmbeddedFace::montserratBold:   face = getMontserratBoldTypeface(); break;
        case EmbeddedFace::jostBlack:        face = getJostBlackTypeface(); break;
        case EmbeddedFace::montserratMedium: face = getMontserratMediumTypeface(); break;
    }

    // An embedded face that fails to load falls back to the medium face first.
    if (face == nullptr)
        face = getMontserratMediumTypeface();

    // Without usable embedded data the framework's own default face, never null.
    if (face == nullptr)
        face = juce::LookAndFeel_V4::getTypefaceForFont (font);

    return face;
}

//==============================================================================
namespace
{
    struct DefaultLookAndFeelState
    {
        int count = 0;
        std::unique_ptr<KovGlobalLNF> lookAndFeel;
        juce::WeakReference<juce::LookAndFeel> previous;
    };

    DefaultLookAndFeelState& defaultState()
    {
        static DefaultLookAndFeelState state;
        return state;
    }
}

ScopedEmbeddedFontsDefault::ScopedEmbeddedFontsDefault()
{
    // The Linux VST3 wrapper builds and deletes windows on the host's thread with the message
    // manager locked, before the host's run loop becomes the message thread.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto& state = defaultState();

    // Only the first live instance installs the look-and-feel; nested ones only count. The prior
    // default is held as a weak reference so it is restored only if it still exists.
    if (state.count++ == 0)
    {
        // Embedded faces are loaded before the new default can be asked for them.
        preloadEmbeddedTypefaces();
        auto& desktopDefault = juce::LookAndFeel::getDefaultLookAndFeel();
        state.previous = &desktopDefault;
        state.lookAndFeel = std::make_unique<KovGlobalLNF>();
        juce::LookAndFeel::setDefaultLookAndFeel (state.lookAndFeel.get());

        // Faces resolved by name before now would otherwise stay in the framework's cache.
        juce::Typeface::clearTypefaceCache();
    }
}

ScopedEmbeddedFontsDefault::~ScopedEmbeddedFontsDefault()
{
    // The Linux VST3 wrapper builds and deletes windows on the host's thread with the message
    // manager locked, before the host's run loop becomes the message thread.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto& state = defaultState();

    // The last instance restores the prior default, or passes null when that default has since
    // been deleted, so the framework uses its own. The default is switched away before our object
    // is destroyed, so nothing is left pointing at it.
    if (--state.count == 0)
    {
        auto* previous = state.previous.get();
        juce::LookAndFeel::setDefaultLookAndFeel (previous != state.lookAndFeel.get() ? previous : nullptr);
        state.lookAndFeel.reset();
        state.previous = nullptr;
        // Typefaces cached while our look-and-feel was the default are dropped, so later lookups
        // resolve through the restored one.
        juce::Typeface::clearTypefaceCache();
    }
}

int ScopedEmbeddedFontsDefault::activeCount() noexcept
{
    return defaultState().count;
}

//==============================================================================
namespace
{
    juce::Image loadImageResource (const char* name)
    {
        // Returns an empty image when the asset is absent or empty; callers test isValid and fall
        // back.
        int size = 0;
        const char* data = findEmbeddedAsset (name, size);

        if (data == nullptr || size <= 0)
            return {};

        // Not the framework's image cache: its purge timer would still be running when a host
        // unloads the plug-in from a thread of its own.
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    juce::String knobTypeOf (const juce::Slider& slider)
    {
        // An unset property gives an empty string, which matches no image key.
        return slider.getProperties() ["knob_type"].toString();
    }

    // The editor marks the clip-mode selector by its knob type; the bool property also counts.
    bool isClipModeSelector (const juce::Slider& slider)
    {
        // Either marker selects the horizontal white thumb drawing and the fixed 12 px thumb
        // radius.
        return (bool) slider.getProperties().getWithDefault ("tube_mode_slider", false)
            || knobTypeOf (slider) == "tube_mode_slider";
    }

    void drawThumb (juce::Graphics& g, const juce::Image& image, float left, float top, float w, float h)
    {
        // The saved state keeps the raised resampling quality from leaking into later drawing.
        juce::Graphics::ScopedSaveState save (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, juce::Rectangle<float> (left, top, w, h), juce::RectanglePlacement::stretchToFit);
    }
}

Kov1176LookAndFeel::Kov1176LookAndFeel()
{
    // A missing asset still gets an entry under its key, holding an invalid image.
    static constexpr std::pair<const char*, const char*> keys[] = {
        { "red", "TROVANELLO_KNOB_RED_png" },
        { "orange", "trovanello_KNOB_ORANGE_png" },
        { "black", "TROVANELLO_KNOB_BLACK_png" },
        { "white", "TROVANELLO_KNOB_WHITE_png" },
        { "slider", "trovanello_SLIDER_png" },
        { "sliderBlue", "TROVANELLO_SLIDER_BLUE_png" },
        { "sliderWhite", "TROVANELLO_SLIDER_WHITE_png" },
    };

    for (const auto& [key, resource] : keys)
        images[key] = loadImageResource (resource);
}

Kov1176LookAndFeel::~Kov1176LookAndFeel()
{
    images.clear();
}

juce::Image Kov1176LookAndFeel::getImage (const juce::String& key) const
{
    // Unknown keys give an invalid image, which the drawing methods answer by drawing nothing or
    // by using the framework's drawing.
    if (auto found = images.find (key); found != images.end())
        return found->second;

    return {};
}

juce::AffineTransform Kov1176LookAndFeel::knobTransform (const juce::Image& image, int x, int y,
                                                         int width, int height, float angle)
{
    // Centres the image on the origin, scales it by the smaller fit ratio, rotates it about its
    // centre and moves it to the centre of the bounds. A 200x200 image in 100x80 bounds scales by
    // min(0.4, 0.5) = 0.4 and draws 80 px wide.
    const float iw = (float) image.getWidth(), ih = (float) image.getHeight();
    const float scale = juce::jmin ((float) height / ih, (float) width / iw);

    return juce::AffineTransform::translation (-iw * 0.5f, -ih * 0.5f)
               .scaled (scale)
               .rotated (angle)
               .translated ((float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f);
}

void Kov1176LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float startAngle, float endAngle,
                                           juce::Slider& slider)
{
    const auto key = knobTypeOf (slider);
    const auto image = getImage (key);

    // Unknown knob types and missing images use the framework's rotary drawing.
    if (! image.isValid())
    {
        juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPos, startAngle, endAngle, slider);
        return;
    }

    // A rotary control tagged sliderBlue is drawn as a vertical thumb at half the image size.
    // sliderPos 0 puts it at the bottom of the bounds and 1 at the top, linearly in between.
    if (key == "sliderBlue")
    {
        const float dw = (float) image.getWidth() * 0.5f, dh = (float) image.getHeight() * 0.5f;
        const float left = (float) x + ((float) width - dw) * 0.5f;
        const float bottom = (float) (y + height) - dh;
        const float top = bottom + ((float) y - bottom) * sliderPos;
        drawThumb (g, image, left, top, dw, dh);
        return;
    }

    // A rotary control tagged slider reuses the linear drawing. sliderPos becomes a pixel position
    // on a travel inset by the thumb radius at both ends.
    if (key == "slider")
    {
        const float r = (float) getSliderThumbRadius (slider);
        const float minPos = (float) (y + height) - r;
        const float maxPos = (float) y + r;
        drawLinearSlider (g, x, y, width, height, minPos + (maxPos - minPos) * sliderPos, minPos, maxPos,
                          juce::Slider::LinearVertical, slider);
        return;
    }

    juce::Graphics::ScopedSaveState save (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Other knobs rotate from startAngle to endAngle in proportion to sliderPos.
    g.drawImageTransformed (image, knobTransform (image, x, y, width, height,
                                                  startAngle + sliderPos * (endAngle - startAngle)));
}

void Kov1176LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float minSliderPos, float maxSliderPos,
                                           juce::Slider::SliderStyle style, juce::Slider& slider)
{
    juce::ignoreUnused (minSliderPos, maxSliderPos, style);

    // The clip-mode selector's white thumb moves horizontally, centred on sliderPos and vertically
    // centred in the bounds; without its image nothing is drawn.
    if (isClipModeSelector (slider))
    {
        const auto image = getImage ("sliderWhite");

        if (! image.isValid())
            return;

        // Kept inside the control itself, not the travel the framework passes (inset by the thumb
        // radius): limiting to the travel would pull the two end positions inwards.
        const float dw = (float) image.getWidth() * 0.5f, dh = (float) image.getHeight() * 0.5f;
        const float left = juce::jlimit (0.0f, juce::jmax (0.0f, (float) slider.getWidth() - dw), sliderPos - dw * 0.5f);
        const float top = (float) y + (float) height * 0.5f - dh * 0.5f;
        drawThumb (g, image, left, top, dw, dh);
        return;
    }

    const auto key = knobTypeOf (slider);

    // Vertical fader thumbs are drawn at half the image size, centred on sliderPos and clamped to
    // the control's height.
    if (key == "slider" || key == "sliderBlue")
    {
        const auto image = getImage (key);

        if (! image.isValid())
            return;

        const float dw = (float) image.getWidth() * 0.5f, dh = (float) image.getHeight() * 0.5f;
        const float left = (float) x + ((float) width - dw) * 0.5f;
        const float top = juce::jlimit (0.0f, juce::jmax (0.0f, (float) slider.getHeight() - dh), sliderPos - dh * 0.5f);
        drawThumb (g, image, left, top, dw, dh);
        return;
    }

    juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, 0.0f, 0.0f,
                                            slider.getSliderStyle(), slider);
}

int Kov1176LookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    // The selector's radius is fixed and does not depend on its image.
    if (isClipModeSelector (slider))
        return 12;

    const auto key = knobTypeOf (slider);

    if (key == "slider" || key == "sliderBlue" || key == "sliderWhite")
    {
        const auto image = getImage (key);

        if (image.isValid())
        {
            // Thumbs are drawn at half the image size, so half is the larger drawn side and the
            // radius is half of that. A 60x120 image gives 30, and the result is never below 2.
            const float half = juce::jmax ((float) image.getWidth() * 0.5f, (float) image.getHeight() * 0.5f);
            return juce::jmax (2, juce::roundToInt (half * 0.5f));
        }
    }

    return juce::LookAndFeel_V4::getSliderThumbRadius (slider);
}

//==============================================================================
void KovDialogLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                     juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 12.0f);
}

void KovDialogLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height,
                                                  juce::TextEditor& editor)
{
    // The outline shows only while the editor or one of its children holds the keyboard focus.
    if (! editor.hasKeyboardFocus (true))
        return;

    juce::Path outline;
    outline.addRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 12.0f);
    g.setColour (juce::Colours::white);
    g.strokePath (outline, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// Draws nothing, so dialog windows have no border.
void KovDialogLookAndFeel::drawResizableWindowBorder (juce::Graphics&, int, int, const juce::BorderSize<int>&,
                                                      juce::ResizableWindow&)
{
}

// Draws nothing, so title bars stay blank.
void KovDialogLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int, int,
                                                       int, int, const juce::Image*, bool)
{
}

//==============================================================================
namespace KovDialog
{
    // With no background and a zero border, only the call-out's content is visible.
    void TransparentCalloutLaf::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&,
                                                          const juce::Path&, juce::Image&)
    {
    }

    int TransparentCalloutLaf::getCallOutBoxBorderSize (const juce::CallOutBox&)
    {
        return 0;
    }

    namespace
    {
        // A single instance, created on the first request and deleted at shutdown through
        // DeletedAtShutdown. Its destructor clears the singleton pointer, so a later request
        // builds a new instance.
        class SharedCalloutLaf : private juce::DeletedAtShutdown
        {
        public:
            ~SharedCalloutLaf() override { clearSingletonInstance(); }

            TransparentCalloutLaf lookAndFeel;

            JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SharedCalloutLaf)
        };

        JUCE_IMPLEMENT_SINGLETON (SharedCalloutLaf)
    }

    TransparentCalloutLaf& getTransparentCalloutLaf()
    {
        // The returned reference stays valid until shutdown deletes the singleton.
        return SharedCalloutLaf::getInstance()->lookAndFeel;
    }
}

//==============================================================================
void setupKnob (juce::Component& editor, juce::Slider& slider, const juce::String& knobType)
{
    // Prepares a slider for Kov1176LookAndFeel: knob_type chooses its image, there is no text box
    // and the slider takes no keyboard focus.
    editor.addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setWantsKeyboardFocus (false);
    slider.getProperties().set ("knob_type", knobType);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xFFE8E4D6));

    const float pi = juce::MathConstants<float>::pi;
    // The sweep spans 1.5 pi (270 degrees) and stops at both ends instead of wrapping.
    slider.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
}
