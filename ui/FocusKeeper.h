#pragma once

#include "ui/WindowFocusKeeper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace KovUI
{
    // Keeps the keyboard focus on an open text field of the plug-in's window, whatever order the
    // focus events of a click come in.
    //
    // Under a click-to-focus window manager every click on the window makes the manager focus the
    // host's window and the framework take the focus straight back, and a host may answer its
    // window's focus by taking the focus once more. On the way the framework re-focuses what had
    // the focus before the click and tells nothing that took it in between. So the keeper:
    // - gives the focus back to the field when another non-text component of the same window has
    //   it while the field is owed it (opened during the bounce, or the window got its focus back);
    // - takes the window's focus back from the rest of the host's window when the host took it in
    //   answer to a click here (WindowFocusWatch);
    // - takes it back as well when the host's window is activated again (title bar, Alt+Tab, the
    //   window manager) after the focus had left straight from the field to another top-level
    //   window, as a desktop application gives its last control the keys when it comes back; when
    //   the user went to the host's own window first, the host keeps its keys;
    // - tells the owner when the user moved the focus from the field to another component of its
    //   window (`onFocusMovedAway`); a window that loses the focus does not count: the field stays
    //   open and has the focus again when its window has.
    // It leaves the focus alone when it goes to another application or window, to another text
    // field, and when it moves inside the field's scope (the dialog owning the field).
    //
    // Those moves are seen by looking at the window system's focus every 50 ms. A stop shorter
    // than one look is not seen (from the field through the host's window to another window
    // within 50 ms counts as straight from the field), and the host's window coming back looks
    // the same whichever way it came back (its title bar, Alt+Tab, a click on one of its own
    // controls: that click then reaches the host, the keys the field).
    //
    // Own it with the field, declared after it, so it stops listening before the field dies.
    class FocusKeeper : private juce::FocusChangeListener,
                        private juce::Timer,
                        private juce::AsyncUpdater
    {
    public:
        // `scope`, when given, is the component inside which the focus may move freely.
        explicit FocusKeeper (juce::Component& field, juce::Component* scope = nullptr);
        ~FocusKeeper() override;

        // When set: called on a later message-loop turn once the focus moved from the field to
        // another component of its window, outside the scope; the owner closes the field. Without
        // it the keeper takes the focus back instead.
        std::function<void()> onFocusMovedAway;

        // The field has just lost the keyboard focus (KeptTextEditor reports it).
        void fieldLostFocus();
        // The user moved the focus from the field to another component of its window.
        bool hasSeenTheFocusMoveAway() const noexcept { return movedAway; }
        // Where the latest look found the window system's focus (never `unknown`).
        WindowFocus lastSeenFocus() const noexcept { return lastSeen; }

    private:
        // Whether the keeper would take the focus back from `focused` now.
        bool shouldReclaimFrom (juce::Component* focused) const;
        bool isFieldOpen() const;
        // Brings the focus back to the field where it is owed it.
        void keep();
        // Follows where the focus went between two looks at the window system's focus.
        void follow (const WindowFocusWatch::Look& look);

        void globalFocusChanged (juce::Component* focusedComponent) override;
        void timerCallback() override;
        void handleAsyncUpdate() override;

        juce::Component::SafePointer<juce::Component> field, scope;
        // The press and pointer bookkeeping; the field, opened by a click here, starts owed the focus.
        WindowFocusWatch watch;
        bool movedAway = false;

        // Where the focus went while the field stayed open.
        enum class Away
        {
            no,                   // the window has it, or the host took it in a bounce
            straightFromField,    // from the field to another top-level window: owed on return
            returning,            // taken back on the host's window's return, until it settles
            toHost                // the user went to the host's own window: the host keeps it
        };
        Away away = Away::no;
        WindowFocus lastSeen = WindowFocus::here;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusKeeper)
    };

    // A text field whose focus a FocusKeeper keeps: it tells the keeper at once when it loses
    // the focus, while the framework still knows where the focus went.
    class KeptTextEditor : public juce::TextEditor
    {
    public:
        KeptTextEditor() = default;
        ~KeptTextEditor() override;

        // Starts keeping the focus on this field; see FocusKeeper for `scope` and `onMovedAway`.
        void keepFocus (juce::Component* scope = nullptr, std::function<void()> onMovedAway = {});
        void stopKeepingFocus();
        // The keeper while the focus is kept, else null.
        const FocusKeeper* focusKeeper() const noexcept { return keeper.get(); }

    protected:
        void focusGained (FocusChangeType cause) override;
        void focusLost (FocusChangeType cause) override;

    private:
        std::unique_ptr<FocusKeeper> keeper;
        // Where the user moved the focus once the field began to close.
        juce::Component::SafePointer<juce::Component> focusMovedTo;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeptTextEditor)
    };
}
