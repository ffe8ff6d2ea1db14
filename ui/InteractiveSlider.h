#pragma once

#include "ui/FocusKeeper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// Reads typed numbers: digits, at most one '.' or one ',' (read as the decimal point) and a
// sign only in front. Independent of the process locale. False for anything else.
bool parseValueText (const juce::String& text, double& result);

// Cuts a value to two decimals towards zero, tolerating binary rounding (0.29 stays 0.29).
double truncateToHundredths (double value);

namespace KovUI
{
    // Deletes finished label editors on a later message-loop turn: they are still running their
    // own callback when they finish.
    class DeferredInlineEditors : private juce::AsyncUpdater
    {
    public:
        DeferredInlineEditors() = default;
        ~DeferredInlineEditors() override;

        void defer (std::unique_ptr<juce::Label> label);

        void handleAsyncUpdate() override;

    private:
        std::vector<std::unique_ptr<juce::Label>> pending;
    };
}

// A small pop-up text field centred over a control's name label. It closes on Return
// (commit), Escape, a press anywhere outside it or the focus moving to another component of its
// window (cancel), fades out and deletes itself. While open it keeps the keyboard focus inside its
// window; the window losing the focus leaves it open.
class InlineInputCapsule : public juce::Component,
                           private juce::Timer
{
public:
    InlineInputCapsule();
    ~InlineInputCapsule() override;

    std::function<void (const juce::String&)> onCommit;
    std::function<void()> onCancel;
    std::function<void()> onClosed;

    enum State { fadingIn = 0, steady = 1, closing = 2 };

    void open (juce::Component* parent, juce::Rectangle<int> target, juce::Colour textColour, const juce::Font& font);
    void commit();
    void cancel();

    // Stops everything at once, without any callback (the owner deletes it next).
    void silence();

    int getState() const noexcept { return capsuleState; }
    juce::TextEditor& getEditor() noexcept { return editor; }

    void mouseDown (const juce::MouseEvent&) override;
    void timerCallback() override;

    std::function<juce::uint32()> millisecondClock;

private:
    juce::uint32 now() const;
    // Drops the global mouse listener and the focus keeping: the capsule is closing or gone.
    void stopWatching();

    KovUI::KeptTextEditor editor;
    int capsuleState = steady;
    juce::uint32 stateStartMs = 0;
    int fadeInMs = 50;
    int fadeOutMs = 50;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineInputCapsule)
};

// The plug-in's knob and fader: a framework slider with fine drag on Shift, value feedback
// while in use (painted text, or a crossfade of an attached name label) and typed entry
// after a double-click.
class InteractiveSlider : public juce::Slider,
                          private juce::Timer
{
public:
    InteractiveSlider();
    ~InteractiveSlider() override;

    // Set by the owner.
    std::function<juce::String (double)> valueFormatter;
    std::function<double (const juce::String&, double)> valueParser;
    bool valueHighlightEnabled = true;
    int dragPixels[2] { 500, 4000 };
    float valueFontHeight = 18.0f;
    bool useBoldFont = false;
    bool useJostFont = false;
    int nameFadeOutMs = 100;
    int valueFadeInMs = 50;
    int valueHoldMs = 2500;
    int valueFadeOutMs = 100;
    int nameFadeInMs = 50;

    enum class ValueLabelState
    {
        idle = 0, fadingOutName = 1, fadingInValue = 2, heldWhilePressed = 3,
        holdingValue = 4, fadingOutValue = 5, fadingInName = 6
    };

    void setValueLabel (juce::Label* label);
    juce::Label* getValueLabel() const noexcept { return valueLabel.getComponent(); }

    void dismissInlineEditors();
    void restoreValueLabel();
    void showFullHighlight();

    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;

    float getValueHighlightLevel() const noexcept { return valueHighlightLevel; }
    bool isInlineEditActive() const noexcept { return inlineEditActive; }
    ValueLabelState getLabelState() const noexcept { return labelState; }
    InlineInputCapsule* getInputCapsule() const noexcept { return inputCapsule.getComponent(); }
    juce::Label* getInlineEditLabel() const noexcept { return inlineEditLabel.get(); }
    bool isHighlightTimerRunning() const noexcept { return isTimerRunning(); }
    int getHighlightTimerInterval() const noexcept { return getTimerInterval(); }

    // The fonts of the painted value text and of the label editor.
    juce::Font valueTextFont() const;

    // Animation clocks; tests replace them to step through time.
    std::function<juce::uint32()> millisecondClock;   // label crossfade and capsule fades
    std::function<juce::int64()> wallClock;           // highlight decay

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void valueChanged() override;
    void timerCallback() override;

    class InlineEditLabel : public juce::Label
    {
    public:
        InlineEditLabel (juce::Colour textColour, float fontHeight, bool useBoldFont, bool useJostFont);

        const juce::Colour textColour;
        const float fontHeight;
        const bool useBoldFont;
        const bool useJostFont;

    protected:
        juce::TextEditor* createEditorComponent() override;
        void editorShown (juce::TextEditor*) override;
        void editorAboutToBeHidden (juce::TextEditor*) override;

        // The editor's focus keeper decides what a focus loss closes: the window losing the focus
        // leaves the entry open, the focus moving to another component of it discards.
        void textEditorTextChanged (juce::TextEditor&) override {}
        void textEditorFocusLost (juce::TextEditor&) override {}
    };

private:
    juce::uint32 nowMs() const;
    juce::int64 wallNowMs() const;
    void enterLabelState (ValueLabelState state);
    void tickHighlightDecay();
    void tickLabelCrossfade();
    void openLabelEditor();
    void openCapsule();
    void commitInlineLabel();
    void commitCapsuleText (const juce::String& text);
    void cancelCapsuleEntry();
    void setValueFromTypedText (const juce::String& text);

    bool highlightDecayRunning = false;
    juce::int64 highlightDecayStartMs = 0;
    float valueHighlightLevel = 0.0f;
    bool inlineEditActive = false;
    std::unique_ptr<InlineEditLabel> inlineEditLabel;
    KovUI::DeferredInlineEditors deferredEditors;
    juce::Component::SafePointer<InlineInputCapsule> inputCapsule;
    juce::Component::SafePointer<juce::Label> valueLabel;
    juce::String savedLabelText;
    bool pointerHeld = false;
    ValueLabelState labelState = ValueLabelState::idle;
    juce::uint32 labelStateStartMs = 0;
    int nextHighlightHoldMs = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InteractiveSlider)
};
