/*
 * Tracks, for each of the two slots, which tracked parameters differ from that slot's baseline, as
 * one bit per parameter in an atomic mask plus an atomic dirty flag. A baseline is a snapshot
 * block kept under slotInfoSpin, together with per-parameter normalised values that
 * parameterChanged reads without locks. parameterChanged updates a single bit at once and then
 * sets the request flag that recomputeActiveSlotDirtyMask consumes to rebuild the whole mask under
 * stateLock. While an edit hold is running, per-change updates are skipped, so writing a baseline
 * or loading a preset does not mark bits.
 */
#include "processor/PluginProcessor.h"

#include "state/BaselineSnapshot.h"
#include "state/ParameterCompare.h"

namespace
{
size_t slotIndex (int slot) noexcept
{
    // Any slot at or below 0 maps to 0 and any other to 1, so out-of-range numbers such as -1 or 5
    // still index inside the two-element arrays.
    return slot <= 0 ? 0 : 1;
}
} // namespace

int TrovanelloAudioProcessor::activeSlot() const noexcept
{
    return isStateA.load() ? 0 : 1;
}

int TrovanelloAudioProcessor::findTrackedParameterIndex (const juce::String& id) const noexcept
{
    // Comparing the cheap hash first skips most string comparisons; a matching hash still needs
    // full equality. The result is -1 for an untracked id.
    const auto hash = id.hashCode();

    for (size_t i = 0; i < parameterIds.size(); ++i)
        if (parameterIdHashes[i] == hash && parameterIds[i] == id)
            return (int) i;

    return -1;
}

//==============================================================================
void TrovanelloAudioProcessor::startEditHold (int milliseconds) noexcept
{
    // Negative durations count as 0. The sum may wrap past 2^32, which isBeforeWrapping allows
    // for.
    editHoldUntilMs.store (juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds));
}

void TrovanelloAudioProcessor::clearEditHold() noexcept
{
    editHoldUntilMs.store (0);
}

bool TrovanelloAudioProcessor::isEditHoldActive() const noexcept
{
    const auto deadline = editHoldUntilMs.load();
    // A deadline of 0 means no hold.
    return deadline != 0 && isBeforeWrapping (juce::Time::getMillisecondCounter(), deadline);
}

//==============================================================================
void TrovanelloAudioProcessor::setSlotDirtyMask (int slot, juce::uint32 mask)
{
    const auto s = slotIndex (slot);
    slotDirtyMask[s].store (mask);

    // exchange returns the previous flag, so a change is signalled only when the slot flips
    // between clean and dirty; going from mask 0b100 to 0b110 signals nothing.
    if (slotDirty[s].exchange (mask != 0) != (mask != 0))
        signalStateChange();
}

juce::uint32 TrovanelloAudioProcessor::getSlotDirtyMask (int slot) const noexcept
{
    return slotDirtyMask[slotIndex (slot)].load();
}

bool TrovanelloAudioProcessor::isSlotDirty (int slot) const noexcept
{
    return slotDirty[slotIndex (slot)].load();
}

void TrovanelloAudioProcessor::requestStateRefresh() noexcept
{
    dirtyRecomputeRequested.store (true);
    messagePoller.raise();
}

// Runs on whichever thread changed the parameter, the audio thread included: no locks, no
// allocation, only atomics.
void TrovanelloAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    // The destructor requests a full refresh on every return path, including the early returns
    // during a hold or for an untracked id.
    struct RefreshOnExit
    {
        TrovanelloAudioProcessor& owner;
        ~RefreshOnExit() { owner.requestStateRefresh(); }
    } refreshOnExit { *this };

    if (isEditHoldActive())
        return;

    const auto index = findTrackedParameterIndex (parameterID);

    if (index < 0)
        return;

    const auto s = slotIndex (activeSlot());
    auto* parameter = valueTreeState.getParameter (parameterID);
    const auto current = parameter != nullptr ? parameter->getValue() : 0.0f;
    // Values are compared after quantisation, so a difference finer than two decimals does not
    // mark the parameter.
    const auto equal = parameterValuesEqual (valueTreeState, parameterID, current, baselineValues[s][(size_t) index].load());

    // The tracked index doubles as the bit position: index 3 gives 0b1000.
    const auto bit = 1u << index;
    auto mask = slotDirtyMask[s].load();
    auto updated = equal ? (mask & ~bit) : (mask | bit);

    // On failure compare_exchange_weak reloads mask with the current value, and the update is
    // rebuilt from it, so bits set concurrently for other parameters are kept.
    while (! slotDirtyMask[s].compare_exchange_weak (mask, updated))
        updated = equal ? (mask & ~bit) : (mask | bit);

    if (slotDirty[s].exchange (updated != 0) != (updated != 0))
        signalStateChange();
}

void TrovanelloAudioProcessor::recomputeActiveSlotDirtyMask()
{
    // Consuming the flag collapses several requests into one recompute.
    if (! dirtyRecomputeRequested.exchange (false))
        return;

    const juce::ScopedLock lock (stateLock);
    const auto s = slotIndex (activeSlot());
    juce::uint32 mask = 0;

    for (size_t i = 0; i < parameterIds.size(); ++i)
        if (auto* parameter = valueTreeState.getParameter (TrackedParameterIds[i]))
            if (! parameterValuesEqual (valueTreeState, TrackedParameterIds[i], parameter->getValue(), baselineValues[s][i].load()))
                mask |= 1u << i;

    setSlotDirtyMask ((int) s, mask);
}

//==============================================================================
void TrovanelloAudioProcessor::captureSlotBaseline (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = slotIndex (slot);
    // The hold keeps parameterChanged from marking bits while the baseline is taken; the mask is
    // then reset to 0 and the hold cleared.
    startEditHold (150);

    // The snapshot is built before the spin lock is taken, so the lock covers only the swap.
    auto snapshot = makeBaselineSnapshot (valueTreeState);
    {
        const juce::SpinLock::ScopedLockType info (slotInfoSpin);
        slotBaseline[s].swapWith (snapshot);
    }

    for (size_t i = 0; i < (size_t) kNumTrackedParameters; ++i)
    {
        auto* parameter = valueTreeState.getParameter (TrackedParameterIds[i]);
        baselineValues[s][i].store (parameter != nullptr ? parameter->getValue() : 0.0f);
    }

    setSlotDirtyMask ((int) s, 0);
    clearEditHold();
    signalStateChange();
}

void TrovanelloAudioProcessor::setSlotBaselineSnapshot (int slot, const juce::MemoryBlock& snapshot)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = slotIndex (slot);
    auto copy = snapshot;
    {
        const juce::SpinLock::ScopedLockType info (slotInfoSpin);
        slotBaseline[s].swapWith (copy);
    }

    // The per-parameter values come from the snapshot, not from the live parameters. Unlike
    // captureSlotBaseline, this leaves the dirty mask and the hold as they were.
    rebuildSlotBaselineValues ((int) s, snapshot);
    signalStateChange();
}

juce::MemoryBlock TrovanelloAudioProcessor::getSlotBaselineSnapshot (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const juce::SpinLock::ScopedLockType info (slotInfoSpin);
    return slotBaseline[slotIndex (slot)];
}

TrackedValues TrovanelloAudioProcessor::getSlotBaselineValues (int slot)
{
    const juce::ScopedLock lock (stateLock);
    TrackedValues values {};

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = baselineValues[slotIndex (slot)][i].load();

    return values;
}

bool TrovanelloAudioProcessor::slotHasBaseline (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const juce::SpinLock::ScopedLockType info (slotInfoSpin);
    return ! slotBaseline[slotIndex (slot)].isEmpty();
}

bool TrovanelloAudioProcessor::rebuildSlotBaselineValues (int slot, const juce::MemoryBlock& snapshot)
{
    TrackedValues values {};
    // Whatever the lenient read fills is stored, even when it returns false; entries it did not
    // fill stay 0.
    const auto readCleanly = readBaselineSnapshotLeniently (snapshot, values);

    for (size_t i = 0; i < values.size(); ++i)
        baselineValues[slotIndex (slot)][i].store (values[i]);

    return readCleanly;
}
