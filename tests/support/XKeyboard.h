#pragma once

#include <dlfcn.h>

namespace trovanello::test
{
// Real key presses into the X window that has the focus, through the X test extension, the way
// a user's keyboard reaches the plug-in's own window inside a host. Looked up at run time, as the
// test main does with X11, so that nothing links against X.
class XKeyboard
{
public:
    XKeyboard()
    {
        x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        xtst = ::dlopen ("libXtst.so.6", RTLD_LAZY | RTLD_GLOBAL);
        if (x11 == nullptr || xtst == nullptr)
            return;

        load (x11, openDisplay, "XOpenDisplay");
        load (x11, closeDisplay, "XCloseDisplay");
        load (x11, queryTree, "XQueryTree");
        load (x11, xFree, "XFree");
        load (x11, setInputFocus, "XSetInputFocus");
        load (x11, getInputFocus, "XGetInputFocus");
        load (x11, keysymToKeycode, "XKeysymToKeycode");
        load (x11, sync, "XSync");
        load (xtst, fakeKeyEvent, "XTestFakeKeyEvent");

        if (openDisplay != nullptr)
            display = openDisplay (nullptr);
    }

    ~XKeyboard()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    bool isUsable() const
    {
        return display != nullptr && queryTree != nullptr && xFree != nullptr && setInputFocus != nullptr
            && getInputFocus != nullptr && keysymToKeycode != nullptr && sync != nullptr && fakeKeyEvent != nullptr;
    }

    // The innermost window below a host window: the plug-in's own, inside the host's embedding one.
    unsigned long innermostWindow (unsigned long top)
    {
        unsigned long best = top;
        int bestDepth = 0;
        walk (top, 0, best, bestDepth);
        return best;
    }

    bool focus (unsigned long window)
    {
        setInputFocus (display, window, 2 /* RevertToParent */, 0 /* CurrentTime */);
        sync (display, 0);
        unsigned long focused = 0;
        int revert = 0;
        getInputFocus (display, &focused, &revert);
        return focused == window;
    }

    // A key down and up, then waits until the display has sent both on.
    void press (unsigned long keysym)
    {
        const auto key = keysymToKeycode (display, keysym);
        fakeKeyEvent (display, key, 1, 0);
        fakeKeyEvent (display, key, 0, 0);
        sync (display, 0);
    }

    void pressWithShift (unsigned long keysym)
    {
        const auto shift = keysymToKeycode (display, 0xffe1 /* Shift_L */);
        const auto key = keysymToKeycode (display, keysym);
        fakeKeyEvent (display, shift, 1, 0);
        fakeKeyEvent (display, key, 1, 0);
        fakeKeyEvent (display, key, 0, 0);
        fakeKeyEvent (display, shift, 0, 0);
        sync (display, 0);
    }

    static constexpr unsigned long right = 0xff53, left = 0xff51, returnKey = 0xff0d;

private:
    template <typename Function>
    static void load (void* library, Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (::dlsym (library, name));
    }

    void walk (unsigned long window, int depth, unsigned long& best, int& bestDepth)
    {
        unsigned long root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (queryTree (display, window, &root, &parent, &children, &count) == 0)
            return;

        if (depth > bestDepth)
        {
            best = window;
            bestDepth = depth;
        }

        for (unsigned int i = 0; i < count; ++i)
            walk (children[i], depth + 1, best, bestDepth);

        if (children != nullptr)
            xFree (children);
    }

    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;

    void* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    int (*queryTree) (void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*) = nullptr;
    int (*xFree) (void*) = nullptr;
    int (*setInputFocus) (void*, unsigned long, int, unsigned long) = nullptr;
    int (*getInputFocus) (void*, unsigned long*, int*) = nullptr;
    unsigned char (*keysymToKeycode) (void*, unsigned long) = nullptr;
    int (*sync) (void*, int) = nullptr;
    int (*fakeKeyEvent) (void*, unsigned int, int, unsigned long) = nullptr;
};
} // namespace trovanello::test
