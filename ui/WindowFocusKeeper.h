#pragma once

#include "ui/NativeWindowFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace KovUI
{
    // Under a click-to-focus window manager every press on a plug-in's window makes the manager
    // focus the host's top-level window while the framework takes the focus back, and the host
    // may answer its window's focus by taking the focus once more: the bounce can end on the
    // host's window, with the pointer still over the plug-in. This watch keeps what the keepers
    // need to undo that and nothing else: whether the pointer has stayed in the window since the
    // last press there (a press in the host's own controls is outside it), and a look at the
    // window system's focus that takes the window's focus back from the rest of the host's
    // window when the window is owed it. FocusKeeper (an open field) and WindowFocusKeeper (the
    // whole window) share it.
    class WindowFocusWatch : private juce::MouseListener
    {
    public:
        // `window`: any component of the watched window. `owedAtStart`: whether the window is
        // owed the focus before any press (a field opened by the click that is still down).
        WindowFocusWatch (juce::Component& window, bool owedAtStart);
        ~WindowFocusWatch() override;

        // Called on every press in the window (the mouse listener's, on the message thread).
        std::function<void()> onPressInWindow;

        bool isInOwnWindow (const juce::Component* c) const;

        // The pointer has stayed in the window since the last press there. Asks where the pointer
        // is; once it has left, the window is owed nothing until the next press.
        bool isOwedAfterPress (juce::ComponentPeer& peer);

        struct Look
        {
            WindowFocus seen = WindowFocus::unknown;
            bool reclaimed = false;   // the window asked for its focus back
        };

        // Where the focus is. From the rest of the host's window it is taken back when the window
        // is owed it after a press here, or `owedAnyway`. Seen on another top-level window, the
        // user went there: the press is paid.
        Look look (juce::ComponentPeer& peer, bool owedAnyway = false);

        // The window has had the focus without a break for `settleMs` at the latest looks: a
        // bounce has ended.
        bool hasSettledHere() const noexcept;
        void restartSettling() noexcept { hereSinceMs = 0; }

        // Long enough for a host that answers its window's focus late on a busy machine.
        static constexpr juce::uint32 settleMs = 1000;

    private:
        void mouseDown (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

        juce::Component::SafePointer<juce::Component> window;
        bool pointerStayed;
        juce::uint32 hereSinceMs = 0;   // 0 while not seen here
    };

    // Keeps the keyboard focus on the plug-in's window after a press in it, so that its shortcuts
    // work right after any click, without taking the focus from the host when the user goes
    // elsewhere. Idle until a press in the window; then it looks at the window system's focus
    // every 50 ms until the focus has stayed here for a while, the pointer left the window, a
    // press fell elsewhere or the focus went to another top-level window.
    //
    // When the window system's focus is here but no component has the framework's focus (the
    // window's focus-in was taken while the focus was already gone again), the window gets it as
    // on a focus-in: back to what had it (the window, a field, an open menu), so that the keys
    // reach the window's listeners.
    //
    // Own it with the window, for its whole life.
    class WindowFocusKeeper : private juce::Timer
    {
    public:
        // `window`: any component of the plug-in's window.
        explicit WindowFocusKeeper (juce::Component& window);
        ~WindowFocusKeeper() override;

        bool isWatching() const noexcept { return isTimerRunning(); }

    private:
        void timerCallback() override;

        juce::Component::SafePointer<juce::Component> window;
        WindowFocusWatch watch;
        juce::uint32 pressedAtMs = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowFocusKeeper)
    };

    // How often the keepers look at the window's focus: the framework reports only the focus
    // changes it sees itself, not every move the window system makes.
    constexpr int focusCheckIntervalMs = 50;
}
