/*
 * Handles the window's side of presets for the active A/B slot: a cached listing of the preset
 * folder, the name shown on the top bar, stepping, the menu callout, and the load that saving and
 * deleting end in. The listing is redone only when it was never made or when the folder stamp
 * shows a change. Opening and closing the menu share a short reopen guard, kept as a deadline on
 * the window's clock. A load goes through the processor's comparison state and then updates the
 * slot's key, the mid/side label, the safe limiter mode, a flash on the display and the host. Menu
 * callbacks reach the editor through a safe pointer and do nothing once it is destroying.
 */
#include "editor/PresetControls.h"

#include "editor/MenuCallOutBox.h"
#include "editor/MillisecondDeadline.h"
#include "editor/PluginEditor.h"
#include "editor/PresetBrowser.h"
#include "editor/PresetDialogTexts.h"
#include "editor/PresetFileRules.h"
#include "editor/PresetMenuGeometry.h"
#include "editor/ValueTexts.h"
#include "state/PresetManager.h"
#include "ui/LookAndFeels.h"

namespace
{
    // Alpha fade-in time of the preset menu box.
    constexpr int menuFadeInMs = 250;

    // Sets a flag for the length of a scope and restores its earlier value on every way out,
    // including early returns and exceptions.
    struct ScopedLoadFlag
    {
        explicit ScopedLoadFlag (std::atomic<bool>& f) : flag (f), previous (f.exchange (true)) {}
        ~ScopedLoadFlag() { flag.store (previous); }

        std::atomic<bool>& flag;
        bool previous;
    };
}

PresetControls::PresetControls (TrovanelloAudioProcessorEditor& e) : flows (e), editor (e)
{
}

int PresetControls::activeSlotIndex() const
{
    // Any slot other than 0 counts as slot 1.
    return editor.processor.comparison().activeSlot() == 0 ? 0 : 1;
}

juce::String PresetControls::activeSlotKey() const
{
    return slotPresetKeys[(size_t) activeSlotIndex()];
}

//==============================================================================
void PresetControls::refreshPresetList()
{
    // Cleared first: with no preset manager the list stays empty yet still counts as loaded.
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

void PresetControls::refreshPresetListIfFolderChanged()
{
    // Lists again when the folder was never listed, or when a manager exists and its folder stamp
    // is no longer current; with no manager, only the first call lists.
    if (! presetListLoaded || (presetManager != nullptr && ! presetListStamp.isCurrent()))
        refreshPresetList();
}

PresetMenuGroups PresetControls::buildPresetMenuEntries() const
{
    return buildPresetMenuGroups (presetList);
}

bool PresetControls::isPresetMenuReopenBlocked()
{
    // True while the deadline set at the last close has not yet passed on the window's clock.
    return checkDeadlinePending (editor.refresh.now(), presetMenuReopenAfterMs);
}

void PresetControls::setPresetMenuReopenGuard()
{
    presetMenuReopenAfterMs = deadlineAfter (editor.refresh.now(), PresetMenuGeometry::reopenGuardMs);
}

void PresetControls::clearPassedReopenGuard()
{
    clearPassedDeadline (editor.refresh.now(), presetMenuReopenAfterMs);
}

void PresetControls::togglePresetMenu()
{
    if (editor.destroying.load())
        return;

    // With the menu open, a click on the display closes it and sets the reopen guard, so a reopen
    // is refused until the guard passes.
    if (editor.overlays.presetMenuCallout != nullptr)
    {
        editor.overlays.closePresetMenu();
        setPresetMenuReopenGuard();
        return;
    }

    if (! isPresetMenuReopenBlocked())
        showPresetMenu();
}

void PresetControls::showPresetMenu()
{
    if (editor.destroying.load())
        return;

    auto& overlays = editor.overlays;
    // Only one menu is open at a time: the state menu closes first.
    overlays.closeStateMenu();
    // Runs before the manager test, so a missing manager still marks the list as loaded.
    refreshPresetListIfFolderChanged();

    if (presetManager == nullptr)
        return;

    if (overlays.presetMenuCallout != nullptr)
    {
        overlays.closePresetMenu();
        setPresetMenuReopenGuard();
        return;
    }

    if (isPresetMenuReopenBlocked())
        return;

    // The box is modal and takes the keyboard focus, which only a window on screen can have.
    if (! editor.isShowing())
        return;

    const auto activeKey = activeSlotKey();
    auto rows = buildPresetMenuRows (buildPresetMenuEntries(), activeKey);
    const auto canDelete = canDeleteCurrentPreset (activeKey);
    // The height depends only on the rows that are visible with the groups currently expanded.
    const auto contentHeight = presetMenuContentHeight ((int) visiblePresetMenuRows (rows, expandedPresetGroups).size());

    juce::Component::SafePointer<TrovanelloAudioProcessorEditor> safeEditor (&editor);
    // Every menu callback resolves the editor through this, so a click that lands after the window
    // has closed, or while it is closing, does nothing.
    const auto alive = [safeEditor]() -> TrovanelloAudioProcessorEditor*
    {
        auto* e = safeEditor.getComponent();
        return e != nullptr && ! e->destroying.load() ? e : nullptr;
    };

    // The content keeps a pointer to expandedPresetGroups, so groups opened in the menu stay open
    // the next time the menu is built.
    auto content = std::make_unique<PresetCalloutContent> (
        std::move (rows),
        [alive] (const juce::String& key) { if (auto* e = alive()) e->presets.loadPreset (key); },
        [alive] { if (auto* e = alive()) e->presets.flows.requestSavePreset(); },
        [alive] { if (auto* e = alive()) e->presets.flows.requestDeletePreset(); },
        canDelete,
        &expandedPresetGroups,
        &editor,
        [alive] { if (auto* e = alive()) e->overlays.closePresetMenu(); });

    auto& top = editor.topBar;
    // Marks the three preset buttons with menuHoverLock and then brings each one's level up to
    // full.
    for (auto* button : { &top.previousPresetButton, &top.presetDisplayButton, &top.nextPresetButton })
        button->getProperties().set ("menuHoverLock", true);
    for (auto* button : { &top.previousPresetButton, &top.presetDisplayButton, &top.nextPresetButton })
        button->animateLevelTo (1.0f);

    // The menu takes the width of the area spanned by the three buttons.
    const auto area = presetMenuAnchorArea (top.previousPresetButton.getBounds(), top.presetDisplayButton.getBounds(),
                                            top.nextPresetButton.getBounds());
    content->setSize (area.getWidth(), contentHeight);

    auto& box = MenuCallOutBox::launch (std::move (content), area, editor);

    auto& transparent = KovDialog::getTransparentCalloutLaf();
    // Set only when it differs, which avoids a needless look-and-feel change.
    if (&box.getLookAndFeel() != &transparent)
        box.setLookAndFeel (&transparent);

    box.setArrowSize (0.0f);
    const auto bounds = presetMenuBoxBounds (area, contentHeight);

    // Without the arrow's border the content moves to the box's corner, and the box re-centres
    // itself on its target when it does: placed twice, it stays.
    box.setBounds (bounds);
    box.setBounds (bounds);

    juce::Component::SafePointer<juce::CallOutBox> safeBox (&box);
    // Places the box once more after a one-millisecond delay, through a safe pointer in case the
    // box is gone by then.
    juce::Timer::callAfterDelay (1, [safeBox, topLeft = bounds.getPosition()]
    {
        if (auto* b = safeBox.getComponent())
            b->setTopLeftPosition (topLeft);
    });

    // The refresh object listens to the box's component changes.
    box.addComponentListener (&editor.refresh);
    // Starts transparent and fades to full alpha over 250 ms; the target bounds stay the same, so
    // only the alpha moves.
    box.setAlpha (0.0f);
    juce::Desktop::getInstance().getAnimator().animateComponent (&box, bounds, 1.0f, menuFadeInMs, false, 1.0, 1.0);

    // Recorded before the restack, so updateLayoutAndVisibility raises the box above the rest.
    overlays.presetMenuCallout = &box;
    editor.updateLayoutAndVisibility();
}

//==============================================================================
void PresetControls::loadPreset (const juce::String& requestedKey)
{
    tryLoadPreset (requestedKey);
}

PresetControls::LoadOutcome PresetControls::tryLoadPreset (const juce::String& requestedKey)
{
    // A load started inside another load is refused, as is any load without a manager or during
    // teardown. notTried puts no key on the failed-step list.
    if (editor.destroying.load() || presetManager == nullptr || presetLoadInProgress.load())
        return LoadOutcome::notTried;

    // Held for the rest of the call; the flag's previous value comes back on each return.
    const ScopedLoadFlag loading (presetLoadInProgress);

    if (! presetListLoaded)
        refreshPresetList();

    if (editor.overlays.presetMenuCallout != nullptr)
        editor.overlays.closePresetMenu();

    // The comparison state runs the load under its own lock; the window shows what it did.
    auto& processor = editor.processor;
    // The result carries the slot and key that the load went into, and those are what the window
    // records.
    const auto loaded = processor.comparison().loadPresetIntoActiveSlot (requestedKey);

    if (! loaded.loaded)
    {
        showPresetNotLoaded();
        return LoadOutcome::failed;
    }

    // Any successful load clears the keys that steps skip.
    keysFailedByStep.clearQuick();
    slotPresetKeys[(size_t) loaded.slot] = loaded.key;

    markPresetDisplayDirty();
    editor.refresh.updateChannelLayoutControls();

    auto& midSide = editor.advanced.midSideButton;
    const auto midSideText = ValueTexts::midSideText (editor.refresh.isStereoLayout(),
                                                      editor.plainValue ("MSPostClip").value_or (0.0f) > 0.5f);
    // The text changes and repaints only when the label differs, for example after a load that
    // changes the channel layout or the MSPostClip value.
    if (midSide.getButtonText() != midSideText)
    {
        midSide.setText (midSideText);
        midSide.repaint();
    }

    editor.advanced.showSafeLimiterMode();

    auto& top = editor.topBar;
    auto& flash = top.loadFlashOverlay;
    // The flash is sized to the name display and brought to the front before it pulses.
    flash.setCornerRadius (0.0f);
    flash.setBounds (top.presetDisplayButton.getBounds());
    flash.toFront (false);
    flash.pulse (50, 300, 0.4f, 1);

    editor.updateLayoutAndVisibility();

    // Tells the host that the latency, the parameter info and the program may all have changed.
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails()
                                     .withLatencyChanged (true)
                                     .withParameterInfoChanged (true)
                                     .withProgramChanged (true));
    return LoadOutcome::loaded;
}

void PresetControls::showPresetNotLoaded()
{
    const auto text = presetNotLoadedDialog();
    kovRIX::ui::showConfirmDialog (editor, text.title, text.message, text.confirmText, text.cancelText, [] (int) {});
}

void PresetControls::stepPreset (int direction)
{
    if (editor.destroying.load())
        return;

    if (! presetListLoaded)
        refreshPresetList();

    // stepPresetKey passes over keys in keysFailedByStep. With A, B, C listed and A active, a
    // forward step whose load of B fails records B, and the next forward step goes to C. A refused
    // attempt (notTried) records nothing.
    if (const auto key = stepPresetKey (presetList, activeSlotKey(), direction, keysFailedByStep))
        if (tryLoadPreset (*key) == LoadOutcome::failed)
            keysFailedByStep.addIfNotAlreadyThere (*key);
}

void PresetControls::markPresetDisplayDirty()
{
    editor.refresh.markPresetDisplayDirty();
}

void PresetControls::updatePresetDisplay()
{
    if (! presetListLoaded && presetManager != nullptr)
        refreshPresetList();

    auto& comparison = editor.processor.comparison();
    const auto slot = activeSlotIndex();
    auto key = slotPresetKeys[(size_t) slot];

    // Deleted outside the plug-in: the slot forgets it.
    if (isPresetFileGone (presetManager, key))
    {
        // Both the window's key and the comparison state's path are cleared, so neither names the
        // missing file again.
        slotPresetKeys[(size_t) slot].clear();
        comparison.setSlotPresetPath (slot, {});
        key.clear();
    }

    // The text also depends on whether the active slot is dirty.
    editor.topBar.presetDisplayButton.setText (presetDisplayText (key, comparison.isSlotDirty (slot)));
}
