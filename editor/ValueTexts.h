#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The window's own words for values, and its reading of typed values. The knobs show these,
// not the host's parameter texts. Plain functions: no window is needed to use or test them.
namespace ValueTexts
{
    // One decimal and "dB", never "-0.0dB".
    juce::String formatDecibels (double value);
    juce::String formatPercent (double value);
    // "OFF" at the bottom of the mid and side range.
    juce::String formatMidSideLevel (double value);
    // Whole hertz below 1 kHz, "1.20k" below 10 kHz, "12.5k" above; "OFF" at the off ends.
    juce::String formatHighPass (double value);
    juce::String formatLowPass (double value);
    juce::String formatClipMode (double value);

    // The ten curve names; indexes below 0 read as the first, above 9 as the last.
    juce::String getClipModeName (int index);

    // A typed number after trimming: digits, one '.' or one ',' as the decimal point and a
    // leading sign; anything else, or a number that is not finite, gives nothing.
    std::optional<double> parseNumberStrict (const juce::String& text);

    // Typed decibels ("-3,5 db" reads -3.5) clamped to lo..hi; unreadable text gives current.
    double parseDecibels (const juce::String& text, double current, double lo, double hi);
    // Typed percent ("120%" reads 100) clamped to 0..100; unreadable text gives current.
    double parsePercent (const juce::String& text, double current);

    // Texts of the stepped buttons by their parameter's plain value.
    juce::String choiceText (const juce::String& choiceName);   // "Ultra" reads "ULTRA"
    juce::String safeLimiterText (int mode);          // "OFF", "SAFE", "AGGRO"
    juce::String dualMonoText (bool stereoLayout, bool dualMonoOn);
    juce::String midSideText (bool stereoLayout, bool postClipOn);
    juce::String deltaText (bool on);
    juce::String expanderText (bool open);
    juce::String versionText();
}
