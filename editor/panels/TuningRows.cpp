/*
 * Builds the tuning panel's row and switch tables once, on first use, and supplies the page
 * arithmetic and the text conversion that the panel's sliders use. Each row pairs a control slot
 * (a control kind plus an index) with a range, a text format and plain function pointers that read
 * and write one DspTuning field. The per-mode rows are generated by looping over the modes.
 * tuningRowBounds maps the same kind and index to the matching label and control boxes of the
 * layout table, so rows, widgets and layout agree only through that slot.
 */
#include "editor/panels/TuningRows.h"

#include "editor/ValueTexts.h"
#include "ui/InteractiveSlider.h"

#include <cmath>

TuningPage tuningPageFromIndex (int pageIndex) noexcept
{
    switch (pageIndex)
    {
        case 0:  return TuningPage::dsp;
        case 1:  return TuningPage::drive;
        case 2:  return TuningPage::comp;
        default: return TuningPage::meter;
    }
}

int nextTuningPageIndex (int pageIndex) noexcept
{
    // The outer add-and-modulo keeps the result in 0 to 3 even for a negative index, since C++ %
    // keeps the dividend's sign: from 3 it gives (4 % 4 + 4) % 4 = 0, and from -3 it gives (-2 % 4
    // + 4) % 4 = 2.
    return ((pageIndex + 1) % numTuningPages + numTuningPages) % numTuningPages;
}

juce::String tuningPageButtonText (int pageIndex)
{
    // Going through tuningPageFromIndex means an out-of-range index reads METER, the same page
    // isShownOnTuningPage shows for it.
    switch (tuningPageFromIndex (pageIndex))
    {
        case TuningPage::dsp:   return "PAGE: DSP >";
        case TuningPage::drive: return "PAGE: DRIVE >";
        case TuningPage::comp:  return "PAGE: COMP >";
        case TuningPage::meter: break;
    }

    // The METER arm breaks out instead of returning, so this is also the text for any enum value
    // no case names.
    return "PAGE: METER >";
}

bool isShownOnTuningPage (TuningPage controlPage, int pageIndex) noexcept
{
    // Because the comparison goes through tuningPageFromIndex, any index from 3 up or below 0
    // shows the METER rows.
    return controlPage == tuningPageFromIndex (pageIndex);
}

//==============================================================================
juce::String formatTuningValue (TuningTextFormat format, double value)
{
    // Whole numbers are rounded to the nearest integer and carry no unit, so a low-cut slider at
    // 119.6 reads "120".
    if (format == TuningTextFormat::wholeNumber)
        return juce::String (juce::roundToInt (value));

    // A value a hair below zero would read "-0.00".
    const auto shown = std::abs (value) < 0.005 ? 0.0 : value;
    // The decimal-places argument gives exactly two places, so 0.3 reads "0.30", and 0.004,
    // already forced to zero above, reads "0.00".
    const auto text = juce::String (shown, 2);

    switch (format)
    {
        // For example, a decibel row at -3.5 reads "-3.50 dB" and an EQ row at 2 reads "2.00x".
        case TuningTextFormat::decibels: return text + " dB";
        case TuningTextFormat::times:    return text + "x";
        // Two-decimal rows keep the bare number; whole numbers returned earlier and share this arm
        // only so that every enumerator is handled.
        case TuningTextFormat::twoDecimals:
        case TuningTextFormat::wholeNumber: break;
    }

    return text;
}

double tuningValueFromText (TuningTextFormat format, const juce::String& text, double currentValue)
{
    auto number = text.trim();

    // Only the row's own unit is stripped, case-insensitively, so " -3.5 dB " becomes "-3.5" for a
    // decibel row, while "2x" typed into a decibel row keeps its x when it reaches the parser.
    if (format == TuningTextFormat::decibels && number.endsWithIgnoreCase ("dB"))
        number = number.dropLastCharacters (2).trimEnd();
    else if (format == TuningTextFormat::times && number.endsWithIgnoreCase ("x"))
        number = number.dropLastCharacters (1).trimEnd();

    double parsed = 0.0;
    // When parseValueText returns false, the slider's currentValue comes back unchanged; nothing
    // here limits the parsed number to the row's range.
    return parseValueText (number, parsed) ? parsed : currentValue;
}

//==============================================================================
double TuningRow::initialValue (const DspTuning& tuning) const
{
    // GR REL is the only row built without a reader, so it starts from grReleaseInitialStep and
    // not from any tuning field.
    return read != nullptr ? (double) read (tuning, index) : grReleaseInitialStep;
}

void TuningRow::apply (DspTuning& tuning, double sliderValue) const
{
    // A row without a writer (GR REL) changes nothing in the tuning block; for the others, the
    // slider's double is narrowed to float for the field.
    if (write != nullptr)
        write (tuning, index, (float) sliderValue);
}

namespace
{
    std::vector<TuningRow> makeTuningRows()
    {
        using P = TuningPage;
        using C = TuningControl;
        using F = TuningTextFormat;

        // The fixed rows come first: each scalarSlider index picks one of the panel's five scalar
        // sliders, and lowCutSlider indices 0 and 1 pick the two low-cut sliders.
        std::vector<TuningRow> rows {
            { P::dsp, "EXCITER", C::scalarSlider, 0, 0.0, 1.0, 0.01, F::twoDecimals,
              [] (const DspTuning& t, int) { return t.getExciter(); },
              [] (DspTuning& t, int, float v) { t.setExciter (v); } },
            { P::dsp, "RECTIFIER", C::scalarSlider, 1, 0.0, 0.5, 0.01, F::twoDecimals,
              [] (const DspTuning& t, int) { return t.getRectifier(); },
              [] (DspTuning& t, int, float v) { t.setRectifier (v); } },
            { P::dsp, "TRANSIENT", C::scalarSlider, 2, 0.0, 4.0, 0.01, F::twoDecimals,
              [] (const DspTuning& t, int) { return t.getTransient(); },
              [] (DspTuning& t, int, float v) { t.setTransient (v); } },
            { P::dsp, "STEREO MIS", C::scalarSlider, 3, 0.0, 0.05, 0.001, F::twoDecimals,
              [] (const DspTuning& t, int) { return t.getStereoMismatch(); },
              [] (DspTuning& t, int, float v) { t.setStereoMismatch (v); } },
            { P::dsp, "PRE LOWCUT", C::lowCutSlider, 0, 0.0, 500.0, 1.0, F::wholeNumber,
              [] (const DspTuning& t, int) { return t.getPreCurveHighPassHz(); },
              [] (DspTuning& t, int, float v) { t.setPreCurveHighPassHz (v); } },
            { P::dsp, "POST LOWCUT", C::lowCutSlider, 1, 0.0, 500.0, 1.0, F::wholeNumber,
              [] (const DspTuning& t, int) { return t.getPostCurveHighPassHz(); },
              [] (DspTuning& t, int, float v) { t.setPostCurveHighPassHz (v); } },
            { P::drive, "SAT PUSH", C::scalarSlider, 4, 0.0, 8.0, 0.01, F::twoDecimals,
              [] (const DspTuning& t, int) { return t.getSaturationPush(); },
              [] (DspTuning& t, int, float v) { t.setSaturationPush (v); } },
        };

        // The per-mode rows are named by the clip-mode selector's own names.
        const auto modeName = [] (int mode) { return ValueTexts::getClipModeName (mode); };

        // The per-mode lambdas receive the mode back through their int argument instead of
        // capturing it, because only captureless lambdas convert to the plain function pointers
        // that TuningRow stores.
        for (int mode = 0; mode < DspTuning::kNumModes; ++mode)
            rows.push_back ({ P::drive, modeName (mode) + " TRIM", C::modeTrimSlider, mode, -12.0, 6.0, 0.01, F::decibels,
                              [] (const DspTuning& t, int i) { return t.getModeAutoGainDb (i); },
                              [] (DspTuning& t, int i, float v) { t.setModeAutoGainDb (i, v); } });

        // The rows are appended as trim, then EQ, then offset, and this is the order in which
        // tuningRows() lists them.
        for (int mode = 0; mode < DspTuning::kNumModes; ++mode)
            rows.push_back ({ P::drive, modeName (mode) + " EQ", C::modeEqSlider, mode, 1.0, 5.0, 0.01, F::times,
                              [] (const DspTuning& t, int i) { return t.getModeEqScale (i); },
                              [] (DspTuning& t, int i, float v) { t.setModeEqScale (i, v); } });

        for (int mode = 0; mode < DspTuning::kNumModes; ++mode)
            rows.push_back ({ P::comp, modeName (mode), C::modeOffsetSlider, mode, -6.0, 6.0, 0.01, F::decibels,
                              [] (const DspTuning& t, int i) { return t.getModeAutoGainOffsetDb (i); },
                              [] (DspTuning& t, int i, float v) { t.setModeAutoGainOffsetDb (i, v); } });

        // GR REL has a null reader and writer, and its index is not used: tuningRowBounds gives it
        // the last scalar label and the separate release knob.
        rows.push_back ({ P::meter, "GR REL", C::grReleaseKnob, 0, 0.01, 3.0, 0.01, F::twoDecimals, nullptr, nullptr });
        return rows;
    }

    std::vector<TuningSwitch> makeTuningSwitches()
    {
        // Each switch names its layout box through a pointer to member, so boundsIn picks it from
        // whichever TuningPanelLayout is passed; MEMORY and SLEW use a larger corner radius and
        // font (12, 15) than the other four (9, 13).
        return {
            { "memoryToggle", &trovanello::layout::TuningPanelLayout::memoryToggle, "MEMORY ON", "MEMORY OFF", 12.0f, 15.0f,
              [] (const DspTuning& t) { return t.isMemoryOn(); }, [] (DspTuning& t, bool on) { t.setMemoryOn (on); } },
            { "slewToggle", &trovanello::layout::TuningPanelLayout::slewToggle, "SLEW ON", "SLEW OFF", 12.0f, 15.0f,
              [] (const DspTuning& t) { return t.isSlewOn(); }, [] (DspTuning& t, bool on) { t.setSlewOn (on); } },
            { "driveToggle", &trovanello::layout::TuningPanelLayout::driveToggle, "DRIVE ON", "DRIVE OFF", 9.0f, 13.0f,
              [] (const DspTuning& t) { return t.isDriveOn(); }, [] (DspTuning& t, bool on) { t.setDriveOn (on); } },
            { "staticBiasToggle", &trovanello::layout::TuningPanelLayout::staticBiasToggle, "STATIC BIAS ON", "STATIC BIAS OFF", 9.0f, 13.0f,
              [] (const DspTuning& t) { return t.isStaticBiasOn(); }, [] (DspTuning& t, bool on) { t.setStaticBiasOn (on); } },
            { "dynamicBiasToggle", &trovanello::layout::TuningPanelLayout::dynamicBiasToggle, "DYN BIAS ON", "DYN BIAS OFF", 9.0f, 13.0f,
              [] (const DspTuning& t) { return t.isDynamicBiasOn(); }, [] (DspTuning& t, bool on) { t.setDynamicBiasOn (on); } },
            { "transientToggle", &trovanello::layout::TuningPanelLayout::transientToggle, "TRANSIENT ON", "TRANSIENT OFF", 9.0f, 13.0f,
              [] (const DspTuning& t) { return t.isTransientOn(); }, [] (DspTuning& t, bool on) { t.setTransientOn (on); } },
        };
    }
}

const std::vector<TuningRow>& tuningRows()
{
    // The function-local static is built on the first call, and C++ makes that first
    // initialisation thread-safe; the table lives for the rest of the program, which keeps valid
    // the row pointers that findTuningRow hands out.
    static const auto rows = makeTuningRows();
    return rows;
}

const TuningRow* findTuningRow (TuningControl control, int index)
{
    // The search returns the first match, so a control kind and index must be unique across the
    // table, or any later duplicate is never found.
    for (const auto& row : tuningRows())
        if (row.control == control && row.index == index)
            return &row;

    return nullptr;
}

const std::vector<TuningSwitch>& tuningSwitches()
{
    // The switches are built once, like the rows, and their order must match the order of the
    // buttons returned by switchButtons().
    static const auto switches = makeTuningSwitches();
    return switches;
}

//==============================================================================
TuningRowBounds tuningRowBounds (const TuningRow& row, const trovanello::layout::TuningPanelLayout& layout)
{
    const auto i = (size_t) row.index;

    switch (row.control)
    {
        case TuningControl::scalarSlider:     return { layout.tuningScalarLabels.at (i), layout.tuningScalarSliders.at (i) };
        case TuningControl::lowCutSlider:     return { layout.lowCutLabels.at (i), layout.lowCutSliders.at (i) };
        case TuningControl::modeTrimSlider:   return { layout.modeTrimLabels.at (i), layout.modeTrimSliders.at (i) };
        case TuningControl::modeEqSlider:     return { layout.modeEqLabels.at (i), layout.modeEqSliders.at (i) };
        case TuningControl::modeOffsetSlider: return { layout.modeOffsetLabels.at (i), layout.modeOffsetSliders.at (i) };
        case TuningControl::grReleaseKnob:    break;
    }

    // The release knob has no label array of its own and borrows the last scalar label, which is
    // why the panel holds six scalar labels for five scalar sliders.
    return { layout.tuningScalarLabels.back(), layout.grReleaseKnob };
}
