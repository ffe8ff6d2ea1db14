#include "editor/ab/ABControls.h"

#include "editor/presets/MenuCallOutBox.h"
#include "state/ComparisonState.h"
#include "ui/LookAndFeels.h"
#include "ui/StateMenu.h"

namespace
{
    int clampSlot (int slot) noexcept { return slot <= 0 ? 0 : 1; }

    const juce::String defaultPresetKey { "Factory/Default" };

    // Stands in for an empty key: a slot with no preset still came from the default settings.
    juce::String keyOrDefault (const juce::String& key)
    {
        const auto trimmed = key.trim();
        return trimmed.isNotEmpty() ? trimmed : defaultPresetKey;
    }
}

ABControls::ABControls (WindowOperations& w, ComparisonState& c, OverlayHost& o, StateRefresh& r, PresetSlotKeys& k,
                        SlotButtons& b)
    : window (w), comparison (c), overlays (o), refresh (r), slotKeys (k), slotButtons (b)
{
}

void ABControls::switchToSlot (int slot)
{
    const int s = clampSlot (slot);

    // The switch's own parameter changes are not edits.
    const ScopedOwnChange ownChange (refresh);

    if (s == 0)
        comparison.switchToSlotA();
    else
        comparison.switchToSlotB();

    slotButtons.showActiveSlot (s);
    slotButtons.fadeSlotHighlights();

    refresh.markPresetDisplayDirty();
}

void ABControls::switchToOtherSlot()
{
    switchToSlot (comparison.activeSlot() == 0 ? 1 : 0);
}

void ABControls::copyActiveSlotToOther()
{
    const ScopedOwnChange ownChange (refresh);

    const int from = comparison.activeSlot() == 0 ? 0 : 1;
    copySlotAndFlash (from, 1 - from);
}

void ABControls::copySlotAndFlash (int from, int to)
{
    if (comparison.copySlot (from, to))
    {
        refreshSlotBaseline (to);
        flashSlotButton (to);
    }
}

//==============================================================================
bool ABControls::isPasteableBlock (const juce::MemoryBlock& block) const
{
    return ! block.isEmpty() && comparison.isValidSlotState (block);
}

void ABControls::showStateMenu (int slot, juce::Component& anchor)
{
    if (window.isClosing())
        return;

    const int s = clampSlot (slot);
    const int other = 1 - s;

    // Also a box that is hidden but not yet deleted: it still lists the window as a listener,
    // and once its pointer is gone nothing would unhook it before the window is deleted.
    if (overlays.hasStateMenu())
        overlays.closeStateMenu();

    if (overlays.hasPresetMenu())
        overlays.closePresetMenu();

    juce::MemoryBlock clipboardBlock;
    {
        auto& clipboard = getStateClipboard();
        const juce::ScopedLock lock (clipboard.lock);
        // Through a copy: the framework's copy assignment of an empty block hands memcpy null pointers.
        clipboardBlock = juce::MemoryBlock (clipboard.stateData);
    }
    const bool pasteEnabled = isPasteableBlock (clipboardBlock);

    // Every row acts only while its window exists and is not closing.
    auto menu = std::make_unique<KovDialog::KovStateMenu> (
        s == 0 ? "Copy A to B" : "Copy B to A",
        pasteEnabled,
        window.whileOpen ([this, s, other] { copySlotAndFlash (s, other); }),
        window.whileOpen ([this, s] { if (copySlotToClipboard (s)) flashSlotButton (s); }),
        window.whileOpen ([this, s] { if (pasteSlotFromClipboard (s)) flashSlotButton (s); }),
        window.whileOpen ([this, s] { if (resetSlotToDefault (s)) flashSlotButton (s); }),
        window.whileOpen ([this] { overlays.closeStateMenu(); }));

    menu->setSize (KovDialog::statemenu::width, KovDialog::statemenu::height);

    auto& parent = window.component();
    const auto target = parent.getLocalArea (&anchor, anchor.getLocalBounds()).translated (0, -menuAnchorRaise);
    auto& box = MenuCallOutBox::launch (std::move (menu), target, parent);

    auto& calloutLaf = KovDialog::getTransparentCalloutLaf();
    if (&box.getLookAndFeel() != &calloutLaf)
        box.setLookAndFeel (&calloutLaf);
    box.setArrowSize (0.0f);
    // The box measured itself with the default border and arrow: measured again without them,
    // the menu sits exactly where it points.
    box.updatePosition (target, parent.getLocalBounds());

    overlays.watchMenu (box);
    box.setAlpha (0.0f);
    juce::Desktop::getInstance().getAnimator().fadeIn (&box, menuFadeInMs);

    overlays.holdStateMenu (box);
    window.updateLayoutAndVisibility();
}

bool ABControls::copySlotToClipboard (int slot)
{
    const int s = clampSlot (slot);

    juce::MemoryBlock block;
    if (! comparison.getSlotState (s, block))
        return false;

    // The clipboard's lock comes before the processor's own locks.
    auto& clipboard = getStateClipboard();
    const juce::ScopedLock lock (clipboard.lock);
    clipboard.stateData = block;
    clipboard.presetKey = keyOrDefault (comparison.getSlotPresetPath (s));
    clipboard.hasBaseline = comparison.slotHasBaseline (s);
    clipboard.baselineValues = comparison.getSlotBaselineValues (s);
    return true;
}

bool ABControls::pasteSlotFromClipboard (int slot)
{
    const int s = clampSlot (slot);

    juce::MemoryBlock block;
    juce::String key;
    bool hasBaseline = false;
    TrackedValues baseline {};
    {
        auto& clipboard = getStateClipboard();
        const juce::ScopedLock lock (clipboard.lock);
        block = juce::MemoryBlock (clipboard.stateData);
        key = clipboard.presetKey;
        hasBaseline = clipboard.hasBaseline;
        baseline = clipboard.baselineValues;
    }

    if (! isPasteableBlock (block) || ! comparison.storeSlotState (s, block))
        return false;

    comparison.setSlotPresetAndBaseline (s, keyOrDefault (key), hasBaseline, baseline);
    refreshSlotBaseline (s);
    return true;
}

bool ABControls::resetSlotToDefault (int slot)
{
    const int s = clampSlot (slot);
    if (! comparison.loadDefaultPresetIntoSlot (s))
        return false;

    refreshSlotBaseline (s);
    return true;
}

//==============================================================================
void ABControls::loadSlotKeysAndBaselines()
{
    slotKeys.reloadSlotKey (0);
    slotKeys.reloadSlotKey (1);
    ensureSlotBaseline (0);
    ensureSlotBaseline (1);
}

void ABControls::refreshSlotBaseline (int slot)
{
    const int s = clampSlot (slot);
    slotKeys.reloadSlotKey (s);
    ensureSlotBaseline (s);
    refresh.markPresetDisplayDirty();
}

void ABControls::ensureSlotBaseline (int slot)
{
    const int s = clampSlot (slot);
    // The snapshot is copied under the processor's locks; the capture runs after they are released.
    if (comparison.getSlotBaselineSnapshot (s).isEmpty())
        comparison.captureSlotBaseline (s);
}

void ABControls::flashSlotButton (int slot)
{
    const bool aActive = comparison.activeSlot() == 0;
    const int s = (slot == 0 || slot == 1) ? slot : (aActive ? 1 : 0);
    slotButtons.flashSlotButton (s);
    window.updateLayoutAndVisibility();
}
