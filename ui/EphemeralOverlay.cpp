/*
 * Implements a click-through coloured layer whose alpha is animated by a timer. show and hide fade
 * from the current alpha towards a level or towards zero. pulse repeats rise-and-fall flashes from
 * zero. Each entry point sets the mode, phase, start alpha and elapsed time, then starts the
 * timer; timerCallback interpolates linearly and switches phase or stops. paint fills a plain
 * rectangle, or a cached rounded path when any corner radius is positive.
 */
#include "ui/EphemeralOverlay.h"

EphemeralOverlay::EphemeralOverlay()
{
    // Starts hidden and fully transparent, and lets clicks pass through to the components below.
    setVisible (false);
    setAlpha (0.0f);
    setInterceptsMouseClicks (false, false);
}

EphemeralOverlay::~EphemeralOverlay()
{
    // The timer is stopped before the members are destroyed.
    stopTimer();
}

void EphemeralOverlay::setOverlayColour (juce::Colour c)
{
    colour = c;
    repaint();
}

void EphemeralOverlay::setCornerRadius (float r)
{
    setCornerRadii (r, r, r, r);
}

void EphemeralOverlay::setCornerRadii (float tl, float tr, float bl, float br)
{
    cornerRadii[0] = tl;
    cornerRadii[1] = tr;
    cornerRadii[2] = bl;
    cornerRadii[3] = br;
    // The cached path depends on the radii, so it has to be rebuilt.
    shapeCache.invalidate();
    repaint();
}

void EphemeralOverlay::show (float newLevel)
{
    // A repeated show at the same level while visible leaves the running fade alone instead of
    // restarting it.
    if (isVisible() && mode == showMode && level == newLevel)
        return;

    mode = showMode;
    fadeInMs = 250;
    level = juce::jlimit (0.0f, 1.0f, newLevel);
    elapsedSeconds = 0.0f;
    phase = rising;
    // Rising from the current alpha means a show during a hide continues smoothly from wherever
    // the fade-out had got to.
    startAlpha = getAlpha();

    setVisible (true);
    toFront (false);
    // A 16 ms period, but timerCallback advances a fixed 1/60 s per tick whatever the real
    // interval.
    startTimer (16);
}

void EphemeralOverlay::hide()
{
    // Already hidden and transparent: no fade is needed, the alpha is just set to zero exactly.
    if (! isVisible() && getAlpha() <= 0.001f)
    {
        setAlpha (0.0f);
        return;
    }

    mode = hideMode;
    fadeOutMs = 250;
    elapsedSeconds = 0.0f;
    phase = falling;
    startAlpha = getAlpha();

    // Made visible so that any leftover alpha is seen fading out.
    setVisible (true);
    toFront (false);
    startTimer (16);
}

void EphemeralOverlay::pulse (int newFadeInMs, int newFadeOutMs, float newLevel, int repeats)
{
    mode = pulseMode;
    fadeInMs = newFadeInMs;
    fadeOutMs = newFadeOutMs;
    level = juce::jlimit (0.0f, 1.0f, newLevel);
    startAlpha = 0.0f;
    elapsedSeconds = 0.0f;
    phase = rising;
    // repeatsLeft is decremented at the end of each fall: repeats 3 gives three flashes, and 0 or
    // 1 gives one.
    repeatsLeft = repeats;

    setAlpha (0.0f);
    setVisible (true);
    toFront (false);
    startTimer (16);
}

void EphemeralOverlay::placeOver (juce::Component& target, const std::array<float, 4>& radii, juce::Component& parentIfNone)
{
    // The layer must share the target's parent for the target's bounds to be in its own coordinate
    // space.
    auto* parent = target.getParentComponent() != nullptr ? target.getParentComponent() : &parentIfNone;

    setCornerRadii (radii[0], radii[1], radii[2], radii[3]);
    repaint();

    // The layer is moved only when the parent differs, so repeated flashes over the same button do
    // not reparent it.
    if (getParentComponent() != parent)
    {
        if (auto* old = getParentComponent())
            old->removeChildComponent (this);
        parent->addAndMakeVisible (this);
    }

    setBounds (target.getBounds());
    toFront (false);
}

void EphemeralOverlay::setAtOnce (float alpha, bool shouldBeVisible)
{
    stopTimer();
    mode = shouldBeVisible ? showMode : hideMode;
    alpha = juce::jlimit (0.0f, 1.0f, alpha);

    // A hidden layer keeps its previous level for the next show.
    if (shouldBeVisible)
        level = alpha;

    applyAlpha (alpha);
    setVisible (shouldBeVisible);
    repaint();
}

void EphemeralOverlay::applyAlpha (float alpha)
{
    // Component::setAlpha stores 255 - round (alpha * 255) and notifies only on change.
    setAlpha (alpha);
}

void EphemeralOverlay::timerCallback()
{
    // Example: with fadeInMs 250, e reaches 1 after about 15 ticks.
    elapsedSeconds += 1.0f / 60.0f;

    if (phase == rising)
    {
        // jmax keeps the divisor above zero, so a zero fade time jumps to the end on the first
        // tick.
        const float e = juce::jlimit (0.0f, 1.0f, elapsedSeconds / ((float) juce::jmax (fadeInMs, 1) / 1000.0f));
        applyAlpha (startAlpha + (level - startAlpha) * e);

        if (e >= 1.0f)
        {
            if (mode == pulseMode)
            {
                // A pulse turns at its peak and falls from the level it reached.
                startAlpha = level;
                phase = falling;
                elapsedSeconds = 0.0f;
            }
            else
            {
                stopTimer();
            }
        }
    }
    else
    {
        const float e = juce::jlimit (0.0f, 1.0f, elapsedSeconds / ((float) juce::jmax (fadeOutMs, 1) / 1000.0f));
        // The fall is linear from startAlpha down to zero.
        applyAlpha ((1.0f - e) * startAlpha);

        if (e >= 1.0f)
        {
            // Counted at the end of every fall, but only pulse mode reads the count.
            --repeatsLeft;

            if (mode == pulseMode && repeatsLeft > 0)
            {
                elapsedSeconds = 0.0f;
                phase = rising;
                startAlpha = 0.0f;
                applyAlpha (0.0f);
                setVisible (true);
            }
            else
            {
                stopTimer();
                // Hidden at the end of a fall, so a finished layer is not painted.
                setVisible (false);
            }
        }
    }

    repaint();
}

void EphemeralOverlay::paint (juce::Graphics& g)
{
    g.setColour (colour);
    const auto bounds = getLocalBounds().toFloat();

    // No positive radius: a plain rectangle is filled and no path is needed.
    if (RoundedShapeCache::largestOf (cornerRadii) <= 0.0f)
    {
        g.fillRect (bounds);
        return;
    }

    g.fillPath (shapeCache.pathFor (bounds, cornerRadii));
}
