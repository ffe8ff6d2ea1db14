#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "processor/CeilingLimiter.h"
#include "processor/ClipKernel.h"
#include "processor/DcWatchdog.h"
#include "processor/DspTuning.h"
#include "processor/EngineParameters.h"
#include "processor/LatencyPublication.h"
#include "processor/MessageThreadPoller.h"
#include "processor/OversamplingSwitch.h"
#include "processor/SafeLimiter.h"
#include "processor/StereoStage.h"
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
    juce::uint32 getStateChangeCounter() const noexcept { return comparisonState->getStateChangeCounter(); }
    bool isDeltaListen() const noexcept { return deltaListen.load (std::memory_order_relaxed); }
    void setDeltaListen (bool shouldListen) noexcept { deltaListen.store (shouldListen, std::memory_order_relaxed); }

    // True when millisecond-counter value a lies before b, across the 32-bit wrap.
    static bool isBeforeWrapping (juce::uint32 a, juce::uint32 b) noexcept
    {
        return ComparisonState::isBeforeWrapping (a, b);
    }

    //==============================================================================
    // DSP tuning block and editor flags, for the editor (message thread). Setters keep each
    // value's range and ignore NaN, infinity and indexes out of range.
    bool isMemoryOn() const noexcept { return dspTuning.isMemoryOn(); }
    bool isSlewOn() const noexcept { return dspTuning.isSlewOn(); }
    bool isDriveOn() const noexcept { return dspTuning.isDriveOn(); }
    bool isStaticBiasOn() const noexcept { return dspTuning.isStaticBiasOn(); }
    bool isDynamicBiasOn() const noexcept { return dspTuning.isDynamicBiasOn(); }
    bool isTransientOn() const noexcept { return dspTuning.isTransientOn(); }
    void setMemoryOn (bool on) noexcept { dspTuning.setMemoryOn (on); }
    void setSlewOn (bool on) noexcept { dspTuning.setSlewOn (on); }
    void setDriveOn (bool on) noexcept { dspTuning.setDriveOn (on); }
    void setStaticBiasOn (bool on) noexcept { dspTuning.setStaticBiasOn (on); }
    void setDynamicBiasOn (bool on) noexcept { dspTuning.setDynamicBiasOn (on); }
    void setTransientOn (bool on) noexcept { dspTuning.setTransientOn (on); }
    float getExciter() const noexcept { return dspTuning.getExciter(); }
    float getRectifier() const noexcept { return dspTuning.getRectifier(); }
    float getTransient() const noexcept { return dspTuning.getTransient(); }
    float getPreCurveHighPassHz() const noexcept { return dspTuning.getPreCurveHighPassHz(); }
    float getPostCurveHighPassHz() const noexcept { return dspTuning.getPostCurveHighPassHz(); }
    float getStereoMismatch() const noexcept { return dspTuning.getStereoMismatch(); }
    float getSaturationPush() const noexcept { return dspTuning.getSaturationPush(); }
    void setExciter (float v) noexcept { dspTuning.setExciter (v); }
    void setRectifier (float v) noexcept { dspTuning.setRectifier (v); }
    void setTransient (float v) noexcept { dspTuning.setTransient (v); }
    void setPreCurveHighPassHz (float v) noexcept { dspTuning.setPreCurveHighPassHz (v); }
    void setPostCurveHighPassHz (float v) noexcept { dspTuning.setPostCurveHighPassHz (v); }
    void setStereoMismatch (float v) noexcept { dspTuning.setStereoMismatch (v); }
    void setSaturationPush (float v) noexcept { dspTuning.setSaturationPush (v); }
    float getModeAutoGainOffsetDb (int mode) const noexcept { return dspTuning.getModeAutoGainOffsetDb (mode); }
    float getModeAutoGainDb (int mode) const noexcept { return dspTuning.getModeAutoGainDb (mode); }
    float getModeEqScale (int mode) const noexcept { return dspTuning.getModeEqScale (mode); }
    float getCurveCoefficient (int index) const noexcept { return dspTuning.getCurveCoefficient (index); }
    void setModeAutoGainOffsetDb (int mode, float v) noexcept { dspTuning.setModeAutoGainOffsetDb (mode, v); }
    void setModeAutoGainDb (int mode, float v) noexcept { dspTuning.setModeAutoGainDb (mode, v); }
    void setModeEqScale (int mode, float v) noexcept { dspTuning.setModeEqScale (mode, v); }
    void setCurveCoefficient (int index, float v) noexcept { dspTuning.setCurveCoefficient (index, v); }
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

    //==============================================================================
    // A/B comparison, dirty tracking and the default-preset rule, for the host calls above and
    // the window.
    ComparisonState& comparison() noexcept { return *comparisonState; }

    // Starts the one-shot timer that applies the default preset, unless that is decided.
    void scheduleDefaultPresetLoad();
    bool isDefaultPresetLoadScheduled() const noexcept { return defaultPresetTimer.isTimerRunning(); }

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
    // Parameter state, presets and editor flags.
    juce::AudioProcessorValueTreeState valueTreeState;
    std::atomic<bool> uiAdvPanelOpen { false };
    std::atomic<bool> uiShortcutsEnabled { true };
    std::unique_ptr<PresetManager> presetManager;

    kovRIX::rt::MessageThreadPoller messagePoller;

    //==============================================================================
    // Latency publication and preparation.
    LatencyPublication latencyPublication;
    std::atomic<std::uint64_t> prepareGenerationCounter { 0 };
    std::atomic<std::uint64_t> currentPrepareGeneration { 0 };
    std::atomic<std::uint64_t> latencyChangeCounter { 0 };
    std::atomic<int> latestPublishedLatency { 0 };
    std::atomic<int> latencyReportedToHost { 0 };
    std::atomic<bool> isPrepared { false };
    std::atomic<bool> switchBusy { false };
    std::atomic<bool> stateReloadPending { false };
    std::atomic<bool> oversamplingWriteBackPending { false };
    std::atomic<juce::int32> oversamplingWriteBackIndex { 0 };
    std::atomic<juce::uint32> oversamplingWriteBacksApplied { 0 };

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

    //------------------------------------------------------------------------------
    // Engine DSP, driven from processor/Engine.cpp.
    using AlignmentDelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>;

    // The processor side of a live oversampling switch.
    struct SwitchEnvironment : OversamplingSwitch::Environment
    {
        explicit SwitchEnvironment (TrovanelloAudioProcessor& o) : owner (o) {}
        int requestedChoice() noexcept override;
        bool consumeStateReload() noexcept override;
        std::uint64_t newChangeId() noexcept override;
        void publishLatency (int latency, std::uint64_t changeId) noexcept override;
        int latencyReportedToHost() noexcept override;
        bool isPrepared() noexcept override;
        void resetForNewChoice (int choice) noexcept override;
        void requestWriteBack (int choice) noexcept override;
        std::uint32_t writeBacksApplied() noexcept override;
        TrovanelloAudioProcessor& owner;
    };

    EngineParameters engineParameters;
    int clipMode = 0;
    ClipKernel clipKernel;
    juce::SmoothedValue<float> deltaSmoother, recoveryGainSmoother;
    StereoStage stereoStage;
    CeilingLimiter ceilingLimiter;
    SafeLimiter safeLimiter;
    DcWatchdog dcWatchdog;
    std::array<AlignmentDelayLine, 2> alignDelay, bypassDryDelay, deltaDryDelay;
    int maxAlignDelaySamples = 0;
    std::array<float, 2> blockGainReductionDb { 0.0f, 0.0f };
    // The host's own bypass button is on for the block being processed (audio thread only).
    bool hostBypassEngaged = false;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversamplerX2, oversamplerX4;
    SwitchEnvironment switchEnvironment { *this };
    OversamplingSwitch oversamplingSwitch { switchEnvironment, switchBusy };

    void fullDspReset() noexcept;
    void processChunk (juce::AudioBuffer<float>& chunk);
    bool runCorePath (juce::AudioBuffer<float>& chunk, double rate, bool dualMono) noexcept;
    void runKernel (juce::dsp::AudioBlock<float> block, double internalRate, int factor, int baseSamples,
                    bool dualMono) noexcept;
    void resetKernelAndLimiters (double internalRate) noexcept;
    void recoveryReset() noexcept;
    void fadeOutAndMute (juce::AudioBuffer<float>& chunk) const noexcept;
    bool runDcWatchdog (const juce::AudioBuffer<float>& chunk, double rate) noexcept;
    void applyDelta (juce::AudioBuffer<float>& chunk, int delay) noexcept;
    bool mixBypassAndSwitchFade (juce::AudioBuffer<float>& chunk, int delay) noexcept;
    void publishMeters (const juce::AudioBuffer<float>& chunk) noexcept;
    void publishOutputPeaks (const juce::AudioBuffer<float>& chunk) noexcept;
    EngineParameterValues readEngineParameterValues() const noexcept;
    double internalRate() const noexcept { return preparedSampleRate * oversamplingSwitch.getEffectiveFactor(); }
    double currentRate() const noexcept;
    // Latency record: written on the audio thread, reported on the message thread.
    void publishLatency (int latency, std::uint64_t changeId) noexcept;
    void syncLatencyToHost();

    //==============================================================================
    // Tuning and listening aids (never saved).
    DspTuning dspTuning;
    std::atomic<bool> deltaListen { false };

    std::array<std::atomic<float>*, static_cast<size_t> (RawParam::count)> rawParameterValues {};
    juce::uint32 transportPollBlockCounter = 0;

private:
    void destroyRunTimeState();

    // Created once the preset manager exists; lives exactly as long as the processor.
    std::unique_ptr<ComparisonState> comparisonState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrovanelloAudioProcessor)
};
