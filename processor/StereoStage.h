#pragma once

#include "processor/MidSideMatrix.h"
#include "processor/EngineParameters.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// Per-sample control values the pre-clip stage writes for the kernel and the ceiling stage.
struct PerSampleOutputs
{
    float* ceiling = nullptr;
    float* drive = nullptr;
    float* msPost = nullptr;
    float* mid = nullptr;
    float* side = nullptr;
    float* output = nullptr;
};

// Input gain, the mid/side matrix in its pre-clip placement and the output filters.
class StereoStage
{
public:
    void prepare (double sampleRate, int maximumBlockSize, float highPassHz, float lowPassHz);
    void reset() noexcept;

    // right is null for mono (the matrix is skipped then and mid/side have no effect).
    void runPreClipStage (float* left, float* right, int numSamples, EngineParameters& parameters,
                          const PerSampleOutputs& outputs) noexcept;

    static float highPassCutoff (float value, double sampleRate) noexcept;
    static float lowPassCutoff (float value, double sampleRate) noexcept;

private:
    using Filter = juce::dsp::StateVariableTPTFilter<float>;

    static void setCutoff (Filter& filter, float cutoff) noexcept;

    std::array<Filter, 2> outputHighPass, outputLowPass;
    double rate = 44100.0;
};
