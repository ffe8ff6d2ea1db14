// The A/B buttons, the copy and switch commands and the state menu's actions on a window that is
// not shown: the menu box is the window's own modal child, so no display is needed.

#include "EditorTestSupport.h"
#include "StateClipboardSupport.h"

#include "support/HangWatchdog.h"
#include "support/ReferenceHeavyDocuments.h"

#include "editor/presets/MenuCallOutBox.h"
#include "tests/state/StateTestSupport.h"
#include "ui/StateMenu.h"

#include <thread>

using namespace editortest;
using trovanello::test::liveTreeText;
using trovanello::test::valueInBlock;
using trovanello::test::writePreset;
using trovanello::test::defaultPresetText;

namespace
{
    KovDialog::KovStateMenu& openMenu (TrovanelloAudioProcessorEditor& e, int slot)
    {
        // Opens the slot's menu anchored on that slot's own button: A for 0, B for 1.
        parts (e).ab.showStateMenu (slot, slot == 0 ? widgets (e).topBar.slotAButton : widgets (e).topBar.slotBButton);
        auto* box = parts (e).overlays.stateMenuBox();
        jassert (box != nullptr);
        // The reference form of dynamic_cast throws std::bad_cast if the box holds any other
        // content, so a wrong menu type fails the test rather than being used.
        return dynamic_cast<KovDialog::KovStateMenu&> (*MenuCallOutBox::getContent (*box));
    }

    // Declared before a window, it runs the loop once the window is gone: the menu boxes it
    // closed are deleted before the test ends.
    struct PumpAfterClose
    {
        ~PumpAfterClose() { trovanello::test::pumpMessages (30); }
    };

    void choose (BarButton& row)
    {
        // The pumps let whatever the click leaves to the message loop run before the test looks.
        row.triggerClick();
        trovanello::test::pumpMessages (20);
    }

    // Runs the flash to its end one frame at a time and counts its rises to the full level.
    int countPulses (EphemeralOverlay& flash)
    {
        int peaks = 0;
        float previous = flash.getAlpha();
        bool rising = true;
        // Capped at 200 frames, so a flash that never stops animating cannot hang the test.
        for (int frame = 0; frame < 200 && flash.isAnimating(); ++frame)
        {
            flash.timerCallback();
            const float alpha = flash.getAlpha();
            // A peak is counted when alpha falls after rising, and a flat frame keeps the previous
            // direction, so a plateau counts once: alphas 0, 0.5, 1, 1, 0.5 give one peak at the
            // final drop.
            if (rising && alpha < previous)
                ++peaks;
            rising = alpha > previous || (alpha == previous && rising);
            previous = alpha;
        }
        return peaks;
    }

    // Both stored slot blocks and both slot preset keys together; equal before and after an action
    // means the action left the A/B state alone.
    struct SlotValues
    {
        juce::MemoryBlock a, b;
        juce::String keyA, keyB;
        bool operator== (const SlotValues& o) const { return a == o.a && b == o.b && keyA == o.keyA && keyB == o.keyB; }
    };

    SlotValues slotValues (TrovanelloAudioProcessor& p)
    {
        auto& c = p.comparison();
        return { c.getStoredSlotState (0), c.getStoredSlotState (1), c.getSlotPresetPath (0), c.getSlotPresetPath (1) };
    }

    // A's and B's radii are mirror sets, so a flash placed over the right button but drawn with
    // the other slot's corners fails the comparison.
    const std::array<float, 4> radiiOfA { 12.0f, 0.0f, 12.0f, 0.0f };
    const std::array<float, 4> radiiOfB { 0.0f, 12.0f, 0.0f, 12.0f };
}

//==============================================================================
TEST (ABSwitch, ClickOnTheActiveSlotOnlyFadesAndRefreshes)
{
    EditorFixture f;
    auto& e = f.open();
    auto& top = widgets (e).topBar;
    f.harness.setParameter ("Drive", 20.0f);
    trovanello::test::pumpMessages (20);

    const auto tree = liveTreeText (*f.harness);
    const auto slots = slotValues (*f.harness);
    // Raising both level targets first makes it visible that the click faded them back to 0.
    top.slotAButton.animateLevelTo (1.0f);
    top.slotBButton.animateLevelTo (1.0f);
    // Cleared so the check at the end shows that the click itself marked the display dirty.
    refreshState (e).presetDisplayDirty.store (false);

    // Clicking A while A is already active must change neither the live tree nor the stored slots.
    parts (e).commands.buttonClicked (&top.slotAButton);

    EXPECT_EQ (liveTreeText (*f.harness), tree);
    EXPECT_TRUE (slotValues (*f.harness) == slots);
    EXPECT_EQ (f.harness->comparison().activeSlot(), 0);
    EXPECT_TRUE (top.slotAButton.isSelected());
    EXPECT_FALSE (top.slotBButton.isSelected());
    EXPECT_FLOAT_EQ (top.slotAButton.getLevelTarget(), 0.0f);
    EXPECT_FLOAT_EQ (top.slotBButton.getLevelTarget(), 0.0f);
    EXPECT_TRUE (refreshState (e).presetDisplayDirty.load());
}

TEST (ABSwitch, OnlyChangesAfterTheSwitchAreEdits)
{
    EditorFixture f;
    auto& e = f.open();
    auto& comparison = f.harness->comparison();

    // B differs from A in "Drive", so the switch changes it.
    comparison.switchToSlotB();
    f.harness.setParameter ("Drive", 50.0f);
    comparison.switchToSlotA();
    trovanello::test::pumpMessages (20);
    // Cleared once the setup has settled, so only what follows can count as an edit.
    refreshState (e).stateModified.store (false);

    // Host automation from another thread lands while the switch is under way: the listener
    // starts it on the switch's first change and waits for it.
    struct DuringSwitch : juce::AudioProcessorValueTreeState::Listener
    {
        explicit DuringSwitch (EditorFixture& fixture) : f (fixture) {}
        void parameterChanged (const juce::String&, float) override
        {
            // std::exchange lets the listener act on the first Drive change only.
            if (std::exchange (started, true))
                return;
            f.setFromThread ("Input", -6.0f);
        }
        EditorFixture& f;
        bool started = false;
    } duringSwitch (f);

    f.harness->valueTreeState.addParameterListener ("Drive", &duringSwitch);
    parts (e).commands.buttonClicked (&widgets (e).topBar.slotBButton);
    f.harness->valueTreeState.removeParameterListener ("Drive", &duringSwitch);

    // Without a Drive change during the switch, the concurrent automation was never exercised.
    ASSERT_TRUE (duringSwitch.started);
    EXPECT_EQ (comparison.activeSlot(), 1);
    EXPECT_FLOAT_EQ (f.harness.plainValue ("Drive"), 50.0f);
    // Automation that landed during the switch is not an edit, and the suppression counter must be
    // back at 0 once the switch is over.
    EXPECT_FALSE (refreshState (e).stateModified.load());
    EXPECT_EQ (refreshState (e).updateSuppressionCount.load(), 0);

    // An automated change after the switch is an edit: the flag rises at once, and the display
    // gains its " *" mark once slot B counts as dirty.
    f.setFromThread ("Ceiling", -3.0f);
    EXPECT_TRUE (refreshState (e).stateModified.load());
    EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([&]
    {
        return comparison.isSlotDirty (1) && widgets (e).topBar.presetDisplayButton.getButtonText().trim().endsWith (" *");
    }, 2000)) << "the modified mark follows the slot's own mask";
}

TEST (ABSwitch, SwitchCommandTakesTheInactiveSlotWithoutAClickFlash)
{
    EditorFixture f;
    auto& e = f.open();

    // Three commands from A give B, A, B; each must move the highlight, show no click flash and
    // leave the state unmodified.
    for (const int expected : { 1, 0, 1 })
    {
        e.handleCommandMessage ((int) EditorCommandId::switchAB);
        EXPECT_EQ (f.harness->comparison().activeSlot(), expected);
        EXPECT_EQ (widgets (e).topBar.slotAButton.isSelected(), expected == 0);
        EXPECT_EQ (widgets (e).topBar.slotBButton.isSelected(), expected == 1);
        EXPECT_FALSE (widgets (e).clickFlashOverlay.isVisible());
        EXPECT_FALSE (refreshState (e).stateModified.load());
    }
}

TEST (ABSwitch, CopyCommandWithBActiveCopiesBIntoA)
{
    EditorFixture f;
    auto& e = f.open();
    // B becomes active and gets Drive 70, so B is the copy's source.
    e.handleCommandMessage ((int) EditorCommandId::switchAB);
    f.harness.setParameter ("Drive", 70.0f);
    trovanello::test::pumpMessages (20);
    refreshState (e).stateModified.store (false);

    // With B active, the copy command writes B into A's stored block, while B stays live and keeps
    // its value.
    e.handleCommandMessage ((int) EditorCommandId::copyAB);

    EXPECT_FLOAT_EQ (valueInBlock (f.harness->comparison().getStoredSlotState (0), "Drive"), 70.0f);
    EXPECT_EQ (f.harness->comparison().activeSlot(), 1);
    EXPECT_FLOAT_EQ (f.harness.plainValue ("Drive"), 70.0f);
    EXPECT_FALSE (refreshState (e).stateModified.load());

    auto& flash = widgets (e).topBar.slotFlashOverlay;
    EXPECT_EQ (flash.getBounds(), widgets (e).topBar.slotAButton.getBounds());
    EXPECT_EQ (flash.getCornerRadii(), radiiOfA);
    // A copy flashes its destination, here A, with A's corners and in exactly two pulses.
    EXPECT_EQ (countPulses (flash), 2);
}

TEST (ABSwitch, TheHighlightFollowsARestoredSlotWithinOneTick)
{
    // A second processor produces a saved state in which B is active.
    ProcessorHarness other;
    other->comparison().switchToSlotB();
    juce::MemoryBlock savedWithB;
    other->getStateInformation (savedWithB);

    EditorFixture f;
    auto& e = f.open();
    ASSERT_TRUE (widgets (e).topBar.slotAButton.isSelected());

    // Restoring that state through the host call and running one editor tick must be enough to
    // move the highlight to B.
    f.harness->setStateInformation (savedWithB.getData(), (int) savedWithB.getSize());
    f.tick();

    EXPECT_TRUE (widgets (e).topBar.slotBButton.isSelected());
    EXPECT_FALSE (widgets (e).topBar.slotAButton.isSelected());
}

//==============================================================================
TEST (StateMenuActions, BsMenuCopiesBIntoAAndFlashesAWithItsRadii)
{
    PumpAfterClose pumpAfterClose;
    EditorFixture f;
    auto& e = f.open();
    auto& comparison = f.harness->comparison();
    // B gets Drive 35 while A keeps its own value; switching back leaves A live.
    comparison.switchToSlotB();
    f.harness.setParameter ("Drive", 35.0f);
    comparison.switchToSlotA();

    auto& menu = openMenu (e, 1);
    // Each slot's menu names its own copy direction.
    EXPECT_EQ (menu.firstButton.getButtonText(), "Copy B to A");
    EXPECT_EQ (openMenu (e, 0).firstButton.getButtonText(), "Copy A to B");

    // Choosing B's first row copies B into the live A.
    choose (openMenu (e, 1).firstButton);
    EXPECT_FLOAT_EQ (f.harness.plainValue ("Drive"), 35.0f) << "A is live and now holds B";
    EXPECT_EQ (parts (e).overlays.stateMenuBox(), nullptr) << "the menu closes after its row";
    auto& flash = widgets (e).topBar.slotFlashOverlay;
    EXPECT_EQ (flash.getBounds(), widgets (e).topBar.slotAButton.getBounds());
    EXPECT_EQ (flash.getCornerRadii(), radiiOfA);
    EXPECT_EQ (countPulses (flash), 2);

    // Copying the B slot itself to the clipboard pulses B with B's corners.
    editortest::ClipboardRestorer restorer;
    choose (openMenu (e, 1).copyButton);
    EXPECT_EQ (flash.getBounds(), widgets (e).topBar.slotBButton.getBounds());
    EXPECT_EQ (flash.getCornerRadii(), radiiOfB);
}

TEST (StateMenuActions, ResetOfTheInactiveSlotKeepsTheLiveValues)
{
    PumpAfterClose pumpAfterClose;
    EditorFixture f;
    auto& e = f.open();
    // A readable default preset is written first, so a reset has something to load.
    writePreset (*f.harness, "Factory/Default.kov", defaultPresetText());
    f.harness.setParameter ("Drive", 40.0f);
    f.harness->comparison().switchToSlotB();
    f.harness.setParameter ("ClipMode", 4.0f);
    f.harness->comparison().switchToSlotA();
    trovanello::test::pumpMessages (20);

    juce::MemoryBlock liveBefore;
    f.harness->comparison().getSlotState (0, liveBefore);

    // Resetting B, which is not live, must leave A's live block byte for byte, put B's ClipMode
    // back to 0, key B as the default and flash B.
    choose (openMenu (e, 1).resetButton);

    juce::MemoryBlock liveAfter;
    f.harness->comparison().getSlotState (0, liveAfter);
    EXPECT_EQ (liveAfter, liveBefore) << "byte for byte";
    EXPECT_FLOAT_EQ (valueInBlock (f.harness->comparison().getStoredSlotState (1), "ClipMode"), 0.0f);
    EXPECT_EQ (presetState (e).slotPresetKeys[1], "Factory/Default");
    EXPECT_EQ (widgets (e).topBar.slotFlashOverlay.getBounds(), widgets (e).topBar.slotBButton.getBounds());
    EXPECT_TRUE (widgets (e).topBar.slotFlashOverlay.isAnimating());
}

TEST (StateMenuActions, ResetToABrokenDefaultDoesNothingAtAll)
{
    PumpAfterClose pumpAfterClose;
    EditorFixture f;
    auto& e = f.open();
    // This default cannot load: Drive's value is not a number and the root element is never
    // closed.
    writePreset (*f.harness, "Factory/Default.kov", "<TROVANELLOParams><PARAM id=\"Drive\" value=\"oops\"/>");
    f.harness.setParameter ("Drive", 40.0f);
    trovanello::test::pumpMessages (20);

    for (const int slot : { 0, 1 })
    {
        SCOPED_TRACE (slot);
        const auto tree = liveTreeText (*f.harness);
        const auto slots = slotValues (*f.harness);
        const auto keys = presetState (e).slotPresetKeys;

        // Both the direct call and the menu row are tried; neither may change any value, slot or
        // key, start a flash or leave an edit hold on.
        EXPECT_FALSE (parts (e).ab.resetSlotToDefault (slot));
        choose (openMenu (e, slot).resetButton);

        EXPECT_EQ (liveTreeText (*f.harness), tree);
        EXPECT_TRUE (slotValues (*f.harness) == slots);
        EXPECT_EQ (presetState (e).slotPresetKeys, keys);
        EXPECT_FALSE (widgets (e).topBar.slotFlashOverlay.isVisible());
        EXPECT_FALSE (f.harness->comparison().isEditHoldActive());
    }
}

TEST (StateMenuActions, ClipboardCarriesASlotBetweenInstances)
{
    PumpAfterClose pumpAfterClose;
    editortest::ClipboardRestorer restorer;
    EditorFixture source, target;
    source.harness->comparison().declineDefaultPreset();
    target.harness->comparison().declineDefaultPreset();
    auto& from = source.open();
    auto& to = target.open();

    // B of the source is a real edit of "My Preset": its baseline and its values differ.
    writePreset (*target.harness, "User/My Preset.kov", defaultPresetText());
    auto& sc = source.harness->comparison();
    sc.switchToSlotB();
    sc.setSlotPresetPath (1, "My Preset");
    // The baseline is taken before Drive changes, so the change makes B dirty.
    sc.captureSlotBaseline (1);
    source.harness.setParameter ("Drive", 55.0f);
    ASSERT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return sc.isSlotDirty (1); }));
    const auto baselineOfB = sc.getSlotBaselineValues (1);

    // Copying the source's B and pasting into the target's A must carry the values, the key, the
    // dirty state and the baseline.
    ASSERT_TRUE (parts (from).ab.copySlotToClipboard (1));
    ASSERT_TRUE (parts (to).ab.pasteSlotFromClipboard (0));
    trovanello::test::pumpMessages (30);

    auto& tc = target.harness->comparison();
    EXPECT_FLOAT_EQ (target.harness.plainValue ("Drive"), 55.0f);
    EXPECT_EQ (tc.getSlotPresetPath (0), "My Preset");
    EXPECT_EQ (presetState (to).slotPresetKeys[0], "My Preset");
    EXPECT_TRUE (tc.isSlotDirty (0));
    EXPECT_TRUE (tc.slotHasBaseline (0));
    EXPECT_EQ (tc.getSlotBaselineValues (0), baselineOfB);

    // The menu offers the paste once something valid was copied.
    EXPECT_TRUE (openMenu (to, 1).pasteButton.isEnabled());
}

TEST (StateMenuActions, APasteWithoutBaselineTakesOneFromTheLiveValues)
{
    editortest::ClipboardRestorer restorer;
    EditorFixture f;
    auto& e = f.open();
    f.harness.setParameter ("Drive", 25.0f);   // A is live with these values

    {
        // The clipboard is filled by hand under its lock: B's block, an empty key and no baseline;
        // the 0.5 fill stands for baseline values the paste must not take over.
        auto& c = getStateClipboard();
        const juce::ScopedLock lock (c.lock);
        juce::MemoryBlock block;
        f.harness->comparison().getSlotState (1, block);
        c.stateData = block;
        c.presetKey = {};
        c.hasBaseline = false;
        c.baselineValues.fill (0.5f);
    }

    // With no baseline on the clipboard, the paste must build B's baseline from the live
    // parameters' normalised values.
    ASSERT_TRUE (parts (e).ab.pasteSlotFromClipboard (1));

    auto& comparison = f.harness->comparison();
    EXPECT_TRUE (comparison.slotHasBaseline (1));
    EXPECT_EQ (comparison.getSlotPresetPath (1), "Factory/Default") << "an empty key pastes as the default";
    const auto baseline = comparison.getSlotBaselineValues (1);
    for (size_t i = 0; i < TrackedParameterIds.size(); ++i)
        EXPECT_FLOAT_EQ (baseline[i], f.harness->valueTreeState.getParameter (TrackedParameterIds[i])->getValue())
            << TrackedParameterIds[i];
}

TEST (StateMenuActions, CopyOfASlotWithoutKeyNamesTheDefault)
{
    editortest::ClipboardRestorer restorer;
    EditorFixture f;
    auto& e = f.open();
    // A key of only spaces counts as none, so the copy names the default and still carries a
    // baseline.
    f.harness->comparison().setSlotPresetPath (0, "  ");

    ASSERT_TRUE (parts (e).ab.copySlotToClipboard (0));
    auto& c = getStateClipboard();
    const juce::ScopedLock lock (c.lock);
    EXPECT_EQ (c.presetKey, "Factory/Default");
    EXPECT_TRUE (c.hasBaseline);
}

TEST (StateMenuActions, PasteOnlyOfABlockTheSlotsAccept)
{
    PumpAfterClose pumpAfterClose;
    editortest::ClipboardRestorer restorer;
    EditorFixture f;
    auto& e = f.open();

    {
        auto& c = getStateClipboard();
        const juce::ScopedLock lock (c.lock);
        // Checked only while the clipboard is still empty, since an earlier test in the same
        // process may already have filled it.
        if (c.stateData.isEmpty())
        {
            const juce::ScopedUnlock unlock (c.lock);
            EXPECT_FALSE (openMenu (e, 0).pasteButton.isEnabled()) << "nothing copied yet in this process";
        }
    }

    // Also a megabyte of character references, decided at once, and a tree that parses but would
    // not read back once written, so the row is offered and the paste refused: its 300,000 plain
    // ">" are escaped to four characters each.
    const auto treeWithNote = [] (const std::string& note)
    {
        return trovanello::test::binaryText ("<TROVANELLOParams note=\"" + note + "\"><PARAM id=\"Drive\" value=\"10\"/></TROVANELLOParams>");
    };
    // Each block is paired with whether the menu offers its paste row. A foreign root tag, bytes
    // that are no binary XML and the reference-heavy note are refused when the menu opens. The
    // long ">" note is offered, and is refused only by the paste itself.
    const std::pair<juce::MemoryBlock, bool> refused[] {
        { trovanello::test::binaryXml ("<OtherParams><PARAM id=\"Drive\" value=\"10\"/></OtherParams>"), false },
        { juce::MemoryBlock ("garbage", 7), false },
        { treeWithNote (trovanello::test::repeated ("xxx&#65;", 131000)), false },
        { treeWithNote (std::string (300000, '>')), true },
    };

    for (const auto& [block, offered] : refused)
    {
        // Fails the test if refusing one block hangs for a minute.
        const trovanello::test::HangWatchdog watchdog ("pasting a refused block", std::chrono::seconds (60));
        {
            auto& c = getStateClipboard();
            const juce::ScopedLock lock (c.lock);
            c.stateData = block;
        }
        const auto slots = slotValues (*f.harness);

        // Whether offered or not, each paste must fail and leave both slots and both keys as they
        // were.
        EXPECT_EQ (openMenu (e, 1).pasteButton.isEnabled(), offered);
        EXPECT_FALSE (parts (e).ab.pasteSlotFromClipboard (1));
        EXPECT_TRUE (slotValues (*f.harness) == slots);
    }
    parts (e).overlays.closeStateMenu();
}

//==============================================================================
TEST (ABDestroying, BranchesMenuAndRowsDoNothingOnceClosing)
{
    PumpAfterClose pumpAfterClose;
    editortest::ClipboardRestorer restorer;
    EditorFixture f;
    auto& e = f.open();
    writePreset (*f.harness, "Factory/Default.kov", defaultPresetText());
    f.harness.setParameter ("Drive", 30.0f);
    parts (e).ab.copySlotToClipboard (0);   // so the paste row has something to paste

    // The SafePointer turns null if the menu is deleted, which each row's check asserts against.
    juce::Component::SafePointer<KovDialog::KovStateMenu> menu (&openMenu (e, 1));
    auto* box = parts (e).overlays.stateMenuBox();
    // Marks the editor as closing; from here every entry point below must do nothing.
    destroyingFlag (e).store (true);

    const auto tree = liveTreeText (*f.harness);
    const auto slots = slotValues (*f.harness);
    const auto counter = f.harness->getStateChangeCounter();

    // Each row names one entry point of the A/B controls; the same checks follow every call.
    struct Row { const char* name; std::function<void()> call; };
    const Row rows[] {
        { "A clicked", [&] { parts (e).commands.buttonClicked (&widgets (e).topBar.slotAButton); } },
        { "B clicked", [&] { parts (e).commands.buttonClicked (&widgets (e).topBar.slotBButton); } },
        { "switch command", [&] { e.handleCommandMessage ((int) EditorCommandId::switchAB); } },
        { "copy command", [&] { e.handleCommandMessage ((int) EditorCommandId::copyAB); } },
        { "showStateMenu", [&] { parts (e).ab.showStateMenu (0, widgets (e).topBar.slotAButton); } },
        { "copy row", [&] { menu->firstButton.triggerClick(); } },
        { "clipboard row", [&] { menu->copyButton.triggerClick(); } },
        { "paste row", [&] { menu->pasteButton.triggerClick(); } },
        { "reset row", [&] { menu->resetButton.triggerClick(); } },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        r.call();
        // Pumping lets any work a row posted to the message loop run before the checks.
        trovanello::test::pumpMessages (10);
        ASSERT_NE (menu, nullptr);
        EXPECT_EQ (liveTreeText (*f.harness), tree);
        EXPECT_TRUE (slotValues (*f.harness) == slots);
        EXPECT_EQ (f.harness->getStateChangeCounter(), counter);
        EXPECT_EQ (parts (e).overlays.stateMenuBox(), box) << "no new menu, none closed";
        EXPECT_FALSE (widgets (e).topBar.slotFlashOverlay.isVisible());
        EXPECT_FALSE (widgets (e).clickFlashOverlay.isVisible());
    }
    // Cleared before the fixture and the pump at scope exit tear the window down.
    destroyingFlag (e).store (false);
}
