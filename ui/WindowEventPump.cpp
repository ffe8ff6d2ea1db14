// The framework declares its X11 window system (on the platforms that have one) only on request;
// the X headers' macros stay in this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/WindowEventPump.h"

#if JUCE_LINUX || JUCE_BSD
 // The framework's way to run the callback it registered for a file descriptor, which is what the
 // loop runs when the display's socket has data.
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace KovUI
{
    // One display frame: nothing waits in the queue longer than a repaint would.
    constexpr int pumpIntervalMs = 16;

    WindowEventPump::WindowEventPump()
    {
       #if JUCE_LINUX || JUCE_BSD
        startTimer (pumpIntervalMs);
       #endif
    }

    WindowEventPump::~WindowEventPump()
    {
        stopTimer();
    }

    int WindowEventPump::dispatchWaitingEvents()
    {
       #if JUCE_LINUX || JUCE_BSD
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

        if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
            return 0;

        auto* display = windowSystem->getDisplay();
        auto& x = *juce::X11Symbols::getInstance();
        int waiting = 0;

        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            // Only what was already read: asks the display nothing.
            waiting = x.xEventsQueued (display, QueuedAlready);
        }

        if (waiting > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x.xConnectionNumber (display));

        return waiting;
       #else
        return 0;
       #endif
    }

    void WindowEventPump::timerCallback()
    {
        // The events may close what owns this pump: nothing of it is touched after the call.
        dispatchWaitingEvents();
    }
}
