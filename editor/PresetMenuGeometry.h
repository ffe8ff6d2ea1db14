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
