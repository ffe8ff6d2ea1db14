/*
 * Runs the editor's A/B slot controls: switching slots, copying one slot onto the other, copying
 * and pasting a slot through the shared state clipboard, resetting a slot to the default preset,
 * and flashing a slot button after a change. Every slot number passes through clampSlot first.
 * Switching and copying raise the editor's update suppression count for their duration and lower
 * it again at the end. After a slot's contents change, refreshSlotBaseline reloads that slot's key
 * into the editor, makes sure the slot has a baseline, and marks the preset display dirty.
 */
#include "editor/ABControls.h"

#include "editor/MenuCallOutBox.h"
#include "editor/PluginEditor.h"
#include "ui/StateMenu.h"

namespace
{
    // Maps any slot number to a valid one: 0 or any negative gives 0 (A), and everything else
    // gives 1 (B). For example, -3 gives 0 and 7 gives 1.
    int clampSlot (int slot) noexcept { return slot <= 0 ? 0 : 1; }

    const juce::String defaultPresetKey { "Factory/Default" };

    // Stands in for an empty key: a slot with no preset still came from the default settings.
    juce::String keyOrDefault (const juce::String& key)
    {
        const auto trimmed = key.trim();
        // A key of only spaces trims to empty, so it becomes "Factory/Default" as well.
        return trimmed.isNotEmpty() ? trimmed : defaultPresetKey;
    }
}

ABControls::ABControls (TrovanelloAudioProcessorEditor& e) : editor (e)
{
}

void ABControls::switchToSlot (int slot)
{
    const int s = clampSlot (slot);
    auto& refresh = editor.refresh;

    // The switch's own parameter changes are not edits.
    refresh.updateSuppressionCount.fetch_add (1);

    if (s == 0)
        editor.processor.comparison().switchToSlotA();
    else
        editor.processor.comparison().switchToSlotB();

    auto& top = editor.topBar;
    top.slotAButton.setSelected (s == 0);
    top.slotBButton.setSelected (s == 1);
    // Both buttons' levels go to zero, whichever slot is now selected.
    top.slotAButton.animateLevelTo (0.0f);
    top.slotBButton.animateLevelTo (0.0f);

    refresh.markPresetDisplayDirty();
    // This decrement pairs with the increment above, and no path between them returns early.
    refresh.updateSuppressionCount.fetch_sub (1);
}

void ABControls::copyActiveSlotToOther()
{
    auto& refresh = editor.refresh;
    refresh.updateSuppressionCount.fetch_add (1);

    // Any active slot other than 0 counts as B, so the copy always goes to the other slot.
    const int from = editor.processor.comparison().activeSlot() == 0 ? 0 : 1;
    const int to = 1 - from;

    // The target's baseline is refreshed and its button flashed only when the copy succeeds. A
    // failed copy changes nothing on screen.
    if (editor.processor.comparison().copySlot (from, to))
    {
        refreshSlotBaseline (to);
        flashSlotButton (to);
    }

    refresh.updateSuppressionCount.fetch_sub (1);
}

void ABControls::syncSlotHighlights()
{
    const bool isStateA = editor.processor.comparison().activeSlot() == 0;
    editor.topBar.slotAButton.setSelected (isStateA);
    editor.topBar.slotBButton.setSelected (! isStateA);
}

//==============================================================================
bool ABControls::isPasteableBlock (const juce::MemoryBlock& block) const
{
    // An empty block is turned down before the comparison is asked to validate it.
    return ! block.isEmpty() && editor.processor.comparison().isValidSlotState (block);
}

void ABControls::showStateMenu (int slot, juce::Component& anchor)
{
    // No menu opens while the editor is being destroyed.
    if (editor.destroying.load())
        return;

    const int s = clampSlot (slot);
    const int other = 1 - s;
    auto& overlays = editor.overlays;

    // Also a box that is hidden but not yet deleted: it still lists the window as a listener,
    // and once its pointer is gone nothing would unhook it before the window is deleted.
    if (overlays.stateMenuCallout != nullptr)
        overlays.closeStateMenu();

    if (overlays.presetMenuCallout != nullptr)
    {
        overlays.closePresetMenu();
        // Only the preset menu's pointer is cleared here, after the menu is closed.
        overlays.presetMenuCallout = nullptr;
    }

    // The clipboard data is copied under its lock, so the validity check below runs after the lock
    // is released.
    juce::MemoryBlock clipboardBlock;
    {
        auto& clipboard = getStateClipboard();
        const juce::ScopedLock lock (clipboard.lock);
        clipboardBlock = clipboard.stateData;
    }
    const bool pasteEnabled = isPasteableBlock (clipboardBlock);

    // Every row acts only while its window exists and is not closing.
    juce::Component::SafePointer<TrovanelloAudioProcessorEditor> safeEditor (&editor);
    // Wraps a row's action so that the editor's liveness is checked when the row is used, not when
    // the menu is built.
    const auto forWindow = [safeEditor] (std::function<void (TrovanelloAudioProcessorEditor&)> action)
    {
        return [safeEditor, action]
        {
            if (auto* e = safeEditor.getComponent(); e != nullptr && ! e->destroying.load())
                action (*e);
        };
    };

    // The copy label names the clicked slot first. Paste is enabled from the clipboard as it was
    // when the menu opened.
    auto menu = std::make_unique<KovDialog::KovStateMenu> (
        s == 0 ? "Copy A to B" : "Copy B to A",
        pasteEnabled,
        forWindow ([s, other] (TrovanelloAudioProcessorEditor& e)
        {
            if (e.processor.comparison().copySlot (s, other))
            {
                e.ab.refreshSlotBaseline (other);
                e.ab.flashSlotButton (other);
            }
        }),
        forWindow ([s] (TrovanelloAudioProcessorEditor& e) { if (e.ab.copySlotToClipboard (s)) e.ab.flashSlotButton (s); }),
        forWindow ([s] (TrovanelloAudioProcessorEditor& e) { if (e.ab.pasteSlotFromClipboard (s)) e.ab.flashSlotButton (s); }),
        forWindow ([s] (TrovanelloAudioProcessorEditor& e) { if (e.ab.resetSlotToDefault (s)) e.ab.flashSlotButton (s); }),
        forWindow ([] (TrovanelloAudioProcessorEditor& e) { e.overlays.closeStateMenu(); }));

    menu->setSize (KovDialog::statemenu::width, KovDialog::statemenu::height);

    // The anchor's bounds are converted into editor coordinates and raised by menuAnchorRaise.
    const auto target = editor.getLocalArea (&anchor, anchor.getLocalBounds()).translated (0, -menuAnchorRaise);
    auto& box = MenuCallOutBox::launch (std::move (menu), target, editor);

    auto& calloutLaf = KovDialog::getTransparentCalloutLaf();
    if (&box.getLookAndFeel() != &calloutLaf)
        box.setLookAndFeel (&calloutLaf);
    box.setArrowSize (0.0f);
    // The box measured itself with the default border and arrow: measured again without them,
    // the menu sits exactly where it points.
    box.updatePosition (target, editor.getLocalBounds());

    // The editor's refresh object listens to the box. This is the listener that the note above the
    // first close refers to.
    box.addComponentListener (&editor.refresh);
    box.setAlpha (0.0f);
    juce::Desktop::getInstance().getAnimator().fadeIn (&box, menuFadeInMs);

    // The box pointer is stored so that the next call here, or closeStateMenu, can find and close
    // this box.
    overlays.stateMenuCallout = &box;
    editor.updateLayoutAndVisibility();
}

bool ABControls::copySlotToClipboard (int slot)
{
    const int s = clampSlot (slot);
    auto& comparison = editor.processor.comparison();

    juce::MemoryBlock block;
    // If the slot state can't be read, the clipboard is left exactly as it was.
    if (! comparison.getSlotState (s, block))
        return false;

    // The clipboard's lock comes before the processor's own locks.
    auto& clipboard = getStateClipboard();
    const juce::ScopedLock lock (clipboard.lock);
    clipboard.stateData = block;
    // A slot with no key is stored as the default key, so a paste always carries a key.
    clipboard.presetKey = keyOrDefault (comparison.getSlotPresetPath (s));
    clipboard.dirty = comparison.isSlotDirty (s);
    clipboard.hasBaseline = comparison.slotHasBaseline (s);
    clipboard.baselineValues = comparison.getSlotBaselineValues (s);
    return true;
}

bool ABControls::pasteSlotFromClipboard (int slot)
{
    const int s = clampSlot (slot);

    juce::MemoryBlock block;
    juce::String key;
    bool dirty = false, hasBaseline = false;
    TrackedValues baseline {};
    {
        auto& clipboard = getStateClipboard();
        const juce::ScopedLock lock (clipboard.lock);
        block = clipboard.stateData;
        key = clipboard.presetKey;
        dirty = clipboard.dirty;
        hasBaseline = clipboard.hasBaseline;
        baseline = clipboard.baselineValues;
    }

    auto& comparison = editor.processor.comparison();
    // The block is validated before it is stored. If either step fails, the key, dirty flag and
    // baseline read from the clipboard are not applied.
    if (! isPasteableBlock (block) || ! comparison.storeSlotState (s, block))
        return false;

    comparison.setSlotPresetAndBaseline (s, keyOrDefault (key), dirty, hasBaseline, baseline);
    refreshSlotBaseline (s);
    return true;
}

bool ABControls::resetSlotToDefault (int slot)
{
    const int s = clampSlot (slot);
    // On failure the slot's baseline and the display are left untouched.
    if (! editor.processor.comparison().loadDefaultPresetIntoSlot (s))
        return false;

    refreshSlotBaseline (s);
    return true;
}

//==============================================================================
void ABControls::loadSlotKeysAndBaselines()
{
    editor.presets.slotPresetKeys[0] = editor.processor.comparison().getSlotPresetPath (0);
    editor.presets.slotPresetKeys[1] = editor.processor.comparison().getSlotPresetPath (1);
    // Both slots get a baseline, even the one that is not active.
    ensureSlotBaseline (0);
    ensureSlotBaseline (1);
}

void ABControls::refreshSlotBaseline (int slot)
{
    const int s = clampSlot (slot);
    editor.presets.slotPresetKeys[(size_t) s] = editor.processor.comparison().getSlotPresetPath (s);
    ensureSlotBaseline (s);
    editor.refresh.markPresetDisplayDirty();
}

void ABControls::ensureSlotBaseline (int slot)
{
    // A baseline is captured only when the slot's snapshot is empty, so an existing baseline is
    // kept.
    const int s = clampSlot (slot);
    // The snapshot is copied under the processor's locks; the capture runs after they are released.
    if (editor.processor.comparison().getSlotBaselineSnapshot (s).isEmpty())
        editor.processor.comparison().captureSlotBaseline (s);
}

void ABControls::flashSlotButton (int slot)
{
    const bool aActive = editor.processor.comparison().activeSlot() == 0;
    // A slot other than 0 or 1 flashes the inactive slot. For example, slot -1 with A active
    // flashes B (1).
    const int s = (slot == 0 || slot == 1) ? slot : (aActive ? 1 : 0);
    auto& button = s == 0 ? editor.topBar.slotAButton : editor.topBar.slotBButton;
    auto& overlay = editor.topBar.slotFlashOverlay;
    // Falls back to the editor when the button has no parent.
    auto* parent = button.getParentComponent() != nullptr ? button.getParentComponent() : &editor;

    overlay.setOverlayColour (juce::Colours::white);
    const auto radii = button.getCornerRadii();
    overlay.setCornerRadii (radii[0], radii[1], radii[2], radii[3]);
    overlay.repaint();

    // The overlay is moved only when its current parent is a different component. It is detached
    // from the old parent first, so it never has two parents.
    if (overlay.getParentComponent() != parent)
    {
        if (auto* old = overlay.getParentComponent())
            old->removeChildComponent (&overlay);
        parent->addAndMakeVisible (overlay);
    }

    // The overlay now shares the button's parent, so copying the button's bounds lays it exactly
    // over the button.
    overlay.setBounds (button.getBounds());
    overlay.toFront (false);
    overlay.pulse (60, 260, 0.4f, 2);
    editor.updateLayoutAndVisibility();
}
