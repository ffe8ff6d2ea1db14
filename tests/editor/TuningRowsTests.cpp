/*
 * Checks the tuning row table without a window. tuningRows and tuningSwitches describe each
 * control's label, range, step, text format, field access and page. Free functions format values,
 * parse typed text, step through pages and place rows from the window's layout table. Rows and
 * switches are tried on a fresh DspTuning and compared through a flat list of every getter, so a
 * write that lands on the wrong field shows up. The last test joins the page rule with the layout
 * table to check overlaps and cut-off controls.
 */
#include <gtest/gtest.h>

#include "editor/panels/TuningRows.h"

#include <set>

namespace
{
    // Readable names used only in the describe strings; "?" marks a format the switch does not
    // cover.
    const char* formatName (TuningTextFormat f)
    {
        switch (f)
        {
            case TuningTextFormat::twoDecimals: return "2 decimals";
            case TuningTextFormat::wholeNumber: return "whole";
            case TuningTextFormat::decibels:    return "dB";
            case TuningTextFormat::times:       return "x";
        }
        return "?";
    }

    // Builds a one-line summary such as the expected "EXCITER | 0..1 step 0.01 | 2 decimals", so a
    // whole row is compared in one check.
    juce::String describe (const TuningRow& r)
    {
        return r.label + " | " + juce::String (r.minimum) + ".." + juce::String (r.maximum) + " step "
             + juce::String (r.interval) + " | " + formatName (r.format);
    }

    // Every tuning value the rows can reach, read straight from the block.
    std::vector<float> allTuningValues (const DspTuning& t)
    {
        // Seven scalars first, then the auto-gain, EQ scale and offset for each mode, giving 7 + 3
        // * kNumModes entries in a fixed order.
        std::vector<float> v { t.getExciter(), t.getRectifier(), t.getTransient(), t.getStereoMismatch(),
                               t.getPreCurveHighPassHz(), t.getPostCurveHighPassHz(), t.getSaturationPush() };
        for (int i = 0; i < DspTuning::kNumModes; ++i)
        {
            v.push_back (t.getModeAutoGainDb (i));
            v.push_back (t.getModeEqScale (i));
            v.push_back (t.getModeAutoGainOffsetDb (i));
        }
        return v;
    }
}

TEST (TuningRows, TheRowsOfTheFourPages)
{
    const juce::StringArray singleRows {
        "EXCITER | 0..1 step 0.01 | 2 decimals",
        "RECTIFIER | 0..0.5 step 0.01 | 2 decimals",
        "TRANSIENT | 0..4 step 0.01 | 2 decimals",
        "STEREO MIS | 0..0.05 step 0.001 | 2 decimals",
        "PRE LOWCUT | 0..500 step 1 | whole",
        "POST LOWCUT | 0..500 step 1 | whole",
        "SAT PUSH | 0..8 step 0.01 | 2 decimals",
    };

    const auto& rows = tuningRows();
    // 7 single rows, 30 mode rows (three for each of 10 modes) and the release knob.
    ASSERT_EQ (rows.size(), 7u + 30u + 1u);

    for (int i = 0; i < singleRows.size(); ++i)
        EXPECT_EQ (describe (rows[(size_t) i]), singleRows[i]);

    // Mode names by index 0 to 9; each mode has a TRIM row, an EQ row and a row with the bare name
    // for its offset.
    const juce::StringArray modes { "HARD", "SOFT", "TUBE", "TAPE", "DIODE", "FET", "IRON", "CONSOLE", "EXCITER", "CRUSH" };

    for (int mode = 0; mode < 10; ++mode)
    {
        EXPECT_EQ (describe (*findTuningRow (TuningControl::modeTrimSlider, mode)), modes[mode] + " TRIM | -12..6 step 0.01 | dB");
        EXPECT_EQ (describe (*findTuningRow (TuningControl::modeEqSlider, mode)), modes[mode] + " EQ | 1..5 step 0.01 | x");
        EXPECT_EQ (describe (*findTuningRow (TuningControl::modeOffsetSlider, mode)), modes[mode] + " | -6..6 step 0.01 | dB");
    }

    const auto* release = findTuningRow (TuningControl::grReleaseKnob, 0);
    ASSERT_NE (release, nullptr);
    EXPECT_EQ (describe (*release), "GR REL | 0.01..3 step 0.01 | 2 decimals");
    EXPECT_FALSE (release->editsTuning());
    // The knob's starting value of 0.4 does not come from the tuning block; any DspTuning gives
    // it.
    EXPECT_EQ (release->initialValue (DspTuning()), 0.4);

    // Index 10 lies past the ten modes, so the lookup returns null.
    EXPECT_EQ (findTuningRow (TuningControl::modeEqSlider, 10), nullptr);
    EXPECT_EQ (findTuningRow (TuningControl::scalarSlider, 4)->label, "SAT PUSH");
    EXPECT_EQ (findTuningRow (TuningControl::lowCutSlider, 1)->label, "POST LOWCUT");
}

// Each row reads and writes its own field and no other; a crossed wire here would make a slider
// move one value while showing another.
TEST (TuningRows, EachRowWritesItsOwnFieldOnly)
{
    for (const auto& row : tuningRows())
    {
        if (! row.editsTuning())
            continue;

        DspTuning tuning;
        const auto before = allTuningValues (tuning);
        const auto initial = row.initialValue (tuning);
        // Taking the far end guarantees the target differs from the initial value, so exactly one
        // list entry must change.
        const auto target = initial == row.maximum ? row.minimum : row.maximum;

        row.apply (tuning, target);
        EXPECT_FLOAT_EQ (row.initialValue (tuning), (float) target) << row.label;

        const auto after = allTuningValues (tuning);
        int changed = 0;
        for (size_t i = 0; i < before.size(); ++i)
            changed += before[i] != after[i] ? 1 : 0;
        // Exactly one entry changing shows the row touched its own field and nothing else.
        EXPECT_EQ (changed, 1) << row.label;
    }

    DspTuning tuning;
    findTuningRow (TuningControl::modeEqSlider, 8)->apply (tuning, 3.0);
    findTuningRow (TuningControl::scalarSlider, 0)->apply (tuning, 0.2);
    EXPECT_EQ (tuning.getModeEqScale (8), 3.0f) << "\"EXCITER EQ\" is mode 8's equaliser scale";
    EXPECT_EQ (tuning.getExciter(), 0.2f) << "\"EXCITER\" is the exciter scalar";

    // 9 lies outside SAT PUSH's 0 to 8 range; the setter itself clamps it to 8, with no slider
    // involved.
    findTuningRow (TuningControl::scalarSlider, 4)->apply (tuning, 9.0);
    EXPECT_EQ (tuning.getSaturationPush(), 8.0f) << "the field clamps what it is given";
}

TEST (TuningRows, SwitchesAndTheirTexts)
{
    struct Case { const char* button; const char* on; const char* off; };
    const Case cases[] {
        { "memoryToggle", "MEMORY ON", "MEMORY OFF" }, { "slewToggle", "SLEW ON", "SLEW OFF" },
        { "driveToggle", "DRIVE ON", "DRIVE OFF" }, { "staticBiasToggle", "STATIC BIAS ON", "STATIC BIAS OFF" },
        { "dynamicBiasToggle", "DYN BIAS ON", "DYN BIAS OFF" }, { "transientToggle", "TRANSIENT ON", "TRANSIENT OFF" },
    };

    const auto& switches = tuningSwitches();
    ASSERT_EQ (switches.size(), std::size (cases));

    std::set<int> flipped;

    for (size_t i = 0; i < switches.size(); ++i)
    {
        const auto& s = switches[i];
        EXPECT_STREQ (s.buttonName, cases[i].button);
        EXPECT_EQ (s.text (true), cases[i].on);
        EXPECT_EQ (s.text (false), cases[i].off);

        DspTuning tuning;
        // Every switch reads true on a fresh block, so writing false is a change in each case.
        EXPECT_TRUE (s.read (tuning)) << s.buttonName;
        s.write (tuning, false);
        EXPECT_FALSE (s.read (tuning)) << s.buttonName;

        // The order here must match tuningSwitches so that index i lines up with field i.
        const bool states[] { tuning.isMemoryOn(), tuning.isSlewOn(), tuning.isDriveOn(),
                              tuning.isStaticBiasOn(), tuning.isDynamicBiasOn(), tuning.isTransientOn() };
        for (int k = 0; k < 6; ++k)
            if (! states[k])
                flipped.insert (k * 10 + (int) i);
    }

    // Only the diagonal codes may appear; 12, for example, would mean switch 2 cleared field 1.
    EXPECT_EQ (flipped, (std::set<int> { 0, 11, 22, 33, 44, 55 })) << "switch i flips field i and nothing else";
}

TEST (TuningRows, PagesShowOnlyTheirOwnRows)
{
    struct Case { int page; const char* buttonText; int rows; const char* firstLabel; };
    // Page 7 lies beyond the four pages and still gives the METER text and rows.
    const Case cases[] {
        { 0, "PAGE: DSP >",   6,  "EXCITER" },
        { 1, "PAGE: DRIVE >", 21, "SAT PUSH" },
        { 2, "PAGE: COMP >",  10, "HARD" },
        { 3, "PAGE: METER >", 1,  "GR REL" },
        { 7, "PAGE: METER >", 1,  "GR REL" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (tuningPageButtonText (c.page), c.buttonText);

        int rows = 0;
        juce::String first;
        for (const auto& row : tuningRows())
            if (isShownOnTuningPage (row.page, c.page))
            {
                // rows++ == 0 is true only for the first matching row, so only that row's label is
                // kept.
                if (rows++ == 0)
                    first = row.label;
            }

        EXPECT_EQ (rows, c.rows) << c.buttonText;
        EXPECT_EQ (first, c.firstLabel) << c.buttonText;
    }

    int page = 0;
    juce::StringArray cycle;
    // The page advances after each add, so five entries show the four pages and the wrap back to
    // DSP.
    for (int click = 0; click < 5; ++click, page = nextTuningPageIndex (page))
        cycle.add (tuningPageButtonText (page));
    EXPECT_EQ (cycle, juce::StringArray ({ "PAGE: DSP >", "PAGE: DRIVE >", "PAGE: COMP >", "PAGE: METER >", "PAGE: DSP >" }));
}

TEST (TuningRows, ValueTexts)
{
    struct Case { TuningTextFormat format; double value; const char* text; };
    // 4.999 as a whole number rounds up to 5, and -1e-15 in dB must show as 0.00 dB without a
    // minus sign.
    const Case cases[] {
        { TuningTextFormat::twoDecimals, 0.45,    "0.45" },
        { TuningTextFormat::twoDecimals, 0.032,   "0.03" },
        { TuningTextFormat::twoDecimals, 8.0,     "8.00" },
        { TuningTextFormat::wholeNumber, 4.999,   "5" },
        { TuningTextFormat::wholeNumber, 120.0,   "120" },
        { TuningTextFormat::decibels,    -4.7,    "-4.70 dB" },
        { TuningTextFormat::decibels,    -1e-15,  "0.00 dB" },    // snapping leaves such values
        { TuningTextFormat::decibels,    6.0,     "6.00 dB" },
        { TuningTextFormat::times,       2.0,     "2.00x" },
        { TuningTextFormat::times,       4.556,   "4.56x" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatTuningValue (c.format, c.value), c.text) << c.value;
}

TEST (TuningRows, TypedTextDropsTheUnitAndRefusedTextKeepsTheValue)
{
    constexpr double current = 1.23;

    struct Case { TuningTextFormat format; const char* typed; double expected; };
    // A comma works as the decimal point, spaces around the number are allowed, and the row's own
    // unit may follow in either case with or without a space. Empty text, letters, two points,
    // another row's unit, a bare unit or a number too large for a double all return current
    // unchanged.
    const Case cases[] {
        { TuningTextFormat::twoDecimals, "0,25",     0.25 },
        { TuningTextFormat::twoDecimals, " 9 ",      9.0 },
        { TuningTextFormat::twoDecimals, "-0.5",     -0.5 },
        { TuningTextFormat::wholeNumber, "120",      120.0 },
        { TuningTextFormat::decibels,    "-4,5 dB",  -4.5 },
        { TuningTextFormat::decibels,    "-4.5dB",   -4.5 },
        { TuningTextFormat::decibels,    "3",        3.0 },
        { TuningTextFormat::times,       "2.5x",     2.5 },
        { TuningTextFormat::times,       "2,5 X",    2.5 },
        { TuningTextFormat::twoDecimals, "",         current },
        { TuningTextFormat::twoDecimals, "abc",      current },
        { TuningTextFormat::twoDecimals, "1.2.3",    current },
        { TuningTextFormat::twoDecimals, "0.25 dB",  current },   // another row's unit
        { TuningTextFormat::times,       "3 dB",     current },
        { TuningTextFormat::decibels,    "dB",       current },
        { TuningTextFormat::twoDecimals, "1e400",    current },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (tuningValueFromText (c.format, c.typed, current), c.expected) << c.typed;

    const auto& satPush = *findTuningRow (TuningControl::scalarSlider, 4);
    // Parsing applies no range, so "9" comes back as 9; jlimit with the row's range then brings it
    // to 8.
    EXPECT_EQ (juce::jlimit (satPush.minimum, satPush.maximum, tuningValueFromText (satPush.format, "9", 2.5)), 8.0)
        << "\"9\" in SAT PUSH ends at the top of its range";
}

// The page rule and the layout table together: on each page the labels stand clear of each
// other and of every control, and only the third column runs past the 728-pixel panel.
TEST (TuningRows, EachPageLaysOutFromTheWindowLayoutTable)
{
    using trovanello::layout::Box;
    const auto& layout = trovanello::layout::tuningPanelChildren;
    const auto panel = trovanello::layout::window.tuningPanel;
    // The first EQ label's x marks where the third column begins.
    const int thirdColumnX = layout.modeEqLabels[0].x;

    EXPECT_EQ (tuningRowBounds (*findTuningRow (TuningControl::grReleaseKnob, 0), layout).control, layout.grReleaseKnob);

    for (int page = 0; page < numTuningPages; ++page)
    {
        // The page button is present on every page, so the control list starts with it.
        std::vector<Box> labels, controls { layout.tuningPageButton };

        for (const auto& row : tuningRows())
            if (isShownOnTuningPage (row.page, page))
            {
                const auto bounds = tuningRowBounds (row, layout);
                labels.push_back (bounds.label);
                controls.push_back (bounds.control);
            }

        for (const auto& s : tuningSwitches())
            if (isShownOnTuningPage (TuningPage::dsp, page))
                controls.push_back (s.boundsIn (layout));

        // Each label must clear every other label and every control, its own row's control
        // included.
        for (size_t i = 0; i < labels.size(); ++i)
        {
            for (size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE (labels[i].intersects (labels[j])) << tuningPageButtonText (page) << " labels " << i << ", " << j;

            for (const auto& control : controls)
                EXPECT_FALSE (labels[i].intersects (control)) << tuningPageButtonText (page) << " label " << i;
        }

        int cut = 0;
        for (const auto& box : controls)
        {
            EXPECT_GE (box.x, 0);
            EXPECT_GE (box.y, 0);
            EXPECT_LE (box.bottom(), panel.height) << tuningPageButtonText (page);

            // A control past the panel width must be in the third column and end at 751, 23 pixels
            // beyond the 728-pixel panel.
            if (box.right() > panel.width)
            {
                ++cut;
                EXPECT_GE (box.x, thirdColumnX) << "only the third column is cut";
                EXPECT_EQ (box.right(), 751);
            }
        }

        const int expectedCut[] { 1, 10, 4, 0 };   // STATIC BIAS; the EQ column; offsets 6 to 9
        EXPECT_EQ (cut, expectedCut[page]) << tuningPageButtonText (page);
    }
}
