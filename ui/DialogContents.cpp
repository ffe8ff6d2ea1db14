/*
 * Builds the contents of the modal dialogs: a confirmation with one or two buttons, a one-line
 * text input, and the preset-name form of that input. The geometry lives in pure functions in
 * layout that turn a size into rectangles, so each resized() places the header through placeHeader
 * and copies the rectangles it gets back. Constructors set the fonts, colours and texts, then call
 * setSize; for a confirmation, the height comes from its message. In the text dialogs, Return in
 * the field goes through returnHandler to onSubmit, which the owner sets.
 */
#include "ui/DialogContents.h"

#include "ui/EmbeddedFonts.h"

#include <cmath>

namespace KovDialog
{
    namespace
    {
        const juce::Colour headerTextColour { 0xFFF2F0E9 };
        const juce::Colour messageTextColour { 0xFFFFFFFF };

        void setUpHeaderLabel (juce::Label& label, const juce::String& text, const juce::Font& font)
        {
            label.setText (text, juce::dontSendNotification);
            label.setFont (font);
            label.setColour (juce::Label::textColourId, headerTextColour);
            label.setJustificationType (juce::Justification::centredLeft);
        }

        // refreshLayout runs last, after the text and the font are both in place.
        void setUpMessageLabel (kovRIX::ui::ModalMessageLabel& label, const juce::String& text)
        {
            label.setText (text, juce::dontSendNotification);
            label.setFont (makeMontserratMediumFontNoFallback (16.0f));
            label.setColour (juce::Label::textColourId, messageTextColour);
            label.setJustificationType (juce::Justification::centred);
            label.refreshLayout();
        }

        int brandTextWidth()
        {
            // Measured in the same bold 16 px font the constructors give the brand label, so the
            // brand column matches the drawn text.
            return measureTextWidth (brandText(), makeMontserratBoldFontNoFallback (16.0f));
        }

        void placeHeader (juce::Component& content, juce::Label& brand, juce::Label& title, int headerHeight)
        {
            const auto row = layout::headerRow (content.getWidth(), content.getHeight(), headerHeight, brandTextWidth());
            brand.setBounds (row.brand);
            title.setBounds (row.title);
        }
    }

    int measureTextWidth (const juce::String& text, const juce::Font& font)
    {
        // Rounded up so a fractional width still leaves room for all of the text; 57.2 becomes 58.
        return (int) std::ceil (measureLineWidth (text, font));
    }

    const juce::String& brandText()
    {
        // A function-local static, so the returned reference stays valid for the life of the
        // program.
        static const juce::String text ("kovRIX  |");
        return text;
    }

    void applyDialogButtonLook (BarButton& button)
    {
        // With accentStyle set, currentLook uses the role-based colours. accentHover replaces
        // their hover colour with the pink, and forceLightText keeps the text white.
        button.forceLightText = true;
        button.accentStyle = true;
        button.accentHover = true;
        button.setCornerRadius (12.0f);   // invalidates the shape and repaints
    }

    //==============================================================================
    namespace layout
    {
        int confirmHeight (int messagePreferredHeight)
        {
            // Adds 112 px to the message for the header, margins and buttons, then clamps to
            // 180..360. A preferred height of 40 gives 180, and 300 gives 360.
            return juce::jlimit (confirmMinHeight, confirmMaxHeight, messagePreferredHeight + 112);
        }

        HeaderRow headerRow (int width, int height, int headerHeight, int brandTextWidthPixels)
        {
            // Leaves 12 px margins at the sides and 6 px at the top and bottom of the header. The
            // row shrinks to the content height when the content is shorter than the header. For
            // width 480 and a 70 px brand text, the brand is 80 wide at x = 12 and the title is
            // 376 wide at x = 92.
            const auto rowWidth = juce::jmax (0, width - 24);
            const auto rowHeight = juce::jmax (0, juce::jmin (height, headerHeight) - 12);
            const auto brandWidth = juce::jmin (rowWidth, brandTextWidthPixels + 10);
            return { { 12, 6, brandWidth, rowHeight }, { 12 + brandWidth, 6, rowWidth - brandWidth, rowHeight } };
        }

        ConfirmLayout confirmLayout (int w, int h, bool cancelVisible)
        {
            const auto c = juce::jmin (h, confirmHeaderHeight);
            ConfirmLayout result;
            // The message starts 6 px below the header and ends at least 112 px above the bottom,
            // which leaves room for the buttons. For a 480 by 180 dialog it sits at y = 46, is 452
            // wide and is min (140, 80) - 12 = 68 high.
            result.message = { 14, c + 6, juce::jmax (0, w - 28),
                               juce::jmax (0, juce::jmin (h - c, juce::jmax (0, h - 100)) - 12) };

            // The buttons sit 54 px above the bottom edge, so 22 px remain below them.
            const auto y = h - 54;

            if (cancelVisible)
            {
                // The two buttons and their gap are centred as one group. For width 480, x = (480
                // - 276) / 2 = 102, and the cancel button starts at 250.
                const auto x = (w - (2 * buttonWidth + buttonGap)) / 2;
                result.confirm = { x, y, buttonWidth, buttonHeight };
                result.cancel = { x + buttonWidth + buttonGap, y, buttonWidth, buttonHeight };
            }
            else
            {
                result.confirm = { (w - buttonWidth) / 2, y, buttonWidth, buttonHeight };
            }

            return result;
        }

        PresetNameLayout presetNameLayout (int w, int h, int promptPreferredHeight)
        {
            const auto d = juce::jmin (h, presetNameHeaderHeight);
            const auto rowWidth = juce::jmax (0, w - 24);
            // The prompt row is the prompt height plus 12, kept within 36..48 px, and the header,
            // prompt and field are centred vertically. For 640 by 224 with a 24 px prompt, top =
            // (224 - 48 - 36 - 94) / 2 = 23, so the prompt sits at y = 77 and the field at 115.
            const auto p = juce::jlimit (36, 48, promptPreferredHeight + 12);
            const auto top = juce::jmax (0, (h - d - p - 94) / 2);
            const auto x = (w - (2 * buttonWidth + buttonGap)) / 2;

            PresetNameLayout result;
            result.prompt = { 12, top + d + 6, rowWidth, juce::jmax (0, p - 12) };
            // The field is inset 24 px on each side and is a fixed 32 px high.
            result.field = { 24, top + d + 8 + p, juce::jmax (0, w - 48), 32 };
            result.confirm = { x, h - 54, buttonWidth, buttonHeight };
            result.cancel = { x + buttonWidth + buttonGap, h - 54, buttonWidth, buttonHeight };
            return result;
        }
    }

    //==============================================================================
    ConfirmContent::ConfirmContent (const juce::String& title, const juce::String& message,
                                    const juce::String& confirmText, const juce::String& cancelText)
        : confirmButton (confirmText.isEmpty() ? juce::String ("OK") : confirmText,
                         makeMontserratMediumFontNoFallback (16.0f)),
          cancelButton (cancelText.isEmpty() ? juce::String ("CANCEL") : cancelText,
                        makeMontserratMediumFontNoFallback (16.0f))
    {
        setUpHeaderLabel (brandLabel, brandText(), makeMontserratBoldFontNoFallback (16.0f));
        setUpHeaderLabel (titleLabel, title, makeMontserratMediumFontNoFallback (16.0f));
        setUpMessageLabel (messageLabel, message);

        // Both buttons get the dialog look and are shown in upper case, whatever case the caller
        // passed.
        for (auto* button : { &confirmButton, &cancelButton })
        {
            applyDialogButtonLook (*button);
            button->setText (button->getButtonText().toUpperCase());
        }

        addAndMakeVisible (brandLabel);
        addAndMakeVisible (titleLabel);
        addAndMakeVisible (messageLabel);
        addAndMakeVisible (confirmButton);
        addAndMakeVisible (cancelButton);

        // An empty cancel text hides the cancel button, which keeps its default label.
        // confirmLayout then centres the confirm button alone.
        if (cancelText.isEmpty())
            cancelButton.setVisible (false);

        // The height comes from the message's preferred height at 452 px, which is the width
        // confirmLayout gives the message in a 480 px dialog.
        setSize (layout::confirmWidth,
                 layout::confirmHeight (messageLabel.getPreferredHeightForWidth (layout::confirmMessageWidth)));
    }

    ConfirmContent::~ConfirmContent() = default;

    void ConfirmContent::resized()
    {
        placeHeader (*this, brandLabel, titleLabel, layout::confirmHeaderHeight);

        const auto parts = layout::confirmLayout (getWidth(), getHeight(), cancelButton.isVisible());
        messageLabel.setBounds (parts.message);
        confirmButton.setBounds (parts.confirm);

        if (cancelButton.isVisible())
            cancelButton.setBounds (parts.cancel);
    }

    //==============================================================================
    bool KovDialogTextEditor::keyPressed (const juce::KeyPress& key)
    {
        // Returning false passes Escape on toward the parent components, so the dialog host
        // receives it. Escape also does not count as typing.
        if (key.isKeyCode (juce::KeyPress::escapeKey))
            return false;

        // Every other key except Return marks the field as typed into, arrows and shortcuts
        // included.
        if (! key.isKeyCode (juce::KeyPress::returnKey))
            typedInto = true;

        return juce::TextEditor::keyPressed (key);
    }

    void KovDialogTextEditor::returnPressed()
    {
        // With no handler set, the framework's own Return handling runs.
        if (returnHandler != nullptr)
            returnHandler();
        else
            juce::TextEditor::returnPressed();
    }

    //==============================================================================
    TextInputContent::TextInputContent (const juce::String& title, const juce::String& prompt,
                                        const juce::String& initialText)
        : confirmButton ("OK", makeMontserratMediumFontNoFallback (16.0f)),
          cancelButton ("CANCEL", makeMontserratMediumFontNoFallback (16.0f))
    {
        // Keeps the focus on the field while the dialog is open; moves inside the dialog's card
        // are its own. The layer holding the card has no use for the focus: the field passes
        // Escape on to it.
        textEditor.keepFocus (this);

        setUpHeaderLabel (brandLabel, brandText(), makeMontserratBoldFontNoFallback (16.0f));
        setUpHeaderLabel (titleLabel, title, makeMontserratMediumFontNoFallback (16.0f));
        setUpMessageLabel (promptLabel, prompt);
        addAndMakeVisible (brandLabel);
        addAndMakeVisible (titleLabel);
        addAndMakeVisible (promptLabel);

        addAndMakeVisible (textEditor);
        // A single-line field, so Return goes to returnPressed and on to returnHandler instead of
        // starting a new line.
        textEditor.setMultiLine (false, false);
        textEditor.setReturnKeyStartsNewLine (false);
        textEditor.setPopupMenuEnabled (true);
        textEditor.setFont (makeMontserratMediumFontNoFallback (16.0f));
        // The true argument asks the editor to send its text-changed notification for the initial
        // text.
        textEditor.setText (initialText, true);
        textEditor.setJustification (juce::Justification::centred);
        textEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFF2D2D2D));
        textEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
        textEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x42D368AC));
        textEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
        textEditor.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xFFD368AC));
        textEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        textEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        textEditor.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80FFFFFF));
        textEditor.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xFF383838));
        textEditor.returnHandler = [this]
        {
            // Like its host, the field takes no Return before the dialog has finished opening:
            // a Return pressed twice on the previous dialog must not submit this one unread. A
            // Return after typing in this field was meant for it, however quickly it came.
            if (auto* host = dynamic_cast<kovRIX::ui::ModalTransitionHost*> (getParentComponent()))
                if (host->isOpeningFadeRunning() && ! textEditor.hasBeenTypedInto())
                    return;

            // onSubmit is optional; with none set, Return does nothing.
            if (onSubmit != nullptr)
                onSubmit();
        };

        // The buttons keep their upper-case default labels, and their click actions are not set
        // here.
        for (auto* button : { &confirmButton, &cancelButton })
        {
            applyDialogButtonLook (*button);
            addAndMakeVisible (*button);
        }

        setSize (layout::textInputWidth, layout::textInputHeight);
    }

    TextInputContent::~TextInputContent() = default;

    //==============================================================================
    PresetNameContent::PresetNameContent (const juce::String& title, const juce::String& prompt,
                                          const juce::String& initialText)
        : TextInputContent (title, prompt, initialText)
    {
        // Replaces the 640 by 384 size set by the base constructor with the shorter preset-name
        // size. The prompt then gets a 15 px font.
        setSize (layout::presetNameWidth, layout::presetNameHeight);
        promptLabel.setFont (makeMontserratMediumFontNoFallback (15.0f));
        promptLabel.refreshLayout();
        // Only the confirm label changes; the cancel button keeps CANCEL.
        confirmButton.setText ("SAVE");
    }

    void PresetNameContent::resized()
    {
        placeHeader (*this, brandLabel, titleLabel, layout::presetNameHeaderHeight);

        // The prompt is measured at width - 24, the row width presetNameLayout gives it, so the
        // measured height matches the drawn one.
        const auto parts = layout::presetNameLayout (getWidth(), getHeight(),
                                                     promptLabel.getPreferredHeightForWidth (getWidth() - 24));
        promptLabel.setBounds (parts.prompt);
        textEditor.setBounds (parts.field);
        confirmButton.setBounds (parts.confirm);
        cancelButton.setBounds (parts.cancel);
    }
}
