#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace KovUI
{
    // Where the desktop's keyboard focus is, seen from one of the plug-in's windows.
    enum class WindowFocus
    {
        here,               // on the window or a window inside it
        elsewhereInHost,    // on another window of the same top-level window: the host's window
        elsewhere,          // on another top-level window
        unknown             // nowhere, or a platform that cannot tell
    };

    // Asks the window system (X11 only; elsewhere the answer is unknown).
    WindowFocus findWindowFocus (juce::ComponentPeer& peer);
}
