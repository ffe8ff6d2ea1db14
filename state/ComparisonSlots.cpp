/*
 * Keeps two comparison slots of the processor's parameter state as encoded blocks, with a preset
 * path, baseline snapshot and dirty mask per slot. Any slot number maps to index 0 or 1. The
 * stored block of the active slot may lag behind the live state, so reads of it capture the live
 * state instead, and writes to it go live first through applyBlockKeepingBypass. Work happens
 * under the reentrant stateLock, with the non-reentrant slotStateSpin or slotInfoSpin held only
 * around direct access to the slot arrays, so nothing called inside a spin scope may take the same
 * spin again.
 */
#include "processor/PluginProcessor.h"

#include "state/BaselineSnapshot.h"
#include "state/SlotTrees.h"

namespace
{
size_t slotIndex (int slot) noexcept
{
    // Example: 0 or any negative number selects the first slot; 1, 2 or more select the second.
    return slot <= 0 ? 0 : 1;
}

// Tree type a decoded block must have to count as a slot state.
const juce::Identifier parameterStateType ("TROVANELLOParams");
// Fallback key when a slot's key is empty or resolves to no existing file.
const juce::String defaultPresetKey ("Factory/Default");
} // namespace

void TrovanelloAudioProcessor::captureLiveState (juce::MemoryBlock& block)
{
    const juce::ScopedLock lock (stateLock);
    auto tree = valueTreeState.copyState();
    // Excluded properties are stripped before encoding, so a captured block never carries them.
    stripSlotExcludedProperties (tree);
    writeTreeToBlock (tree, block);
}

void TrovanelloAudioProcessor::captureLiveState (int slot)
{
    const juce::ScopedLock lock (stateLock);
    // captureLiveState (block) takes only stateLock, already held, so holding the spin across it
    // does not deadlock.
    const juce::SpinLock::ScopedLockType blocks (slotStateSpin);
    captureLiveState (slotState[slotIndex (slot)]);
}

bool TrovanelloAudioProcessor::isValidSlotState (const juce::MemoryBlock& block) const
{
    return ! block.isEmpty() && decodeSlotBlock (block, parameterStateType).isValid();
}

bool TrovanelloAudioProcessor::getSlotState (int slot, juce::MemoryBlock& result)
{
    const juce::ScopedLock lock (stateLock);

    // The active slot's stored block may be older than the live state, so the live state is
    // captured instead.
    if (slotIndex (slot) == slotIndex (activeSlot()))
    {
        captureLiveState (result);
    }
    else
    {
        const juce::SpinLock::ScopedLockType blocks (slotStateSpin);
        result = slotState[slotIndex (slot)];
    }

    // result is filled even when invalid; the return value says whether it decodes as a slot
    // state.
    return isValidSlotState (result);
}

// Puts a slot block live, keeping the live "Bypass": no slot stores it.
bool TrovanelloAudioProcessor::applyBlockKeepingBypass (const juce::MemoryBlock& block)
{
    startEditHold (300);
    auto live = valueTreeState.copyState();
    auto tree = decodeSlotBlock (block, parameterStateType);

    // On a block that does not decode, the live state is left untouched.
    if (! tree.isValid())
    {
        clearEditHold();
        return false;
    }

    stripSlotExcludedProperties (tree);
    // The live "Bypass" is carried into the incoming tree, so putting a slot live never changes
    // bypass.
    replaceParamFromTree (live, tree, "Bypass");
    // Set before replaceState, so the flag is already up while the replacement runs.
    stateReloadPending.store (true);
    valueTreeState.replaceState (tree);
    clearEditHold();
    return true;
}

bool TrovanelloAudioProcessor::storeSlotState (int slot, const juce::MemoryBlock& block)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = slotIndex (slot);

    if (! isValidSlotState (block))
        return false;

    // Decoded and re-encoded after stripping, so the stored block carries no excluded properties
    // even if the incoming one did.
    auto tree = decodeSlotBlock (block, parameterStateType);
    stripSlotExcludedProperties (tree);
    juce::MemoryBlock encoded;

    if (! writeTreeToBlock (tree, encoded))
        return false;

    // The active slot is the live state: store only what could be put live.
    if (s == slotIndex (activeSlot()) && ! applyBlockKeepingBypass (encoded))
        return false;

    // The spin is taken only after the apply; swapWith moves the new block in without copying it
    // under the spin.
    const juce::SpinLock::ScopedLockType blocks (slotStateSpin);
    slotState[s].swapWith (encoded);
    return true;
}

bool TrovanelloAudioProcessor::applySlotState (const juce::MemoryBlock& block)
{
    const juce::ScopedLock lock (stateLock);
    // An empty block is refused before any decoding or edit hold.
    return ! block.isEmpty() && applyBlockKeepingBypass (block);
}

void TrovanelloAudioProcessor::switchToSlot (int target)
{
    const juce::ScopedLock lock (stateLock);
    const auto t = slotIndex (target);

    // Switching to the active slot does nothing: no capture, no apply, no signal.
    if (t == slotIndex (activeSlot()))
        return;

    juce::MemoryBlock incoming;
    {
        const juce::SpinLock::ScopedLockType blocks (slotStateSpin);
        // Because t differs from the active slot, 1 - t is the active one. Example: active A,
        // target B (t = 1) saves the live state into slotState[0] before anything is replaced.
        captureLiveState (slotState[1 - t]);

        // A slot never filled starts as a copy of the other.
        if (slotState[t].isEmpty())
            captureLiveState (slotState[t]);

        // Copied so the apply below runs after the spin is released.
        incoming = slotState[t];
    }

    if (! incoming.isEmpty())
        applyBlockKeepingBypass (incoming);

    // The active-slot flag changes only after the incoming state is live.
    isStateA.exchange (t == 0);
    slotsCaptured.store (true);
    clearEditHold();
    signalStateChange();
}

void TrovanelloAudioProcessor::switchToSlotA() { switchToSlot (0); }
void TrovanelloAudioProcessor::switchToSlotB() { switchToSlot (1); }

bool TrovanelloAudioProcessor::copySlot (int from, int to)
{
    const juce::ScopedLock lock (stateLock);

    // Slots equal after mapping, for example 0 and -1, succeed with nothing done.
    if (slotIndex (from) == slotIndex (to))
        return true;

    juce::MemoryBlock block;

    if (! getSlotState (from, block))
        return false;

    // Read before storeSlotState, which replaces the live state when the destination is the active
    // slot.
    const auto values = getSlotBaselineValues (from);

    if (! storeSlotState (to, block))
        return false;

    // Reached only after the block is stored, so any earlier failure leaves the destination's
    // metadata unchanged.
    setSlotPresetAndBaseline (to, getSlotPresetPath (from), isSlotDirty (from), slotHasBaseline (from), values);
    return true;
}

void TrovanelloAudioProcessor::setSlotPresetAndBaseline (int slot, const juce::String& key, bool dirty,
                                                         bool hasBaseline, const TrackedValues& values)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = (int) slotIndex (slot);

    auto normalised = normalisePresetKey (key);
    const auto file = normalised.isEmpty() ? juce::File() : presetManager->resolvePresetFile (normalised);

    // Example: a key whose file no longer exists is stored as defaultPresetKey, so this path never
    // stores an empty key.
    if (normalised.isEmpty() || file == juce::File() || ! file.existsAsFile())
        normalised = defaultPresetKey;

    setSlotPresetPath (s, normalised);

    // Only whether the source was modified is kept, not which parameters.
    auto flag = false;

    if (hasBaseline)
    {
        // The values are clamped again on the way into the snapshot.
        setSlotBaselineSnapshot (s, makeBaselineSnapshotFromValues (values.data(), (int) values.size()));
        flag = dirty;
    }
    else
    {
        setSlotBaselineSnapshot (s, {});
    }

    // The dirty mask is 1 or 0, and only 1 when a baseline is kept and the source was dirty.
    setSlotDirtyMask (s, flag ? 1u : 0u);
    signalStateChange();
}

bool TrovanelloAudioProcessor::loadDefaultPresetIntoSlot (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const auto file = presetManager->resolvePresetFile (defaultPresetKey);

    // Refused before the live state is touched.
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    // Load through the live state to get the preset completed exactly as a preset load does,
    // then put the live state back.
    const auto backup = valueTreeState.copyState();
    startEditHold (300);
    presetManager->loadPresetFile (file);

    juce::MemoryBlock captured;
    captureLiveState (captured);
    // The baseline is taken from the preset's values while they are still live.
    const auto snapshot = makeBaselineSnapshot (valueTreeState);

    // Restored before storing, since storeSlotState puts the block live again when the slot is the
    // active one.
    valueTreeState.replaceState (backup);
    clearEditHold();

    // On failure the live state is already restored and the slot's metadata is untouched.
    if (! isValidSlotState (captured) || ! storeSlotState (slot, captured))
        return false;

    setSlotPresetPath (slot, defaultPresetKey);
    setSlotBaselineSnapshot (slot, snapshot);
    setSlotDirtyMask (slot, 0);
    signalStateChange();
    return true;
}

void TrovanelloAudioProcessor::setSlotPresetPath (int slot, const juce::String& key)
{
    const juce::ScopedLock lock (stateLock);
    auto changed = false;
    {
        const juce::SpinLock::ScopedLockType info (slotInfoSpin);
        auto& stored = slotPresetPath[slotIndex (slot)];
        // Signals only on an actual change, and only after the spin is released.
        changed = stored != key;
        stored = key;
    }

    if (changed)
        signalStateChange();
}

void TrovanelloAudioProcessor::clearSlotPresetPath (int slot)
{
    setSlotPresetPath (slot, {});
}

juce::String TrovanelloAudioProcessor::getSlotPresetPath (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const juce::SpinLock::ScopedLockType info (slotInfoSpin);
    return slotPresetPath[slotIndex (slot)];
}
