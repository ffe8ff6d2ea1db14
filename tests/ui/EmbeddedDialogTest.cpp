// The dialog framework on a window with a minimal overlay stack: results, the one-result guard,
// fades on a stepped clock, and owners that are not a dialog window.

#include "tests/ui/DialogTestSupport.h"

#include "ui/DialogContents.h"

using namespace kovRIX::ui;
using KovDialog::DialogKeyOutcome;
using dialogtest::OverlayWindow;
using dialogtest::SteppedFadeClock;

namespace
{
    // The clock is declared before the window, so the window and its hosts are destroyed while the
    // clock can still be called. `results` collects every answer in order.
    struct Fixture
    {
        SteppedFadeClock clock;
        OverlayWindow window;
        std::vector<int> results;

        void confirm (const juce::String& title = "Overwrite Preset", const juce::String& cancel = "Cancel")
        {
            showConfirmDialog (window, title, "A preset with this name exists. Replace it?", "Overwrite", cancel,
                               [this] (int r) { results.push_back (r); });
        }

        // The overlay added last is the dialog on top, since showModalOverlay appends to the list.
        KovDialog::EmbeddedDialogHost* top() const
        {
            return window.overlays.empty() ? nullptr
                                           : dynamic_cast<KovDialog::EmbeddedDialogHost*> (window.overlays.back().get());
        }

        KovDialog::ConfirmContent* topContent() const
        {
            return top() != nullptr ? dynamic_cast<KovDialog::ConfirmContent*> (top()->getDialogContent()) : nullptr;
        }

        void advance (double ms) { dialogtest::advance (clock, window, ms); }

        // Calls the top host's keyPressed directly, without a peer or focus. The return value says
        // whether the host used the key.
        bool press (const juce::KeyPress& key) { return top()->keyPressed (key); }
    };

    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    const juce::KeyPress enter (juce::KeyPress::returnKey);
    const juce::KeyPress ctrlEnter (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0);
}

// The arguments are the key, closing, opening, and whether the content accepts Return. While
// closing, every key is swallowed. While opening, Escape still cancels, but Return and Ctrl+Return
// are swallowed. A content refusing Return passes a plain Return on, yet Ctrl+Return still
// confirms.
TEST (DialogKeys, DecisionTable)
{
    struct Case { juce::KeyPress key; bool closing, opening, accepts; DialogKeyOutcome outcome; const char* why; };
    const Case cases[] = {
        { escape, false, false, true, DialogKeyOutcome::cancel, "Escape cancels" },
        { escape, false, true, true, DialogKeyOutcome::cancel, "Escape works during the opening fade" },
        { enter, false, false, true, DialogKeyOutcome::confirm, "Return confirms" },
        { enter, false, true, true, DialogKeyOutcome::swallow, "Return held over from the last dialog" },
        { ctrlEnter, false, true, false, DialogKeyOutcome::swallow, "Ctrl+Return waits for the fade too" },
        { enter, false, false, false, DialogKeyOutcome::passOn, "a content refusing Return" },
        { ctrlEnter, false, false, false, DialogKeyOutcome::confirm, "Ctrl+Return confirms even then" },
        { juce::KeyPress ('a'), false, false, true, DialogKeyOutcome::passOn, "other keys pass" },
        { escape, true, false, true, DialogKeyOutcome::swallow, "closing: nothing reaches the window" },
        { juce::KeyPress ('a'), true, false, true, DialogKeyOutcome::swallow, "closing: any key" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KovDialog::decideDialogKey (c.key, c.closing, c.opening, c.accepts), c.outcome) << c.why;
}

TEST (DialogPlacement, CentredOrDefaultSize)
{
    // Worked: (752 - 480) / 2 = 136 and (480 - 180) / 2 = 150. A zero or negative size gets 640 by
    // 384 at (56, 48), since (752 - 640) / 2 = 56 and (480 - 384) / 2 = 48. With odd sizes the
    // halves round down: 271 / 2 gives 135 and 298 / 2 gives 149.
    EXPECT_EQ (KovDialog::placeDialogContent (752, 480, 480, 180), juce::Rectangle<int> (136, 150, 480, 180));
    EXPECT_EQ (KovDialog::placeDialogContent (752, 480, 0, 0), juce::Rectangle<int> (56, 48, 640, 384));
    EXPECT_EQ (KovDialog::placeDialogContent (752, 480, 100, -1), juce::Rectangle<int> (56, 48, 640, 384));
    EXPECT_EQ (KovDialog::placeDialogContent (751, 479, 480, 181), juce::Rectangle<int> (135, 149, 480, 181));
}

TEST (EmbeddedDialog, ResultsOfKeysAndButtons)
{
    Fixture f;

    // Escape at once, even while opening.
    f.confirm();
    ASSERT_NE (f.top(), nullptr);
    // Escape answers even at clock time 0, while the opening fade has only just begun.
    EXPECT_TRUE (f.press (escape));
    EXPECT_EQ (f.results, std::vector<int> { 0 });

    // Return only after the opening fade.
    f.advance (300.0);
    f.confirm();
    // Return is used but gives no result, because the second dialog is still opening. After 250 ms
    // the same key confirms.
    EXPECT_TRUE (f.press (enter));
    EXPECT_TRUE (f.results.size() == 1);
    f.advance (250.0);
    EXPECT_TRUE (f.press (enter));
    EXPECT_EQ (f.results, (std::vector<int> { 0, 1 }));

    // During the fade-out: keys swallowed, buttons dead, still one result.
    EXPECT_TRUE (f.press (escape));
    // triggerClick posts the click, so the pump is what runs it. The closing dialog must still
    // give no second result.
    f.topContent()->cancelButton.triggerClick();
    widgettest::pumpMessages (20);
    EXPECT_EQ (f.results.size(), 2u);
    // The content is disabled as soon as the closing fade starts, which is why its buttons do
    // nothing.
    EXPECT_FALSE (f.topContent()->isEnabled());

    f.advance (300.0);
    EXPECT_TRUE (f.window.overlays.empty());
    EXPECT_EQ (f.window.removedCount, 2);
}

TEST (EmbeddedDialog, TwoQuickConfirmsGiveOneResult)
{
    Fixture f;
    f.confirm();
    f.advance (300.0);
    f.topContent()->confirmButton.triggerClick();
    // Both clicks are queued before either runs. The one-result guard lets only the first answer
    // through, and the Return after them is swallowed by the closing host.
    f.topContent()->confirmButton.triggerClick();
    widgettest::pumpMessages (30);
    EXPECT_TRUE (f.press (enter));
    EXPECT_EQ (f.results, std::vector<int> { 1 });
}

TEST (EmbeddedDialog, ResultArrivesAtOnceAndTheHostGoesAfterTheFade)
{
    Fixture f;
    f.confirm();
    f.advance (300.0);
    f.press (enter);
    EXPECT_EQ (f.results.size(), 1u);
    EXPECT_EQ (f.window.overlays.size(), 1u);
    // Tracing the clock: at 249 ms into the closing fade the host is still present; at 250 it is
    // removed.
    f.advance (249.0);
    EXPECT_EQ (f.window.overlays.size(), 1u);
    f.advance (1.0);
    EXPECT_TRUE (f.window.overlays.empty());
}

TEST (EmbeddedDialog, ScrimClicksDoNothingUnlessAsked)
{
    Fixture f;
    f.confirm();
    f.advance (300.0);
    auto* host = f.top();
    // The point (5, 5) is on the scrim, outside the centred dialog. The call goes straight to the
    // host's mouseDown, bypassing the peer.
    const auto outside = widgettest::mouseEvent (*host, { 5.0f, 5.0f }, widgettest::leftButton());
    host->mouseDown (outside);
    EXPECT_TRUE (f.results.empty());

    host->getProperties().set (KovDialog::closeOnScrimClickProperty, true);
    // With the property set, a press at the content's centre is not a scrim click, so only the
    // press outside cancels, with result 0.
    const auto inside = widgettest::mouseEvent (*host, host->getDialogContent()->getBounds().getCentre().toFloat(),
                                                widgettest::leftButton());
    host->mouseDown (inside);
    EXPECT_TRUE (f.results.empty());
    host->mouseDown (outside);
    EXPECT_EQ (f.results, std::vector<int> { 0 });
}

TEST (EmbeddedDialog, ChainedDialogTakesTheScrimWithoutADip)
{
    Fixture f;
    std::vector<int> second;
    showConfirmDialog (f.window, "Overwrite Preset", "Replace it?", "Overwrite", "Cancel", [&] (int)
    {
        showConfirmDialog (f.window, "Preset saved", "Done.", "OK", {}, [&] (int r) { second.push_back (r); });
    });
    f.advance (300.0);
    f.press (enter);
    ASSERT_EQ (f.window.overlays.size(), 2u);

    auto* first = f.window.hostAt (0);
    auto* next = f.window.hostAt (1);
    // The first dialog's closing fade and the second's opening fade overlap, yet the scrim belongs
    // to the second alone.
    EXPECT_FALSE (first->ownsTheScrim());
    EXPECT_TRUE (next->ownsTheScrim());

    // Sample the one scrim over the whole hand-over: never below where it was.
    for (int step = 0; step < 20; ++step)
    {
        int drawn = 0, level = 0;
        for (size_t i = 0; i < f.window.overlays.size(); ++i)
            if (auto* host = f.window.hostAt (i); host != nullptr && host->ownsTheScrim())
            {
                ++drawn;
                // The pixel at (3, 3) is scrim only, well outside the dialog. Over 20 steps of 20
                // ms, exactly one host draws it, and its alpha stays at 140.
                level = dialogtest::alphaAt (*host, 3, 3);
            }

        EXPECT_EQ (drawn, 1);
        EXPECT_EQ (level, 140) << "step " << step;
        f.advance (20.0);
    }

    // A Return that came within the new dialog's opening fade gave nothing; now it answers.
    EXPECT_EQ (f.window.overlays.size(), 1u);
    EXPECT_TRUE (second.empty());
    f.press (enter);
    EXPECT_EQ (second, std::vector<int> { 1 });
}

TEST (EmbeddedDialog, OwnerThatIsNoDialogWindowGetsNothingEver)
{
    SteppedFadeClock clock;
    juce::Component plain;
    plain.setSize (752, 480);
    bool factoryRan = false, answered = false;

    // A plain component is no overlay owner. The factory never runs, no child is added, and no
    // answer comes even after pumping. The setup callback may be null.
    showEmbeddedDialog<KovDialog::ConfirmContent> (
        plain,
        [&] { factoryRan = true; return std::make_unique<KovDialog::ConfirmContent> ("t", "m", "", ""); },
        nullptr, [&] (KovDialog::ConfirmContent*, int) { answered = true; });
    showConfirmDialog (plain, "t", "m", "OK", "", [&] (int) { answered = true; });

    widgettest::pumpMessages (50);
    EXPECT_FALSE (factoryRan);
    EXPECT_FALSE (answered);
    EXPECT_EQ (plain.getNumChildComponents(), 0);
}

TEST (EmbeddedDialog, EmptyContentIsGivenTheDefaultSizeAndCentred)
{
    Fixture f;
    // This content has no size of its own, so it gets the default 640 by 384, centred at (56, 48)
    // in the 752 by 480 window.
    showEmbeddedDialog<KovDialog::KovModalContent> (f.window, [] { return std::make_unique<KovDialog::KovModalContent>(); },
                                                    nullptr, nullptr);
    ASSERT_NE (f.top(), nullptr);
    EXPECT_EQ (f.top()->getDialogContent()->getBounds(), juce::Rectangle<int> (56, 48, 640, 384));
}

TEST (EmbeddedDialog, NoResultOnceTheWindowIsGone)
{
    SteppedFadeClock clock;
    std::vector<int> results;
    // This close function outlives the window it was made for.
    DialogCloseFunction keptClose;
    {
        OverlayWindow window;
        showEmbeddedDialog<KovDialog::ConfirmContent> (
            window, [] { return std::make_unique<KovDialog::ConfirmContent> ("t", "m", "", ""); },
            [&] (KovDialog::ConfirmContent*, juce::Component*, DialogCloseFunction close) { keptClose = close; },
            [&] (KovDialog::ConfirmContent*, int r) { results.push_back (r); });
        ASSERT_EQ (window.overlays.size(), 1u);
    }

    // The window, and the host it owned, are gone by now, so calling close gives no result.
    keptClose (1);
    EXPECT_TRUE (results.empty());
}
