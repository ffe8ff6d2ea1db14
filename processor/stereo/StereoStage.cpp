/*
 * Runs the input gain, the pre-clip mid/side matrix and the two output filters over a chunk, by
 * one of two paths. runPreClipStage sets any held cut-off once from the first control entry.
 * Stereo with both cut-offs held goes to runStereoHeldCutoffs, which applies gain and matrix four
 * samples at a time and then steps both channels' filters in one register. Mono or a moving
 * cut-off goes to runPerSample, which retunes sample by sample. Filter states persist across
 * chunks; prepare must run first so that the rate and the coefficients agree.
 */
#include "processor/stereo/StereoStage.h"

#include <algorithm>

#include "processor/vector/VectorSupport.h"

namespace
{
// The framework's filter refuses cut-offs at or above Nyquist; only absurd host rates get here.
float belowNyquist (float cutoff, double sampleRate) noexcept
{
    // At a 10 Hz rate the callers' top is max (4.5, 20) = 20, above the 5 Hz Nyquist; this cuts it
    // to 4.9.
    return std::min (cutoff, 0.49f * (float) sampleRate);
}
} // namespace

float StereoStage::highPassCutoff (float value, double sampleRate) noexcept
{
    // The 20 Hz floor keeps the range usable at tiny rates; the high-pass is also capped at 500
    // Hz: at 48000 Hz, 800 becomes 500 and 2 becomes 5.
    const auto top = std::max (0.45f * (float) sampleRate, 20.0f);
    return belowNyquist (value < 5.0f ? 5.0f : std::min ({ value, 500.0f, top }), sampleRate);
}

float StereoStage::lowPassCutoff (float value, double sampleRate) noexcept
{
    const auto top = std::max (0.45f * (float) sampleRate, 20.0f);
    // No 500 Hz cap here: at 44100 Hz a request of 30000 becomes 19845.
    return belowNyquist (value < 5.0f ? 5.0f : std::min (value, top), sampleRate);
}

void StereoStage::setCutoff (Filter& filter, float cutoff) noexcept
{
    // Recomputes the coefficients only; the filter's state carries on.
    if (filter.getCutoffFrequency() != cutoff)
        filter.setCutoffFrequency (cutoff);
}

void StereoStage::prepare (double sampleRate, [[maybe_unused]] int maximumBlockSize, float highPassHz, float lowPassHz)
{
    // Kept for the cut-off clamps that each chunk applies.
    rate = sampleRate;

    for (int ch = 0; ch < 2; ++ch)
    {
        // Q is fixed at 0.707; prepare clears each filter's state and designs its coefficients.
        outputHighPass[(size_t) ch].prepare (Filter::Type::highPass, sampleRate, 0.707f, highPassCutoff (highPassHz, sampleRate));
        outputLowPass[(size_t) ch].prepare (Filter::Type::lowPass, sampleRate, 0.707f, lowPassCutoff (lowPassHz, sampleRate));
    }

    reset();
}

void StereoStage::reset() noexcept
{
    for (auto& f : outputHighPass)
        f.reset();
    for (auto& f : outputLowPass)
        f.reset();
}

void StereoStage::runPreClipStage (float* left, float* right, int numSamples, const PerSampleControls& c) noexcept
{
    const bool stereo = right != nullptr;
    const auto channels = stereo ? 2 : 1;

    // A held cut-off's value is only in entry 0, so it is set once here and neither loop below
    // touches it.
    if (! c.highPassMoves)
        for (int ch = 0; ch < channels; ++ch)
            setCutoff (outputHighPass[(size_t) ch], highPassCutoff (c.highPassHz[0], rate));

    if (! c.lowPassMoves)
        for (int ch = 0; ch < channels; ++ch)
            setCutoff (outputLowPass[(size_t) ch], lowPassCutoff (c.lowPassHz[0], rate));

    // The register path packs left and right into lanes 0 and 1, so it needs both channels.
    if (stereo && ! c.highPassMoves && ! c.lowPassMoves)
    {
        runStereoHeldCutoffs (left, right, numSamples, c);
        return;
    }

    runPerSample (left, right, numSamples, c);
}

void StereoStage::runPerSample (float* left, float* right, int numSamples, const PerSampleControls& c) noexcept
{
    const bool stereo = right != nullptr;
    const auto channels = stereo ? 2 : 1;

    for (int j = 0; j < numSamples; ++j)
    {
        const auto i = (size_t) j;
        const auto gi = c.input[i];
        const auto eh = c.highPassOn[i];
        const auto el = c.lowPassOn[i];

        if (c.highPassMoves)
        {
            const auto fc = highPassCutoff (c.highPassHz[i], rate);
            for (int ch = 0; ch < channels; ++ch)
                setCutoff (outputHighPass[(size_t) ch], fc);
        }

        if (c.lowPassMoves)
        {
            const auto fc = lowPassCutoff (c.lowPassHz[i], rate);
            for (int ch = 0; ch < channels; ++ch)
                setCutoff (outputLowPass[(size_t) ch], fc);
        }

        auto l = left[j] * gi;

        if (stereo)
        {
            auto r = right[j] * gi;
            // The pre-clip weight is 1 - msPost: fully applied when the post-clip weight is 0,
            // absent when it is 1.
            applyMidSideMatrix (l, r, 1.0f - c.msPost[i], c.mid[i], c.side[i]);

            r += (outputHighPass[1].processSample (r) - r) * eh;
            r += (outputLowPass[1].processSample (r) - r) * el;
            right[j] = r;
        }

        // x + (y - x) * weight: a weight of 0 leaves the sample exactly as it was, 1 gives the
        // filter's output.
        l += (outputHighPass[0].processSample (l) - l) * eh;
        l += (outputLowPass[0].processSample (l) - l) * el;
        left[j] = l;
    }
}

namespace
{
using vector_support::Float4;

// The filters of both channels side by side in the first two lanes of a register, with
// OutputFilter's step; returns x + (y - x) * weight, y being each lane's high-pass or low-pass output.
struct FilterLanes
{
    // Lanes 2 and 3 hold zeros and their results are never read.
    Float4 g, h, gPlusR2, s1, s2;

    template <bool highPass>
    Float4 step (Float4 x, Float4 weight) noexcept
    {
        Float4 highPassOut, lowPassOut;
        OutputFilter::step (x, g, h, gPlusR2, s1, s2, highPassOut, lowPassOut);
        // The same blend, in the same order of operations, as runPerSample's per-channel lines.
        return x + ((highPass ? highPassOut : lowPassOut) - x) * weight;
    }
};

FilterLanes loadLanes (const OutputFilter& left, const OutputFilter& right) noexcept
{
    const auto a = left.getCoefficients(), b = right.getCoefficients();
    float s1Left, s2Left, s1Right, s2Right;
    left.getState (s1Left, s2Left);
    right.getState (s1Right, s2Right);
    // g + R2 rounded once per lane, as processSample rounds it.
    return { Float4::of (a.g, b.g, 0.0f, 0.0f), Float4::of (a.h, b.h, 0.0f, 0.0f),
             Float4::of (a.g + a.R2, b.g + b.R2, 0.0f, 0.0f),
             Float4::of (s1Left, s1Right, 0.0f, 0.0f), Float4::of (s2Left, s2Right, 0.0f, 0.0f) };
}

void storeLanes (const FilterLanes& lanes, OutputFilter& left, OutputFilter& right) noexcept
{
    // Only lanes 0 and 1 go back; the other lanes are dropped.
    left.setState (lanes.s1.first(), lanes.s2.first());
    right.setState (lanes.s1.second(), lanes.s2.second());
}
} // namespace

void StereoStage::runStereoHeldCutoffs (float* left, float* right, int numSamples, const PerSampleControls& c) noexcept
{
    TROVANELLO_USE_LANE_FUNCTIONS;

    // The input gain and the matrix hold no state: four samples at a time.
    eachLane<Float4> (numSamples, [&] (auto lanes, int j)
    {
        using V = typename decltype (lanes)::type;
        // eachLane runs Float4 over whole groups of four, then float for the tail: for 10 samples,
        // Float4 at 0 and 4, float at 8 and 9.
        const V gain = load<V> (c.input.data() + j);
        V l = load<V> (left + j) * gain, r = load<V> (right + j) * gain;
        applyMidSideMatrix (l, r, 1.0f - load<V> (c.msPost.data() + j), load<V> (c.mid.data() + j), load<V> (c.side.data() + j));
        store (left + j, l);
        store (right + j, r);
    });

    // The filters recurse sample by sample; left and right share a register.
    auto highPass = loadLanes (outputHighPass[0], outputHighPass[1]);
    auto lowPass = loadLanes (outputLowPass[0], outputLowPass[1]);

    for (int j = 0; j < numSamples; ++j)
    {
        const auto i = (size_t) j;
        auto x = Float4::of (left[j], right[j], 0.0f, 0.0f);
        // The scalar weight fills every lane through Float4's one-value constructor.
        x = highPass.step<true> (x, c.highPassOn[i]);
        x = lowPass.step<false> (x, c.lowPassOn[i]);
        left[j] = x.first();
        right[j] = x.second();
    }

    // The states are written back, so the next chunk, on either path, continues from them.
    storeLanes (highPass, outputHighPass[0], outputHighPass[1]);
    storeLanes (lowPass, outputLowPass[0], outputLowPass[1]);
}
