#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One soft shadow of a raised panel: a blurred rounded shape drawn inside the panel.
struct PanelShadow
{
    juce::Colour colour;   // fully transparent disables the shadow
    int radius = 0;        // blur radius in pixels
    float spread = 0.0f;   // growth of the shadow shape on every side
    float offsetY = 0.0f;  // downward displacement of the shadow shape
};

// Everything paintPanel needs to draw one raised surface.
struct PanelStyle
{
    PanelShadow shadow1 { juce::Colour (0x00000000), 52, 8.0f, 16.0f };
    PanelShadow shadow2 { juce::Colour (0x00000000), 28, 2.0f, 3.0f };
    juce::Colour fillTop { 0x00000000 };
    juce::Colour fillBottom { 0x00000000 };
    juce::Colour outline { 0x00000000 };
    juce::Colour highlight { 0x00000000 };
    juce::Colour shade { 0x00000000 };
    float cornerRadius = 18.0f;
    float outlineThickness = 1.0f;
};

PanelStyle defaultPanelStyle();
PanelStyle calloutPanelStyle (juce::Colour tint);

// Paints a panel filling `bounds`; the graphics state (clip, brush) is left as it was found.
void paintPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const PanelStyle& style);

// Draws one shadow through the cached image, filling its alpha with the current brush.
void drawPanelShadow (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius,
                      const PanelShadow& shadow);

// Process-wide shadow images, keyed by size, corner, blur radius and colour; message thread only.
const juce::Image& getShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int radius);
juce::Image renderShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int radius);

namespace ShadowCacheInspection
{
    struct Key
    {
        int width, height, cornerHundredths, radius, argb;
        bool operator< (const Key& other) const noexcept;
        bool operator== (const Key& other) const noexcept;
    };

    int numEntries();
    bool contains (const Key& key);
    Key keyFor (int width, int height, float cornerRadius, juce::Colour colour, int radius);
}

// Family names the font factories and the inline editors pass.
const juce::String& montserratFamilyName();
const juce::String& montserratLightFamilyName();
const juce::String& jostFamilyName();

// The editor's plain raised panel; it takes every click inside it so nothing behind an open
// panel can be clicked through.
class AdvancedPanel : public juce::Component
{
public:
    AdvancedPanel() = default;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedPanel)
};
