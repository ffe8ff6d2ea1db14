#pragma once

#include "processor/limiters/CeilingLimiter.h"
#include "processor/curves/ClipKernel.h"
#include "processor/limiters/DcWatchdog.h"
#include "processor/curves/DspTuning.h"
#include "processor/engine/EngineParameters.h"
#include "processor/MeterFeed.h"
#include "processor/oversampling/OversamplingStage.h"
#include "processor/limiters/SafeLimiter.h"
#include "processor/stereo/StereoStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The parameters and listening aids as the engine takes them, once per chunk.
struct EngineSettings
{
    EngineParameterValues values;
    int clipMode = -1;            // 0..9; -1 keeps the mode in use
    int safeLimiterMode = 1;      // "Off", "Safe", "Aggro"
    bool dualMono = false;        // ignored in mono
    bool deltaListen = false;
    bool watchdogPaused = false;  // an offline render or "Bypass" on
    double hostRate = 44100.0;    // the rate the host last announced
};

// What the engine needs from the plug-in around it, on the audio thread: its settings and
// what a live oversampling switch needs from outside.
class EngineHost : public OversamplingSwitch::Environment
{
public:
    virtual EngineSettings readSettings() noexcept = 0;
};

// The signal path. Owns the DSP units, the dry copy of the input, the per-sample controls and
// the recovery and delta smoothers, and runs one host block as chunks of at most the prepared
// size: sanitised input, the core path (pre-clip stage, kernel, ceiling stage, possibly
// oversampled), the safe limiter, the latency alignment, the watchdog and recovery fades, delta
// listening, the latency-aligned bypass mix with the switch fade, and the meters.
class Engine
{
public:
    Engine (EngineHost& host, MeterFeed& meters);

    // Message thread, with no audio running. The rate is kept in single precision.
    void prepare (double sampleRate, int channels, int maximumBlockSize, int oversamplingChoice);
    void release() noexcept { oversampling.release(); }
    // Frees the buffers (the instance is going away).
    void freeBuffers();
    // Clears every filter, limiter and delay line (a transport start or a host reset).
    void reset() noexcept;

    // Audio thread: whether a block of this shape can run (the prepared channel count, buffers
    // in place), and running it.
    bool canRun (int numChannels, int numSamples) const noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    DspTuning& tuning() noexcept { return dspTuning; }
    const DspTuning& tuning() const noexcept { return dspTuning; }

    double getPreparedSampleRate() const noexcept { return preparedSampleRate; }
    int getPreparedChannels() const noexcept { return preparedChannels; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }
    int getReportedLatency() const noexcept { return oversampling.getSwitch().getReportedLatency(); }
    const juce::AudioBuffer<float>& getDryBuffer() const noexcept { return dryBuffer; }
    const PerSampleControls& getControls() const noexcept { return engineParameters.getControls(); }
    OversamplingSwitch& getSwitch() noexcept { return oversamplingSwitch(); }
    const DcWatchdog& getWatchdog() const noexcept { return dcWatchdog; }

private:
    OversamplingSwitch& oversamplingSwitch() noexcept { return oversampling.getSwitch(); }
    double internalRate() const noexcept { return preparedSampleRate * oversampling.getSwitch().getEffectiveFactor(); }

    // Switch control between chunks, clearing what a new choice needs cleared.
    void runSwitchController() noexcept;
    void advanceSwitchHold (int chunkLength) noexcept;

    // One chunk, in its steps.
    void processChunk (juce::AudioBuffer<float>& chunk) noexcept;
    bool sanitiseInputAndKeepDry (juce::AudioBuffer<float>& chunk) noexcept;
    void takeSettings (const EngineSettings& settings) noexcept;
    bool runCorePath (juce::AudioBuffer<float>& chunk, double rate, bool dualMono) noexcept;
    void runKernel (juce::dsp::AudioBlock<float> block, double rate, int factor, int baseSamples, bool dualMono) noexcept;
    void fadeOutRefusedChunk (juce::AudioBuffer<float>& chunk, double rate) noexcept;
    bool limitAndAlign (juce::AudioBuffer<float>& chunk) noexcept;
    void watchdogDeltaAndRecovery (juce::AudioBuffer<float>& chunk, const EngineSettings& settings,
                                   bool inputRepaired, bool outputRepaired) noexcept;
    bool runDcWatchdog (const juce::AudioBuffer<float>& chunk, const EngineSettings& settings) noexcept;
    void applyDelta (juce::AudioBuffer<float>& chunk, bool deltaListen, int delay) noexcept;
    bool mixBypassAndSwitchFade (juce::AudioBuffer<float>& chunk, int delay) noexcept;
    void publishMeters (const juce::AudioBuffer<float>& chunk) noexcept;
    static void measurePeaks (const juce::AudioBuffer<float>& chunk, float peakDb[2]) noexcept;

    // Clearing.
    void resetKernelAndLimiters (double rate) noexcept;
    void clearStuckState() noexcept;
    void recoveryReset() noexcept;
    void startRecoveryFadeIn() noexcept;
    static void fadeOutAndMute (juce::AudioBuffer<float>& chunk, double rate) noexcept;

    EngineHost& host;
    MeterFeed& meters;

    double preparedSampleRate = 44100.0;
    int preparedChannels = 0;
    int preparedBlockSize = 0;
    juce::AudioBuffer<float> dryBuffer;

    DspTuning dspTuning;
    EngineParameters engineParameters;
    int clipMode = 0;
    ClipKernel clipKernel;
    juce::SmoothedValue<float> deltaSmoother, recoveryGainSmoother;
    StereoStage stereoStage;
    CeilingLimiter ceilingLimiter;
    SafeLimiter safeLimiter;
    DcWatchdog dcWatchdog;
    OversamplingStage oversampling;
    std::array<float, 2> blockGainReductionDb { 0.0f, 0.0f };
};
