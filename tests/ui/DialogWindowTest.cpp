// Dialogs in a shown window: keys and clicks arrive through the window's peer as the platform
// delivers them, so focus, key propagation and hit-testing are the real ones. Runs under Xvfb.

#include "tests/ui/DialogTestSupport.h"

#include "ui/DialogContents.h"
#include "ui/EmbeddedFonts.h"

using namespace kovRIX::ui;
using KovDialog::ConfirmContent;
using KovDialog::PresetNameContent;
using widgettest::pumpMessages;

namespace
{
    // A dialog window that is really on the desktop, so its peer routes keys to the focused
    // component and clicks to whatever hit-testing finds. The `behind` button sits under the
    // overlays, so a key or click that leaks past a dialog can be seen.
    struct ShownWindow : public dialogtest::OverlayWindow
    {
        ShownWindow()
        {
            addAndMakeVisible (behind);
            behind.setBounds (10, 10, 100, 30);
            addToDesktop (juce::ComponentPeer::windowIsTemporary);
            setTopLeftPosition (60, 60);
            setVisible (true);
            toFront (true);
            // The constructor returns only after the window has had its first focus-in, so the
            // first key a test sends is not lost before the platform has focused the window.
            widgettest::waitForFirstFocusIn (*this);
        }

        ~ShownWindow() override
        {
            // Deletes the hosts here, while the window is still on the desktop and `behind` still
            // exists. Otherwise they would go later, in OverlayWindow's member teardown, after
            // this class's members are already destroyed.
            overlays.clear();
            removeFromDesktop();
        }

        // Sends the press through the peer, so it starts at the focused component and propagates
        // up the parents as a real key does. The return value says whether any component used it.
        // Pumping afterwards lets queued work, such as a posted button click, run before the
        // caller checks results.
        bool key (const juce::KeyPress& k)
        {
            const auto used = getPeer()->handleKeyPress (k);
            pumpMessages (20);
            return used;
        }

        // Moves the desktop mouse to the point, then sends a left-button press and a release at
        // the same position through the peer. The component under the point gets both, and a
        // TextButton clicks on the release.
        void click (juce::Point<int> local)
        {
            auto* peer = getPeer();
            juce::Desktop::setMousePosition (localPointToGlobal (local));
            const auto pos = local.toFloat();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos,
                                    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                    juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, juce::ModifierKeys(),
                                    juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
            pumpMessages (30);
        }

        // Converts the centre of any descendant, such as a dialog button, into this window's
        // coordinates, which is what click() takes.
        juce::Point<int> centreOf (juce::Component& c) { return getLocalPoint (&c, c.getLocalBounds().getCentre()); }

        // Placed at (10, 10, 100, 30), under where the scrim covers the window; every case checks
        // that its toggle state is still false.
        juce::TextButton behind { "behind" };
    };

    // A confirmation that does not take a plain Return.
    struct ReturnRefusingContent : public ConfirmContent
    {
        // With acceptsReturnKey false, decideDialogKey passes a plain Return on and only
        // Ctrl+Return confirms.
        ReturnRefusingContent() : ConfirmContent ("Question", "Only Ctrl+Return answers.", "OK", "Cancel") {}
        bool acceptsReturnKey() const override { return false; }
    };

    // The way the window's save flow opens the name dialog: Return in the field submits.
    void showNameDialog (juce::Component& window, std::vector<int>& results, juce::String* typed = nullptr)
    {
        // Shows the name dialog the way the save flow does. The setup callback wires Return in the
        // field and the confirm button to dialogConfirmed, and cancel to dialogCancelled. The
        // result callback records the result and, if asked, the field text.
        showEmbeddedDialog<PresetNameContent> (
            window,
            [] { return std::make_unique<PresetNameContent> ("Save Preset", "Enter a name for the preset:", "My Preset"); },
            [] (PresetNameContent* content, juce::Component* host, DialogCloseFunction close)
            {
                content->onSubmit = [close] { close (dialogConfirmed); };
                content->confirmButton.onClick = [close] { close (dialogConfirmed); };
                content->cancelButton.onClick = [close] { close (dialogCancelled); };
                // The host paints with the content's look-and-feel, so the scrim and the frame
                // match the dialog.
                host->setLookAndFeel (&content->dialogLookAndFeel);
                // Focus goes to the field and all of its text is selected. The first typed
                // character therefore replaces "My Preset" instead of being appended to it.
                content->textEditor.grabKeyboardFocus();
                content->textEditor.selectAll();
            },
            [&results, typed] (PresetNameContent* content, int r)
            {
                results.push_back (r);
                // The text is read inside the result callback, while the content object still
                // exists.
                if (typed != nullptr)
                    *typed = content->textEditor.getText();
            });
    }

    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    const juce::KeyPress enter (juce::KeyPress::returnKey);
    // commandModifier is Ctrl outside macOS, so this is the Ctrl+Return chord.
    const juce::KeyPress ctrlEnter (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0);
}

class DialogWindow : public ::testing::Test
{
protected:
    widgettest::ScopedDisplayLock displayLock;
};

TEST_F (DialogWindow, ResultsThroughThePeer)
{
    REQUIRE_DISPLAY();

    // Each case opens one kind of dialog, acts through the peer, and lists the results expected. 0
    // is cancelled, 1 is confirmed, and an empty list means no answer.
    enum class Open { confirm, refusing };
    struct Case
    {
        const char* name;
        Open open;
        std::function<void (ShownWindow&, ConfirmContent&)> act;
        std::vector<int> expected;
    };

    // In the scrim case, (20, 20) lies inside `behind` (x 10 to 110, y 10 to 40). The scrim must
    // take the click from both the dialog and the button below. In the fade-out case, Escape
    // starts the close, later keys are still reported used, and the confirm click adds nothing.
    const Case cases[] = {
        { "Escape", Open::confirm, [] (ShownWindow& w, ConfirmContent&) { w.key (escape); }, { 0 } },
        { "Return", Open::confirm, [] (ShownWindow& w, ConfirmContent&) { w.key (enter); }, { 1 } },
        { "Ctrl+Return on a content refusing Return", Open::refusing,
          [] (ShownWindow& w, ConfirmContent&) { EXPECT_FALSE (w.key (enter)); w.key (ctrlEnter); }, { 1 } },
        { "confirm clicked", Open::confirm,
          [] (ShownWindow& w, ConfirmContent& c) { w.click (w.centreOf (c.confirmButton)); }, { 1 } },
        { "cancel clicked", Open::confirm,
          [] (ShownWindow& w, ConfirmContent& c) { w.click (w.centreOf (c.cancelButton)); }, { 0 } },
        { "two quick confirms", Open::confirm,
          [] (ShownWindow& w, ConfirmContent& c) { w.click (w.centreOf (c.confirmButton)); w.click (w.centreOf (c.confirmButton)); },
          { 1 } },
        { "a click on the scrim", Open::confirm,
          [] (ShownWindow& w, ConfirmContent&) { w.click ({ 20, 20 }); }, {} },
        { "keys and buttons during the fade-out", Open::confirm,
          [] (ShownWindow& w, ConfirmContent& c)
          {
              w.key (escape);
              EXPECT_TRUE (w.key (juce::KeyPress ('d')));   // nothing reaches the window
              EXPECT_TRUE (w.key (enter));
              w.click (w.centreOf (c.confirmButton));
          },
          { 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh clock for each case is made before the window, so the hosts read its time.
        // Because it is declared first, it is destroyed after the window, and so outlives every
        // host that calls it.
        dialogtest::SteppedFadeClock clock;
        ShownWindow window;
        std::vector<int> results;
        auto record = [&results] (int r) { results.push_back (r); };

        if (c.open == Open::confirm)
            showConfirmDialog (window, "Overwrite Preset", "Replace it?", "Overwrite", "Cancel", record);
        else
            showEmbeddedDialog<ReturnRefusingContent> (
                window, [] { return std::make_unique<ReturnRefusingContent>(); },
                [] (ReturnRefusingContent* content, juce::Component*, DialogCloseFunction close)
                {
                    content->confirmButton.onClick = [close] { close (1); };
                },
                [&results] (ReturnRefusingContent*, int r) { results.push_back (r); });

        // Advances 300 ms, past the 250 ms opening fade, so Return is no longer swallowed when the
        // case acts.
        dialogtest::advance (clock, window, 300.0);
        pumpMessages (20);
        auto* host = window.hostAt (0);
        ASSERT_NE (host, nullptr);
        // Keys sent through the peer reach the dialog only if the host or one of its children
        // holds the focus.
        EXPECT_TRUE (host->hasKeyboardFocus (true));
        // Both kinds of content derive from ConfirmContent, so this cast works for the refusing
        // case too.
        auto* content = dynamic_cast<ConfirmContent*> (host->getContentComponent());
        ASSERT_NE (content, nullptr);

        c.act (window, *content);
        EXPECT_EQ (results, c.expected);
        EXPECT_EQ (window.behind.getToggleState(), false);
    }
}

// Tracing the clock: the first Return confirms the first dialog, and its callback opens the second
// at once. The second Return is within that dialog's fade and gives nothing. At 200 ms it is still
// opening, so the third Return is swallowed as well. At 200 + 50 = 250 ms the fade is done, and
// the fourth Return confirms it.
TEST_F (DialogWindow, ReturnWithinTheOpeningFadeOfAChainedDialog)
{
    REQUIRE_DISPLAY();
    dialogtest::SteppedFadeClock clock;
    ShownWindow window;
    std::vector<int> second;
    showConfirmDialog (window, "Overwrite Preset", "Replace it?", "Overwrite", "Cancel", [&] (int)
    {
        showConfirmDialog (window, "Preset saved", "Done.", "OK", {}, [&] (int r) { second.push_back (r); });
    });
    dialogtest::advance (clock, window, 300.0);

    window.key (enter);                // answers the first, opens the second
    window.key (enter);                // the same Return again, within the second's fade
    dialogtest::advance (clock, window, 200.0);
    window.key (enter);
    EXPECT_TRUE (second.empty());
    dialogtest::advance (clock, window, 50.0);
    window.key (enter);
    EXPECT_EQ (second, std::vector<int> { 1 });
}

// Even with the text field focused, the host swallows Return until the opening fade ends. At 249
// ms nothing has been submitted; one more millisecond makes 250, and the same Return submits.
TEST_F (DialogWindow, NameFieldWaitsForTheOpeningFade)
{
    REQUIRE_DISPLAY();
    dialogtest::SteppedFadeClock clock;
    ShownWindow window;
    std::vector<int> results;
    showNameDialog (window, results);
    pumpMessages (20);

    EXPECT_TRUE (window.key (enter));   // consumed, nothing submitted
    dialogtest::advance (clock, window, 249.0);
    window.key (enter);
    EXPECT_TRUE (results.empty());
    dialogtest::advance (clock, window, 1.0);
    window.key (enter);
    EXPECT_EQ (results, std::vector<int> { 1 });
}

// A name typed and sent within the opening fade was read: its Return is not dropped.
TEST_F (DialogWindow, ANameTypedDuringTheOpeningFadeIsSubmittedByReturn)
{
    // Tracing the clock: 100 ms is well inside the 250 ms opening fade. After the field has taken
    // typed text, Return still submits, and the text read back is exactly what was typed.
    REQUIRE_DISPLAY();
    dialogtest::SteppedFadeClock clock;
    ShownWindow window;
    std::vector<int> results;
    juce::String typed;
    showNameDialog (window, results, &typed);
    pumpMessages (20);

    dialogtest::advance (clock, window, 100.0);
    // Each press carries both a key code and its text character, which is what lets the editor
    // insert the letter.
    for (auto c : juce::String ("Lead"))
        window.key (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
    window.key (enter);

    EXPECT_EQ (results, std::vector<int> { 1 });
    EXPECT_EQ (typed, "Lead");
}

TEST_F (DialogWindow, NameFieldKeys)
{
    REQUIRE_DISPLAY();

    struct Case { const char* name; std::vector<juce::KeyPress> keys; std::vector<int> expected; juce::String text; };
    const Case cases[] = {
        { "Return in the field submits once", { enter }, { 1 }, "My Preset" },
        { "Escape with the field focused cancels", { escape }, { 0 }, "My Preset" },
        { "typing replaces the selection", { juce::KeyPress ('a', {}, 'a'), enter }, { 1 }, "a" },
        { "Return twice: one result", { enter, enter }, { 1 }, "My Preset" },
    };

    for (const auto& c : cases)
    {
        // Each case builds its own clock, window and dialog, so no focus or result carries over
        // from one case to the next.
        SCOPED_TRACE (c.name);
        dialogtest::SteppedFadeClock clock;
        ShownWindow window;
        std::vector<int> results;
        juce::String typed;
        showNameDialog (window, results, &typed);
        dialogtest::advance (clock, window, 300.0);
        pumpMessages (20);   // the field's initial-text notice arrives first, as before any real key

        auto* content = dynamic_cast<PresetNameContent*> (window.hostAt (0)->getContentComponent());
        ASSERT_NE (content, nullptr);
        // The field itself holds the focus, not merely some child of it, so keys land in the
        // editor first.
        EXPECT_TRUE (content->textEditor.hasKeyboardFocus (false));

        for (const auto& k : c.keys)
            EXPECT_TRUE (window.key (k)) << k.getTextDescription();

        EXPECT_EQ (results, c.expected);
        EXPECT_EQ (typed, c.text);
        // Return always submits and never inserts a line break into the field.
        EXPECT_FALSE (content->textEditor.getText().containsAnyOf ("\r\n"));
    }
}

TEST_F (DialogWindow, Snapshots)
{
    REQUIRE_DISPLAY();
    ScopedEmbeddedFontsDefault fonts;

    const auto snap = [] (ShownWindow& window, const juce::String& name)
    {
        // The snapshot includes children, so it captures the scrim, the dialog and the window
        // beneath them in one image.
        widgettest::writeSnapshot (window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f), name);
    };

    {
        dialogtest::SteppedFadeClock clock;
        ShownWindow window;
        showConfirmDialog (window, "Preset not loaded", "The preset file could not be read.", "OK", {}, nullptr);
        dialogtest::advance (clock, window, 300.0);
        snap (window, "dialog-preset-not-loaded");

        // A second dialog stacked over the first. Only the top host draws the scrim, so the window
        // is dimmed once, not twice.
        showConfirmDialog (window, "Overwrite Preset", "A preset named \"My Preset\" exists. Overwrite it?",
                           "Overwrite", "Cancel", nullptr);
        dialogtest::advance (clock, window, 300.0);
        EXPECT_FALSE (window.hostAt (0)->ownsTheScrim());
        EXPECT_TRUE (window.hostAt (1)->ownsTheScrim());
        snap (window, "dialog-two-stacked-one-scrim");
    }
    {
        dialogtest::SteppedFadeClock clock;
        ShownWindow window;
        showConfirmDialog (window, "Overwrite Preset", "A preset named \"My Preset\" exists. Overwrite it?",
                           "Overwrite", "Cancel", nullptr);
        dialogtest::advance (clock, window, 300.0);
        snap (window, "dialog-overwrite-preset");
    }
    {
        dialogtest::SteppedFadeClock clock;
        ShownWindow window;
        juce::StringArray lines;
        // Thirty lines overflow the label, so it shows a scroll bar; one wheel notch down then
        // moves the visible range.
        for (int i = 1; i <= 30; ++i)
            lines.add ("Line " + juce::String (i) + " of a message too long for its dialog.");
        showConfirmDialog (window, "Preset not loaded", lines.joinIntoString ("\n"), "OK", {}, nullptr);
        dialogtest::advance (clock, window, 300.0);
        auto& label = dynamic_cast<ConfirmContent*> (window.hostAt (0)->getContentComponent())->messageLabel;
        label.mouseWheelMove (widgettest::mouseEvent (label, { 5.0f, 5.0f }, {}), { 0.0f, -1.0f, false, false, false });
        EXPECT_DOUBLE_EQ (label.getScrollBar().getCurrentRangeStart(), 140.0);
        snap (window, "dialog-long-message-scrolled");
    }
    {
        dialogtest::SteppedFadeClock clock;
        ShownWindow window;
        std::vector<int> results;
        showNameDialog (window, results);
        dialogtest::advance (clock, window, 300.0);
        auto* content = dynamic_cast<PresetNameContent*> (window.hostAt (0)->getContentComponent());
        // The opening selection survives the fade, so the snapshot shows the default name
        // highlighted.
        EXPECT_EQ (content->textEditor.getHighlightedText(), "My Preset");
        snap (window, "dialog-save-preset");
    }
}
