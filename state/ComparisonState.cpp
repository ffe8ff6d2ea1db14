#include "state/ComparisonState.h"

#include "state/ParameterCompare.h"
#include "state/PresetManager.h"
#include "state/SlotTrees.h"

#include <string_view>

namespace
{
// How long the parameter listener stays muted while a whole setting is applied, and while a
// baseline is captured. Each operation clears the hold before it returns.
constexpr int applyEditHoldMs = 300;
constexpr int baselineEditHoldMs = 150;

const juce::Identifier parameterStateType (ParameterStateType);

// The file a key names when there is one; an empty file when the key is refused, nothing is
// there or only a folder.
juce::File existingPresetFile (const PresetManager& presets, const juce::String& key)
{
    const auto file = presets.resolvePresetFile (key);
    return file.existsAsFile() ? file : juce::File();
}

// "Factory/Default", else the first factory preset, else the first preset of all.
juce::String chooseDefaultPresetKey (const PresetManager& presets)
{
    const juce::String preferred (kDefaultPresetKey);

    if (existingPresetFile (presets, preferred) != juce::File())
        return preferred;

    const auto keys = presets.listPresetKeys();

    for (const auto& key : keys)
        if (key.startsWithIgnoreCase ("Factory/"))
            return key;

    return keys.isEmpty() ? juce::String() : keys[0];
}
} // namespace

ComparisonState::ComparisonState (juce::AudioProcessorValueTreeState& parameterState, PresetManager& presetManager,
                                  std::atomic<bool>& reloadFlag, std::function<void()> pollRequest)
    : parameters (parameterState),
      presets (presetManager),
      stateReloadPending (reloadFlag),
      requestPoll (std::move (pollRequest))
{
    for (size_t i = 0; i < TrackedParameterIds.size(); ++i)
    {
        parameterIds[i] = TrackedParameterIds[i];
        parameterIdHashes[i] = parameterIds[i].hashCode();
    }
}

void ComparisonState::captureInitialState()
{
    captureLiveStateIntoSlot (0);
    captureLiveStateIntoSlot (1);
    slotsCaptured.store (true);

    {
        const juce::SpinLock::ScopedLockType info (slotInfoSpin);
        for (size_t s = 0; s < 2; ++s)
        {
            slotPresetPath[s] = {};
            slotBaseline[s].reset();
        }
    }

    captureSlotBaseline (0);
    captureSlotBaseline (1);
    setSlotDirtyMask (0, 0);
    setSlotDirtyMask (1, 0);
}

void ComparisonState::captureSlotsIfNeverCaptured()
{
    const juce::ScopedLock lock (stateLock);

    if (! slotsCaptured.load())
    {
        captureLiveStateIntoSlot (0);
        captureLiveStateIntoSlot (1);
        slotsCaptured.store (true);
    }
}

void ComparisonState::signalStateChange() noexcept
{
    slotChangeCounter.fetch_add (1, std::memory_order_acq_rel);
    signalMarkChange();
}

void ComparisonState::signalMarkChange() noexcept
{
    stateChangeCounter.fetch_add (1, std::memory_order_acq_rel);
    requestPoll();
}

//==============================================================================
// Slots.

int ComparisonState::activeSlot() const noexcept
{
    return isStateA.load() ? 0 : 1;
}

void ComparisonState::captureLiveState (juce::MemoryBlock& block)
{
    const juce::ScopedLock lock (stateLock);
    auto tree = parameters.copyState();
    stripSlotExcludedProperties (tree);
    writeTreeToBlock (tree, block);
}

void ComparisonState::captureLiveStateIntoSlot (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const juce::SpinLock::ScopedLockType blocks (slotStateSpin);
    captureLiveState (slotState[slotIndex (slot)]);
}

bool ComparisonState::isValidSlotState (const juce::MemoryBlock& block) const
{
    return ! block.isEmpty() && decodeSlotBlock (block, parameterStateType).isValid();
}

bool ComparisonState::getSlotState (int slot, juce::MemoryBlock& result)
{
    const juce::ScopedLock lock (stateLock);

    if (slotIndex (slot) == slotIndex (activeSlot()))
    {
        captureLiveState (result);
    }
    else
    {
        const juce::SpinLock::ScopedLockType blocks (slotStateSpin);
        result = slotState[slotIndex (slot)];
    }

    return isValidSlotState (result);
}

juce::MemoryBlock ComparisonState::getStoredSlotState (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const juce::SpinLock::ScopedLockType blocks (slotStateSpin);
    return slotState[slotIndex (slot)];
}

// Puts a slot block live, keeping the live "Bypass": no slot stores it.
bool ComparisonState::applyBlockKeepingBypass (const juce::MemoryBlock& block)
{
    startEditHold (applyEditHoldMs);
    auto live = parameters.copyState();
    auto tree = decodeSlotBlock (block, parameterStateType);

    if (! tree.isValid())
    {
        clearEditHold();
        return false;
    }

    stripSlotExcludedProperties (tree);
    replaceParamFromTree (live, tree, "Bypass");
    stateReloadPending.store (true);
    parameters.replaceState (tree);
    clearEditHold();
    return true;
}

bool ComparisonState::storeSlotState (int slot, const juce::MemoryBlock& block)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = slotIndex (slot);

    if (! isValidSlotState (block))
        return false;

    auto tree = decodeSlotBlock (block, parameterStateType);
    stripSlotExcludedProperties (tree);
    juce::MemoryBlock encoded;

    if (! writeTreeToBlock (tree, encoded))
        return false;

    // The active slot is the live state: store only what could be put live.
    if (s == slotIndex (activeSlot()) && ! applyBlockKeepingBypass (encoded))
        return false;

    const juce::SpinLock::ScopedLockType blocks (slotStateSpin);
    slotState[s].swapWith (encoded);
    return true;
}

bool ComparisonState::applySlotState (const juce::MemoryBlock& block)
{
    const juce::ScopedLock lock (stateLock);
    return ! block.isEmpty() && applyBlockKeepingBypass (block);
}

void ComparisonState::switchToSlot (int target)
{
    const juce::ScopedLock lock (stateLock);
    const auto t = slotIndex (target);

    if (t == slotIndex (activeSlot()))
        return;

    juce::MemoryBlock incoming;
    {
        const juce::SpinLock::ScopedLockType blocks (slotStateSpin);
        captureLiveState (slotState[1 - t]);

        // A slot never filled starts as a copy of the other.
        if (slotState[t].isEmpty())
            captureLiveState (slotState[t]);

        incoming = slotState[t];
    }

    if (! incoming.isEmpty())
        applyBlockKeepingBypass (incoming);

    isStateA.exchange (t == 0);
    slotsCaptured.store (true);
    clearEditHold();

    // An incoming block equal to the live values changes no parameter, so no listener would ask
    // for the incoming mark to be measured; and a listener that read the old active slot may
    // have marked the one just parked.
    remeasureSlotDirtyMask (0);
    remeasureSlotDirtyMask (1);
    requestStateRefresh();
    signalStateChange();
}

void ComparisonState::switchToSlotA() { switchToSlot (0); }
void ComparisonState::switchToSlotB() { switchToSlot (1); }

bool ComparisonState::copySlot (int from, int to)
{
    const juce::ScopedLock lock (stateLock);

    if (slotIndex (from) == slotIndex (to))
        return true;

    juce::MemoryBlock block;

    if (! getSlotState (from, block))
        return false;

    const auto values = getSlotBaselineValues (from);

    if (! storeSlotState (to, block))
        return false;

    setSlotPresetAndBaseline (to, getSlotPresetPath (from), slotHasBaseline (from), values);
    return true;
}

//==============================================================================
// Preset keys.

void ComparisonState::setSlotPresetAndBaseline (int slot, const juce::String& key, bool hasBaseline,
                                                const TrackedValues& values)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = (int) slotIndex (slot);

    auto normalised = normalisePresetKey (key);

    if (existingPresetFile (presets, normalised) == juce::File())
        normalised = kDefaultPresetKey;

    setSlotPresetPath (s, normalised);
    setSlotBaselineSnapshot (s, hasBaseline ? makeBaselineSnapshotFromValues (values.data(), (int) values.size())
                                            : juce::MemoryBlock());
    remeasureSlotDirtyMask (s);
    requestStateRefresh();
    signalStateChange();
}

bool ComparisonState::loadDefaultPresetIntoSlot (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const auto file = existingPresetFile (presets, kDefaultPresetKey);

    if (file == juce::File())
        return false;

    // Read and completed exactly as a preset load does, but never put live on the way: resetting
    // the parked slot leaves the live parameters, the audio and the host alone, and the active
    // slot's reset puts the default live once. A default file that does not validate changes
    // nothing. The baseline takes the live "Bypass", as a load into the active slot would.
    auto tree = presets.readPresetFile (file);

    if (! tree.isValid())
        return false;

    if (auto* bypass = parameters.getRawParameterValue ("Bypass"))
        setParamEntryValue (tree, "Bypass", bypass->load());

    const auto values = trackedValuesOfTree (tree, parameters);
    stripSlotExcludedProperties (tree);
    juce::MemoryBlock block;

    if (! writeTreeToBlock (tree, block) || ! storeSlotState (slot, block))
        return false;

    setSlotPresetPath (slot, kDefaultPresetKey);
    setSlotBaselineSnapshot (slot, makeBaselineSnapshotFromValues (values.data(), (int) values.size()));
    remeasureSlotDirtyMask (slot);
    requestStateRefresh();
    signalStateChange();
    return true;
}

ComparisonState::PresetLoadResult ComparisonState::loadPresetIntoActiveSlot (const juce::String& requestedKey)
{
    const juce::ScopedLock lock (stateLock);

    PresetLoadResult result;
    result.key = requestedKey.isEmpty() ? juce::String (kDefaultPresetKey) : requestedKey;
    const auto file = existingPresetFile (presets, result.key);

    // The manager validates and completes the preset before anything is replaced.
    if (file == juce::File() || ! loadPresetKeepingBypass (file))
        return result;

    result.slot = activeSlot();
    setSlotPresetPath (result.slot, result.key);
    captureSlotBaseline (result.slot);
    result.loaded = true;
    return result;
}

// A preset never switches the plug-in's own bypass. The live value goes into the preset's tree
// before that tree replaces the live one, so the replacement finds "Bypass" unchanged: neither the
// host nor an audio block starting meanwhile sees it move, as they would if it were replaced and
// then put back. The entry keeps its place, so the tree saves in the order it always did.
bool ComparisonState::loadPresetKeepingBypass (const juce::File& file)
{
    auto tree = presets.readPresetFile (file);

    if (! tree.isValid())
        return false;

    if (auto* bypass = parameters.getRawParameterValue ("Bypass"))
        setParamEntryValue (tree, "Bypass", bypass->load());

    parameters.replaceState (tree);
    return true;
}

void ComparisonState::setSlotPresetPath (int slot, const juce::String& key)
{
    const juce::ScopedLock lock (stateLock);
    auto changed = false;
    {
        const juce::SpinLock::ScopedLockType info (slotInfoSpin);
        auto& stored = slotPresetPath[slotIndex (slot)];
        changed = stored != key;
        stored = key;
    }

    if (changed)
        signalStateChange();
}

juce::String ComparisonState::getSlotPresetPath (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const juce::SpinLock::ScopedLockType info (slotInfoSpin);
    return slotPresetPath[slotIndex (slot)];
}

//==============================================================================
// Baselines and dirty tracking.

int ComparisonState::findTrackedParameterIndex (const juce::String& id) const noexcept
{
    const auto hash = id.hashCode();

    for (size_t i = 0; i < parameterIds.size(); ++i)
        if (parameterIdHashes[i] == hash && parameterIds[i] == id)
            return (int) i;

    return -1;
}

void ComparisonState::startEditHold (int milliseconds) noexcept
{
    editHoldUntilMs.store (juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds));
}

void ComparisonState::clearEditHold() noexcept
{
    editHoldUntilMs.store (0);
}

bool ComparisonState::isEditHoldActive() const noexcept
{
    const auto deadline = editHoldUntilMs.load();
    return deadline != 0 && isBeforeWrapping (juce::Time::getMillisecondCounter(), deadline);
}

void ComparisonState::setSlotDirtyMask (int slot, juce::uint32 mask)
{
    const auto previous = slotDirtyMask[slotIndex (slot)].exchange (mask);

    if ((previous != 0) != (mask != 0))
        signalMarkChange();
}

juce::uint32 ComparisonState::getSlotDirtyMask (int slot) const noexcept
{
    return slotDirtyMask[slotIndex (slot)].load();
}

bool ComparisonState::isSlotDirty (int slot) const noexcept
{
    return slotDirtyMask[slotIndex (slot)].load() != 0;
}

void ComparisonState::requestStateRefresh() noexcept
{
    dirtyRecomputeRequested.store (true);
    requestPoll();
}

void ComparisonState::parameterChanged (const juce::String& parameterID) noexcept
{
    struct RefreshOnExit
    {
        ComparisonState& owner;
        ~RefreshOnExit() { owner.requestStateRefresh(); }
    } refreshOnExit { *this };

    const auto index = findTrackedParameterIndex (parameterID);

    // "Bypass" is global: the parked slot plays with it too once active, so its mark moves with it.
    if (index >= 0 && TrackedParameterIds[(size_t) index] == std::string_view ("Bypass"))
        parkedRecomputeRequested.store (true);

    if (isEditHoldActive() || index < 0)
        return;

    const auto s = slotIndex (activeSlot());
    auto* parameter = parameters.getParameter (parameterID);
    const auto current = parameter != nullptr ? parameter->getValue() : 0.0f;
    const auto equal = parameterValuesEqual (parameters, parameterID, current, baselineValues[s][(size_t) index].load());

    const auto bit = 1u << index;
    auto mask = slotDirtyMask[s].load();
    auto updated = equal ? (mask & ~bit) : (mask | bit);

    while (! slotDirtyMask[s].compare_exchange_weak (mask, updated))
        updated = equal ? (mask & ~bit) : (mask | bit);

    // A switch parked this slot meanwhile: the bit measured the new live values against the old
    // slot's baseline. The poll measures the parked slot from its block again.
    if (slotIndex (activeSlot()) != s)
        parkedRecomputeRequested.store (true);

    if ((mask != 0) != (updated != 0))
        signalMarkChange();
}

void ComparisonState::recomputeActiveSlotDirtyMask()
{
    const auto active = dirtyRecomputeRequested.exchange (false);
    const auto parked = parkedRecomputeRequested.exchange (false);

    if (! active && ! parked)
        return;

    const juce::ScopedLock lock (stateLock);

    if (active)
        remeasureSlotDirtyMask (activeSlot());

    if (parked)
        remeasureSlotDirtyMask (1 - activeSlot());
}

juce::uint32 ComparisonState::measureDirtyMaskOfValues (size_t s, const TrackedValues& values)
{
    juce::uint32 mask = 0;

    for (size_t i = 0; i < values.size(); ++i)
        if (! parameterValuesEqual (parameters, parameterIds[i], values[i], baselineValues[s][i].load()))
            mask |= 1u << i;

    return mask;
}

juce::uint32 ComparisonState::measureDirtyMaskOfBlock (int slot, const juce::MemoryBlock& block)
{
    const juce::ScopedLock lock (stateLock);

    if (! slotHasBaseline (slot))
        return 0;

    const auto tree = decodeSlotBlock (block, parameterStateType);

    if (! tree.isValid())
        return 0;

    // No block stores "Bypass": whichever slot is active plays with the live one.
    auto values = trackedValuesOfTree (tree, parameters);

    if (const auto index = findTrackedParameterIndex ("Bypass"); index >= 0)
        if (auto* bypass = parameters.getParameter ("Bypass"))
            values[(size_t) index] = bypass->getValue();

    return measureDirtyMaskOfValues (slotIndex (slot), values);
}

juce::uint32 ComparisonState::measureSlotDirtyMask (int slot)
{
    const juce::ScopedLock lock (stateLock);

    if (slotIndex (slot) != slotIndex (activeSlot()))
        return measureDirtyMaskOfBlock (slot, getStoredSlotState (slot));

    if (! slotHasBaseline (slot))
        return 0;

    TrackedValues live {};

    for (size_t i = 0; i < live.size(); ++i)
        if (auto* parameter = parameters.getParameter (parameterIds[i]))
            live[i] = parameter->getValue();

    return measureDirtyMaskOfValues (slotIndex (slot), live);
}

void ComparisonState::remeasureSlotDirtyMask (int slot)
{
    setSlotDirtyMask (slot, measureSlotDirtyMask (slot));
}

void ComparisonState::captureSlotBaseline (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = slotIndex (slot);
    startEditHold (baselineEditHoldMs);

    auto snapshot = makeBaselineSnapshot (parameters);
    {
        const juce::SpinLock::ScopedLockType info (slotInfoSpin);
        slotBaseline[s].swapWith (snapshot);
    }

    for (size_t i = 0; i < (size_t) kNumTrackedParameters; ++i)
    {
        auto* parameter = parameters.getParameter (TrackedParameterIds[i]);
        baselineValues[s][i].store (parameter != nullptr ? parameter->getValue() : 0.0f);
    }

    setSlotDirtyMask ((int) s, 0);
    clearEditHold();
    signalStateChange();
}

void ComparisonState::setSlotBaselineSnapshot (int slot, const juce::MemoryBlock& snapshot)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = slotIndex (slot);
    auto copy = snapshot;
    {
        const juce::SpinLock::ScopedLockType info (slotInfoSpin);
        slotBaseline[s].swapWith (copy);
    }

    rebuildSlotBaselineValues ((int) s, snapshot);
    signalStateChange();
}

juce::MemoryBlock ComparisonState::getSlotBaselineSnapshot (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const juce::SpinLock::ScopedLockType info (slotInfoSpin);
    return slotBaseline[slotIndex (slot)];
}

TrackedValues ComparisonState::getSlotBaselineValues (int slot)
{
    const juce::ScopedLock lock (stateLock);
    TrackedValues values {};

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = baselineValues[slotIndex (slot)][i].load();

    return values;
}

bool ComparisonState::slotHasBaseline (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const juce::SpinLock::ScopedLockType info (slotInfoSpin);
    return ! slotBaseline[slotIndex (slot)].isEmpty();
}

bool ComparisonState::rebuildSlotBaselineValues (int slot, const juce::MemoryBlock& snapshot)
{
    TrackedValues values {};
    const auto readCleanly = readBaselineSnapshotLeniently (snapshot, values);

    for (size_t i = 0; i < values.size(); ++i)
        baselineValues[slotIndex (slot)][i].store (values[i]);

    return readCleanly;
}

//==============================================================================
// Default-preset rule.

bool ComparisonState::isDefaultPresetPending() const noexcept
{
    // After a host restore a scheduled load would only find the rule decided against.
    return ! defaultPresetHandled.load() && ! hostStateRestored.load();
}

void ComparisonState::loadDefaultPresetOnce()
{
    const juce::ScopedLock lock (stateLock);

    // Decided once per instance, whatever the outcome; a restored host state always wins.
    if (defaultPresetHandled.exchange (true) || hostStateRestored.load())
        return;

    const auto key = chooseDefaultPresetKey (presets);

    if (key.isEmpty())
        return;

    const auto file = existingPresetFile (presets, key);

    if (file == juce::File())
        return;

    startEditHold (applyEditHoldMs);

    // Unchecked on purpose: when the file does not load, both slots still take the live state
    // under the chosen key with fresh baselines.
    presets.loadPresetFile (file);

    isStateA.exchange (true);
    captureLiveStateIntoSlot (0);
    captureLiveStateIntoSlot (1);
    slotsCaptured.store (true);

    setSlotPresetPath (0, key);
    setSlotPresetPath (1, key);
    captureSlotBaseline (0);
    captureSlotBaseline (1);

    for (int slot = 0; slot < 2; ++slot)
        setSlotDirtyMask (slot, 0);

    clearEditHold();
    signalStateChange();
}

//==============================================================================
// Host state.

bool ComparisonState::isLiveBypassOn() const
{
    auto* bypass = parameters.getRawParameterValue ("Bypass");
    return bypass != nullptr && bypass->load() > 0.5f;
}

std::array<juce::MemoryBlock, 2> ComparisonState::captureSlotBlocksForSaving()
{
    const juce::ScopedLock lock (stateLock);
    const juce::SpinLock::ScopedLockType blocks (slotStateSpin);
    captureLiveState (slotState[slotIndex (activeSlot())]);
    return slotState;
}

void ComparisonState::restoreHostState (std::array<SavedSlot, 2>& slots, bool activeIsA, bool globalBypassOn)
{
    const juce::ScopedLock lock (stateLock);

    stateReloadPending.store (true);
    hostStateRestored.store (true);
    startEditHold (applyEditHoldMs);

    juce::MemoryBlock activeBlock = slots[activeIsA ? 0 : 1].stateBlock;
    {
        const juce::SpinLock::ScopedLockType blocks (slotStateSpin);
        slotState[0].swapWith (slots[0].stateBlock);
        slotState[1].swapWith (slots[1].stateBlock);
    }

    isStateA.exchange (activeIsA);
    applySlotState (activeBlock);

    // The saved bypass is the one change a restore may make to it; the same value again is none.
    if (auto* bypass = parameters.getParameter ("Bypass"))
        if (const auto target = globalBypassOn ? 1.0f : 0.0f; bypass->getValue() != target)
            bypass->setValueNotifyingHost (target);

    for (int s = 0; s < 2; ++s)
    {
        setSlotPresetPath (s, slots[(size_t) s].key);
        setSlotBaselineSnapshot (s, slots[(size_t) s].baselineBlock);
    }

    // A saved mark may have been taken at another moment than the values saved beside it, or
    // written by hand: each slot's mark is measured from its values.
    slotsCaptured.store (true);
    clearEditHold();
    remeasureSlotDirtyMask (0);
    remeasureSlotDirtyMask (1);
    requestStateRefresh();
    signalStateChange();
}
