/*
 * Pure geometry and paint decisions for the preset menu, with the constants taken from
 * PresetMenuGeometry. The box sits below the union of the three preset buttons, and its height
 * grows with the row count up to a cap, after which the list scrolls. The scroll helpers and
 * presetMenuRowAt convert between row indices and pixels. layoutPresetMenuContent splits the inner
 * area between an optional notice and the list. The per-row functions then choose the background,
 * rectangles, text and colour from the row kind, and two functions build the check-mark and folder
 * icon paths.
 */
#include "editor/presets/PresetMenuGeometry.h"

#include "editor/presets/PresetList.h"

using namespace PresetMenuGeometry;

namespace
{
    int maximumScrollTop (int rowCount, int viewHeight) noexcept
    {
        // The largest scroll offset is the full row height minus the view, floored at 0. Ten rows
        // in a view four rows tall can scroll by six rows; a view taller than all rows cannot
        // scroll.
        return juce::jmax (0, rowCount * rowHeight - viewHeight);
    }
}

int presetMenuContentHeight (int visibleRowCount) noexcept
{
    // The count is clamped, so the box never grows past maxRowsWithoutScrolling rows. A negative
    // count leaves only the two insets.
    return rowHeight * juce::jlimit (0, maxRowsWithoutScrolling, visibleRowCount) + 2 * inset;
}

juce::Rectangle<int> presetMenuAnchorArea (juce::Rectangle<int> previousButton, juce::Rectangle<int> displayButton,
                                           juce::Rectangle<int> nextButton) noexcept
{
    juce::Rectangle<int> area;

    // Empty rectangles are skipped, so a hidden button does not pull the union toward the origin.
    // If all three are empty, the result is empty.
    for (auto bounds : { previousButton, displayButton, nextButton })
        if (! bounds.isEmpty())
            area = area.isEmpty() ? bounds : area.getUnion (bounds);

    return area;
}

juce::Rectangle<int> presetMenuBoxBounds (juce::Rectangle<int> anchorArea, int contentHeight) noexcept
{
    // The box keeps the anchor's x and width and starts gapBelowButtons below it.
    return { anchorArea.getX(), anchorArea.getBottom() + gapBelowButtons, anchorArea.getWidth(), contentHeight };
}

int presetMenuScrollTopForRow (int row, int rowCount, int viewHeight) noexcept
{
    // Scrolling to one row above the target keeps its neighbour visible. Row 5 puts the top at
    // four rows' height and row 0 at 0, both capped at the maximum.
    return juce::jmin (juce::jmax (row - 1, 0) * rowHeight, maximumScrollTop (rowCount, viewHeight));
}

int presetMenuScrollTopForHeader (int row, int rowCount, int viewHeight) noexcept
{
    // A header is scrolled to the very top, without the extra row used for presets.
    return juce::jmin (juce::jmax (row, 0) * rowHeight, maximumScrollTop (rowCount, viewHeight));
}

int presetMenuRowAt (juce::Point<int> position, int listWidth, int viewportY, int viewY, int rowCount) noexcept
{
    if (position.x < 0 || position.x >= listWidth)
        return -1;

    // Converts to content coordinates: with viewportY 10, viewY 40 and y 30, contentY is 60, so
    // the row is 60 / rowHeight.
    const auto contentY = position.y - viewportY + viewY;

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

    // The notice gets at most half the inner height, and the list takes what remains below it.
    const auto noticeHeight = juce::jlimit (0, innerHeight / 2, noticeTextHeight);
    layout.showsNotice = true;
    layout.notice = { inset, inset, innerWidth, noticeHeight };
    layout.list = { inset, inset + noticeHeight, innerWidth, innerHeight - noticeHeight };
    return layout;
}

//==============================================================================
PresetRowBackground presetRowBackground (int kind, bool isCurrent, bool isHovered, bool isSelected, bool canDeleteCurrent) noexcept
{
    switch (kind)
    {
        case PresetMenuEntryKind::preset:
            // The current preset stays dark even under the mouse. The save and delete rows darken
            // only when selected and selectable, and delete is selectable only with
            // canDeleteCurrent.
            if (isCurrent) return PresetRowBackground::dark;
            return isHovered ? PresetRowBackground::hover : PresetRowBackground::none;

        case PresetMenuEntryKind::savePreset:
        case PresetMenuEntryKind::deleteCurrentPreset:
        {
            const bool selectable = kind == PresetMenuEntryKind::savePreset || canDeleteCurrent;
            if (selectable && isSelected) return PresetRowBackground::dark;
            return isHovered ? PresetRowBackground::hover : PresetRowBackground::none;
        }

        default:
            return PresetRowBackground::none;
    }
}

PresetRowPaintLayout presetRowPaintLayout (int kind, bool isCurrent, int width, int height) noexcept
{
    // w20 leaves 10 pixels on each side for text, and the check mark's width is at most 16 of
    // that.
    const auto w20 = juce::jmax (width - 20, 0);
    const auto checkWidth = juce::jmin (w20, 16);

    PresetRowPaintLayout layout;
    layout.background = { 4, 2, juce::jmax (width - 8, 0), juce::jmax (height - 4, 0) };

    switch (kind)
    {
        case PresetMenuEntryKind::groupHeader:
            layout.text = { 10, 0, juce::jmax (width - 46, 0), height };
            layout.icon = { width - 30, 6, 20, juce::jmax (height - 12, 0) };
            break;

        case PresetMenuEntryKind::preset:
            if (isCurrent)
            {
                // The current row's text starts past the check area, and the icon sits at x 12
                // inside it.
                layout.text = { checkWidth + 10, 0, w20 - checkWidth, height };
                layout.icon = { 12, 6, juce::jmax (checkWidth - 4, 0), juce::jmax (height - 12, 0) };
            }
            else
            {
                layout.text = { 10, 0, w20, height };
            }
            break;

        case PresetMenuEntryKind::savePreset:
        case PresetMenuEntryKind::deleteCurrentPreset:
            layout.text = { 10, 0, w20, height };
            break;

        default:
            // Separators and unknown kinds get an empty background; their text and icon stay at
            // their defaults.
            layout.background = {};
            break;
    }

    return layout;
}

juce::String presetRowText (int kind, bool isCurrent, const juce::String& label)
{
    switch (kind)
    {
        case PresetMenuEntryKind::groupHeader:         return label;
        // Current rows get two leading spaces and other preset rows seven.
        case PresetMenuEntryKind::preset:              return (isCurrent ? "  " : "       ") + label;
        case PresetMenuEntryKind::savePreset:          return PresetMenuTexts::savePresetRow;
        case PresetMenuEntryKind::deleteCurrentPreset: return PresetMenuTexts::deleteCurrentPresetRow;
        default:                                       return {};
    }
}

juce::Colour presetRowTextColour (int kind, bool canDeleteCurrent) noexcept
{
    // The delete row is drawn in the dark colour whenever deleting the current preset is not
    // allowed.
    return kind == PresetMenuEntryKind::deleteCurrentPreset && ! canDeleteCurrent ? PresetMenuColours::dark
                                                                                 : PresetMenuColours::text;
}

juce::Line<float> presetSeparatorLine (int width, int height) noexcept
{
    // Halving in integers puts the line on a whole pixel; it stops 8 pixels short of each side.
    const auto y = (float) (height / 2);
    return { 8.0f, y, (float) (width - 8), y };
}

juce::uint8 presetFolderIconAlpha (bool groupExpanded) noexcept
{
    const auto opacity = groupExpanded ? 0.9f : 0.45f;
    // The opacity is scaled to a byte: 0.45 × 255 = 114.75, which rounds to 115.
    return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (opacity * 255.0f));
}

juce::Path makePresetCheckMarkPath (juce::Rectangle<float> area)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    juce::Path path;
    // Three points given as fractions of the area form the tick. A 16-wide area at x 0 gives x =
    // 2.4, 6.4 and 13.6.
    path.startNewSubPath (x + 0.15f * w, y + 0.55f * h);
    path.lineTo (x + 0.4f * w, y + 0.8f * h);
    path.lineTo (x + 0.85f * w, y + 0.2f * h);
    return path;
}

juce::Path makePresetFolderIconPath (juce::Rectangle<float> area)
{
    // The icon is drawn in a centred square of side s with corners rounded by r, capped at 3. For
    // s = 20, r = 3, the tab's top U is 3.6 below T and the body's top B is 6.6 below T.
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto L = area.getCentreX() - s * 0.5f, T = area.getCentreY() - s * 0.5f;
    const auto r = juce::jmin (0.18f * s, 3.0f);
    const auto B = T + 0.33f * s;   // the body's top
    const auto U = T + 0.18f * s;   // the tab's top

    juce::Path path;
    path.startNewSubPath (L + r, B);
    path.lineTo (L + 0.1f * s, B);
    path.lineTo (L + 0.2f * s, U);
    path.lineTo (L + 0.65f * s, U);
    path.lineTo (L + 0.75f * s, B);
    path.lineTo (L + s - r, B);
    path.quadraticTo (L + s, B, L + s, B + r);
    path.lineTo (L + s, T + s - r);
    path.quadraticTo (L + s, T + s, L + s - r, T + s);
    path.lineTo (L + r, T + s);
    path.quadraticTo (L, T + s, L, T + s - r);
    path.lineTo (L, B + r);
    path.quadraticTo (L, B, L + r, B);
    return path;
}
