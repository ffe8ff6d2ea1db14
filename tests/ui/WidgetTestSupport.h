#pragma once

#include "support/HangWatchdog.h"
#include "support/MessagePumping.h"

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

    // True when this process can open windows (tests needing real focus or dispatch run under Xvfb).
    inline bool hasDisplay()
    {
        return ! juce::Desktop::getInstance().isHeadless();
    }
}

#define REQUIRE_DISPLAY() \
    if (! widgettest::hasDisplay()) FAIL() << "needs a display: run under xvfb-run"
