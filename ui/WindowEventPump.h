#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace KovUI
{
    // Dispatches window-system events that would otherwise wait in the connection to the display.
    //
    // On X11 the message loop hears of new events only when the connection's socket has data.
    // Every call that waits for the display's reply (where the focus is, where the pointer is, a
    // sync after taking the focus: the framework and the focus keeper make them between events)
    // first reads whatever is on the socket into the connection's own queue. Events read that way
    // (typed keys, clicks) leave the socket empty, so they wait there until the next event comes
    // in; on a busy machine, or a window with nothing moving, that can be seconds, and typed text
    // looks lost. The pump looks at the queue once per display frame and hands what waits there
    // to the windows, as the loop would have.
    //
    // Owned by the window, for its life. Elsewhere than X11 it does nothing.
    class WindowEventPump : private juce::Timer
    {
    public:
        WindowEventPump();
        ~WindowEventPump() override;

        // Hands the waiting events to the windows now; returns how many were waiting.
        static int dispatchWaitingEvents();

    private:
        void timerCallback() override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowEventPump)
    };
}
