/*
 * Implements the probe over an Xlib connection of its own, held in a private Connection so that
 * the header never sees X types. Callers check isOpen first, since every other method passes the
 * display straight to Xlib. Tree walks free each child list Xlib returns. The window methods sync,
 * so the server has done the work before they return.
 */
#include "DisplayProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace trovanello::test
{
struct DisplayProbe::Connection
{
    Display* display = nullptr;
};

DisplayProbe::DisplayProbe (const std::string& displayName) : connection (std::make_unique<Connection>())
{
    connection->display = XOpenDisplay (displayName.c_str());
}

DisplayProbe::~DisplayProbe()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);
}

bool DisplayProbe::isOpen() const
{
    return connection->display != nullptr;
}

unsigned long DisplayProbe::focusWindow()
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (connection->display, &focus, &revert);
    // Pointer-root focus is reported as 0, the same as no focus.
    return focus == PointerRoot ? 0 : focus;
}

bool DisplayProbe::isInside (unsigned long window, unsigned long ancestor)
{
    auto* d = connection->display;
    // Walks up one parent at a time. A match is checked before the root test, so passing the root
    // as `ancestor` still matches; a failed query, such as on a destroyed window, gives false.
    for (Window w = window; w != 0;)
    {
        if (w == ancestor)
            return true;

        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (d, w, &root, &parent, &children, &count) == 0)
            return false;
        // XQueryTree allocates the child list even when only the parent is wanted.
        if (children != nullptr)
            XFree (children);
        if (w == root)
            return false;
        w = parent;
    }
    return false;
}

bool DisplayProbe::pointer (int& x, int& y)
{
    auto* d = connection->display;
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned int mask = 0;
    // Only the root-relative x and y are kept; the window-relative values and the button mask are
    // discarded.
    return XQueryPointer (d, DefaultRootWindow (d), &root, &child, &x, &y, &wx, &wy, &mask) != 0;
}

bool DisplayProbe::origin (unsigned long window, int& x, int& y)
{
    auto* d = connection->display;
    Window child = 0;
    // Translates the window's (0, 0) into root coordinates.
    return XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child) != 0;
}

unsigned long DisplayProbe::descendantOfSize (unsigned long window, int width, int height)
{
    auto* d = connection->display;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
        return 0;

    unsigned long found = 0;
    // Each child's subtree is searched before the children themselves, so a nested window of the
    // size wins over a direct child. The first match ends both loops.
    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = descendantOfSize (children[i], width, height);

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (d, children[i], &attributes) != 0
            && attributes.width == width && attributes.height == height)
            found = children[i];
    }

    if (children != nullptr)
        XFree (children);
    return found;
}

std::uint32_t DisplayProbe::pixel (int x, int y)
{
    auto* d = connection->display;
    auto* image = XGetImage (d, DefaultRootWindow (d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    // Keeps the low 24 bits as 0xRRGGBB; an unreadable image returns 0, the same as black.
    const auto value = (std::uint32_t) XGetPixel (image, 0, 0) & 0xFFFFFFu;
    XDestroyImage (image);
    return value;
}
unsigned long DisplayProbe::openWindow (int x, int y, int width, int height)
{
    auto* d = connection->display;
    const auto window = XCreateSimpleWindow (d, DefaultRootWindow (d), x, y, (unsigned) width, (unsigned) height, 0,
                                             BlackPixel (d, DefaultScreen (d)), WhitePixel (d, DefaultScreen (d)));

    // It takes the focus when the window manager gives it, at the place asked for.
    XWMHints hints {};
    // The input hint tells the window manager that this window accepts the keyboard focus.
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints (d, window, &hints);
    XSizeHints size {};
    // User-specified position and size ask the window manager to place the window where requested.
    size.flags = USPosition | USSize;
    size.x = x;
    size.y = y;
    size.width = width;
    size.height = height;
    XSetWMNormalHints (d, window, &size);
    XStoreName (d, window, "another application");

    XMapWindow (d, window);
    // Syncing makes the window exist on the server before the caller uses its id.
    XSync (d, False);
    return window;
}

void DisplayProbe::closeWindow (unsigned long window)
{
    // Syncing makes the window gone before the caller checks focus again.
    XDestroyWindow (connection->display, window);
    XSync (connection->display, False);
}
} // namespace trovanello::test
