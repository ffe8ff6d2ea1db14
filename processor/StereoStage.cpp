/*
 * Applies an input gain, a mid/side matrix and per-channel output high-pass and low-pass filters
 * to a block in place, with a null right pointer meaning mono. prepare stores the rate, sets every
 * filter up with clamped cut-offs and clears its state. runPreClipStage first pushes any held
 * cut-off into the filters, then takes the SSE2 stereo path when neither cut-off moves, else the
 * per-sample path. Filter state lives in outputHighPass and outputLowPass across blocks; the
 * vector path copies it into registers and writes it back at the end. Each filter's output is
 * blended in by a per-sample weight, so 0 bypasses it and 1 applies it fully.
 */
#include "processor/StereoStage.h"

#include <algorithm>

#include "processor/VectorSupport.h"

namespace
{
// The framework's filter refuses cut-offs at or above Nyquist; only absurd host rates get here.
float belowNyquist (float cutoff, double sampleRate) noexcept
{
    return std::min (cutoff, 0.49f * (float) sampleRate);
}
} // namespace

// Values below 5 Hz become 5; otherwise the smallest of the value, 500 and top. At 48000 Hz top is
// 21600, so 800 gives 500 and 2 gives 5.
float StereoStage::highPassCutoff (float value, double sampleRate) noexcept
{
    // The floor of 20 keeps top sane at tiny rates; belowNyquist still caps the result. At a rate
    // of 30, top is 20 and belowNyquist returns 14.7.
    const auto top = std::max (0.45f * (float) sampleRate, 20.0f);
    return belowNyquist (value < 5.0f ? 5.0f : std::min ({ value, 500.0f, top }), sampleRate);
}

// The same clamp without the 500 Hz ceiling: 30000 at 48000 Hz gives 21600.
float StereoStage::lowPassCutoff (float value, double sampleRate) noexcept
{
    const auto top = std::max (0.45f * (float) sampleRate, 20.0f);
    return belowNyquist (value < 5.0f ? 5.0f : std::min (value, top), sampleRate);
}

// A moving cut-off calls this every sample, so an unchanged value skips the coefficient work.
void StereoStage::setCutoff (Filter& filter, float cutoff) noexcept
{
    // Recomputes the coefficients only; the filter's state carries on.
    if (filter.getCutoffFrequency() != cutoff)
        filter.setCutoffFrequency (cutoff);
}

void StereoStage::prepare (double sampleRate, [[maybe_unused]] int maximumBlockSize, float highPassHz, float lowPassHz)
{
    rate = sampleRate;

    for (int ch = 0; ch < 2; ++ch)
    {
        // A resonance of 0.707 (about 1/√2) gives the flat second-order response.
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

    // A held cut-off is read from index 0 once per block and set before either path runs.
    if (! c.highPassMoves)
        for (int ch = 0; ch < channels; ++ch)
            setCutoff (outputHighPass[(size_t) ch], highPassCutoff (c.highPassHz[0], rate));

    if (! c.lowPassMoves)
        for (int ch = 0; ch < channels; ++ch)
            setCutoff (outputLowPass[(size_t) ch], lowPassCutoff (c.lowPassHz[0], rate));

#if TROVANELLO_SSE2
    // Moving cut-offs need new coefficients each sample, so only a stereo block with both cut-offs
    // held can share registers.
    if (stereo && ! c.highPassMoves && ! c.lowPassMoves)
    {
        runStereoHeldCutoffs (left, right, numSamples, c);
        return;
    }
#endif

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

        // Both channels get the same cut-off, set before this sample is filtered.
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
            // msPost weights the dry signal, so the matrix weight is its complement.
            applyMidSideMatrix (l, r, 1.0f - c.msPost[i], c.mid[i], c.side[i]);

            // The filter always runs, so its state keeps tracking the signal while the weight is 0
            // and the filter is off.
            r += (outputHighPass[1].processSample (r) - r) * eh;
            r += (outputLowPass[1].processSample (r) - r) * el;
            right[j] = r;
        }

        l += (outputHighPass[0].processSample (l) - l) * eh;
        l += (outputLowPass[0].processSample (l) - l) * el;
        left[j] = l;
    }
}

#if TROVANELLO_SSE2
namespace
{
// One filter step for the lanes of a register, in OutputFilter::processSample's order; returns
// x + (y - x) * weight, where y is the lane's high-pass or low-pass output.
struct FilterLanes
{
    __m128 g, h, gPlusR2, s1, s2;

    template <bool highPass>
    __m128 step (__m128 x, __m128 weight) noexcept
    {
        // The TPT state-variable step: yHP = h (x - s1 (g + R2) - s2), then band-pass and low-pass
        // from it, each updating its state as yHP g + yBP and yBP g + yLP.
        const auto yHP = _mm_mul_ps (h, _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (s1, gPlusR2)), s2));
        const auto yBP = _mm_add_ps (_mm_mul_ps (yHP, g), s1);
        s1 = _mm_add_ps (_mm_mul_ps (yHP, g), yBP);
        const auto yLP = _mm_add_ps (_mm_mul_ps (yBP, g), s2);
        s2 = _mm_add_ps (_mm_mul_ps (yBP, g), yLP);
        const auto y = highPass ? yHP : yLP;
        return _mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (y, x), weight));
    }
};

FilterLanes loadLanes (const OutputFilter& left, const OutputFilter& right) noexcept
{
    // Only lanes 0 (left) and 1 (right) carry filters; the upper two stay zero.
    const auto a = left.getCoefficients(), b = right.getCoefficients();
    float s1Left, s2Left, s1Right, s2Right;
    left.getState (s1Left, s2Left);
    right.getState (s1Right, s2Right);
    // g + R2 rounded once per lane, as processSample's s1 * (g + R2) rounds it.
    return { _mm_setr_ps (a.g, b.g, 0.0f, 0.0f), _mm_setr_ps (a.h, b.h, 0.0f, 0.0f),
             _mm_setr_ps (a.g + a.R2, b.g + b.R2, 0.0f, 0.0f),
             _mm_setr_ps (s1Left, s1Right, 0.0f, 0.0f), _mm_setr_ps (s2Left, s2Right, 0.0f, 0.0f) };
}

void storeLanes (const FilterLanes& lanes, OutputFilter& left, OutputFilter& right) noexcept
{
    // _mm_store_ps needs 16-byte aligned targets.
    alignas (16) float s1[4], s2[4];
    _mm_store_ps (s1, lanes.s1);
    _mm_store_ps (s2, lanes.s2);
    left.setState (s1[0], s2[0]);
    right.setState (s1[1], s2[1]);
}

// applyMidSideMatrix on two samples, in double as it computes.
inline void matrixPair (__m128d& l, __m128d& r, __m128d w, __m128d midGain, __m128d sideGain) noexcept
{
    const auto c = _mm_set1_pd ((double) kMidSideScale);
    const auto one = _mm_set1_pd (1.0);
    // mid = (l + r) c midGain and side = (l - r) c sideGain; each output is (1 - w) times its
    // input plus w times (mid ± side) c.
    const auto mid = _mm_mul_pd (_mm_mul_pd (_mm_add_pd (l, r), c), midGain);
    const auto side = _mm_mul_pd (_mm_mul_pd (_mm_sub_pd (l, r), c), sideGain);
    const auto newLeft = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (one, w), l), _mm_mul_pd (w, _mm_mul_pd (_mm_add_pd (mid, side), c)));
    const auto newRight = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (one, w), r), _mm_mul_pd (w, _mm_mul_pd (_mm_sub_pd (mid, side), c)));
    l = newLeft;
    r = newRight;
}

inline __m128d lowPair (__m128 v) noexcept { return _mm_cvtps_pd (v); }
inline __m128d highPair (__m128 v) noexcept { return _mm_cvtps_pd (_mm_movehl_ps (v, v)); }
inline __m128 joinPairs (__m128d low, __m128d high) noexcept { return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high)); }
} // namespace

void StereoStage::runStereoHeldCutoffs (float* left, float* right, int numSamples, const PerSampleControls& c) noexcept
{
    // The input gain and the matrix hold no state: four samples at a time.
    int j = 0;
    // Stateless work, so the whole block is matrixed first; the loop at 205 handles the last
    // numSamples mod 4 samples one at a time.
    for (; j + 4 <= numSamples; j += 4)
    {
        const auto gain = _mm_loadu_ps (c.input.data() + j);
        const auto l = _mm_mul_ps (_mm_loadu_ps (left + j), gain);
        const auto r = _mm_mul_ps (_mm_loadu_ps (right + j), gain);
        const auto w = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_loadu_ps (c.msPost.data() + j));
        const auto mid = _mm_loadu_ps (c.mid.data() + j);
        const auto side = _mm_loadu_ps (c.side.data() + j);

        // Each four-float register splits into two double pairs, since the matrix computes in
        // double.
        auto l0 = lowPair (l), r0 = lowPair (r), l1 = highPair (l), r1 = highPair (r);
        matrixPair (l0, r0, lowPair (w), lowPair (mid), lowPair (side));
        matrixPair (l1, r1, highPair (w), highPair (mid), highPair (side));
        _mm_storeu_ps (left + j, joinPairs (l0, l1));
        _mm_storeu_ps (right + j, joinPairs (r0, r1));
    }
    for (; j < numSamples; ++j)
    {
        const auto i = (size_t) j;
        auto l = left[j] * c.input[i];
        auto r = right[j] * c.input[i];
        applyMidSideMatrix (l, r, 1.0f - c.msPost[i], c.mid[i], c.side[i]);
        left[j] = l;
        right[j] = r;
    }

    // The filters recurse sample by sample; left and right share a register.
    auto highPass = loadLanes (outputHighPass[0], outputHighPass[1]);
    auto lowPass = loadLanes (outputLowPass[0], outputLowPass[1]);

    // Filtering after the whole block has been matrixed gives each sample the same chain as
    // runPerSample, because the matrix holds no state.
    for (j = 0; j < numSamples; ++j)
    {
        const auto i = (size_t) j;
        // Packs left into lane 0 and right into lane 1.
        auto x = _mm_unpacklo_ps (_mm_load_ss (left + j), _mm_load_ss (right + j));
        x = highPass.step<true> (x, _mm_set1_ps (c.highPassOn[i]));
        x = lowPass.step<false> (x, _mm_set1_ps (c.lowPassOn[i]));
        _mm_store_ss (left + j, x);
        // Moves lane 1 down to lane 0 so _mm_store_ss writes the right sample.
        _mm_store_ss (right + j, _mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    // The states go back to the filters, so the next block continues on either path.
    storeLanes (highPass, outputHighPass[0], outputHighPass[1]);
    storeLanes (lowPass, outputLowPass[0], outputLowPass[1]);
}
#endif
