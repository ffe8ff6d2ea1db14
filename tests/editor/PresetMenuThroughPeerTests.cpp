/*
 * Runs the preset menu and the save, overwrite and delete flows on an editor window that is shown
 * on screen. Key, mouse and wheel events go to the window's peer, and the message loop is pumped
 * after each one so timers, fades and async callbacks get to run. The fixture class supplies these
 * input helpers and finds rows in the open menu; each test opens and shows a PresetEditorFixture
 * and then acts. Results are read from the menu box, the dialogs, the active key and the preset
 * files, and the last tests close windows with a menu or dialog still open.
 */
#include "PresetTestSupport.h"

#include "editor/presets/PresetMenuGeometry.h"
#include "state/FactoryPresets.h"
#include "tests/ui/DialogTestSupport.h"

using namespace presettest;

// The preset menu and the preset flows on a window on screen, driven the way the platform drives
// them: keys and clicks through the window's peer, waiting on the message loop.
class PresetMenuThroughPeer : public ::testing::Test
{
protected:
    widgettest::ScopedDisplayLock displayLock;

    // Keys go to the peer the way the platform delivers them, so focus and key listeners decide
    // what happens. The pump lets any resulting async work, such as a menu opening or a dialog
    // fading, run before the caller checks.
    static void press (EditorFixture& f, const juce::KeyPress& key, int pumpMs = 20)
    {
        peerOf (f).handleKeyPress (key);
        trovanello::test::pumpMessages (pumpMs);
    }

    // The character goes in as both the key code and the text character, which is how a plain
    // letter arrives.
    static juce::KeyPress letter (char c) { return juce::KeyPress (c, juce::ModifierKeys(), (juce::juce_wchar) c); }
    static juce::KeyPress returnKey() { return juce::KeyPress (juce::KeyPress::returnKey); }

    // Each character gets only 5 ms of pumping, so typing a name stays quick.
    static void type (EditorFixture& f, const juce::String& text)
    {
        for (auto c : text)
            press (f, juce::KeyPress ((int) c, juce::ModifierKeys(), c), 5);
    }

    // Peer events take float positions relative to the window, so a point local to c is converted
    // through the window.
    static juce::Point<float> inWindow (EditorFixture& f, juce::Component& c, juce::Point<int> local)
    {
        return f.window->getLocalPoint (&c, local).toFloat();
    }

    // A single event with no buttons held, which the peer handles as a move and which drives
    // hover.
    static void moveTo (EditorFixture& f, juce::Component& c, juce::Point<int> local)
    {
        peerOf (f).handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow (f, c, local), juce::ModifierKeys(),
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::Time::currentTimeMillis());
        trovanello::test::pumpMessages (10);
    }

    // Sends a move, then a button down at t + 1, then a button up at t + 2. The peer derives press
    // and release from the change in modifiers, so the first event places the pointer and the
    // rising timestamps keep the events in order. The 30 ms pump lets the click's handlers finish.
    static void click (EditorFixture& f, juce::Component& c, juce::Point<int> local)
    {
        auto& peer = peerOf (f);
        const auto at = inWindow (f, c, local);
        const auto t = juce::Time::currentTimeMillis();
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t);
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t + 1);
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t + 2);
        trovanello::test::pumpMessages (30);
    }

    // Centre of a visible row of the open menu, in the content's coordinates.
    static juce::Point<int> rowCentre (PresetCalloutContent& content, int row)
    {
        auto& list = content.list;
        // The row's top is row * 28, shifted by the list's and the viewport's offsets and less the
        // scroll position, plus half a row. For example, row 3 unscrolled with the list at y 4 and
        // the viewport at y 0 gives 4 + 84 + 14 = 102. The x lies 60 pixels into the list.
        const auto y = list.getY() + list.getViewport()->getY() + row * PresetMenuGeometry::rowHeight
                     - list.getViewport()->getViewPositionY() + PresetMenuGeometry::rowHeight / 2;
        return { list.getX() + 60, y };
    }

    // Returns the first visible row of this kind, also matching id when one is given, or -1 when
    // no row matches.
    static int rowOf (PresetCalloutContent& content, int kind, const juce::String& id = {})
    {
        for (int i = 0; i < (int) content.visibleRows.size(); ++i)
            if (content.visibleRows[(size_t) i].kind == kind && (id.isEmpty() || content.visibleRows[(size_t) i].id == id))
                return i;
        return -1;
    }

    // Opens the menu with P and waits until it stands in its place.
    static PresetCalloutContent* openMenu (EditorFixture& f)
    {
        press (f, letter ('p'));
        trovanello::test::pumpMessages (20);
        return openMenuContent (*f);
    }

    static void clickRow (EditorFixture& f, PresetCalloutContent& content, int row)
    {
        // Scrolls first so the row's centre lies inside the viewport, where the click from
        // rowCentre lands on it.
        content.scrollToRow (row);
        click (f, content, rowCentre (content, row));
    }

    // Returns whether the condition held before ms ran out.
    static bool waitFor (std::function<bool()> condition, int ms = 2000)
    {
        return trovanello::test::pumpMessagesUntil (std::move (condition), ms);
    }
};

TEST_F (PresetMenuThroughPeer, OpensUnderTheTopRowAndLoadsThePickedPreset)
{
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    auto& e = f.open();
    f.show();
    f.setActiveKey ("Factory/Default");

    auto* content = openMenu (f);
    ASSERT_NE (content, nullptr);
    auto* box = parts (e).overlays.presetMenuBox();
    ASSERT_NE (box, nullptr);
    // The box is a child of the editor, not a separate window on the desktop.
    EXPECT_EQ (box->getParentComponent(), &e);
    // The box sits under the top-row buttons at (172, 55), 344 wide, matching the geometry tests.
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (172, 55, 344, presetMenuContentHeight (content->getNumRows())));
    EXPECT_EQ (content->getWidth(), 344);
    // While the menu is open, each of the three top-row buttons carries menuHoverLock.
    for (auto* b : { &widgets (e).topBar.previousPresetButton, &widgets (e).topBar.presetDisplayButton, &widgets (e).topBar.nextPresetButton })
        EXPECT_TRUE ((bool) b->getProperties()["menuHoverLock"]);

    // Factory first, its default preset on top and marked.
    EXPECT_EQ (content->visibleRows[0].label, "FACTORY");
    EXPECT_EQ (content->visibleRows[1].id, "Factory/Default");
    EXPECT_TRUE (content->visibleRows[1].isCurrent);
    // The list's selection starts on the current preset's row.
    EXPECT_EQ (content->list.getSelectedRow(), 1);

    const auto kick = rowOf (*content, PresetMenuEntryKind::preset, "Factory/Kick Clip");
    ASSERT_GT (kick, 0);
    // Clicking a preset row loads that preset and closes the menu straight away.
    clickRow (f, *content, kick);

    EXPECT_EQ (f.activeKey(), "Factory/Kick Clip");
    EXPECT_EQ (parts (e).overlays.presetMenuBox(), nullptr);
    // The hover locks are released only after more pumping, hence the wait before checking them.
    trovanello::test::pumpMessages (30);
    for (auto* b : { &widgets (e).topBar.previousPresetButton, &widgets (e).topBar.presetDisplayButton, &widgets (e).topBar.nextPresetButton })
        EXPECT_FALSE ((bool) b->getProperties()["menuHoverLock"]);
    f.poll();
    EXPECT_EQ (widgets (e).topBar.presetDisplayButton.getButtonText(), " Kick Clip ");
}

TEST_F (PresetMenuThroughPeer, ThirtyPresetsScrollToTheRowBeforeTheCurrentOne)
{
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    auto& e = f.open();
    f.show();

    parts (e).presets.refreshPresetList();
    // Only factory presets exist so far; user presets then fill the list to exactly 30, whatever
    // the factory count is.
    const auto factoryCount = (int) presetState (e).presetList.size();
    ASSERT_LT (factoryCount, 30);
    for (int i = 1; i <= 30 - factoryCount; ++i)
        f.writeUserPreset ("Preset " + juce::String (i));
    parts (e).presets.refreshPresetList();
    ASSERT_EQ (presetState (e).presetList.size(), 30u);

    const auto currentKey = juce::String ("User/Preset 2");
    f.setActiveKey (currentKey);
    auto* content = openMenu (f);
    ASSERT_NE (content, nullptr);

    // The 34 rows are cut off at eleven: 8 + 11 * 28 = 316.
    EXPECT_EQ (content->getHeight(), 316);
    EXPECT_EQ (parts (e).overlays.presetMenuBox()->getHeight(), 316);
    const auto current = findCurrentPresetRow (content->visibleRows);
    // Past row 11 the current row cannot be seen unscrolled, so the check on viewY below proves
    // the menu scrolled.
    ASSERT_GT (current, 11);
    const auto viewY = content->list.getViewport()->getViewPositionY();
    // The row before the current one is shown on top.
    EXPECT_EQ (viewY, (current - 1) * PresetMenuGeometry::rowHeight);

    // "User/Preset 9" before "User/Preset 10".
    EXPECT_LT (rowOf (*content, PresetMenuEntryKind::preset, "User/Preset 9"), rowOf (*content, PresetMenuEntryKind::preset, "User/Preset 10"));

    // The 260 ms pump covers the opening fade before the hover check and the snapshot.
    trovanello::test::pumpMessages (260);   // faded in
    moveTo (f, *content, rowCentre (*content, current + 1));
    EXPECT_EQ (content->list.hoverRow, current + 1);
    widgettest::writeSnapshot (e.createComponentSnapshot (e.getLocalBounds()), "preset-menu-thirty-scrolled");

    // One wheel notch over a row scrolls as far as the viewport alone would.
    const auto wheelAt = inWindow (f, *content, rowCentre (*content, current));
    // A deltaY of -50/256 is one wheel notch downward.
    juce::MouseWheelDetails notch { 0.0f, -50.0f / 256.0f, false, false, false };
    // Both measurements start from the top of the list.
    content->list.getViewport()->setViewPosition (0, 0);
    peerOf (f).handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, wheelAt, juce::Time::currentTimeMillis(), notch);
    trovanello::test::pumpMessages (20);
    const auto throughPeer = content->list.getViewport()->getViewPositionY();

    content->list.getViewport()->setViewPosition (0, 0);
    auto& viewport = *content->list.getViewport();
    viewport.mouseWheelMove (widgettest::mouseEvent (viewport, { 20.0f, 20.0f }, {}), notch);
    const auto viewportAlone = viewport.getViewPositionY();

    EXPECT_GT (throughPeer, 0);
    // Equal positions mean that the list adds no scrolling of its own when the wheel event comes
    // through the peer.
    EXPECT_EQ (throughPeer, viewportAlone);
}

TEST_F (PresetMenuThroughPeer, FoldedGroupsShrinkTheBoxAndStayFoldedUntilANewWindow)
{
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    auto& e = f.open();
    f.show();
    f.setActiveKey ("Factory/Default");
    f.writeUserPreset ("Mine");
    parts (e).presets.refreshPresetList();

    auto* content = openMenu (f);
    ASSERT_NE (content, nullptr);
    trovanello::test::pumpMessages (260);   // faded in
    moveTo (f, *content, rowCentre (*content, 3));
    EXPECT_EQ (content->list.hoverRow, 3);
    widgettest::writeSnapshot (e.createComponentSnapshot (e.getLocalBounds()), "preset-menu-groups");

    // Clicking the FACTORY header folds that group.
    clickRow (f, *content, 0);   // FACTORY
    // Waits up to 200 ms for the box to shrink to six rows: 6 * 28 + 8 = 176.
    waitFor ([&] { return parts (e).overlays.presetMenuBox() != nullptr && parts (e).overlays.presetMenuBox()->getHeight() == 6 * 28 + 8; }, 200);
    auto* box = parts (e).overlays.presetMenuBox();
    ASSERT_NE (box, nullptr);
    // FACTORY, USER, Mine, separator, Save, Delete
    EXPECT_EQ (content->getNumRows(), 6);
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (172, 55, 344, 6 * 28 + 8));
    EXPECT_EQ (content->list.getViewport()->getViewPositionY(), 0);
    // The fold is kept in the editor's preset state, which is why it survives reopening the menu
    // in the same window.
    EXPECT_FALSE (presetState (e).expandedPresetGroups["Factory"]);
    widgettest::writeSnapshot (e.createComponentSnapshot (e.getLocalBounds()), "preset-menu-collapsed-group");

    // P while the menu is open closes it.
    press (f, letter ('p'));
    EXPECT_EQ (parts (e).overlays.presetMenuBox(), nullptr);
    // The 260 ms pump lets the 220 ms reopen guard pass, since a P any sooner would do nothing.
    trovanello::test::pumpMessages (260);
    content = openMenu (f);
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getNumRows(), 6);
    press (f, letter ('p'));

    // A newly opened editor starts with every group expanded again.
    f.close();
    auto& fresh = f.open();
    f.show();
    content = openMenu (f);
    ASSERT_NE (content, nullptr);
    EXPECT_GT (content->getNumRows(), 6);
    EXPECT_TRUE (presetState (fresh).expandedPresetGroups["Factory"]);
}

// The reopen guard on the wrapping millisecond counter: close with P, and P within 220 ms does
// nothing, also across the wrap; a guard that has passed is forgotten on the regular tick, so
// even weeks later it cannot read as pending again.
TEST_F (PresetMenuThroughPeer, TheReopenGuardHoldsAcrossTheCounterWrap)
{
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    auto& e = f.open();
    f.show();
    // The clock starts 100 ms before the 32-bit counter wraps.
    juce::uint32 now = 0xFFFFFFFFu - 100u;
    parts (e).clock.millisecondClock = [&now] { return now; };

    // Closing with P sets the guard to end at 2^32 - 101 + 220, which wraps to 119.
    ASSERT_NE (openMenu (f), nullptr);
    press (f, letter ('p'));
    EXPECT_EQ (parts (e).overlays.presetMenuBox(), nullptr);

    // Now is 0xFFFFFFFF, which is before 119 once the wrap is counted, so neither P nor
    // togglePresetMenu opens the menu.
    now += 100;
    press (f, letter ('p'));
    EXPECT_EQ (parts (e).overlays.presetMenuBox(), nullptr) << "within 220 ms, across the wrap";
    parts (e).presets.togglePresetMenu();
    EXPECT_EQ (parts (e).overlays.presetMenuBox(), nullptr);

    // 221 ms after the close, now is 120, past 119, so P opens the menu again.
    now += 121;
    ASSERT_NE (openMenu (f), nullptr);
    // Closing with togglePresetMenu sets a new guard, ending at 340.
    parts (e).presets.togglePresetMenu();
    EXPECT_EQ (parts (e).overlays.presetMenuBox(), nullptr);

    // At 420 that guard has passed, and the regular tick zeroes it.
    now += 300;
    f.tick();
    EXPECT_EQ (presetState (e).presetMenuReopenAfterMs, 0u);
    // A guard still standing would read as pending again more than 2^31 ms later; because it is
    // zero, it no longer blocks.
    now += (1u << 31) + 1u;
    parts (e).presets.togglePresetMenu();
    EXPECT_NE (parts (e).overlays.presetMenuBox(), nullptr) << "a guard 2^31 + 1 ms old";
    parts (e).overlays.closePresetMenu();
}

TEST_F (PresetMenuThroughPeer, AHostRestoreClosesTheMenuAndNamesTheRestoredPreset)
{
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    auto& e = f.open();
    f.show();
    f.writeUserPreset ("Other", { { "Drive", "3.0" } });
    parts (e).presets.loadPreset ("User/Other");
    f.harness.setParameter ("Drive", 4.0f);
    // The saved session holds "Other" with Drive changed, so after the restore the display is
    // marked modified.
    const auto session = trovanello::test::saveState (*f.harness);
    parts (e).presets.loadPreset ("Factory/Default");
    f.tick();

    ASSERT_NE (openMenu (f), nullptr);
    // The restore happens with the menu open, and the following tick is what closes the menu.
    trovanello::test::restoreState (*f.harness, session);
    f.tick();
    EXPECT_EQ (parts (e).overlays.presetMenuBox(), nullptr);
    f.poll();
    EXPECT_EQ (widgets (e).topBar.presetDisplayButton.getButtonText(), " Other * ");
}

// Host automation of "Bypass" moves the active slot's modified mark at every toggle, which the menu
// does not show: the menu stays open through twenty toggles made as a VST3 host makes them (from
// another thread, the window's own timers running), and its "Save Preset" still saves.
TEST_F (PresetMenuThroughPeer, StaysOpenWhileTheHostTogglesBypassAndStillSaves)
{
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    auto& e = f.open();
    f.show();
    parts (e).presets.loadPreset ("Factory/Default");
    f.tick();
    f.poll();
    auto& display = widgets (e).topBar.presetDisplayButton;
    ASSERT_EQ (display.getButtonText(), " Default ");

    auto* content = openMenu (f);
    ASSERT_NE (content, nullptr);
    // The SafePointer goes null if the box is deleted, which tells a close-and-reopen apart from
    // the same box staying open.
    const juce::Component::SafePointer<juce::CallOutBox> box (parts (e).overlays.presetMenuBox());

    for (int i = 0; i < 20; ++i)
    {
        // Even-numbered toggles switch Bypass on and odd ones switch it off, so the last toggle,
        // number 19, leaves it off.
        const bool on = i % 2 == 0;
        f.setFromThread ("Bypass", on ? 1.0f : 0.0f);

        // The mark shows (or goes) once the window's 100 ms timer has seen the state move.
        ASSERT_TRUE (waitFor ([&] { return display.getButtonText() == (on ? " Default * " : " Default "); },
                              trovanello::test::generousDeadlineMs)) << "toggle " << i;
        ASSERT_NE (box.getComponent(), nullptr) << "toggle " << i;
        // The editor still holds this same box, so it was neither closed nor replaced.
        ASSERT_EQ (parts (e).overlays.presetMenuBox(), box.getComponent()) << "toggle " << i;
    }

    // After the toggles the menu still works: its Save row opens the name dialog.
    clickRow (f, *content, rowOf (*content, PresetMenuEntryKind::savePreset));
    ASSERT_TRUE (waitFor ([&] { return nameDialog (e) != nullptr && nameDialog (e)->textEditor.hasKeyboardFocus (false); }));
    type (f, "Automated");
    press (f, returnKey());
    settle (e);

    EXPECT_TRUE (f.userFile ("Automated").existsAsFile());
    EXPECT_EQ (f.activeKey(), "User/Automated");
    // With the last toggle off, saving must not have switched Bypass on.
    EXPECT_FALSE (f.harness.plainValue ("Bypass") > 0.5f);
}

// What changes the menu's rows made elsewhere still closes it, on the window's own timer: a slot
// switch (even to a slot with the same key), a host restore (even of the same state), the active
// slot's key, and a preset saved or deleted by another instance, noticed on the next state change.
TEST_F (PresetMenuThroughPeer, ChangesOfWhatTheMenuShowsStillCloseIt)
{
    REQUIRE_DISPLAY();

    struct Case { const char* name; std::function<void (PresetEditorFixture&)> change; std::function<void (PresetEditorFixture&)> check; };
    // Each case has a change that makes the edit and a check that confirms it happened. The two
    // file cases also move Bypass from another thread, since a change in the folder is noticed
    // only on the next state change.
    const Case cases[] {
        { "a slot switch", [] (PresetEditorFixture& f) { f.harness->comparison().switchToSlotB(); },
          [] (PresetEditorFixture& f) { EXPECT_EQ (f.harness->comparison().activeSlot(), 1); } },
        { "a host restore of the same state",
          [] (PresetEditorFixture& f) { trovanello::test::restoreState (*f.harness, trovanello::test::saveState (*f.harness)); },
          [] (PresetEditorFixture&) {} },
        { "the active slot's key",
          [] (PresetEditorFixture& f) { f.harness->comparison().setSlotPresetPath (0, "User/Kept"); },
          [] (PresetEditorFixture& f) { EXPECT_EQ (f.activeKey(), "User/Kept"); } },
        { "a preset saved elsewhere",
          [] (PresetEditorFixture& f) { f.writeUserPreset ("From Elsewhere"); f.setFromThread ("Bypass", 1.0f); },
          [] (PresetEditorFixture& f) { EXPECT_TRUE (listedKeys (*f).contains ("User/From Elsewhere")); } },
        { "a preset deleted elsewhere",
          [] (PresetEditorFixture& f) { f.userFile ("Doomed").deleteFile(); f.setFromThread ("Bypass", 1.0f); },
          [] (PresetEditorFixture& f) { EXPECT_FALSE (listedKeys (*f).contains ("User/Doomed")); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh fixture for each case, so one case's closed menu or changed key cannot carry
        // into the next.
        PresetEditorFixture f;
        auto& e = f.open();
        f.show();
        f.writeUserPreset ("Kept");
        f.writeUserPreset ("Doomed");
        parts (e).presets.loadPreset ("Factory/Default");
        // Slot B gets slot A's state and key, so the slot switch changes nothing the rows show and
        // still has to close the menu.
        f.harness->comparison().copySlot (0, 1);
        parts (e).presets.refreshPresetList();
        f.tick();

        ASSERT_NE (openMenu (f), nullptr);
        c.change (f);
        // Closing happens on the window's timer, so the test waits for it instead of checking at
        // once.
        EXPECT_TRUE (waitFor ([&e] { return parts (e).overlays.presetMenuBox() == nullptr; }, trovanello::test::generousDeadlineMs));
        c.check (f);
    }
}

TEST_F (PresetMenuThroughPeer, ClosingWithTheMouseOverNextKeepsItLit)
{
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    auto& e = f.open();
    f.show();
    auto& top = widgets (e).topBar;
    // Makes the top bar see the pointer at the centre of the next button.
    parts (e).topBar.mousePosition = [&top] { return top.nextPresetButton.getScreenBounds().getCentre(); };

    ASSERT_NE (openMenu (f), nullptr);
    // While the menu is open, all three buttons are lit.
    for (auto* b : { &top.previousPresetButton, &top.presetDisplayButton, &top.nextPresetButton })
        EXPECT_FLOAT_EQ (b->getLevelTarget(), 1.0f);

    parts (e).overlays.closePresetMenu();
    // After closing, only the button under the pointer keeps its light.
    EXPECT_FLOAT_EQ (top.nextPresetButton.getLevelTarget(), 1.0f);
    EXPECT_FLOAT_EQ (top.previousPresetButton.getLevelTarget(), 0.0f);
    EXPECT_FLOAT_EQ (top.presetDisplayButton.getLevelTarget(), 0.0f);
}

TEST_F (PresetMenuThroughPeer, NoPresetsStillOffersTheDefaultAndTheActions)
{
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    auto& e = f.open();
    f.show();

    const auto emptyRoot = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("no-presets");
    emptyRoot.createDirectory();
    PresetManager empty (f.harness->valueTreeState, "TROVANELLO", emptyRoot);
    emptyRoot.deleteRecursively();   // it installs the shipped presets on construction
    // Recreated empty, so the manager finds no preset files.
    emptyRoot.createDirectory();
    // The editor is pointed at the empty manager, and presetListLoaded is cleared so that opening
    // the menu lists the presets again.
    presetState (e).presetManager = &empty;
    presetState (e).presetListLoaded = false;

    auto* content = openMenu (f);
    ASSERT_NE (content, nullptr);
    // Even with no files the menu offers the USER header, the Factory/Default row and the actions:
    // five rows, 148 high.
    ASSERT_EQ (content->getNumRows(), 5);
    EXPECT_EQ (content->visibleRows[0].label, "USER");
    EXPECT_EQ (content->visibleRows[1].id, "Factory/Default");
    EXPECT_EQ (content->visibleRows[1].label, "Default");
    EXPECT_EQ (parts (e).overlays.presetMenuBox()->getBounds(), juce::Rectangle<int> (172, 55, 344, 148));

    parts (e).overlays.closePresetMenu();
    // The editor's pointer goes back to the harness's manager before empty, a local, is destroyed
    // at the end of the test.
    presetState (e).presetManager = f.harness->presetManager.get();
    trovanello::test::pumpMessages (20);
    emptyRoot.deleteRecursively();
}

TEST_F (PresetMenuThroughPeer, TheInstallNoticeTakesRoomFromTheList)
{
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    auto& e = f.open();
    f.show();
    f.setActiveKey ("Factory/Default");

    // presetInstallHadProblems is shared state; exchange keeps its old value so that it can be put
    // back afterwards.
    const auto previous = presetInstallHadProblems.exchange (true);
    auto* content = openMenu (f);
    ASSERT_NE (content, nullptr);
    EXPECT_TRUE (content->warningLabel.isVisible());
    EXPECT_EQ (content->warningLabel.getText(), "Some factory presets couldn't be updated. If this continues, contact support.");
    EXPECT_EQ (content->getHeight(), 316) << "the box does not grow";
    EXPECT_EQ (content->warningLabel.getY(), 4);
    EXPECT_EQ (content->list.getY(), 4 + content->warningLabel.getHeight());
    // The list still ends 4 pixels above the bottom of the box, so it is the list that gives up
    // room to the notice.
    EXPECT_EQ (content->list.getBottom(), 316 - 4);
    trovanello::test::pumpMessages (260);
    widgettest::writeSnapshot (e.createComponentSnapshot (e.getLocalBounds()), "preset-menu-install-notice");
    presetInstallHadProblems.store (previous);
    parts (e).overlays.closePresetMenu();
}

TEST_F (PresetMenuThroughPeer, ShiftArrowsLoadWhatTheButtonsLoadAndFlashThem)
{
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    auto& e = f.open();
    f.show();
    parts (e).presets.loadPreset ("Factory/Default");
    parts (e).presets.refreshPresetList();

    struct Row { int keyCode; BarButton* button; int direction; };
    const Row rows[] {
        { juce::KeyPress::rightKey, &widgets (e).topBar.nextPresetButton, 1 },
        { juce::KeyPress::leftKey, &widgets (e).topBar.previousPresetButton, -1 },
        { juce::KeyPress::leftKey, &widgets (e).topBar.previousPresetButton, -1 },
    };

    for (const auto& row : rows)
    {
        // The expected key comes from stepPresetKey on the same list before the press, so the
        // shortcut must land where that function steps.
        const auto expected = *stepPresetKey (presetState (e).presetList, f.activeKey(), row.direction);
        press (f, juce::KeyPress (row.keyCode, juce::ModifierKeys::shiftModifier, 0));
        EXPECT_EQ (f.activeKey(), expected);
        EXPECT_TRUE (widgets (e).clickFlashOverlay.isVisible());
        // The flash covers the button that the shortcut corresponds to.
        EXPECT_EQ (widgets (e).clickFlashOverlay.getBounds(), row.button->getBounds());
    }

    // The buttons themselves step the same way.
    const auto expected = *stepPresetKey (presetState (e).presetList, f.activeKey(), 1);
    click (f, widgets (e).topBar.nextPresetButton, widgets (e).topBar.nextPresetButton.getLocalBounds().getCentre());
    EXPECT_EQ (f.activeKey(), expected);
}

TEST_F (PresetMenuThroughPeer, SaveThenOverwriteWithCancelAndTheReturnKey)
{
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    auto& e = f.open();
    f.show();
    parts (e).presets.loadPreset ("Factory/Default");
    f.tick();

    auto* content = openMenu (f);
    ASSERT_NE (content, nullptr);
    clickRow (f, *content, rowOf (*content, PresetMenuEntryKind::savePreset));
    ASSERT_TRUE (waitFor ([&] { return nameDialog (e) != nullptr && nameDialog (e)->textEditor.hasKeyboardFocus (false); }));
    widgettest::writeSnapshot (e.createComponentSnapshot (e.getLocalBounds()), "preset-save-dialog");

    type (f, "Drum Bus");
    EXPECT_EQ (nameDialog (e)->textEditor.getText(), "Drum Bus");
    // Waits out the dialog's opening fade before pressing Return.
    trovanello::test::pumpMessages (260);
    press (f, returnKey());
    settle (e);

    const auto file = f.userFile ("Drum Bus");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (f.activeKey(), "User/Drum Bus");
    f.poll();
    EXPECT_EQ (widgets (e).topBar.presetDisplayButton.getButtonText(), " Drum Bus ");
    // The saved bytes are kept to tell later whether an overwrite happened.
    const auto firstBytes = presetfiles::bytesOf (file);

    // Moving Drive marks the preset modified and makes an overwrite write different bytes.
    f.harness.setParameter ("Drive", 11.0f);
    f.poll();
    EXPECT_EQ (widgets (e).topBar.presetDisplayButton.getButtonText(), " Drum Bus * ");

    // Reopens Save. The name dialog comes prefilled with the active preset's name, and since that
    // file exists, Return asks the overwrite question. Return is sent with no pumping, so the
    // question has only just appeared when the caller checks.
    const auto openOverwrite = [&]
    {
        f.tick();
        press (f, letter ('p'), 30);
        auto* menu = openMenuContent (e);
        ASSERT_NE (menu, nullptr);
        clickRow (f, *menu, rowOf (*menu, PresetMenuEntryKind::savePreset));
        ASSERT_TRUE (waitFor ([&] { return nameDialog (e) != nullptr; }));
        EXPECT_EQ (nameDialog (e)->textEditor.getText(), "Drum Bus");
        trovanello::test::pumpMessages (260);
        press (f, returnKey(), 0);
    };

    // CANCEL keeps the bytes.
    openOverwrite();
    ASSERT_TRUE (topDialog (e).has_value());
    EXPECT_EQ (topDialog (e)->title, "Overwrite Preset");
    trovanello::test::pumpMessages (300);
    widgettest::writeSnapshot (e.createComponentSnapshot (e.getLocalBounds()), "preset-overwrite-dialog");
    auto* question = dynamic_cast<KovDialog::ConfirmContent*> (topDialogHost (e)->getDialogContent());
    click (f, question->cancelButton, question->cancelButton.getLocalBounds().getCentre());
    settle (e);
    EXPECT_EQ (presetfiles::bytesOf (file), firstBytes);
    EXPECT_FALSE (topDialog (e).has_value());

    // A Return still held from the name dialog does not answer; one after the question was
    // readable overwrites. The dialogs fade on a stepped clock here, so a slow machine cannot
    // stretch the 100 ms past the fade.
    dialogtest::SteppedFadeClock clock;
    f.tick();
    press (f, letter ('p'), 30);
    auto* menu = openMenuContent (e);
    ASSERT_NE (menu, nullptr);
    clickRow (f, *menu, rowOf (*menu, PresetMenuEntryKind::savePreset));
    ASSERT_TRUE (waitFor ([&] { return nameDialog (e) != nullptr; }));
    dialogtest::advance (clock, e, 260);
    // A Return the moment the question opens is not taken as an answer.
    press (f, returnKey(), 0);
    ASSERT_TRUE (topDialog (e).has_value());
    EXPECT_EQ (topDialog (e)->title, "Overwrite Preset");

    dialogtest::advance (clock, e, 100);
    // A Return 100 ms later is still ignored, and the file is unchanged.
    press (f, returnKey(), 0);
    ASSERT_TRUE (topDialog (e).has_value());
    EXPECT_EQ (topDialog (e)->title, "Overwrite Preset");
    EXPECT_EQ (presetfiles::bytesOf (file), firstBytes);

    dialogtest::advance (clock, e, 200);
    // A Return 300 ms after the question opened overwrites the file.
    press (f, returnKey(), 0);
    for (int i = 0; i < 3; ++i)
        dialogtest::advance (clock, e, 300);   // the closing fades end
    settle (e);
    // The new bytes differ because Drive is now 11.
    EXPECT_NE (presetfiles::bytesOf (file), firstBytes);
    EXPECT_EQ (f.activeKey(), "User/Drum Bus");
    f.poll();
    // After the overwrite the display drops the modified mark.
    EXPECT_EQ (widgets (e).topBar.presetDisplayButton.getButtonText(), " Drum Bus ");
}

TEST_F (PresetMenuThroughPeer, DeleteAsksAndRemovesOnlyWhenConfirmed)
{
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    auto& e = f.open();
    f.show();
    const auto file = f.writeUserPreset ("Drum Bus", { { "Drive", "7.0" } });
    parts (e).presets.loadPreset ("User/Drum Bus");
    parts (e).presets.refreshPresetList();

    // A factory preset's delete row is dark and only closes the menu.
    parts (e).presets.loadPreset ("Factory/Default");
    f.tick();
    auto* content = openMenu (f);
    ASSERT_NE (content, nullptr);
    // canDeleteCurrent is false for a factory preset, so its delete row is drawn dark.
    EXPECT_FALSE (content->canDeleteCurrent);
    clickRow (f, *content, rowOf (*content, PresetMenuEntryKind::deleteCurrentPreset));
    // The menu closes through the message loop, so the test pumps until it is gone.
    trovanello::test::pumpMessagesUntil ([&e] { return parts (e).overlays.presetMenuBox() == nullptr; });
    EXPECT_EQ (parts (e).overlays.presetMenuBox(), nullptr);
    EXPECT_FALSE (topDialog (e).has_value());

    parts (e).presets.loadPreset ("User/Drum Bus");
    f.tick();
    // Lets the reopen guard pass after the menu closed.
    trovanello::test::pumpMessages (260);
    content = openMenu (f);
    ASSERT_NE (content, nullptr);
    EXPECT_TRUE (content->canDeleteCurrent);
    clickRow (f, *content, rowOf (*content, PresetMenuEntryKind::deleteCurrentPreset));
    ASSERT_TRUE (waitFor ([&] { return topDialog (e).has_value(); }));
    EXPECT_EQ (topDialog (e)->title, "Delete Preset");
    trovanello::test::pumpMessages (300);
    widgettest::writeSnapshot (e.createComponentSnapshot (e.getLocalBounds()), "preset-delete-dialog");

    // Behind the question, Shift+Right steps nothing.
    press (f, juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (f.activeKey(), "User/Drum Bus");
    EXPECT_TRUE (file.existsAsFile());

    auto* question = dynamic_cast<KovDialog::ConfirmContent*> (topDialogHost (e)->getDialogContent());
    ASSERT_NE (question, nullptr);
    // Confirms through the peer, like a real click.
    click (f, question->confirmButton, question->confirmButton.getLocalBounds().getCentre());
    settle (e);

    EXPECT_FALSE (file.exists());
    EXPECT_FALSE (listedKeys (e).contains ("User/Drum Bus"));
    // After deletion the active key falls back to Factory/Default.
    EXPECT_EQ (f.activeKey(), "Factory/Default");
    EXPECT_FALSE (topDialog (e).has_value());
}

// Pictures of the remaining dialogs for a reviewer.
TEST_F (PresetMenuThroughPeer, SnapshotsOfTheMessageDialogs)
{
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    auto& e = f.open();
    f.show();

    struct Row { const char* name; std::function<void()> open; };
    // An empty name with result 1 shows the invalid-name dialog, and reportFactoryPresetProtected
    // shows the refusal.
    const Row rows[] {
        { "preset-invalid-name-dialog", [&] { parts (e).presets.flows().handlePresetNameResult (1, ""); } },
        { "preset-factory-refusal-dialog", [&] { parts (e).presets.flows().reportFactoryPresetProtected(); } },
        { "preset-delete-failed-dialog", [&]
          {
              f.writeUserPreset ("Kept");
              f.setActiveKey ("User/Kept");
              // removePresetFile is replaced with one that always reports failure, so the delete
              // flow shows its failure dialog.
              parts (e).presets.flows().removePresetFile = [] (const juce::File&) { return false; };
              parts (e).presets.flows().deleteCurrentPreset (1, "User/Kept");
          } },
    };

    for (const auto& row : rows)
    {
        row.open();
        trovanello::test::pumpMessagesUntil ([&e]
        {
            auto* host = topDialogHost (e);
            return host != nullptr && ! host->isFading();   // shown, its opening fade over
        });
        ASSERT_TRUE (topDialog (e).has_value()) << row.name;
        widgettest::writeSnapshot (e.createComponentSnapshot (e.getLocalBounds()), row.name);
        // Dismisses each dialog so that the next row's dialog is the one on top.
        dismissAllDialogs (e);
    }
}

//==============================================================================
// Windows closed with a preset menu or a preset dialog open.

TEST (EditorTeardown, PresetMenuOpenLeavesNoBoxAfterOneLoopTurn)
{
    widgettest::ScopedDisplayLock displayLock;
    REQUIRE_DISPLAY();
    PresetEditorFixture f;
    auto& e = f.open();
    f.show();
    parts (e).presets.showPresetMenu();
    // The SafePointer goes null once the box is deleted.
    juce::Component::SafePointer<juce::CallOutBox> box (parts (e).overlays.presetMenuBox());
    ASSERT_NE (box, nullptr);
    trovanello::test::pumpMessages (20);

    f.close();
    // After close, one short turn of the loop must be enough to remove the box.
    trovanello::test::pumpMessages (10);
    EXPECT_EQ (box, nullptr);
}

TEST (EditorTeardown, PresetDialogsOpenWriteNothing)
{
    widgettest::ScopedDisplayLock displayLock;
    REQUIRE_DISPLAY();

    struct Row { const char* what; std::function<void (PresetEditorFixture&)> open; };
    // Each row opens one dialog in a fresh window and then closes the window without answering it.
    const Row rows[] {
        { "name dialog", [] (PresetEditorFixture& f) { parts (*f).presets.flows().requestSavePreset(); } },
        { "overwrite question", [] (PresetEditorFixture& f) { parts (*f).presets.flows().handlePresetNameResult (1, "Drum Bus"); } },
        { "delete question", [] (PresetEditorFixture& f) { f.setActiveKey ("User/Drum Bus"); parts (*f).presets.flows().requestDeletePreset(); } },
    };

    for (const auto& row : rows)
    {
        PresetEditorFixture f;
        f.open();
        f.show();
        f.writeUserPreset ("Drum Bus", { { "Drive", "7.0" } });
        // Drive differs from the preset's value, so any save or overwrite would write new bytes.
        f.harness.setParameter ("Drive", 2.0f);
        const auto user = presetfiles::snapshotTree (f.presets().getUserFolder());

        row.open (f);
        trovanello::test::pumpMessagesUntil ([&f] { return topDialog (*f).has_value(); });
        ASSERT_TRUE (topDialog (*f).has_value()) << row.what;

        f.close();
        // The 400 ms pump covers the closing fades and any pending async callback that could still
        // write a file.
        trovanello::test::pumpMessages (400);
        EXPECT_EQ (presetfiles::snapshotTree (f.presets().getUserFolder()), user) << row.what;
        // No temporary files may be left anywhere under the presets root either.
        EXPECT_TRUE (presetfiles::temporaryFilesBelow (f.presets().getPresetsRoot()).isEmpty()) << row.what;
    }
}
