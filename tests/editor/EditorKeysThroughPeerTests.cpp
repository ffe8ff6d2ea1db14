/*
 * Runs key presses along the platform's route: each test opens and shows the editor window, then
 * sends keys through the window's peer with press, which pumps the message loop before returning.
 * The tests check four things. A letter typed in a text field stays text. A modal overlay holds
 * the slot key until it is removed. A held D toggles delta listen once per press, across
 * auto-repeat and focus changes. The G key opens and closes the tuning panel, except when it is
 * typed inside a text field.
 */
#include "EditorTestSupport.h"

using namespace editortest;

// Keys delivered the way the platform delivers them: to the focused component through the
// window's peer, then up to the window's key listeners.
class EditorKeysThroughPeer : public ::testing::Test
{
protected:
    widgettest::ScopedDisplayLock displayLock;

    // The peer hands the key to the focused component and then up to the window's key listeners.
    // The 20 pumped messages let posted work such as focus moves or parameter changes settle
    // before the caller checks anything.
    void press (EditorFixture& f, const juce::KeyPress& key)
    {
        auto* peer = f.window->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyPress (key);
        trovanello::test::pumpMessages (20);
    }

    // Builds an unmodified press whose key code and text character are both c, as a plainly typed
    // letter arrives, so 'g' and 'G' give different codes.
    static juce::KeyPress letter (char c) { return juce::KeyPress (c, juce::ModifierKeys(), (juce::juce_wchar) c); }
};

TEST_F (EditorKeysThroughPeer, ALetterTypedInAFieldGoesToTheField)
{
    REQUIRE_DISPLAY();
    EditorFixture f;
    f.open();
    f.show();
    // The window must hold or contain focus, or the double-click below would have no route to move
    // focus into its field.
    ASSERT_TRUE (f->hasKeyboardFocus (true));

    auto& knob = widgets (*f).mainFace.driveKnob;
    // A double-click on the drive knob opens its inline text editor. Focus moves there
    // asynchronously, so the test waits until a TextEditor is the focused component.
    knob.mouseDoubleClick (widgettest::mouseEvent (knob, { 64.0f, 64.0f }, widgettest::leftButton(), 2));
    trovanello::test::pumpMessagesUntil ([] { return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr; });
    auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (f->isTextEntryActive());

    // The field takes 'a' first, so the window's listeners never see it as the slot key.
    press (f, letter ('a'));
    EXPECT_TRUE (field->getText().contains ("a"));
    EXPECT_EQ (f.harness->comparison().activeSlot(), 0) << "A did not switch the slot";

    // Closes the inline editor before the fixture goes away.
    knob.dismissInlineEditors();
}

TEST_F (EditorKeysThroughPeer, ADialogHoldsTheSlotKeyUntilItCloses)
{
    REQUIRE_DISPLAY();
    EditorFixture f;
    f.open();
    f.show();

    // The raw pointer is kept so the overlay can still be checked and removed after ownership
    // moves to the window.
    auto owned = std::make_unique<PlainOverlay>();
    auto* overlay = owned.get();
    f->showModalOverlay (std::move (owned));
    EXPECT_TRUE (overlay->hasKeyboardFocus (false));

    press (f, letter ('a'));
    EXPECT_EQ (f.harness->comparison().activeSlot(), 0);

    // Once the overlay is removed, focus returns to the window and the same 'a' now switches the
    // comparison to slot 1.
    f->removeModalOverlay (overlay);
    EXPECT_TRUE (f->hasKeyboardFocus (true));
    press (f, letter ('a'));
    EXPECT_EQ (f.harness->comparison().activeSlot(), 1);
}

TEST_F (EditorKeysThroughPeer, HeldDToggleDeltaOnceUntilReleased)
{
    REQUIRE_DISPLAY();
    EditorFixture f;
    f.open();
    f.show();
    bool dDown = true;
    // The lambda replaces the listener's view of the physical D key, so the test decides whether D
    // reads as held.
    parts (*f).commands.keyListener()->isDKeyDown = [&dDown] { return dDown; };
    auto* peer = f.window->getPeer();
    ASSERT_NE (peer, nullptr);

    // Auto-repeat while held.
    for (int i = 0; i < 4; ++i)
    {
        // Each round is one repeated 'd' press plus a key-down change, as auto-repeat sends them.
        // After four rounds delta listen is still on, so only the first press toggled it.
        press (f, letter ('d'));
        peer->handleKeyUpOrDown (true);
    }
    EXPECT_TRUE (f.harness->isDeltaListen());

    dDown = false;
    // Releasing D clears the latch, so the next press counts as a new one and turns delta listen
    // back off.
    peer->handleKeyUpOrDown (false);
    EXPECT_FALSE (parts (*f).commands.keyListener()->isDeltaLatched());

    dDown = true;
    press (f, letter ('d'));
    EXPECT_FALSE (f.harness->isDeltaListen());
}

// D held while the focus goes to another window: its release goes there, not here. The next
// press of D after coming back is a new press and turns delta listen off again.
TEST_F (EditorKeysThroughPeer, DReleasedWhileTheFocusIsElsewhereLetsTheNextPressToggle)
{
    REQUIRE_DISPLAY();
    EditorFixture f;
    f.open();
    f.show();
    bool dDown = true;
    auto* keys = parts (*f).commands.keyListener();
    keys->isDKeyDown = [&dDown] { return dDown; };
    auto& peer = peerOf (f);

    press (f, letter ('d'));
    ASSERT_TRUE (f.harness->isDeltaListen());
    ASSERT_TRUE (keys->isDeltaLatched());

    // No key-up reaches this window after the focus loss, so the latch can only clear when the
    // listener finds D up. The test therefore pumps until the latch clears.
    peer.handleFocusLoss();
    dDown = false;   // released in the other window
    EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([keys] { return ! keys->isDeltaLatched(); }));

    peer.handleFocusGain();
    dDown = true;
    press (f, letter ('d'));
    EXPECT_FALSE (f.harness->isDeltaListen());
}

TEST_F (EditorKeysThroughPeer, GOpensTheTuningPanelButNotFromATextField)
{
    REQUIRE_DISPLAY();
    EditorFixture f;
    f.open();
    f.show();
    auto& panel = widgets (*f).tuning.tuningPanel;

    // Ctrl+G with the window focused opens the panel.
    press (f, juce::KeyPress ('g', juce::ModifierKeys::ctrlModifier, 'g'));
    EXPECT_TRUE (panel.isVisible());

    // The panel's own text boxes: G typed there is text, not the panel key.
    auto& slider = widgets (*f).tuning.tuningScalarSliders[0];
    juce::Label* box = nullptr;
    // The last Label among the first scalar slider's children is its text box. showEditor moves
    // focus to a TextEditor asynchronously, hence the wait.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);
    box->showEditor();
    trovanello::test::pumpMessagesUntil ([] { return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr; });
    auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_NE (field, nullptr);

    // 'g' typed in the box becomes text and leaves the panel open.
    press (f, letter ('g'));
    EXPECT_TRUE (panel.isVisible());
    EXPECT_TRUE (field->getText().containsIgnoreCase ("g"));
    box->hideEditor (true);
    trovanello::test::pumpMessages (20);

    // With the editor hidden, focus goes back to the window, so an uppercase G reaches the
    // window's listeners and closes the panel.
    f->grabKeyboardFocus();
    press (f, letter ('G'));
    EXPECT_FALSE (panel.isVisible());
}
