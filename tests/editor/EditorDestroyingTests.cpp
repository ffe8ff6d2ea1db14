#include "EditorTestSupport.h"

using namespace editortest;

// Once the window has begun to close, no handler may change anything: a late timer, listener,
// click or command must not reach half-destroyed members. The overlay stack still adds and
// deletes hosts (a dialog launched during teardown must not leak) but stops counting.
TEST (EditorDestroying, EveryHandlerReturnsAtOnce)
{
    EditorFixture f;
    f.harness->setUiAdvPanelOpen (true);
    auto& e = f.open();
    e.destroying.store (true);

    const auto delta = f.harness->isDeltaListen();
    const auto shortcuts = f.harness->getUiShortcutsEnabled();
    const auto panelOpen = f.harness->getUiAdvPanelOpen();
    const auto oversampling = f.harness.plainValue ("Oversampling");
    const auto safe = f.harness.plainValue ("SafeLimiterMode");
    const auto bypass = f.harness.plainValue ("Bypass");
    const auto active = f.harness->comparison().activeSlot();
    const auto safeText = e.advanced.safeModeButton.getButtonText();

    struct Row { const char* handler; std::function<void()> call; };
    const Row rows[] {
        { "parameterChanged", [&] { e.refresh.parameterChanged ("Drive", 10.0f); e.refresh.parameterChanged ("Bypass", 1.0f); } },
        { "handleAsyncUpdate", [&] { e.refresh.safeModeChanged.store (true); e.refresh.handleAsyncUpdate(); } },
        { "timerCallback", [&] { e.refresh.lastStateChangeCounter += 5; e.refresh.timerCallback(); e.refresh.lastStateChangeCounter -= 5; } },
        { "buttonClicked", [&] { for (auto* b : { &e.advanced.oversamplingButton, &e.advanced.safeModeButton, &e.advanced.deltaButton,
                                                  &e.info.shortcutsButton, &e.topBar.slotBButton, &e.topBar.expanderButton })
                                     e.commands.buttonClicked (b); } },
        { "handleCommandMessage", [&] { for (int id = (int) EditorCommandId::toggleExpander; id <= (int) EditorCommandId::toggleDelta; ++id)
                                            e.handleCommandMessage (id); } },
        { "keyPressed", [&] { EXPECT_FALSE (e.keyPressed (juce::KeyPress ('g', {}, 'g'))); } },
        { "componentBeingDeleted", [&] { juce::Component c; e.refresh.componentBeingDeleted (c); } },
    };

    for (const auto& r : rows)
    {
        r.call();
        trovanello::test::pumpMessages (5);
        EXPECT_EQ (f.harness->isDeltaListen(), delta) << r.handler;
        EXPECT_EQ (f.harness->getUiShortcutsEnabled(), shortcuts) << r.handler;
        EXPECT_EQ (f.harness->getUiAdvPanelOpen(), panelOpen) << r.handler;
        EXPECT_EQ (f.harness.plainValue ("Oversampling"), oversampling) << r.handler;
        EXPECT_EQ (f.harness.plainValue ("SafeLimiterMode"), safe) << r.handler;
        EXPECT_EQ (f.harness.plainValue ("Bypass"), bypass) << r.handler;
        EXPECT_EQ (f.harness->comparison().activeSlot(), active) << r.handler;
        EXPECT_EQ (e.advanced.safeModeButton.getButtonText(), safeText) << r.handler;
        EXPECT_FALSE (e.refresh.stateModified.load()) << r.handler;
        EXPECT_FALSE (e.refresh.bypassChanged.load()) << r.handler;
        EXPECT_FALSE (e.overlays.clickFlashOverlay.isVisible()) << r.handler;
        EXPECT_FALSE (widgets (e).tuning.tuningPanel.isVisible()) << r.handler;
        EXPECT_TRUE (e.advanced.advancedPanel.isVisible()) << r.handler;
    }
}

TEST (EditorDestroying, OverlaysAreAddedAndDeletedWithoutCounting)
{
    EditorFixture f;
    auto& e = f.open();
    e.destroying.store (true);

    bool deleted = false;
    auto owned = std::make_unique<PlainOverlay> (&deleted);
    auto* overlay = owned.get();
    e.showModalOverlay (std::move (owned));
    EXPECT_EQ (overlay->getParentComponent(), &e);
    EXPECT_EQ (e.overlays.openOverlayCount.load(), 0);
    EXPECT_EQ (e.overlays.currentOverlay.getComponent(), nullptr);

    e.removeModalOverlay (overlay);
    EXPECT_TRUE (deleted);
    EXPECT_EQ (e.overlays.openOverlayCount.load(), 0);
}

TEST (EditorDestroying, MenusAreDismissedAtOnceWithoutAFade)
{
    EditorFixture f;
    auto& e = f.open();
    e.setVisible (true);
    auto& top = e.topBar;

    juce::Component stateContent, presetContent;
    stateContent.setSize (50, 50);
    presetContent.setSize (50, 50);
    juce::Component::SafePointer<juce::CallOutBox> stateBox (new juce::CallOutBox (stateContent, top.slotAButton.getBounds(), &e));
    juce::Component::SafePointer<juce::CallOutBox> presetBox (new juce::CallOutBox (presetContent, top.presetDisplayButton.getBounds(), &e));
    stateBox->enterModalState (false, nullptr, true);
    presetBox->enterModalState (false, nullptr, true);
    e.overlays.stateMenuCallout = stateBox.getComponent();
    e.overlays.presetMenuCallout = presetBox.getComponent();
    top.nextPresetButton.animateLevelTo (1.0f);

    e.destroying.store (true);
    e.overlays.closeStateMenu();
    e.overlays.closePresetMenu();

    EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating()) << "no proxy fade";
    EXPECT_FLOAT_EQ (top.nextPresetButton.getLevelTarget(), 1.0f) << "repainted, not faded";
    EXPECT_EQ (e.overlays.stateMenuCallout, nullptr);
    EXPECT_EQ (e.overlays.presetMenuCallout, nullptr);
    EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return stateBox == nullptr && presetBox == nullptr; }, 1000));
}
