#include "ui/FocusKeeper.h"

namespace KovUI
{
    FocusKeeper::FocusKeeper (juce::Component& f, juce::Component* s)
        : field (&f), scope (s)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    FocusKeeper::~FocusKeeper()
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    }

    bool FocusKeeper::shouldReclaimFrom (juce::Component* focused) const
    {
        auto* f = field.getComponent();

        // Nothing of ours focused: the focus has left the window.
        if (f == nullptr || focused == nullptr || focused == f || f->isParentOf (focused))
            return false;

        // A closed, closing or covered field gives nothing back.
        if (! f->isShowing() || ! f->isEnabled() || ! f->getWantsKeyboardFocus()
            || f->isCurrentlyBlockedByAnotherModalComponent())
            return false;

        if (focused->getTopLevelComponent() != f->getTopLevelComponent())
            return false;

        if (dynamic_cast<juce::TextEditor*> (focused) != nullptr)
            return false;

        if (auto* s = scope.getComponent(); s != nullptr && (s == focused || s->isParentOf (focused)))
            return false;

        // Taking the focus would pull it from another window of the desktop.
        auto* peer = f->getPeer();
        return peer != nullptr && peer->isFocused();
    }

    void FocusKeeper::globalFocusChanged (juce::Component*)
    {
        // The desktop reports focus changes on a later message-loop turn, never from inside one,
        // so taking the focus here does not interrupt another move. Read the focus again: an
        // earlier listener of the same report may have moved it.
        if (shouldReclaimFrom (juce::Component::getCurrentlyFocusedComponent()))
            field->grabKeyboardFocus();
    }
}
