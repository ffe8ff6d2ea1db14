// Cost of the whole chain and of each stage, as a ratio to the reference workload of
// bench/ReferenceRounds.h measured in the same rounds, on the same number of frames.
//
// Every figure is per stereo frame at the base rate (48 kHz unless named), so a stage's ratio says
// what share of the reference it costs, and the stages of one setting add up to about the chain.

#include <benchmark/benchmark.h>

#include "bench/ReferenceRounds.h"
#include "processor/limiters/CeilingLimiter.h"
#include "processor/curves/ClipKernel.h"
#include "processor/limiters/DcWatchdog.h"
#include "processor/engine/EngineParameters.h"
#include "processor/oversampling/FixedDelayRing.h"
#include "processor/PluginProcessor.h"
#include "processor/limiters/SafeLimiter.h"
#include "processor/stereo/StereoStage.h"
#include "processor/oversampling/StereoOversampler.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace trovanello::bench;

constexpr double kRate = 48000.0;
constexpr int kBlock = kReferenceBlock;
constexpr const char* kChoiceNames[] = { "ZERO", "HQ", "ULTRA" };
constexpr const char* kModeNames[] = { "Hard", "Soft", "Tube", "Tape", "Diode", "FET", "Iron", "Console", "Exciter", "Crush" };

// Runs the subject (one call processes framesPerCall base frames) interleaved with the reference and
// reports the median ratio per frame of the rounds. Each round covers about 64 reference blocks of frames.
template <typename Work>
void measureAgainstReference (benchmark::State& state, Work&& work, int framesPerCall)
{
    const int frames = 64 * kBlock;
    measureRoundsAgainstReference (state, work, { std::max (1, frames / framesPerCall), (double) framesPerCall,
                                                  frames / kBlock, (double) kBlock, "ns_per_frame" });
}

//==============================================================================
struct PreparedProcessor
{
    PreparedProcessor (int choice, int mode, float drive, int block)
        : processor (std::make_unique<TrovanelloAudioProcessor>()),
          source (programme (8192 + block)),
          buffer (2, block)
    {
        processor->comparison().declineDefaultPreset();
        set ("Oversampling", (float) choice);
        set ("ClipMode", (float) mode);
        set ("Drive", drive);
        processor->setRateAndBufferSizeDetails (kRate, block);
        processor->prepareToPlay (kRate, block);
    }

    ~PreparedProcessor() { processor->releaseResources(); }

    void set (const char* id, float plainValue)
    {
        auto* p = processor->valueTreeState.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    // One block of the programme, fresh each call, moving through the source.
    void processBlock()
    {
        const auto block = buffer.getNumSamples();
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, offset, block);
        offset = (offset + block) % 8192;
        processor->processBlock (buffer, midi);
    }

    std::unique_ptr<TrovanelloAudioProcessor> processor;
    juce::AudioBuffer<float> source, buffer;
    juce::MidiBuffer midi;
    int offset = 0;
};
} // namespace

//==============================================================================
// The whole chain. Arguments: oversampling choice, clip mode. Drive 100, 48 kHz, block 512.
static void Chain (benchmark::State& state)
{
    const auto choice = (int) state.range (0), mode = (int) state.range (1);
    PreparedProcessor prepared (choice, mode, 100.0f, kBlock);
    measureAgainstReference (state, [&] { prepared.processBlock(); }, kBlock);
    state.SetLabel (std::string (kChoiceNames[choice]) + " " + kModeNames[mode]);
}
BENCHMARK (Chain)->ArgNames ({ "choice", "mode" })->ArgsProduct ({ { 0, 1, 2 }, benchmark::CreateDenseRange (0, 9, 1) })->Iterations (1);

// Cost per frame against block size (ULTRA, FET, the worst curve): flat from 32 to 8192.
static void Chain_BlockSize (benchmark::State& state)
{
    const auto block = (int) state.range (0);
    PreparedProcessor prepared (2, 5, 100.0f, block);
    measureAgainstReference (state, [&] { prepared.processBlock(); }, block);
}
BENCHMARK (Chain_BlockSize)->ArgName ("block")->Arg (32)->Arg (64)->Arg (512)->Arg (2048)->Arg (8192)->Iterations (1);

// Silence after a loud passage (ULTRA, FET): decaying states must not fall into denormals.
static void Chain_SilenceAfterLoud (benchmark::State& state)
{
    PreparedProcessor prepared (2, 5, 100.0f, kBlock);
    for (int i = 0; i < 64; ++i)
        prepared.processBlock();
    prepared.source.clear();
    for (int i = 0; i < 16; ++i)
        prepared.processBlock();
    measureAgainstReference (state, [&] { prepared.processBlock(); }, kBlock);
}
BENCHMARK (Chain_SilenceAfterLoud)->Iterations (1);

//==============================================================================
// Stages on their own, on the same programme, per base frame at 48 kHz.

// The clipping kernel per mode at the internal rate of each choice (factor 1, 2 or 4 samples a frame).
static void Stage_Kernel (benchmark::State& state)
{
    const auto choice = (int) state.range (0), mode = (int) state.range (1);
    const int factor = choice == 0 ? 1 : (choice == 1 ? 2 : 4);
    const auto internal = programme (factor * kBlock);
    juce::AudioBuffer<float> work (2, factor * kBlock);
    std::vector<float> ceiling (kBlock, 1.0f), drive (kBlock, 1.0f), autoGain (kBlock, 1.0f);
    const ClipKernel::PerSampleBuffers perSample { ceiling.data(), drive.data(), autoGain.data(), kBlock };
    DspTuning tuning;
    ClipKernel kernel;
    kernel.prepare (kRate * factor, mode);
    float grLeft = 0.0f, grRight = 0.0f;
    juce::ScopedNoDenormals noDenormals;

    measureAgainstReference (state, [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, internal, ch, 0, factor * kBlock);
        kernel.runClipKernel (juce::dsp::AudioBlock<float> (work), kRate * factor, factor, kBlock, perSample, false, tuning,
                              grLeft, grRight);
        benchmark::ClobberMemory();
    }, kBlock);
    state.SetLabel (std::string (kChoiceNames[choice]) + " " + kModeNames[mode]);
}
BENCHMARK (Stage_Kernel)->ArgNames ({ "choice", "mode" })->ArgsProduct ({ { 0, 1, 2 }, benchmark::CreateDenseRange (0, 9, 1) })->Iterations (1);

// The look-ahead limiter as the chain runs it: matrix, two true-peak estimators, three gain windows, delay.
static void Stage_CeilingLimiter (benchmark::State& state)
{
    const auto signal = programme (kBlock);
    juce::AudioBuffer<float> work (2, kBlock);
    std::vector<float> ceiling (kBlock, 0.9f), output (kBlock, 1.0f), msPost (kBlock, 0.0f), mid (kBlock, 1.0f), side (kBlock, 1.0f);
    const CeilingStageInputs inputs { ceiling.data(), output.data(), msPost.data(), mid.data(), side.data(), false };
    CeilingLimiter limiter;
    limiter.prepare (kRate);
    juce::ScopedNoDenormals noDenormals;

    measureAgainstReference (state, [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, signal, ch, 0, kBlock);
        benchmark::DoNotOptimize (limiter.process (work.getWritePointer (0), work.getWritePointer (1), kBlock, inputs));
        benchmark::ClobberMemory();
    }, kBlock);
}
BENCHMARK (Stage_CeilingLimiter)->Iterations (1);

// The pre-clip stage at its defaults: input gain, the matrix at full weight and the four output
// filters, which run while switched off so that switching them on finds their state current.
static void Stage_StereoStage (benchmark::State& state)
{
    const auto signal = programme (kBlock);
    juce::AudioBuffer<float> work (2, kBlock);
    EngineParameters parameters;
    parameters.prepare (kRate, EngineParameterValues {}, kBlock);
    parameters.expandControls (kBlock, true);
    StereoStage stage;
    stage.prepare (kRate, kBlock, 0.0f, 20000.0f);
    juce::ScopedNoDenormals noDenormals;

    measureAgainstReference (state, [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, signal, ch, 0, kBlock);
        stage.runPreClipStage (work.getWritePointer (0), work.getWritePointer (1), kBlock, parameters.getControls());
        benchmark::ClobberMemory();
    }, kBlock);
}
BENCHMARK (Stage_StereoStage)->Iterations (1);

// The safe limiter ("Safe") on a programme that keeps it working.
static void Stage_SafeLimiter (benchmark::State& state)
{
    const auto signal = programme (kBlock);
    juce::AudioBuffer<float> work (2, kBlock);
    SafeLimiter limiter;
    limiter.prepare (kRate, 1);
    juce::ScopedNoDenormals noDenormals;

    measureAgainstReference (state, [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, signal, ch, 0, kBlock);
        limiter.process (work.getWritePointer (0), work.getWritePointer (1), kBlock);
        benchmark::ClobberMemory();
    }, kBlock);
}
BENCHMARK (Stage_SafeLimiter)->Iterations (1);

// The DC watchdog on a stereo programme and its dry input (it never fires here).
static void Stage_DcWatchdog (benchmark::State& state)
{
    const auto signal = programme (kBlock + 7);
    DcWatchdog watchdog;
    const float* processed[] = { signal.getReadPointer (0), signal.getReadPointer (1) };
    const float* dry[] = { signal.getReadPointer (0, 7), signal.getReadPointer (1, 7) };

    measureAgainstReference (state, [&]
    {
        benchmark::DoNotOptimize (watchdog.process (processed, dry, 2, kBlock, kRate));
        benchmark::ClobberMemory();
    }, kBlock);
}
BENCHMARK (Stage_DcWatchdog)->Iterations (1);

// The true-peak estimator alone, both channels, in the runs the limiter gives it.
static void Stage_TruePeakEstimator (benchmark::State& state)
{
    const auto signal = programme (kBlock);
    const auto phases = TruePeakPhases::design();
    TruePeakEstimator estimators[2];
    std::vector<float> estimates (kBlock);

    measureAgainstReference (state, [&]
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* x = signal.getReadPointer (ch);
            for (int start = 0; start < kBlock; start += TruePeakEstimator::kMaxBlock)
                estimators[ch].processBlock (x + start, estimates.data() + start, TruePeakEstimator::kMaxBlock, phases);
            benchmark::DoNotOptimize (estimates.data());
        }
        benchmark::ClobberMemory();
    }, kBlock);
}
BENCHMARK (Stage_TruePeakEstimator)->Iterations (1);

// The three look-ahead gain windows (left, right, linked) on moving target gains.
static void Stage_GainWindows (benchmark::State& state)
{
    const auto signal = programme (kBlock);
    LookaheadGainWindow windows[3];
    for (auto& w : windows)
        w.prepare (CeilingLimiter::lookaheadLengthFor (kRate) - 11);
    const auto release = (float) std::exp (-1.0 / (0.02 * kRate));
    std::vector<float> targets[2];
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kBlock; ++i)
            targets[ch].push_back (std::min (1.0f, 0.9f / std::max (std::abs (signal.getSample (ch, i)), 1.0e-3f)));

    measureAgainstReference (state, [&]
    {
        float sum = 0.0f;
        for (int i = 0; i < kBlock; ++i)
        {
            const auto l = targets[0][(size_t) i], r = targets[1][(size_t) i];
            sum += windows[0].process (l, release) + windows[1].process (r, release) + windows[2].process (std::min (l, r), release);
        }
        benchmark::DoNotOptimize (sum);
    }, kBlock);
}
BENCHMARK (Stage_GainWindows)->Iterations (1);

// The three delay paths of the chain (alignment, bypass, delta), two channels each, through the
// framework's delay line, one push and one pop per sample: what the rings below replaced.
static void Stage_DelayPaths (benchmark::State& state)
{
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>;
    auto signal = programme (kBlock);
    std::vector<Line> lines (6);
    for (auto& line : lines)
    {
        line.setMaximumDelayInSamples (256);
        line.prepare ({ kRate, (juce::uint32) kBlock, 1 });
        line.setDelay (110.0f);
    }

    measureAgainstReference (state, [&]
    {
        for (int path = 0; path < 3; ++path)
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& line = lines[(size_t) (2 * path + ch)];
                auto* data = signal.getWritePointer (ch);
                for (int i = 0; i < kBlock; ++i)
                {
                    line.pushSample (0, data[i]);
                    data[i] = line.popSample (0);
                }
            }
        benchmark::ClobberMemory();
    }, kBlock);
}
BENCHMARK (Stage_DelayPaths)->Iterations (1);

// The same six paths through the masked whole-sample ring, as the engine runs them.
static void Stage_DelayRings (benchmark::State& state)
{
    auto signal = programme (kBlock);
    std::vector<FixedDelayRing> rings (6);
    for (auto& ring : rings)
    {
        ring.prepare (256);
        ring.setDelay (110);
    }

    measureAgainstReference (state, [&]
    {
        for (int path = 0; path < 3; ++path)
            for (int ch = 0; ch < 2; ++ch)
                rings[(size_t) (2 * path + ch)].process (signal.getWritePointer (ch), kBlock);
        benchmark::ClobberMemory();
    }, kBlock);
}
BENCHMARK (Stage_DelayRings)->Iterations (1);

// One block up and down through an oversampler prepared for stereo and the benchmark's block.
template <typename Oversampler>
static void measureOversamplerUpAndDown (benchmark::State& state, Oversampler& oversampler, int stages)
{
    auto signal = programme (kBlock);

    measureAgainstReference (state, [&]
    {
        juce::dsp::AudioBlock<float> block (signal);
        benchmark::DoNotOptimize (oversampler.processSamplesUp (block).getChannelPointer (0));
        oversampler.processSamplesDown (block);
        benchmark::ClobberMemory();
    }, kBlock);
    state.SetLabel (stages == 1 ? "HQ 2x" : "ULTRA 4x");
}

// The framework's oversampler of each choice up and down (ULTRA is the reference itself, so about 1).
static void Stage_Oversampler (benchmark::State& state)
{
    const auto stages = (int) state.range (0);
    juce::dsp::Oversampling<float> oversampler (2, (size_t) stages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    oversampler.initProcessing ((size_t) kBlock);
    measureOversamplerUpAndDown (state, oversampler, stages);
}
BENCHMARK (Stage_Oversampler)->ArgName ("stages")->Arg (1)->Arg (2)->Iterations (1);

// Our own oversampler, the one the engine runs, equal to the framework's sample for sample, on the same work.
static void Stage_StereoOversampler (benchmark::State& state)
{
    const auto stages = (int) state.range (0);
    StereoOversampler oversampler;
    oversampler.prepare (2, stages, kBlock);
    measureOversamplerUpAndDown (state, oversampler, stages);
}
BENCHMARK (Stage_StereoOversampler)->ArgName ("stages")->Arg (1)->Arg (2)->Iterations (1);
