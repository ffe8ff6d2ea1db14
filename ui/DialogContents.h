#pragma once

#include "ui/BarButton.h"
#include "ui/EmbeddedDialog.h"
#include "ui/FocusKeeper.h"
#include "ui/ModalTransitionHost.h"

#include <functional>

namespace KovDialog
{
    // The width of one line of text in a font, rounded up to a whole pixel.
    int measureTextWidth (const juce::String& text, const juce::Font& font);

    // Window-free geometry of the dialog contents.
    namespace layout
    {
        constexpr int confirmWidth = 480;
        constexpr int confirmMessageWidth = 452;
        constexpr int confirmMinHeight = 180;
        constexpr int confirmMaxHeight = 360;
        constexpr int textInputWidth = 640;
        constexpr int textInputHeight = 384;
        constexpr int presetNameWidth = 640;
        constexpr int presetNameHeight = 224;
        constexpr int buttonWidth = 128;
        constexpr int buttonHeight = 32;
        constexpr int buttonGap = 20;
        constexpr int confirmHeaderHeight = 40;
        constexpr int presetNameHeaderHeight = 48;

        // Height of a confirmation whose message needs `messagePreferredHeight` at 452 px.
        int confirmHeight (int messagePreferredHeight);

        struct HeaderRow { juce::Rectangle<int> brand, title; };

        // The brand label takes its text's width plus 10, the title what is left; the brand
        // never leaves the row, however long the title.
        HeaderRow headerRow (int width, int height, int headerHeight, int brandTextWidth);

        struct ConfirmLayout { juce::Rectangle<int> message, confirm, cancel; };
        ConfirmLayout confirmLayout (int width, int height, bool cancelVisible);

        struct PresetNameLayout { juce::Rectangle<int> prompt, field, confirm, cancel; };
        PresetNameLayout presetNameLayout (int width, int height, int promptPreferredHeight);
    }

    // The brand text opening every dialog's header row.
    const juce::String& brandText();

    // Gives a bar button the dialog look: light text, the accent colours, 12 px corners.
    void applyDialogButtonLook (BarButton& button);

    // A question, an error or a notice with one or two buttons.
    class ConfirmContent : public KovModalContent
    {
    public:
        ConfirmContent (const juce::String& title, const juce::String& message,
                        const juce::String& confirmText, const juce::String& cancelText);
        ~ConfirmContent() override;

        void resized() override;

        juce::Label brandLabel, titleLabel;
        kovRIX::ui::ModalMessageLabel messageLabel;
        BarButton confirmButton, cancelButton;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmContent)
    };

    // The one-line field of the text dialogs: Return can be sent elsewhere, and Escape is
    // passed on so it reaches the dialog host (the framework's editor would swallow it).
    class KovDialogTextEditor : public KovUI::KeptTextEditor
    {
    public:
        KovDialogTextEditor() = default;

        std::function<void()> returnHandler;

        bool keyPressed (const juce::KeyPress& key) override;
        void returnPressed() override;

        // True once a key other than Return or Escape reached the field: someone is working in it.
        bool hasBeenTypedInto() const noexcept { return typedInto; }

    private:
        bool typedInto = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KovDialogTextEditor)
    };

    // A title, a prompt, a text field and two buttons.
    class TextInputContent : public KovModalContent
    {
    public:
        TextInputContent (const juce::String& title, const juce::String& prompt, const juce::String& initialText);
        ~TextInputContent() override;

        bool acceptsReturnKey() const override { return true; }

        std::function<void()> onSubmit;

        juce::Label brandLabel, titleLabel;
        kovRIX::ui::ModalMessageLabel promptLabel;
        KovDialogTextEditor textEditor;
        BarButton confirmButton, cancelButton;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextInputContent)
    };

    // The preset name question of the save flows: "SAVE" and "CANCEL".
    class PresetNameContent : public TextInputContent
    {
    public:
        PresetNameContent (const juce::String& title, const juce::String& prompt, const juce::String& initialText);

        void resized() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNameContent)
    };
}
