#include "PresetTestSupport.h"

using namespace presettest;

// Under a click-to-focus window manager every click on the window makes the manager focus the
// host's window (the peer loses the focus) and the framework take it straight back (the peer
// gains it), and on that gain the framework re-focuses what had the focus before the click. A
// field opened by the click must still get what is typed next. These tests make that bounce
// in-process on a window on screen and type through the window's peer.
class FocusBounceThroughPeer : public ::testing::Test
{
protected:
    widgettest::ScopedDisplayLock displayLock;

    // Opens and shows the window, then lets the window's first focus-in from the display pass:
    // it comes late on a busy display and would bounce the focus once more mid-test.
    static void openOnScreen (EditorFixture& f)
    {
        f.open();
        f.show();
        trovanello::test::pumpMessagesUntil ([&f] { return peerOf (f).isFocused(); });
        trovanello::test::pumpMessages (200);
    }

    // Opens the Save Preset name dialog as its menu row does and lets its opening steps run.
    static KovDialog::PresetNameContent* openSaveDialog (EditorFixture& f)
    {
        parts (*f).presets.flows().showSavePresetDialog();
        trovanello::test::pumpMessagesUntil ([&f] { return nameDialog (*f) != nullptr; });
        return nameDialog (*f);
    }

    // The pointer events' times, as the display stamps them, come from a clock that moves only by
    // the steps given here: a double-click's presses stay 80 ms apart however slowly the loop runs
    // between them (400 ms apart they would be two single clicks).
    juce::int64 eventClockMs = juce::Time::currentTimeMillis();

    void mouse (EditorFixture& f, juce::Point<float> at, bool buttonDown, int msLater = 10)
    {
        eventClockMs += msLater;
        peerOf (f).handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                     buttonDown ? widgettest::leftButton() : juce::ModifierKeys(),
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     eventClockMs);
    }

    // A press and its release, the press 80 ms after the one before, as in a double-click.
    void pressAndRelease (EditorFixture& f, juce::Point<float> at)
    {
        mouse (f, at, true, 70);
        mouse (f, at, false);
    }

    // A gesture that is part of no multiple click starts long after the last press.
    void newGesture() { eventClockMs += 1000; }

    static juce::Point<float> centreOf (EditorFixture& f, juce::Component& c)
    {
        return f.window->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
    }

    // Runs `whileAway` between the peer's focus loss and its focus gain, as a click does.
    template <typename Fn>
    static void bounce (EditorFixture& f, Fn&& whileAway)
    {
        peerOf (f).handleFocusLoss();
        whileAway();
        peerOf (f).handleFocusGain();
        trovanello::test::pumpMessages (40);
    }

    // A double-click through the peer, each press with its bounce; the field opens on the second.
    void doubleClickWithBounce (EditorFixture& f, juce::Component& c)
    {
        const auto at = centreOf (f, c);
        newGesture();
        for (int i = 0; i < 2; ++i)
            bounce (f, [&] { pressAndRelease (f, at); });
    }

    static void press (EditorFixture& f, const juce::KeyPress& key)
    {
        peerOf (f).handleKeyPress (key);
        trovanello::test::pumpMessages (5);
    }

    static void type (EditorFixture& f, const juce::String& text)
    {
        for (auto c : text)
            press (f, juce::KeyPress ((int) c, juce::ModifierKeys(), c));
    }

    // Types a value and Return, and waits until the knob's field has closed (the capsule fades out).
    static void enterValue (EditorFixture& f, InteractiveSlider& knob, const juce::String& text)
    {
        type (f, text);
        press (f, juce::KeyPress (juce::KeyPress::returnKey));
        trovanello::test::pumpMessagesUntil ([&knob] { return knob.getInputCapsule() == nullptr && ! knob.isInlineEditActive(); });
    }

    void drag (EditorFixture& f, juce::Component& c, float dy)
    {
        const auto from = centreOf (f, c);
        newGesture();
        mouse (f, from, true);
        for (int step = 1; step <= 4; ++step)
            mouse (f, from.translated (0.0f, dy * (float) step / 4.0f), true);
        mouse (f, from.translated (0.0f, dy), false);
        trovanello::test::pumpMessages (40);
    }

    // The open entry of a knob (its label editor) or fader (its capsule), or null.
    static juce::TextEditor* entryOf (InteractiveSlider& knob)
    {
        if (auto* label = knob.getInlineEditLabel())
            return label->getCurrentTextEditor();
        return knob.getInputCapsule() != nullptr ? &knob.getInputCapsule()->getEditor() : nullptr;
    }

    static bool isTypingInto (juce::Component* field)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return field != nullptr && focused == field;
    }
};

// The knob's label editor and the faders' capsule: typed value, then the knob drags again.
TEST_F (FocusBounceThroughPeer, AValueTypedIntoAKnobOrFaderIsSetAndTheKnobDragsAfter)
{
    REQUIRE_DISPLAY();

    struct Case { const char* id; InteractiveSlider MainFaceWidgets::* knob; const char* typed; float expected; };
    const Case cases[] {
        { "Drive",  &MainFaceWidgets::driveKnob,  "60", 60.0f },   // the label editor over the knob
        { "Input",  &MainFaceWidgets::inputKnob,  "-6", -6.0f },   // the capsule over the fader's name
        { "Output", &MainFaceWidgets::outputKnob, "3",  3.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EditorFixture f;
        openOnScreen (f);
        auto& knob = widgets (*f).mainFace.*c.knob;

        doubleClickWithBounce (f, knob);
        ASSERT_TRUE (knob.isInlineEditActive());
        auto* field = entryOf (knob);
        ASSERT_NE (field, nullptr);
        EXPECT_TRUE (isTypingInto (field));

        enterValue (f, knob, c.typed);

        EXPECT_NEAR (f.harness.plainValue (c.id), c.expected, 1.0e-3f);
        EXPECT_FALSE (knob.isInlineEditActive());
        EXPECT_EQ (knob.getInputCapsule(), nullptr);

        // Nothing left over the knob takes its presses.
        const auto before = knob.getValue();
        drag (f, knob, -40.0f);
        EXPECT_GT (knob.getValue(), before);
        EXPECT_FALSE (knob.isInlineEditActive());
    }
}

TEST_F (FocusBounceThroughPeer, APresetNameTypedIntoTheSaveDialogIsSaved)
{
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    openOnScreen (f);

    // The dialog's own late refocus runs before the focus comes back.
    bounce (f, [&] { openSaveDialog (f); });

    auto* dialog = nameDialog (*f);
    ASSERT_NE (dialog, nullptr);
    trovanello::test::pumpMessagesUntil ([dialog] { return isTypingInto (&dialog->textEditor); });
    EXPECT_TRUE (isTypingInto (&dialog->textEditor));

    type (f, "Lead bass");   // 'a' and 'b' are shortcuts outside a text field
    press (f, juce::KeyPress (juce::KeyPress::returnKey));
    settle (*f);

    EXPECT_TRUE (f.userFile ("Lead bass").existsAsFile());
    EXPECT_EQ (f.harness->comparison().activeSlot(), 0);
    EXPECT_FALSE (f.harness.plainValue ("Bypass") > 0.5f);
    EXPECT_EQ (nameDialog (*f), nullptr);
}

// Escape after the bounce cancels: the value stays, the field closes.
TEST_F (FocusBounceThroughPeer, EscapeAfterTheBounceCancels)
{
    REQUIRE_DISPLAY();

    for (const auto* id : { "Drive", "Input" })
    {
        SCOPED_TRACE (id);
        EditorFixture f;
        openOnScreen (f);
        auto& knob = juce::String (id) == "Drive" ? widgets (*f).mainFace.driveKnob : widgets (*f).mainFace.inputKnob;

        doubleClickWithBounce (f, knob);
        ASSERT_TRUE (knob.isInlineEditActive());
        type (f, "7");
        press (f, juce::KeyPress (juce::KeyPress::escapeKey));
        trovanello::test::pumpMessagesUntil ([&knob] { return knob.getInputCapsule() == nullptr && knob.getInlineEditLabel() == nullptr; });

        EXPECT_NEAR (f.harness.plainValue (id), 0.0f, 1.0e-6f);
        EXPECT_FALSE (knob.isInlineEditActive());
        EXPECT_EQ (knob.getInlineEditLabel(), nullptr);
        EXPECT_EQ (knob.getInputCapsule(), nullptr);
    }

    PresetEditorFixture f;
    openOnScreen (f);
    bounce (f, [&] { openSaveDialog (f); });
    ASSERT_NE (nameDialog (*f), nullptr);
    type (f, "7");
    press (f, juce::KeyPress (juce::KeyPress::escapeKey));
    settle (*f);

    EXPECT_EQ (nameDialog (*f), nullptr);
    EXPECT_TRUE (f.presets().getUserFolder().findChildFiles (juce::File::findFiles, false, "*.kov").isEmpty());
}

// When the focus leaves the window for another one, nothing takes it back.
TEST_F (FocusBounceThroughPeer, FocusLeavingTheWindowIsLeftAlone)
{
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    openOnScreen (f);
    auto* dialog = openSaveDialog (f);
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (isTypingInto (&dialog->textEditor));

    // Another window of the same process, such as a second instance's window: the focus leaves
    // this window's peer too.
    juce::Component other;
    other.setBounds (900, 600, 120, 80);
    other.setWantsKeyboardFocus (true);
    other.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    other.setVisible (true);
    trovanello::test::pumpMessages (60);
    other.grabKeyboardFocus();
    trovanello::test::pumpMessagesUntil ([&other] { return other.hasKeyboardFocus (false); });
    EXPECT_TRUE (other.hasKeyboardFocus (false));
    EXPECT_NE (nameDialog (*f), nullptr);
}

// The layer holding the dialog (which only passes keys on) never keeps the focus from the name
// field: the next letters still go into the field, not to the shortcuts behind the dialog.
TEST_F (FocusBounceThroughPeer, TheDialogLayerGivesTheFocusBackToTheNameField)
{
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    openOnScreen (f);
    auto* dialog = openSaveDialog (f);
    ASSERT_NE (dialog, nullptr);

    topDialogHost (*f)->grabKeyboardFocus();
    trovanello::test::pumpMessagesUntil ([dialog] { return isTypingInto (&dialog->textEditor); });
    EXPECT_TRUE (isTypingInto (&dialog->textEditor));

    type (f, "cab");
    EXPECT_EQ (dialog->textEditor.getText(), "cab");
    EXPECT_EQ (f.harness->comparison().activeSlot(), 0);
    EXPECT_FALSE (f.harness.plainValue ("Bypass") > 0.5f);
}

// The orders in which a real window manager's focus-out and focus-in arrive around a double-click
// (seen with openbox): before the first press, between the presses, after the field opened, and
// around each press. Whatever the order, the field opens, is still open when the window has the
// focus again, has the focus, and takes what is typed.
TEST_F (FocusBounceThroughPeer, AValueTypedAfterAnyOrderOfFocusEventsIsSet)
{
    REQUIRE_DISPLAY();

    enum Step { loss, gain, click };
    struct Order { const char* name; std::vector<Step> steps; };
    const Order orders[] {
        { "focus-out before the first press",   { loss, click, click, gain } },
        { "focus-out between the presses",      { click, loss, click, gain } },
        { "focus-out after the field opened",   { click, click, loss, gain } },
        { "a bounce around each press",         { loss, click, gain, loss, click, gain } },
        { "focus back only after a while",      { click, click, loss } },
    };

    struct Field { const char* id; InteractiveSlider MainFaceWidgets::* knob; const char* typed; float expected; };
    const Field fields[] {
        { "Drive", &MainFaceWidgets::driveKnob, "60", 60.0f },   // the label editor over the knob
        { "Input", &MainFaceWidgets::inputKnob, "-6", -6.0f },   // the capsule over the fader's name
    };

    for (const auto& field : fields)
    {
        for (const auto& order : orders)
        {
            SCOPED_TRACE (juce::String (field.id) + ", " + order.name);
            EditorFixture f;
            openOnScreen (f);
            auto& knob = widgets (*f).mainFace.*field.knob;
            const auto at = centreOf (f, knob);
            newGesture();

            for (auto step : order.steps)
            {
                if (step == loss)       peerOf (f).handleFocusLoss();
                else if (step == gain)  peerOf (f).handleFocusGain();
                else                    pressAndRelease (f, at);
                trovanello::test::pumpMessages (40);
            }

            // The field waits through a long absence of its window's focus.
            if (order.steps.back() == loss)
            {
                trovanello::test::pumpMessages (300);
                peerOf (f).handleFocusGain();
            }

            trovanello::test::pumpMessagesUntil ([&] { return isTypingInto (entryOf (knob)); });
            auto* entry = entryOf (knob);
            EXPECT_TRUE (knob.isInlineEditActive());
            EXPECT_NE (entry, nullptr);
            EXPECT_TRUE (isTypingInto (entry));

            enterValue (f, knob, field.typed);

            EXPECT_NEAR (f.harness.plainValue (field.id), field.expected, 1.0e-3f);
            EXPECT_FALSE (knob.isInlineEditActive());
        }
    }
}

// The name dialog's field keeps the focus through the window's focus leaving and coming back,
// before or after the dialog opened, and while the host changes parameters.
TEST_F (FocusBounceThroughPeer, ThePresetNameFieldKeepsTheFocusThroughTheWindowsFocusEvents)
{
    REQUIRE_DISPLAY();

    for (const bool openedWhileAway : { false, true })
    {
        SCOPED_TRACE (openedWhileAway ? "opened while the window was away" : "opened, then the window went away");
        PresetEditorFixture f;
        openOnScreen (f);

        if (openedWhileAway)
        {
            peerOf (f).handleFocusLoss();
            openSaveDialog (f);
        }
        else
        {
            openSaveDialog (f);
            peerOf (f).handleFocusLoss();
        }

        // Host automation while the window is away and after it is back.
        for (int i = 0; i < 10; ++i)
        {
            f.harness.setParameter ("Output", (float) i);
            trovanello::test::pumpMessages (20);
            if (i == 4)
                peerOf (f).handleFocusGain();
        }

        auto* dialog = nameDialog (*f);
        ASSERT_NE (dialog, nullptr);
        EXPECT_TRUE (isTypingInto (&dialog->textEditor));

        type (f, "Tone 07");
        press (f, juce::KeyPress (juce::KeyPress::returnKey));
        settle (*f);

        EXPECT_TRUE (f.userFile ("Tone 07").existsAsFile());
        EXPECT_EQ (nameDialog (*f), nullptr);
    }
}
