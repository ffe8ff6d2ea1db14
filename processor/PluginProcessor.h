#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/LatencyPublication.h"
#include "processor/MessageThreadPoller.h"
#include "processor/ParameterLayout.h"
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

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    // Accessors for the meters and the editor (any thread).
    TransportState getTransportState() const noexcept { return transportState.load (std::memory_order_relaxed); }
    bool isTransportPlaying() const noexcept { return getTransportState() == 2; }
    bool hasTransportPosition() const noexcept { return getTransportState() != 0; }
    juce::int32 getMeterBlockCounter() const noexcept { return meterBlockCounter.load (std::memory_order_acquire); }
    float getGainReductionDb (int channel) const noexcept { return gainReductionDb[channel == 0 ? 0 : 1].load (std::memory_order_relaxed); }
    float getOutputPeakDb (int channel) const noexcept { return outputPeakDb[channel == 0 ? 0 : 1].load (std::memory_order_relaxed); }
    juce::uint32 getStateChangeCounter() const noexcept { return stateChangeCounter.load (std::memory_order_acquire); }
    bool isDeltaListen() const noexcept { return deltaListen.load (std::memory_order_relaxed); }
    void setDeltaListen (bool shouldListen) noexcept { deltaListen.store (shouldListen, std::memory_order_relaxed); }

    // True when millisecond-counter value a lies before b, across the 32-bit wrap.
    static bool isBeforeWrapping (juce::uint32 a, juce::uint32 b) noexcept
    {
        return static_cast<juce::int32> (a - b) < 0;
    }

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
    void captureLiveState (int slot);
    void captureSlotBaseline (int slot);
    void recomputeActiveSlotDirtyMask();
    void loadDefaultPresetOnce();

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
    std::atomic<bool> isPrepared { false };
    std::atomic<bool> switchBusy { false };
    std::atomic<bool> stateReloadPending { false };
    std::atomic<bool> oversamplingWriteBackPending { false };
    std::atomic<juce::int32> oversamplingWriteBackIndex { 0 };

    DefaultPresetTimer defaultPresetTimer { *this };

    //==============================================================================
    // Engine.
    double preparedSampleRate = 44100.0;
    int preparedChannels = 0;
    int preparedBlockSize = 0;
    juce::AudioBuffer<float> dryBuffer;
    std::vector<float> ceilingPerSample, drivePerSample, autoGainPerSample, msPostPerSample,
                       midPerSample, sidePerSample, outputPerSample;
    std::atomic<bool> transportStopSeen { true };
    std::array<std::atomic<float>, 2> outputPeakDb { -100.0f, -100.0f };
    std::array<std::atomic<float>, 2> gainReductionDb { 0.0f, 0.0f };
    std::atomic<juce::int32> meterBlockCounter { 0 };
    std::atomic<TransportState> transportState { 0 };

    //==============================================================================
    // Tuning and listening aids (never saved).
    std::atomic<bool> deltaListen { false };

    std::array<std::atomic<float>*, static_cast<size_t> (RawParam::count)> rawParameterValues {};
    juce::uint32 transportPollBlockCounter = 0;

private:
    void destroyRunTimeState();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrovanelloAudioProcessor)
};
