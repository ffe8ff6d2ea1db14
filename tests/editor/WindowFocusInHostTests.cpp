// The window inside a host's top-level window, as a VST3 view sits in its host on Linux, with the
// window system's focus moved the way a click-to-focus window manager and the host move it on a
// click. Real X keys (X test extension) show where typing goes. Under such a manager every click
// makes the manager focus the host's window and the framework take the focus back; the host may
// answer its window's focus by taking the focus once more, so the bounce can end on the host's
// window with the pointer still over the plug-in.

#include "EditorTestSupport.h"

#include "support/XKeyboard.h"
#include "ui/NativeWindowFocus.h"

using namespace editortest;
using trovanello::test::XKeyboard;
using widgettest::ViewInHostWindow;

namespace
{
// The editor in the wrapper component the framework puts around it, on the desktop as a child
// window of a host's top-level window.
struct EditorInHost
{
    EditorInHost()
    {
        f.open();
        f.window = std::make_unique<juce::Component>();
        f.window->setSize (f->getWidth(), f->getHeight());
        f.window->addAndMakeVisible (*f.editor);
        windows = std::make_unique<ViewInHostWindow> (*f.window);
    }

    ~EditorInHost()
    {
        f.close();
        windows.reset();
    }

    void pressAt (juce::Point<int> local)
    {
        auto& peer = peerOf (f);
        for (bool down : { true, false })
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local.toFloat(),
                                   down ? widgettest::leftButton() : juce::ModifierKeys(),
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
    }

    bool bypassOn() const { return f.harness.plainValue ("Bypass") > 0.5f; }

    EditorFixture f;
    std::unique_ptr<ViewInHostWindow> windows;
};

// A place on the window's background where a press changes nothing.
const juce::Point<int> emptySpot { 20, 460 };
}

TEST (WindowFocusInHost, AShortcutAfterAPressReachesTheWindowOnlyWhenThePressWasThere)
{
    REQUIRE_DISPLAY();
    widgettest::ScopedDisplayLock displayLock;
    XKeyboard keyboard;
    ASSERT_TRUE (keyboard.isUsable()) << "needs libX11, libXtst and a display";

    struct Case { const char* name; bool pressHere, pointerLeaves, windowGetsTheKeys; };
    const Case cases[] {
        { "a press here, the bounce ends on the host's window", true,  false, true },
        { "a press here, then the pointer left for the host",   true,  true,  false },
        { "the host took the focus without a press here",       false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorInHost h;
        auto& peer = peerOf (h.f);
        ASSERT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return peer.isFocused() && h.f->hasKeyboardFocus (true); }));

        juce::Desktop::setMousePosition (h.f->localPointToGlobal (emptySpot));
        if (c.pressHere)
            h.pressAt (emptySpot);
        if (c.pointerLeaves)
            juce::Desktop::setMousePosition (h.windows->hostArea());

        ASSERT_TRUE (keyboard.focus (ViewInHostWindow::windowOf (h.windows->host)));

        if (c.windowGetsTheKeys)
        {
            EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([&]
            {
                return KovUI::findWindowFocus (peer) == KovUI::WindowFocus::here && h.f->hasKeyboardFocus (true);
            })) << "the focus stayed on the host's window";
        }
        else
        {
            // Once the keeper has ended its watch nothing takes the focus any more.
            EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return ! EditorTestSeam::windowFocusKeeper (*h.f).isWatching(); }));
            EXPECT_EQ (KovUI::findWindowFocus (peer), KovUI::WindowFocus::elsewhereInHost);
        }

        // Where a key goes with the focus on the host's window is the host's business (here the
        // host shares the framework with the window, which no real host does).
        if (c.windowGetsTheKeys)
        {
            const bool before = h.bypassOn();
            keyboard.press ('b');
            EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return h.bypassOn() != before; })) << "B was lost";
        }
    }
}
