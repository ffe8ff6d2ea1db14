#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

// Maps every font requested by name onto one of the embedded faces, so no system font is used.
class KovGlobalLNF : public juce::LookAndFeel_V4
{
public:
    KovGlobalLNF() = default;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    enum class EmbeddedFace { montserratMedium, montserratBold, montserratLight, jostBlack };

    // The face a font resolves to by its typeface name and style.
    static EmbeddedFace chooseFace (const juce::String& typefaceName, const juce::String& typefaceStyle);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KovGlobalLNF)
};

// While at least one instance lives, a shared KovGlobalLNF is the framework's default
// look-and-feel (the framework asks only the default one to map font names). The previous
// default is put back when the last instance goes. Message thread only.
class ScopedEmbeddedFontsDefault
{
public:
    ScopedEmbeddedFontsDefault();
    ~ScopedEmbeddedFontsDefault();

    static int activeCount() noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE (ScopedEmbeddedFontsDefault)
};

// The editor's look-and-feel: knobs, faders and the clip-mode selector drawn from the
// embedded images chosen by the "knob_type" property; the clip-mode selector is marked by
// "knob_type" "tube_mode_slider" or by the bool property "tube_mode_slider".
class Kov1176LookAndFeel : public KovGlobalLNF
{
public:
    Kov1176LookAndFeel();
    ~Kov1176LookAndFeel() override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    // The image drawn for a key ("red", "orange", "black", "white", "slider", "sliderBlue",
    // "sliderWhite"); invalid when the key has none.
    juce::Image getImage (const juce::String& key) const;

    // Where the knob image for `sliderPos` lands: the transform applied to the image.
    static juce::AffineTransform knobTransform (const juce::Image& image, int x, int y, int width, int height,
                                                float angle);

private:
    std::map<juce::String, juce::Image> images;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Kov1176LookAndFeel)
};

// Dialog contents: flat rounded text fields and no window frames.
class KovDialogLookAndFeel : public KovGlobalLNF
{
public:
    KovDialogLookAndFeel() = default;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                    juce::ResizableWindow&) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KovDialogLookAndFeel)
};

namespace KovDialog
{
    // Makes a call-out box draw nothing of its own, so its content paints its own panel.
    class TransparentCalloutLaf : public KovGlobalLNF
    {
    public:
        TransparentCalloutLaf() = default;

        void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
        int getCallOutBoxBorderSize (const juce::CallOutBox&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentCalloutLaf)
    };

    // The one process-wide instance (released when the framework shuts down).
    TransparentCalloutLaf& getTransparentCalloutLaf();
}

// Turns a framework slider into an image-drawn knob or fader and adds it to `editor`.
void setupKnob (juce::Component& editor, juce::Slider& slider, const juce::String& knobType);
