#pragma once

#include "processor/stereo/PerSampleControls.h"
#include "processor/stereo/MidSideMatrix.h"
#include "processor/stereo/OutputFilter.h"

#include <array>

// Input gain, the mid/side matrix in its pre-clip placement and the output filters.
class StereoStage
{
public:
    void prepare (double sampleRate, int maximumBlockSize, float highPassHz, float lowPassHz);
    void reset() noexcept;

    // right is null for mono (the matrix is skipped then and mid/side have no effect). Reads the
    // chunk's expanded controls; numSamples is at most their length.
    void runPreClipStage (float* left, float* right, int numSamples, const PerSampleControls& controls) noexcept;

    static float highPassCutoff (float value, double sampleRate) noexcept;
    static float lowPassCutoff (float value, double sampleRate) noexcept;

private:
    using Filter = OutputFilter;

    static void setCutoff (Filter& filter, float cutoff) noexcept;
    // The general form, one sample and channel at a time: mono, or a cut-off that moves.
    void runPerSample (float* left, float* right, int numSamples, const PerSampleControls& controls) noexcept;
    // Stereo with cut-offs that hold still: the matrix over the chunk, then the filters with both
    // channels in one register. The same operations as runPerSample, so the same output.
    void runStereoHeldCutoffs (float* left, float* right, int numSamples, const PerSampleControls& controls) noexcept;

    std::array<Filter, 2> outputHighPass, outputLowPass;
    double rate = 44100.0;
};
