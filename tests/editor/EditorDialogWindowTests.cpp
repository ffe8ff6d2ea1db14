// Dialogs and the A/B state menu on the real window, shown under Xvfb: keys and clicks arrive
// through the window's peer, so focus, key propagation and hit-testing are the real ones.

#include "EditorTestSupport.h"
#include "StateClipboardSupport.h"

#include "editor/presets/MenuCallOutBox.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/DialogContents.h"
#include "ui/StateMenu.h"

using namespace editortest;
using namespace kovRIX::ui;
using KovDialog::ConfirmContent;
using trovanello::test::pumpMessages;

namespace
{
    // Escape, Return and Return with the command modifier, which goes to Ctrl off macOS; all are
    // sent through the window's peer by `key()`.
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    const juce::KeyPress enter (juce::KeyPress::returnKey);
    const juce::KeyPress ctrlEnter (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0);

    // A shown window with its peer's input.
    struct ShownEditor
    {
        // The default-preset choice is settled on the processor before the editor opens; `show()`
        // then puts the editor in a real window with a peer, which every input helper below uses.
        ShownEditor()
        {
            fixture.harness->comparison().declineDefaultPreset();
            fixture.open();
            fixture.show();
        }

        ~ShownEditor()
        {
            // The window is closed before pumping, so boxes it dismisses are deleted within this
            // test's scope.
            fixture.close();
            pumpMessages (30);   // boxes closed by the window go before the next test
        }

        TrovanelloAudioProcessorEditor& editor() { return *fixture; }

        // The key enters at the peer, as a system key would, so it reaches the focused component
        // first. The result is whether any component used it, read before 20 message rounds are
        // pumped so async effects land.
        bool key (const juce::KeyPress& k)
        {
            const auto used = fixture.window->getPeer()->handleKeyPress (k);
            pumpMessages (20);
            return used;
        }

        // Converts the editor point to window coordinates and moves the desktop pointer there. It
        // then sends a press with the given buttons and a release with none at the same spot, so
        // each call is one whole click.
        void mouseAt (juce::Point<int> inEditor, juce::ModifierKeys buttons)
        {
            auto* peer = fixture.window->getPeer();
            const auto pos = fixture.window->getLocalPoint (&editor(), inEditor).toFloat();
            juce::Desktop::setMousePosition (fixture.window->localPointToGlobal (pos.roundToInt()));
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, buttons,
                                    juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, juce::ModifierKeys(),
                                    juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
            pumpMessages (30);
        }

        void click (juce::Point<int> inEditor) { mouseAt (inEditor, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)); }
        void rightClick (juce::Component& c) { mouseAt (centreOf (c), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)); }

        // The centre of `c` in editor coordinates, however deeply `c` is nested.
        juce::Point<int> centreOf (juce::Component& c) { return editor().getLocalPoint (&c, c.getLocalBounds().getCentre()); }

        // Returns null past the end of the dialog stack or when the entry is not an
        // `EmbeddedDialogHost`, so callers check it before use.
        KovDialog::EmbeddedDialogHost* hostAt (size_t index)
        {
            auto& stack = EditorTestSeam::dialogStack (editor());
            return index < stack.size() ? dynamic_cast<KovDialog::EmbeddedDialogHost*> (stack[index].get()) : nullptr;
        }

        void snapshot (const juce::String& name)
        {
            // Snapshot of the whole editor at scale 1.0, clipped to the editor's bounds.
            widgettest::writeSnapshot (editor().createComponentSnapshot (editor().getLocalBounds(), true, 1.0f), name);
        }

        // Declared before the fixture, so the display lock is taken before the editor is built and
        // released after it is gone.
        widgettest::ScopedDisplayLock displayLock;
        EditorFixture fixture;
    };

    // A confirmation that does not take a plain Return.
    struct ReturnRefusingContent : public ConfirmContent
    {
        ReturnRefusingContent() : ConfirmContent ("Question", "Only Ctrl+Return answers.", "OK", "Cancel") {}
        // Refusing a plain Return leaves only Return with the command modifier to confirm this
        // content.
        bool acceptsReturnKey() const override { return false; }
    };

    juce::CallOutBox* stateMenuBox (TrovanelloAudioProcessorEditor& e) { return parts (e).overlays.stateMenuBox(); }

    KovDialog::KovStateMenu* stateMenuIn (juce::CallOutBox* box)
    {
        // Null when no box is open or when its content is not a state menu.
        return box != nullptr ? dynamic_cast<KovDialog::KovStateMenu*> (MenuCallOutBox::getContent (*box)) : nullptr;
    }
}

//==============================================================================
TEST (EditorDialogs, ResultsThroughTheWindowsOverlay)
{
    REQUIRE_DISPLAY();

    enum class Open { confirm, refusing };
    struct Case
    {
        const char* name;
        Open open;
        std::function<void (ShownEditor&, ConfirmContent&)> act;
        // The exact sequence of results the callback must receive: { 0 } for cancel, { 1 } for
        // confirm, and empty when nothing answers.
        std::vector<int> expected;
    };

    // Two quick clicks on confirm must give one result, not two. A click on the scrim answers
    // nothing. After Escape starts the fade-out, a B key and Return are still reported as used but
    // change neither the slot nor the result.
    const Case cases[] = {
        { "Escape", Open::confirm, [] (ShownEditor& w, ConfirmContent&) { w.key (escape); }, { 0 } },
        { "Return", Open::confirm, [] (ShownEditor& w, ConfirmContent&) { w.key (enter); }, { 1 } },
        { "Ctrl+Return on a content refusing Return", Open::refusing,
          [] (ShownEditor& w, ConfirmContent&) { w.key (enter); w.key (ctrlEnter); }, { 1 } },
        { "two quick confirms", Open::confirm,
          [] (ShownEditor& w, ConfirmContent& c) { w.click (w.centreOf (c.confirmButton)); w.click (w.centreOf (c.confirmButton)); },
          { 1 } },
        { "a click on the scrim", Open::confirm, [] (ShownEditor& w, ConfirmContent&) { w.click ({ 20, 300 }); }, {} },
        { "keys and buttons during the fade-out", Open::confirm,
          [] (ShownEditor& w, ConfirmContent& c)
          {
              w.key (escape);
              EXPECT_TRUE (w.key (juce::KeyPress ('b', {}, 'b')));   // consumed: no slot switch behind it
              EXPECT_TRUE (w.key (enter));
              w.click (w.centreOf (c.confirmButton));
          },
          { 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own clock and window, so no fade or dialog carries over into the next
        // case.
        dialogtest::SteppedFadeClock clock;
        ShownEditor window;
        auto& e = window.editor();
        std::vector<int> results;

        if (c.open == Open::confirm)
            showConfirmDialog (e, "Overwrite Preset", "Replace it?", "Overwrite", "Cancel",
                               [&results] (int r) { results.push_back (r); });
        else
            showEmbeddedDialog<ReturnRefusingContent> (
                e, [] { return std::make_unique<ReturnRefusingContent>(); },
                [] (ReturnRefusingContent* content, juce::Component*, DialogCloseFunction close)
                {
                    // The content's confirm button closes the dialog with result 1; nothing else
                    // in this setup closes it.
                    content->confirmButton.onClick = [close] { close (1); };
                },
                [&results] (ReturnRefusingContent*, int r) { results.push_back (r); });

        // Advances the fade 300 ms before any input, then pumps so focus changes settle.
        dialogtest::advance (clock, e, 300.0);
        pumpMessages (20);
        auto* host = window.hostAt (0);
        ASSERT_NE (host, nullptr);
        EXPECT_EQ (parts (e).overlays.openDialogCount(), 1);
        // The host or one of its children holds keyboard focus, so the keys below reach the dialog
        // before the window.
        EXPECT_TRUE (host->hasKeyboardFocus (true));
        auto* content = dynamic_cast<ConfirmContent*> (host->getDialogContent());
        ASSERT_NE (content, nullptr);

        c.act (window, *content);
        EXPECT_EQ (results, c.expected);
        // No case may switch the A/B slot: input meant for the dialog must not act on the window
        // behind it.
        EXPECT_EQ (window.fixture.harness->comparison().activeSlot(), 0);

        // Whatever the answer, the host leaves the stack at the end of its fade.
        if (! c.expected.empty())
        {
            // Skipped for the scrim click, whose dialog is still open; otherwise another 300 ms
            // must empty both the overlay list and the dialog count.
            dialogtest::advance (clock, e, 300.0);
            EXPECT_EQ (parts (e).overlays.numOverlays(), 0);
            EXPECT_EQ (parts (e).overlays.openDialogCount(), 0);
        }
    }
}

TEST (EditorDialogs, PlacementAndOwners)
{
    REQUIRE_DISPLAY();
    dialogtest::SteppedFadeClock clock;
    ShownEditor window;
    auto& e = window.editor();

    // A content without a size gets the default one, centred in the window.
    showEmbeddedDialog<KovDialog::KovModalContent> (e, [] { return std::make_unique<KovDialog::KovModalContent>(); },
                                                    nullptr, nullptr);
    ASSERT_NE (window.hostAt (0), nullptr);
    // A content with no size must land exactly on a 640 by 384 rectangle centred on the editor.
    EXPECT_EQ (window.hostAt (0)->getDialogContent()->getBounds(),
               juce::Rectangle<int> (640, 384).withCentre (e.getLocalBounds().getCentre()));

    // A component outside any window of the plug-in is no owner: nothing, ever.
    juce::Component stranger;
    stranger.setSize (300, 200);
    bool answered = false;
    // The stranger is never added to a window, so the dialog call finds no owner for it.
    showConfirmDialog (stranger, "t", "m", "OK", {}, [&] (int) { answered = true; });
    dialogtest::advance (clock, e, 300.0);
    // Return goes to the shown window, which holds no dialog of the stranger's, so nothing
    // answers.
    window.key (enter);
    EXPECT_EQ (stranger.getNumChildComponents(), 0);
    // The count stays at 1, the unsized dialog from above; the stranger added nothing to the
    // stack.
    EXPECT_EQ (parts (e).overlays.numOverlays(), 1);
    EXPECT_FALSE (answered);
}

TEST (EditorDialogs, ChainedDialogKeepsTheWindowDimmedAndWaitsForItsFade)
{
    REQUIRE_DISPLAY();
    dialogtest::SteppedFadeClock clock;
    ShownEditor window;
    auto& e = window.editor();
    std::vector<int> second;

    // The first dialog's callback opens the second, so the second appears while the first is still
    // fading out.
    showConfirmDialog (e, "Overwrite Preset", "Replace it?", "Overwrite", "Cancel", [&] (int)
    {
        showConfirmDialog (e, "Preset saved", "Done.", "OK", {}, [&] (int r) { second.push_back (r); });
    });
    dialogtest::advance (clock, e, 300.0);
    // Scrim alpha at pixel (3, 3) of the fully opened first host; every later step must show this
    // same level.
    const auto dimmed = dialogtest::alphaAt (*window.hostAt (0), 3, 3);

    window.key (enter);   // answers the first, opens the second
    // This Return arrives during the second dialog's opening fade and must not answer it, as
    // `second` staying empty confirms.
    window.key (enter);   // the same Return again, within the second's opening fade
    ASSERT_EQ (parts (e).overlays.numOverlays(), 2);

    // Twelve 20 ms steps. At each step exactly one of the two hosts draws the scrim, and always at
    // the first level, so the handover neither lightens the window nor doubles its dimming.
    for (int step = 0; step < 12; ++step)
    {
        int drawn = 0, level = 0;
        for (size_t i = 0; i < 2; ++i)
            if (auto* host = window.hostAt (i); host != nullptr && host->ownsTheScrim())
            {
                ++drawn;
                level = dialogtest::alphaAt (*host, 3, 3);
            }
        EXPECT_EQ (drawn, 1) << "step " << step;
        EXPECT_EQ (level, dimmed) << "step " << step;
        // A Return at step 10 must be ignored as well.
        if (step == 10)
            window.key (enter);   // 200 ms in: still opening
        dialogtest::advance (clock, e, 20.0);
    }

    EXPECT_TRUE (second.empty());
    // 30 ms more brings the second dialog to 270 ms (12 steps of 20 ms, plus 30); now Return
    // answers it, once, with 1.
    dialogtest::advance (clock, e, 30.0);
    window.key (enter);
    EXPECT_EQ (second, std::vector<int> { 1 });
}

TEST (EditorDialogs, NameFieldKeysStayInTheField)
{
    REQUIRE_DISPLAY();

    struct Case { const char* name; std::vector<juce::KeyPress> keys; std::vector<int> expected; juce::String text; };
    // Letters typed over the selected default name replace it, giving "ac". A second Return after
    // the first gives no second result. Escape cancels with 0 even though the field holds focus.
    const Case cases[] = {
        { "typing \"a\" switches no slot", { juce::KeyPress ('a', {}, 'a'), juce::KeyPress ('c', {}, 'c') }, {}, "ac" },
        { "Return submits once", { enter, enter }, { 1 }, "My Preset" },
        { "Escape cancels with the field focused", { escape }, { 0 }, "My Preset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dialogtest::SteppedFadeClock clock;
        ShownEditor window;
        auto& e = window.editor();
        // Both stored slot states are kept, so a key acting as a copy shortcut would show up as a
        // changed pair.
        const auto slotBlocks = std::make_pair (window.fixture.harness->comparison().getStoredSlotState (0),
                                                window.fixture.harness->comparison().getStoredSlotState (1));
        std::vector<int> results;
        juce::String typed;

        showEmbeddedDialog<KovDialog::PresetNameContent> (
            e, [] { return std::make_unique<KovDialog::PresetNameContent> ("Save Preset", "Enter a name for the preset:", "My Preset"); },
            [] (KovDialog::PresetNameContent* content, juce::Component*, DialogCloseFunction close)
            {
                // Submitting closes with `dialogConfirmed`. The field gets focus and a full
                // selection, so the first typed letter replaces "My Preset".
                content->onSubmit = [close] { close (dialogConfirmed); };
                content->textEditor.grabKeyboardFocus();
                content->textEditor.selectAll();
            },
            [&] (KovDialog::PresetNameContent* content, int r) { results.push_back (r); typed = content->textEditor.getText(); });
        dialogtest::advance (clock, e, 300.0);
        pumpMessages (20);

        auto* content = dynamic_cast<KovDialog::PresetNameContent*> (window.hostAt (0)->getDialogContent());
        ASSERT_NE (content, nullptr);
        // The field itself, not merely the host, must hold focus before any key is sent.
        ASSERT_TRUE (content->textEditor.hasKeyboardFocus (false));

        for (const auto& k : c.keys)
            window.key (k);

        EXPECT_EQ (results, c.expected);
        // An unanswered case checks the field's live text; an answered one checks the text
        // captured at answer time.
        EXPECT_EQ (results.empty() ? content->textEditor.getText() : typed, c.text);
        EXPECT_EQ (window.fixture.harness->comparison().activeSlot(), 0);
        EXPECT_EQ (std::make_pair (window.fixture.harness->comparison().getStoredSlotState (0),
                                   window.fixture.harness->comparison().getStoredSlotState (1)), slotBlocks)
            << "no copy either";
    }
}

// The window refreshes itself under an open dialog (host automation, the modified mark, a new
// layout); none of that may move the keyboard focus: out of the name field the next letters would
// be shortcuts acting behind the dialog.
TEST (EditorDialogs, RefreshesUnderTheNameDialogLeaveTheFocusInTheField)
{
    REQUIRE_DISPLAY();

    struct Case { const char* name; std::function<void (EditorFixture&)> refresh; float bypass; };
    // The three cases drive a host parameter change through a poll, a state change through a tick,
    // and a fresh layout. Each case gives the Bypass value expected at the end: 1 where the case
    // set it, 0 otherwise.
    const Case cases[] = {
        { "a Bypass change and one poll", [] (EditorFixture& f) { f.setFromThread ("Bypass", 1.0f); f.poll(); }, 1.0f },
        { "a Drive change and one tick",
          [] (EditorFixture& f)
          {
              const auto counter = f.harness->getStateChangeCounter();
              f.setFromThread ("Drive", 40.0f);
              f.tick();
              EXPECT_NE (f.harness->getStateChangeCounter(), counter) << "the modified mark flipped";
              EXPECT_EQ (refreshState (*f).lastStateChangeCounter, f.harness->getStateChangeCounter()) << "and the tick saw it";
          },
          0.0f },
        { "the window laid out again", [] (EditorFixture& f) { f->resized(); }, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dialogtest::SteppedFadeClock clock;
        ShownEditor window;
        auto& f = window.fixture;
        auto& e = window.editor();
        auto& comparison = f.harness->comparison();

        // Opens the real save flow instead of a test dialog, so the field is the one the preset
        // code sets up.
        parts (e).presets.flows().requestSavePreset();
        pumpMessages (20);
        dialogtest::advance (clock, e, 300.0);
        auto* host = window.hostAt (0);
        ASSERT_NE (host, nullptr);
        auto* content = dynamic_cast<KovDialog::PresetNameContent*> (host->getDialogContent());
        ASSERT_NE (content, nullptr);
        auto& field = content->textEditor;
        ASSERT_TRUE (field.hasKeyboardFocus (false));

        // One typed key shows the field takes letters before the refresh.
        window.key (juce::KeyPress ('x', {}, 'x'));
        ASSERT_EQ (field.getText(), "x");
        // Slot B's stored state before the refresh, for comparison after the next keys.
        const auto slotB = comparison.getStoredSlotState (1);

        c.refresh (f);
        // The refresh must leave the dialog host as the editor's last child.
        EXPECT_EQ (e.getIndexOfChildComponent (host), e.getNumChildComponents() - 1) << "the dialog stays on top";

        window.key (juce::KeyPress ('c', {}, 'c'));
        // C and B typed after the refresh must append to the field, making "xcb".
        window.key (juce::KeyPress ('b', {}, 'b'));
        EXPECT_EQ (field.getText(), "xcb");
        EXPECT_TRUE (field.hasKeyboardFocus (false));
        EXPECT_EQ (comparison.activeSlot(), 0);
        EXPECT_EQ (comparison.getStoredSlotState (1), slotB) << "slot B not copied over";
        // Bypass must hold the case's own value, so the B key did not toggle it.
        EXPECT_EQ (f.harness.plainValue ("Bypass"), c.bypass) << "Bypass not toggled";
    }
}

// Closing the top dialog hands the focus to the one below it, closing the last one to the window;
// but focus the user has given another window stays there through refreshes and closings alike.
TEST (EditorDialogs, FocusInAnotherWindowStaysThereUnderDialogs)
{
    REQUIRE_DISPLAY();

    for (const bool elsewhere : { false, true })
    {
        SCOPED_TRACE (elsewhere ? "focus in another window" : "focus in the dialogs");
        ShownEditor window;
        auto& e = window.editor();

        // Two plain overlays are stacked; the upper one takes focus when shown, as the assert
        // checks.
        auto lowerOwned = std::make_unique<PlainOverlay>();
        auto upperOwned = std::make_unique<PlainOverlay>();
        auto* lower = lowerOwned.get();
        auto* upper = upperOwned.get();
        e.showModalOverlay (std::move (lowerOwned));
        e.showModalOverlay (std::move (upperOwned));
        ASSERT_TRUE (upper->hasKeyboardFocus (false));

        // Another window of the same process, as a host's own window would be.
        juce::Component other;
        other.setWantsKeyboardFocus (true);
        other.setBounds (900, 40, 200, 200);
        // A temporary desktop window with its own peer, separate from the editor's.
        other.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        other.setVisible (true);

        if (elsewhere)
        {
            // Bringing it to front with focus moves the keyboard focus out of the editor's window;
            // the wait confirms it arrived.
            other.toFront (true);
            ASSERT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return other.hasKeyboardFocus (false); }));
        }

        // A Bypass change seen by a poll and a Drive change seen by a tick, the same two refreshes
        // as in the previous test.
        window.fixture.setFromThread ("Bypass", 1.0f);
        window.fixture.poll();
        window.fixture.setFromThread ("Drive", 40.0f);
        window.fixture.tick();
        // Waits until the expected focus holds; if the wait runs out, the EXPECTs below report
        // which side has it.
        trovanello::test::pumpMessagesUntil ([&] { return other.hasKeyboardFocus (false) == elsewhere && upper->hasKeyboardFocus (false) != elsewhere; });
        EXPECT_EQ (other.hasKeyboardFocus (false), elsewhere) << "after the refreshes";
        EXPECT_EQ (upper->hasKeyboardFocus (false), ! elsewhere) << "after the refreshes";

        // Removing the top overlay hands focus to the lower one only when focus was in the
        // dialogs.
        e.removeModalOverlay (upper);
        trovanello::test::pumpMessagesUntil ([&] { return other.hasKeyboardFocus (false) == elsewhere && lower->hasKeyboardFocus (false) != elsewhere; });
        EXPECT_EQ (other.hasKeyboardFocus (false), elsewhere) << "after the top one closed";
        EXPECT_EQ (lower->hasKeyboardFocus (false), ! elsewhere) << "after the top one closed";

        // Removing the last overlay returns focus to the editor, again only when it had not gone
        // elsewhere.
        e.removeModalOverlay (lower);
        trovanello::test::pumpMessagesUntil ([&] { return other.hasKeyboardFocus (false) == elsewhere && e.hasKeyboardFocus (false) != elsewhere; });
        EXPECT_EQ (other.hasKeyboardFocus (false), elsewhere) << "after the last one closed";
        EXPECT_EQ (e.hasKeyboardFocus (false), ! elsewhere) << "after the last one closed";
    }
}

// I works behind a dialog, but the panel it opens stays under the dialog: it covers none of the
// card, and a click on the card reaches none of the panel's controls.
TEST (EditorDialogs, IBehindADialogKeepsTheDialogOnTop)
{
    REQUIRE_DISPLAY();
    dialogtest::SteppedFadeClock clock;
    ShownEditor window;
    auto& e = window.editor();
    auto& f = window.fixture;
    ASSERT_FALSE (widgets (e).advanced.advancedPanel.isVisible());

    std::vector<int> results;
    showConfirmDialog (e, "Delete Preset", "Delete it?", "DELETE", "CANCEL", [&results] (int r) { results.push_back (r); });
    dialogtest::advance (clock, e, 300.0);
    auto* host = window.hostAt (0);
    ASSERT_NE (host, nullptr);

    window.key (juce::KeyPress ('i', {}, 'i'));
    ASSERT_TRUE (widgets (e).advanced.advancedPanel.isVisible()) << "I still opens the panel";
    EXPECT_EQ (e.getIndexOfChildComponent (host), e.getNumChildComponents() - 1) << "the dialog stays on top";
    EXPECT_TRUE (host->hasKeyboardFocus (true));

    // A click on each of the panel's buttons where it lies under the card.
    const auto panelState = [&f]
    {
        std::vector<float> values;
        for (const auto* id : { "SafeLimiterMode", "DualMono", "MSPostClip", "Oversampling" })
            values.push_back (f.harness.plainValue (id));
        values.push_back (f.harness->isDeltaListen() ? 1.0f : 0.0f);
        return values;
    };
    // The state covers four panel parameters plus delta listen as 1 or 0. It is taken once, before
    // any click, so every click is compared to the same values.
    const auto before = panelState();
    // The card is the dialog content's bounds converted to editor coordinates.
    const auto card = e.getLocalArea (host, host->getDialogContent()->getBounds());
    int underCard = 0;

    for (auto* button : { &widgets (e).advanced.oversamplingButton, &widgets (e).advanced.dualMonoButton, &widgets (e).advanced.midSideButton,
                          &widgets (e).advanced.safeModeButton, &widgets (e).advanced.deltaButton })
    {
        // Only the part of each button under the card is clicked; buttons wholly outside it are
        // skipped.
        const auto overlap = e.getLocalArea (button, button->getLocalBounds()).getIntersection (card);
        if (overlap.isEmpty())
            continue;

        ++underCard;
        window.click (overlap.getCentre());
        EXPECT_EQ (panelState(), before) << button->getName();
    }

    // At least one button must overlap the card, or the loop would have tested nothing.
    EXPECT_GT (underCard, 0) << "the panel reaches into the card";
    EXPECT_TRUE (results.empty()) << "no click answered the dialog either";
}

//==============================================================================
TEST (EditorStateMenu, OpensAboveItsButtonAndClosesThePresetMenu)
{
    REQUIRE_DISPLAY();
    // Puts back the shared state clipboard afterwards, since this test empties it.
    ClipboardRestorer restorer;
    {
        auto& clipboard = getStateClipboard();
        // The clipboard's lock is held while its data is cleared.
        const juce::ScopedLock lock (clipboard.lock);
        clipboard.stateData.reset();   // nothing to paste: the row shows disabled
    }
    ShownEditor window;
    auto& e = window.editor();
    auto& button = widgets (e).topBar.slotBButton;

    // An open preset menu, as a plain box.
    juce::Component::SafePointer<juce::CallOutBox> presetBox (
        &MenuCallOutBox::launch (std::make_unique<juce::Component>(), widgets (e).topBar.presetDisplayButton.getBounds(), e));
    // The plain box is registered as the open preset menu, so opening the state menu has to close
    // it.
    parts (e).overlays.holdPresetMenu (*presetBox.getComponent());

    // The right-click comes through the peer at the B button's centre.
    window.rightClick (button);
    auto* box = stateMenuBox (e);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (parts (e).overlays.presetMenuBox(), nullptr);
    // The preset box is deleted through the message loop, after which its SafePointer reads null.
    trovanello::test::pumpMessagesUntil ([&presetBox] { return presetBox == nullptr; });
    EXPECT_EQ (presetBox, nullptr);

    EXPECT_EQ (box->getParentComponent(), &e);
    EXPECT_EQ (box->getWidth(), KovDialog::statemenu::width);
    EXPECT_EQ (box->getHeight(), KovDialog::statemenu::height);
    // The box's top sits the anchor raise above the button's bottom, and the box is centred on the
    // button horizontally.
    EXPECT_EQ (box->getY(), button.getBottom() - ABControls::menuAnchorRaise);
    EXPECT_EQ (box->getBounds().getCentreX(), button.getBounds().getCentreX());
    // A menu opened from B offers "Copy B to A" as its first row.
    EXPECT_EQ (stateMenuIn (box)->firstButton.getButtonText(), "Copy B to A");
    EXPECT_FALSE (stateMenuIn (box)->pasteButton.isEnabled());

    // It stays up without the pointer on it, whatever the framework thinks of the process.
    EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return box->getAlpha() >= 1.0f; }));
    // 600 message rounds with the pointer away from the menu; the same box must still be held and
    // showing afterwards.
    pumpMessages (600);
    ASSERT_EQ (stateMenuBox (e), box);
    EXPECT_TRUE (box->isShowing());
    window.snapshot ("editor-state-menu-b");
}

TEST (EditorStateMenu, ClosingHidesAtOnceAndASecondRightClickOpensANewOne)
{
    REQUIRE_DISPLAY();
    ShownEditor window;
    auto& e = window.editor();

    window.rightClick (widgets (e).topBar.slotAButton);
    juce::Component::SafePointer<juce::CallOutBox> first (stateMenuBox (e));
    ASSERT_NE (first, nullptr);
    // Lets the first menu finish appearing before it is closed.
    pumpMessages (300);

    parts (e).overlays.closeStateMenu();
    // The real box hides at once and is released from the stack.
    EXPECT_FALSE (first->isVisible());
    EXPECT_EQ (parts (e).overlays.stateMenuBox(), nullptr);
    EXPECT_TRUE (juce::Desktop::getInstance().getAnimator().isAnimating()) << "the proxy fades for 250 ms";

    window.rightClick (widgets (e).topBar.slotAButton);
    auto* second = stateMenuBox (e);
    ASSERT_NE (second, nullptr);
    // A second right-click creates a new box instead of reusing the first.
    EXPECT_NE (second, first.getComponent());
    // The first box is deleted later through the message loop.
    EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return first == nullptr; }));
    EXPECT_TRUE (second->isShowing());

    // A row runs its action, then the menu closes itself.
    auto* menu = stateMenuIn (second);
    ASSERT_NE (menu, nullptr);
    // A click on the first row runs its action. Afterwards the menu is gone and the slot flash
    // sits exactly over the B button.
    window.click (window.centreOf (menu->firstButton));
    EXPECT_EQ (parts (e).overlays.stateMenuBox(), nullptr);
    EXPECT_EQ (widgets (e).topBar.slotFlashOverlay.getBounds(), widgets (e).topBar.slotBButton.getBounds());
}

TEST (EditorStateMenu, ClosingTheWindowWithTheMenuOpenLeavesNoBox)
{
    REQUIRE_DISPLAY();
    ShownEditor window;
    auto& e = window.editor();
    window.rightClick (widgets (e).topBar.slotBButton);
    juce::Component::SafePointer<juce::CallOutBox> box (stateMenuBox (e));
    ASSERT_NE (box, nullptr);

    // Closing the window must delete the box within a single pumped message round.
    window.fixture.close();
    pumpMessages (1);
    EXPECT_EQ (box, nullptr);
}

//==============================================================================
TEST (EditorSnapshots, DialogsMenusAndTheSlotFlash)
{
    REQUIRE_DISPLAY();
    {
        dialogtest::SteppedFadeClock clock;
        ShownEditor window;
        auto& e = window.editor();
        // Confirm dialogs with no result callback, each shot after 300 ms of opening; the second
        // is captured stacked on the first.
        showConfirmDialog (e, "Overwrite Preset", "A preset named \"My Preset\" exists. Overwrite it?",
                           "Overwrite", "Cancel", nullptr);
        dialogtest::advance (clock, e, 300.0);
        window.snapshot ("editor-dialog-overwrite-preset");

        showConfirmDialog (e, "Preset not loaded", "The preset file could not be read.", "OK", {}, nullptr);
        dialogtest::advance (clock, e, 300.0);
        window.snapshot ("editor-dialog-two-stacked");
    }
    {
        ShownEditor window;
        auto& e = window.editor();
        // Starts a flash on slot index 1, the B button; the overlay's timer callback is then
        // called by hand instead of waiting on a real timer.
        parts (e).ab.flashSlotButton (1);
        for (int frame = 0; frame < 4; ++frame)   // 60 ms of rising: at the top of the first pulse
            widgets (e).topBar.slotFlashOverlay.timerCallback();
        // An alpha above 0.3 shows the pulse has risen before the snapshot is taken.
        EXPECT_GT (widgets (e).topBar.slotFlashOverlay.getAlpha(), 0.3f);
        window.snapshot ("editor-slot-flash-mid-pulse");
    }
}
