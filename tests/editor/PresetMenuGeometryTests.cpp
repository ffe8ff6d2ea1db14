/*
 * Checks the preset menu's geometry and painting helpers and the wrapping millisecond deadline by
 * calling them directly with fixed numbers, with no window involved. The menu tests chain the list
 * builders the way the window does, through makePresetList, buildPresetMenuGroups and
 * buildPresetMenuRows, and then measure the rows with the height, scroll and hit-test functions.
 * The layout cases trace the box from the three top-row buttons down to the inner list and the
 * optional notice. The deadline cases pin the modulo-2^32 comparison that the reopen guard and the
 * oversampling hold-off rely on. Painting cases fix each row kind's background, text, rectangles
 * and icon shapes.
 */
#include <gtest/gtest.h>

#include "editor/MillisecondDeadline.h"
#include "editor/presets/PresetList.h"
#include "editor/presets/PresetMenuGeometry.h"
#include "ui/WindowLayout.h"

namespace
{
    // Builds rows for numPresets user presets named "Preset 1" to "Preset N" under "User/", with
    // activeKey marking the current one. Because it goes through the same list, group and row
    // builders as the window, the row counts include the header and action rows.
    std::vector<PresetMenuEntry> userMenu (int numPresets, const juce::String& activeKey)
    {
        juce::StringArray keys;
        for (int i = 1; i <= numPresets; ++i)
            keys.add ("User/Preset " + juce::String (i));

        return buildPresetMenuRows (buildPresetMenuGroups (makePresetList (keys)), activeKey);
    }
}

TEST (PresetMenuGeometry, BoxHeightFollowsTheVisibleRowsUpToEleven)
{
    const auto empty = userMenu (0, {});
    // Even with no user presets there are five fixed rows, and 5 rows give 8 + 5 * 28 = 148.
    ASSERT_EQ (empty.size(), 5u);
    EXPECT_EQ (presetMenuContentHeight ((int) empty.size()), 148);

    const auto thirty = userMenu (30, "User/Preset 20");
    // Thirty presets make 34 rows, but the height stops at eleven rows: 8 + 11 * 28 = 316.
    EXPECT_EQ (presetMenuContentHeight ((int) thirty.size()), 316);

    // The height is 8 plus 28 per row, with the row count clamped to 0..11. So 1 row gives 36, 12
    // rows give 316 like 11 do, and a negative count gives 8 like zero.
    const std::pair<int, int> cases[] { { 0, 8 }, { 1, 36 }, { 10, 288 }, { 11, 316 }, { 12, 316 }, { -3, 8 } };
    for (const auto& [rows, height] : cases)
        EXPECT_EQ (presetMenuContentHeight (rows), height) << rows;
}

TEST (PresetMenuGeometry, OpeningShowsTheRowBeforeTheCurrentOneOnTop)
{
    // The visible list height is the full 316 box less 4 pixels of inner margin at the top and at
    // the bottom.
    constexpr int listHeight = 316 - 8;

    struct Case { const char* active; int top; };
    // With 28-pixel rows, the last case wants row 30 at (30 - 1) * 28 = 812. The list only scrolls
    // to 34 * 28 - 308 = 644, so the top clamps to 644.
    const Case cases[] {
        { "User/Preset 20", (20 - 1) * 28 },   // row 20 (the header is row 0), one row of context
        { "User/Preset 1",  0 },               // no row above the first to show
        { "User/Preset 30", 34 * 28 - listHeight }, // as far as the list scrolls
    };

    for (const auto& c : cases)
    {
        const auto rows = userMenu (30, c.active);
        // Index of the row marked current; -1 would mean that no row is current.
        const auto current = findCurrentPresetRow (rows);
        ASSERT_GE (current, 0) << c.active;
        EXPECT_EQ (presetMenuScrollTopForRow (current, (int) rows.size(), listHeight), c.top) << c.active;
    }

    // A header goes to the very top with no context row, so header row 3 gives 84. In the second
    // case, 5 rows * 28 = 140 fill exactly the 140-high list, so the top stays at 0.
    EXPECT_EQ (presetMenuScrollTopForHeader (3, 34, listHeight), 3 * 28);
    EXPECT_EQ (presetMenuScrollTopForHeader (3, 5, 148 - 8), 0) << "a short list does not scroll";
}

TEST (PresetMenuGeometry, BoxHangsBelowTheTopRowButtonsSkippingEmptyOnes)
{
    const juce::Rectangle<int> previous (10, 15, 30, 34), display (40, 15, 100, 34), next (140, 15, 30, 34);

    // The anchor is the union of the three rectangles with empty ones left out, so without
    // "previous" it starts at 40, and with all three empty it is empty.
    EXPECT_EQ (presetMenuAnchorArea (previous, display, next), juce::Rectangle<int> (10, 15, 160, 34));
    EXPECT_EQ (presetMenuAnchorArea ({}, display, next), juce::Rectangle<int> (40, 15, 130, 34));
    EXPECT_EQ (presetMenuAnchorArea ({}, {}, {}), juce::Rectangle<int>());
    // The box takes the anchor's x and width and sits 6 pixels below the anchor's bottom: 15 + 34
    // + 6 = 55.
    EXPECT_EQ (presetMenuBoxBounds (presetMenuAnchorArea (previous, display, next), 148),
               juce::Rectangle<int> (10, 55, 160, 148));
}

TEST (PresetMenuGeometry, InTheWindowTheMenuIs344WideAt172By55)
{
    const auto& w = trovanello::layout::window;
    const auto anchor = presetMenuAnchorArea (w.previousPresetButton.toRectangle(), w.presetDisplayButton.toRectangle(),
                                              w.nextPresetButton.toRectangle());

    // In the window layout the three top-row buttons span 344 pixels from x 172.
    EXPECT_EQ (presetMenuBoxBounds (anchor, 148), juce::Rectangle<int> (172, 55, 344, 148));
}

TEST (PresetMenuGeometry, HoverRowFromThePointer)
{
    struct Case { int x, y, viewportY, viewY, rows; int expected; };
    // The row is (y - viewportY + viewY) / 28, so y 30 scrolled by 56 gives 86 / 28 = 3. A point
    // above the first row gives -1 even though integer division of -2 by 28 would give 0. x must
    // lie in [0, width), and a row index at or past rows gives -1.
    const Case cases[] {
        { 10, 0, 0, 0, 5, 0 },
        { 10, 27, 0, 0, 5, 0 },
        { 10, 28, 0, 0, 5, 1 },
        { 10, 30, 0, 56, 5, 3 },     // scrolled by two rows
        { 10, 10, 4, 0, 5, 0 },      // the viewport's own offset
        { 10, 2, 4, 0, 5, -1 },      // above the first row
        { -1, 30, 0, 0, 5, -1 },     // left of the list
        { 100, 30, 0, 0, 5, -1 },    // at the list's width
        { 10, 5 * 28, 0, 0, 5, -1 }, // below the last row
    };

    for (const auto& c : cases)
        EXPECT_EQ (presetMenuRowAt ({ c.x, c.y }, 100, c.viewportY, c.viewY, c.rows), c.expected)
            << c.x << "," << c.y << " view " << c.viewY;
}

TEST (PresetMenuGeometry, TheNoticeTakesRoomFromTheListNotTheBox)
{
    // The inner area is the content less 4 pixels on every side: 344 by 148 becomes 336 by 140 at
    // (4, 4).
    const auto plain = layoutPresetMenuContent (344, 148, false, 40);
    EXPECT_FALSE (plain.showsNotice);
    EXPECT_EQ (plain.list, juce::Rectangle<int> (4, 4, 336, 140));

    // The notice sits on top at its requested height, and the list keeps the rest of the inner
    // height: 140 - 40 = 100, starting at y 44.
    const auto withNotice = layoutPresetMenuContent (344, 148, true, 40);
    EXPECT_TRUE (withNotice.showsNotice);
    EXPECT_EQ (withNotice.notice, juce::Rectangle<int> (4, 4, 336, 40));
    EXPECT_EQ (withNotice.list, juce::Rectangle<int> (4, 44, 336, 100));

    // A notice asking for 500 is capped at half of the inner 140, so the notice and the list get
    // 70 each.
    const auto tall = layoutPresetMenuContent (344, 148, true, 500);
    EXPECT_EQ (tall.notice.getHeight(), 70) << "at most half the inner height";
    EXPECT_EQ (tall.list, juce::Rectangle<int> (4, 74, 336, 70));

    // A 4 by 6 content is smaller than its margins, so the list collapses to zero size at (4, 4)
    // instead of taking a negative size.
    const auto tiny = layoutPresetMenuContent (4, 6, true, 40);
    EXPECT_EQ (tiny.list, juce::Rectangle<int> (4, 4, 0, 0));
    EXPECT_EQ (presetMenuInnerWidth (344), 336);
}

// The reopen guard and the oversampling hold-off on the wrapping millisecond counter.
TEST (MillisecondDeadline, PendingUntilReachedAcrossTheWrap)
{
    // The guard is 220 ms, as the checkDeadlinePending cases below show: at +219 it is pending, at
    // +220 it is not.
    constexpr juce::uint32 guardMs = PresetMenuGeometry::reopenGuardMs;

    struct Case { const char* what; juce::uint32 setAt; juce::uint32 now; bool pending; };
    // Times compare modulo 2^32. Set at 0xFFFFFFF0 with a 220 ms guard, the deadline wraps to 220
    // - 16 = 204, so 203 is still pending and 204 has been reached. A deadline almost 2^31 ms in
    // the past still reads as passed.
    const Case cases[] {
        { "just set",                      1000u,        1000u,                       true },
        { "one ms before",                 1000u,        1000u + guardMs - 1,         true },
        { "reached",                       1000u,        1000u + guardMs,             false },
        { "set just before the wrap",      0xFFFFFFF0u,  0xFFFFFFFFu,                 true },
        { "after the wrap, still pending", 0xFFFFFFF0u,  guardMs - 0x11u,             true },
        { "after the wrap, reached",       0xFFFFFFF0u,  guardMs - 0x10u,             false },
        { "long reached",                  1000u,        1000u + 0x7FFFFFFFu,         false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isDeadlinePending (c.now, deadlineAfter (c.setAt, guardMs)), c.pending) << c.what;

    // Zero means no deadline, so it is never pending.
    EXPECT_FALSE (isDeadlinePending (12345u, 0u)) << "0 is no deadline";
    // 2^32 - 220 + 220 wraps to 0, which would read as no deadline, so deadlineAfter moves it to
    // 1.
    EXPECT_EQ (deadlineAfter (0xFFFFFFFFu - guardMs + 1, guardMs), 1u) << "a deadline landing on 0 must not read as none";
}

TEST (MillisecondDeadline, APassedDeadlineIsClearedOnTheTickSoItCannotComeBack)
{
    const juce::uint32 setAt = 5000u;
    auto deadline = deadlineAfter (setAt, PresetMenuGeometry::reopenGuardMs);

    // At +100 the deadline has not passed, so the call returns false and leaves the deadline in
    // place.
    EXPECT_FALSE (clearPassedDeadline (setAt + 100u, deadline));
    EXPECT_NE (deadline, 0u);

    // Left standing, a deadline 2^31 + 1 ms old reads as in the future again.
    const auto muchLater = deadline + 0x80000001u;
    // Here deadline - now, taken as a signed 32-bit value, is 2^31 - 1, which is positive, so the
    // old deadline looks ahead of now.
    EXPECT_TRUE (isDeadlinePending (muchLater, deadline));

    // At +300 the deadline has passed, so the call returns true and zeroes it; after that even
    // muchLater finds nothing pending.
    EXPECT_TRUE (clearPassedDeadline (setAt + 300u, deadline));
    EXPECT_EQ (deadline, 0u);
    EXPECT_FALSE (isDeadlinePending (muchLater, deadline));
    EXPECT_FALSE (clearPassedDeadline (muchLater, deadline));

    // Checking clears it too, so a guard checked once after it passed never blocks again.
    deadline = deadlineAfter (setAt, PresetMenuGeometry::reopenGuardMs);
    // checkDeadlinePending answers like isDeadlinePending but zeroes the deadline when it answers
    // false.
    EXPECT_TRUE (checkDeadlinePending (setAt + 219u, deadline));
    EXPECT_FALSE (checkDeadlinePending (setAt + 220u, deadline));
    EXPECT_EQ (deadline, 0u);
}

//==============================================================================
TEST (PresetMenuRows, BackgroundOfEachKindOfRow)
{
    using K = PresetMenuEntryKind;
    using B = PresetRowBackground;

    struct Case { const char* what; int kind; bool current, hovered, selected, canDelete; B background; };
    // The current preset is always dark, hovered or not. For other presets, hover lightens the row
    // and selection alone shows nothing. Save and delete rows go dark when selected, except a
    // delete row whose canDelete is false. Headers and separators never take a background.
    const Case cases[] {
        { "current preset",             K::preset,              true,  false, false, true,  B::dark },
        { "current preset, hovered",    K::preset,              true,  true,  false, true,  B::dark },
        { "other preset, hovered",      K::preset,              false, true,  false, true,  B::hover },
        { "other preset, selected",     K::preset,              false, false, true,  true,  B::none },
        { "save, selected",             K::savePreset,          false, true,  true,  false, B::dark },
        { "save, hovered",              K::savePreset,          false, true,  false, false, B::hover },
        { "delete, selected",           K::deleteCurrentPreset, false, false, true,  true,  B::dark },
        { "disabled delete, selected",  K::deleteCurrentPreset, false, false, true,  false, B::none },
        { "disabled delete, hovered",   K::deleteCurrentPreset, false, true,  false, false, B::hover },
        { "header, hovered",            K::groupHeader,         false, true,  true,  true,  B::none },
        { "separator, hovered",         K::separator,           false, true,  true,  true,  B::none },
    };

    for (const auto& c : cases)
        EXPECT_EQ (presetRowBackground (c.kind, c.current, c.hovered, c.selected, c.canDelete), c.background) << c.what;

    // A delete row that cannot delete is written in the dark colour; an enabled delete row and the
    // other action rows take the text colour.
    EXPECT_EQ (presetRowTextColour (K::deleteCurrentPreset, false), PresetMenuColours::dark);
    EXPECT_EQ (presetRowTextColour (K::deleteCurrentPreset, true), PresetMenuColours::text);
    EXPECT_EQ (presetRowTextColour (K::savePreset, false), PresetMenuColours::text);
}

TEST (PresetMenuRows, TextsAndRectanglesOfARow)
{
    using K = PresetMenuEntryKind;
    using R = juce::Rectangle<int>;

    struct Case { int kind; bool current; int width, height; const char* text; R textArea; R icon; };
    // Presets are indented with spaces. The current one gets two spaces after its check icon,
    // which is 12 wide at x 12, and other presets get seven spaces and no icon. A header's text
    // stops 46 pixels short of the right edge to leave room for its folder icon at w - 30, sized
    // 20 by h - 12.
    const Case cases[] {
        { K::groupHeader,         false, 336, 28, "FACTORY",                 R (10, 0, 290, 28),  R (306, 6, 20, 16) },
        { K::preset,              true,  336, 28, "  Drum Bus",              R (26, 0, 300, 28),  R (12, 6, 12, 16) },
        { K::preset,              false, 336, 28, "       Drum Bus",         R (10, 0, 316, 28),  R() },
        { K::savePreset,          false, 336, 28, "Save Preset",             R (10, 0, 316, 28),  R() },
        { K::deleteCurrentPreset, false, 336, 28, "Delete Current Preset",   R (10, 0, 316, 28),  R() },
        { K::preset,              true,  30,  10, "  Drum Bus",              R (20, 0, 0, 10),    R (12, 6, 6, 0) },  // narrow
        { K::preset,              true,  12,  28, "  Drum Bus",              R (10, 0, 0, 28),    R (12, 6, 0, 16) },
    };

    for (const auto& c : cases)
    {
        // Action rows are given "Drum Bus" as well, yet their text is their own fixed label, so
        // the label argument does not reach them.
        const auto label = c.kind == K::groupHeader ? juce::String ("FACTORY") : juce::String ("Drum Bus");
        EXPECT_EQ (presetRowText (c.kind, c.current, label), c.text);

        const auto layout = presetRowPaintLayout (c.kind, c.current, c.width, c.height);
        EXPECT_EQ (layout.text, c.textArea) << c.text << " at " << c.width;
        EXPECT_EQ (layout.icon, c.icon) << c.text << " at " << c.width;
        // Every row except the separator fills its cell less 4 pixels at the left and right and 2
        // pixels at the top and bottom, clamped at zero for narrow cells.
        EXPECT_EQ (layout.background, R (4, 2, juce::jmax (c.width - 8, 0), juce::jmax (c.height - 4, 0))) << c.text;
    }

    EXPECT_TRUE (presetRowPaintLayout (K::separator, false, 336, 28).background.isEmpty());
    // The separator is drawn across at half height (27 / 2 = 13 in integers), inset 8 pixels from
    // each side.
    EXPECT_EQ (presetSeparatorLine (336, 27), juce::Line<float> (8.0f, 13.0f, 328.0f, 13.0f));
    EXPECT_EQ (presetFolderIconAlpha (true), 230);
    EXPECT_EQ (presetFolderIconAlpha (false), 115);
}

namespace
{
    // Compares each edge within 1e-4, since path bounds come from float arithmetic.
    void expectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected)
    {
        EXPECT_NEAR (actual.getX(), expected.getX(), 1e-4f);
        EXPECT_NEAR (actual.getY(), expected.getY(), 1e-4f);
        EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1e-4f);
        EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1e-4f);
    }
}

TEST (PresetMenuRows, CheckMarkAndFolderIconStayInsideTheirSquare)
{
    const juce::Rectangle<float> check (12.0f, 6.0f, 12.0f, 16.0f);
    const auto mark = makePresetCheckMarkPath (check);
    // The check mark spans 15% to 85% of the area's width and 20% to 80% of its height.
    expectNear (mark.getBounds(), { 12.0f + 0.15f * 12.0f, 6.0f + 0.2f * 16.0f, 0.7f * 12.0f, 0.6f * 16.0f });

    // A wide area: the icon is the centred square of its height.
    const juce::Rectangle<float> folderArea (306.0f, 6.0f, 20.0f, 16.0f);
    const auto folder = makePresetFolderIconPath (folderArea);
    // A 16-high area that is 20 wide holds a 16 square centred at x 306 + 2; the folder shape runs
    // from 18% of that height down to the bottom.
    expectNear (folder.getBounds(), { 308.0f, 6.0f + 0.18f * 16.0f, 16.0f, 0.82f * 16.0f });
}
