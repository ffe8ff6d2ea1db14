/*
 * Pure integer helpers for the preset menu. They size the box from a row count, hang it below the
 * union of the top-row buttons, pick scroll positions within the list's scroll range, map a point
 * to a row, and split the content between an optional notice and the list. No state is shared:
 * each result depends only on its arguments and the header's constants, so callers chain them
 * freely, for example the anchor area first, then the box bounds from a content height.
 */
#include "editor/PresetMenuGeometry.h"

using namespace PresetMenuGeometry;

namespace
{
    // The furthest the view can scroll is the list's full height minus the view, never below 0.
    // With a 200-pixel view, 5 rows of 28 give 0 and 11 rows give 108.
    int maximumScrollTop (int rowCount, int viewHeight) noexcept
    {
        return juce::jmax (0, rowCount * rowHeight - viewHeight);
    }
}

int presetMenuContentHeight (int visibleRowCount) noexcept
{
    // The row count is clamped to 0..11 first, so 3 rows give 28*3+8 = 92, 40 rows give 28*11+8 =
    // 316, and a negative count gives only the insets, 8.
    return rowHeight * juce::jlimit (0, maxRowsWithoutScrolling, visibleRowCount) + 2 * inset;
}

juce::Rectangle<int> presetMenuAnchorArea (juce::Rectangle<int> previousButton, juce::Rectangle<int> displayButton,
                                           juce::Rectangle<int> nextButton) noexcept
{
    juce::Rectangle<int> area;

    for (auto bounds : { previousButton, displayButton, nextButton })
        if (! bounds.isEmpty())
            area = area.isEmpty() ? bounds : area.getUnion (bounds);

    return area;
}

juce::Rectangle<int> presetMenuBoxBounds (juce::Rectangle<int> anchorArea, int contentHeight) noexcept
{
    return { anchorArea.getX(), anchorArea.getBottom() + gapBelowButtons, anchorArea.getWidth(), contentHeight };
}

int presetMenuScrollTopForRow (int row, int rowCount, int viewHeight) noexcept
{
    // Using row - 1 keeps one row above in view, and row 0 clamps to the top. For row 5 of 20 in a
    // 200 view: 4*28 = 112, under the 360 limit, so 112.
    return juce::jmin (juce::jmax (row - 1, 0) * rowHeight, maximumScrollTop (rowCount, viewHeight));
}

int presetMenuScrollTopForHeader (int row, int rowCount, int viewHeight) noexcept
{
    // Unlike the row variant there is no context row: the header lands at the top unless the end
    // of the list is reached first.
    return juce::jmin (juce::jmax (row, 0) * rowHeight, maximumScrollTop (rowCount, viewHeight));
}

int presetMenuRowAt (juce::Point<int> position, int listWidth, int viewportY, int viewY, int rowCount) noexcept
{
    if (position.x < 0 || position.x >= listWidth)
        return -1;

    // Subtracting the viewport's top and adding the scroll gives content coordinates. For y 50,
    // viewport at 20 and a scroll of 56, content is 86, which is row 3.
    const auto contentY = position.y - viewportY + viewY;

    // Needed because integer division rounds toward zero, so -10 / 28 would otherwise give row 0.
    if (contentY < 0)
        return -1;

    const auto row = contentY / rowHeight;
    return row < rowCount ? row : -1;
}

int presetMenuInnerWidth (int contentWidth) noexcept
{
    return juce::jmax (contentWidth - 2 * inset, 0);
}

PresetMenuContentLayout layoutPresetMenuContent (int contentWidth, int contentHeight,
                                                 bool showNotice, int noticeTextHeight) noexcept
{
    const auto innerWidth = presetMenuInnerWidth (contentWidth);
    const auto innerHeight = juce::jmax (contentHeight - 2 * inset, 0);

    PresetMenuContentLayout layout;

    if (! showNotice)
    {
        layout.list = { inset, inset, innerWidth, innerHeight };
        return layout;
    }

    // The notice is capped at half the inner height: a 300 content (292 inner) with 200 of text
    // gives a 146 notice and a 146 list.
    const auto noticeHeight = juce::jlimit (0, innerHeight / 2, noticeTextHeight);
    layout.showsNotice = true;
    layout.notice = { inset, inset, innerWidth, noticeHeight };
    layout.list = { inset, inset + noticeHeight, innerWidth, innerHeight - noticeHeight };
    return layout;
}
