#pragma once

// Reads the state of an X display from a connection of the test's own: which window has the
// keyboard focus, where the pointer is, the colour of a screen pixel. Kept apart from the X
// headers, whose macros clash with the framework's names.

#include <cstdint>
#include <memory>
#include <string>

namespace trovanello::test
{
class DisplayProbe
{
public:
    explicit DisplayProbe (const std::string& displayName);
    ~DisplayProbe();

    bool isOpen() const;

    // The window with the keyboard focus (0 for none or the pointer root).
    unsigned long focusWindow();
    // Whether `window` is `ancestor` or lies inside it.
    bool isInside (unsigned long window, unsigned long ancestor);
    // The pointer in screen coordinates.
    bool pointer (int& x, int& y);
    // A window's top-left corner in screen coordinates.
    bool origin (unsigned long window, int& x, int& y);
    // The deepest window inside `window` of exactly that size, or 0.
    unsigned long descendantOfSize (unsigned long window, int width, int height);
    // The screen's colour at a point, as 0xRRGGBB.
    std::uint32_t pixel (int x, int y);

    // A plain top-level window of this connection, as another application's: the window manager
    // manages it and may give it the focus. Gone with the probe, or with `closeWindow`.
    unsigned long openWindow (int x, int y, int width, int height);
    void closeWindow (unsigned long window);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace trovanello::test
