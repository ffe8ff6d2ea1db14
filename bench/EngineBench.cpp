// Cost of the engine per stereo frame, beside the reference workload of this file: the
// framework's 4x oversampler up and down on the same signal. Each figure carries
// "x_reference", its time per frame divided by the reference's, measured in the same run,
// so results compare across machines.

#include <benchmark/benchmark.h>

#include "bench/BenchSignals.h"
#include "processor/PluginProcessor.h"

#include <chrono>
#include <cmath>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

juce::AudioBuffer<float> programme (int frames)
{
    // Noise plus a low sine, hot enough that the kernel and the limiters work.
    auto buffer = trovanello::bench::makeNoise (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.getWritePointer (ch)[i] = 2.0f * buffer.getSample (ch, i)
                                             + 0.8f * std::sin (0.01f * (float) (i + 37 * ch));
    return buffer;
}

struct ReferenceWorkload
{
    explicit ReferenceWorkload (int frames)
        : oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true),
          signal (programme (frames))
    {
        oversampler.initProcessing ((size_t) frames);
    }

    void run()
    {
        juce::dsp::AudioBlock<float> block (signal);
        benchmark::DoNotOptimize (oversampler.processSamplesUp (block).getChannelPointer (0));
        oversampler.processSamplesDown (block);
        benchmark::ClobberMemory();
    }

    juce::dsp::Oversampling<float> oversampler;
    juce::AudioBuffer<float> signal;
};

// Nanoseconds per stereo frame of the reference at block 512, measured once per run.
double referenceNanosecondsPerFrame()
{
    static const double value = [] {
        constexpr int frames = 512;
        ReferenceWorkload reference (frames);
        for (int i = 0; i < 200; ++i)
            reference.run();

        double best = 1.0e30;
        for (int round = 0; round < 5; ++round)
        {
            constexpr int iterations = 2000;
            const auto start = Clock::now();
            for (int i = 0; i < iterations; ++i)
                reference.run();
            const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
            best = std::min (best, elapsed.count() / (iterations * (double) frames));
        }
        return best;
    }();
    return value;
}

void setFigures (benchmark::State& state, double nanoseconds, double frames)
{
    const auto perFrame = nanoseconds / std::max (frames, 1.0);
    state.counters["ns_per_frame"] = perFrame;
    state.counters["x_reference"] = perFrame / referenceNanosecondsPerFrame();
}

struct PreparedEngine
{
    PreparedEngine (double rate, int block, int choice, int mode, float drive)
    {
        processor = std::make_unique<TrovanelloAudioProcessor>();
        set ("Oversampling", (float) choice);
        set ("ClipMode", (float) mode);
        set ("Drive", drive);
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
    }

    ~PreparedEngine() { processor->releaseResources(); }

    void set (const char* id, float plainValue)
    {
        auto* p = processor->valueTreeState.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    std::unique_ptr<TrovanelloAudioProcessor> processor;
    juce::MidiBuffer midi;
};
} // namespace

static void Reference_Oversampler4xUpDown (benchmark::State& state)
{
    const int frames = (int) state.range (0);
    ReferenceWorkload reference (frames);
    double nanoseconds = 0.0, processed = 0.0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        reference.run();
        nanoseconds += std::chrono::duration<double, std::nano> (Clock::now() - start).count();
        processed += frames;
    }

    setFigures (state, nanoseconds, processed);
}
BENCHMARK (Reference_Oversampler4xUpDown)->Arg (512);

// Arguments: oversampling choice, clip mode, rate in Hz, block size.
static void Engine_Process (benchmark::State& state)
{
    const auto choice = (int) state.range (0), mode = (int) state.range (1);
    const auto rate = (double) state.range (2);
    const auto block = (int) state.range (3);
    PreparedEngine engine (rate, block, choice, mode, 50.0f);
    const auto source = programme (8192);
    juce::AudioBuffer<float> buffer (2, block);
    int offset = 0;
    double nanoseconds = 0.0, processed = 0.0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, offset, block);
        offset = (offset + block) % (8192 - block + 1);

        const auto start = Clock::now();
        engine.processor->processBlock (buffer, engine.midi);
        nanoseconds += std::chrono::duration<double, std::nano> (Clock::now() - start).count();
        processed += block;
    }

    setFigures (state, nanoseconds, processed);
}
BENCHMARK (Engine_Process)
    ->ArgNames ({ "choice", "mode", "rate", "block" })
    ->Args ({ 0, 0, 48000, 512 })
    ->Args ({ 1, 0, 48000, 512 })
    ->Args ({ 2, 0, 48000, 512 });
