/*
 * Draws and animates the plug-in's rounded bar button and fits text with an ellipsis. Mouse events
 * and the setters call animateLevelTo and setTextAnimated, which record a start value and a start
 * time from now() and run one 16 ms timer. timerCallback eases the hover level and the text
 * crossfade over 250 ms each, and stops the timer only once both are done. paintButton takes its
 * colours from currentLook, which blends role colours by that level, and fills the rounded path
 * kept in shapeCache; the font, text and corner setters invalidate that path.
 */
#include "ui/BarButton.h"

namespace
{
    // Eases x in [0, 1] with zero slope at both ends, and callers clamp x first. For x = 0.25 it
    // gives 0.0625 * 2.5 = 0.15625, and 0.5 maps to 0.5.
    float smoothstep (float x) noexcept { return x * x * (3.0f - 2.0f * x); }

    // Turns an opacity into an alpha byte and clamps anything outside [0, 1]. For example, 0.2
    // gives 51.
    juce::uint8 alphaByte (float alpha) noexcept
    {
        if (alpha <= 0.0f) return 0;
        if (alpha >= 1.0f) return 255;
        return (juce::uint8) juce::roundToInt (alpha * 255.0f);
    }

    const juce::Colour darkFill (0xff2d2d2d);
    const juce::Colour accentRed (0xff8e232f);
    const juce::Colour displayText (0xff8e8e8e);

    struct RoleColours { juce::Colour fill, hover, text; };

    // The link roles light up while hovered or selected; any other role only while hovered.
    RoleColours roleColours (const juce::String& role, int modeIndex, bool over, bool selected)
    {
        const auto c = [] (const char* argbText) { return juce::Colour::fromString (argbText); };
        const juce::Colour white (0xffffffff);

        // A modeIndex other than 1 or 2 gives the dark fill, and that includes the -1 that
        // currentLook passes when the property is missing. Hover is not checked here, but
        // currentLook still blends toward the returned hover colour by the level.
        if (role == "clip" || role == "mode" || role == "oversampling")
        {
            if (modeIndex == 1) return { accentRed, c ("FFC84D5D"), white };
            if (modeIndex == 2) return { white, c ("FFD67A85"), accentRed };
            return { darkFill, c ("FF4C4C4C"), white };
        }

        if (role == "tube")
        {
            // Four lit modes in two colour pairs. A -1 or any index above 3 gives the dark fill.
            switch (modeIndex)
            {
                case 0: return { accentRed, c ("FFC84D5D"), white };
                case 1: return { white, c ("FFD67A85"), accentRed };
                case 2: return { c ("FFF15A29"), c ("FFF57A51"), white };
                case 3: return { white, c ("FFFFA07A"), c ("FFF15A29") };
                default: return { darkFill, c ("FF4C4C4C"), white };
            }
        }

        if (role == "manual" || role == "website" || role == "shortcut")
        {
            if (over || selected) return { c ("FFD368AC"), c ("FFDC91C2"), white };
            return { darkFill, c ("FF4C4C4C"), white };
        }

        // Any other role, an empty one included, turns red only while the mouse is over it.
        if (over)
            return { accentRed, c ("FFC84D5D"), white };

        return { darkFill, c ("FF4C4C4C"), white };
    }
}

//==============================================================================
float measureLineWidth (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    // The line is laid out against a 1e10 px limit so nothing is curtailed. The bounding box
    // leaves out white space, so a trailing space adds no width.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e10f, false);
    return glyphs.getBoundingBox (0, glyphs.getNumGlyphs(), false).getWidth();
}

juce::String fitTextWithEllipsis (const juce::String& text, const juce::Font& font, int maxWidth)
{
    // A zero or negative width means no limit. Text that already fits is returned unchanged.
    if (maxWidth <= 0 || measureLineWidth (text, font) <= (float) maxWidth)
        return text;

    const bool lead = text.startsWithChar (' ');
    // The length check stops a lone space from counting as both a leading and a trailing space.
    const bool trail = text.length() > (lead ? 1 : 0) && text.endsWithChar (' ');
    auto core = text.substring (lead ? 1 : 0, text.length() - (trail ? 1 : 0));
    const juce::String prefix (lead ? " " : ""), suffix (trail ? " " : "");

    // When even the bare dots overflow, the trailing space is dropped as well.
    if (measureLineWidth (prefix + "..." + suffix, font) > (float) maxWidth)
        return prefix + "...";

    const auto candidate = [&] (int n) { return prefix + core.substring (0, n).trimEnd() + "..." + suffix; };
    const auto fits = [&] (int n) { return measureLineWidth (candidate (n), font) <= (float) maxWidth; };

    // Binary search for the longest start of core that still fits with the dots. candidate (0) is
    // the dots alone, which was already checked to fit, so best = 0 is a valid fallback. With an
    // 11-character core, the first probe is 5 characters, then 8 or 2, and so on.
    int lo = 0, hi = core.length(), best = 0;

    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;

        if (fits (mid))
        {
            best = mid;
            lo = mid + 1;
        }
        else
        {
            hi = mid - 1;
        }
    }

    return candidate (best);
}

//==============================================================================
BarButton::BarButton (const juce::String& name, const juce::Font& f)
    : juce::Button (name), font (f)
{
}

BarButton::~BarButton()
{
    stopTimer();
}

juce::uint32 BarButton::now() const
{
    // An injected clock, when set, replaces the system millisecond counter for all animation
    // timing.
    return millisecondClock ? millisecondClock() : juce::Time::getMillisecondCounter();
}

void BarButton::setText (const juce::String& t)
{
    if (t != getButtonText())
    {
        setButtonText (t);
        shapeCache.invalidate();
        repaint();
    }
}

void BarButton::setTextImmediate (const juce::String& t)
{
    // Sets the text with no fade and cancels any crossfade in progress. crossFromText takes the
    // new text, so a later animated change fades out of it.
    setButtonText (t);
    crossFromText = t;
    crossToText = {};
    crossProgress = 1.0f;
    crossfadeActive = false;
    repaint();
}

void BarButton::setTextAnimated (const juce::String& t)
{
    // An unchanged text is skipped unless a crossfade is running; in that case the fade restarts
    // from the current text.
    if (t == getButtonText() && ! crossfadeActive)
        return;

    // The button text switches at once. paintButton then fades crossFromText out and the new text
    // in while crossProgress goes from 0 to 1.
    crossFromText = getButtonText();
    crossToText = t;
    crossfadeActive = true;
    crossProgress = 0.0f;
    setButtonText (t);
    crossStartMs = now();
    startTimer (16);
    repaint();
}

void BarButton::setFont (const juce::Font& newFont)
{
    font = newFont;
    shapeCache.invalidate();
}

void BarButton::setCornerRadius (float r)
{
    setCornerRadii (r, r, r, r);
}

void BarButton::setCornerRadii (float tl, float tr, float bl, float br)
{
    cornerRadii[0] = tl;
    cornerRadii[1] = tr;
    cornerRadii[2] = bl;
    cornerRadii[3] = br;
    shapeCache.invalidate();
    repaint();
}

void BarButton::setSelected (bool shouldBeSelected)
{
    if (selected != shouldBeSelected)
    {
        selected = shouldBeSelected;
        repaint();
    }
}

void BarButton::animateLevelTo (float target)
{
    // Starts from the present level, so reversing mid-way carries on smoothly instead of jumping.
    levelStart = level;
    levelTarget = juce::jlimit (0.0f, 1.0f, target);
    levelStartMs = now();
    startTimer (16);
}

void BarButton::timerCallback()
{
    const auto t = now();
    // The uint32 subtraction still gives the elapsed time across a counter wrap. For example, 125
    // ms after the start u = 0.5, so the level is halfway between start and target.
    const float u = juce::jlimit (0.0f, 1.0f, (float) (t - levelStartMs) / 250.0f);
    level = levelStart + (levelTarget - levelStart) * smoothstep (u);

    if (crossfadeActive)
    {
        const float v = juce::jlimit (0.0f, 1.0f, (float) (t - crossStartMs) / 250.0f);
        crossProgress = smoothstep (v);

        if (v >= 1.0f)
        {
            crossProgress = 1.0f;
            crossfadeActive = false;
            crossFromText = getButtonText();
            crossToText = {};
        }
    }
    else
    {
        // With no crossfade the progress stays at 1, so only the current text is shown.
        crossProgress = 1.0f;
    }

    // One timer drives both animations, so it stops only when the level has arrived and no
    // crossfade is left.
    if (u >= 1.0f && ! crossfadeActive)
        stopTimer();

    repaint();
}

//==============================================================================
void BarButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    animateLevelTo (1.0f);
}

void BarButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);

    // While the menuHoverLock property is true, the bar stays lit after the pointer leaves.
    if (! (bool) getProperties().getWithDefault ("menuHoverLock", false))
        animateLevelTo (0.0f);
}

void BarButton::mouseDown (const juce::MouseEvent& e)
{
    // A right press skips the base button, so it never becomes a click. The pending flag makes
    // mouseUp skip the base button too.
    if (e.mods.isRightButtonDown())
    {
        rightClickPending = true;
        animateLevelTo (1.0f);

        if (onRightClick)
            onRightClick (e);

        return;
    }

    rightClickPending = false;
    juce::Button::mouseDown (e);
    animateLevelTo (1.0f);
}

void BarButton::mouseUp (const juce::MouseEvent& e)
{
    if (rightClickPending)
    {
        rightClickPending = false;
        return;
    }

    juce::Button::mouseUp (e);
}

bool BarButton::keyPressed (const juce::KeyPress&)
{
    // Never handles a key, so each key press goes on to other listeners instead of reaching the
    // base button.
    return false;
}

//==============================================================================
const juce::Path& BarButton::getShapePath (juce::Rectangle<float> bounds)
{
    return shapeCache.pathFor (bounds, cornerRadii);
}

BarButton::Look BarButton::currentLook() const
{
    const bool enabled = isEnabled();

    if (! accentStyle)
    {
        // A disabled plain bar ignores the level and shows the base fill with dark text.
        const float t = enabled ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
        const auto fill = juce::Colour (0xff383838).interpolatedWith (juce::Colour (0xff4c4c4c), t);
        const bool light = enabled && (isOver() || selected || forceLightText);
        return { fill, light ? juce::Colour (0xfff2f0e9) : juce::Colour (0xff1c1c1c) };
    }

    if (! enabled)
        return { darkFill.withAlpha ((juce::uint8) 0x8c), displayText };

    const auto& props = getProperties();
    const auto colours = roleColours (props["role"].toString(),
                                      (int) props.getWithDefault ("modeIndex", -1),
                                      isOver(), selected);
    const auto hover = accentHover ? juce::Colour (0xFFD368AC) : colours.hover;
    // A level at or below 0.001 skips the blend and uses the role fill as it is.
    const auto fill = level > 0.001f ? colours.fill.interpolatedWith (hover, juce::jlimit (0.0f, 1.0f, level))
                                     : colours.fill;
    return { fill, forceLightText ? juce::Colours::white : colours.text };
}

void BarButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    const int w = getWidth(), h = getHeight();
    // textInset is taken off both sides, and the width never goes below zero. With width 100 and
    // inset 10, the area starts at x = 10 and is 80 wide.
    const juce::Rectangle<int> textArea (textInset, 0, juce::jmax (0, juce::jmax (0, w - textInset) - textInset), h);
    const auto look = currentLook();

    g.setColour (look.fill);
    g.fillPath (getShapePath (bounds));
    g.setFont (font);

    const auto buttonText = getButtonText();

    // Only disabled accent bars draw the preset display or the crossfade. Every other state draws
    // the current text in the look's colour.
    if (accentStyle && ! isEnabled())
    {
        const bool presetDisplay = (bool) getProperties().getWithDefault ("isPresetDisplay", false);

        if (presetDisplay)
        {
            g.setColour (displayText);
            g.drawText (fitTextWithEllipsis (buttonText, font, textArea.getWidth()), textArea, textJustification, true);
            return;
        }

        if (crossfadeActive && crossFromText.isNotEmpty())
        {
            // The two alphas add up to the full colour. At progress 0.2 the old text is drawn at
            // alpha 204 and the new text at 51.
            g.setColour (displayText.withAlpha (alphaByte (1.0f - crossProgress)));
            g.drawText (crossFromText, textArea, textJustification, true);
            g.setColour (displayText.withAlpha (alphaByte (crossProgress)));
            g.drawText (buttonText, textArea, textJustification, true);
            return;
        }
    }

    g.setColour (look.text);
    g.drawText (buttonText, textArea, textJustification, true);
}
