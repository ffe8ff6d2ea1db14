#pragma once

#include "support/HangWatchdog.h"
#include "support/MessagePumping.h"
#include "ui/WindowEventPump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string>

namespace widgettest
{
    inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position,
                                        juce::ModifierKeys mods, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &target, &target, now, position, now, clicks, false);
    }

    inline juce::ModifierKeys leftButton (int extra = 0)
    {
        return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra);
    }

    inline void pumpMessages (int milliseconds = 30)
    {
        trovanello::test::pumpMessages (milliseconds);
    }

    using trovanello::test::pumpMessagesUntil;

    // Lets a window's first focus-in from the display pass. It comes late on a busy display and,
    // taken in the middle of a test, would give the focus back to whatever had it before.
    inline void waitForFirstFocusIn (juce::Component& window)
    {
        pumpMessagesUntil ([&window] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); });
        pumpMessages (100);
    }

    // Snapshots go next to the test binary, in <build>/snapshots, for a reviewer to open.
    inline juce::File snapshotFolder()
    {
        auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getParentDirectory().getChildFile ("snapshots");
        folder.createDirectory();
        return folder;
    }

    inline juce::File writeSnapshot (const juce::Image& image, const juce::String& name)
    {
        auto file = snapshotFolder().getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        EXPECT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
        std::cout << "[snapshot] " << file.getFullPathName() << std::endl;
        return file;
    }

    // Bounding box of the pixels whose alpha exceeds `threshold`.
    inline juce::Rectangle<int> opaqueBounds (const juce::Image& image, int threshold = 24)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        int minX = image.getWidth(), minY = image.getHeight(), maxX = -1, maxY = -1;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (data.getPixelColour (x, y).getAlpha() > threshold)
                {
                    minX = juce::jmin (minX, x); maxX = juce::jmax (maxX, x);
                    minY = juce::jmin (minY, y); maxY = juce::jmax (maxY, y);
                }

        return maxX < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (minX, minY, maxX - minX + 1, maxY - minY + 1);
    }

    // Tests that depend on keyboard focus or the pointer position hold this for their whole run:
    // test processes share one virtual display, and a window of another test would take the
    // focus or move the pointer in between. The file is closed on exec, so a process the test
    // starts never keeps the lock after the test has ended; the test's hang limit counts from the
    // moment it holds the lock.
    class ScopedDisplayLock
    {
    public:
        ScopedDisplayLock()
        {
            std::string display = std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "none";
            for (auto& c : display)
                if (! std::isalnum ((unsigned char) c))
                    c = '_';

            const auto path = "/tmp/trovanello-display-" + display + ".lock";
            fd = ::open (path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);

            if (fd >= 0)
                ::flock (fd, LOCK_EX);

            trovanello::test::TestHangWatchdog::restartCurrentTest();
        }

        ~ScopedDisplayLock()
        {
            if (fd >= 0)
            {
                ::flock (fd, LOCK_UN);
                ::close (fd);
            }
        }

    private:
        int fd = -1;
        JUCE_DECLARE_NON_COPYABLE (ScopedDisplayLock)
    };

    // A host's top-level window holding a view as a child window of its own, as a VST3 view sits
    // inside its host on Linux, and another application's window beside it. Focus tests move the
    // window system's focus between them and the pointer in and out of the view.
    struct ViewInHostWindow
    {
        explicit ViewInHostWindow (juce::Component& view)
        {
            host.setBounds (100, 100, view.getWidth(), view.getHeight() + 40);
            host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            host.setVisible (true);

            view.setTopLeftPosition (0, 0);
            view.addToDesktop (0, host.getPeer()->getNativeHandle());
            view.setVisible (true);
            // The framework learns where a child window sits on the screen from the window's own
            // configure events; the first may be read before the host's window has its place.
            // A move of one pixel and back brings another. Each move asks the display something
            // and so leaves those events in the connection's queue, where only the pump, which an
            // editor owns too, hands them on.
            bool nudged = false;
            EXPECT_TRUE (pumpMessagesUntil ([&]
            {
                if (! nudged && view.getScreenPosition() == host.getScreenPosition())
                    return true;

                nudged = ! nudged;
                view.setTopLeftPosition (nudged ? 1 : 0, 0);
                return false;
            })) << "the view at " << view.getScreenPosition().toString() << " never learned it sits at "
                << host.getScreenPosition().toString();

            // Neither takes a component focus of its own: for the framework, which this process
            // shares with the view, the focus is then nowhere, as it is when another process has it.
            other.setBounds (host.getRight() + 40, 100, 200, 150);
            other.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            other.setVisible (true);
        }

        static unsigned long windowOf (juce::Component& c)
        {
            return (unsigned long) (juce::pointer_sized_uint) c.getPeer()->getNativeHandle();
        }

        // Below the view, in the host's own area.
        juce::Point<int> hostArea() const { return host.getScreenBounds().getBottomLeft().translated (20, -20); }

        KovUI::WindowEventPump pump;
        juce::Component host, other;
    };

    // True when this process can open windows (tests needing real focus or dispatch run under Xvfb).
    inline bool hasDisplay()
    {
        return ! juce::Desktop::getInstance().isHeadless();
    }
}

#define REQUIRE_DISPLAY() \
    if (! widgettest::hasDisplay()) FAIL() << "needs a display: run under xvfb-run"
