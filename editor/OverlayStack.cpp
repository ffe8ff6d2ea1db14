#include "editor/OverlayStack.h"

#include "ui/EmbeddedDialog.h"

namespace
{
    // Fades a component out through a proxy image of itself, so the component can be hidden
    // or deleted at once.
    void fadeOutThroughProxy (juce::Component& component, int milliseconds)
    {
        juce::Desktop::getInstance().getAnimator().animateComponent (&component, component.getBounds(), 0.0f,
                                                                      milliseconds, true, 1.0, 1.0);
    }
}

OverlayStack::OverlayStack (WindowOperations& w, MenuWatcher& m) : window (w), watcher (m)
{
}

void OverlayStack::releaseFromClosingWindow (juce::CallOutBox& box)
{
    // The framework gives up deleting a dismissed box whose parent is deleted first; taken off
    // the window, the box deletes itself on the next message-loop turn.
    if (box.getParentComponent() == &window.component())
        window.component().removeChildComponent (&box);
}

void OverlayStack::showModalOverlay (std::unique_ptr<juce::Component> overlay)
{
    if (overlay == nullptr)
        return;

    auto* c = overlay.get();
    modalOverlays.push_back (std::move (overlay));
    auto& w = window.component();

    // The focus can only be given to a window on screen; one shown later takes it then.
    auto bringUp = [&w] (juce::Component& component)
    {
        component.setBounds (w.getLocalBounds());
        component.toFront (w.isShowing());
        if (w.isShowing())
            component.grabKeyboardFocus();
    };

    c->setVisible (true);
    w.addChildComponent (c);
    bringUp (*c);

    if (window.isClosing())
        return;

    currentOverlay = c;
    openOverlayCount.fetch_add (1);

    if (auto* top = currentOverlay.getComponent())
        bringUp (*top);

    // A dimmer never darkens a dialog: it goes at once.
    window.updateLayoutAndVisibility();
}

void OverlayStack::removeModalOverlay (juce::Component* c)
{
    if (c == nullptr)
        return;

    auto& w = window.component();

    if (! window.isClosing())
    {
        auto count = openOverlayCount.load();
        while (count > 0 && ! openOverlayCount.compare_exchange_weak (count, count - 1))
        {
        }

        if (currentOverlay.getComponent() == c)
        {
            currentOverlay = nullptr;
            for (auto it = modalOverlays.rbegin(); it != modalOverlays.rend(); ++it)
                if (it->get() != c)
                {
                    currentOverlay = it->get();
                    break;
                }
        }

        window.updateLayoutAndVisibility();

        if (openOverlayCount.load() <= 0)
        {
            watcher.dialogsClosed();

            // Shortcuts work again at once, without a click into the window first; a focus the
            // user has moved to another window stays there.
            if (w.isShowing() && (c->hasKeyboardFocus (true) || isFocusInWindowOutside (w)))
                w.grabKeyboardFocus();
        }
    }

    if (c->getParentComponent() == &w)
        w.removeChildComponent (c);

    const auto found = std::find_if (modalOverlays.begin(), modalOverlays.end(),
                                     [c] (const auto& owned) { return owned.get() == c; });
    if (found != modalOverlays.end())
        modalOverlays.erase (found);
}

void OverlayStack::raiseCurrentOverlay()
{
    auto* top = currentOverlay.getComponent();
    if (top == nullptr)
        return;

    // A child's toFront (true) always grabs the focus: from the dialog's own text field, the next
    // letters would then act as shortcuts behind the dialog.
    top->toFront (false);

    if (top->isShowing() && isFocusInWindowOutside (*top))
        top->grabKeyboardFocus();
}

// True when the keyboard focus is on a component of the editor's window (the host's wrapper
// included) that is not inside area. No focus here, or focus in another window, is false: a
// refresh never pulls the user's typing into the plug-in.
bool OverlayStack::isFocusInWindowOutside (const juce::Component& area) const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == &area || area.isParentOf (focused))
        return false;

    auto* topLevel = window.component().getTopLevelComponent();
    return focused == topLevel || topLevel->isParentOf (focused);
}

void OverlayStack::deleteAllOverlays()
{
    for (auto& overlay : modalOverlays)
    {
        overlay->setLookAndFeel (nullptr);

        // A window closing under a dialog answers nothing.
        if (auto* host = dynamic_cast<KovDialog::EmbeddedDialogHost*> (overlay.get()))
            host->setOnDismiss (nullptr);

        if (overlay->getParentComponent() == &window.component())
            window.component().removeChildComponent (overlay.get());
    }

    modalOverlays.clear();
}

void OverlayStack::releaseCurrentOverlay()
{
    currentOverlay = nullptr;
}

// A menu may be closed from any thread: off the message thread the call is posted to it (unless
// the window is closing) and the caller returns.
bool OverlayStack::isOnMessageThreadElsePost (void (OverlayStack::*close)())
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr)
        return false;

    if (messageManager->isThisTheMessageThread())
        return true;

    if (! window.isClosing())
    {
        juce::Component::SafePointer<juce::Component> safeWindow (&window.component());
        juce::MessageManager::callAsync ([this, safeWindow, close]
        {
            if (safeWindow != nullptr)
                (this->*close)();
        });
    }
    return false;
}

void OverlayStack::closeStateMenu()
{
    if (! isOnMessageThreadElsePost (&OverlayStack::closeStateMenu))
        return;

    if (auto* box = stateMenuCallout.getComponent())
    {
        juce::Desktop::getInstance().getAnimator().cancelAnimation (box, false);
        box->removeComponentListener (&watcher);
        box->setInterceptsMouseClicks (false, false);

        if (window.isClosing())
        {
            box->setLookAndFeel (nullptr);
            box->dismiss();
            releaseFromClosingWindow (*box);
        }
        else
        {
            if (box->isShowing())
                fadeOutThroughProxy (*box, menuFadeMs);

            box->setVisible (false);

            juce::Component::SafePointer<juce::CallOutBox> safeBox (box);
            juce::Timer::callAfterDelay (menuFadeMs, [safeBox]
            {
                if (auto* b = safeBox.getComponent())
                {
                    b->setLookAndFeel (nullptr);
                    b->dismiss();
                }
            });
        }
    }

    stateMenuCallout = nullptr;
}

void OverlayStack::closePresetMenu()
{
    if (! isOnMessageThreadElsePost (&OverlayStack::closePresetMenu))
        return;

    if (auto* box = presetMenuCallout.getComponent())
    {
        juce::Desktop::getInstance().getAnimator().cancelAnimation (box, true);
        box->removeComponentListener (&watcher);
        box->setLookAndFeel (nullptr);
        box->dismiss();

        if (window.isClosing())
            releaseFromClosingWindow (*box);
    }

    presetMenuCallout = nullptr;
    watcher.presetMenuClosed (window.isClosing());
}

void OverlayStack::watchMenu (juce::CallOutBox& box)
{
    box.addComponentListener (&watcher);
}

void OverlayStack::holdStateMenu (juce::CallOutBox& box)
{
    stateMenuCallout = &box;
}

void OverlayStack::holdPresetMenu (juce::CallOutBox& box)
{
    presetMenuCallout = &box;
}

bool OverlayStack::isPresetMenuShowing() const
{
    auto* box = presetMenuCallout.getComponent();
    return box != nullptr && box->isShowing();
}

void OverlayStack::forgetMenu (juce::Component& box)
{
    if (&box == presetMenuCallout.getComponent())
        presetMenuCallout = nullptr;
    if (&box == stateMenuCallout.getComponent())
        stateMenuCallout = nullptr;
}

void OverlayStack::raiseClickFlash (KovUI::StackingOrder& order)
{
    order.raise (clickFlashOverlay);
}

void OverlayStack::flashClickedButton (BarButton& button, float level)
{
    clickFlashOverlay.setOverlayColour (juce::Colours::white);
    clickFlashOverlay.repaint();
    clickFlashOverlay.placeOver (button, button.getCornerRadii(), window.component());
    clickFlashOverlay.pulse (60, 260, juce::jlimit (0.0f, 1.0f, level), 1);
}
