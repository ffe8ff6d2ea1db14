/*
 * Checks the layout tables that the editor and the artwork tool both read. It tests the fixed
 * window's boxes against design values, how editorLayout and tuningPanelLayout answer other sizes,
 * that children stay inside their holders without overlapping, and that painted artwork regions
 * line up with the controls. Placed bundles a name, the box read from the layout and the box
 * expected, and expectPlaced reports every mismatch under its name instead of stopping at the
 * first. PrintTo sits in Box's namespace so gtest finds it by argument-dependent lookup and prints
 * failing boxes as (x, y, width, height). Boxes of the advanced, info and tuning panels' children
 * are relative to their panel, so they are checked against areas that start at 0, 0.
 */
#include "ui/WindowLayout.h"

#include <gtest/gtest.h>

#include <ostream>

namespace trovanello::layout
{
// Readable failures: "(654, 15, 50, 34)".
void PrintTo (const Box& b, std::ostream* os)
{
    *os << "(" << b.x << ", " << b.y << ", " << b.width << ", " << b.height << ")";
}
} // namespace trovanello::layout

namespace
{
using trovanello::layout::Box;
namespace layout = trovanello::layout;

// One row of a placement table. The name is streamed into the failure message, so it should say
// which control the row describes.
struct Placed
{
    const char* name;
    Box actual;
    Box expected;
};

// Uses EXPECT rather than ASSERT so one run lists every misplaced box, each labelled with its
// row's name.
void expectPlaced (std::initializer_list<Placed> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected) << c.name;
}
} // namespace

TEST (WindowLayout, EditorChildrenAtTheWindowSize)
{
    // The rules evaluated at 752 x 480 give the values the design names.
    const auto& w = layout::window;
    // Top-row x values run right to left from the bypass button at 654, whose right edge is 704,
    // 48 pixels short of 752. The three-box stretch from the previous-preset button through the
    // preset name to the next-preset button spans 172 to 516.
    expectPlaced ({
        { "previousPresetButton", w.previousPresetButton, { 172, 15, 34, 34 } },
        { "bypassButton", w.bypassButton, { 654, 15, 50, 34 } },
        { "expanderButton", w.expanderButton, { 608, 15, 34, 34 } },
        { "slotBButton", w.slotBButton, { 562, 15, 34, 34 } },
        { "slotAButton", w.slotAButton, { 528, 15, 34, 34 } },
        { "nextPresetButton", w.nextPresetButton, { 482, 15, 34, 34 } },
        { "presetDisplayButton", w.presetDisplayButton, { 206, 15, 276, 34 } },
        { "knobLabels in", w.knobLabels[layout::inLabel], { 140, 283, 72, 24 } },
        { "knobLabels out", w.knobLabels[layout::outLabel], { 540, 283, 72, 24 } },
        { "knobLabels CEILING", w.knobLabels[layout::ceilingLabel], { 368, 240, 160, 40 } },
        { "knobLabels DRIVE", w.knobLabels[layout::driveLabel], { 224, 240, 160, 40 } },
        { "knobLabels mid", w.knobLabels[layout::midLabel], { 224, 408, 96, 24 } },
        { "knobLabels side", w.knobLabels[layout::sideLabel], { 432, 408, 96, 24 } },
        { "bypassDimmer", w.bypassDimmer, { 0, 64, 752, 416 } },
        { "monoBackground", w.monoBackground, { 0, 0, 752, 480 } },
        { "advancedPanel", w.advancedPanel, { 512, 72, 224, 256 } },
        { "clipModeLabel", w.clipModeLabel, { 224, 307, 308, 40 } },
        { "tuningPanel", w.tuningPanel, { 12, 64, 728, 264 } },
    });

    // Advanced-panel children are relative to the panel, so x 48 is 48 pixels inside the panel's
    // own x of 512. The buttons step down by 40: 16, 56, 96, 136, 176.
    const auto& a = layout::advancedPanelChildren;
    expectPlaced ({
        { "oversamplingButton", a.oversamplingButton, { 48, 16, 128, 32 } },
        { "dualMonoButton", a.dualMonoButton, { 48, 56, 128, 32 } },
        { "midSideButton", a.midSideButton, { 48, 96, 128, 32 } },
        { "safeModeButton", a.safeModeButton, { 48, 136, 128, 32 } },
        { "deltaButton", a.deltaButton, { 48, 176, 128, 32 } },
        { "versionLabel", a.versionLabel, { 16, 216, 192, 24 } },
    });
}

// Labels and sliders share rows, and the slider sits one pixel higher and four taller than its
// label, e.g. a label at y 39, height 22 and a slider at y 38, height 26.
TEST (WindowLayout, TuningPanelChildrenAtTheWindowSize)
{
    const auto& t = layout::tuningPanelChildren;
    // Scalar and offset rows advance by 26 (slot 3 at 38 + 3 * 26 = 116, offset slot 5 at 38 + 5 *
    // 26 = 168), trim rows by 17 (slot 9 at 38 + 9 * 17 = 191). Offset slot 6 wraps to the third
    // column at x 511, and slot 4 reuses slot 0's box.
    expectPlaced ({
        { "tuningPageButton", t.tuningPageButton, { 18, 9, 221, 25 } },
        { "EXCITER label", t.tuningScalarLabels[0], { 18, 39, 74, 22 } },
        { "EXCITER slider", t.tuningScalarSliders[0], { 92, 38, 147, 26 } },
        { "STEREO MIS label", t.tuningScalarLabels[3], { 18, 117, 74, 22 } },
        { "STEREO MIS slider", t.tuningScalarSliders[3], { 92, 116, 147, 26 } },
        { "SAT PUSH shares the first row", t.tuningScalarSliders[4], t.tuningScalarSliders[0] },
        { "GR REL label", t.tuningScalarLabels[5], { 18, 39, 221, 22 } },
        { "grReleaseKnob", t.grReleaseKnob, { 80, 61, 96, 96 } },
        { "memoryToggle", t.memoryToggle, { 18, 143, 221, 25 } },
        { "slewToggle", t.slewToggle, { 18, 169, 221, 25 } },
        { "dynamicBiasToggle", t.dynamicBiasToggle, { 18, 195, 221, 25 } },
        { "transientToggle", t.transientToggle, { 18, 221, 221, 25 } },
        { "driveToggle", t.driveToggle, { 255, 195, 240, 25 } },
        { "staticBiasToggle", t.staticBiasToggle, { 511, 195, 240, 25 } },
        { "PRE LOWCUT label", t.lowCutLabels[0], { 255, 39, 90, 22 } },
        { "PRE LOWCUT slider", t.lowCutSliders[0], { 345, 38, 150, 26 } },
        { "POST LOWCUT label", t.lowCutLabels[1], { 255, 65, 90, 22 } },
        { "POST LOWCUT slider", t.lowCutSliders[1], { 345, 64, 150, 26 } },
        { "first offset label", t.modeOffsetLabels[0], { 255, 39, 90, 22 } },
        { "first offset slider", t.modeOffsetSliders[0], { 345, 38, 150, 26 } },
        { "last offset of the second column", t.modeOffsetSliders[5], { 345, 168, 150, 26 } },
        { "first offset label of the third column", t.modeOffsetLabels[6], { 511, 39, 90, 22 } },
        { "first offset slider of the third column", t.modeOffsetSliders[6], { 601, 38, 150, 26 } },
        { "first trim label", t.modeTrimLabels[0], { 255, 39, 90, 17 } },
        { "first trim slider", t.modeTrimSliders[0], { 345, 38, 150, 19 } },
        { "last trim slider", t.modeTrimSliders[9], { 345, 191, 150, 19 } },
        { "first EQ label", t.modeEqLabels[0], { 511, 39, 90, 17 } },
        { "first EQ slider", t.modeEqSliders[0], { 601, 38, 150, 19 } },
    });

    // The third column runs 23 pixels past the 728-pixel panel, which cuts it off.
    EXPECT_EQ (t.modeEqSliders[0].right(), 751);
    // 751 - 728 = 23, measured against the panel's own width because the slider is in panel-local
    // coordinates.
    EXPECT_EQ (t.modeEqSliders[0].right() - layout::window.tuningPanel.width, 23);
}

// At 752 x 480 the same rules give the fixed table above, so each expectation here is the default
// value with the size difference carried through.
TEST (WindowLayout, RulesFollowTheSizeTheyAreGiven)
{
    // Wider and taller: the top row stays right-aligned and the preset name takes the slack.
    const auto big = layout::editorLayout (1200, 800);
    // 48-pixel right margin, as at the default width (654 + 50 = 704 = 752 - 48).
    EXPECT_EQ (big.bypassButton.right(), 1200 - 48);
    EXPECT_EQ (big.presetDisplayButton.right(), big.nextPresetButton.x);
    // All 448 extra pixels go to the preset name: 276 + 448 = 724.
    EXPECT_EQ (big.presetDisplayButton.width, 276 + (1200 - 752));
    // The advanced panel keeps a 240-pixel offset from the right edge: 752 - 240 = 512 by default,
    // 1200 - 240 = 960 here.
    EXPECT_EQ (big.advancedPanel.x, 1200 - 240);
    // By default the panel is 728 = 752 - 24 wide; at 1200 the same margin would give 1176, but
    // the width is held at 1056.
    EXPECT_EQ (big.tuningPanel.width, 1056) << "the tuning panel stops growing";
    EXPECT_EQ (big.tuningPanel.height, 264);
    // The dimmer starts at y 64 and fills the rest of the height: 800 - 64 = 736.
    EXPECT_EQ (big.bypassDimmer.height, 800 - 64);

    // Very short: nothing gets a negative height and labels stay inside the window.
    const auto flat = layout::editorLayout (752, 40);
    // 40 - 64 would be -24; the layout clamps it to zero.
    EXPECT_EQ (flat.bypassDimmer.height, 0);
    for (const auto& label : flat.knobLabels)
        EXPECT_LE (label.bottom(), 40);

    // The widest tuning panel widens the second and third columns.
    const auto wide = layout::tuningPanelLayout (1056);
    // c = (1056 - 290) / 2 = 383, the width of each of the two right columns.
    const int c = (1056 - 290) / 2;
    EXPECT_EQ (wide.driveToggle.width, c);
    // At the default panel width the same offsets hold with c = 240: 240 + 271 = 511, 240 + 361 =
    // 601 and 240 - 90 = 150, matching the fixed table.
    EXPECT_EQ (wide.staticBiasToggle.x, c + 271);
    // Here x = 744 and width = 293, so the right edge is 1037, inside the 1056-pixel panel.
    EXPECT_EQ (wide.modeEqSliders[0], (Box { c + 361, 38, c - 90, 19 }));
    EXPECT_LE (wide.modeEqSliders[0].right(), 1056);
}

TEST (WindowLayout, ChildrenStayInsideWhatHoldsThemWithoutOverlapping)
{
    const auto& w = layout::window;
    // The window's own area, used as the holder for the top row and the three panels.
    const Box windowBox { 0, 0, layout::windowWidth, layout::windowHeight };

    // The top row, left to right: each button starts at or after the end of the one before.
    const Box topRow[] = { w.previousPresetButton, w.presetDisplayButton, w.nextPresetButton, w.slotAButton, w.slotBButton, w.expanderButton, w.bypassButton };
    // Reading the row left to right, each box must be inside the window and must not begin before
    // the previous box ends. Touching edges pass because the check is less-or-equal.
    for (size_t i = 0; i < std::size (topRow); ++i)
    {
        EXPECT_TRUE (windowBox.contains (topRow[i])) << i;
        if (i > 0)
        {
            EXPECT_LE (topRow[i - 1].right(), topRow[i].x) << i;
        }
    }
    // A and B touch; the preset name touches both of its stepping buttons.
    EXPECT_EQ (w.slotAButton.right(), w.slotBButton.x);
    EXPECT_EQ (w.previousPresetButton.right(), w.presetDisplayButton.x);
    EXPECT_EQ (w.presetDisplayButton.right(), w.nextPresetButton.x);

    // Controls on the face never overlap one another, and all are below the dimmer's top.
    const Box face[] = { w.inputKnob, w.outputKnob, w.hpfKnob, w.midKnob, w.sideKnob, w.lpfKnob, w.driveKnob, w.ceilingKnob, w.clipModeSlider, w.gainReductionMeter, w.peakMeter };
    for (size_t i = 0; i < std::size (face); ++i)
    {
        // The dimmer starts at y 64, so containment here also keeps face controls below the top
        // bar.
        EXPECT_TRUE (w.bypassDimmer.contains (face[i])) << i;
        // Each pair is checked once (j starts after i), so 11 controls give 55 comparisons.
        for (size_t j = i + 1; j < std::size (face); ++j)
            EXPECT_FALSE (face[i].intersects (face[j])) << i << " and " << j;
    }

    // The label over the clip-mode selector covers the selector's lower 12 pixels.
    EXPECT_EQ (w.clipModeSlider.bottom() - w.clipModeLabel.y, 12);

    // Panel-local area, since the advanced children are stored relative to the panel.
    const Box advancedArea { 0, 0, w.advancedPanel.width, w.advancedPanel.height };
    const auto& a = layout::advancedPanelChildren;
    for (const auto& child : { a.oversamplingButton, a.dualMonoButton, a.midSideButton, a.safeModeButton, a.deltaButton, a.versionLabel })
        EXPECT_TRUE (advancedArea.contains (child)) << ::testing::PrintToString (child);

    const Box infoArea { 0, 0, w.infoPanel.width, w.infoPanel.height };
    const auto& info = layout::infoPanelChildren;
    for (const auto& child : { info.manualButton, info.websiteButton, info.shortcutsButton })
        EXPECT_TRUE (infoArea.contains (child)) << ::testing::PrintToString (child);

    // Panels themselves are in window coordinates, so they are checked against the whole window.
    for (const auto& panel : { w.advancedPanel, w.infoPanel, w.tuningPanel })
        EXPECT_TRUE (windowBox.contains (panel)) << ::testing::PrintToString (panel);
}

TEST (WindowLayout, ArtworkIsDrawnAroundTheSameControls)
{
    const auto& art = layout::artwork;
    const auto& w = layout::window;
    EXPECT_EQ (art.background, w.monoBackground);
    // The background images are stored at double resolution: 1504 x 960 for the 752 x 480 window.
    EXPECT_EQ (layout::backgroundImageWidth, 2 * layout::windowWidth);
    EXPECT_EQ (layout::backgroundImageHeight, 2 * layout::windowHeight);

    // The top bar ends where the bypass dimmer begins.
    EXPECT_EQ (art.topBar.bottom(), w.bypassDimmer.y);

    // Each bezel holds its buttons exactly.
    EXPECT_EQ (art.topRowBezels[0], (Box { w.previousPresetButton.x, 15, w.nextPresetButton.right() - w.previousPresetButton.x, 34 }));
    // The first bezel spans 172 to 516 (width 344) across the preset group; this one spans 528 to
    // 596 (width 68) across A and B.
    EXPECT_EQ (art.topRowBezels[1], (Box { w.slotAButton.x, 15, w.slotBButton.right() - w.slotAButton.x, 34 }));
    EXPECT_EQ (art.topRowBezels[2], w.expanderButton);
    EXPECT_EQ (art.topRowBezels[3], w.bypassButton);

    // The printed filter names sit where "mid" and "side" sit, under their own knobs.
    EXPECT_EQ (art.hpfPrintedLabel.y, w.knobLabels[layout::midLabel].y);
    // Compares horizontal centres only, with integer halving on both sides, so an odd width rounds
    // the same way on each.
    EXPECT_EQ (art.hpfPrintedLabel.x + art.hpfPrintedLabel.width / 2, w.hpfKnob.x + w.hpfKnob.width / 2);
    EXPECT_EQ (art.lpfPrintedLabel.x + art.lpfPrintedLabel.width / 2, w.lpfKnob.x + w.lpfKnob.width / 2);

    // Everything on the face lies on the faceplate.
    for (const auto& control : { w.inputKnob, w.outputKnob, w.hpfKnob, w.midKnob, w.sideKnob, w.lpfKnob, w.driveKnob, w.ceilingKnob, w.clipModeSlider })
        EXPECT_TRUE (art.faceplate.contains (control)) << ::testing::PrintToString (control);
}
