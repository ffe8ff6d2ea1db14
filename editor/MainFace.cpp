/*
 * Builds and places the main face's controls on the editor window. These are knobs tied to
 * processor parameters through slider attachments, their name labels, the clip-mode selector with
 * its name label, and two meters that read the processor's meter feed. The setup methods add
 * components to the editor, and layOut and layOutClipMode set their bounds from an EditorLayout.
 * Teardown is split three ways: clearing the selector callback, deleting the attachments, and
 * unlinking the value labels while closing any open inline editors.
 */
#include "editor/MainFace.h"

#include "editor/PluginEditor.h"
#include "editor/ValueTexts.h"
#include "ui/EmbeddedFonts.h"
#include "ui/LookAndFeels.h"

namespace
{
    const juce::Colour textLight { 0xFFE8E4D6 };
    const juce::Colour accentRed { 0xFF8E232F };

    // Display settings shared by a group of knobs; an empty optional leaves the knob's own setting
    // as it is.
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

    // Builds a text parser that hands the typed text, the current value and the bounds lo and hi
    // to parseDecibels.
    std::function<double (const juce::String&, double)> decibelsBetween (double lo, double hi)
    {
        return [lo, hi] (const juce::String& text, double current) { return ValueTexts::parseDecibels (text, current, lo, hi); };
    }
}

MainFace::MainFace (TrovanelloAudioProcessorEditor& e)
    : peakMeter (e.processor.getMeterFeed()), gainReductionMeter (e.processor.getMeterFeed()), editor (e)
{
}

void MainFace::setUpKnobsAndLabels()
{
    using namespace trovanello::layout;

    // Fader is 13 pt, bold, Jost, highlight off. Big is 32 pt, bold, Jost, highlight untouched.
    // Small is 14 pt, not bold, Jost and highlight untouched.
    const KnobFields fader { 13.0f, true, true, false };
    const KnobFields big { 32.0f, true, true, std::nullopt };
    const KnobFields small { 14.0f, false, std::nullopt, std::nullopt };

    for (const auto& [knob, id, attachment] : { std::tuple { &inputKnob, "Input", &inputAttachment },
                                          std::tuple { &outputKnob, "Output", &outputAttachment } })
    {
        setupKnob (editor, *knob, "sliderBlue");
        applyFields (*knob, fader);
        knob->valueFormatter = ValueTexts::formatDecibels;
        // Typed input and output values are parsed against -24 to +24 dB.
        knob->valueParser = decibelsBetween (-24.0, 24.0);
        *attachment = editor.makeSliderAttachment (id, *knob);
    }

    setupKnob (editor, ceilingKnob, "white");
    applyFields (ceilingKnob, big);
    // The ceiling's value text is drawn in the accent red of the big labels.
    ceilingKnob.setColour (juce::Slider::textBoxTextColourId, accentRed);
    ceilingKnob.valueFormatter = ValueTexts::formatDecibels;
    // The ceiling parses typed values against -48 to 0 dB.
    ceilingKnob.valueParser = decibelsBetween (-48.0, 0.0);
    ceilingAttachment = editor.makeSliderAttachment ("Ceiling", ceilingKnob);

    setupKnob (editor, driveKnob, "red");
    applyFields (driveKnob, big);
    driveAttachment = editor.makeSliderAttachment ("Drive", driveKnob);
    driveKnob.valueFormatter = ValueTexts::formatPercent;
    driveKnob.valueParser = ValueTexts::parsePercent;

    for (const auto& [knob, id, attachment] : { std::tuple { &midKnob, "MidVolume", &midAttachment },
                                          std::tuple { &sideKnob, "SideVolume", &sideAttachment } })
    {
        setupKnob (editor, *knob, "black");
        applyFields (*knob, small);
        // Mid and side get a formatter, but no valueParser is assigned here.
        knob->valueFormatter = ValueTexts::formatMidSideLevel;
        *attachment = editor.makeSliderAttachment (id, *knob);
    }

    struct LabelLook { const char* text; bool big; };
    // The order must match the knobLabels indices. The two big entries use Jost 32 in accent red,
    // and the rest use Montserrat Medium 18 in black.
    const std::array<LabelLook, knobLabelCount> looks { { { "in", false }, { "out", false }, { "CEILING", true },
                                                          { "DRIVE", true }, { "mid", false }, { "side", false } } };

    for (size_t i = 0; i < knobLabels.size(); ++i)
    {
        auto& label = knobLabels[i];
        label.setText (looks[i].text, juce::dontSendNotification);
        label.setFont (looks[i].big ? makeJostFontNoFallback (32.0f) : makeMontserratMediumFontNoFallback (18.0f));
        label.setColour (juce::Label::textColourId, looks[i].big ? accentRed : juce::Colours::black);
        label.setJustificationType (juce::Justification::centred);
        // Labels take no clicks, so a click on one reaches whatever lies beneath it.
        label.setInterceptsMouseClicks (false, false);
        editor.addAndMakeVisible (label);
    }

    // The in and out labels serve as the faders' value labels; detachValueLabelsAndDismissEntries
    // unlinks them.
    inputKnob.setValueLabel (&knobLabels[inLabel]);
    outputKnob.setValueLabel (&knobLabels[outLabel]);

    // Runs once the mid and side knobs and their labels exist.
    editor.refresh.updateMidSideControls();

    for (const auto& [knob, id, attachment, format] : { std::tuple { &hpfKnob, "OutputHPF", &hpfAttachment, &ValueTexts::formatHighPass },
                                                  std::tuple { &lpfKnob, "OutputLPF", &lpfAttachment, &ValueTexts::formatLowPass } })
    {
        setupKnob (editor, *knob, "black");
        applyFields (*knob, small);
        knob->valueFormatter = format;
        *attachment = editor.makeSliderAttachment (id, *knob);
    }
}

void MainFace::setUpClipModeSelector()
{
    editor.addAndMakeVisible (clipModeSlider);
    clipModeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    clipModeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Range 0 to 9 with step 1 gives ten whole modes.
    clipModeSlider.setRange (0.0, 9.0, 1.0);
    clipModeSlider.getProperties().set ("knob_type", "tube_mode_slider");
    clipModeSlider.setColour (juce::Slider::textBoxTextColourId, textLight);
    clipModeSlider.useBoldFont = true;
    clipModeSlider.valueFontHeight = 18.0f;
    clipModeSlider.valueHighlightEnabled = false;
    clipModeSlider.setWantsKeyboardFocus (false);
    // Alt plus a double-click returns the selector to mode 0.
    clipModeSlider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    clipModeSlider.valueFormatter = ValueTexts::formatClipMode;
    // Every value change snaps the slider to a whole mode and renames the label through
    // onClipModeChanged.
    clipModeSlider.onValueChange = [this] { onClipModeChanged(); };
    clipModeAttachment = editor.makeSliderAttachment ("ClipMode", clipModeSlider);

    // Read after the attachment exists, because the attachment syncs the slider to the parameter's
    // value.
    clipModeLabel.setText (ValueTexts::getClipModeName (juce::roundToInt (clipModeSlider.getValue())), juce::dontSendNotification);
    clipModeLabel.setFont (makeJostFontNoFallback (32.0f));
    clipModeLabel.setColour (juce::Label::textColourId, accentRed);
    clipModeLabel.setJustificationType (juce::Justification::centred);
    clipModeLabel.setInterceptsMouseClicks (false, false);
    editor.addAndMakeVisible (clipModeLabel);
}

void MainFace::showClipModeFromParameter()
{
    // If plainValue returns nothing, the label keeps its text. The cast truncates, so 2.0 names
    // mode 2.
    if (const auto mode = editor.plainValue ("ClipMode"))
        clipModeLabel.setText (ValueTexts::getClipModeName ((int) *mode), juce::dontSendNotification);
}

void MainFace::onClipModeChanged()
{
    const double v = clipModeSlider.getValue();
    // The value is rounded, then clamped. For example, 3.4 becomes 3, and 9.6 rounds to 10, which
    // is clamped to 9.
    const int n = juce::jlimit (0, 9, juce::roundToInt (v));

    // The slider is reset only when it is off a whole mode. dontSendNotification keeps the reset
    // from running this handler again.
    if (std::abs (v - (double) n) > 1e-6)
        clipModeSlider.setValue ((double) n, juce::dontSendNotification);

    clipModeLabel.setText (ValueTexts::getClipModeName (n), juce::dontSendNotification);
}

void MainFace::addMeters()
{
    editor.addAndMakeVisible (gainReductionMeter);
    editor.addAndMakeVisible (peakMeter);
    // The peak meter goes behind every other child of the editor; the gain-reduction meter stays
    // above it.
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

    // Each label takes the layout rectangle at its own index.
    for (size_t i = 0; i < knobLabels.size(); ++i)
        knobLabels[i].setBounds (layout.knobLabels[i].toRectangle());
}

void MainFace::layOutClipMode (const trovanello::layout::EditorLayout& layout)
{
    clipModeSlider.setBounds (layout.clipModeSlider.toRectangle());
    clipModeLabel.setBounds (layout.clipModeLabel.toRectangle());
    // The clip-mode label is made visible only here, after it has bounds.
    clipModeLabel.setVisible (true);
}

void MainFace::releaseCallbacks()
{
    // The lambda captures this; clearing it stops later value changes from calling into MainFace.
    clipModeSlider.onValueChange = nullptr;
}

void MainFace::deleteAttachments()
{
    // Resetting each attachment disconnects its slider from its parameter.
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
    // Passing null removes the link to the in and out labels.
    inputKnob.setValueLabel (nullptr);
    outputKnob.setValueLabel (nullptr);

    // The clip-mode selector's inline editor is dismissed along with the knobs' editors.
    for (auto* slider : { &inputKnob, &outputKnob, &ceilingKnob, &driveKnob, &midKnob, &sideKnob, &hpfKnob, &lpfKnob, &clipModeSlider })
        slider->dismissInlineEditors();
}
