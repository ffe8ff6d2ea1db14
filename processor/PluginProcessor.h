#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "processor/engine/Engine.h"
#include "processor/LatencyPublication.h"
#include "processor/MessageThreadPoller.h"
#include "processor/MeterFeed.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterLayout.h"
#include "state/ComparisonState.h"
#include "state/PresetManager.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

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
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;   // editor/EditorFactory.cpp: the window sits above the processor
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
    juce::uint32 getStateChangeCounter() const noexcept { return comparisonState->getStateChangeCounter(); }
    bool isDeltaListen() const noexcept { return deltaListen.load (std::memory_order_relaxed); }
    void setDeltaListen (bool shouldListen) noexcept { deltaListen.store (shouldListen, std::memory_order_relaxed); }

    // True when millisecond-counter value a lies before b, across the 32-bit wrap.
    static bool isBeforeWrapping (juce::uint32 a, juce::uint32 b) noexcept
    {
        return ::isBeforeWrapping (a, b);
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
    // The message-thread poll: the latency the audio thread published, an oversampling choice
    // to show the host, and the dirty recompute.
    void pollMessageThread();

    //==============================================================================
    // A/B comparison, dirty tracking and the default-preset rule, for the host calls above and
    // the window.
    ComparisonState& comparison() noexcept { return *comparisonState; }
    bool isDefaultPresetLoadScheduled() const noexcept { return defaultPresetTimer.isTimerRunning(); }

    float getRawValue (RawParam which) const noexcept
    {
        const auto* p = rawParameterValues[static_cast<size_t> (which)];
        return p != nullptr ? p->load (std::memory_order_relaxed) : 0.0f;
    }

    // Members are declared in the order they must be built; the access sections follow it.

    //==============================================================================
    // Parameter state, presets and editor flags.
    juce::AudioProcessorValueTreeState valueTreeState;

private:
    // Written by the window through their accessors, read and restored by the host's state calls
    // on whichever thread the host uses.
    std::atomic<bool> uiAdvPanelOpen { false };
    std::atomic<bool> uiShortcutsEnabled { true };

public:
    std::unique_ptr<PresetManager> presetManager;

    kovRIX::rt::MessageThreadPoller messagePoller;

private:
    // Tests stand in for the audio thread and the host through it (tests/support).
    friend struct ProcessorTestSeam;

    void addParameterListeners();
    void removeParameterListeners();
    void applyOversamplingWriteBack();
    void applyPublishedLatency();
    // Starts the one-shot timer that applies the default preset, unless that is decided.
    void scheduleDefaultPresetLoad();

    struct DefaultPresetTimer : public juce::Timer
    {
        explicit DefaultPresetTimer (TrovanelloAudioProcessor& o) : owner (o) {}
        ~DefaultPresetTimer() override { stopTimer(); }
        void timerCallback() override;
        TrovanelloAudioProcessor& owner;
    };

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
    // The host's own bypass button is on for the block being processed (audio thread only).
    bool hostBypassEngaged = false;
    EngineConnection engineConnection { *this };

public:
    // The engine and the meter values it writes; tests drive and read them directly.
    MeterFeed meterFeed;
    Engine engine { engineConnection, meterFeed };

private:
    EngineParameterValues readEngineParameterValues() const noexcept;
    double currentRate() const noexcept;
    // Latency record: written on the audio thread, reported on the message thread.
    void publishLatency (int latency, std::uint64_t changeId) noexcept;
    void syncLatencyToHost();
    TransportState readTransport() noexcept;

    //==============================================================================
    // Listening aid (never saved).
    std::atomic<bool> deltaListen { false };

    std::array<std::atomic<float>*, static_cast<size_t> (RawParam::count)> rawParameterValues {};
    juce::uint32 transportPollBlockCounter = 0;

    // Created once the preset manager exists; lives exactly as long as the processor.
    std::unique_ptr<ComparisonState> comparisonState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrovanelloAudioProcessor)
};
