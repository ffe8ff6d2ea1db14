/*
 * Turns plain parameter values into display strings and reads typed text back. Readable numbers
 * are clamped to range, and unreadable text falls back to the current value. Apart from two local
 * helpers, each function stands alone.
 */
#include "editor/ValueTexts.h"

#include "ui/InteractiveSlider.h"

#include <array>
#include <cmath>

namespace ValueTexts
{
namespace
{
    juce::String formatFrequency (double value)
    {
        // At 1000 Hz and above it shows kilohertz: 1200 gives "1.20k" with two decimals, and 12500
        // gives "12.5k" with one.
        if (value >= 1000.0)
            return juce::String (value / 1000.0, value < 10000.0 ? 2 : 1) + "k";

        return juce::String (juce::roundToInt (value));
    }

    double clampOrCurrent (const std::optional<double>& parsed, double current, double lo, double hi)
    {
        // An out-of-range value is clamped, not refused: with lo at -24, a typed -30 becomes -24.
        return parsed.has_value() ? juce::jlimit (lo, hi, *parsed) : current;
    }
}

juce::String formatDecibels (double value)
{
    auto text = juce::String (value, 1);

    // Rounding a small negative such as -0.04 to one decimal gives "-0.0", which is shown as
    // "0.0".
    if (text == "-0.0")
        text = "0.0";

    return text + "dB";
}

juce::String formatPercent (double value)
{
    return juce::String (juce::roundToInt (value)) + "%";
}

juce::String formatMidSideLevel (double value)
{
    // The cut sits at -60.5, so -60.6 reads OFF while -60.4 reads "-60.4dB".
    return value <= -60.5 ? juce::String ("OFF") : formatDecibels (value);
}

juce::String formatHighPass (double value)
{
    // Below 4.999 Hz reads OFF, so 5 Hz still shows "5".
    return value < 4.999 ? juce::String ("OFF") : formatFrequency (value);
}

juce::String formatLowPass (double value)
{
    // At or above 19999 Hz reads OFF; 19998 shows "20.0k".
    return value >= 19999.0 ? juce::String ("OFF") : formatFrequency (value);
}

juce::String formatClipMode (double value)
{
    return getClipModeName (juce::roundToInt (value));
}

juce::String getClipModeName (int index)
{
    static const std::array<const char*, 10> names {
        "HARD", "SOFT", "TUBE", "TAPE", "DIODE", "FET", "IRON", "CONSOLE", "EXCITER", "CRUSH"
    };
    // The index is clamped to 0..9 before the lookup, so the array is never read out of range.
    return names[(size_t) juce::jlimit (0, (int) names.size() - 1, index)];
}

std::optional<double> parseNumberStrict (const juce::String& text)
{
    double value = 0.0;

    // parseValueText does the strict reading, and the value is returned only when it reports
    // success.
    if (! parseValueText (text.trim(), value))
        return std::nullopt;

    return value;
}

double parseDecibels (const juce::String& text, double current, double lo, double hi)
{
    auto t = text.trim();

    if (t.endsWithIgnoreCase ("dB"))
        t = t.dropLastCharacters (2).trim();

    return clampOrCurrent (parseNumberStrict (t), current, lo, hi);
}

double parsePercent (const juce::String& text, double current)
{
    auto t = text.trim();

    if (t.endsWithChar ('%'))
        t = t.dropLastCharacters (1).trim();

    return clampOrCurrent (parseNumberStrict (t), current, 0.0, 100.0);
}

juce::String choiceText (const juce::String& choiceName)
{
    return choiceName.toUpperCase();
}

juce::String safeLimiterText (int mode)
{
    // Any mode other than 0 or 1 reads AGGRO.
    return mode == 0 ? "OFF" : (mode == 1 ? "SAFE" : "AGGRO");
}

juce::String dualMonoText (bool stereoLayout, bool dualMonoOn)
{
    if (! stereoLayout)
        return "MONO";

    return dualMonoOn ? "DUAL MONO" : "STEREO";
}

juce::String midSideText (bool stereoLayout, bool postClipOn)
{
    // A mono layout has no side signal to place, so it always reads as before the clipper.
    return stereoLayout && postClipOn ? "M/S: POST" : "M/S: PRE";
}

juce::String deltaText (bool on)
{
    return on ? "DELTA: ON" : "DELTA: OFF";
}

juce::String expanderText (bool open)
{
    return open ? "-" : "+";
}

juce::String versionText()
{
    // The version comes from the plug-in build's version macro.
    return juce::String ("TROVANELLO v") + JucePlugin_VersionString;
}
}
