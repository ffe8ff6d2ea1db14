#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "processor/stereo/PerSampleControls.h"

// Plain parameter values as the audio thread reads them once per chunk.
struct EngineParameterValues
{
    float input = 0.0f;            // dB
    float output = 0.0f;           // dB
    float ceiling = 0.0f;          // dB
    float drive = 0.0f;            // 0..100
    float midVolume = 0.0f;        // dB, -61 = off
    float sideVolume = 0.0f;       // dB, -61 = off
    float msPostClip = 0.0f;       // choice index
    float outputHpf = 0.0f;        // Hz
    float outputLpf = 20000.0f;    // Hz
    float bypass = 0.0f;           // 0 / 1
};

// The per-sample smoothers of the engine, the cached conversions that feed them and their
// expansion into per-sample controls.
class EngineParameters
{
public:
    static float gainFromDecibels (float db) noexcept;        // 0 at or below -100 dB
    static float levelGainFromDecibels (float db) noexcept;   // 0 at or below -60.5 dB ("Off")
    static float driveTaper (float drive) noexcept;           // "Drive" 0..100 -> 0..1
    static float lowPassEnableLimit (double sampleRate) noexcept;

    // Ramps of 30 ms; every smoother starts at its value, with no ramp from a stale one. The
    // per-sample controls get room for maximumBlockSize samples.
    void prepare (double sampleRate, const EngineParameterValues& values, int maximumBlockSize);
    void release();
    // Once per chunk: converts only what changed since the last call and sets the targets.
    void setTargets (const EngineParameterValues& values, double sampleRate) noexcept;
    // Steps every smoother numSamples times (at most the prepared size) into the controls. In mono
    // the mid/side placement holds still and mid and side read 1.
    void expandControls (int numSamples, bool stereo) noexcept;

    const PerSampleControls& getControls() const noexcept { return controls; }
    // The kernel writes its auto-gain per sample here.
    float* autoGainControl() noexcept { return controls.autoGain.data(); }

    juce::SmoothedValue<float> inputGainSmoother, outputGainSmoother, ceilingGainSmoother, driveSmoother,
        midGainSmoother, sideGainSmoother, msPostSmoother, hpfFrequencySmoother, lpfFrequencySmoother,
        hpfEnableSmoother, lpfEnableSmoother, wetSmoother;

private:
    struct Targets
    {
        float inputGain, outputGain, ceilingGain, drive, midGain, sideGain, msPost, hpf, lpf, hpfEnable,
            lpfEnable, wet;
    };

    Targets convert (const EngineParameterValues& values, double sampleRate) noexcept;
    void invalidateCaches() noexcept;

    // Last seen parameter values and their conversions; NaN forces the first conversion.
    EngineParameterValues seen;
    double seenRate = 0.0;
    Targets converted {};
    PerSampleControls controls;
};
