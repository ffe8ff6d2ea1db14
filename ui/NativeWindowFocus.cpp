// The framework declares its X11 window system (on the platforms that have one) only on request;
// the X headers' macros stay in this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/NativeWindowFocus.h"

namespace KovUI
{
   #if JUCE_LINUX || JUCE_BSD
    namespace
    {
        // The window's ancestor that is a child of the root window, or 0.
        ::Window topLevelOf (::Display* display, ::Window window)
        {
            auto& x = *juce::X11Symbols::getInstance();

            for (::Window w = window; w != 0;)
            {
                ::Window root = 0, parent = 0, *children = nullptr;
                unsigned int count = 0;

                if (x.xQueryTree (display, w, &root, &parent, &children, &count) == 0)
                    return 0;

                if (children != nullptr)
                    x.xFree (children);

                if (parent == root || parent == 0)
                    return w;

                w = parent;
            }

            return 0;
        }
    }

    WindowFocus findWindowFocus (juce::ComponentPeer& peer)
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        const auto own = (::Window) peer.getNativeHandle();

        if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || own == 0)
            return WindowFocus::unknown;

        auto* display = windowSystem->getDisplay();
        ::Window focused = 0, ownTop = 0, focusedTop = 0;

        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            int revert = 0;
            juce::X11Symbols::getInstance()->xGetInputFocus (display, &focused, &revert);

            if (focused == None || focused == PointerRoot)
                return WindowFocus::unknown;
        }

        // The common answer first: the keepers ask this often while the window has the focus.
        if (focused == own || windowSystem->isParentWindowOf (own, focused))
            return WindowFocus::here;

        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            ownTop = topLevelOf (display, own);
            focusedTop = topLevelOf (display, focused);
        }

        if (ownTop != 0 && ownTop == focusedTop)
            return WindowFocus::elsewhereInHost;

        return focusedTop != 0 ? WindowFocus::elsewhere : WindowFocus::unknown;
    }
   #else
    WindowFocus findWindowFocus (juce::ComponentPeer&)
    {
        return WindowFocus::unknown;
    }
   #endif
}
