// The reference workload every figure is compared with: one biquad low-pass over a stereo
// block, the cheapest useful thing a plug-in does to audio.

#include <benchmark/benchmark.h>

#include "bench/BenchSignals.h"

static void Reference_StereoBiquad (benchmark::State& state)
{
    const int frames = static_cast<int> (state.range (0));
    auto buffer = trovanello::bench::makeNoise (2, frames);
    float z1[2] {}, z2[2] {};
    // Butterworth low-pass at fs/8.
    const float b0 = 0.0976f, b1 = 0.1953f, b2 = 0.0976f, a1 = -0.9428f, a2 = 0.3333f;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* x = buffer.getWritePointer (ch);
            for (int i = 0; i < frames; ++i)
            {
                const auto in = x[i];
                const auto out = b0 * in + z1[ch];
                z1[ch] = b1 * in - a1 * out + z2[ch];
                z2[ch] = b2 * in - a2 * out;
                x[i] = out;
            }
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * frames);
}
BENCHMARK (Reference_StereoBiquad)->Arg (512);
