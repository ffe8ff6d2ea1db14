#pragma once

#include "ui/RoundedShapeCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// Fits text into maxWidth, replacing the end by "..." and keeping a leading or trailing
// space outside the dots.
juce::String fitTextWithEllipsis (const juce::String& text, const juce::Font& font, int maxWidth);

// Width of one line of text as the framework lays it out, trailing white space excluded.
float measureLineWidth (const juce::String& text, const juce::Font& font);

// The plug-in's flat rounded bar: push buttons, selectors and the preset-name display.
// It paints itself, animates a hover level, can crossfade its text and reports right-clicks.
// Component properties read: "role", "modeIndex", "isPresetDisplay", "menuHoverLock".
class BarButton : public juce::Button,
                  private juce::Timer
{
public:
    BarButton (const juce::String& name, const juce::Font& font);
    ~BarButton() override;

    std::function<void (const juce::MouseEvent&)> onRightClick;

    // Set directly by the owner.
    bool forceLightText = false;
    bool accentStyle = false;
    bool accentHover = false;   // dialogs: hover uses the accent pink instead of the red
    juce::Justification textJustification { juce::Justification::centred };
    int textInset = 0;

    void setText (const juce::String& text);
    void setTextImmediate (const juce::String& text);
    void setTextAnimated (const juce::String& text);
    void setFont (const juce::Font& newFont);
    const juce::Font& getFont() const noexcept { return font; }

    void setCornerRadius (float radius);
    void setCornerRadii (float topLeft, float topRight, float bottomLeft, float bottomRight);
    // Top-left, top-right, bottom-left, bottom-right: overlays laid over the bar copy them.
    std::array<float, 4> getCornerRadii() const noexcept { return { cornerRadii[0], cornerRadii[1], cornerRadii[2], cornerRadii[3] }; }

    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    void animateLevelTo (float target);
    float getLevel() const noexcept { return level; }
    float getLevelTarget() const noexcept { return levelTarget; }
    bool isCrossfading() const noexcept { return crossfadeActive; }
    float getCrossProgress() const noexcept { return crossProgress; }
    const juce::String& getCrossFromText() const noexcept { return crossFromText; }

    const juce::Path& getShapePath (juce::Rectangle<float> bounds);

    // The colours the bar paints with in its current state (fill, then text).
    struct Look { juce::Colour fill, text; };
    Look currentLook() const;

    // Advances the animations to the millisecond counter's present (the 16 ms timer does this).
    void timerCallback() override;

    // Animations read this clock; tests replace it to step through time.
    std::function<juce::uint32()> millisecondClock;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::uint32 now() const;

    juce::Font font;
    bool selected = false;
    float cornerRadii[4] { 6.0f, 6.0f, 6.0f, 6.0f };
    bool rightClickPending = false;

    float level = 0.0f, levelStart = 0.0f, levelTarget = 0.0f;
    juce::uint32 levelStartMs = 0;

    juce::String crossFromText, crossToText;
    float crossProgress = 1.0f;
    juce::uint32 crossStartMs = 0;
    bool crossfadeActive = false;

    RoundedShapeCache shapeCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarButton)
};
