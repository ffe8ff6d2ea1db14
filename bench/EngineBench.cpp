// Cost of the engine per stereo frame, beside the reference workload of bench/ReferenceRounds.h:
// the framework's 4x oversampler up and down on the same signal. Each figure carries
// "x_reference", its time per frame divided by the reference's, measured in the same run,
// so results compare across machines.

#include <benchmark/benchmark.h>

#include "bench/ReferenceRounds.h"
#include "processor/PluginProcessor.h"

#include <chrono>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;
using trovanello::bench::Reference;
using trovanello::bench::programme;

// Nanoseconds per stereo frame of the reference at block 512, measured once per run.
double referenceNanosecondsPerFrame()
{
    static const double value = [] {
        constexpr int frames = 512;
        Reference reference (frames);
        for (int i = 0; i < 200; ++i)
            reference.runBlock();

        double best = 1.0e30;
        for (int round = 0; round < 5; ++round)
        {
            constexpr int iterations = 2000;
            const auto start = Clock::now();
            for (int i = 0; i < iterations; ++i)
                reference.runBlock();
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
        processor->comparison().declineDefaultPreset();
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
    Reference reference (frames);
    double nanoseconds = 0.0, processed = 0.0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        reference.runBlock();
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
// Every choice and curve at 44.1 and 96 kHz for three block sizes, plus the 48 kHz figures.
static void engineArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "choice", "mode", "rate", "block" });
    for (const int choice : { 0, 1, 2 })
        b->Args ({ choice, 0, 48000, 512 });
    for (const int rate : { 44100, 96000 })
        for (const int block : { 64, 512, 4096 })
            for (const int choice : { 0, 1, 2 })
                for (int mode = 0; mode < 10; ++mode)
                    b->Args ({ choice, mode, rate, block });
}
BENCHMARK (Engine_Process)->Apply (engineArguments);

// The most expensive block while "Oversampling" is switched back and forth (48 kHz, block 512):
// each iteration runs one complete switch, from the request until the fade-in has ended.
static void Engine_WorstBlockDuringLiveSwitch (benchmark::State& state)
{
    const int block = 512;
    PreparedEngine engine (48000.0, block, 0, 0, 50.0f);
    const auto source = programme (block);
    juce::AudioBuffer<float> buffer (2, block);
    const int sequence[] = { 1, 2, 0, 2, 1, 0 };
    int next = 0;
    double worst = 0.0, steadyTotal = 0.0, steadyBlocks = 0.0;

    for (auto _ : state)
    {
        engine.set ("Oversampling", (float) sequence[next]);
        next = (next + 1) % 6;

        for (int i = 0; i < 40; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, source, ch, 0, block);

            const bool switching = ! engine.processor->engine.getSwitch().isIdle() || i == 0;
            const auto start = Clock::now();
            engine.processor->processBlock (buffer, engine.midi);
            const auto ns = std::chrono::duration<double, std::nano> (Clock::now() - start).count();

            if (switching)
                worst = std::max (worst, ns);
            else
            {
                steadyTotal += ns;
                steadyBlocks += 1.0;
            }

            if (! switching && i > 4)
                break;
        }
    }

    setFigures (state, worst, block);
    state.counters["steady_ns_per_frame"] = steadyTotal / std::max (steadyBlocks, 1.0) / block;
}
BENCHMARK (Engine_WorstBlockDuringLiveSwitch)->Iterations (60);
