// Cost of the clipping kernel per stereo frame for each curve at full drive and the base rate,
// to be read beside Reference_StereoBiquad of the same run.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchSignals.h"
#include "processor/curves/ClipKernel.h"

static void ClipKernel_FullDrive (benchmark::State& state)
{
    const int mode = static_cast<int> (state.range (0));
    const int frames = static_cast<int> (state.range (1));
    const double rate = 44100.0;
    juce::ScopedNoDenormals noDenormals;

    const auto source = trovanello::bench::makeNoise (2, frames);
    juce::AudioBuffer<float> work (2, frames);
    std::vector<float> ceiling ((size_t) frames, 0.9f), drive ((size_t) frames, 1.0f), autoGain ((size_t) frames, 1.0f);
    const ClipKernel::PerSampleBuffers perSample { ceiling.data(), drive.data(), autoGain.data(), frames };

    DspTuning tuning;
    ClipKernel kernel;
    kernel.prepare (rate, mode);
    float grLeft = 0.0f, grRight = 0.0f;

    for (auto _ : state)
    {
        // Fresh input each time (a 2 x frames copy, negligible beside the kernel).
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, source, ch, 0, frames);
        kernel.runClipKernel (juce::dsp::AudioBlock<float> (work), rate, 1, frames, perSample, false, tuning, grLeft, grRight);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * frames);
    state.SetLabel ("mode " + std::to_string (mode));
}
BENCHMARK (ClipKernel_FullDrive)->ArgsProduct ({ benchmark::CreateDenseRange (0, ClipKernel::kNumModes - 1, 1), { 512 } });

// The same with the drive moving on every sample (an automated or smoothed "Drive"), so the curve
// constants are worked out anew for each sample.
static void ClipKernel_MovingDrive (benchmark::State& state)
{
    const int mode = static_cast<int> (state.range (0));
    const int frames = static_cast<int> (state.range (1));
    const double rate = 44100.0;
    juce::ScopedNoDenormals noDenormals;

    const auto source = trovanello::bench::makeNoise (2, frames);
    juce::AudioBuffer<float> work (2, frames);
    std::vector<float> ceiling ((size_t) frames, 0.9f), drive ((size_t) frames), autoGain ((size_t) frames, 1.0f);
    for (int i = 0; i < frames; ++i)
        drive[(size_t) i] = 0.5f + 0.5f * (float) i / (float) frames;
    const ClipKernel::PerSampleBuffers perSample { ceiling.data(), drive.data(), autoGain.data(), frames };

    DspTuning tuning;
    ClipKernel kernel;
    kernel.prepare (rate, mode);
    float grLeft = 0.0f, grRight = 0.0f;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, source, ch, 0, frames);
        kernel.runClipKernel (juce::dsp::AudioBlock<float> (work), rate, 1, frames, perSample, false, tuning, grLeft, grRight);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * frames);
    state.SetLabel ("mode " + std::to_string (mode));
}
BENCHMARK (ClipKernel_MovingDrive)->ArgsProduct ({ benchmark::CreateDenseRange (0, ClipKernel::kNumModes - 1, 1), { 512 } });
