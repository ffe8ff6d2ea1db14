/*
 * Checks the texts shown for parameter values and the typed texts read back, one table per
 * function. Each case pairs an input with the exact expected result, and the loop streams the
 * input beside any mismatch. Formatting cases sit on both sides of each point where a display
 * turns to OFF or to a kilohertz form. Parsing cases pin which texts are refused, and show that a
 * refused text leaves the current value while an accepted one is clamped to the range.
 */
#include "editor/ValueTexts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ValueTexts;

TEST (ValueTexts, Formatters)
{
    // A plain function pointer lets formatters of different kinds share one table.
    struct Case { juce::String (*format) (double); double value; const char* text; };
    // Pairs either side of a threshold pin it down. 19998.9 Hz rounds to "20.0k" yet 19999 reads
    // OFF, so OFF is decided on the raw value, not on the rounded text. Clip modes round to the
    // nearest index: 2.6 gives TAPE, 2.4 gives TUBE.
    const Case cases[] {
        { formatDecibels, -6.5, "-6.5dB" },
        { formatDecibels, 0.0, "0.0dB" },
        { formatDecibels, -0.04, "0.0dB" },     // never "-0.0dB"
        { formatDecibels, 12.26, "12.3dB" },
        { formatPercent, 47.2, "47%" },
        { formatPercent, 99.5, "100%" },
        { formatMidSideLevel, -60.5, "OFF" },
        { formatMidSideLevel, -60.4, "-60.4dB" },
        { formatHighPass, 4.99, "OFF" },
        { formatHighPass, 5.0, "5" },
        { formatHighPass, 250.4, "250" },
        { formatHighPass, 500.0, "500" },
        { formatHighPass, 1200.0, "1.20k" },
        { formatLowPass, 1000.0, "1.00k" },
        { formatLowPass, 9990.0, "9.99k" },
        { formatLowPass, 10000.0, "10.0k" },
        { formatLowPass, 12500.0, "12.5k" },
        { formatLowPass, 18500.0, "18.5k" },
        { formatLowPass, 19998.9, "20.0k" },
        { formatLowPass, 19999.0, "OFF" },
        { formatLowPass, 20000.0, "OFF" },
        { formatClipMode, 2.6, "TAPE" },
        { formatClipMode, 2.4, "TUBE" },
    };

    // Streaming the value makes a failure name the input that produced it.
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value), c.text) << c.value;
}

TEST (ValueTexts, ClipModeNamesCoverTheTenCurvesAndClampOutside)
{
    const char* names[] { "HARD", "SOFT", "TUBE", "TAPE", "DIODE", "FET", "IRON", "CONSOLE", "EXCITER", "CRUSH" };

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (getClipModeName (i), names[i]);

    // Indices outside 0..9 clamp to the nearer end, the most negative int included.
    EXPECT_EQ (getClipModeName (-1), "HARD");
    EXPECT_EQ (getClipModeName (std::numeric_limits<int>::min()), "HARD");
    EXPECT_EQ (getClipModeName (12), "CRUSH");
}

TEST (ValueTexts, StrictNumberReading)
{
    struct Case { const char* text; bool readable; double value; };
    // A comma works as the decimal point, but only one separator is allowed in all. A sign is
    // allowed only in front, and exponents, inf, nan and surrounding junk are refused.
    const Case cases[] {
        { "  -3.5 ", true, -3.5 },
        { "-3,5", true, -3.5 },
        { "+7", true, 7.0 },
        { "12.", true, 12.0 },
        { ",5", true, 0.5 },
        { "1.5,0", false, 0.0 },     // both separators
        { "1..5", false, 0.0 },
        { "1,,5", false, 0.0 },
        { "5-", false, 0.0 },        // sign only in front
        { "--5", false, 0.0 },
        { "abc", false, 0.0 },
        { "", false, 0.0 },
        { "   ", false, 0.0 },
        { "-", false, 0.0 },
        { ".", false, 0.0 },
        { "1e3", false, 0.0 },
        { "inf", false, 0.0 },
        { "nan", false, 0.0 },
        { "١٢", false, 0.0 },        // digits of another script are not digits here
    };

    for (const auto& c : cases)
    {
        const auto parsed = parseNumberStrict (juce::String::fromUTF8 (c.text));
        // ASSERT, not EXPECT: if the readability differs, the dereference below would read an
        // empty optional.
        ASSERT_EQ (parsed.has_value(), c.readable) << c.text;
        if (c.readable)
        {
            EXPECT_DOUBLE_EQ (*parsed, c.value) << c.text;
        }
    }

    // 400 digits overflow a double: not finite, so refused.
    EXPECT_FALSE (parseNumberStrict (juce::String::repeatedString ("9", 400)).has_value());
}

TEST (ValueTexts, TypedDecibelsAndPercent)
{
    struct Case { const char* text; double lo, hi, current, expected; };
    // parseDecibels returns `current` for unreadable text and clamps readable text to [lo, hi]; a
    // dB suffix in any case and surrounding spaces are accepted. For example, "-60" with the range
    // -48..0 gives -48.
    const Case decibels[] {
        { "-3,5 db", -24, 24, 1.0, -3.5 },   // Input fader
        { "-3.5dB", -24, 24, 1.0, -3.5 },
        { "  6 DB ", -24, 24, 1.0, 6.0 },
        { "1.5,0", -24, 24, 1.0, 1.0 },      // refused: the value stays
        { "abc", -24, 24, 1.0, 1.0 },
        { "dB", -24, 24, 1.0, 1.0 },
        { "-60", -48, 0, -1.0, -48.0 },      // Ceiling clamps
        { "3", -48, 0, -1.0, 0.0 },
    };

    for (const auto& c : decibels)
        EXPECT_DOUBLE_EQ (parseDecibels (c.text, c.current, c.lo, c.hi), c.expected) << c.text;

    struct PercentCase { const char* text; double current, expected; };
    // parsePercent clamps to 0..100 and accepts at most one % sign: "120%" gives 100 and "-5"
    // gives 0, while "50%%" keeps 40.
    const PercentCase percents[] {
        { "120%", 40.0, 100.0 },
        { " 55 % ", 40.0, 55.0 },
        { "12,5", 40.0, 12.5 },
        { "-5", 40.0, 0.0 },
        { "%", 40.0, 40.0 },
        { "abc", 40.0, 40.0 },
        { "50%%", 40.0, 40.0 },
    };

    for (const auto& c : percents)
        EXPECT_DOUBLE_EQ (parsePercent (c.text, c.current), c.expected) << c.text;
}

TEST (ValueTexts, ButtonTexts)
{
    EXPECT_EQ (safeLimiterText (0), "OFF");
    EXPECT_EQ (safeLimiterText (1), "SAFE");
    EXPECT_EQ (safeLimiterText (2), "AGGRO");

    EXPECT_EQ (dualMonoText (true, true), "DUAL MONO");
    EXPECT_EQ (dualMonoText (true, false), "STEREO");
    EXPECT_EQ (dualMonoText (false, true), "MONO");

    // A mono layout reads "M/S: PRE" whatever the parameter says.
    EXPECT_EQ (midSideText (true, true), "M/S: POST");
    EXPECT_EQ (midSideText (true, false), "M/S: PRE");
    EXPECT_EQ (midSideText (false, true), "M/S: PRE");

    EXPECT_EQ (deltaText (false), "DELTA: OFF");
    EXPECT_EQ (expanderText (true), "-");
    EXPECT_EQ (versionText(), "TROVANELLO v1.5.0");
}
