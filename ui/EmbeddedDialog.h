#pragma once

#include "ui/LookAndFeels.h"
#include "ui/ModalTransitionHost.h"

#include <functional>
#include <memory>

namespace kovRIX::ui
{
    // The answer of an in-window dialog.
    using DialogResult = int;
    constexpr DialogResult dialogCancelled = 0;   // cancel button, Escape, a click on the scrim
    constexpr DialogResult dialogConfirmed = 1;   // confirm button, Return

    // The window dialogs open in: the plug-in editor implements this with its overlay stack.
    // A launch from an owner that does not implement it shows nothing and never answers.
    class DialogOverlayOwner
    {
    public:
        virtual ~DialogOverlayOwner() = default;

        // Takes ownership of a dialog host, lays it over the whole window, brings it to the
        // front and gives it the keyboard focus.
        virtual void showModalOverlay (std::unique_ptr<juce::Component> overlay) = 0;

        // Takes a host given to showModalOverlay off the window and deletes it.
        virtual void removeModalOverlay (juce::Component* overlay) = 0;
    };

    // Closes the dialog it was made for with a result. Every copy shares one guard: whatever
    // calls first (a button, a key, a nested callback) wins, later calls do nothing.
    using DialogCloseFunction = std::function<void (DialogResult)>;
}

namespace KovDialog
{
    // Base of every dialog's content: a rounded panel that lends its look to the host.
    class KovModalContent : public juce::Component
    {
    public:
        KovModalContent();
        ~KovModalContent() override;

        void paint (juce::Graphics&) override;

        // Whether a plain Return confirms the dialog (Ctrl+Return always does).
        virtual bool acceptsReturnKey() const { return true; }

        KovDialogLookAndFeel dialogLookAndFeel;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KovModalContent)
    };

    // Property on a host: when true, a click on the scrim outside the content cancels.
    // No dialog of the plug-in sets it.
    inline const juce::Identifier closeOnScrimClickProperty { "closeOnScrimClick" };

    // What a key does to an open dialog.
    enum class DialogKeyOutcome { passOn, swallow, cancel, confirm };

    // Escape cancels at once. Return confirms when the content accepts it or Ctrl is held, but
    // only once the opening fade is over: a Return still held from the previous dialog must not
    // answer a question the user has not read. While closing, every key is swallowed.
    DialogKeyOutcome decideDialogKey (const juce::KeyPress& key, bool closing, bool openingFadeRunning,
                                      bool contentAcceptsReturn);

    // Where a content of the given size sits in a host: centred, 640 x 384 when it has no size.
    juce::Rectangle<int> placeDialogContent (int hostWidth, int hostHeight, int contentWidth, int contentHeight);

    // The full-window layer of one dialog: fades its content in and out and turns Escape,
    // Return and (optionally) scrim clicks into a result.
    class EmbeddedDialogHost : public kovRIX::ui::ModalTransitionHost
    {
    public:
        EmbeddedDialogHost (std::unique_ptr<KovModalContent> content, std::function<void (int)> onDismiss);
        ~EmbeddedDialogHost() override;

        void setOnDismiss (std::function<void (int)> newOnDismiss);

        KovModalContent* getDialogContent() const noexcept { return content; }

        void mouseDown (const juce::MouseEvent&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void resized() override;

    private:
        void dismiss (int code);

        KovModalContent* content;
        std::function<void (int)> onDismiss;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedDialogHost)
    };

    class ConfirmContent;
    class PresetNameContent;
}

namespace kovRIX::ui
{
    namespace detail
    {
        using ContentFactory = std::function<std::unique_ptr<KovDialog::KovModalContent>()>;
        using ContentConfigure = std::function<void (KovDialog::KovModalContent*, juce::Component*, DialogCloseFunction)>;
        using ContentResult = std::function<void (KovDialog::KovModalContent*, DialogResult)>;

        void launchEmbeddedDialog (juce::Component& owner, ContentFactory factory, ContentConfigure configure,
                                   ContentResult onResult);
    }

    // Shows a dialog inside the owner's window. `factory` makes the content; `configure` (may be
    // empty) runs once the host is shown and fading in, and wires the content's buttons to the
    // close function; `onResult` (may be empty) gets the result at once when the dialog starts
    // closing, about 250 ms before the host is removed. An owner that is not a
    // DialogOverlayOwner gets no dialog and no result.
    template <typename ContentType>
    void showEmbeddedDialog (juce::Component& owner,
                             std::function<std::unique_ptr<ContentType>()> factory,
                             std::function<void (ContentType*, juce::Component*, DialogCloseFunction)> configure,
                             std::function<void (ContentType*, DialogResult)> onResult)
    {
        static_assert (std::is_base_of_v<KovDialog::KovModalContent, ContentType>);

        detail::ContentFactory makeContent;
        detail::ContentConfigure configureContent;
        detail::ContentResult deliverResult;

        if (factory != nullptr)
            makeContent = [f = std::move (factory)]() -> std::unique_ptr<KovDialog::KovModalContent> { return f(); };

        if (configure != nullptr)
            configureContent = [c = std::move (configure)] (KovDialog::KovModalContent* content, juce::Component* host,
                                                            DialogCloseFunction close)
            {
                c (static_cast<ContentType*> (content), host, std::move (close));
            };

        if (onResult != nullptr)
            deliverResult = [r = std::move (onResult)] (KovDialog::KovModalContent* content, DialogResult code)
            {
                r (static_cast<ContentType*> (content), code);
            };

        detail::launchEmbeddedDialog (owner, std::move (makeContent), std::move (configureContent), std::move (deliverResult));
    }

    // The question and message dialog of every preset flow: a title, a message, a confirm button
    // (confirmText, "OK" when empty) and a cancel button (hidden when cancelText is empty).
    void showConfirmDialog (juce::Component& owner, const juce::String& title, const juce::String& message,
                            const juce::String& confirmText, const juce::String& cancelText,
                            std::function<void (DialogResult)> onResult);
}
