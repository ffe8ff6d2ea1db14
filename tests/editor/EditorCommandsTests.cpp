/*
 * Opens the real editor through a fixture and drives it with keys, command messages and button
 * clicks, then checks what a host and a user would see. That covers parameter gestures, button
 * texts and toggles, panel visibility, the click-flash overlay, the oversampling hold-off in real
 * and replaced time, and the rule that nothing acts once the editor is marked as destroying. Three
 * helpers carry the checks: click triggers a button and pumps messages, GestureRecorder logs one
 * parameter's gestures and values in order, and keyG builds a G key press with any modifiers.
 */
#include "EditorTestSupport.h"

#include "editor/panels/WebPages.h"

using namespace editortest;

namespace
{
    // JUCE's triggerClick posts the click as a message, so the pump is needed before its effects
    // can be checked.
    void click (juce::Button& b)
    {
        b.triggerClick();
        trovanello::test::pumpMessages (10);
    }

    // What a host would record of one parameter: gestures and the values set inside them.
    class GestureRecorder : private juce::AudioProcessorParameter::Listener
    {
    public:
        // The recorder listens for its whole lifetime, so the parameter must outlive it; tests
        // create it just before the actions they record.
        explicit GestureRecorder (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
        ~GestureRecorder() override { parameter.removeListener (this); }

        // Entries are "begin", "end" or the new normalised value as text, in the order they
        // arrived.
        juce::StringArray events;

        // The values set, each required to lie inside its own gesture.
        std::vector<float> valuesInsideGestures() const
        {
            // Walks the log with an inside flag: a nested begin, a stray end, a value set outside
            // a gesture or a gesture left open each fail the test. The values are parsed back from
            // text, so {"begin", "0.5", "end"} gives {0.5}.
            std::vector<float> values;
            bool inside = false;
            for (const auto& e : events)
            {
                if (e == "begin")       { EXPECT_FALSE (inside) << events.joinIntoString (", "); inside = true; }
                else if (e == "end")    { EXPECT_TRUE (inside) << events.joinIntoString (", "); inside = false; }
                else                    { EXPECT_TRUE (inside) << "set outside a gesture: " << events.joinIntoString (", ");
                                          values.push_back (e.getFloatValue()); }
            }
            EXPECT_FALSE (inside) << "a gesture left open";
            return values;
        }

    private:
        // juce::String of 1.0f prints as "1", which is why the expected logs read "1" and "0".
        void parameterValueChanged (int, float v) override { events.add (juce::String (v)); }
        void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }

        juce::RangedAudioParameter& parameter;
    };

    // The same character is passed as key code and text character; upper selects 'G' over 'g'.
    juce::KeyPress keyG (int modifiers, bool upper = false)
    {
        const juce::juce_wchar c = upper ? 'G' : 'g';
        return juce::KeyPress (c, juce::ModifierKeys (modifiers), c);
    }
}

//==============================================================================
TEST (EditorCommands, GTogglesTheTuningPanelWithAnyModifierAndKeepsItsPage)
{
    EditorFixture f;
    auto& e = f.open();
    f.harness->setUiShortcutsEnabled (false);   // G is not one of the switchable shortcuts
    auto& panel = widgets (e).tuning.tuningPanel;

    // No modifier, each of the four alone, and Ctrl+Shift+Alt together.
    const int modifierSets[] { 0, juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                               juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier,
                               juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier };

    // Every press must flip the panel, and the tuning part's own open flag must agree with what is
    // visible.
    for (const auto mods : modifierSets)
        for (const bool upper : { false, true })
        {
            const bool wasOpen = panel.isVisible();
            EXPECT_TRUE (e.keyPressed (keyG (mods, upper))) << mods;
            EXPECT_NE (panel.isVisible(), wasOpen) << mods << (upper ? " G" : " g");
            EXPECT_EQ (parts (e).tuning.isOpen(), panel.isVisible());
        }

    // keyPressed returning false lets the key travel on to the registered key listeners.
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('h', {}, 'h'))) << "other keys go on to the key listeners";

    // Open, page to COMP, hide and show again: COMP is still there.
    ASSERT_FALSE (panel.isVisible());
    // The twelve presses above are an even number, so the panel starts closed here; two page
    // clicks from the first page reach COMP, page index 2.
    e.keyPressed (keyG (0));
    click (widgets (e).tuning.tuningPageButton);
    click (widgets (e).tuning.tuningPageButton);
    ASSERT_EQ (widgets (e).tuning.tuningPageButton.getButtonText(), "PAGE: COMP >");
    // Closing and reopening must keep the page, shown by the button text and by which slider set
    // is visible.
    e.keyPressed (keyG (0));
    e.keyPressed (keyG (0));
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (parts (e).tuning.page(), 2);
    EXPECT_EQ (widgets (e).tuning.tuningPageButton.getButtonText(), "PAGE: COMP >");
    EXPECT_TRUE (widgets (e).tuning.modeOffsetSliders[0].isVisible());
    EXPECT_FALSE (widgets (e).tuning.tuningScalarSliders[0].isVisible());
}

TEST (EditorCommands, BTogglesBypassInOneGestureWithoutAFlash)
{
    EditorFixture f;
    auto& e = f.open();
    // The recorder is attached before the commands so it captures both toggles.
    GestureRecorder bypass (f.harness.parameter ("Bypass"));

    // Each command must appear as its own begin, value, end triple, 1 and then 0; the pump gives
    // any flash message time to arrive, and an overlay with no parent was never shown.
    e.handleCommandMessage ((int) EditorCommandId::toggleBypass);
    e.handleCommandMessage ((int) EditorCommandId::toggleBypass);
    trovanello::test::pumpMessages (20);

    EXPECT_EQ (bypass.events, juce::StringArray ({ "begin", "1", "end", "begin", "0", "end" }));
    EXPECT_EQ (widgets (e).clickFlashOverlay.getParentComponent(), nullptr) << "no button was clicked, so nothing flashed";
    EXPECT_FALSE (widgets (e).topBar.bypassButton.getToggleState());
}

// The flash answers a user's click: a host's change of "Bypass", from the audio thread or from
// the message thread, moves "BYP" without one.
TEST (EditorCommands, HostBypassChangesMoveBYPWithoutAFlash)
{
    EditorFixture f;
    auto& e = f.open();
    auto& flash = widgets (e).clickFlashOverlay;
    auto& byp = widgets (e).topBar.bypassButton;

    // A change from another thread reaches the button only through pumped messages, while
    // setParameter on the message thread updates it at once.
    f.setFromThread ("Bypass", 1.0f);
    EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([&byp] { return byp.getToggleState(); }));
    f.harness.setParameter ("Bypass", 0.0f);
    EXPECT_FALSE (byp.getToggleState());
    f.harness.setParameter ("Bypass", 1.0f);
    EXPECT_TRUE (byp.getToggleState());
    trovanello::test::pumpMessages (20);
    EXPECT_EQ (flash.getParentComponent(), nullptr) << "no button was clicked, so nothing flashed";

    // The user's click still flashes and still reaches the parameter, once, in one gesture.
    GestureRecorder bypass (f.harness.parameter ("Bypass"));
    // "Bypass" was left at 1 above, so the click records 0, once, inside a single gesture.
    click (byp);
    EXPECT_TRUE (flash.isVisible());
    EXPECT_EQ (flash.getBounds(), byp.getBounds());
    EXPECT_EQ (bypass.events, juce::StringArray ({ "begin", "0", "end" }));
    EXPECT_FALSE (byp.getToggleState());
}

// The I key and a click on "+" are two roads to the same state, from either side.
TEST (EditorCommands, IAndAClickOnPlusLeaveTheSameState)
{
    // A named way of toggling the advanced panel, so both roads run through the same checks.
    struct Road { const char* name; std::function<void (TrovanelloAudioProcessorEditor&)> toggle; };
    const Road roads[] {
        { "click", [] (TrovanelloAudioProcessorEditor& e) { click (widgets (e).topBar.expanderButton); } },
        { "I", [] (TrovanelloAudioProcessorEditor& e) { e.handleCommandMessage ((int) EditorCommandId::toggleExpander); } },
    };

    for (const bool startOpen : { false, true })
        for (const auto& road : roads)
        {
            SCOPED_TRACE (juce::String (road.name) + (startOpen ? " from open" : " from closed"));
            // A new fixture per road and start state keeps one run's state out of the next; the
            // start state is set before open so the editor is built with it.
            EditorFixture f;
            f.harness->setUiAdvPanelOpen (startOpen);
            auto& e = f.open();
            e.setVisible (true);

            road.toggle (e);
            const bool open = ! startOpen;
            EXPECT_EQ (widgets (e).advanced.advancedPanel.isVisible(), open);
            EXPECT_EQ (f.harness->getUiAdvPanelOpen(), open);
            EXPECT_EQ (widgets (e).topBar.expanderButton.getToggleState(), open);
            EXPECT_EQ (widgets (e).topBar.expanderButton.getButtonText(), open ? "-" : "+");
            EXPECT_TRUE (widgets (e).topBar.expanderButton.isCrossfading()) << "the text changes with its crossfade";
            // Waits for the desktop animator to go idle so the crossfade is finished before the
            // next run begins.
            trovanello::test::pumpMessagesUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); });
        }
}

TEST (EditorCommands, DTogglesDeltaWithThePanelOpenOrClosed)
{
    for (const bool panelOpen : { false, true })
    {
        SCOPED_TRACE (panelOpen ? "panel open" : "panel closed");
        EditorFixture f;
        f.harness->setUiAdvPanelOpen (panelOpen);
        auto& e = f.open();

        // From off, the first command turns delta on and the second turns it off; each step checks
        // the processor flag, the toggle and the text.
        const std::pair<bool, const char*> expected[] { { true, "DELTA: ON" }, { false, "DELTA: OFF" } };
        for (const auto& [on, text] : expected)
        {
            e.handleCommandMessage ((int) EditorCommandId::toggleDelta);
            EXPECT_EQ (f.harness->isDeltaListen(), on);
            EXPECT_EQ (widgets (e).advanced.deltaButton.getToggleState(), on);
            EXPECT_EQ (widgets (e).advanced.deltaButton.getButtonText(), text);
        }
    }
}

//==============================================================================
// Real time: the hold-off is 500 ms on the millisecond counter and the timer looks every 100 ms.
TEST (EditorClicks, TwoOversamplingClicksWithinTheHoldOffStepOnce)
{
    EditorFixture f;
    // The parameter is set to ZERO before the editor opens, so the first step lands on HQ.
    f.harness.setParameter ("Oversampling", 0.0f);
    auto& e = f.open();
    auto& button = widgets (e).advanced.oversamplingButton;
    GestureRecorder oversampling (f.harness.parameter ("Oversampling"));

    const auto start = juce::Time::getMillisecondCounter();
    // Two handler calls and one real click all fall inside the hold-off, so only one step happens:
    // plain value 1, normalised 0.5, text HQ.
    parts (e).commands.buttonClicked (&button);
    parts (e).commands.buttonClicked (&button);   // the handler's own guard, not only the disabled button
    click (button);
    EXPECT_EQ (f.harness.plainValue ("Oversampling"), 1.0f);
    EXPECT_EQ (oversampling.valuesInsideGestures(), (std::vector<float> { 0.5f }));
    EXPECT_EQ (button.getButtonText(), "HQ");

    // Waits until 350 ms have passed, at most 1000 ms, which is still inside the 500 ms hold-off.
    trovanello::test::pumpMessagesUntil ([&] { return juce::Time::getMillisecondCounter() - start >= 350; }, 1000);
    EXPECT_FALSE (button.isEnabled()) << "still inside the hold-off";

    ASSERT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return button.isEnabled(); }));
    const auto enabledAfter = juce::Time::getMillisecondCounter() - start;
    EXPECT_GE (enabledAfter, 500u);
    // 500 ms of hold-off plus one 100 ms timer period, plus 400 ms of slack, gives a 1000 ms upper
    // bound.
    EXPECT_LT (enabledAfter, 500u + 100u + 400u) << "re-enabled by the first ticks after the hold-off (slack for a loaded machine)";

    click (button);
    // Past the hold-off, the click steps from HQ to ULTRA, plain value 2.
    EXPECT_EQ (f.harness.plainValue ("Oversampling"), 2.0f);
}

// Each click steps to index / (n - 1) inside one gesture and names the choice in capitals; the
// hold-off is stepped over with the window's replaceable clock.
TEST (EditorClicks, SteppingButtonsSetTheirValuesInsideGestures)
{
    EditorFixture f;
    f.harness.setParameter ("Oversampling", 0.0f);
    f.harness.setParameter ("SafeLimiterMode", 0.0f);
    auto& e = f.open();
    juce::uint32 fakeNow = 1000;
    // With the clock replaced, adding 600 ms per click passes the 500 ms hold-off, and f.tick()
    // runs the timer that re-enables the button.
    parts (e).clock.millisecondClock = [&fakeNow] { return fakeNow; };

    {
        GestureRecorder recorder (f.harness.parameter ("Oversampling"));
        juce::StringArray texts;
        for (int i = 0; i < 3; ++i)
        {
            parts (e).commands.buttonClicked (&widgets (e).advanced.oversamplingButton);
            texts.add (widgets (e).advanced.oversamplingButton.getButtonText());
            // The button's modeIndex property follows the steps 1, 2, 0.
            EXPECT_EQ ((int) widgets (e).advanced.oversamplingButton.getProperties()["modeIndex"], (i + 1) % 3);
            fakeNow += 600;
            f.tick();
        }
        EXPECT_EQ (recorder.valuesInsideGestures(), (std::vector<float> { 0.5f, 1.0f, 0.0f }));
        EXPECT_EQ (texts, juce::StringArray ({ "HQ", "ULTRA", "ZERO" }));
    }

    {
        GestureRecorder recorder (f.harness.parameter ("SafeLimiterMode"));
        // The first text is read before any click: OFF for value 0. These clicks come without
        // advancing the clock and still step all three times.
        juce::StringArray texts { widgets (e).advanced.safeModeButton.getButtonText() };
        for (int i = 0; i < 3; ++i)
        {
            click (widgets (e).advanced.safeModeButton);
            texts.add (widgets (e).advanced.safeModeButton.getButtonText());
        }
        EXPECT_EQ (recorder.valuesInsideGestures(), (std::vector<float> { 0.5f, 1.0f, 0.0f }));
        EXPECT_EQ (texts, juce::StringArray ({ "OFF", "SAFE", "AGGRO", "OFF" }));
    }
}

TEST (EditorClicks, TwoStateButtonsStepOnStereoAndDoNothingOnMono)
{
    // On a mono layout the handler makes no gesture, the value stays 0, and the dual-mono button
    // reads MONO.
    struct Case { int channels; const char* id; bool dualMono; int expectedSteps; const char* text; };
    const Case cases[] {
        { 2, "DualMono", true, 1, "DUAL MONO" },
        { 2, "MSPostClip", false, 1, "M/S: POST" },
        { 1, "DualMono", true, 0, "MONO" },
        { 1, "MSPostClip", false, 0, "M/S: PRE" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " on " + juce::String (c.channels) + " channel(s)");
        EditorFixture f;
        // The channel count is set before open, and the tick after open lets the timer see it.
        ASSERT_TRUE (f.harness.setChannels (c.channels));
        auto& e = f.open();
        f.tick();   // the timer reads the bus layout
        auto& button = c.dualMono ? widgets (e).advanced.dualMonoButton : widgets (e).advanced.midSideButton;
        GestureRecorder recorder (f.harness.parameter (c.id));

        parts (e).commands.buttonClicked (&button);   // straight to the handler: a disabled button is no guard here
        EXPECT_EQ (recorder.valuesInsideGestures().size(), (size_t) c.expectedSteps);
        EXPECT_EQ (f.harness.plainValue (c.id), (float) c.expectedSteps);
        EXPECT_EQ (button.getButtonText(), c.text);
    }
}

TEST (EditorClicks, DeltaManualWebsiteAndShortcuts)
{
    EditorFixture f;
    auto& e = f.open();

    click (widgets (e).advanced.deltaButton);
    EXPECT_TRUE (f.harness->isDeltaListen());
    EXPECT_EQ (widgets (e).advanced.deltaButton.getButtonText(), "DELTA: ON");

    juce::StringArray opened;
    // Addresses are captured instead of opened; the ScopeGuard restores the default opener even
    // when an ASSERT ends the test early.
    WebPages::setOpenerForTesting ([&] (const juce::String& address) { opened.add (address); });
    const juce::ScopeGuard restore { [] { WebPages::setOpenerForTesting ({}); } };
    click (widgets (e).info.manualButton);
    click (widgets (e).info.websiteButton);
    ASSERT_EQ (opened.size(), 2);
    EXPECT_EQ (opened[0], WebPages::manualAddress());
    EXPECT_EQ (opened[1], WebPages::websiteAddress());
    EXPECT_TRUE (opened[0].endsWith ("/manual")) << opened[0];

    // With shortcuts off the key listener passes A on and the slot stays.
    click (widgets (e).info.shortcutsButton);
    EXPECT_FALSE (f.harness->getUiShortcutsEnabled());
    EXPECT_FALSE (parts (e).commands.keyListener()->keyPressed (juce::KeyPress ('a', {}, 'a'), &e));
    EXPECT_EQ (f.harness->comparison().activeSlot(), 0);

    // A second click turns shortcuts back on, and 'a' is then handled and switches to slot 1.
    click (widgets (e).info.shortcutsButton);
    EXPECT_TRUE (f.harness->getUiShortcutsEnabled());
    EXPECT_TRUE (parts (e).commands.keyListener()->keyPressed (juce::KeyPress ('a', {}, 'a'), &e));
    EXPECT_EQ (f.harness->comparison().activeSlot(), 1);
}

// The flash lands over whichever button was clicked, in that button's own parent; the preset
// display is the one bar button that does not flash.
TEST (EditorClicks, EveryListenedBarButtonButTheDisplayFlashes)
{
    EditorFixture f;
    auto& e = f.open();
    WebPages::setOpenerForTesting ([] (const juce::String&) {});
    const juce::ScopeGuard restore { [] { WebPages::setOpenerForTesting ({}); } };
    auto& flash = widgets (e).clickFlashOverlay;

    // Each listened bar button, with a name that is printed when its check fails.
    const std::pair<const char*, BarButton*> buttons[] {
        { "BYP", &widgets (e).topBar.bypassButton },          { "+", &widgets (e).topBar.expanderButton },
        { "A", &widgets (e).topBar.slotAButton },             { "B", &widgets (e).topBar.slotBButton },
        { "<", &widgets (e).topBar.previousPresetButton },    { ">", &widgets (e).topBar.nextPresetButton },
        { "oversampling", &widgets (e).advanced.oversamplingButton }, { "dual mono", &widgets (e).advanced.dualMonoButton },
        { "M/S", &widgets (e).advanced.midSideButton },       { "safe", &widgets (e).advanced.safeModeButton },
        { "delta", &widgets (e).advanced.deltaButton },       { "MANUAL", &widgets (e).info.manualButton },
        { "WEBSITE", &widgets (e).info.websiteButton },       { "SHORTCUTS", &widgets (e).info.shortcutsButton },
    };

    for (const auto& [name, button] : buttons)
    {
        // Resetting the overlay to level 0 and hidden means each row must start a new flash at
        // level 0.4.
        flash.setAtOnce (0.0f, false);
        parts (e).commands.buttonClicked (button);
        EXPECT_EQ (flash.getParentComponent(), button->getParentComponent()) << name;
        EXPECT_EQ (flash.getBounds(), button->getBounds()) << name;
        EXPECT_TRUE (flash.isVisible() && flash.isAnimating()) << name;
        EXPECT_FLOAT_EQ (flash.getLevel(), 0.4f) << name;
    }

    // "BYP" flashes through a real click too, and still acts through its attachment.
    flash.setAtOnce (0.0f, false);
    click (widgets (e).topBar.bypassButton);
    EXPECT_TRUE (flash.isVisible()) << "BYP";
    EXPECT_EQ (flash.getBounds(), widgets (e).topBar.bypassButton.getBounds());
    EXPECT_EQ (f.harness.plainValue ("Bypass"), 1.0f);

    flash.setAtOnce (0.0f, false);
    // The preset display opens the preset menu instead of flashing; the menu is closed and
    // messages are pumped before the fixture tears down.
    parts (e).commands.buttonClicked (&widgets (e).topBar.presetDisplayButton);
    EXPECT_FALSE (flash.isVisible()) << "the preset display";
    parts (e).overlays.closePresetMenu();
    trovanello::test::pumpMessages (20);
}

//==============================================================================
// Once the window has begun to close, no click branch, command or key acts: each row would
// otherwise change something a user or host sees.
TEST (EditorDestroying, NoClickBranchCommandOrKeyActs)
{
    EditorFixture f;
    f.harness->setUiAdvPanelOpen (true);
    auto& e = f.open();
    int opened = 0;
    WebPages::setOpenerForTesting ([&opened] (const juce::String&) { ++opened; });
    const juce::ScopeGuard restore { [] { WebPages::setOpenerForTesting ({}); } };

    // Everything the branches below could change, as one comparable text.
    const auto observe = [&]
    {
        juce::StringArray s;
        // Values of every tracked parameter, the processor flags, opened pages, the hold-off
        // deadline, flash, menu, panel visibility and each stepping button's name, text, toggle
        // and enabled state.
        for (const auto& id : TrackedParameterIds)
            s.add (juce::String (id) + "=" + juce::String (f.harness.plainValue (id)));
        s.add ("delta=" + juce::String ((int) f.harness->isDeltaListen()));
        s.add ("shortcuts=" + juce::String ((int) f.harness->getUiShortcutsEnabled()));
        s.add ("advancedOpen=" + juce::String ((int) f.harness->getUiAdvPanelOpen()));
        s.add ("slot=" + juce::String (f.harness->comparison().activeSlot()));
        s.add ("opened=" + juce::String (opened));
        s.add ("holdOff=" + juce::String ((juce::int64) parts (e).advanced.oversamplingHoldOffDeadline()));
        s.add ("flash=" + juce::String ((int) (widgets (e).clickFlashOverlay.getParentComponent() != nullptr)));
        s.add ("menu=" + juce::String ((int) (parts (e).overlays.presetMenuBox() != nullptr)));
        s.add ("panels visible=" + juce::String ((int) widgets (e).advanced.advancedPanel.isVisible()) + juce::String ((int) widgets (e).tuning.tuningPanel.isVisible())
               + juce::String ((int) widgets (e).info.infoPanel.isVisible()));
        for (auto* b : { &widgets (e).topBar.expanderButton, &widgets (e).advanced.oversamplingButton, &widgets (e).advanced.safeModeButton,
                         &widgets (e).advanced.dualMonoButton, &widgets (e).advanced.midSideButton, &widgets (e).advanced.deltaButton })
            s.add (b->getName() + "=" + b->getButtonText() + "/" + juce::String ((int) b->getToggleState()) + "/"
                   + juce::String ((int) b->isEnabled()));
        return s.joinIntoString ("\n");
    };

    // The flag is set before the snapshot is taken, so any change made by a row afterwards shows
    // as a difference.
    destroyingFlag (e).store (true);
    const auto before = observe();

    auto& top = widgets (e).topBar;
    auto& adv = widgets (e).advanced;
    auto& info = widgets (e).info;
    struct Row { const char* branch; std::function<void()> run; };
    const Row rows[] {
        { "+",            [&] { top.expanderButton.setToggleState (false, juce::dontSendNotification);
                                parts (e).commands.buttonClicked (&top.expanderButton);
                                top.expanderButton.setToggleState (true, juce::dontSendNotification); } },
        { "oversampling", [&] { parts (e).commands.buttonClicked (&adv.oversamplingButton); } },
        { "safe limiter", [&] { parts (e).commands.buttonClicked (&adv.safeModeButton); } },
        { "dual mono",    [&] { parts (e).commands.buttonClicked (&adv.dualMonoButton); } },
        { "M/S",          [&] { parts (e).commands.buttonClicked (&adv.midSideButton); } },
        { "DELTA",        [&] { adv.deltaButton.setToggleState (true, juce::dontSendNotification);
                                parts (e).commands.buttonClicked (&adv.deltaButton);
                                adv.deltaButton.setToggleState (false, juce::dontSendNotification); } },
        { "A, B",         [&] { parts (e).commands.buttonClicked (&top.slotBButton); parts (e).commands.buttonClicked (&top.slotAButton); } },
        { "<, >",         [&] { parts (e).commands.buttonClicked (&top.previousPresetButton); parts (e).commands.buttonClicked (&top.nextPresetButton); } },
        { "display",      [&] { parts (e).commands.buttonClicked (&top.presetDisplayButton); } },
        { "MANUAL",       [&] { parts (e).commands.buttonClicked (&info.manualButton); } },
        { "WEBSITE",      [&] { parts (e).commands.buttonClicked (&info.websiteButton); } },
        { "SHORTCUTS",    [&] { parts (e).commands.buttonClicked (&info.shortcutsButton); } },
        { "info opener",  [&] { parts (e).commands.buttonClicked (&info.infoButton); } },
        { "I",            [&] { e.handleCommandMessage ((int) EditorCommandId::toggleExpander); } },
        { "B",            [&] { e.handleCommandMessage ((int) EditorCommandId::toggleBypass); } },
        { "D",            [&] { e.handleCommandMessage ((int) EditorCommandId::toggleDelta); } },
        { "A key, C, P",  [&] { for (auto id : { EditorCommandId::switchAB, EditorCommandId::copyAB, EditorCommandId::showPresetMenu })
                                    e.handleCommandMessage ((int) id); } },
        { "Shift+arrows", [&] { e.handleCommandMessage ((int) EditorCommandId::nextPreset);
                                e.handleCommandMessage ((int) EditorCommandId::previousPreset); } },
        { "G",            [&] { EXPECT_FALSE (e.keyPressed (juce::KeyPress ('g', {}, 'g'))); } },
    };

    for (const auto& r : rows)
    {
        r.run();
        // The pump lets any posted or deferred effect of the row land before the snapshot is
        // compared.
        trovanello::test::pumpMessages (10);
        EXPECT_EQ (observe(), before) << r.branch;
    }
}

// The 220 ms relayout after closing "+" holds only a safe pointer: a window deleted in between
// is not touched.
TEST (EditorDestroying, TheDelayedRelayoutAfterClosingPlusFindsNoWindow)
{
    EditorFixture f;
    f.harness->setUiAdvPanelOpen (true);
    // Opening with the advanced panel open means the click on "+" closes it and schedules the
    // delayed relayout.
    f.open();
    click (widgets (*f).topBar.expanderButton);
    EXPECT_FALSE (widgets (*f).advanced.advancedPanel.isVisible());
    // The editor is deleted before the relayout is due, and the pump afterwards gives the relayout
    // its chance to run with no window.
    f.close();
    trovanello::test::pumpMessages (300);
    // The closed state written by the click stays in the processor after the editor is gone.
    EXPECT_FALSE (f.harness->getUiAdvPanelOpen());
}
