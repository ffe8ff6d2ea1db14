/*
 * Shows a slider's value over the slider or in a separate name label, and takes typed values in an
 * inline editor. parseValueText and truncateToHundredths read typed text, and getValueFromText
 * clamps the result to the range. Without a value label, a press shows a full highlight that
 * decays after release, and a double-click opens an InlineEditLabel whose hide commits the text;
 * the label is then freed on a later turn through DeferredInlineEditors. With a value label, a
 * press runs a crossfade from name to value on a 16 ms timer, and a double-click opens an
 * InlineInputCapsule that fades in, calls back, fades out and deletes itself. dismissInlineEditors
 * tears either editor down at once.
 */
#include "ui/InteractiveSlider.h"

#include "ui/EmbeddedFonts.h"

#include <charconv>
#include <cmath>

//==============================================================================
bool parseValueText (const juce::String& text, double& result)
{
    // Works on UTF-8 bytes, so any non-ASCII character reaches the final else and rejects the
    // text.
    const auto utf8 = text.toStdString();
    std::string digits;
    digits.reserve (utf8.size());

    int points = 0, commas = 0;
    bool negative = false;

    // Either decimal mark becomes '.', so "1,5" and "1.5" both read 1.5.
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        const char c = utf8[i];

        if (c >= '0' && c <= '9')
            digits += c;
        else if (c == '.')
        {
            if (++points > 1) return false;
            digits += '.';
        }
        else if (c == ',')
        {
            if (++commas > 1) return false;
            digits += '.';
        }
        else if ((c == '+' || c == '-') && i == 0)
            negative = (c == '-');
        else
            return false;
    }

    // A point and a comma together, as in "1.000,5", are refused, as is text without digits.
    if (points + commas > 1 || digits.empty())
        return false;

    // from_chars reads the C locale's format whatever the process locale is.
    double value = 0.0;
    const auto* first = digits.data();
    const auto* last = digits.data() + digits.size();
    const auto [end, error] = std::from_chars (first, last, value);

    // end != last rejects text read only in part; an out-of-range number comes back as an error.
    if (error != std::errc() || end != last || ! std::isfinite (value))
        return false;

    // The sign was kept out of digits, as from_chars takes no leading '+'.
    result = negative ? -value : value;
    return true;
}

double truncateToHundredths (double value)
{
    // Cuts toward zero instead of rounding: 1.239 gives 1.23 and -1.239 gives -1.23.
    const double scaled = value * 100.0;
    const double nearest = std::round (scaled);

    // 0.29 * 100 is 28.999999999999996: a cut that close to a whole number is binary rounding.
    if (std::abs (scaled - nearest) <= 1.0e-9 * juce::jmax (1.0, std::abs (scaled)))
        return nearest / 100.0;

    return std::trunc (scaled) / 100.0;
}

//==============================================================================
namespace KovUI
{
    DeferredInlineEditors::~DeferredInlineEditors()
    {
        // Labels still waiting are destroyed here instead of on the cancelled turn.
        cancelPendingUpdate();
        pending.clear();
    }

    void DeferredInlineEditors::defer (std::unique_ptr<juce::Label> label)
    {
        pending.push_back (std::move (label));
        // Several defers before the turn share one update that frees them all.
        triggerAsyncUpdate();
    }

    void DeferredInlineEditors::handleAsyncUpdate()
    {
        for (auto& label : pending)
        {
            // The callbacks are cleared first so no editor show or hide reaches the slider while
            // the label is destroyed.
            label->onEditorShow = nullptr;
            label->onEditorHide = nullptr;
            label.reset();
        }

        pending.clear();
    }
}

//==============================================================================
InlineInputCapsule::InlineInputCapsule()
{
    // Starts hidden and transparent; open makes it visible and the timer fades its alpha up from
    // 0.
    setVisible (false);
    setAlpha (0.0f);
    setOpaque (false);
}

InlineInputCapsule::~InlineInputCapsule()
{
    stopTimer();
    // A capsule that outlives its window must never be called by a later click.
    stopWatching();
}

juce::uint32 InlineInputCapsule::now() const
{
    // millisecondClock, when set, replaces the system counter so the fades can be stepped by hand.
    return millisecondClock ? millisecondClock() : juce::Time::getMillisecondCounter();
}

void InlineInputCapsule::stopWatching()
{
    // Once the keeper is gone its move-away callback, which cancels, cannot fire.
    editor.stopKeepingFocus();

    // listening guards the removal, since open with a null parent returns before adding the
    // listener.
    if (listening)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
        listening = false;
    }
}

void InlineInputCapsule::open (juce::Component* parent, juce::Rectangle<int> target,
                               juce::Colour textColour, const juce::Font& font)
{
    if (parent == nullptr)
        return;

    // The global listener hears presses anywhere, which lets mouseDown cancel on a click outside
    // the capsule.
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    listening = true;
    parent->addAndMakeVisible (this);

    // A fixed 64x32 box centred on the target: a target at (100, 40) sized 80x20 gives a capsule
    // at (108, 34).
    setBounds (target.getX() + target.getWidth() / 2 - 32, target.getY() + target.getHeight() / 2 - 16, 64, 32);

    addAndMakeVisible (editor);
    const int fh = juce::roundToInt (font.getHeight());
    // The editor sits 8 px in from each side, one text line high and centred: a 14 px font gives
    // height 16 at y 8; taller fonts clamp y to 0.
    editor.setBounds (8, juce::jmax (0, (32 - (fh + 2)) / 2), 48, juce::jmax (0, fh + 2));

    editor.setOpaque (false);
    editor.setJustification (juce::Justification::centred);
    editor.setMultiLine (false, true);
    editor.setReturnKeyStartsNewLine (false);
    editor.setScrollbarsShown (false);
    editor.setSelectAllWhenFocused (false);
    editor.setFont (font);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, textColour);
    editor.setColour (juce::CaretComponent::caretColourId, textColour);
    editor.setColour (juce::TextEditor::highlightedTextColourId, textColour);
    editor.setText ({}, false);
    editor.grabKeyboardFocus();
    editor.setCaretVisible (true);
    // When the user moves the focus to another component of the window, the keeper calls cancel on
    // a later turn.
    editor.keepFocus (nullptr, [this] { cancel(); });

    editor.onReturnKey = [this] { commit(); };
    editor.onEscapeKey = [this] { cancel(); };

    setVisible (true);
    capsuleState = fadingIn;
    stateStartMs = now();
    startTimer (16);
    toFront (true);
}

void InlineInputCapsule::commit()
{
    // Commit and cancel act once: after Return, a click outside runs neither onCommit nor onCancel
    // again.
    if (capsuleState == closing)
        return;

    // Watching stops before the callback, so a focus change the callback causes cannot reach
    // cancel through the keeper.
    stopWatching();

    // Empty text is still passed on; the slider keeps its value for it.
    if (onCommit)
        onCommit (editor.getText().trim());

    capsuleState = closing;
    stateStartMs = now();
    startTimer (16);
}

void InlineInputCapsule::cancel()
{
    if (capsuleState == closing)
        return;

    stopWatching();

    if (onCancel)
        onCancel();

    capsuleState = closing;
    stateStartMs = now();
    startTimer (16);
}

void InlineInputCapsule::silence()
{
    // Leaves the capsule inert so its owner can delete it: no timer, listener or callback runs
    // afterwards.
    stopTimer();
    stopWatching();
    onCommit = nullptr;
    onCancel = nullptr;
    onClosed = nullptr;
    editor.onReturnKey = nullptr;
    editor.onEscapeKey = nullptr;
    setVisible (false);
}

void InlineInputCapsule::mouseDown (const juce::MouseEvent&)
{
    // Uses the current mouse position, because the global listener reports presses on any
    // component; a press inside the capsule's screen box is ignored.
    if (getScreenBounds().contains (juce::Desktop::getMousePosition()))
        return;

    cancel();
}

void InlineInputCapsule::timerCallback()
{
    const int duration = capsuleState == closing ? fadeOutMs : fadeInMs;
    // Fade-in at 120 ms and 60 ms after open gives alpha 0.5; a duration of zero or less finishes
    // on the first tick.
    const float e = duration <= 0 ? 1.0f
                                  : juce::jlimit (0.0f, 1.0f, (float) (now() - stateStartMs) / (float) duration);

    if (capsuleState == fadingIn)
    {
        setAlpha (e);

        if (e >= 1.0f)
        {
            capsuleState = steady;
            stopTimer();
        }
    }
    else if (capsuleState == closing)
    {
        setAlpha (1.0f - e);

        if (e >= 1.0f)
        {
            stopTimer();

            // onClosed runs before the delete so the slider drops its pointer while the capsule
            // still exists.
            if (onClosed)
                onClosed();

            // The capsule owns itself; nothing may touch it after this, which is why the timer was
            // stopped first.
            delete this;
        }
    }
    else
    {
        stopTimer();
    }
}

//==============================================================================
InteractiveSlider::InlineEditLabel::InlineEditLabel (juce::Colour colour, float height, bool bold, bool jost)
    : juce::Label ({}, {}), textColour (colour), fontHeight (height), useBoldFont (bold), useJostFont (jost)
{
}

juce::TextEditor* InteractiveSlider::InlineEditLabel::createEditorComponent()
{
    // A KeptTextEditor lets editorShown attach a focus keeper; the label owns the editor it gets
    // back.
    auto* ed = new KovUI::KeptTextEditor();
    ed->setOpaque (false);
    ed->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    ed->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    ed->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    ed->setColour (juce::TextEditor::highlightColourId, juce::Colours::transparentBlack);
    ed->setColour (juce::TextEditor::textColourId, textColour);
    ed->setColour (juce::TextEditor::highlightedTextColourId, textColour);
    ed->setColour (juce::CaretComponent::caretColourId, textColour);
    ed->setJustification (juce::Justification::centred);
    ed->setFont (useJostFont ? makeJostFont (fontHeight)
                             : useBoldFont ? makeMontserratBoldFont (fontHeight)
                                           : makeMontserratMediumFont (fontHeight));
    ed->setSelectAllWhenFocused (false);
    ed->setScrollbarsShown (false);
    ed->setMultiLine (false, false);
    ed->setReturnKeyStartsNewLine (false);
    ed->setBorder ({ 0, 0, 0, 0 });
    // The caret stays hidden here; openLabelEditor shows it after taking the focus.
    ed->setCaretVisible (false);
    return ed;
}

void InteractiveSlider::InlineEditLabel::editorShown (juce::TextEditor* ed)
{
    // Discarding as Escape does: the text goes back to the label's own, which stays empty.
    if (auto* kept = dynamic_cast<KovUI::KeptTextEditor*> (ed))
        kept->keepFocus (nullptr, [this]
        {
            // The editor may already be gone by the later turn the keeper calls on.
            if (auto* current = getCurrentTextEditor())
                textEditorEscapeKeyPressed (*current);
        });

    juce::Label::editorShown (ed);
}

void InteractiveSlider::InlineEditLabel::editorAboutToBeHidden (juce::TextEditor* ed)
{
    // The keeper stops before the editor closes, so its move-away callback cannot run for a
    // closing editor.
    if (auto* kept = dynamic_cast<KovUI::KeptTextEditor*> (ed))
        kept->stopKeepingFocus();

    juce::Label::editorAboutToBeHidden (ed);
}

//==============================================================================
InteractiveSlider::InteractiveSlider()
{
    // The slider's own text box is off; the value is drawn in paint or shown in the value label.
    setTextBoxIsEditable (false);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setPaintingIsUnclipped (false);
}

InteractiveSlider::~InteractiveSlider()
{
    // Clearing the label first keeps dismissInlineEditors from changing the outside label during
    // teardown.
    valueLabel = nullptr;
    dismissInlineEditors();
    stopTimer();
}

juce::uint32 InteractiveSlider::nowMs() const
{
    return millisecondClock ? millisecondClock() : juce::Time::getMillisecondCounter();
}

juce::int64 InteractiveSlider::wallNowMs() const
{
    return wallClock ? wallClock() : juce::Time::currentTimeMillis();
}

void InteractiveSlider::setValueLabel (juce::Label* label)
{
    valueLabel = label;

    // Only the first name is saved: a later label with a saved name already present keeps the
    // earlier one.
    if (label != nullptr && savedLabelText.isEmpty())
        savedLabelText = label->getText();
}

juce::Font InteractiveSlider::valueTextFont() const
{
    if (useJostFont)  return makeJostFontNoFallback (valueFontHeight);
    if (useBoldFont)  return makeMontserratBoldFontNoFallback (valueFontHeight);
    return makeMontserratMediumFontNoFallback (valueFontHeight);
}

juce::String InteractiveSlider::getTextFromValue (double v)
{
    if (valueFormatter)
        return valueFormatter (v);

    // Two decimals, with -0.00 (from -0.001, say) shown as 0.00.
    auto text = juce::String (v, 2);
    return text == "-0.00" ? juce::String ("0.00") : text;
}

double InteractiveSlider::getValueFromText (const juce::String& text)
{
    const auto t = text.trim();
    const double current = getValue();

    if (t.isEmpty())
        return current;

    double v = current;

    // A custom parser gets the trimmed text and the current value; its result skips truncation but
    // is still checked and clamped.
    if (valueParser)
    {
        v = valueParser (t, current);
    }
    else
    {
        double parsed = 0.0;

        if (! parseValueText (t, parsed))
            return current;

        // Typing "1.239" sets 1.23.
        v = truncateToHundredths (parsed);
    }

    // NaN from a parser would pass a clamp unchanged.
    if (! std::isfinite (v))
        return current;

    // With a range of 0 to 10, typing "12" gives 10.
    return juce::jlimit (getMinimum(), getMaximum(), v);
}

void InteractiveSlider::restoreValueLabel()
{
    valueHighlightLevel = 0.0f;

    if (auto* label = valueLabel.getComponent())
    {
        if (savedLabelText.isNotEmpty())
            label->setText (savedLabelText, juce::dontSendNotification);

        label->setAlpha (1.0f);
        label->setVisible (true);
    }

    repaint();
}

void InteractiveSlider::showFullHighlight()
{
    stopTimer();
    highlightDecayRunning = false;
    valueHighlightLevel = 1.0f;
    repaint();
}

void InteractiveSlider::enterLabelState (ValueLabelState state)
{
    labelState = state;
    labelStateStartMs = nowMs();
}

//==============================================================================
void InteractiveSlider::mouseDown (const juce::MouseEvent& e)
{
    // dragPixels[1] applies with Shift; it is set on every press and drag, so pressing Shift
    // mid-drag changes the speed.
    setMouseDragSensitivity (e.mods.isShiftDown() ? dragPixels[1] : dragPixels[0]);
    juce::Slider::mouseDown (e);

    if (auto* label = valueLabel.getComponent())
    {
        // pointerHeld makes fadingInValue stop at heldWhilePressed until the release.
        pointerHeld = true;

        if (savedLabelText.isNotEmpty())
            label->setText (savedLabelText, juce::dontSendNotification);

        label->setAlpha (1.0f);
        valueHighlightLevel = 0.0f;
        enterLabelState (ValueLabelState::fadingOutName);
        startTimer (16);
    }
    else
    {
        showFullHighlight();
    }
}

void InteractiveSlider::mouseDrag (const juce::MouseEvent& e)
{
    setMouseDragSensitivity (e.mods.isShiftDown() ? dragPixels[1] : dragPixels[0]);

    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void InteractiveSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);

    if (valueLabel != nullptr)
    {
        pointerHeld = false;

        // A release before the value has faded in leaves the state alone; fadingInValue then sees
        // pointerHeld false and moves on to holdingValue itself.
        if (labelState == ValueLabelState::heldWhilePressed)
        {
            enterLabelState (ValueLabelState::holdingValue);
            startTimer (16);
        }
    }
    else
    {
        showFullHighlight();
        // The first tick, 2500 ms later, only starts the decay.
        startTimer (2500);
    }
}

void InteractiveSlider::timerCallback()
{
    if (valueLabel == nullptr)
        tickHighlightDecay();
    else
        tickLabelCrossfade();
}

void InteractiveSlider::tickHighlightDecay()
{
    if (! highlightDecayRunning)
    {
        highlightDecayRunning = true;
        highlightDecayStartMs = wallNowMs();
        // The decay then ticks every 33 ms on wall-clock time.
        startTimer (33);
        return;
    }

    const auto elapsed = wallNowMs() - highlightDecayStartMs;
    // Linear over 500 ms: 250 ms into the decay gives 0.5.
    valueHighlightLevel = juce::jlimit (0.0f, 1.0f, 1.0f - (float) elapsed / 500.0f);
    repaint();

    if (elapsed >= 500)
    {
        stopTimer();
        restoreValueLabel();
    }
}

void InteractiveSlider::tickLabelCrossfade()
{
    auto* label = valueLabel.getComponent();
    const auto elapsed = nowMs() - labelStateStartMs;
    const auto progress = [elapsed] (int duration)
    {
        return duration <= 0 ? 1.0f : juce::jlimit (0.0f, 1.0f, (float) elapsed / (float) duration);
    };

    switch (labelState)
    {
        case ValueLabelState::fadingOutName:
        {
            const float d = progress (nameFadeOutMs);
            valueHighlightLevel = 0.0f;
            label->setAlpha (1.0f - d);

            if (d >= 1.0f)
            {
                // The text is swapped while the label is fully transparent, so the change is not
                // seen.
                label->setText (getTextFromValue (getValue()), juce::dontSendNotification);
                label->setAlpha (0.0f);
                enterLabelState (ValueLabelState::fadingInValue);
            }
            break;
        }

        case ValueLabelState::fadingInValue:
        {
            const float d = progress (valueFadeInMs);
            valueHighlightLevel = d;
            label->setAlpha (d);

            if (d >= 1.0f)
            {
                if (pointerHeld)
                {
                    labelState = ValueLabelState::heldWhilePressed;
                    stopTimer();
                }
                else
                {
                    enterLabelState (ValueLabelState::holdingValue);
                }
            }
            break;
        }

        case ValueLabelState::holdingValue:
            valueHighlightLevel = 1.0f;
            label->setAlpha (1.0f);

            // A negative hold counts as zero, ending the hold on the next tick.
            if (elapsed >= (juce::uint32) juce::jmax (0, valueHoldMs))
                enterLabelState (ValueLabelState::fadingOutValue);
            break;

        case ValueLabelState::fadingOutValue:
        {
            const float d = progress (valueFadeOutMs);
            valueHighlightLevel = 1.0f - d;
            label->setAlpha (1.0f - d);

            if (d >= 1.0f)
            {
                // With no saved name the value text stays and fades back in.
                if (savedLabelText.isNotEmpty())
                    label->setText (savedLabelText, juce::dontSendNotification);

                label->setAlpha (0.0f);
                valueHighlightLevel = 0.0f;
                enterLabelState (ValueLabelState::fadingInName);
            }
            break;
        }

        case ValueLabelState::fadingInName:
        {
            const float d = progress (nameFadeInMs);
            label->setAlpha (d);

            if (d >= 1.0f)
            {
                labelState = ValueLabelState::idle;
                stopTimer();
            }
            break;
        }

        case ValueLabelState::idle:
        case ValueLabelState::heldWhilePressed:
            stopTimer();
            break;
    }

    repaint();
}

void InteractiveSlider::valueChanged()
{
    repaint();

    // The label follows the value only while the highlight is up; during the name phases the name
    // stays.
    if (auto* label = valueLabel.getComponent())
        if (valueHighlightLevel > 0.0f)
            label->setText (getTextFromValue (getValue()), juce::dontSendNotification);
}

void InteractiveSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);

    // inlineEditActive hides the drawn value while an editor sits over it.
    if (! valueHighlightEnabled || inlineEditActive || valueHighlightLevel <= 0.0f)
        return;

    auto colour = findColour (juce::Slider::textBoxTextColourId);
    // The text colour's alpha is scaled: 200 at a level of 0.5 gives 100.
    colour = colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * valueHighlightLevel)));

    g.setColour (colour);
    g.setFont (valueTextFont());
    const int h = juce::roundToInt (valueFontHeight + 6.0f);
    g.drawFittedText (getTextFromValue (getValue()), 0, (getHeight() - h) / 2, getWidth(), h,
                      juce::Justification::centred, 1);
}

//==============================================================================
void InteractiveSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (inlineEditActive)
        return;

    // The capsule opens only when none exists; inputCapsule stays set until a closing capsule
    // calls onClosed.
    if (valueLabel == nullptr)
        openLabelEditor();
    else if (inputCapsule == nullptr)
        openCapsule();
}

void InteractiveSlider::openLabelEditor()
{
    inlineEditActive = true;
    restoreValueLabel();

    const auto colour = findColour (juce::Slider::textBoxTextColourId);
    auto label = std::make_unique<InlineEditLabel> (colour, valueFontHeight, useBoldFont, useJostFont);
    addAndMakeVisible (*label);

    const int h = juce::roundToInt (valueFontHeight + 2.0f);
    label->setBounds (0, juce::jmax (0, (getHeight() - h) / 2), getWidth(), juce::jmax (0, h));
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::textColourId, colour);
    label->setJustificationType (juce::Justification::centred);
    label->setFont (valueTextFont());
    label->setText ({}, juce::dontSendNotification);
    // The third flag makes losing the focus discard the typed text.
    label->setEditable (true, true, true);
    label->showEditor();

    nextHighlightHoldMs = 2500;
    inlineEditLabel = std::move (label);

    if (auto* ed = inlineEditLabel->getCurrentTextEditor())
    {
        ed->setText ({}, false);
        ed->setCaretPosition (0);
        ed->grabKeyboardFocus();
        ed->setMultiLine (false, true);
        ed->setReturnKeyStartsNewLine (false);
        ed->setCaretVisible (true);
        ed->setColour (juce::CaretComponent::caretColourId, colour);
        ed->setBorder ({ 0, 0, 0, 0 });
        ed->setJustification (juce::Justification::centred);

        // Centre the text vertically; half-way cases round away from zero.
        const double gap = ((double) inlineEditLabel->getHeight() - (double) ed->getFont().getHeight()) * 0.5;
        // A 20 px label with a 14 px font gives a top indent of 3.
        ed->setIndents (0, juce::jmax (0, (int) std::round (gap)));
    }

    // Any hide (Return, Escape, focus loss) commits the label's text; after a discard that text is
    // empty, so the value stays.
    inlineEditLabel->onEditorHide = [this] { commitInlineLabel(); };
}

void InteractiveSlider::setValueFromTypedText (const juce::String& text)
{
    const double newValue = getValueFromText (text);

    // An equal value is not set again, so no change notification goes out.
    if (newValue != getValue())
        setValue (newValue, juce::sendNotificationAsync);
}

void InteractiveSlider::commitInlineLabel()
{
    if (inlineEditLabel == nullptr)
        return;

    setValueFromTypedText (inlineEditLabel->getText());

    inlineEditActive = false;
    showFullHighlight();
    stopTimer();
    // A hold below 1 ms (-1 means none was chosen) becomes 2500 ms; it is then reset.
    startTimer (nextHighlightHoldMs < 1 ? 2500 : nextHighlightHoldMs);
    nextHighlightHoldMs = -1;

    // The label is inside its own callback here: delete it on a later turn.
    inlineEditLabel->setVisible (false);
    deferredEditors.defer (std::move (inlineEditLabel));
}

void InteractiveSlider::openCapsule()
{
    auto* label = valueLabel.getComponent();

    // Stops any crossfade under way; the label is hidden while the capsule covers it.
    stopTimer();
    labelState = ValueLabelState::idle;
    pointerHeld = false;
    valueHighlightLevel = 0.0f;
    inlineEditActive = true;

    label->setAlpha (0.0f);

    auto* capsule = new InlineInputCapsule();
    // The capsule shares the slider's clock so both fade on one time source.
    capsule->millisecondClock = millisecondClock;
    inputCapsule = capsule;

    // The callbacks can run after the slider is gone, and then do nothing.
    juce::Component::SafePointer<InteractiveSlider> self (this);
    capsule->onCommit = [self] (const juce::String& text) { if (self != nullptr) self->commitCapsuleText (text); };
    capsule->onCancel = [self] { if (self != nullptr) self->cancelCapsuleEntry(); };
    capsule->onClosed = [self] { if (self != nullptr) self->inputCapsule = nullptr; };

    // The capsule goes into the label's parent so label->getBounds is in its coordinates.
    auto* parent = label->getParentComponent() != nullptr ? label->getParentComponent() : this;
    capsule->open (parent, label->getBounds(), label->findColour (juce::Label::textColourId), label->getFont());
}

void InteractiveSlider::commitCapsuleText (const juce::String& text)
{
    setValueFromTypedText (text);
    inlineEditActive = false;

    if (auto* label = valueLabel.getComponent())
    {
        label->setText (getTextFromValue (getValue()), juce::dontSendNotification);
        label->setAlpha (0.0f);
        valueHighlightLevel = 0.0f;
        pointerHeld = false;
        // After a commit the new value fades in, holds, and gives way to the name through the
        // usual states.
        enterLabelState (ValueLabelState::fadingInValue);
        startTimer (16);
    }
}

void InteractiveSlider::cancelCapsuleEntry()
{
    inlineEditActive = false;

    if (auto* label = valueLabel.getComponent())
    {
        if (savedLabelText.isNotEmpty())
            label->setText (savedLabelText, juce::dontSendNotification);

        label->setAlpha (0.0f);
        enterLabelState (ValueLabelState::fadingInName);
        startTimer (16);
    }
}

void InteractiveSlider::dismissInlineEditors()
{
    if (auto* capsule = inputCapsule.getComponent())
    {
        // Silenced before the delete, so neither onCancel nor onClosed runs.
        capsule->silence();
        delete capsule;
        inputCapsule = nullptr;
    }

    if (! inlineEditActive && inlineEditLabel == nullptr)
        return;

    inlineEditActive = false;

    if (inlineEditLabel != nullptr)
    {
        if (auto* ed = inlineEditLabel->getCurrentTextEditor())
            ed->setCaretVisible (false);

        // Cleared so removing the label does not commit its text.
        inlineEditLabel->onEditorHide = nullptr;
        removeChildComponent (inlineEditLabel.get());
        inlineEditLabel.reset();
    }

    restoreValueLabel();

    if (auto* label = valueLabel.getComponent())
        label->setAlpha (1.0f);

    stopTimer();
    repaint();
}
