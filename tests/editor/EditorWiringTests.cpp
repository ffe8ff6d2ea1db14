/*
 * Drives the editor's buttons, command messages and key presses, and checks that each one reaches
 * the processor's parameters and flags. It also checks that the widgets' text, toggle state and
 * visibility follow. A click and the matching command ID must leave the same state, and a modal
 * overlay is shown to hold back the A/B switch.
 */
#include "EditorTestSupport.h"

using namespace editortest;

namespace
{
    // Clicks, then pumps the message loop ten times, so any work the click posts has run before
    // the checks.
    void click (juce::Button& b)
    {
        b.triggerClick();
        trovanello::test::pumpMessages (10);
    }
}

TEST (EditorWiring, AdvancedPanelByClickAndByCommandLeaveTheSameState)
{
    EditorFixture f;
    auto& e = f.open();
    e.setVisible (true);
    auto& panel = widgets (e).advanced.advancedPanel;

    click (widgets (e).topBar.expanderButton);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_TRUE (f.harness->getUiAdvPanelOpen());
    EXPECT_EQ (widgets (e).topBar.expanderButton.getButtonText(), "-");

    // The command path closes what the click opened, and the button's toggle state and text follow
    // it as well.
    e.handleCommandMessage ((int) EditorCommandId::toggleExpander);
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (f.harness->getUiAdvPanelOpen());
    EXPECT_FALSE (widgets (e).topBar.expanderButton.getToggleState());
    EXPECT_EQ (widgets (e).topBar.expanderButton.getButtonText(), "+");

    e.handleCommandMessage ((int) EditorCommandId::toggleExpander);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (f.harness->getUiAdvPanelOpen(), widgets (e).topBar.expanderButton.getToggleState());
    // Waits for the shared desktop animator to go idle, so the panel's fade has ended before the
    // fixture closes the window.
    trovanello::test::pumpMessagesUntil ([&] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); });
}

TEST (EditorWiring, SteppingButtonsCycleTheirParameters)
{
    EditorFixture f;
    // Starting from 0, three clicks step the value to 1, 2 and back to 0, showing SAFE, AGGRO and
    // OFF in turn.
    f.harness.setParameter ("SafeLimiterMode", 0.0f);
    auto& e = f.open();

    const std::pair<float, const char*> safeCycle[] { { 1.0f, "SAFE" }, { 2.0f, "AGGRO" }, { 0.0f, "OFF" } };
    for (const auto& [value, text] : safeCycle)
    {
        click (widgets (e).advanced.safeModeButton);
        EXPECT_EQ (f.harness.plainValue ("SafeLimiterMode"), value);
        EXPECT_EQ (widgets (e).advanced.safeModeButton.getButtonText(), text);
    }

    click (widgets (e).advanced.dualMonoButton);
    EXPECT_EQ (f.harness.plainValue ("DualMono"), 1.0f);
    EXPECT_EQ (widgets (e).advanced.dualMonoButton.getButtonText(), "DUAL MONO");
    click (widgets (e).advanced.midSideButton);
    EXPECT_EQ (f.harness.plainValue ("MSPostClip"), 1.0f);
    EXPECT_EQ (widgets (e).advanced.midSideButton.getButtonText(), "M/S: POST");

    // A mono layout refuses both two-state steps.
    ASSERT_TRUE (f.harness.setChannels (1));
    // One 100 ms refresh tick lets the window pick up the mono layout before the clicks, and both
    // values stay at 1.
    f.tick();
    click (widgets (e).advanced.dualMonoButton);
    click (widgets (e).advanced.midSideButton);
    EXPECT_EQ (f.harness.plainValue ("DualMono"), 1.0f);
    EXPECT_EQ (f.harness.plainValue ("MSPostClip"), 1.0f);
}

TEST (EditorWiring, DeltaShortcutsAndInfoOpener)
{
    EditorFixture f;
    auto& e = f.open();

    click (widgets (e).advanced.deltaButton);
    EXPECT_TRUE (f.harness->isDeltaListen());
    EXPECT_EQ (widgets (e).advanced.deltaButton.getButtonText(), "DELTA: ON");
    e.handleCommandMessage ((int) EditorCommandId::toggleDelta);
    EXPECT_FALSE (f.harness->isDeltaListen());
    EXPECT_EQ (widgets (e).advanced.deltaButton.getButtonText(), "DELTA: OFF");

    click (widgets (e).info.infoButton);
    EXPECT_TRUE (widgets (e).info.infoPanel.isVisible());
    // A higher child index means the info panel sits above the bypass dimmer.
    EXPECT_TRUE (e.getIndexOfChildComponent (&widgets (e).info.infoPanel) > e.getIndexOfChildComponent (&widgets (e).bypassDimmer));
    click (widgets (e).info.shortcutsButton);
    // Shortcuts start enabled, so the first click turns them off and the second turns them back
    // on.
    EXPECT_FALSE (f.harness->getUiShortcutsEnabled());
    EXPECT_FALSE (widgets (e).info.shortcutsButton.getToggleState());
    click (widgets (e).info.shortcutsButton);
    EXPECT_TRUE (f.harness->getUiShortcutsEnabled());
    click (widgets (e).info.infoButton);
    EXPECT_FALSE (widgets (e).info.infoPanel.isVisible());
}

TEST (EditorWiring, SlotsBypassAndTuningKey)
{
    EditorFixture f;
    auto& e = f.open();

    click (widgets (e).topBar.slotBButton);
    EXPECT_EQ (f.harness->comparison().activeSlot(), 1);
    EXPECT_TRUE (widgets (e).topBar.slotBButton.isSelected());
    EXPECT_FALSE (widgets (e).topBar.slotAButton.isSelected());
    // stateModified is the refresh object's flag, and a slot switch must leave it unset.
    EXPECT_FALSE (refreshState (e).stateModified.load()) << "a switch is not an edit";
    e.handleCommandMessage ((int) EditorCommandId::switchAB);
    EXPECT_EQ (f.harness->comparison().activeSlot(), 0);

    e.handleCommandMessage ((int) EditorCommandId::toggleBypass);
    EXPECT_EQ (f.harness.plainValue ("Bypass"), 1.0f);
    EXPECT_TRUE (widgets (e).topBar.bypassButton.getToggleState());
    e.handleCommandMessage ((int) EditorCommandId::toggleBypass);
    EXPECT_EQ (f.harness.plainValue ("Bypass"), 0.0f);

    // G works with shortcuts off, but not while a text field has the focus (checked by the peer test).
    f.harness->setUiShortcutsEnabled (false);
    // With shortcuts off, Ctrl+G opens the tuning panel and Shift+G closes it, while an unbound
    // plain h is not consumed.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('g', juce::ModifierKeys::ctrlModifier, 7)));
    EXPECT_TRUE (widgets (e).tuning.tuningPanel.isVisible());
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('G', juce::ModifierKeys::shiftModifier, 'G')));
    EXPECT_FALSE (widgets (e).tuning.tuningPanel.isVisible());
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('h', {}, 'h')));

    // Commands that would act behind a dialog wait for it.
    auto owned = std::make_unique<PlainOverlay>();
    auto* overlay = owned.get();
    e.showModalOverlay (std::move (owned));
    // While the overlay is up, the A/B switch is held and the slot stays 0, but toggleBypass still
    // acts and moves Bypass from 0 to 1.
    e.handleCommandMessage ((int) EditorCommandId::switchAB);
    EXPECT_EQ (f.harness->comparison().activeSlot(), 0);
    e.handleCommandMessage ((int) EditorCommandId::toggleBypass);
    EXPECT_EQ (f.harness.plainValue ("Bypass"), 1.0f);
    e.removeModalOverlay (overlay);
}

TEST (EditorWiring, CreateEditorBuildsThisWindow)
{
    ProcessorHarness harness;
    std::unique_ptr<juce::AudioProcessorEditor> editor (harness->createEditorIfNeeded());
    // The factory must return this editor type at its 752 by 480 size.
    ASSERT_NE (dynamic_cast<TrovanelloAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getWidth(), 752);
    EXPECT_EQ (editor->getHeight(), 480);
    // The processor is told its editor is going before the unique_ptr destroys it at scope end.
    harness->editorBeingDeleted (editor.get());
}
