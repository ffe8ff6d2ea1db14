// Measured figures rather than timings, printed as benchmark counters so they sit beside the
// speed figures of the same build: the true-peak overshoot of the ceiling limiter for signals
// its 4x estimator cannot fully see (hot noise, a square wave), and the strongest non-harmonic
// (aliased) component for each curve and oversampling choice.

#include <benchmark/benchmark.h>

#include "processor/PluginProcessor.h"
#include "tests/processor/TruePeakMeter.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Renders a mono signal through a fresh stereo processor (both channels carry it).
std::vector<float> render (const std::vector<float>& input, double rate, int choice, int mode, float drive,
                           float ceilingDb, int& latency)
{
    auto processor = std::make_unique<TrovanelloAudioProcessor>();
    processor->comparison().declineDefaultPreset();
    auto set = [&] (const char* id, float value)
    {
        auto* p = processor->valueTreeState.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    set ("Oversampling", (float) choice);
    set ("ClipMode", (float) mode);
    set ("Drive", drive);
    set ("Ceiling", ceilingDb);
    set ("SafeLimiterMode", 0.0f);
    processor->setRateAndBufferSizeDetails (rate, 512);
    processor->prepareToPlay (rate, 512);
    latency = processor->getLatencySamples();

    std::vector<float> left (input), right (input);
    juce::MidiBuffer midi;
    for (size_t offset = 0; offset < input.size(); offset += 512)
    {
        const auto n = (int) std::min<size_t> (512, input.size() - offset);
        float* channels[] = { left.data() + offset, right.data() + offset };
        juce::AudioBuffer<float> buffer (channels, 2, n);
        processor->processBlock (buffer, midi);
    }
    processor->releaseResources();
    return left;
}

std::vector<float> hotNoise (int length, double rate)
{
    // White noise at +12 dB over full scale (peak), as a limiter torture test.
    juce::ignoreUnused (rate);
    std::mt19937 rng (99);
    std::uniform_real_distribution<float> d (-4.0f, 4.0f);
    std::vector<float> v ((size_t) length);
    for (auto& x : v)
        x = d (rng);
    return v;
}

std::vector<float> square (int length, double rate)
{
    // A naive (aliasing) 1 kHz square wave at +6 dB.
    std::vector<float> v ((size_t) length);
    for (int i = 0; i < length; ++i)
        v[(size_t) i] = std::fmod (1000.0 * i / rate, 1.0) < 0.5 ? 2.0f : -2.0f;
    return v;
}
} // namespace

// Arguments: signal (0 noise, 1 square), oversampling choice, rate in Hz.
static void Quality_TruePeakOvershoot (benchmark::State& state)
{
    const auto signal = (int) state.range (0), choice = (int) state.range (1);
    const auto rate = (double) state.range (2);
    double overshootDb = 0.0;

    for (auto _ : state)
    {
        const int length = (int) rate;   // one second
        const auto input = signal == 0 ? hotNoise (length, rate) : square (length, rate);
        int latency = 0;
        const auto out = render (input, rate, choice, 0, 0.0f, 0.0f, latency);
        const auto peak = TruePeakMeter::measure (out, (size_t) latency + 1000, out.size() - 200);
        overshootDb = TruePeakMeter::toDb (peak);   // the ceiling is 0 dB
    }

    state.counters["true_peak_over_ceiling_dB"] = overshootDb;
}
BENCHMARK (Quality_TruePeakOvershoot)
    ->ArgNames ({ "signal", "choice", "rate" })
    ->ArgsProduct ({ { 0, 1 }, { 1, 2 }, { 44100, 48000, 96000, 192000 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

namespace
{
// Strongest component away from DC and the harmonics of the tone, in dB relative to the tone,
// from a Blackman-Harris windowed FFT of the steady output.
double strongestNonHarmonicDbc (const std::vector<float>& signal, size_t start, double rate, double frequency)
{
    constexpr int order = 15;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * (size_t) size, 0.0f);

    for (int i = 0; i < size; ++i)
    {
        const auto x = 2.0 * kPi * i / (size - 1);
        const auto w = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
        data[(size_t) i] = (float) (signal[start + (size_t) i] * w);
    }

    fft.performFrequencyOnlyForwardTransform (data.data());

    const auto binWidth = rate / size;
    const int guard = 6;   // the window's main lobe plus leakage
    auto nearHarmonicOrDc = [&] (int bin)
    {
        const auto f = bin * binWidth;
        if (bin <= guard)
            return true;
        for (int h = 1; h * frequency < rate / 2 + binWidth * guard; ++h)
            if (std::abs (f - h * frequency) <= guard * binWidth)
                return true;
        return false;
    };

    const auto fundamentalBin = (int) std::lround (frequency / binWidth);
    float fundamental = 0.0f;
    for (int b = fundamentalBin - 2; b <= fundamentalBin + 2; ++b)
        fundamental = std::max (fundamental, data[(size_t) b]);

    float strongest = 0.0f;
    for (int b = 0; b < size / 2; ++b)
        if (! nearHarmonicOrDc (b))
            strongest = std::max (strongest, data[(size_t) b]);

    return 20.0 * std::log10 (std::max ((double) strongest, 1.0e-20) / std::max ((double) fundamental, 1.0e-20));
}
} // namespace

// Arguments: tone in Hz x 1000, clip mode, oversampling choice. Drive 100 at 44.1 kHz.
static void Quality_AliasingDbc (benchmark::State& state)
{
    const auto frequency = (double) state.range (0) / 1000.0;
    const auto mode = (int) state.range (1), choice = (int) state.range (2);
    const double rate = 44100.0;
    double dbc = 0.0;

    for (auto _ : state)
    {
        std::vector<float> input ((size_t) (rate * 1.5));
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = (float) std::sin (2.0 * kPi * frequency * (double) i / rate);

        int latency = 0;
        const auto out = render (input, rate, choice, mode, 100.0f, 0.0f, latency);
        dbc = strongestNonHarmonicDbc (out, (size_t) (rate * 0.5), rate, frequency);
    }

    state.counters["strongest_nonharmonic_dBc"] = dbc;
}
BENCHMARK (Quality_AliasingDbc)
    ->ArgNames ({ "mHz", "mode", "choice" })
    ->ArgsProduct ({ { 5000000, 9973000 }, benchmark::CreateDenseRange (0, 9, 1), { 0, 1, 2 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
