/*
 * Checks how the editor stacks modal overlays and menus. Overlays are pushed with showModalOverlay
 * and popped with removeModalOverlay. The click-flash overlay moves between parents, and the state
 * and preset call-out menus are held and closed by the overlays part. Each test opens its own
 * EditorFixture, then reads the overlay count, the current dialog and the window's child order.
 * Menu tests build a MenuBox, hand it to holdStateMenu or holdPresetMenu, and pump messages until
 * the box's SafePointer turns null.
 */
#include "EditorTestSupport.h"

using namespace editortest;

namespace
{
    // Moves ownership of a new overlay into the editor and returns a raw pointer that is used only
    // for comparisons. Once an overlay is closed, the flag passed in shows whether it was deleted.
    PlainOverlay* push (TrovanelloAudioProcessorEditor& e, bool* deleted = nullptr)
    {
        auto owned = std::make_unique<PlainOverlay> (deleted);
        // Taken before the move, because after std::move the unique_ptr no longer holds the
        // overlay.
        auto* raw = owned.get();
        e.showModalOverlay (std::move (owned));
        return raw;
    }

    // A child with a higher index is painted over one with a lower index, so this means upper is
    // drawn above lower. Both must be children of parent, since getIndexOfChildComponent gives -1
    // for a stranger.
    bool isAbove (juce::Component& parent, juce::Component& upper, juce::Component& lower)
    {
        return parent.getIndexOfChildComponent (&upper) > parent.getIndexOfChildComponent (&lower);
    }

    // A call-out box the way the menus open one: a child of the window, deleting itself once
    // dismissed.
    struct MenuBox
    {
        // The box points at slot A's button and is a child of the editor. The last argument to
        // enterModalState asks the framework to delete it on dismissal, which is why box is a
        // SafePointer.
        explicit MenuBox (TrovanelloAudioProcessorEditor& e)
        {
            content.setSize (160, 128);
            box = new juce::CallOutBox (content, widgets (e).topBar.slotAButton.getBounds(), &e);
            box->enterModalState (false, nullptr, true);
            parts (e).overlays.watchMenu (*box);
        }

        juce::Component content;
        // Turns null once the framework deletes the box, which is what the menu tests wait for.
        juce::Component::SafePointer<juce::CallOutBox> box;
    };
}

TEST (OverlayStack, EitherClosingOrderLeavesTheRightOneCurrent)
{
    // true closes the upper overlay first; false closes the lower one while the upper is still
    // current.
    for (const bool topFirst : { true, false })
    {
        EditorFixture f;
        auto& e = f.open();
        bool lowerDeleted = false, upperDeleted = false;
        auto* lower = push (e, &lowerDeleted);
        auto* upper = push (e, &upperDeleted);

        EXPECT_EQ (parts (e).overlays.openDialogCount(), 2);
        EXPECT_EQ (parts (e).overlays.currentDialog(), upper);
        EXPECT_TRUE (isAbove (e, *upper, *lower));
        EXPECT_TRUE (isAbove (e, *upper, widgets (e).topBar.bypassButton));
        // A pushed overlay is expected to cover the whole editor.
        EXPECT_EQ (upper->getBounds(), e.getLocalBounds());

        auto* closing = topFirst ? upper : lower;
        auto* staying = topFirst ? lower : upper;
        e.removeModalOverlay (closing);

        // Only the closed overlay must be gone; the staying pointer is still read below.
        EXPECT_TRUE (topFirst ? upperDeleted : lowerDeleted);
        EXPECT_EQ (parts (e).overlays.openDialogCount(), 1);
        EXPECT_EQ (parts (e).overlays.currentDialog(), staying);
        // The remaining overlay must be the last child, so it is drawn over every other child.
        EXPECT_EQ (e.getIndexOfChildComponent (staying), e.getNumChildComponents() - 1) << "on top";

        e.removeModalOverlay (staying);
        EXPECT_EQ (parts (e).overlays.openDialogCount(), 0);
        EXPECT_EQ (parts (e).overlays.currentDialog(), nullptr);
        EXPECT_EQ (parts (e).overlays.numOverlays(), 0);
    }
}

TEST (OverlayStack, CountNeverGoesBelowZero)
{
    EditorFixture f;
    auto& e = f.open();

    // Removing null is expected to change nothing.
    e.removeModalOverlay (nullptr);
    juce::Component stranger;
    e.addChildComponent (stranger);
    e.removeModalOverlay (&stranger);   // never shown: removed from the window, not deleted
    EXPECT_EQ (parts (e).overlays.openDialogCount(), 0);
    EXPECT_EQ (stranger.getParentComponent(), nullptr);

    auto* one = push (e);
    e.removeModalOverlay (&stranger);   // not the current one: still counts down
    EXPECT_EQ (parts (e).overlays.openDialogCount(), 0);
    // The count and the current dialog are kept apart: the count has dropped to zero while one is
    // still current.
    EXPECT_EQ (parts (e).overlays.currentDialog(), one);
    e.removeModalOverlay (one);
    // Removing again when the count is already zero must leave it at zero, not -1.
    EXPECT_EQ (parts (e).overlays.openDialogCount(), 0);
    // Showing null is not counted as an open dialog.
    e.showModalOverlay (nullptr);
    EXPECT_EQ (parts (e).overlays.openDialogCount(), 0);
}

TEST (OverlayStack, ClickFlashMovesIntoThePanelAndBack)
{
    EditorFixture f;
    // The advanced panel is opened before the editor is built, so the safe-mode button is laid out
    // inside it.
    f.harness->setUiAdvPanelOpen (true);
    auto& e = f.open();
    auto& flash = widgets (e).clickFlashOverlay;

    widgets (e).advanced.safeModeButton.triggerClick();
    trovanello::test::pumpMessages (10);
    EXPECT_EQ (flash.getParentComponent(), &widgets (e).advanced.advancedPanel);
    EXPECT_EQ (flash.getBounds(), widgets (e).advanced.safeModeButton.getBounds());
    // Inside the panel the flash takes the button's bounds in panel coordinates and pulses.
    EXPECT_EQ (flash.getMode(), EphemeralOverlay::pulseMode);

    widgets (e).topBar.slotAButton.triggerClick();
    trovanello::test::pumpMessages (10);
    // A top-bar click moves the flash back onto the editor itself.
    EXPECT_EQ (flash.getParentComponent(), &e);
    EXPECT_EQ (flash.getBounds(), widgets (e).topBar.slotAButton.getBounds());

    // The preset display never flashes.
    widgets (e).clickFlashOverlay.setAtOnce (0.0f, false);
    // The flash was reset just before, so any visibility now could only come from this click.
    parts (e).commands.buttonClicked (&widgets (e).topBar.presetDisplayButton);
    EXPECT_FALSE (flash.isVisible());
}

TEST (OverlayStack, ClosingTheStateMenuHidesItBehindAFadingProxy)
{
    EditorFixture f;
    auto& e = f.open();
    e.setVisible (true);
    MenuBox menu (e);
    parts (e).overlays.holdStateMenu (*menu.box.getComponent());

    // The box is only hidden and forgotten here; it stays alive until the fade ends.
    parts (e).overlays.closeStateMenu();
    ASSERT_NE (menu.box, nullptr);
    EXPECT_FALSE (menu.box->isVisible()) << "hidden at once";
    EXPECT_EQ (parts (e).overlays.stateMenuBox(), nullptr);

    // Dismissed after the fade, then deleted by the framework.
    EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return menu.box == nullptr; }));
    // Nothing may still be animating once the box is gone.
    EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating());
}

TEST (OverlayStack, ClosingTheWindowWithAMenuOpenLeavesNothingBehind)
{
    for (const bool stateMenu : { true, false })
    {
        EditorFixture f;
        auto& e = f.open();
        e.setVisible (true);
        MenuBox menu (e);
        if (stateMenu)
            parts (e).overlays.holdStateMenu (*menu.box);
        else
            parts (e).overlays.holdPresetMenu (*menu.box);

        // Closes the window while the menu is still held.
        f.close();
        // The dismissal is one posted message; the framework deletes the box right after it.
        EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return menu.box == nullptr; })) << stateMenu;
        EXPECT_FALSE (juce::Desktop::getInstance().getAnimator().isAnimating()) << stateMenu;
    }
}

TEST (OverlayStack, ClosingThePresetMenuKeepsTheButtonUnderTheMouseLit)
{
    EditorFixture f;
    auto& e = f.open();
    e.setVisible (true);
    auto& top = widgets (e).topBar;
    // Stands in for the pointer position, so the mouse is over the centre of the next-preset
    // button without moving a real pointer.
    parts (e).topBar.mousePosition = [&] { return top.nextPresetButton.getScreenBounds().getCentre(); };

    // Locks the navigation highlights the way an open preset menu does.
    parts (e).topBar.lockNavigationHighlights();

    MenuBox menu (e);
    parts (e).overlays.holdPresetMenu (*menu.box.getComponent());
    parts (e).overlays.closePresetMenu();

    EXPECT_EQ (parts (e).overlays.presetMenuBox(), nullptr);
    // After the close, no navigation button may still carry the menuHoverLock property.
    for (auto* b : { &top.previousPresetButton, &top.presetDisplayButton, &top.nextPresetButton })
        EXPECT_FALSE ((bool) b->getProperties()["menuHoverLock"]);

    // Only the button under the mouse keeps a full brightness target; the others fade to zero.
    EXPECT_FLOAT_EQ (top.nextPresetButton.getLevelTarget(), 1.0f);
    EXPECT_FLOAT_EQ (top.previousPresetButton.getLevelTarget(), 0.0f);
    EXPECT_FLOAT_EQ (top.presetDisplayButton.getLevelTarget(), 0.0f);
    EXPECT_TRUE (trovanello::test::pumpMessagesUntil ([&] { return menu.box == nullptr; }));
}
