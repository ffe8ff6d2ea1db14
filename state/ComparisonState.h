#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ParameterIds.h"
#include "state/BaselineSnapshot.h"
#include "state/MillisecondCounter.h"

#include <array>
#include <atomic>
#include <functional>

class PresetManager;

// The A/B comparison: two complete settings (slots), each with its stored parameter block, the
// preset key it came from, a baseline and a dirty mask against that baseline, plus the preset
// loads into a slot and the default-preset rule that fills both slots once per instance. The live parameters are always
// the working copy of the active slot; the other one is parked as a block. "Bypass" is global:
// no slot stores it and no slot operation changes it. Slot arguments below 0 mean A, above 1 B.
//
// Locks, always taken in this order:
// - stateLock (re-entrant): every operation below that changes or reads a slot, a key or a
//   baseline holds it for its whole run, as do the host-state reader and writer and the
//   processor's prepareToPlay. The audio thread never takes it.
// - then at most one of the two spin locks, never both:
//   slotStateSpin guards the two stored blocks (slotState). The switches and the state writer
//     capture the live state while they hold it, so the parameter state's own lock is taken
//     inside it.
//   slotInfoSpin guards the preset keys (slotPresetPath) and baseline snapshots (slotBaseline);
//     nothing is taken inside it.
// Everything else is atomic and read without a lock: the dirty masks (compare-and-swap), which
// the parameter listener writes on any thread, the audio thread included; the baseline values,
// the active slot, the edit hold, the change counters and the default-preset flags.
class ComparisonState
{
public:
    // stateReloadPending tells the audio thread that a whole setting replaced the live one;
    // requestPoll asks the message thread to poll soon (any thread, no allocation).
    ComparisonState (juce::AudioProcessorValueTreeState& parameters, PresetManager& presets,
                     std::atomic<bool>& stateReloadPending, std::function<void()> requestPoll);

    // The parameter tree the slots compare with and apply to.
    juce::AudioProcessorValueTreeState& getParameterState() const noexcept { return parameters; }
    juce::CriticalSection& getStateLock() noexcept { return stateLock; }

    // Both slots take the live parameters without preset keys, with fresh baselines; A active.
    void captureInitialState();
    // Fills both slots from the live parameters unless that has happened once already.
    void captureSlotsIfNeverCaptured();

    //==============================================================================
    // Slots.
    int activeSlot() const noexcept;
    void switchToSlotA();
    void switchToSlotB();
    bool copySlot (int fromSlot, int toSlot);

    // A slot's block, the live state for the active slot; true when the block is valid.
    bool getSlotState (int slot, juce::MemoryBlock& result);
    // The block a slot has parked, without capturing the live state for the active one.
    juce::MemoryBlock getStoredSlotState (int slot);
    // A valid block replaces the slot's block; the active slot also puts it live.
    bool storeSlotState (int slot, const juce::MemoryBlock& block);
    // Puts a block live keeping the live "Bypass"; slots, keys and baselines stay.
    bool applySlotState (const juce::MemoryBlock& block);
    bool isValidSlotState (const juce::MemoryBlock& block) const;

    //==============================================================================
    // Preset keys and preset loads.
    // The slot takes the key (or "Factory/Default") and, with hasBaseline, a baseline of the values;
    // its mark is then measured from its own values, never carried over from the source.
    void setSlotPresetAndBaseline (int slot, const juce::String& key, bool hasBaseline,
                                   const TrackedValues& values);
    bool loadDefaultPresetIntoSlot (int slot);
    void setSlotPresetPath (int slot, const juce::String& key);
    juce::String getSlotPresetPath (int slot);

    // What a preset load did, for the window to show.
    struct PresetLoadResult
    {
        bool loaded = false;
        int slot = 0;         // the slot that took the preset
        juce::String key;     // the key that slot now holds
    };

    // The preset of a key becomes the active slot's: the whole live parameter tree takes it
    // except "Bypass", which keeps its live value, and the slot takes the key and a fresh
    // baseline. An empty key loads the default preset. A key that names no preset file, or a file
    // that does not load, changes nothing.
    PresetLoadResult loadPresetIntoActiveSlot (const juce::String& key);

    //==============================================================================
    // Baselines and dirty tracking.
    void captureSlotBaseline (int slot);
    void setSlotBaselineSnapshot (int slot, const juce::MemoryBlock& snapshot);
    juce::MemoryBlock getSlotBaselineSnapshot (int slot);
    TrackedValues getSlotBaselineValues (int slot);
    bool slotHasBaseline (int slot);
    void setSlotDirtyMask (int slot, juce::uint32 mask);
    juce::uint32 getSlotDirtyMask (int slot) const noexcept;
    // The modified mark: the mask is not empty.
    bool isSlotDirty (int slot) const noexcept;

    // The mask is derived data: the parameters whose values differ from the slot's baseline, the
    // live values for the active slot, the parked block's for the other; 0 without a baseline.
    // Every operation that puts values or a baseline in place measures it again.
    juce::uint32 measureSlotDirtyMask (int slot);
    // The mask a block's values call for against the slot's baseline.
    juce::uint32 measureDirtyMaskOfBlock (int slot, const juce::MemoryBlock& block);

    int findTrackedParameterIndex (const juce::String& id) const noexcept;

    // The parameter listener's work: on any thread, no lock, no allocation.
    void parameterChanged (const juce::String& parameterID) noexcept;
    // Asks the next poll to recompute the active slot's mask.
    void requestStateRefresh() noexcept;
    // The poll's full recompute, when one was requested (message thread); also the parked
    // slot's, after "Bypass" moved or when a listener marked it while a switch parked it.
    void recomputeActiveSlotDirtyMask();

    // Mutes the parameter listener while a whole setting is applied.
    void startEditHold (int milliseconds) noexcept;
    void clearEditHold() noexcept;
    bool isEditHoldActive() const noexcept;

    // Moves whenever the editor must redraw: a dirty flag, baseline, key, switch or restore.
    juce::uint32 getStateChangeCounter() const noexcept { return stateChangeCounter.load (std::memory_order_acquire); }
    // Moves with the counter above for every change but that of a modified mark alone (which host
    // automation makes all the time): a key, baseline, stored setting, the active slot, a restore.
    // It moves first, so a reader that sees the counter above move sees this one move with it.
    juce::uint32 getSlotChangeCounter() const noexcept { return slotChangeCounter.load (std::memory_order_acquire); }

    //==============================================================================
    // Default-preset rule: the default preset goes into both slots once per instance, unless
    // the host restored a state first.
    void loadDefaultPresetOnce();
    // Neither decided nor overruled yet, so a scheduled load would still do something.
    bool isDefaultPresetPending() const noexcept;
    bool isDefaultPresetHandled() const noexcept { return defaultPresetHandled.load(); }
    // Decides the rule without loading, for a caller that brings its own settings.
    void declineDefaultPreset() noexcept { defaultPresetHandled.store (true); }
    bool wasHostStateRestored() const noexcept { return hostStateRestored.load(); }

    //==============================================================================
    // What the host state carries of the comparison.
    struct SavedSlot
    {
        juce::MemoryBlock stateBlock, baselineBlock;
        juce::String key;
    };

    // The saved active slot holds the live values of this moment. Call under the state lock.
    std::array<juce::MemoryBlock, 2> captureSlotBlocksForSaving();

    // Puts a host state in place: both slots' blocks, keys and baselines, the active slot and the
    // global "Bypass"; both masks are measured from the values. Marks the host state as restored
    // for good.
    void restoreHostState (std::array<SavedSlot, 2>& slots, bool activeIsA, bool globalBypassOn);

    // Whether the live plain "Bypass" value is on.
    bool isLiveBypassOn() const;

private:
    static size_t slotIndex (int slot) noexcept { return slot <= 0 ? 0 : 1; }

    // Moves both counters; a change of a mark alone moves only the state counter.
    void signalStateChange() noexcept;
    void signalMarkChange() noexcept;
    void switchToSlot (int slot);
    void captureLiveState (juce::MemoryBlock& block);
    void captureLiveStateIntoSlot (int slot);
    bool applyBlockKeepingBypass (const juce::MemoryBlock& block);
    bool loadPresetKeepingBypass (const juce::File& file);
    bool rebuildSlotBaselineValues (int slot, const juce::MemoryBlock& snapshot);
    juce::uint32 measureDirtyMaskOfValues (size_t slot, const TrackedValues& values);
    void remeasureSlotDirtyMask (int slot);

    juce::AudioProcessorValueTreeState& parameters;
    PresetManager& presets;
    std::atomic<bool>& stateReloadPending;
    std::function<void()> requestPoll;

    juce::CriticalSection stateLock;
    juce::SpinLock slotStateSpin, slotInfoSpin;

    std::array<juce::MemoryBlock, 2> slotState;          // slotStateSpin
    std::array<juce::String, 2> slotPresetPath;          // slotInfoSpin
    std::array<juce::MemoryBlock, 2> slotBaseline;       // slotInfoSpin
    std::array<std::array<std::atomic<float>, kNumTrackedParameters>, 2> baselineValues {};
    std::array<std::atomic<juce::uint32>, 2> slotDirtyMask {};

    std::array<juce::String, kNumTrackedParameters> parameterIds;
    std::array<juce::int32, kNumTrackedParameters> parameterIdHashes {};

    std::atomic<bool> isStateA { true };
    std::atomic<bool> slotsCaptured { false };
    std::atomic<bool> hostStateRestored { false };
    std::atomic<bool> defaultPresetHandled { false };
    std::atomic<bool> dirtyRecomputeRequested { false };
    std::atomic<bool> parkedRecomputeRequested { false };
    std::atomic<juce::uint32> editHoldUntilMs { 0 };
    std::atomic<juce::uint32> stateChangeCounter { 0 };
    std::atomic<juce::uint32> slotChangeCounter { 0 };

    JUCE_DECLARE_NON_COPYABLE (ComparisonState)
};
