/*
 * Builds the tuning panel and routes its widgets straight into DspTuning or GainReductionRelease.
 * The panel holds rows of labelled sliders described by tuningRows(), a release knob for the
 * gain-reduction meter, a page button, and six switches described by tuningSwitches(). setUp
 * creates each row and switch, adds the children in a fixed order and shows the current page.
 * updateTuningPage then hides every row and switch that is not on that page. sliderFor and
 * labelFor map a row's control kind and index to its widget, so layout, paging and teardown can
 * all walk tuningRows(). Every callback returns early once the window is closing, and
 * releaseCallbacks clears them.
 */
#include "editor/panels/TuningPanel.h"

#include "ui/EmbeddedFonts.h"

namespace
{
    const juce::Colour accentRed { 0xFF8E232F };

    juce::String twoDecimals (double value)
    {
        return formatTuningValue (TuningTextFormat::twoDecimals, value);
    }

    // Visits rows in tuningRows() order, keeping only those of the given control kind.
    template <typename Visit>
    void forEachRowOf (TuningControl control, Visit&& visit)
    {
        for (const auto& row : tuningRows())
            if (row.control == control)
                visit (row);
    }
}

TuningPanelWidgets::TuningPanelWidgets()
    : tuningPageButton ("tuningPage", makeMontserratMediumFontNoFallback (13.0f)),
      memoryToggle ("memoryToggle", makeMontserratMediumFontNoFallback (15.0f)),
      slewToggle ("slewToggle", makeMontserratMediumFontNoFallback (15.0f)),
      driveToggle ("driveToggle", makeMontserratMediumFontNoFallback (13.0f)),
      staticBiasToggle ("staticBiasToggle", makeMontserratMediumFontNoFallback (13.0f)),
      dynamicBiasToggle ("dynamicBiasToggle", makeMontserratMediumFontNoFallback (13.0f)),
      transientToggle ("transientToggle", makeMontserratMediumFontNoFallback (13.0f))
{
}

TuningPanel::TuningPanel (WindowOperations& w, DspTuning& t, GainReductionRelease& release)
    : window (w), tuning (t), meterRelease (release)
{
}

std::array<BarButton*, 6> TuningPanelWidgets::switchButtons() noexcept
{
    return { &memoryToggle, &slewToggle, &driveToggle, &staticBiasToggle, &dynamicBiasToggle, &transientToggle };
}

juce::Slider& TuningPanelWidgets::sliderFor (const TuningRow& row)
{
    // at() throws for an index past the end of its array; the release knob's row falls through to
    // grReleaseKnob.
    const auto i = (size_t) row.index;

    switch (row.control)
    {
        case TuningControl::scalarSlider:     return tuningScalarSliders.at (i);
        case TuningControl::lowCutSlider:     return lowCutSliders.at (i);
        case TuningControl::modeTrimSlider:   return modeTrimSliders.at (i);
        case TuningControl::modeEqSlider:     return modeEqSliders.at (i);
        case TuningControl::modeOffsetSlider: return modeOffsetSliders.at (i);
        case TuningControl::grReleaseKnob:    break;
    }

    return grReleaseKnob;
}

juce::Label& TuningPanelWidgets::labelFor (const TuningRow& row)
{
    const auto i = (size_t) row.index;

    switch (row.control)
    {
        case TuningControl::scalarSlider:     return tuningScalarLabels.at (i);
        case TuningControl::lowCutSlider:     return lowCutLabels.at (i);
        case TuningControl::modeTrimSlider:   return modeTrimLabels.at (i);
        case TuningControl::modeEqSlider:     return modeEqLabels.at (i);
        case TuningControl::modeOffsetSlider: return modeOffsetLabels.at (i);
        case TuningControl::grReleaseKnob:    break;
    }

    // The release knob's label is the last scalar label, the one setUp centres over the knob.
    return tuningScalarLabels.back();
}

//==============================================================================
void TuningPanel::setupTuningSlider (juce::Slider& slider, double minimum, double maximum, double interval, double initial)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 54, 18);
    slider.setRange (minimum, maximum, interval);
    slider.setValue (initial, juce::dontSendNotification);

    // Back to the value the window opened with, not to the block's default: a tuning session
    // compares against where it started.
    slider.setDoubleClickReturnValue (true, initial);

    slider.setColour (juce::Slider::trackColourId, accentRed.withAlpha ((juce::uint8) 199));
    slider.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 64));
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 89));

    // Two decimals by default; setUpRow replaces this formatter for rows with another format.
    slider.textFromValueFunction = twoDecimals;
}

void TuningPanel::setupTuningLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setFont (makeMontserratMediumFontNoFallback (11.0f));
    label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 224));
    label.setInterceptsMouseClicks (false, false);
}

void TuningPanel::setupTuningToggle (BarButton& button)
{
    button.setClickingTogglesState (true);
    button.accentStyle = true;
    button.forceLightText = true;
    button.setCornerRadius (9.0f);   // also drops the cached shape
    button.repaint();
}

//==============================================================================
void TuningPanel::setUpRow (const TuningRow& row)
{
    auto& slider = sliderFor (row);
    const auto format = row.format;

    // The initial value is read from the current tuning, and it also becomes the double-click
    // return value.
    setupTuningSlider (slider, row.minimum, row.maximum, row.interval, row.initialValue (tuning));

    if (format != TuningTextFormat::twoDecimals)
        slider.textFromValueFunction = [format] (double v) { return formatTuningValue (format, v); };

    // The framework's reader stops at a decimal comma and gives 0; typed numbers are read here
    // as everywhere else in the window, and text that is no number keeps the value.
    slider.valueFromTextFunction = [format, &slider] (const juce::String& text)
    {
        return tuningValueFromText (format, text, slider.getValue());
    };

    // Each change is written into the tuning through the row's apply; the row and slider are
    // captured by reference.
    slider.onValueChange = [this, &row, &slider]
    {
        if (window.isClosing())
            return;

        row.apply (tuning, slider.getValue());
    };

    // The text box was filled before the formatter was set.
    slider.updateText();
}

void TuningPanel::setUpGrReleaseKnob()
{
    tuningPanel.addAndMakeVisible (grReleaseKnob);
    grReleaseKnob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    grReleaseKnob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    grReleaseKnob.setWantsKeyboardFocus (false);
    grReleaseKnob.getProperties().set ("knob_type", "white");
    grReleaseKnob.valueFontHeight = 18.0f;

    // The lookup is dereferenced unchecked, so the table must hold a release knob row at index 0.
    const auto& row = *findTuningRow (TuningControl::grReleaseKnob, 0);
    grReleaseKnob.setRange (row.minimum, row.maximum, row.interval);
    // A double-click opens the value entry, so only the Alt-click returns.
    grReleaseKnob.setDoubleClickReturnValue (true, grReleaseInitialStep, juce::ModifierKeys::altModifier);
    grReleaseKnob.setValue (grReleaseInitialStep, juce::dontSendNotification);
    grReleaseKnob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xFFE8E4D6));
    // The sweep runs from 1.25π to 2.75π, which is 1.5π or 270 degrees, starting at the lower
    // left, and the knob stops at both ends.
    grReleaseKnob.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    grReleaseKnob.valueFormatter = twoDecimals;

    // Sends the initial step to the meter, so it matches the knob before any change.
    meterRelease.setGainReductionRelease ((float) grReleaseInitialStep);
}

void TuningPanel::setUpPageButton()
{
    tuningPageButton.setText (tuningPageButtonText (0));
    tuningPageButton.setClickingTogglesState (false);
    // Clicks do not toggle the page button, and it is held on, so it keeps its active look.
    tuningPageButton.setToggleState (true, juce::dontSendNotification);
    tuningPageButton.accentStyle = true;
    tuningPageButton.forceLightText = true;
    tuningPageButton.setCornerRadius (9.0f);

    tuningPageButton.onClick = [this]
    {
        if (window.isClosing())
            return;

        // Moves to the next page index and refreshes which rows are shown.
        tuningPage = nextTuningPageIndex (tuningPage);
        updateTuningPage();
    };
}

void TuningPanel::setUpSwitch (size_t switchIndex)
{
    const auto& entry = tuningSwitches().at (switchIndex);
    auto& button = *switchButtons().at (switchIndex);

    setupTuningToggle (button);
    // The entry's radius replaces the 9 set by setupTuningToggle.
    button.setCornerRadius (entry.cornerRadius);

    const bool on = entry.read (tuning);
    button.setToggleState (on, juce::dontSendNotification);
    button.setText (entry.text (on));

    button.onClick = [this, &entry, &button]
    {
        if (window.isClosing())
            return;

        // The click has already flipped the toggle, so its state is the value to write.
        const bool nowOn = button.getToggleState();
        entry.write (tuning, nowOn);
        button.setText (entry.text (nowOn));
    };
}

void TuningPanel::setUp()
{
    window.component().addAndMakeVisible (tuningPanel);
    tuningPanel.setOpaque (false);
    tuningPanel.setVisible (false);

    forEachRowOf (TuningControl::scalarSlider, [this] (const TuningRow& row) { setupTuningLabel (labelFor (row), row.label); });
    // The last scalar label is reused for the release knob, so its text comes from the knob's row.
    setupTuningLabel (tuningScalarLabels.back(), findTuningRow (TuningControl::grReleaseKnob, 0)->label);
    // The release label stands centred over its knob.
    tuningScalarLabels.back().setJustificationType (juce::Justification::centred);

    forEachRowOf (TuningControl::scalarSlider, [this] (const TuningRow& row) { setUpRow (row); });

    setUpGrReleaseKnob();
    grReleaseKnob.onValueChange = [this]
    {
        if (window.isClosing())
            return;

        // Clamped to 0.01–3.0 before it reaches the meter; for example, 3.4 would be sent as 3.0.
        meterRelease.setGainReductionRelease ((float) juce::jlimit (0.01, 3.0, grReleaseKnob.getValue()));
    };

    setUpPageButton();

    // Each clip mode needs an offset, a trim and an EQ row, because each lookup is dereferenced
    // unchecked.
    for (int mode = 0; mode < trovanello::layout::clipModeCount; ++mode)
        for (auto control : { TuningControl::modeOffsetSlider, TuningControl::modeTrimSlider, TuningControl::modeEqSlider })
        {
            const auto& row = *findTuningRow (control, mode);
            setupTuningLabel (labelFor (row), row.label);
            setUpRow (row);
        }

    setUpSwitch (0);   // MEMORY
    setUpSwitch (1);   // SLEW

    forEachRowOf (TuningControl::lowCutSlider, [this] (const TuningRow& row)
    {
        setupTuningLabel (labelFor (row), row.label);
        setUpRow (row);
    });

    // Switches 0 and 1 were set up above, so this continues from 2 to the end of tuningSwitches().
    for (size_t i = 2; i < tuningSwitches().size(); ++i)   // DRIVE, STATIC BIAS, DYN BIAS, TRANSIENT
        setUpSwitch (i);

    // Children are added in one place, after setup, so their stacking order follows this sequence
    // rather than the setup order.
    addChildrenInOrder();
    updateTuningPage();
}

void TuningPanel::addChildrenInOrder()
{
    // In each pair, the label is added before its slider.
    for (size_t k = 0; k < tuningScalarSliders.size(); ++k)
    {
        tuningPanel.addAndMakeVisible (tuningScalarLabels[k]);
        tuningPanel.addAndMakeVisible (tuningScalarSliders[k]);
    }

    // The release label comes after all scalar pairs; grReleaseKnob itself was added in
    // setUpGrReleaseKnob.
    tuningPanel.addAndMakeVisible (tuningScalarLabels.back());
    tuningPanel.addAndMakeVisible (tuningPageButton);
    tuningPanel.addAndMakeVisible (memoryToggle);
    tuningPanel.addAndMakeVisible (slewToggle);

    for (size_t i = 0; i < modeOffsetSliders.size(); ++i)
        for (auto* c : std::initializer_list<juce::Component*> { &modeOffsetLabels[i], &modeOffsetSliders[i], &modeTrimLabels[i],
                                                                 &modeTrimSliders[i], &modeEqLabels[i], &modeEqSliders[i] })
            tuningPanel.addAndMakeVisible (c);

    for (size_t i = 0; i < lowCutSliders.size(); ++i)
    {
        tuningPanel.addAndMakeVisible (lowCutLabels[i]);
        tuningPanel.addAndMakeVisible (lowCutSliders[i]);
    }

    for (auto* toggle : { &driveToggle, &staticBiasToggle, &dynamicBiasToggle, &transientToggle })
        tuningPanel.addAndMakeVisible (toggle);
}

void TuningPanel::updateTuningPage()
{
    tuningPageButton.setText (tuningPageButtonText (tuningPage));
    // Held on after every page change, as in setUpPageButton.
    tuningPageButton.setToggleState (true, juce::dontSendNotification);

    for (const auto& row : tuningRows())
    {
        const bool shown = isShownOnTuningPage (row.page, tuningPage);
        labelFor (row).setVisible (shown);
        sliderFor (row).setVisible (shown);
    }

    // All six switches appear only on the DSP page.
    const bool switchesShown = isShownOnTuningPage (TuningPage::dsp, tuningPage);
    for (auto* button : switchButtons())
        button->setVisible (switchesShown);

    tuningPageButton.setVisible (true);
    // Raised above every other child, so no row can cover it.
    tuningPageButton.toFront (false);
}

void TuningPanel::toggleTuningPanel()
{
    // updateTuningPage runs on both open and close, so a reopened panel shows the current page.
    const bool open = ! isOpen();
    tuningPanel.setVisible (open);
    updateTuningPage();

    if (open)
        tuningPanel.toFront (false);

    window.updateLayoutAndVisibility();
}

void TuningPanel::layOut (const trovanello::layout::EditorLayout& layout)
{
    tuningPanel.setBounds (layout.tuningPanel.toRectangle());

    // The children's layout is computed from the panel's width alone.
    const auto children = trovanello::layout::tuningPanelLayout (layout.tuningPanel.width);
    tuningPageButton.setBounds (children.tuningPageButton.toRectangle());

    for (const auto& row : tuningRows())
    {
        // Bounds are set for every row, including hidden ones, so switching pages needs no new
        // layout.
        const auto bounds = tuningRowBounds (row, children);
        labelFor (row).setBounds (bounds.label.toRectangle());
        sliderFor (row).setBounds (bounds.control.toRectangle());
    }

    const auto& switches = tuningSwitches();
    for (size_t i = 0; i < switches.size(); ++i)
        switchButtons()[i]->setBounds (switches[i].boundsIn (children).toRectangle());
}

void TuningPanel::releaseCallbacks()
{
    // Every slider's callback, not only the scalars': none may outlive the window's teardown.
    for (const auto& row : tuningRows())
        sliderFor (row).onValueChange = nullptr;

    // The page button and switch callbacks are cleared as well, since each captures this.
    tuningPageButton.onClick = nullptr;
    for (auto* button : switchButtons())
        button->onClick = nullptr;
}
