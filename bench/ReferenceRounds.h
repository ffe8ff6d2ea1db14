#pragma once

// The reference workload and the interleaved rounds the benchmarks report against: the
// framework's 4x oversampler, two half-band polyphase IIR stages at maximum quality, up and
// down, stereo, block 512. Each round times the reference, then the subject; the figure is the
// median of the rounds' ratios. Interleaving keeps the two under the same load, so the ratios
// hold on a busy machine where absolute times do not.

#include <benchmark/benchmark.h>

#include "bench/BenchSignals.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace trovanello::bench
{
inline constexpr int kReferenceBlock = 512;
inline constexpr int kRounds = 15;

// Noise plus a low sine, hot enough that the kernel and the limiters work at full drive.
inline juce::AudioBuffer<float> programme (int frames)
{
    auto buffer = makeNoise (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.getWritePointer (ch)[i] = 2.0f * buffer.getSample (ch, i) + 0.8f * std::sin (0.01f * (float) (i + 37 * ch));
    return buffer;
}

class Reference
{
public:
    explicit Reference (int frames = kReferenceBlock)
        : oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true),
          signal (programme (frames))
    {
        oversampler.initProcessing ((size_t) frames);
    }

    void runBlock()
    {
        juce::dsp::AudioBlock<float> block (signal);
        benchmark::DoNotOptimize (oversampler.processSamplesUp (block).getChannelPointer (0));
        oversampler.processSamplesDown (block);
        benchmark::ClobberMemory();
    }

private:
    juce::dsp::Oversampling<float> oversampler;
    juce::AudioBuffer<float> signal;
};

inline double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

template <typename Work>
double nanosecondsFor (Work& work, int calls)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        work();
    return std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
}

// What the subject and the reference are counted in for the ratio.
struct RoundUnits
{
    int subjectCalls;           // subject calls per round
    double unitsPerSubjectCall;
    int referenceBlocks;        // reference blocks per round
    double unitsPerReferenceBlock;
    const char* subjectCounter; // name of the subject's own median time per unit, in ns
};

// Runs the rounds (after one warm-up of each) and reports "x_reference", the median ratio of the
// subject's time per unit to the reference's; the subject's median time per unit; and
// "x_reference_fastest", the ratio of the fastest rounds of each, the ones least disturbed on a
// machine shared with other work.
template <typename Work>
void measureRoundsAgainstReference (benchmark::State& state, Work&& work, const RoundUnits& units)
{
    Reference reference;
    auto referenceBlock = [&] { reference.runBlock(); };

    nanosecondsFor (referenceBlock, units.referenceBlocks);
    nanosecondsFor (work, units.subjectCalls);

    std::vector<double> ratios, subjectPerUnit, referencePerUnit;
    for (auto _ : state)
    {
        ratios.clear();
        subjectPerUnit.clear();
        referencePerUnit.clear();
        for (int round = 0; round < kRounds; ++round)
        {
            const auto referenceNs = nanosecondsFor (referenceBlock, units.referenceBlocks)
                                     / (units.referenceBlocks * units.unitsPerReferenceBlock);
            const auto subjectNs = nanosecondsFor (work, units.subjectCalls) / (units.subjectCalls * units.unitsPerSubjectCall);
            ratios.push_back (subjectNs / referenceNs);
            subjectPerUnit.push_back (subjectNs);
            referencePerUnit.push_back (referenceNs);
        }
    }

    state.counters["x_reference"] = median (ratios);
    state.counters[units.subjectCounter] = median (subjectPerUnit);
    state.counters["x_reference_fastest"] = *std::min_element (subjectPerUnit.begin(), subjectPerUnit.end())
                                            / *std::min_element (referencePerUnit.begin(), referencePerUnit.end());
}
} // namespace trovanello::bench
