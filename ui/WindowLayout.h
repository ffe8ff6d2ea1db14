#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>

// The window's geometry, in one place. Each rectangle is computed by its layout rule from the
// size of the window (or of the panel that holds it), and the tables below hold those rules
// evaluated for the fixed 752 x 480 window. The editor places its children from here, the
// artwork tool draws the background around the same rectangles and the tests read them:
// nowhere else is a layout number written.
namespace trovanello::layout
{
// A plain rectangle that can be computed at compile time (the framework's cannot).
struct Box
{
    int x = 0, y = 0, width = 0, height = 0;

    constexpr int right() const noexcept { return x + width; }
    constexpr int bottom() const noexcept { return y + height; }
    constexpr bool contains (const Box& other) const noexcept
    {
        return other.x >= x && other.y >= y && other.right() <= right() && other.bottom() <= bottom();
    }
    constexpr bool intersects (const Box& other) const noexcept
    {
        return other.x < right() && x < other.right() && other.y < bottom() && y < other.bottom();
    }
    constexpr bool operator== (const Box& other) const noexcept
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
    constexpr bool operator!= (const Box& other) const noexcept { return ! (*this == other); }

    juce::Rectangle<int> toRectangle() const { return { x, y, width, height }; }
    juce::Rectangle<float> toFloat() const { return toRectangle().toFloat(); }
};

constexpr int windowWidth = 752;
constexpr int windowHeight = 480;

// The background images are drawn at twice the window size and shown scaled by 0.5.
constexpr int backgroundImageScale = 2;
constexpr int backgroundImageWidth = windowWidth * backgroundImageScale;
constexpr int backgroundImageHeight = windowHeight * backgroundImageScale;

// The layout unit; several sizes are rounded multiples of it.
constexpr int unit = 16;

// juce::roundToInt of a positive multiple of the unit, usable at compile time.
constexpr int roundedUnits (double multiple) noexcept
{
    return static_cast<int> (multiple * unit + 0.5);
}

// A name label over its control: centred under it, 16 pixels wider on each side, lifted by
// `lift` and kept inside a window of height windowH.
constexpr Box nameLabelFor (const Box& control, int labelHeight, int lift, int windowH) noexcept
{
    return { control.x - unit, std::min (windowH - labelHeight, control.bottom() + 8 - lift), control.width + 2 * unit, labelHeight };
}

//==============================================================================
// Children of the editor.

// The order of `knobLabels`.
enum KnobLabel
{
    inLabel = 0,
    outLabel,
    ceilingLabel,
    driveLabel,
    midLabel,
    sideLabel,
    knobLabelCount
};

struct EditorLayout
{
    // The top row, right to left from the bypass button as the rules chain them.
    Box previousPresetButton, presetDisplayButton, nextPresetButton, slotAButton, slotBButton, expanderButton, bypassButton;
    // Over the product name printed in the free top-left of the row: opens the information panel.
    Box infoButton;

    Box inputKnob, outputKnob, hpfKnob, midKnob, sideKnob, lpfKnob, driveKnob, ceilingKnob;
    std::array<Box, knobLabelCount> knobLabels;

    Box gainReductionMeter, peakMeter;
    Box bypassDimmer, monoBackground;
    Box advancedPanel, clipModeSlider, clipModeLabel, infoPanel, tuningPanel;
};

constexpr EditorLayout editorLayout (int W, int H) noexcept
{
    EditorLayout l {};
    constexpr int rowY = 15, rowHeight = 34, square = 34;

    l.previousPresetButton = { 172, rowY, square, rowHeight };
    l.bypassButton = { W - 98, rowY, 50, rowHeight };
    l.expanderButton = { l.bypassButton.x - 46, rowY, square, rowHeight };
    l.slotBButton = { l.expanderButton.x - 46, rowY, square, rowHeight };
    l.slotAButton = { l.slotBButton.x - square, rowY, square, rowHeight };
    l.nextPresetButton = { l.slotAButton.x - 46, rowY, square, rowHeight };
    l.presetDisplayButton = { l.previousPresetButton.right(), rowY, l.nextPresetButton.x - l.previousPresetButton.right(), rowHeight };
    l.infoButton = { unit, rowY, l.previousPresetButton.x - 2 * unit, rowHeight };

    l.inputKnob = { 156, 96, 40, 199 };
    l.outputKnob = { 556, 96, 40, 199 };
    l.hpfKnob = { 144, 336, 64, 64 };
    l.midKnob = { 240, 336, 64, 64 };
    l.sideKnob = { 448, 336, 64, 64 };
    l.lpfKnob = { 544, 336, 64, 64 };
    l.driveKnob = { 240, 112, 128, 128 };
    l.ceilingKnob = { 384, 112, 128, 128 };

    // "CEILING" and "DRIVE" are taller and sit a little into their knobs; "in" and "out"
    // overlap the ends of their faders; "mid" and "side" sit just below.
    const int bigLabel = roundedUnits (2.5), smallLabel = 24;
    l.knobLabels[inLabel] = nameLabelFor (l.inputKnob, smallLabel, roundedUnits (1.25), H);
    l.knobLabels[outLabel] = nameLabelFor (l.outputKnob, smallLabel, roundedUnits (1.25), H);
    l.knobLabels[ceilingLabel] = nameLabelFor (l.ceilingKnob, bigLabel, 8, H);
    l.knobLabels[driveLabel] = nameLabelFor (l.driveKnob, bigLabel, 8, H);
    l.knobLabels[midLabel] = nameLabelFor (l.midKnob, smallLabel, 0, H);
    l.knobLabels[sideLabel] = nameLabelFor (l.sideKnob, smallLabel, 0, H);

    l.gainReductionMeter = { 56, 124, 48, 272 };
    l.peakMeter = { 648, 124, 48, 272 };

    // Everything below the top row dims while bypassed.
    l.bypassDimmer = { 0, 64, W, std::max (0, H - 64) };
    l.monoBackground = { 0, 0, W, H };

    l.advancedPanel = { W - 240, 72, 224, 256 };
    l.clipModeSlider = { 224, 280, 308, 39 };
    // Overlaps the slider's lower 12 pixels.
    l.clipModeLabel = { l.clipModeSlider.x, l.clipModeSlider.bottom() - 12, l.clipModeSlider.width, 40 };
    l.infoPanel = { 8, 72, 240, 288 };
    l.tuningPanel = { 12, 64, std::min (W - 24, 1056), std::min (H - 76, 264) };
    return l;
}

// The window as it is: 752 x 480.
constexpr EditorLayout window = editorLayout (windowWidth, windowHeight);

//==============================================================================
// Children of the panels, in panel coordinates.

struct AdvancedPanelLayout
{
    Box oversamplingButton, dualMonoButton, midSideButton, safeModeButton, deltaButton, versionLabel;
};

constexpr AdvancedPanelLayout advancedPanelLayout() noexcept
{
    AdvancedPanelLayout l {};
    constexpr int buttonX = 48, firstY = 16, step = 40, buttonWidth = 128, buttonHeight = 32;
    l.oversamplingButton = { buttonX, firstY, buttonWidth, buttonHeight };
    l.dualMonoButton = { buttonX, firstY + step, buttonWidth, buttonHeight };
    l.midSideButton = { buttonX, firstY + 2 * step, buttonWidth, buttonHeight };
    l.safeModeButton = { buttonX, firstY + 3 * step, buttonWidth, buttonHeight };
    l.deltaButton = { buttonX, firstY + 4 * step, buttonWidth, buttonHeight };
    l.versionLabel = { 16, l.deltaButton.bottom() + 8, 192, 24 };
    return l;
}

constexpr AdvancedPanelLayout advancedPanelChildren = advancedPanelLayout();

struct InfoPanelLayout
{
    Box manualButton, websiteButton, shortcutsButton;
};

constexpr InfoPanelLayout infoPanelChildren { { 56, 152, 128, 32 }, { 56, 192, 128, 32 }, { 56, 232, 128, 32 } };

constexpr int clipModeCount = 10;

// The tuning panel's pages share positions: only one page is visible at a time.
struct TuningPanelLayout
{
    Box tuningPageButton;
    std::array<Box, 6> tuningScalarLabels;   // the sixth is "GR REL", over grReleaseKnob
    std::array<Box, 5> tuningScalarSliders;
    Box grReleaseKnob;
    Box memoryToggle, slewToggle, dynamicBiasToggle, transientToggle, driveToggle, staticBiasToggle;
    std::array<Box, 2> lowCutLabels, lowCutSliders;
    std::array<Box, clipModeCount> modeOffsetLabels, modeOffsetSliders;
    std::array<Box, clipModeCount> modeTrimLabels, modeTrimSliders;
    std::array<Box, clipModeCount> modeEqLabels, modeEqSliders;
};

// P is the panel's width; a wider panel widens the second and third columns.
constexpr TuningPanelLayout tuningPanelLayout (int P) noexcept
{
    TuningPanelLayout l {};
    constexpr int x0 = 18, y0 = 39, rowStep = 26, w0 = 221;
    constexpr int toggleHeight = 25, columnLabelWidth = 90;
    const int labelWidth = roundedUnits (4.6), labelHeight = roundedUnits (1.35), sliderHeight = roundedUnits (1.65);
    const int c = std::max (240, (P - 290) / 2);
    const int x1 = x0 + w0 + unit;
    const int x2 = x1 + c + unit;

    // The trim and EQ columns hold ten rows in the height of six.
    const int compactStep = roundedUnits (1.08), compactLabelHeight = roundedUnits (1.05), compactSliderHeight = roundedUnits (1.18);

    // A slider sits one pixel higher than its label.
    struct Row
    {
        Box label, slider;
    };
    const auto row = [] (int x, int labelW, int sliderW, int y, int labelH, int sliderH) {
        return Row { { x, y, labelW, labelH }, { x + labelW, y - 1, sliderW, sliderH } };
    };

    l.tuningPageButton = { x0, 9, w0, toggleHeight };

    constexpr int scalarRows[] = { 0, 1, 2, 3, 0 };
    for (int k = 0; k < 5; ++k)
    {
        const auto r = row (x0, labelWidth, w0 - labelWidth, y0 + rowStep * scalarRows[k], labelHeight, sliderHeight);
        l.tuningScalarLabels[(size_t) k] = r.label;
        l.tuningScalarSliders[(size_t) k] = r.slider;
    }
    l.tuningScalarLabels[5] = { x0, y0, w0, labelHeight };
    l.grReleaseKnob = { x0 + 62, y0 + 22, 96, 96 };

    l.memoryToggle = { x0, y0 + rowStep * 4, w0, toggleHeight };
    l.slewToggle = { x0, y0 + rowStep * 5, w0, toggleHeight };
    l.dynamicBiasToggle = { x0, y0 + rowStep * 6, w0, toggleHeight };
    l.transientToggle = { x0, y0 + rowStep * 7, w0, toggleHeight };
    l.driveToggle = { x1, y0 + rowStep * 6, c, toggleHeight };
    l.staticBiasToggle = { x2, y0 + rowStep * 6, c, toggleHeight };

    for (int i = 0; i < 2; ++i)
    {
        const auto r = row (x1, columnLabelWidth, c - columnLabelWidth, y0 + rowStep * i, labelHeight, sliderHeight);
        l.lowCutLabels[(size_t) i] = r.label;
        l.lowCutSliders[(size_t) i] = r.slider;
    }

    for (int i = 0; i < clipModeCount; ++i)
    {
        const auto offset = i < 6 ? row (x1, columnLabelWidth, c - columnLabelWidth, y0 + rowStep * i, labelHeight, sliderHeight)
                                  : row (x2, columnLabelWidth, c - columnLabelWidth, y0 + rowStep * (i - 6), labelHeight, sliderHeight);
        l.modeOffsetLabels[(size_t) i] = offset.label;
        l.modeOffsetSliders[(size_t) i] = offset.slider;

        const auto trim = row (x1, columnLabelWidth, c - columnLabelWidth, y0 + compactStep * i, compactLabelHeight, compactSliderHeight);
        l.modeTrimLabels[(size_t) i] = trim.label;
        l.modeTrimSliders[(size_t) i] = trim.slider;

        const auto eq = row (x2, columnLabelWidth, c - columnLabelWidth, y0 + compactStep * i, compactLabelHeight, compactSliderHeight);
        l.modeEqLabels[(size_t) i] = eq.label;
        l.modeEqSliders[(size_t) i] = eq.slider;
    }
    return l;
}

constexpr TuningPanelLayout tuningPanelChildren = tuningPanelLayout (window.tuningPanel.width);

//==============================================================================
// The background artwork around the controls (window pixels; the images are drawn at twice
// this size).

struct ArtworkLayout
{
    Box background;
    Box topBar;                      // the strip above the area the bypass dimmer covers
    Box faceplate;                   // the silver plate that carries the knobs and faders
    std::array<Box, 4> topRowBezels; // preset stepping and name, A/B, panel, bypass
    Box hpfPrintedLabel, lpfPrintedLabel;
};

constexpr Box spanning (const Box& first, const Box& last) noexcept
{
    return { first.x, first.y, last.right() - first.x, std::max (first.bottom(), last.bottom()) - first.y };
}

constexpr ArtworkLayout artworkLayout (const EditorLayout& w) noexcept
{
    ArtworkLayout l {};
    l.background = w.monoBackground;
    l.topBar = { 0, 0, w.monoBackground.width, w.bypassDimmer.y };
    l.faceplate = { 124, 76, 504, 372 };
    l.topRowBezels = { spanning (w.previousPresetButton, w.nextPresetButton), spanning (w.slotAButton, w.slotBButton), w.expanderButton, w.bypassButton };
    // The filter knobs have no label component: their names are printed on the plate like the
    // labels of "mid" and "side".
    l.hpfPrintedLabel = nameLabelFor (w.hpfKnob, w.knobLabels[midLabel].height, 0, w.monoBackground.height);
    l.lpfPrintedLabel = nameLabelFor (w.lpfKnob, w.knobLabels[sideLabel].height, 0, w.monoBackground.height);
    return l;
}

constexpr ArtworkLayout artwork = artworkLayout (window);
} // namespace trovanello::layout
