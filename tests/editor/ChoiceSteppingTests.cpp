/*
 * Tests the pure helpers behind the stepping buttons: wrap-around choice stepping and its
 * normalised value, the safe-limiter mode read from a raw value, two-state flipping, the bypass
 * toggle and its restore after a preset load, and millisecond deadlines that must hold across the
 * counter's wrap. Each test runs a table of cases and checks both the numbers and the capitalised
 * texts from ValueTexts.
 */
#include <gtest/gtest.h>

#include "editor/ChoiceStepping.h"
#include "editor/MillisecondDeadline.h"
#include "editor/ValueTexts.h"

#include <cmath>

TEST (ChoiceStepping, NextIndexAndNormalisedValue)
{
    // The normalised value is index / (choices - 1), so index 1 of 3 gives 0.5; with one or no
    // choices every case expects 0.
    struct Case { int current, choices, next; float normalised; };
    const Case cases[] {
        { 0, 3, 1, 0.5f },   // ZERO -> HQ
        { 1, 3, 2, 1.0f },   // HQ -> ULTRA
        { 2, 3, 0, 0.0f },   // ULTRA wraps to ZERO
        { 0, 2, 1, 1.0f },
        { 1, 2, 0, 0.0f },
        { 0, 1, 0, 0.0f },   // one choice: stays, value 0
        { 5, 0, 0, 0.0f },   // no choices
        { -1, 3, 0, 0.0f },
        { 7, 3, 2, 1.0f },   // an index out of range still lands on a choice
    };

    // Each case checks the stepped index and then that index's normalised value, and names the
    // starting index and count on failure.
    for (const auto& c : cases)
    {
        const auto next = nextChoiceIndex (c.current, c.choices);
        EXPECT_EQ (next, c.next) << c.current << " of " << c.choices;
        EXPECT_EQ (choiceIndexToNormalised (next, c.choices), c.normalised) << c.current << " of " << c.choices;
    }

    EXPECT_EQ (ValueTexts::choiceText ("Ultra"), "ULTRA");
}

TEST (ChoiceStepping, SafeLimiterCycle)
{
    int mode = 0;
    juce::StringArray texts;
    std::vector<float> values;

    // Four clicks from 0 visit 1, 2, 0, 1, so the fourth shows the cycle starting over: index 1 is
    // SAFE, 2 is AGGRO and 0 is OFF.
    for (int click = 0; click < 4; ++click)
    {
        mode = nextChoiceIndex (mode, 3);
        texts.add (ValueTexts::safeLimiterText (mode));
        values.push_back (choiceIndexToNormalised (mode, 3));
    }

    EXPECT_EQ (texts, juce::StringArray ({ "SAFE", "AGGRO", "OFF", "SAFE" }));
    EXPECT_EQ (values, (std::vector<float> { 0.5f, 1.0f, 0.0f, 0.5f }));

    // Raw values below 1 give OFF, 1 up to just under 2 give SAFE (1.7 is not rounded up), 2 and
    // above give AGGRO, and NaN falls back to OFF.
    const std::pair<float, const char*> raw[] { { 0.0f, "OFF" }, { 0.99f, "OFF" }, { 1.0f, "SAFE" }, { 1.7f, "SAFE" },
                                                { 2.0f, "AGGRO" }, { 1e30f, "AGGRO" }, { NAN, "OFF" } };
    for (const auto& [value, text] : raw)
        EXPECT_EQ (ValueTexts::safeLimiterText (safeLimiterModeIndexFromRaw (value)), text) << value;
}

TEST (ChoiceStepping, TwoStateButtons)
{
    // The value before the click is rounded and then flipped: 0.4 rounds to 0 and steps to 1, 0.6
    // rounds to 1 and steps to 0, and -1 steps to 1.
    struct Case { float before; int next; const char* dualMono; const char* midSide; };
    const Case cases[] {
        { 0.0f, 1, "DUAL MONO", "M/S: POST" },
        { 1.0f, 0, "STEREO",    "M/S: PRE" },
        { 0.4f, 1, "DUAL MONO", "M/S: POST" },   // rounds to 0
        { 0.6f, 0, "STEREO",    "M/S: PRE" },
        { -1.0f, 1, "DUAL MONO", "M/S: POST" },
    };

    for (const auto& c : cases)
    {
        const auto next = nextTwoStateValue (c.before);
        EXPECT_EQ (next, c.next) << c.before;
        EXPECT_EQ (ValueTexts::dualMonoText (true, next == 1), c.dualMono) << c.before;
        EXPECT_EQ (ValueTexts::midSideText (true, next == 1), c.midSide) << c.before;
    }

    // 0.5 does not count as post-clip; only 1.0 does.
    EXPECT_EQ (ValueTexts::midSideText (true, isMidSidePostClip (0.5f)), "M/S: PRE");
    EXPECT_EQ (ValueTexts::midSideText (true, isMidSidePostClip (1.0f)), "M/S: POST");
}

// The B key and a preset load: "Bypass" is flipped in one step, and a load puts it back only
// when the preset changed it.
TEST (ChoiceStepping, BypassRules)
{
    // The cut is at 0.5: anything below it turns bypass on, and 0.5 or above turns it off.
    EXPECT_EQ (toggledBypassValue (0.0f), 1.0f);
    EXPECT_EQ (toggledBypassValue (0.49f), 1.0f);
    EXPECT_EQ (toggledBypassValue (0.5f), 0.0f);
    EXPECT_EQ (toggledBypassValue (1.0f), 0.0f);

    // restore is the value to set back after a load; it is empty when the load left "Bypass" as it
    // was.
    struct Case { bool wasOn; float afterLoad; std::optional<float> restore; };
    const Case cases[] {
        { true,  0.0f, 1.0f },          // the preset turned it off: back on
        { false, 1.0f, 0.0f },          // the preset turned it on: back off
        { true,  1.0f, std::nullopt },  // equal: no further change
        { false, 0.0f, std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (bypassValueToRestore (c.wasOn, c.afterLoad), c.restore) << c.wasOn << " " << c.afterLoad;
}

TEST (ChoiceStepping, OversamplingClicksInsideTheHoldOffStepOnce)
{
    // holdUntil is shared by the click lambda and clearPassedDeadline; starting from 0, the first
    // click steps.
    juce::uint32 holdUntil = 0;
    int steps = 0;

    // The lambda mirrors the button handler: it ignores a click while the deadline is pending,
    // otherwise it arms a new deadline one hold-off ahead and counts a step.
    const auto click = [&] (juce::uint32 now)
    {
        if (isDeadlinePending (now, holdUntil))
            return;

        holdUntil = deadlineAfter (now, ChoiceStepping::oversamplingHoldOffMs);
        ++steps;
    };

    // Starting 256 ms before the 32-bit counter wraps puts the deadline, start + 500, past the
    // wrap at 244, so the pending checks must compare across the wrap.
    click (0xFFFFFF00u);                  // close to the counter's wrap
    click (0xFFFFFF00u + 120u);
    click (0xFFFFFF00u + 499u);
    EXPECT_EQ (steps, 1);

    // +400 is before the deadline and keeps it; +500 reaches it and clears it, so the click at
    // +520 steps a second time.
    EXPECT_FALSE (clearPassedDeadline (0xFFFFFF00u + 400u, holdUntil)) << "a tick inside the hold-off keeps it";
    EXPECT_TRUE (clearPassedDeadline (0xFFFFFF00u + 500u, holdUntil)) << "the first tick after it re-enables";

    click (0xFFFFFF00u + 520u);
    EXPECT_EQ (steps, 2);
}
