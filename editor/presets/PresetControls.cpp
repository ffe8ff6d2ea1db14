/*
 * Carries the window's side of preset handling: copies of both A/B slots' preset keys, a preset
 * list cached against a folder stamp, and a reopen guard for the preset menu. showPresetMenu
 * builds rows from that list, wraps each row action in window.whileOpen and launches a fading
 * call-out box that the overlay host holds. The menu rows, stepping and the preset flows all end
 * in tryLoadPreset, which asks the comparison state to load into the active slot and records the
 * slot and key it reports. displayText lists lazily and drops a slot key whose file has vanished.
 */
#include "editor/presets/PresetControls.h"

#include "editor/presets/MenuCallOutBox.h"
#include "editor/MillisecondDeadline.h"
#include "editor/presets/PresetBrowser.h"
#include "editor/presets/PresetDialogTexts.h"
#include "editor/presets/PresetFileRules.h"
#include "editor/presets/PresetMenuGeometry.h"
#include "state/ComparisonState.h"
#include "state/PresetManager.h"
#include "ui/LookAndFeels.h"

namespace
{
    // Length of the menu box's alpha fade from 0 to 1, handed to the desktop animator in
    // showPresetMenu.
    constexpr int menuFadeInMs = 250;

    // Raises an atomic flag for one scope and restores its earlier value rather than false, so an
    // inner holder never lowers a flag an outer holder raised.
    struct ScopedLoadFlag
    {
        explicit ScopedLoadFlag (std::atomic<bool>& f) : flag (f), previous (f.exchange (true)) {}
        ~ScopedLoadFlag() { flag.store (previous); }

        std::atomic<bool>& flag;
        bool previous;
    };
}

PresetControls::PresetControls (WindowOperations& w, ComparisonState& c, PresetManager* manager, OverlayHost& o,
                                StateRefresh& r, const WindowClock& k)
    : presetManager (manager),
      window (w), comparison (c), overlays (o), refresh (r), clock (k),
      presetFlows (w, o, c, *this)
{
}

void PresetControls::loadSlotKeysAndList()
{
    // Cleared first so the list is made again. Without a manager it stays unloaded; a later
    // ensurePresetList then sets an empty list as loaded.
    presetListLoaded = false;
    reloadSlotKeys();
    if (presetManager != nullptr)
        refreshPresetList();
}

void PresetControls::reloadSlotKeys()
{
    reloadSlotKey (0);
    reloadSlotKey (1);
}

void PresetControls::reloadSlotKey (int slot)
{
    // Clamps any slot number to an array index: -1 reads slot 0, 5 reads slot 1.
    const int s = slot <= 0 ? 0 : 1;
    slotPresetKeys[(size_t) s] = comparison.getSlotPresetPath (s);
}

int PresetControls::activeSlotIndex() const
{
    return comparison.activeSlot() == 0 ? 0 : 1;
}

juce::String PresetControls::activeSlotKey() const
{
    return slotPresetKeys[(size_t) activeSlotIndex()];
}

//==============================================================================
void PresetControls::refreshPresetList()
{
    // Emptied before the manager check, so without a manager the result is an empty list that
    // still counts as loaded.
    presetList.clear();
    presetListStamp = {};

    if (presetManager != nullptr)
    {
        // Stamped first: a change made while listing reads as a change the next time.
        presetListStamp = PresetFolderStamp::read (presetManager->getPresetsRoot());
        presetList = makePresetList (presetManager->listPresetKeys());
    }

    presetListLoaded = true;
}

void PresetControls::ensurePresetList()
{
    if (! presetListLoaded)
        refreshPresetList();
}

bool PresetControls::refreshPresetListIfFolderChanged()
{
    // Skips the disk when a listing exists and either no manager can list or the stamp still
    // matches the folder. Example: loaded list, current stamp, so it returns false with no
    // listing.
    if (presetListLoaded && (presetManager == nullptr || presetListStamp.isCurrent()))
        return false;

    // Compared after the reload, so a folder change that leaves the same entries reports false.
    const auto previous = presetList;
    refreshPresetList();
    return presetList != previous;
}

PresetMenuGroups PresetControls::buildPresetMenuEntries() const
{
    return buildPresetMenuGroups (presetList);
}

bool PresetControls::isPresetMenuReopenBlocked()
{
    // The guard is a millisecond deadline on the window clock; 0 means no guard.
    return checkDeadlinePending (clock.now(), presetMenuReopenAfterMs);
}

void PresetControls::setPresetMenuReopenGuard()
{
    presetMenuReopenAfterMs = deadlineAfter (clock.now(), PresetMenuGeometry::reopenGuardMs);
}

void PresetControls::clearPassedReopenGuard()
{
    clearPassedDeadline (clock.now(), presetMenuReopenAfterMs);
}

void PresetControls::togglePresetMenu()
{
    if (window.isClosing())
        return;

    // A toggle while the menu is open closes it and arms the guard, so an immediate reopen is
    // refused until the guard passes.
    if (overlays.hasPresetMenu())
    {
        overlays.closePresetMenu();
        setPresetMenuReopenGuard();
        return;
    }

    if (! isPresetMenuReopenBlocked())
        showPresetMenu();
}

void PresetControls::showPresetMenu()
{
    if (window.isClosing())
        return;

    // The state menu is closed and the folder checked before the manager and anchor checks, so
    // both happen even when no menu opens.
    overlays.closeStateMenu();
    refreshPresetListIfFolderChanged();

    if (presetManager == nullptr || menuAnchor == nullptr)
        return;

    // The command path toggles as well: an open menu closes and arms the guard.
    if (overlays.hasPresetMenu())
    {
        overlays.closePresetMenu();
        setPresetMenuReopenGuard();
        return;
    }

    if (isPresetMenuReopenBlocked())
        return;

    // The box is modal and takes the keyboard focus, which only a window on screen can have.
    auto& parent = window.component();
    if (! parent.isShowing())
        return;

    const auto activeKey = activeSlotKey();
    auto rows = buildPresetMenuRows (buildPresetMenuEntries(), activeKey);
    const auto canDelete = canDeleteCurrentPreset (activeKey);
    // Height comes from the rows left visible under the saved group expansion, so folded groups
    // add no height.
    const auto contentHeight = presetMenuContentHeight ((int) visiblePresetMenuRows (rows, expandedPresetGroups).size());

    // Every row acts only while the window exists and is not closing.
    auto content = std::make_unique<PresetCalloutContent> (
        std::move (rows),
        window.whileOpen ([this] (const juce::String& key) { loadPreset (key); }),
        window.whileOpen ([this] { presetFlows.requestSavePreset(); }),
        window.whileOpen ([this] { presetFlows.requestDeletePreset(); }),
        canDelete,
        &expandedPresetGroups,
        &parent,
        window.whileOpen ([this] { overlays.closePresetMenu(); }));

    menuAnchor->lockNavigationHighlights();

    const auto area = menuAnchor->presetMenuArea();
    content->setSize (area.getWidth(), contentHeight);

    auto& box = MenuCallOutBox::launch (std::move (content), area, parent);

    auto& transparent = KovDialog::getTransparentCalloutLaf();
    if (&box.getLookAndFeel() != &transparent)
        box.setLookAndFeel (&transparent);

    box.setArrowSize (0.0f);
    const auto bounds = presetMenuBoxBounds (area, contentHeight);

    // Without the arrow's border the content moves to the box's corner, and the box re-centres
    // itself on its target when it does: placed twice, it stays.
    box.setBounds (bounds);
    box.setBounds (bounds);

    // Pins the top-left once more after a message-loop turn; if the box is deleted first, the
    // SafePointer reads null and the placement is skipped.
    juce::Component::SafePointer<juce::CallOutBox> safeBox (&box);
    juce::Timer::callAfterDelay (1, [safeBox, topLeft = bounds.getPosition()]
    {
        if (auto* b = safeBox.getComponent())
            b->setTopLeftPosition (topLeft);
    });

    overlays.watchMenu (box);
    // Starts fully transparent and animates to alpha 1 at the same bounds over menuFadeInMs.
    box.setAlpha (0.0f);
    juce::Desktop::getInstance().getAnimator().animateComponent (&box, bounds, 1.0f, menuFadeInMs, false, 1.0, 1.0);

    // Held by the overlay host, so hasPresetMenu and closePresetMenu reach this box.
    overlays.holdPresetMenu (box);
    window.updateLayoutAndVisibility();
}

//==============================================================================
void PresetControls::loadPreset (const juce::String& requestedKey)
{
    tryLoadPreset (requestedKey);
}

PresetControls::LoadOutcome PresetControls::tryLoadPreset (const juce::String& requestedKey)
{
    // These cases report notTried rather than failed, so stepPreset never marks the key as failed
    // for them.
    if (window.isClosing() || presetManager == nullptr || presetLoadInProgress.load())
        return LoadOutcome::notTried;

    // Held for the rest of the load, so a load started again during this one is turned away.
    const ScopedLoadFlag loading (presetLoadInProgress);

    ensurePresetList();

    if (overlays.hasPresetMenu())
        overlays.closePresetMenu();

    // The comparison state runs the load under its own lock; the window shows what it did.
    const auto loaded = comparison.loadPresetIntoActiveSlot (requestedKey);

    // A failed load leaves the slot key as it was and shows the dialog.
    if (! loaded.loaded)
    {
        showPresetNotLoaded();
        return LoadOutcome::failed;
    }

    // A load that worked empties the skip list, so later steps try every entry again.
    keysFailedByStep.clearQuick();
    // Slot and key are taken from the load's result rather than from requestedKey.
    slotPresetKeys[(size_t) loaded.slot] = loaded.key;

    refresh.showLoadedPreset();
    return LoadOutcome::loaded;
}

void PresetControls::showPresetNotLoaded()
{
    const auto text = presetNotLoadedDialog();
    kovRIX::ui::showConfirmDialog (window.component(), text.title, text.message, text.confirmText, text.cancelText, [] (int) {});
}

void PresetControls::stepPreset (int direction)
{
    if (window.isClosing())
        return;

    ensurePresetList();

    // A failed step adds its key once, and stepPresetKey is handed keysFailedByStep so later steps
    // can pass over it; a notTried outcome adds nothing.
    if (const auto key = stepPresetKey (presetList, activeSlotKey(), direction, keysFailedByStep))
        if (tryLoadPreset (*key) == LoadOutcome::failed)
            keysFailedByStep.addIfNotAlreadyThere (*key);
}

juce::String PresetControls::displayText()
{
    // Lists lazily, but only with a manager.
    if (! presetListLoaded && presetManager != nullptr)
        refreshPresetList();

    const auto slot = activeSlotIndex();
    auto key = slotPresetKeys[(size_t) slot];

    // Deleted outside the plug-in: the slot forgets it.
    if (isPresetFileGone (presetManager, key))
    {
        // Both the window's copy and the comparison state's path are cleared, so reloadSlotKey
        // cannot bring the stale key back.
        slotPresetKeys[(size_t) slot].clear();
        comparison.setSlotPresetPath (slot, {});
        key.clear();
    }

    // The edited mark comes from the same slot whose key is shown.
    return presetDisplayText (key, comparison.isSlotDirty (slot));
}
