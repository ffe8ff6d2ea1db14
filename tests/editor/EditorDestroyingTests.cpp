/*
 * Sets the editor's destroying flag by hand on a fully built window, then checks that nothing the
 * window controls changes afterwards. Each row drives one handler. Messages are then pumped, and
 * processor flags, plain parameter values, the active slot, button text, refresh flags and panel
 * visibility are compared with values captured beforehand. The other two tests check the overlay
 * stack while destroying. They also check that the state and preset menus are dropped at once,
 * with no desktop animation and no level fade.
 */
#include "EditorTestSupport.h"

using namespace editortest;

// Once the window has begun to close, no handler may change anything: a late timer, listener,
// click or command must not reach half-destroyed members. The overlay stack still adds and
// deletes hosts (a dialog launched during teardown must not leak) but stops counting.
TEST (EditorDestroying, EveryHandlerReturnsAtOnce)
{
    EditorFixture f;
    // The panel is opened first, so the expander and command rows had something to close; the last
    // check shows they did not.
    f.harness->setUiAdvPanelOpen (true);
    auto& e = f.open();
    // Set directly instead of closing the window, so every member is still whole while the
    // handlers see the editor as closing.
    destroyingFlag (e).store (true);

    // Captures each value a handler could change, for comparison after every row.
    const auto delta = f.harness->isDeltaListen();
    const auto shortcuts = f.harness->getUiShortcutsEnabled();
    const auto panelOpen = f.harness->getUiAdvPanelOpen();
    const auto oversampling = f.harness.plainValue ("Oversampling");
    const auto safe = f.harness.plainValue ("SafeLimiterMode");
    const auto bypass = f.harness.plainValue ("Bypass");
    const auto active = f.harness->comparison().activeSlot();
    const auto safeText = widgets (e).advanced.safeModeButton.getButtonText();

    struct Row { const char* handler; std::function<void()> call; };
    // Each row feeds a handler input that would normally act: a Drive and a Bypass change, a
    // pending safe-mode flag, a state counter shifted by 5 and restored afterwards, clicks on six
    // buttons, every command id from `toggleExpander` to `toggleDelta`, the G key (which must not
    // be used), and a deleted component.
    const Row rows[] {
        { "parameterChanged", [&] { parts (e).refresh.parameterChanged ("Drive", 10.0f); parts (e).refresh.parameterChanged ("Bypass", 1.0f); } },
        { "handleAsyncUpdate", [&] { refreshState (e).safeModeChanged.store (true); parts (e).refresh.handleAsyncUpdate(); } },
        { "timerCallback", [&] { refreshState (e).lastStateChangeCounter += 5; parts (e).refresh.timerCallback(); refreshState (e).lastStateChangeCounter -= 5; } },
        { "buttonClicked", [&] { for (auto* b : { &widgets (e).advanced.oversamplingButton, &widgets (e).advanced.safeModeButton, &widgets (e).advanced.deltaButton,
                                                  &widgets (e).info.shortcutsButton, &widgets (e).topBar.slotBButton, &widgets (e).topBar.expanderButton })
                                     parts (e).commands.buttonClicked (b); } },
        { "handleCommandMessage", [&] { for (int id = (int) EditorCommandId::toggleExpander; id <= (int) EditorCommandId::toggleDelta; ++id)
                                            e.handleCommandMessage (id); } },
        { "keyPressed", [&] { EXPECT_FALSE (e.keyPressed (juce::KeyPress ('g', {}, 'g'))); } },
        { "componentBeingDeleted", [&] { juce::Component c; parts (e).refresh.componentBeingDeleted (c); } },
    };

    for (const auto& r : rows)
    {
        // Messages are pumped after each call, so async work a handler might have posted also runs
        // before the checks.
        r.call();
        trovanello::test::pumpMessages (5);
        EXPECT_EQ (f.harness->isDeltaListen(), delta) << r.handler;
        EXPECT_EQ (f.harness->getUiShortcutsEnabled(), shortcuts) << r.handler;
        EXPECT_EQ (f.harness->getUiAdvPanelOpen(), panelOpen) << r.handler;
        EXPECT_EQ (f.harness.plainValue ("Oversampling"), oversampling) << r.handler;
        EXPECT_EQ (f.harness.plainValue ("SafeLimiterMode"), safe) << r.handler;
        EXPECT_EQ (f.harness.plainValue ("Bypass"), bypass) << r.handler;
        EXPECT_EQ (f.harness->comparison().activeSlot(), active) << r.handler;
        EXPECT_EQ (widgets (e).advanced.safeModeButton.getButtonText(), safeText) << r.handler;
        // Neither refresh flag may be raised by any row.
        EXPECT_FALSE (refreshState (e).stateModified.load()) << r.handler;
        EXPECT_FALSE (refreshState (e).bypassChanged.load()) << r.handler;
        EXPECT_FALSE (widgets (e).clickFlashOverlay.isVisible()) << r.handler;
        EXPECT_FALSE (widgets (e).tuning.tuningPanel.isVisible()) << r.handler;
        // The panel opened before the flag was set must still be showing.
        EXPECT_TRUE (widgets (e).advanced.advancedPanel.isVisible()) << r.handler;
    }
}

TEST (EditorDestroying, OverlaysAreAddedAndDeletedWithoutCounting)
{
    EditorFixture f;
    auto& e = f.open();
    destroyingFlag (e).store (true);

    // `PlainOverlay` sets this flag in its destruction, showing whether the stack really deleted
    // it.
    bool deleted = false;
    auto owned = std::make_unique<PlainOverlay> (&deleted);
    auto* overlay = owned.get();
    // Ownership passes to the editor; the raw pointer is kept only to check the parent and to
    // remove the overlay.
    e.showModalOverlay (std::move (owned));
    EXPECT_EQ (overlay->getParentComponent(), &e);
    // While destroying, the overlay is still parented but the count stays 0 and no current dialog
    // is recorded.
    EXPECT_EQ (parts (e).overlays.openDialogCount(), 0);
    EXPECT_EQ (parts (e).overlays.currentDialog(), nullptr);

    // Removal must delete the overlay right away, since `deleted` is checked on the next line.
    e.removeModalOverlay (overlay);
    EXPECT_TRUE (deleted);
    EXPECT_EQ (parts (e).overlays.openDialogCount(), 0);
}

TEST (EditorDestroying, MenusAreDismissedAtOnceWithoutAFade)
{
    EditorFixture f;
    auto& e = f.open();
    e.setVisible (true);
    auto& top = widgets (e).topBar;

    juce::Component stateContent, presetContent;
    stateContent.setSize (50, 50);
    presetContent.setSize (50, 50);
    // The SafePointers go null when the boxes are deleted, which the final wait relies on.
    juce::Component::SafePointer<juce::CallOutBox> stateBox (new juce::CallOutBox (stateContent, top.slotAButton.getBounds(), &e));
    juce::Component::SafePointer<juce::CallOutBox> presetBox (new juce::CallOutBox (presetContent, top.presetDisplayButton.getBounds(), &e));
    // Both boxes go modal without taking focus, with no callback, and deleted on dismissal, so
    // their deletion happens through the message loop.
    stateBox->enterModalState (false, nullptr, true);
    presetBox->enterModalState (false, nullptr, true);
    // The overlay stack is handed the boxes as its open state and preset menus.
    parts (e).overlays.holdStateMenu (*stateBox.getComponent());
    parts (e).overlays.holdPresetMenu (*presetBox.getComponent());
    // A level animation is started on the next-preset button, so its target afterwards shows
    // whether closing faded it or only repainted it.
    top.nextPresetButton.animateLevelTo (1.0f);

    destroyingFlag (e).store (true);
    // Both menus are closed with the flag already set.
    parts (e).overlays.closeStateMenu();
    parts (e).overlays.closePresetMenu();

    // No desktop animation may be running, as it would be if a fading proxy were left in a box's
    // place.
    EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating()) << "no proxy fade";
    EXPECT_FLOAT_EQ (top.nextPresetButton.getLevelTarget(), 1.0f) << "repainted, not faded";
    EXPECT_EQ (parts (e).overlays.stateMenuBox(), nullptr);
    EXPECT_EQ (parts (e).overlays.presetMenuBox(), nullptr);
    // The boxes are released from the stack at once but deleted later through the message loop;
    // the wait succeeds once both SafePointers are null.
    EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return stateBox == nullptr && presetBox == nullptr; }));
}
