/*
 * Test signals shared by the benchmarks.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace trovanello::bench
{
// Deterministic noise at about -6 dBFS peak.
inline juce::AudioBuffer<float> makeNoise (int channels, int frames, juce::int64 seed = 1234)
{
    // A fixed seed gives the same noise on every run, so timings compare across runs. Each sample
    // lies in [-0.5, 0.5).
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.5f);
    return buffer;
}
} // namespace trovanello::bench
