#include "processor/CeilingLimiter.h"

#include "processor/MidSideMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "processor/VectorSupport.h"

// The interpolation filters have a wider form for processors with AVX2, chosen when the program
// runs; the build itself stays for any x86-64. This file is compiled without contraction into
// fused multiply-adds, so both forms round every product and every sum as the scalar form does.

namespace
{
// Modified Bessel function of the first kind, order 0 (power series; converges fast for
// the small arguments a Kaiser window needs).
double besselI0 (double x) noexcept
{
    const auto half = x * 0.5;
    double term = 1.0, sum = 1.0;

    for (int k = 1; k < 64; ++k)
    {
        term *= half / k;
        const auto squared = term * term;
        sum += squared;

        if (squared < sum * 1.0e-17)
            break;
    }

    return sum;
}

#if TROVANELLO_AVX2
// The three phase filters for positions 0, 16, 32 ... below n, sixteen at a time: each position's
// sum takes its taps in order from zero, so every lane equals the scalar sum. Returns the first
// position it left.
TROVANELLO_TARGET_AVX2 int interpolateEightWide (const float* x, const TruePeakPhases& phases,
                                                           float* const out[3], int n) noexcept
{
    int j = 0;
    for (; j + 16 <= n; j += 16)
    {
        __m256 u1a = _mm256_setzero_ps(), u2a = _mm256_setzero_ps(), u3a = _mm256_setzero_ps();
        __m256 u1b = _mm256_setzero_ps(), u2b = _mm256_setzero_ps(), u3b = _mm256_setzero_ps();
        for (int k = 0; k < TruePeakPhases::kTaps; ++k)
        {
            const __m256 pa = _mm256_loadu_ps (x + j + k), pb = _mm256_loadu_ps (x + j + 8 + k);
            const __m256 c1 = _mm256_broadcast_ss (&phases.coefficients[0][(size_t) k]);
            const __m256 c2 = _mm256_broadcast_ss (&phases.coefficients[1][(size_t) k]);
            const __m256 c3 = _mm256_broadcast_ss (&phases.coefficients[2][(size_t) k]);
            u1a = _mm256_add_ps (u1a, _mm256_mul_ps (pa, c1));
            u2a = _mm256_add_ps (u2a, _mm256_mul_ps (pa, c2));
            u3a = _mm256_add_ps (u3a, _mm256_mul_ps (pa, c3));
            u1b = _mm256_add_ps (u1b, _mm256_mul_ps (pb, c1));
            u2b = _mm256_add_ps (u2b, _mm256_mul_ps (pb, c2));
            u3b = _mm256_add_ps (u3b, _mm256_mul_ps (pb, c3));
        }
        _mm256_storeu_ps (out[0] + j, u1a);
        _mm256_storeu_ps (out[1] + j, u2a);
        _mm256_storeu_ps (out[2] + j, u3a);
        _mm256_storeu_ps (out[0] + j + 8, u1b);
        _mm256_storeu_ps (out[1] + j + 8, u2b);
        _mm256_storeu_ps (out[2] + j + 8, u3b);
    }
    return j;
}
#endif

// Peak of the parabola through three equally spaced points.
float vertex (float y0, float y1, float y2) noexcept
{
    const auto d = y0 - y2;
    return std::abs (y1 - d * d / (8.0f * (y0 - 2.0f * y1 + y2)));
}

#if TROVANELLO_SSE2
// The four-lane forms of the helpers above, each with the scalar's operations in its order.
// std::max (x, y) is (x < y ? y : x), which is _mm_max_ps (y, x) for every input, NaN included.
inline __m128 magnitude4 (__m128 v) noexcept
{
    return _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
}

// y0 - 2 y1 + y2, evaluated left to right as the scalar does.
inline __m128 curvature4 (__m128 y0, __m128 y1, __m128 y2) noexcept
{
    return _mm_add_ps (_mm_sub_ps (y0, _mm_mul_ps (_mm_set1_ps (2.0f), y1)), y2);
}

// y1 (y0 - 2 y1 + y2) < 0: the middle point is a local extreme in magnitude.
inline __m128 bends4 (__m128 y0, __m128 y1, __m128 y2) noexcept
{
    return _mm_cmplt_ps (_mm_mul_ps (y1, curvature4 (y0, y1, y2)), _mm_setzero_ps());
}

inline __m128 vertex4 (__m128 y0, __m128 y1, __m128 y2) noexcept
{
    const auto d = _mm_sub_ps (y0, y2);
    const auto q = _mm_div_ps (_mm_mul_ps (d, d), _mm_mul_ps (_mm_set1_ps (8.0f), curvature4 (y0, y1, y2)));
    return magnitude4 (_mm_sub_ps (y1, q));
}

// where ? std::max (m, vertex (y0, y1, y2)) : m.
inline __m128 maxWhere (__m128 where, __m128 m, __m128 y0, __m128 y1, __m128 y2) noexcept
{
    const auto raised = _mm_max_ps (vertex4 (y0, y1, y2), m);
    return _mm_or_ps (_mm_and_ps (where, raised), _mm_andnot_ps (where, m));
}
#endif

// std::nextafter (x, 0.0f) without the library call: one step down in magnitude is one less in
// the bit pattern; zero gives +0 and NaN stays NaN, as nextafter gives.
inline float nextTowardZero (float x) noexcept
{
    if (! (x != 0.0f))
        return 0.0f;
    if (x != x)
        return x;
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    --bits;
    std::memcpy (&x, &bits, sizeof (bits));
    return x;
}

float gainForPeak (float estimate, float ceiling) noexcept
{
    if (estimate <= ceiling)
        return 1.0f;

    return nextTowardZero (ceiling / estimate);
}

float reductionDb (float smallestGain) noexcept
{
    if (! (smallestGain > 0.0f))
        return -60.0f;

    return std::max (20.0f * std::log10 (smallestGain), -60.0f);
}
} // namespace

//==============================================================================
TruePeakPhases TruePeakPhases::design()
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double beta = 6.0;
    const auto i0Beta = besselI0 (beta);

    TruePeakPhases result;

    for (int phase = 1; phase <= 3; ++phase)
    {
        std::array<double, kTaps> taps {};
        double sum = 0.0;

        for (int k = 0; k < kTaps; ++k)
        {
            const auto t = (double) k - 11.0 - phase / 4.0;
            const auto r = t / 12.0;
            const auto window = std::abs (r) < 1.0 ? besselI0 (beta * std::sqrt (1.0 - r * r)) / i0Beta : 0.0;
            const auto sinc = t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t);
            taps[(size_t) k] = sinc * window;
            sum += taps[(size_t) k];
        }

        for (int k = 0; k < kTaps; ++k)
            result.coefficients[(size_t) phase - 1][(size_t) k] = (float) (taps[(size_t) k] / sum);
    }

    return result;
}

//==============================================================================
void TruePeakEstimator::reset() noexcept
{
    history.fill (0.0f);
    previousThreeQuarter = 0.0f;
    previousEstimate = 0.0f;
}

float TruePeakEstimator::process (float x, const TruePeakPhases& phases) noexcept
{
    float estimate = 0.0f;
    processBlock (&x, &estimate, 1, phases);
    return estimate;
}

void TruePeakEstimator::processBlock (const float* input, float* estimates, int numSamples,
                                      const TruePeakPhases& phases) noexcept
{
    constexpr int taps = TruePeakPhases::kTaps;
    const int n = std::clamp (numSamples, 0, kMaxBlock);
    std::copy (input, input + n, history.begin() + kHistory);

    // The three phase filters for output j read the 24 inputs from history[j] on, oldest first, and
    // add their products in tap order from zero; the vector form keeps that order in every lane.
    const float* const x = history.data();
    float* const out[3] = { interpolated[0].data(), interpolated[1].data(), interpolated[2].data() };
    int j = 0;
#if TROVANELLO_AVX2
    if (vector_support::hasAvx2())
        j = interpolateEightWide (x, phases, out, n);
#endif
#if TROVANELLO_SSE2
    // Eight positions at a time: six independent sums keep the adders busy while each sum waits on
    // its previous tap.
    for (; j + 8 <= n; j += 8)
    {
        __m128 u1a = _mm_setzero_ps(), u2a = _mm_setzero_ps(), u3a = _mm_setzero_ps();
        __m128 u1b = _mm_setzero_ps(), u2b = _mm_setzero_ps(), u3b = _mm_setzero_ps();
        for (int k = 0; k < taps; ++k)
        {
            const __m128 pa = _mm_loadu_ps (x + j + k), pb = _mm_loadu_ps (x + j + 4 + k);
            const __m128 c1 = _mm_set1_ps (phases.coefficients[0][(size_t) k]);
            const __m128 c2 = _mm_set1_ps (phases.coefficients[1][(size_t) k]);
            const __m128 c3 = _mm_set1_ps (phases.coefficients[2][(size_t) k]);
            u1a = _mm_add_ps (u1a, _mm_mul_ps (pa, c1));
            u2a = _mm_add_ps (u2a, _mm_mul_ps (pa, c2));
            u3a = _mm_add_ps (u3a, _mm_mul_ps (pa, c3));
            u1b = _mm_add_ps (u1b, _mm_mul_ps (pb, c1));
            u2b = _mm_add_ps (u2b, _mm_mul_ps (pb, c2));
            u3b = _mm_add_ps (u3b, _mm_mul_ps (pb, c3));
        }
        _mm_store_ps (out[0] + j, u1a);
        _mm_store_ps (out[1] + j, u2a);
        _mm_store_ps (out[2] + j, u3a);
        _mm_store_ps (out[0] + j + 4, u1b);
        _mm_store_ps (out[1] + j + 4, u2b);
        _mm_store_ps (out[2] + j + 4, u3b);
    }
    for (; j + 4 <= n; j += 4)
    {
        __m128 u1 = _mm_setzero_ps(), u2 = _mm_setzero_ps(), u3 = _mm_setzero_ps();
        for (int k = 0; k < taps; ++k)
        {
            const __m128 p = _mm_loadu_ps (x + j + k);
            u1 = _mm_add_ps (u1, _mm_mul_ps (p, _mm_set1_ps (phases.coefficients[0][(size_t) k])));
            u2 = _mm_add_ps (u2, _mm_mul_ps (p, _mm_set1_ps (phases.coefficients[1][(size_t) k])));
            u3 = _mm_add_ps (u3, _mm_mul_ps (p, _mm_set1_ps (phases.coefficients[2][(size_t) k])));
        }
        _mm_store_ps (interpolated[0].data() + j, u1);
        _mm_store_ps (interpolated[1].data() + j, u2);
        _mm_store_ps (interpolated[2].data() + j, u3);
    }
#endif
    for (; j < n; ++j)
    {
        float u1 = 0.0f, u2 = 0.0f, u3 = 0.0f;
        for (int k = 0; k < taps; ++k)
        {
            const auto p = x[j + k];
            u1 += p * phases.coefficients[0][(size_t) k];
            u2 += p * phases.coefficients[1][(size_t) k];
            u3 += p * phases.coefficients[2][(size_t) k];
        }
        interpolated[0][(size_t) j] = u1;
        interpolated[1][(size_t) j] = u2;
        interpolated[2][(size_t) j] = u3;
    }

    j = 0;
#if TROVANELLO_SSE2
    // The peak search is free of recursion (each output reads its own and the previous position's
    // values), so it runs four outputs at a time; every branch of the scalar form becomes a mask
    // that selects between the same values the branch would have produced.
    for (; j + 4 <= n; j += 4)
    {
        const auto u1 = _mm_load_ps (interpolated[0].data() + j);
        const auto u2 = _mm_load_ps (interpolated[1].data() + j);
        const auto u3 = _mm_load_ps (interpolated[2].data() + j);
        const auto b = _mm_loadu_ps (x + j + 11);
        const auto c = _mm_loadu_ps (x + j + 12);
        // The previous output's three-quarter position: u3 one lane later, the last block's in lane 0.
        const auto a = _mm_move_ss (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (u3), 4)),
                                    _mm_set_ss (j == 0 ? previousThreeQuarter : interpolated[2][(size_t) j - 1]));

        const auto absA = magnitude4 (a), absB = magnitude4 (b), absC = magnitude4 (c);
        const auto abs1 = magnitude4 (u1), abs2 = magnitude4 (u2), abs3 = magnitude4 (u3);

        auto e = absB;
        e = maxWhere (_mm_and_ps (_mm_and_ps (_mm_cmpge_ps (absB, absA), _mm_cmpge_ps (absB, abs1)), bends4 (a, b, u1)), e, a, b, u1);
        auto m1 = _mm_max_ps (e, abs1);
        m1 = maxWhere (_mm_and_ps (_mm_and_ps (_mm_cmple_ps (absB, abs1), _mm_cmple_ps (abs2, abs1)), bends4 (b, u1, u2)), m1, b, u1, u2);
        auto m2 = _mm_max_ps (m1, abs2);
        m2 = maxWhere (_mm_and_ps (_mm_and_ps (_mm_cmpge_ps (abs2, abs1), _mm_cmpge_ps (abs2, abs3)), bends4 (u1, u2, u3)), m2, u1, u2, u3);
        auto m3 = _mm_max_ps (m2, abs3);
        m3 = maxWhere (_mm_and_ps (_mm_and_ps (_mm_cmple_ps (abs2, abs3), _mm_cmpge_ps (abs3, absC)), bends4 (u2, u3, c)), m3, u2, u3, c);

        const auto previous = _mm_move_ss (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (m3), 4)), _mm_set_ss (previousEstimate));
        _mm_storeu_ps (estimates + j, _mm_max_ps (m3, previous));
        previousEstimate = _mm_cvtss_f32 (_mm_shuffle_ps (m3, m3, _MM_SHUFFLE (3, 3, 3, 3)));
    }
    if (j > 0)
        previousThreeQuarter = interpolated[2][(size_t) j - 1];
#endif
    for (; j < n; ++j)
    {
        const auto u1 = interpolated[0][(size_t) j], u2 = interpolated[1][(size_t) j], u3 = interpolated[2][(size_t) j];
        const auto a = previousThreeQuarter;
        const auto b = x[j + 11];
        const auto c = x[j + 12];

        auto e = std::abs (b);
        if (std::abs (b) >= std::abs (a) && std::abs (b) >= std::abs (u1) && b * (a - 2.0f * b + u1) < 0.0f)
            e = std::max (e, vertex (a, b, u1));

        auto m1 = std::max (std::abs (u1), e);
        if (std::abs (b) <= std::abs (u1) && std::abs (u2) <= std::abs (u1) && u1 * (b - 2.0f * u1 + u2) < 0.0f)
            m1 = std::max (m1, vertex (b, u1, u2));

        auto m2 = std::max (std::abs (u2), m1);
        if (std::abs (u2) >= std::abs (u1) && std::abs (u2) >= std::abs (u3) && u2 * (u1 - 2.0f * u2 + u3) < 0.0f)
            m2 = std::max (m2, vertex (u1, u2, u3));

        auto m3 = std::max (std::abs (u3), m2);
        if (std::abs (u2) <= std::abs (u3) && std::abs (u3) >= std::abs (c) && u3 * (u2 - 2.0f * u3 + c) < 0.0f)
            m3 = std::max (m3, vertex (u2, u3, c));

        previousThreeQuarter = u3;
        estimates[j] = std::max (previousEstimate, m3);
        previousEstimate = m3;
    }

    // The newest 23 inputs become the history of the next block.
    std::copy (history.begin() + n, history.begin() + n + kHistory, history.begin());
}

//==============================================================================
void LookaheadGainWindow::prepare (int windowLength)
{
    window = std::max (1, windowLength);
    queue.assign ((size_t) window + 1, Entry {});
    capacity = (int) queue.size();
    average.assign ((size_t) window, 1.0f);
    reset();
}

void LookaheadGainWindow::reset() noexcept
{
    queueHead = 0;
    queueSize = 0;
    sampleCounter = 0;
    heldGain = 1.0f;
    std::fill (average.begin(), average.end(), 1.0f);
    averageSum = (double) window;
    averageIndex = 0;
}

//==============================================================================
int CeilingLimiter::lookaheadLengthFor (double sampleRate) noexcept
{
    // Double precision on purpose: 0.002f * 48000 rounds up to 97.
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    return std::max (13, (int) std::ceil (0.002 * rate));
}

void CeilingLimiter::prepare (double sampleRate)
{
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    lookahead = lookaheadLengthFor (rate);
    const auto averaging = lookahead - 11;

    for (auto& w : gainWindow)
        w.prepare (averaging);

    delayRing.assign ((size_t) lookahead, LookaheadEntry {});
    releaseCoefficient = (float) std::exp (-1.0 / (0.02 * rate));
    reset();
}

void CeilingLimiter::reset() noexcept
{
    std::fill (delayRing.begin(), delayRing.end(), LookaheadEntry {});
    writeIndex = 0;
    ceilingTapIndex = lookahead - 12;

    for (auto& w : gainWindow)
        w.reset();

    for (auto& e : estimator)
        e.reset();
}

CeilingGainReduction CeilingLimiter::process (float* left, float* right, int numSamples,
                                              const CeilingStageInputs& inputs) noexcept
{
    if (numSamples <= 0 || left == nullptr || delayRing.empty())
        return {};

    const auto n = lookahead;
    const bool stereo = right != nullptr;
    float smallestLeft = 1.0f, smallestRight = 1.0f;

    // In runs of the estimator's block: the image after the matrix and its peak estimates first,
    // then the gains and the delay sample by sample.
    for (int start = 0; start < numSamples; start += TruePeakEstimator::kMaxBlock)
    {
        const auto length = std::min (TruePeakEstimator::kMaxBlock, numSamples - start);
        auto* blockLeft = left + start;
        auto* blockRight = stereo ? right + start : nullptr;

        for (int j = 0; j < length; ++j)
        {
            auto l = blockLeft[j];
            auto r = stereo ? blockRight[j] : 0.0f;

            if (stereo)
                applyPostClipMatrix (l, r, inputs.msPost[start + j], inputs.mid[start + j], inputs.side[start + j]);

            matrixed[0][(size_t) j] = l;
            matrixed[1][(size_t) j] = r;
        }

        estimator[0].processBlock (matrixed[0].data(), estimates[0].data(), length, phases);
        if (stereo)
            estimator[1].processBlock (matrixed[1].data(), estimates[1].data(), length, phases);

        // The target gains: each estimate lags its input by 12 samples and is held against the
        // ceiling that lagged with it, which for the first 12 of the run is still in the ring.
        for (int j = 0; j < length; ++j)
        {
            const auto delayedCeiling = j < 12 ? delayRing[(size_t) (ceilingTapIndex + j) % (size_t) n].ceiling
                                               : inputs.ceiling[start + j - 12];
            const auto gainLeft = gainForPeak (estimates[0][(size_t) j], delayedCeiling);
            const auto gainRight = stereo ? gainForPeak (estimates[1][(size_t) j], delayedCeiling) : 1.0f;
            targetGains[0][(size_t) j] = gainLeft;
            targetGains[1][(size_t) j] = gainRight;
            targetGains[2][(size_t) j] = std::min (gainLeft, gainRight);
        }

        // The recursive part: the three windows, and the look-ahead ring.
        for (int j = 0; j < length; ++j)
        {
            windowSums[0][(size_t) j] = gainWindow[0].advance (targetGains[0][(size_t) j], releaseCoefficient);
            if (stereo)
            {
                windowSums[1][(size_t) j] = gainWindow[1].advance (targetGains[1][(size_t) j], releaseCoefficient);
                windowSums[2][(size_t) j] = gainWindow[2].advance (targetGains[2][(size_t) j], releaseCoefficient);
            }

            delayed[(size_t) j] = delayRing[(size_t) writeIndex];
            delayRing[(size_t) writeIndex] = { matrixed[0][(size_t) j], matrixed[1][(size_t) j], inputs.ceiling[start + j],
                                               inputs.output[start + j], inputs.dualMono };
            writeIndex = writeIndex + 1 == n ? 0 : writeIndex + 1;
        }
        ceilingTapIndex = (ceilingTapIndex + length) % n;

        // The windows' gains from their sums, a division each, over the run at once (the targets'
        // buffers are free again).
        for (int w = 0; w < (stereo ? 3 : 1); ++w)
        {
            const auto& window = gainWindow[(size_t) w];
            const auto* sums = windowSums[w].data();
            auto* gains = targetGains[w].data();
            int j = 0;
#if TROVANELLO_SSE2
            // Two at a time: clamp (v, 0, 1) is min (1, max (0, v)) in this operand order, NaN included.
            const auto divisor = _mm_set1_pd (window.getWindowLength());
            for (; j + 2 <= length; j += 2)
            {
                const auto v = _mm_div_pd (_mm_load_pd (sums + j), divisor);
                const auto g = _mm_cvtpd_ps (_mm_min_pd (_mm_set1_pd (1.0), _mm_max_pd (_mm_setzero_pd(), v)));
                _mm_storel_pi (reinterpret_cast<__m64*> (gains + j), g);
            }
#endif
            for (; j < length; ++j)
                gains[j] = window.gainFromSum (sums[j]);
        }

        // The gains applied to the delayed samples.
        for (int j = 0; j < length; ++j)
        {
            const auto& d = delayed[(size_t) j];
            auto a = targetGains[0][(size_t) j];
            auto b = 1.0f;

            if (stereo)
            {
                b = targetGains[1][(size_t) j];
                const auto linked = targetGains[2][(size_t) j];

                if (! d.dualMono)
                    a = b = linked;
            }

            auto yl = d.left * a;
            auto yr = d.right * b;

            if (std::abs (yl) > d.ceiling || std::abs (yr) > d.ceiling)
            {
                yl = std::clamp (yl, -d.ceiling, d.ceiling);
                yr = std::clamp (yr, -d.ceiling, d.ceiling);
            }

            blockLeft[j] = yl * d.output;

            if (stereo)
                blockRight[j] = yr * d.output;

            smallestLeft = std::min (smallestLeft, a);
            smallestRight = std::min (smallestRight, b);
        }
    }

    CeilingGainReduction result;
    result.leftDb = reductionDb (smallestLeft);
    result.rightDb = stereo ? reductionDb (smallestRight) : result.leftDb;
    return result;
}

void CeilingLimiter::processZeroClamp (float* left, float* right, int numSamples,
                                       const CeilingStageInputs& inputs) noexcept
{
    if (left == nullptr)
        return;

    for (int j = 0; j < numSamples; ++j)
    {
        const auto k = inputs.ceiling[j];
        auto l = std::clamp (left[j], -k, k);

        if (right != nullptr)
        {
            auto r = std::clamp (right[j], -k, k);

            if (inputs.msPost[j] > 1.0e-6f)
            {
                applyPostClipMatrix (l, r, inputs.msPost[j], inputs.mid[j], inputs.side[j]);
                l = std::clamp (l, -k, k);
                r = std::clamp (r, -k, k);
            }

            right[j] = r * inputs.output[j];
        }

        left[j] = l * inputs.output[j];
    }
}
