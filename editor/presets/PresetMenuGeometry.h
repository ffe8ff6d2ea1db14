#pragma once

#include <juce_graphics/juce_graphics.h>

// The preset menu's arithmetic: row heights, the height of the box for a number of rows, where
// the box sits under the top row, how far the list scrolls and which row the mouse is over.

namespace PresetMenuGeometry
{
    constexpr int rowHeight = 28;
    constexpr int maxRowsWithoutScrolling = 11;
    constexpr int inset = 4;             // on each side of the list inside the content
    constexpr int gapBelowButtons = 6;   // between the top-row buttons and the box
    constexpr juce::uint32 reopenGuardMs = 220;
}

// Content height for that many visible rows: up to 11 rows, then the list scrolls.
int presetMenuContentHeight (int visibleRowCount) noexcept;

// The strip the menu hangs from: the union of "<", the display and ">", skipping empty bounds.
juce::Rectangle<int> presetMenuAnchorArea (juce::Rectangle<int> previousButton, juce::Rectangle<int> displayButton,
                                           juce::Rectangle<int> nextButton) noexcept;

// Bounds of the box: the anchor's width, the content height, its top-left corner just below
// the anchor.
juce::Rectangle<int> presetMenuBoxBounds (juce::Rectangle<int> anchorArea, int contentHeight) noexcept;

// View position that shows one row of context above the given row, limited to how far a list of
// rowCount rows can scroll in a view of viewHeight.
int presetMenuScrollTopForRow (int row, int rowCount, int viewHeight) noexcept;

// View position that puts a group's header on top after it was folded or unfolded.
int presetMenuScrollTopForHeader (int row, int rowCount, int viewHeight) noexcept;

// The row under a point in the list's coordinates, or -1 outside the list's width or below the
// last row.
int presetMenuRowAt (juce::Point<int> position, int listWidth, int viewportY, int viewY, int rowCount) noexcept;

// Where the factory-preset notice and the list go inside the content. The notice takes the room
// its text needs at the inner width, at most half, and the list gives it up: the content does
// not grow.
struct PresetMenuContentLayout
{
    bool showsNotice = false;
    juce::Rectangle<int> notice;
    juce::Rectangle<int> list;
};

int presetMenuInnerWidth (int contentWidth) noexcept;
PresetMenuContentLayout layoutPresetMenuContent (int contentWidth, int contentHeight,
                                                 bool showNotice, int noticeTextHeight) noexcept;

//==============================================================================
// Painting one row of the menu.

namespace PresetMenuColours
{
    const juce::Colour text { 0xFFFFFFFF };
    const juce::Colour dark { 0xFF1C1C1C };   // the current preset's background, a disabled row's text
    const juce::Colour hover { 0xD98E8E8E };  // #8E8E8E at alpha 0.85
    const juce::Colour separator { 0xFF000000 };
}

enum class PresetRowBackground
{
    none,
    dark,
    hover
};

// The current preset stays dark whatever the mouse does; action rows are dark while selected;
// any preset or action row under the mouse takes the hover colour, a disabled delete row too.
PresetRowBackground presetRowBackground (int kind, bool isCurrent, bool isHovered, bool isSelected, bool canDeleteCurrent) noexcept;

struct PresetRowPaintLayout
{
    juce::Rectangle<int> background;   // a rounded rectangle, corner radius 12
    juce::Rectangle<int> text;
    juce::Rectangle<int> icon;         // check mark or folder; empty when the row has none
};

// Rectangles of a row of that size; a separator only uses its width and height.
PresetRowPaintLayout presetRowPaintLayout (int kind, bool isCurrent, int width, int height) noexcept;

// The text a row paints: the folder in upper case, a preset's name behind two spaces (after the
// check mark) or seven (where the check mark would be), or the action's words.
juce::String presetRowText (int kind, bool isCurrent, const juce::String& label);

// White, except the delete row while deleting is not possible.
juce::Colour presetRowTextColour (int kind, bool canDeleteCurrent) noexcept;

// The separator's line across the row, at half its height in whole pixels.
juce::Line<float> presetSeparatorLine (int width, int height) noexcept;

// The folder icon is brighter while its group is open.
juce::uint8 presetFolderIconAlpha (bool groupExpanded) noexcept;

juce::Path makePresetCheckMarkPath (juce::Rectangle<float> area);
juce::Path makePresetFolderIconPath (juce::Rectangle<float> area);
