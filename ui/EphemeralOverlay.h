#pragma once

#include "ui/RoundedShapeCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// A rounded coloured layer that fades in and out over other components and never takes
// clicks: a dimming layer (show/hide) or a short flash (pulse). Time advances by exactly
// 1/60 s per timer tick, so a fade always takes the same number of frames.
class EphemeralOverlay : public juce::Component,
                         private juce::Timer
{
public:
    EphemeralOverlay();
    ~EphemeralOverlay() override;

    enum Mode { pulseMode = 0, showMode = 1, hideMode = 2 };

    void setOverlayColour (juce::Colour c);
    void setCornerRadius (float r);
    void setCornerRadii (float topLeft, float topRight, float bottomLeft, float bottomRight);

    void show (float level);
    void hide();
    void pulse (int fadeInMs, int fadeOutMs, float level, int repeats);

    // Stops any fade and puts the layer at `alpha`, shown or hidden, in one step (a window
    // that opens bypassed, a dialog that must not be darkened).
    void setAtOnce (float alpha, bool shouldBeVisible);

    // Lays the layer over a component with the given corner radii, in front of it inside the
    // component's parent (or `parentIfNone` for a component that has none): a flash over a button.
    void placeOver (juce::Component& target, const std::array<float, 4>& radii, juce::Component& parentIfNone);

    std::array<float, 4> getCornerRadii() const noexcept { return { cornerRadii[0], cornerRadii[1], cornerRadii[2], cornerRadii[3] }; }
    int getMode() const noexcept { return mode; }
    float getLevel() const noexcept { return level; }
    bool isAnimating() const noexcept { return isTimerRunning(); }

    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    void applyAlpha (float alpha);

    int mode = pulseMode;
    int fadeInMs = 50;
    int fadeOutMs = 300;
    float level = 0.2f;
    float startAlpha = 0.0f;
    float elapsedSeconds = 0.0f;
    int phase = 0;
    int repeatsLeft = 0;
    float cornerRadii[4] { 8.0f, 8.0f, 8.0f, 8.0f };
    juce::Colour colour { juce::Colours::white.withAlpha ((juce::uint8) 0x33) };

    RoundedShapeCache shapeCache;

    static constexpr int rising = 0;
    static constexpr int falling = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EphemeralOverlay)
};
