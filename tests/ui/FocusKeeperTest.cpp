// Where the focus keeper gives the focus back to its field and where it leaves it: real windows
// and keyboard focus, so it runs under Xvfb.

#include "tests/ui/WidgetTestSupport.h"

#include "support/XKeyboard.h"
#include "ui/FocusKeeper.h"
#include "ui/NativeWindowFocus.h"

namespace
{
    using widgettest::pumpMessages;
    using widgettest::waitForFirstFocusIn;

    struct Focusable : public juce::Component
    {
        Focusable() { setWantsKeyboardFocus (true); }
    };

    // A window with a field inside a dialog-like scope (with a button of its own), another text
    // field, and a plain focusable component outside the scope.
    struct KeeperWindow : public juce::Component
    {
        KeeperWindow()
        {
            setSize (400, 300);
            scope.setBounds (20, 20, 200, 120);
            addAndMakeVisible (scope);
            field.setBounds (10, 10, 120, 24);
            scope.addAndMakeVisible (field);
            scopeButton.setBounds (10, 60, 60, 24);
            scope.addAndMakeVisible (scopeButton);
            otherField.setBounds (240, 20, 120, 24);
            addAndMakeVisible (otherField);
            elsewhere.setBounds (240, 180, 100, 60);
            addAndMakeVisible (elsewhere);

            addToDesktop (juce::ComponentPeer::windowIsTemporary);
            setTopLeftPosition (100, 100);
            setVisible (true);
            toFront (true);
            waitForFirstFocusIn (*this);
        }

        juce::Component scope;
        juce::TextEditor field, otherField;
        Focusable scopeButton, elsewhere;
    };
}

class FocusKeeperWindow : public ::testing::Test
{
protected:
    widgettest::ScopedDisplayLock displayLock;
};

TEST_F (FocusKeeperWindow, TakesTheFocusBackOnlyFromTheRestOfItsWindow)
{
    REQUIRE_DISPLAY();

    struct Case { const char* name; bool keeps; };
    const Case cases[] {
        { "elsewhere",     true },    // a non-text component of the same window
        { "window",        true },    // the window itself
        { "other field",   false },   // typing goes to another text field
        { "scope button",  false },   // a move inside the dialog
        { "scope",         false },
        { "disabled field", false },  // a closing field gives nothing back
        { "other window",  false },   // the focus left the window
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KeeperWindow window;
        Focusable otherWindow;
        otherWindow.setBounds (700, 500, 80, 60);

        KovUI::FocusKeeper keeper (window.field, &window.scope);
        window.field.grabKeyboardFocus();
        widgettest::pumpMessagesUntil ([&window] { return window.field.hasKeyboardFocus (false); });
        ASSERT_TRUE (window.field.hasKeyboardFocus (false));

        const juce::String name (c.name);
        juce::Component* target = nullptr;

        if (name == "elsewhere")            target = &window.elsewhere;
        else if (name == "window")          { window.setWantsKeyboardFocus (true); target = &window; }
        else if (name == "other field")     target = &window.otherField;
        else if (name == "scope button")    target = &window.scopeButton;
        else if (name == "scope")           { window.scope.setWantsKeyboardFocus (true); target = &window.scope; }
        else if (name == "disabled field")  { window.field.setEnabled (false); target = &window.elsewhere; }
        else if (name == "other window")
        {
            otherWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            otherWindow.setVisible (true);
            pumpMessages (60);
            target = &otherWindow;
        }

        ASSERT_NE (target, nullptr);
        target->grabKeyboardFocus();

        // A reclaim is waited for; where none may come, a short pump gives a wrong one its chance.
        if (c.keeps)
            widgettest::pumpMessagesUntil ([&window] { return window.field.hasKeyboardFocus (false); });
        else
            pumpMessages (60);

        EXPECT_TRUE ((c.keeps ? static_cast<juce::Component*> (&window.field) : target)->hasKeyboardFocus (false));
    }
}

// An owner that closes its field on a move away hears of it once, on a later turn, and only for a
// move to another component of the field's window outside its scope; the keeper then leaves the
// focus where the user put it.
TEST_F (FocusKeeperWindow, ReportsAMoveAwayInsteadOfTakingTheFocusBack)
{
    REQUIRE_DISPLAY();

    struct Case { const char* name; bool reported; };
    const Case cases[] {
        { "elsewhere",     true },
        { "other field",   true },
        { "scope button",  false },   // a move inside the dialog
        { "window away",   false },   // the window loses the focus: the field waits for it
        { "other window",  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KeeperWindow window;
        Focusable otherWindow;
        otherWindow.setBounds (700, 500, 80, 60);

        KovUI::KeptTextEditor field;
        field.setBounds (10, 34, 120, 24);
        window.scope.addAndMakeVisible (field);
        int reports = 0;
        field.keepFocus (&window.scope, [&reports] { ++reports; });
        field.grabKeyboardFocus();
        widgettest::pumpMessagesUntil ([&field] { return field.hasKeyboardFocus (false); });
        ASSERT_TRUE (field.hasKeyboardFocus (false));

        const juce::String name (c.name);
        juce::Component* target = nullptr;

        if (name == "elsewhere")            target = &window.elsewhere;
        else if (name == "other field")     target = &window.otherField;
        else if (name == "scope button")    target = &window.scopeButton;
        else if (name == "window away")     window.getPeer()->handleFocusLoss();
        else if (name == "other window")
        {
            otherWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            otherWindow.setVisible (true);
            pumpMessages (60);
            target = &otherWindow;
        }

        if (target != nullptr)
            target->grabKeyboardFocus();

        EXPECT_EQ (reports, 0);   // never from inside the focus change

        // A report is waited for; where none may come, a short pump gives a wrong one its chance.
        if (c.reported)
            widgettest::pumpMessagesUntil ([&reports] { return reports > 0; });
        else
            pumpMessages (60);

        pumpMessages (10);   // and a second report would show
        EXPECT_EQ (reports, c.reported ? 1 : 0);

        if (c.reported)
        {
            EXPECT_TRUE (target->hasKeyboardFocus (false));
        }

        field.stopKeepingFocus();
        window.scope.removeChildComponent (&field);
    }
}

// A field left open while the focus goes to another application's window gets the keys again
// when the host's window comes back (its title bar, Alt+Tab, the window manager: the focus lands
// on the host's top-level window, the pointer anywhere but over the field's window), as a desktop
// application gives its last control the keys. When the user went to the host's own window first,
// the host keeps them.
TEST_F (FocusKeeperWindow, AFieldLeftForAnotherWindowHasTheKeysWhenItsHostWindowComesBack)
{
    REQUIRE_DISPLAY();
    trovanello::test::XKeyboard keyboard;
    ASSERT_TRUE (keyboard.isUsable()) << "needs libX11, libXtst and a display";

    struct Case { const char* name; bool toTheHostFirst, fieldHasTheKeys; };
    const Case cases[] {
        { "straight to another window, then back",              false, true },
        { "to the host's own window, another window, then back", true,  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component view;
        view.setSize (300, 200);
        KovUI::KeptTextEditor field;
        field.setBounds (10, 10, 120, 24);
        view.addAndMakeVisible (field);
        widgettest::ViewInHostWindow windows (view);
        using widgettest::ViewInHostWindow;

        auto* peer = view.getPeer();
        ASSERT_NE (peer, nullptr);
        widgettest::pumpMessagesUntil ([&] { field.grabKeyboardFocus(); return field.hasKeyboardFocus (false) && peer->isFocused(); });
        ASSERT_TRUE (field.hasKeyboardFocus (false));
        field.keepFocus (nullptr, [] {});

        // The user's hand is on the keyboard (Alt+Tab) or on a title bar, not over the field.
        juce::Desktop::setMousePosition (windows.other.getScreenBounds().getCentre());

        // Each move stays until the keeper has looked at it, as a user's would.
        const auto keeperSees = [&field] (KovUI::WindowFocus where)
        {
            return widgettest::pumpMessagesUntil ([&] { return field.focusKeeper()->lastSeenFocus() == where; });
        };

        if (c.toTheHostFirst)
        {
            ASSERT_TRUE (keyboard.focus (ViewInHostWindow::windowOf (windows.host)));
            ASSERT_TRUE (keeperSees (KovUI::WindowFocus::elsewhereInHost));
        }

        ASSERT_TRUE (keyboard.focus (ViewInHostWindow::windowOf (windows.other)));
        ASSERT_TRUE (keeperSees (KovUI::WindowFocus::elsewhere));
        ASSERT_TRUE (keyboard.focus (ViewInHostWindow::windowOf (windows.host)));

        if (c.fieldHasTheKeys)
        {
            EXPECT_TRUE (widgettest::pumpMessagesUntil ([&]
            {
                return KovUI::findWindowFocus (*peer) == KovUI::WindowFocus::here && field.hasKeyboardFocus (false);
            })) << "the keys stayed with the host";
        }
        else
        {
            // The keeper takes the focus back, if at all, at the look that sees the host's window.
            ASSERT_TRUE (keeperSees (KovUI::WindowFocus::elsewhereInHost));
            EXPECT_EQ (KovUI::findWindowFocus (*peer), KovUI::WindowFocus::elsewhereInHost);
        }

        field.stopKeepingFocus();
    }
}
