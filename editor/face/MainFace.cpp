/*
 * Builds the main face of the window, which holds the level, ceiling, drive, mid/side and filter
 * knobs, their name labels, the clip-mode selector and its label, and the two LED meters. Every
 * widget is added as a child of the window's component, and most sliders are bound to a processor
 * parameter by id through a slider attachment. The set-up calls create and attach the widgets, and
 * the lay-out calls place them from an editor layout. The teardown calls drop, in turn, the
 * selector's value callback, the attachments, and the links to value labels and any open inline
 * editors.
 */
#include "editor/face/MainFace.h"

#include "editor/ProcessorDoors.h"
#include "editor/ValueTexts.h"
#include "ui/EmbeddedFonts.h"
#include "ui/LookAndFeels.h"

namespace
{
    const juce::Colour textLight { 0xFFE8E4D6 };
    const juce::Colour accentRed { 0xFF8E232F };

    // A look shared by a group of knobs. When an optional field is empty, the knob keeps whatever
    // value that field already had.
    struct KnobFields
    {
        float valueFontHeight;
        bool useBoldFont;
        std::optional<bool> useJostFont;
        std::optional<bool> valueHighlightEnabled;
    };

    void applyFields (InteractiveSlider& knob, const KnobFields& f)
    {
        knob.valueFontHeight = f.valueFontHeight;
        knob.useBoldFont = f.useBoldFont;
        if (f.useJostFont.has_value())
            knob.useJostFont = *f.useJostFont;
        if (f.valueHighlightEnabled.has_value())
            knob.valueHighlightEnabled = *f.valueHighlightEnabled;
    }

    // Builds a text parser for one decibel range, so each knob's range is fixed where it is set
    // up: the in/out faders get -24..24 and the ceiling gets -48..0. The typed text and the knob's
    // current value are handed to ValueTexts::parseDecibels.
    std::function<double (const juce::String&, double)> decibelsBetween (double lo, double hi)
    {
        return [lo, hi] (const juce::String& text, double current) { return ValueTexts::parseDecibels (text, current, lo, hi); };
    }
}

MainFace::MainFace (WindowOperations& w, ParameterDoor& p, const MeterFeed& meters)
    : MainFaceWidgets (meters), window (w), parameters (p)
{
}

void MainFace::setUpKnobsAndLabels()
{
    using namespace trovanello::layout;

    // Faders are 13 pt bold Jost with no value highlight. The big knobs change only the font and
    // leave the highlight as it was. The small knobs set size and weight only.
    const KnobFields fader { 13.0f, true, true, false };
    const KnobFields big { 32.0f, true, true, std::nullopt };
    const KnobFields small { 14.0f, false, std::nullopt, std::nullopt };

    // Each tuple holds pointers, so the loop can write into the attachment member; the string is
    // the parameter id the knob is bound to.
    for (const auto& [knob, id, attachment] : { std::tuple { &inputKnob, "Input", &inputAttachment },
                                          std::tuple { &outputKnob, "Output", &outputAttachment } })
    {
        setupKnob (window.component(), *knob, "sliderBlue");
        applyFields (*knob, fader);
        knob->valueFormatter = ValueTexts::formatDecibels;
        knob->valueParser = decibelsBetween (-24.0, 24.0);
        *attachment = parameters.makeSliderAttachment (id, *knob);
    }

    setupKnob (window.component(), ceilingKnob, "white");
    applyFields (ceilingKnob, big);
    ceilingKnob.setColour (juce::Slider::textBoxTextColourId, accentRed);
    ceilingKnob.valueFormatter = ValueTexts::formatDecibels;
    ceilingKnob.valueParser = decibelsBetween (-48.0, 0.0);
    ceilingAttachment = parameters.makeSliderAttachment ("Ceiling", ceilingKnob);

    setupKnob (window.component(), driveKnob, "red");
    applyFields (driveKnob, big);
    driveAttachment = parameters.makeSliderAttachment ("Drive", driveKnob);
    driveKnob.valueFormatter = ValueTexts::formatPercent;
    driveKnob.valueParser = ValueTexts::parsePercent;

    for (const auto& [knob, id, attachment] : { std::tuple { &midKnob, "MidVolume", &midAttachment },
                                          std::tuple { &sideKnob, "SideVolume", &sideAttachment } })
    {
        setupKnob (window.component(), *knob, "black");
        applyFields (*knob, small);
        knob->valueFormatter = ValueTexts::formatMidSideLevel;
        *attachment = parameters.makeSliderAttachment (id, *knob);
    }

    // Each entry is matched by position with knobLabels, so this order must follow the layout's
    // label indices (in, out, CEILING, DRIVE, mid, side); reordering only one of the two puts the
    // wrong name on a label.
    struct LabelLook { const char* text; bool big; };
    const std::array<LabelLook, knobLabelCount> looks { { { "in", false }, { "out", false }, { "CEILING", true },
                                                          { "DRIVE", true }, { "mid", false }, { "side", false } } };

    for (size_t i = 0; i < knobLabels.size(); ++i)
    {
        auto& label = knobLabels[i];
        label.setText (looks[i].text, juce::dontSendNotification);
        // The big names use 32 pt Jost in the accent red, and the small ones use 18 pt Montserrat
        // in black.
        label.setFont (looks[i].big ? makeJostFontNoFallback (32.0f) : makeMontserratMediumFontNoFallback (18.0f));
        label.setColour (juce::Label::textColourId, looks[i].big ? accentRed : juce::Colours::black);
        label.setJustificationType (juce::Justification::centred);
        // Clicks go through the label to the knob beneath it.
        label.setInterceptsMouseClicks (false, false);
        window.component().addAndMakeVisible (label);
    }

    // Only the two faders use their name labels as value labels.
    // detachValueLabelsAndDismissEntries clears these links during teardown.
    inputKnob.setValueLabel (&knobLabels[inLabel]);
    outputKnob.setValueLabel (&knobLabels[outLabel]);

    // This tuple also carries each filter's own formatter, so that one loop can set up both the
    // high-pass and the low-pass knob.
    for (const auto& [knob, id, attachment, format] : { std::tuple { &hpfKnob, "OutputHPF", &hpfAttachment, &ValueTexts::formatHighPass },
                                                  std::tuple { &lpfKnob, "OutputLPF", &lpfAttachment, &ValueTexts::formatLowPass } })
    {
        setupKnob (window.component(), *knob, "black");
        applyFields (*knob, small);
        knob->valueFormatter = format;
        *attachment = parameters.makeSliderAttachment (id, *knob);
    }
}

void MainFace::setUpClipModeSelector()
{
    window.component().addAndMakeVisible (clipModeSlider);
    clipModeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    clipModeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Steps of 1 over 0..9 give ten whole modes; with no text box, the mode's name is shown only
    // by clipModeLabel.
    clipModeSlider.setRange (0.0, 9.0, 1.0);
    clipModeSlider.getProperties().set ("knob_type", "tube_mode_slider");
    clipModeSlider.setColour (juce::Slider::textBoxTextColourId, textLight);
    clipModeSlider.useBoldFont = true;
    clipModeSlider.valueFontHeight = 18.0f;
    clipModeSlider.valueHighlightEnabled = false;
    clipModeSlider.setWantsKeyboardFocus (false);
    // A double-click, or a click with Alt held, puts the selector back to mode 0.
    clipModeSlider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    clipModeSlider.valueFormatter = ValueTexts::formatClipMode;
    clipModeSlider.onValueChange = [this] { onClipModeChanged(); };
    clipModeAttachment = parameters.makeSliderAttachment ("ClipMode", clipModeSlider);

    // The label is first filled after the attachment exists, so it names the parameter's current
    // mode rather than the slider's default.
    clipModeLabel.setText (ValueTexts::getClipModeName (juce::roundToInt (clipModeSlider.getValue())), juce::dontSendNotification);
    clipModeLabel.setFont (makeJostFontNoFallback (32.0f));
    clipModeLabel.setColour (juce::Label::textColourId, accentRed);
    clipModeLabel.setJustificationType (juce::Justification::centred);
    clipModeLabel.setInterceptsMouseClicks (false, false);
    window.component().addAndMakeVisible (clipModeLabel);
}

void MainFace::showClipModeFromParameter()
{
    // When plainValue returns nothing, the label keeps its old text. The (int) cast truncates, so
    // 3.0 names mode 3.
    if (const auto mode = parameters.plainValue ("ClipMode"))
        clipModeLabel.setText (ValueTexts::getClipModeName ((int) *mode), juce::dontSendNotification);
}

void MainFace::showClipMode()
{
    showClipModeFromParameter();
    clipModeLabel.repaint();
}

void MainFace::showChannelLayout (bool stereo)
{
    // In mono, both the mid and side knobs are disabled and then hidden together with their
    // labels. Their opacity and label colour are reset on every call, whatever the layout.
    midKnob.setEnabled (stereo);
    sideKnob.setEnabled (stereo);

    for (auto* c : { static_cast<juce::Component*> (&midKnob), static_cast<juce::Component*> (&sideKnob),
                     static_cast<juce::Component*> (&midLabel()), static_cast<juce::Component*> (&sideLabel()) })
        c->setVisible (stereo);

    midKnob.setAlpha (1.0f);
    sideKnob.setAlpha (1.0f);

    midLabel().setColour (juce::Label::textColourId, juce::Colours::black);
    sideLabel().setColour (juce::Label::textColourId, juce::Colours::black);
}

void MainFace::setGainReductionRelease (float step)
{
    gainReductionMeter.setReleaseStep (step);
}

void MainFace::onClipModeChanged()
{
    const double v = clipModeSlider.getValue();
    // Rounds and clamps the value, so 4.6 gives mode 5 and 9.7 gives mode 9.
    const int n = juce::jlimit (0, 9, juce::roundToInt (v));

    // The slider is moved back onto the whole step only when it is off by more than the tolerance.
    // It is moved without a notification, so this handler does not run again.
    if (std::abs (v - (double) n) > 1e-6)
        clipModeSlider.setValue ((double) n, juce::dontSendNotification);

    clipModeLabel.setText (ValueTexts::getClipModeName (n), juce::dontSendNotification);
}

void MainFace::addMeters()
{
    window.component().addAndMakeVisible (gainReductionMeter);
    window.component().addAndMakeVisible (peakMeter);
    // The peak meter goes behind every other child of the window.
    peakMeter.toBack();
}

void MainFace::layOut (const trovanello::layout::EditorLayout& layout)
{
    inputKnob.setBounds (layout.inputKnob.toRectangle());
    outputKnob.setBounds (layout.outputKnob.toRectangle());
    hpfKnob.setBounds (layout.hpfKnob.toRectangle());
    midKnob.setBounds (layout.midKnob.toRectangle());
    sideKnob.setBounds (layout.sideKnob.toRectangle());
    lpfKnob.setBounds (layout.lpfKnob.toRectangle());
    driveKnob.setBounds (layout.driveKnob.toRectangle());
    ceilingKnob.setBounds (layout.ceilingKnob.toRectangle());

    for (size_t i = 0; i < knobLabels.size(); ++i)
        knobLabels[i].setBounds (layout.knobLabels[i].toRectangle());

    // The filter knobs are made visible at full opacity and raised above their siblings without
    // taking focus, on every layout pass.
    for (auto* knob : { &hpfKnob, &lpfKnob })
    {
        knob->setVisible (true);
        knob->setAlpha (1.0f);
        knob->toFront (false);
        knob->repaint();
    }
}

void MainFace::layOutMeters (const trovanello::layout::EditorLayout& layout)
{
    gainReductionMeter.setBounds (layout.gainReductionMeter.toRectangle());
    peakMeter.setBounds (layout.peakMeter.toRectangle());
}

void MainFace::layOutClipMode (const trovanello::layout::EditorLayout& layout)
{
    clipModeSlider.setBounds (layout.clipModeSlider.toRectangle());
    clipModeLabel.setBounds (layout.clipModeLabel.toRectangle());
    clipModeLabel.setVisible (true);
}

void MainFace::releaseCallbacks()
{
    // With the callback cleared, a value change that arrives during teardown no longer calls
    // onClipModeChanged.
    clipModeSlider.onValueChange = nullptr;
}

void MainFace::deleteAttachments()
{
    // Resetting each attachment unbinds its slider from the parameter.
    inputAttachment.reset();
    outputAttachment.reset();
    ceilingAttachment.reset();
    driveAttachment.reset();
    midAttachment.reset();
    sideAttachment.reset();
    hpfAttachment.reset();
    lpfAttachment.reset();
    clipModeAttachment.reset();
}

void MainFace::detachValueLabelsAndDismissEntries()
{
    inputKnob.setValueLabel (nullptr);
    outputKnob.setValueLabel (nullptr);

    // Each slider closes any inline text entry still open on it.
    for (auto* slider : { &inputKnob, &outputKnob, &ceilingKnob, &driveKnob, &midKnob, &sideKnob, &hpfKnob, &lpfKnob, &clipModeSlider })
        slider->dismissInlineEditors();
}
