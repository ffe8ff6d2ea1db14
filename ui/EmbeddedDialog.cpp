/*
 * Implements in-window modal dialogs. A content panel is wrapped in a full-window host that turns
 * Escape, Return and optional scrim clicks into a result through one dismiss handler.
 * launchEmbeddedDialog makes the content and the host, hands the host to a DialogOverlayOwner,
 * starts the fade-in and then lets the caller wire buttons to a shared close function. The first
 * call of that close function starts the fade-out, removes the host from the owner when the fade
 * ends, and passes the result on at once. showConfirmDialog is the typed wrapper for a
 * confirm/cancel question.
 */
#include "ui/EmbeddedDialog.h"

#include "ui/DialogContents.h"
#include "ui/PanelPainting.h"

#include <atomic>

namespace KovDialog
{
    KovModalContent::KovModalContent()
    {
        // Not opaque because the panel is painted with rounded corners that leave the edges of the
        // bounds uncovered.
        setOpaque (false);
        // This look-and-feel belongs to the content; showConfirmDialog also installs it on the
        // host, so the host draws with the content's colours.
        dialogLookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xFF4C4C4C));
    }

    KovModalContent::~KovModalContent() = default;

    void KovModalContent::paint (juce::Graphics& g)
    {
        auto style = defaultPanelStyle();
        style.cornerRadius = 12.0f;
        paintPanel (g, getLocalBounds().toFloat(), style);
    }

    //==============================================================================
    DialogKeyOutcome decideDialogKey (const juce::KeyPress& key, bool closing, bool openingFadeRunning,
                                      bool contentAcceptsReturn)
    {
        // A dialog that is already closing answers no further keys, not even Escape.
        if (closing)
            return DialogKeyOutcome::swallow;

        if (key.isKeyCode (juce::KeyPress::escapeKey))
            return DialogKeyOutcome::cancel;

        if (key.isKeyCode (juce::KeyPress::returnKey))
        {
            // For content that refuses a plain Return, only Return with the command modifier
            // confirms; without it the key goes on to the content.
            if (! contentAcceptsReturn && ! key.getModifiers().isCommandDown())
                return DialogKeyOutcome::passOn;

            // Example: Return on content that accepts it gives swallow while the opening fade runs
            // and confirm once the fade has ended.
            return openingFadeRunning ? DialogKeyOutcome::swallow : DialogKeyOutcome::confirm;
        }

        return DialogKeyOutcome::passOn;
    }

    juce::Rectangle<int> placeDialogContent (int hostWidth, int hostHeight, int contentWidth, int contentHeight)
    {
        // Example: a host of 800 x 600 with content of size 0 uses 640 x 384 and places it at (80,
        // 108). Content larger than the host gets a negative origin.
        if (contentWidth <= 0 || contentHeight <= 0)
        {
            contentWidth = 640;
            contentHeight = 384;
        }

        return { (hostWidth - contentWidth) / 2, (hostHeight - contentHeight) / 2, contentWidth, contentHeight };
    }

    //==============================================================================
    EmbeddedDialogHost::EmbeddedDialogHost (std::unique_ptr<KovModalContent> c, std::function<void (int)> dismissHandler)
        : ModalTransitionHost (std::unique_ptr<juce::Component> (c.get())),
          content (c.release()),
          onDismiss (std::move (dismissHandler))
    {
        // The host covers the whole window and catches every click, so nothing underneath reacts
        // while the dialog is open.
        setOpaque (false);
        setInterceptsMouseClicks (true, true);
        // Clicks do not move the focus, so the host keeps the keys it needs for Escape and Return.
        setMouseClickGrabsKeyboardFocus (false);
        setWantsKeyboardFocus (true);

        if (content != nullptr)
            content->setVisible (true);
    }

    EmbeddedDialogHost::~EmbeddedDialogHost()
    {
        // Cleared in the body so the handler is empty for the rest of destruction, including the
        // base class destructor.
        onDismiss = nullptr;
    }

    void EmbeddedDialogHost::setOnDismiss (std::function<void (int)> newOnDismiss)
    {
        onDismiss = std::move (newOnDismiss);
    }

    void EmbeddedDialogHost::dismiss (int code)
    {
        // A copy: the handler may end up deleting this host.
        if (auto handler = onDismiss)
            handler (code);
    }

    void EmbeddedDialogHost::mouseDown (const juce::MouseEvent& e)
    {
        const bool closeOnScrimClick = getProperties().getWithDefault (closeOnScrimClickProperty, false);

        // Off by default; when set, only a click outside the content cancels, or any click when
        // there is no content.
        if (closeOnScrimClick && (content == nullptr || ! content->getBounds().contains (e.getPosition())))
            dismiss (kovRIX::ui::dialogCancelled);
    }

    bool EmbeddedDialogHost::keyPressed (const juce::KeyPress& key)
    {
        const auto acceptsReturn = content != nullptr && content->acceptsReturnKey();

        // Each decision comes from decideDialogKey; this method only maps the outcome to a dismiss
        // call and a handled flag.
        switch (decideDialogKey (key, isClosing(), isOpeningFadeRunning(), acceptsReturn))
        {
            case DialogKeyOutcome::passOn:   return false;
            case DialogKeyOutcome::swallow:  return true;
            case DialogKeyOutcome::cancel:   dismiss (kovRIX::ui::dialogCancelled); return true;
            case DialogKeyOutcome::confirm:  dismiss (kovRIX::ui::dialogConfirmed); return true;
        }

        // Reached only if the switch does not return.
        return false;
    }

    void EmbeddedDialogHost::resized()
    {
        // Keeps the content's current size and only centres it again in the new host size.
        if (content != nullptr)
            content->setBounds (placeDialogContent (getWidth(), getHeight(), content->getWidth(), content->getHeight()));
    }
}

namespace kovRIX::ui
{
    namespace detail
    {
        void launchEmbeddedDialog (juce::Component& owner, ContentFactory factory, ContentConfigure configure,
                                   ContentResult onResult)
        {
            // An owner that does not implement the overlay interface, a missing factory or a
            // factory that returns null all end the launch without a dialog or a result.
            auto* overlays = dynamic_cast<DialogOverlayOwner*> (&owner);

            if (overlays == nullptr || factory == nullptr)
                return;

            auto madeContent = factory();

            if (madeContent == nullptr)
                return;

            // The raw pointer is taken before ownership moves into the host.
            auto* content = madeContent.get();
            auto madeHost = std::make_unique<KovDialog::EmbeddedDialogHost> (std::move (madeContent), nullptr);
            auto* host = madeHost.get();

            // SafePointers let the close function, which buttons can keep, detect an owner,
            // content or host that has already been deleted.
            juce::Component::SafePointer<juce::Component> editorRef (&owner);
            juce::Component::SafePointer<KovDialog::KovModalContent> contentRef (content);
            juce::Component::SafePointer<KovDialog::EmbeddedDialogHost> hostRef (host);
            // Shared by every copy of close, so only the first call does anything; later calls
            // return at once.
            auto closed = std::make_shared<std::atomic<bool>> (false);

            DialogCloseFunction close = [editorRef, contentRef, hostRef, onResult, closed] (DialogResult code)
            {
                if (closed->exchange (true))
                    return;

                // If the host or the owner is gone, close still marks itself used but delivers no
                // result.
                if (hostRef == nullptr || editorRef == nullptr)
                    return;

                hostRef->beginClose ([editorRef, hostRef]
                {
                    // Looked up again: a window half-way through its destruction no longer
                    // counts as the owner, and nothing is removed from it.
                    if (hostRef == nullptr)
                        return;

                    if (auto* window = dynamic_cast<DialogOverlayOwner*> (editorRef.getComponent()))
                        window->removeModalOverlay (hostRef.getComponent());
                });

                // Copies: the handler may close the window, deleting this function's owner.
                auto handler = onResult;
                auto* shownContent = contentRef.getComponent();

                if (handler != nullptr && shownContent != nullptr)
                    handler (shownContent, code);
            };

            // Escape, Return and scrim clicks on the host go through the same close function and
            // so share its guard.
            host->setOnDismiss (close);
            overlays->showModalOverlay (std::move (madeHost));

            // Checked again because the owner now owns the host.
            if (hostRef != nullptr)
                hostRef->beginOpen();

            // Runs after the fade-in has started, so the buttons are wired while the content fades
            // in.
            if (configure != nullptr)
                configure (contentRef.getComponent(), hostRef.getComponent(), close);
        }
    }

    void showConfirmDialog (juce::Component& owner, const juce::String& title, const juce::String& message,
                            const juce::String& confirmText, const juce::String& cancelText,
                            std::function<void (DialogResult)> onResult)
    {
        using KovDialog::ConfirmContent;

        showEmbeddedDialog<ConfirmContent> (
            owner,
            [title, message, confirmText, cancelText]
            {
                return std::make_unique<ConfirmContent> (title, message, confirmText, cancelText);
            },
            [] (ConfirmContent* content, juce::Component* host, DialogCloseFunction close)
            {
                if (content == nullptr || host == nullptr)
                    return;

                // Both buttons call the shared close function, so a second click, or a key pressed
                // after a click, has no effect.
                content->confirmButton.onClick = [close] { close (dialogConfirmed); };
                content->cancelButton.onClick = [close] { close (dialogCancelled); };

                // Only set when it differs, so the same look-and-feel is not installed a second
                // time.
                if (&host->getLookAndFeel() != &content->dialogLookAndFeel)
                    host->setLookAndFeel (&content->dialogLookAndFeel);
            },
            [onResult = std::move (onResult)] (ConfirmContent*, DialogResult code)
            {
                if (onResult != nullptr)
                    onResult (code);
            });
    }
}
