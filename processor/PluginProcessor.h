#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "processor/Engine.h"
#include "processor/LatencyPublication.h"
#include "processor/MessageThreadPoller.h"
#include "processor/MeterFeed.h"
#include "processor/ParameterLayout.h"
#include "state/BaselineSnapshot.h"
#include "state/PresetManager.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// Index into rawParameterValues.
enum class RawParam : int
{
    ceiling, drive, clipMode, oversampling, dualMono, msPostClip, bypass,
    safeLimiterMode, input, output, midVolume, sideVolume, outputHPF, outputLPF,
    count
};

using TransportState = juce::int32; // 0 no position, 1 stopped, 2 playing or recording

class TrovanelloAudioProcessor : public juce::AudioProcessor,
                                 public juce::ChangeBroadcaster,
                                 public juce::AudioProcessorValueTreeState::Listener
{
public:
    TrovanelloAudioProcessor();
    ~TrovanelloAudioProcessor() override;

    //==============================================================================
    // Host-facing overrides.
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void numChannelsChanged() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    // Accessors for the meters and the editor (any thread).
    const MeterFeed& getMeterFeed() const noexcept { return meterFeed; }
    TransportState getTransportState() const noexcept { return meterFeed.getTransportState(); }
    bool isTransportPlaying() const noexcept { return getTransportState() == 2; }
    bool hasTransportPosition() const noexcept { return getTransportState() != 0; }
    juce::int32 getMeterBlockCounter() const noexcept { return meterFeed.getBlockCounter(); }
    float getGainReductionDb (int channel) const noexcept { return meterFeed.getGainReductionDb (channel); }
    float getOutputPeakDb (int channel) const noexcept { return meterFeed.getOutputPeakDb (channel); }
    juce::uint32 getStateChangeCounter() const noexcept { return stateChangeCounter.load (std::memory_order_acquire); }
    bool isDeltaListen() const noexcept { return deltaListen.load (std::memory_order_relaxed); }
    void setDeltaListen (bool shouldListen) noexcept { deltaListen.store (shouldListen, std::memory_order_relaxed); }

    // True when millisecond-counter value a lies before b, across the 32-bit wrap.
    static bool isBeforeWrapping (juce::uint32 a, juce::uint32 b) noexcept
    {
        return static_cast<juce::int32> (a - b) < 0;
    }

    //==============================================================================
    // The kernel's tuning block and the editor flags, for the editor (message thread). The
    // tuning's setters keep each value's range and ignore NaN, infinity and indexes out of range.
    DspTuning& tuning() noexcept { return engine.tuning(); }
    const DspTuning& tuning() const noexcept { return engine.tuning(); }
    bool getUiShortcutsEnabled() const noexcept { return uiShortcutsEnabled.load (std::memory_order_relaxed); }
    void setUiShortcutsEnabled (bool enabled) noexcept { uiShortcutsEnabled.store (enabled, std::memory_order_relaxed); }
    bool getUiAdvPanelOpen() const noexcept { return uiAdvPanelOpen.load (std::memory_order_relaxed); }
    void setUiAdvPanelOpen (bool open) noexcept { uiAdvPanelOpen.store (open, std::memory_order_relaxed); }

    //==============================================================================
    // Message-thread poll and listener registration.
    void pollMessageThread();
    void addParameterListeners();
    void removeParameterListeners();
    void applyOversamplingWriteBack();
    void applyPublishedLatency();

    // Raised whenever the A/B state, a preset key, a baseline or a dirty flag changed.
    void signalStateChange() noexcept
    {
        stateChangeCounter.fetch_add (1, std::memory_order_acq_rel);
        messagePoller.raise();
    }

    //==============================================================================
    // A/B comparison, dirty tracking, presets and the default-preset rule.
    // Slot arguments below 0 mean A, above 1 mean B.

    // Dirty tracking and baselines (state/DirtyTracking.cpp).
    int activeSlot() const noexcept;
    int findTrackedParameterIndex (const juce::String& id) const noexcept;
    void startEditHold (int milliseconds) noexcept;
    void clearEditHold() noexcept;
    bool isEditHoldActive() const noexcept;
    void setSlotDirtyMask (int slot, juce::uint32 mask);
    juce::uint32 getSlotDirtyMask (int slot) const noexcept;
    bool isSlotDirty (int slot) const noexcept;
    void captureSlotBaseline (int slot);
    void setSlotBaselineSnapshot (int slot, const juce::MemoryBlock& snapshot);
    juce::MemoryBlock getSlotBaselineSnapshot (int slot);
    TrackedValues getSlotBaselineValues (int slot);
    bool slotHasBaseline (int slot);
    bool rebuildSlotBaselineValues (int slot, const juce::MemoryBlock& snapshot);
    void recomputeActiveSlotDirtyMask();

    // Comparison slots (state/ComparisonSlots.cpp).
    void captureLiveState (juce::MemoryBlock& block);
    void captureLiveState (int slot); // into the slot's stored block, under slotStateSpin
    bool isValidSlotState (const juce::MemoryBlock& block) const;
    bool getSlotState (int slot, juce::MemoryBlock& result);
    bool storeSlotState (int slot, const juce::MemoryBlock& block);
    bool applySlotState (const juce::MemoryBlock& block);
    void switchToSlotA();
    void switchToSlotB();
    bool copySlot (int fromSlot, int toSlot);
    void setSlotPresetAndBaseline (int slot, const juce::String& key, bool dirty, bool hasBaseline,
                                   const TrackedValues& values);
    bool loadDefaultPresetIntoSlot (int slot);
    void setSlotPresetPath (int slot, const juce::String& key);
    void clearSlotPresetPath (int slot);
    juce::String getSlotPresetPath (int slot);

    void loadDefaultPresetOnce();
    void scheduleDefaultPresetLoad();

    struct DefaultPresetTimer : public juce::Timer
    {
        explicit DefaultPresetTimer (TrovanelloAudioProcessor& o) : owner (o) {}
        ~DefaultPresetTimer() override { stopTimer(); }
        void timerCallback() override;
        TrovanelloAudioProcessor& owner;
    };

    float getRawValue (RawParam which) const noexcept
    {
        const auto* p = rawParameterValues[static_cast<size_t> (which)];
        return p != nullptr ? p->load (std::memory_order_relaxed) : 0.0f;
    }

    //==============================================================================
    // Parameter state and A/B comparison state.
    juce::AudioProcessorValueTreeState valueTreeState;
    std::array<juce::MemoryBlock, 2> slotState;
    juce::CriticalSection stateLock;
    juce::SpinLock slotStateSpin;
    std::atomic<bool> isStateA { true };
    std::atomic<bool> slotsCaptured { false };
    std::atomic<bool> uiAdvPanelOpen { false };
    std::atomic<bool> uiShortcutsEnabled { true };
    std::unique_ptr<PresetManager> presetManager;
    juce::SpinLock slotInfoSpin;
    std::array<juce::String, 2> slotPresetPath;
    std::array<juce::MemoryBlock, 2> slotBaseline;
    std::array<std::atomic<bool>, 2> slotDirty {};
    std::atomic<bool> hostStateRestored { false };
    std::atomic<bool> defaultPresetHandled { false };
    std::array<juce::String, kNumTrackedParameters> parameterIds;
    std::array<juce::int32, kNumTrackedParameters> parameterIdHashes {};
    std::array<std::array<std::atomic<float>, kNumTrackedParameters>, 2> baselineValues {};
    std::array<std::atomic<juce::uint32>, 2> slotDirtyMask {};
    std::atomic<juce::uint32> editHoldUntilMs { 0 };
    std::atomic<juce::uint32> stateChangeCounter { 0 };
    std::atomic<bool> dirtyRecomputeRequested { false };

    kovRIX::rt::MessageThreadPoller messagePoller;

    //==============================================================================
    // Latency publication and preparation.
    LatencyPublication latencyPublication;
    std::atomic<std::uint64_t> prepareGenerationCounter { 0 };
    std::atomic<std::uint64_t> currentPrepareGeneration { 0 };
    std::atomic<int> latestPublishedLatency { 0 };
    std::atomic<int> latencyReportedToHost { 0 };
    std::atomic<bool> isPrepared { false };
    std::atomic<bool> stateReloadPending { false };
    std::atomic<bool> oversamplingWriteBackPending { false };
    std::atomic<juce::int32> oversamplingWriteBackIndex { 0 };
    std::atomic<juce::uint32> oversamplingWriteBacksApplied { 0 };

    DefaultPresetTimer defaultPresetTimer { *this };

    //==============================================================================
    // Engine.

    // The engine's view of the plug-in: parameters once per chunk, and what a live oversampling
    // switch needs from outside.
    struct EngineConnection : EngineHost
    {
        explicit EngineConnection (TrovanelloAudioProcessor& o) : owner (o) {}
        EngineSettings readSettings() noexcept override;
        int requestedChoice() noexcept override;
        bool consumeStateReload() noexcept override;
        void publishLatency (int latency, std::uint64_t changeId) noexcept override;
        int latencyReportedToHost() noexcept override;
        void requestWriteBack (int choice) noexcept override;
        std::uint32_t writeBacksApplied() noexcept override;
        TrovanelloAudioProcessor& owner;
    };

    std::atomic<bool> transportStopSeen { true };
    MeterFeed meterFeed;
    EngineConnection engineConnection { *this };
    Engine engine { engineConnection, meterFeed };

    EngineParameterValues readEngineParameterValues() const noexcept;
    double currentRate() const noexcept;
    // Latency record: written on the audio thread, reported on the message thread.
    void publishLatency (int latency, std::uint64_t changeId) noexcept;
    void syncLatencyToHost();

    //==============================================================================
    // Listening aid (never saved).
    std::atomic<bool> deltaListen { false };

    std::array<std::atomic<float>*, static_cast<size_t> (RawParam::count)> rawParameterValues {};
    juce::uint32 transportPollBlockCounter = 0;

private:
    TransportState readTransport() noexcept;

    // State and A/B internals.
    void requestStateRefresh() noexcept;
    bool applyBlockKeepingBypass (const juce::MemoryBlock& block);
    void switchToSlot (int slot);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrovanelloAudioProcessor)
};
