#pragma once

#include "processor/curves/DspTuning.h"
#include "ui/WindowLayout.h"

#include <juce_core/juce_core.h>

#include <vector>

// The hidden tuning panel as data: every row (label, control, range, text) with the tuning field
// it edits, the six switches, which page shows what, and how typed text becomes a value. The
// panel builds its sliders and buttons from these tables.

enum class TuningPage : int
{
    dsp = 0,
    drive = 1,
    comp = 2,
    meter = 3
};

constexpr int numTuningPages = 4;

// The page the panel's page index stands for: 0 DSP, 1 DRIVE, 2 COMP, anything else METER.
TuningPage tuningPageFromIndex (int pageIndex) noexcept;

// The page button's click: DSP, DRIVE, COMP, METER and back to DSP.
int nextTuningPageIndex (int pageIndex) noexcept;

// "PAGE: DSP >" and so on.
juce::String tuningPageButtonText (int pageIndex);

enum class TuningControl
{
    scalarSlider,     // tuningScalarSliders[index]
    lowCutSlider,     // lowCutSliders[index]
    modeTrimSlider,   // modeTrimSliders[index]
    modeEqSlider,     // modeEqSliders[index]
    modeOffsetSlider, // modeOffsetSliders[index]
    grReleaseKnob
};

enum class TuningTextFormat
{
    twoDecimals,
    wholeNumber,
    decibels,   // two decimals and " dB"
    times       // two decimals and "x"
};

juce::String formatTuningValue (TuningTextFormat format, double value);

// Typed text with the row's own unit dropped, read as the main face reads numbers (a decimal
// comma included); text that is not a number leaves currentValue.
double tuningValueFromText (TuningTextFormat format, const juce::String& text, double currentValue);

struct TuningRow
{
    TuningPage page;
    juce::String label;
    TuningControl control;
    int index; // into the control's array; the mode index for the per-mode rows
    double minimum, maximum, interval;
    TuningTextFormat format;

    // The tuning field behind the row; null for the meter's release, which is the window's own.
    float (*read) (const DspTuning&, int index);
    void (*write) (DspTuning&, int index, float value);

    bool editsTuning() const noexcept { return write != nullptr; }

    // The value the row starts with in a new window (and returns to on a double-click).
    double initialValue (const DspTuning& tuning) const;

    // Writes a slider value to the tuning block; the row's field clamps it.
    void apply (DspTuning& tuning, double sliderValue) const;

    juce::String valueText (double value) const { return formatTuningValue (format, value); }
};

// Where the meter's release knob starts in every window.
constexpr double grReleaseInitialStep = 0.4;

// Every row: the DSP scalars and low cuts, SAT PUSH, ten trim rows, ten EQ rows, ten offset rows
// and the meter's release, in that order.
const std::vector<TuningRow>& tuningRows();

// The row of a control, or null.
const TuningRow* findTuningRow (TuningControl control, int index);

struct TuningSwitch
{
    const char* buttonName; // the editor member
    trovanello::layout::Box trovanello::layout::TuningPanelLayout::* bounds; // its place in the layout table
    juce::String onText, offText;
    float cornerRadius;
    float fontHeight;
    bool (*read) (const DspTuning&);
    void (*write) (DspTuning&, bool);

    juce::String text (bool on) const { return on ? onText : offText; }
    trovanello::layout::Box boundsIn (const trovanello::layout::TuningPanelLayout& layout) const { return layout.*bounds; }
};

// MEMORY, SLEW, DRIVE, STATIC BIAS, DYN BIAS, TRANSIENT, all on the DSP page.
const std::vector<TuningSwitch>& tuningSwitches();

// Rows and switches are shown only on their own page; the page button on every page.
bool isShownOnTuningPage (TuningPage controlPage, int pageIndex) noexcept;

// Where a row's label and control sit in the tuning panel, from the window's layout table.
struct TuningRowBounds
{
    trovanello::layout::Box label, control;
};

TuningRowBounds tuningRowBounds (const TuningRow& row, const trovanello::layout::TuningPanelLayout& layout);
