#pragma once

#include "editor/panels/TuningRows.h"
#include "editor/WindowDoors.h"
#include "ui/BarButton.h"
#include "ui/InteractiveSlider.h"
#include "ui/PanelPainting.h"
#include "ui/WindowLayout.h"

#include <array>

// The tuning panel's widgets, in the window's construction order.
struct TuningPanelWidgets
{
    TuningPanelWidgets();

    // The slider and label of a row (the knob and "GR REL" for the meter's release).
    juce::Slider& sliderFor (const TuningRow& row);
    juce::Label& labelFor (const TuningRow& row);

    // The switch buttons in the order of tuningSwitches().
    std::array<BarButton*, 6> switchButtons() noexcept;

    AdvancedPanel tuningPanel;
    BarButton tuningPageButton;
    std::array<juce::Slider, 5> tuningScalarSliders;
    std::array<juce::Label, 6> tuningScalarLabels;
    InteractiveSlider grReleaseKnob;
    std::array<juce::Slider, 2> lowCutSliders;
    std::array<juce::Label, 2> lowCutLabels;
    std::array<juce::Slider, trovanello::layout::clipModeCount> modeOffsetSliders;
    std::array<juce::Label, trovanello::layout::clipModeCount> modeOffsetLabels;
    std::array<juce::Slider, trovanello::layout::clipModeCount> modeTrimSliders;
    std::array<juce::Label, trovanello::layout::clipModeCount> modeTrimLabels;
    std::array<juce::Slider, trovanello::layout::clipModeCount> modeEqSliders;
    std::array<juce::Label, trovanello::layout::clipModeCount> modeEqLabels;
    BarButton memoryToggle, slewToggle;
    BarButton driveToggle, staticBiasToggle, dynamicBiasToggle, transientToggle;
};

// The hidden DSP tuning panel that the G key opens: four pages (DSP, DRIVE, COMP, METER) of
// sliders and switches that edit the processor's tuning block live, and the release of the
// gain-reduction meter. The rows and switches come from the tables of TuningRows; nothing set
// here is saved.
class TuningPanel : private TuningPanelWidgets
{
public:
    TuningPanel (WindowOperations& window, DspTuning& tuning, GainReductionRelease& meterRelease);

    void setUp();
    void updateTuningPage();
    void toggleTuningPanel();
    void layOut (const trovanello::layout::EditorLayout& layout);
    void releaseCallbacks();

    // The panel, for the window's stacking order.
    juce::Component& panel() noexcept { return tuningPanel; }

    bool isOpen() const noexcept { return tuningPanel.isVisible(); }
    int page() const noexcept { return tuningPage; }

private:
    // Common set-up of every tuning slider but the release knob, of every label and of the
    // DRIVE, STATIC BIAS and DYN BIAS switches.
    void setupTuningSlider (juce::Slider& slider, double minimum, double maximum, double interval, double initial);
    void setupTuningLabel (juce::Label& label, const juce::String& text);
    void setupTuningToggle (BarButton& button);

    void setUpRow (const TuningRow& row);
    void setUpGrReleaseKnob();
    void setUpPageButton();
    void setUpSwitch (size_t switchIndex);
    void addChildrenInOrder();

    int tuningPage = 0;

    WindowOperations& window;
    DspTuning& tuning;
    GainReductionRelease& meterRelease;

    friend struct EditorTestSeam;
};
