#include "ui/FocusKeeper.h"

#include "ui/NativeWindowFocus.h"

namespace KovUI
{
    FocusKeeper::FocusKeeper (juce::Component& f, juce::Component* s)
        : field (&f), scope (s), watch (f, true)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
        startTimer (focusCheckIntervalMs);
    }

    FocusKeeper::~FocusKeeper()
    {
        stopTimer();
        cancelPendingUpdate();
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    }

    bool FocusKeeper::isFieldOpen() const
    {
        // A closed, closing or covered field is owed nothing.
        auto* f = field.getComponent();
        return f != nullptr && f->isShowing() && f->isEnabled() && f->getWantsKeyboardFocus()
            && ! f->isCurrentlyBlockedByAnotherModalComponent();
    }

    bool FocusKeeper::shouldReclaimFrom (juce::Component* focused) const
    {
        auto* f = field.getComponent();

        // Nothing of ours focused: the focus has left the window.
        if (f == nullptr || focused == nullptr || focused == f || f->isParentOf (focused))
            return false;

        if (! isFieldOpen() || ! watch.isInOwnWindow (focused))
            return false;

        if (dynamic_cast<juce::TextEditor*> (focused) != nullptr)
            return false;

        if (auto* s = scope.getComponent(); s != nullptr && (s == focused || s->isParentOf (focused)))
            return false;

        // Taking the focus would pull it from another window of the desktop.
        auto* peer = f->getPeer();
        return peer != nullptr && peer->isFocused();
    }

    void FocusKeeper::keep()
    {
        auto* f = field.getComponent();
        if (f == nullptr || movedAway || ! isFieldOpen())
            return;

        auto* peer = f->getPeer();
        if (peer == nullptr)
            return;

        // Besides the host's own window taking the focus in answer to the click that brought the
        // user here, the window is owed it when the host's window comes back after the focus left
        // straight from the field for another window. Anything else is the user's doing.
        const auto look = watch.look (*peer, away == Away::straightFromField || away == Away::returning);
        follow (look);

        if (look.seen == WindowFocus::here || (look.seen == WindowFocus::unknown && peer->isFocused()))
        {
            // The window has the focus: the field gets it unless the user put it elsewhere.
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            if (focused == nullptr || shouldReclaimFrom (focused))
                f->grabKeyboardFocus();
        }
    }

    void FocusKeeper::follow (const WindowFocusWatch::Look& look)
    {
        switch (look.seen)
        {
            case WindowFocus::here:
                if (away != Away::returning || watch.hasSettledHere())
                    away = Away::no;
                break;

            case WindowFocus::elsewhere:
                // Straight from the field, or on the way back before the return settled.
                if (lastSeen == WindowFocus::here || away == Away::returning)
                    away = Away::straightFromField;
                break;

            case WindowFocus::elsewhereInHost:
                if (look.reclaimed && away == Away::straightFromField)
                    away = Away::returning;
                else if (! look.reclaimed && lastSeen == WindowFocus::here)
                    away = Away::toHost;
                break;

            case WindowFocus::unknown:
                return;
        }

        lastSeen = look.seen;
    }

    void FocusKeeper::fieldLostFocus()
    {
        // The framework has already set the new focus: nothing (the window lost it), another
        // window, or another component of this one.
        auto* f = field.getComponent();
        auto* now = juce::Component::getCurrentlyFocusedComponent();

        if (f == nullptr || ! onFocusMovedAway || now == nullptr || now == f || f->isParentOf (now))
            return;

        if (! watch.isInOwnWindow (now))
            return;

        if (auto* s = scope.getComponent(); s != nullptr && (s == now || s->isParentOf (now)))
            return;

        movedAway = true;
        stopTimer();
        triggerAsyncUpdate();
    }

    void FocusKeeper::globalFocusChanged (juce::Component*)
    {
        // The desktop reports focus changes on a later message-loop turn, never from inside one,
        // so taking the focus here does not interrupt another move.
        keep();
    }

    void FocusKeeper::timerCallback()
    {
        keep();
    }

    void FocusKeeper::handleAsyncUpdate()
    {
        // The owner closes the field, which may delete this keeper: nothing here after the call.
        if (movedAway && onFocusMovedAway)
        {
            auto closeField = onFocusMovedAway;
            closeField();
        }
    }

    //==============================================================================
    KeptTextEditor::~KeptTextEditor()
    {
        keeper.reset();
    }

    void KeptTextEditor::keepFocus (juce::Component* scope, std::function<void()> onMovedAway)
    {
        focusMovedTo = nullptr;
        keeper = std::make_unique<FocusKeeper> (*this, scope);
        keeper->onFocusMovedAway = std::move (onMovedAway);
    }

    void KeptTextEditor::stopKeepingFocus()
    {
        keeper.reset();
    }

    void KeptTextEditor::focusGained (FocusChangeType cause)
    {
        juce::TextEditor::focusGained (cause);

        // The window getting the focus back hands it to what had it when the window last lost it:
        // this field, when the window manager took the focus before the click that moved it on
        // reached us. The field is closing; the focus belongs where the user put it.
        if (auto* target = focusMovedTo.getComponent(); target != nullptr && target->isShowing())
            target->grabKeyboardFocus();
    }

    void KeptTextEditor::focusLost (FocusChangeType cause)
    {
        juce::TextEditor::focusLost (cause);

        if (keeper != nullptr)
        {
            keeper->fieldLostFocus();

            if (keeper->hasSeenTheFocusMoveAway() && focusMovedTo == nullptr)
                focusMovedTo = juce::Component::getCurrentlyFocusedComponent();
        }
    }
}
