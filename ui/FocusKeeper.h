#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace KovUI
{
    // Keeps the keyboard focus on an open text field inside its window.
    //
    // Under a click-to-focus window manager every click makes the manager focus the host's
    // window and the framework take the focus straight back; on that focus-in the framework
    // re-focuses whatever had the focus before the click and tells nothing that took it in
    // between. A field opened by that click is left open without the focus, and what is typed
    // goes elsewhere. The keeper gives the focus back to the field when another non-text
    // component of the same window takes it. It leaves the focus alone when it leaves the
    // window (the host's keys stay the host's), when it goes to another text field, and when it
    // moves inside the field's scope (the dialog owning the field).
    //
    // Own it with the field, declared after it, so it stops listening before the field dies.
    class FocusKeeper : private juce::FocusChangeListener
    {
    public:
        // `scope`, when given, is the component inside which the focus may move freely.
        explicit FocusKeeper (juce::Component& field, juce::Component* scope = nullptr);
        ~FocusKeeper() override;

    private:
        // Whether the keeper would take the focus back from `focused` now.
        bool shouldReclaimFrom (juce::Component* focused) const;
        void globalFocusChanged (juce::Component* focusedComponent) override;

        juce::Component::SafePointer<juce::Component> field, scope;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusKeeper)
    };
}
