/*
 * Wraps a ProcessorHarness in EngineRun, whose constructor declines the default preset, applies
 * the given parameter values and then prepares the processor; process() then feeds a whole
 * multichannel signal through in consecutive host-sized blocks and returns the output. Free
 * functions build the test signals (silence, sines, seeded noise and a busy stereo programme) and
 * measure the largest sample-to-sample step of a range.
 */
#pragma once

// A prepared processor with fixed parameters that renders whole signals in host-sized blocks.

#include "support/ProcessorHarness.h"

#include <cmath>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

namespace trovanello::test
{
using Signal = std::vector<std::vector<float>>;   // [channel][sample]

struct EngineRun
{
    using Settings = std::initializer_list<std::pair<const char*, float>>;

    // The settings are applied before prepare, so the first processed block already sees them. The
    // tests give maximumBlock the same size they later pass to process().
    EngineRun (double rate, int channels, Settings settings, int maximumBlock = 512)
    {
        // The default factory preset would replace these settings on the first message-loop pump.
        harness->comparison().declineDefaultPreset();
        for (const auto& [id, value] : settings)
            harness.setParameter (id, value);
        harness.prepare (rate, maximumBlock, channels);
    }

    void set (const char* id, float plainValue) { harness.setParameter (id, plainValue); }

    // Works on a copy and processes it in place through an AudioBuffer that refers to pointers
    // into the copy. The last block is shorter: 20000 samples in blocks of 8192 go as 8192, 8192
    // and 3616. All channels are taken to have the length of channel 0.
    Signal process (const Signal& input, int blockSize)
    {
        auto output = input;
        const auto channels = (int) output.size();
        const auto length = (int) output[0].size();

        for (int offset = 0; offset < length; offset += blockSize)
        {
            const auto n = std::min (blockSize, length - offset);
            std::vector<float*> pointers;
            for (auto& channel : output)
                pointers.push_back (channel.data() + offset);
            juce::AudioBuffer<float> block (pointers.data(), channels, n);
            harness.process (block);
        }

        return output;
    }

    int latency() const { return harness->getLatencySamples(); }

    ProcessorHarness harness;
};

inline Signal silence (int channels, int length)
{
    return Signal ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
}

inline std::vector<float> sine (int length, double rate, double frequency, double amplitude, double phase = 0.0)
{
    std::vector<float> v ((size_t) length);
    // The phase is in radians and is added after the frequency term.
    for (int i = 0; i < length; ++i)
        v[(size_t) i] = (float) (amplitude * std::sin (2.0 * 3.14159265358979323846 * frequency * i / rate + phase));
    return v;
}

inline std::vector<float> noise (int length, double amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> d (-amplitude, amplitude);
    std::vector<float> v ((size_t) length);
    for (auto& x : v)
        x = (float) d (rng);
    return v;
}

// A hot, busy stereo programme: two sines, noise and occasional spikes.
inline Signal programme (int length, double rate, double amplitude = 1.5)
{
    auto left = sine (length, rate, 220.0, amplitude * 0.6);
    auto right = sine (length, rate, 331.0, amplitude * 0.5, 1.0);
    const auto n1 = noise (length, amplitude * 0.3, 11), n2 = noise (length, amplitude * 0.3, 12);
    for (int i = 0; i < length; ++i)
    {
        // A spike of the full amplitude lands on the left only, at sample 17 and every 4000
        // samples after it.
        left[(size_t) i] += n1[(size_t) i] + (i % 4000 == 17 ? (float) amplitude : 0.0f);
        right[(size_t) i] += n2[(size_t) i];
    }
    return { left, right };
}

inline float largestStep (const std::vector<float>& v, int begin, int end)
{
    float step = 0.0f;
    // Starting at 1 or later keeps i - 1 valid. The end is exclusive, and an empty range gives 0.
    for (int i = std::max (begin, 1); i < end; ++i)
        step = std::max (step, std::abs (v[(size_t) i] - v[(size_t) i - 1]));
    return step;
}
} // namespace trovanello::test
