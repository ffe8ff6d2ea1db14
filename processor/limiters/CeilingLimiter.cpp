#include "processor/limiters/CeilingLimiter.h"

#include "processor/stereo/MidSideMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "processor/vector/VectorSupport.h"

// The interpolation filters have a wider form for processors with AVX2, chosen when the program
// runs; the build itself stays for any x86-64. This file is compiled without contraction into
// fused multiply-adds, so both forms round every product and every sum as the scalar form does.

#if TROVANELLO_AVX2
// The filters compiled once more for AVX2, eight positions to a register.
TROVANELLO_BEGIN_AVX2
namespace avx2
{
#include "processor/limiters/TruePeakLanes.h"

int interpolate (const float* x, const TruePeakPhases& phases, float* const out[3], int n) noexcept
{
    return interpolateLanes<vector_support::Float8> (x, phases, out, 0, n);
}
} // namespace avx2
TROVANELLO_END_AVX2
#endif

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

TROVANELLO_USE_LANE_FUNCTIONS;

// y0 - 2 y1 + y2, left to right.
template <class F>
TROVANELLO_ALWAYS_INLINE F curvature (F y0, F y1, F y2) noexcept
{
    return y0 - 2.0f * y1 + y2;
}

// Peak of the parabola through three equally spaced points.
template <class F>
TROVANELLO_ALWAYS_INLINE F vertex (F y0, F y1, F y2) noexcept
{
    const F d = y0 - y2;
    return abs (y1 - d * d / (8.0f * curvature (y0, y1, y2)));
}

// The peak around b of the three interpolated positions u1..u3 between b and c, a being the last
// position before b: each point that is a local extreme in magnitude with the parabola bending
// there raises the estimate to the parabola's vertex. Written over lanes (float or Float4): each
// condition selects between the values its branch would give.
template <class F>
TROVANELLO_ALWAYS_INLINE F peakAround (F a, F b, F c, F u1, F u2, F u3) noexcept
{
    const F absA = abs (a), absB = abs (b), absC = abs (c), abs1 = abs (u1), abs2 = abs (u2), abs3 = abs (u3);
    const auto bends = [] (F y0, F y1, F y2) { return y1 * curvature (y0, y1, y2) < 0.0f; };
    const auto raise = [] (auto where, F m, F y0, F y1, F y2) { return select (where, max (m, vertex (y0, y1, y2)), m); };

    const F e = raise ((absB >= absA) & (absB >= abs1) & bends (a, b, u1), absB, a, b, u1);
    const F m1 = raise ((absB <= abs1) & (abs2 <= abs1) & bends (b, u1, u2), max (abs1, e), b, u1, u2);
    const F m2 = raise ((abs2 >= abs1) & (abs2 >= abs3) & bends (u1, u2, u3), max (abs2, m1), u1, u2, u3);
    return raise ((abs2 <= abs3) & (abs3 >= absC) & bends (u2, u3, c), max (abs3, m2), u2, u3, c);
}

#include "processor/limiters/TruePeakLanes.h"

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
    const int n = std::clamp (numSamples, 0, kMaxBlock);
    std::copy (input, input + n, history.begin() + kHistory);

    // The three phase filters for output j read the 24 inputs from history[j] on, oldest first, and
    // add their products in tap order from zero; the vector forms keep that order in every lane.
    const float* const x = history.data();
    float* const out[3] = { interpolated[0].data(), interpolated[1].data(), interpolated[2].data() };
    int j = 0;
#if TROVANELLO_AVX2
    if (vector_support::hasAvx2())
        j = avx2::interpolate (x, phases, out, n);
#endif
    j = interpolateLanes<vector_support::Float4> (x, phases, out, j, n);
    interpolateLanes<float> (x, phases, out, j, n);

    TROVANELLO_USE_LANE_FUNCTIONS;
    // The peak search is free of recursion (each output reads its own and the previous position's
    // values), so it runs four outputs at a time.
    eachLane<vector_support::Float4> (n, [&] (auto lanes, int i)
    {
        using F = typename decltype (lanes)::type;
        const F u1 = load<F> (out[0] + i), u2 = load<F> (out[1] + i), u3 = load<F> (out[2] + i);
        const F m3 = peakAround (shiftedUp (u3, previousThreeQuarter), load<F> (x + i + 11), load<F> (x + i + 12), u1, u2, u3);
        store (estimates + i, max (shiftedUp (m3, previousEstimate), m3));
        previousThreeQuarter = last (u3);
        previousEstimate = last (m3);
    });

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
            // Two at a time, as gainFromSum does each.
            TROVANELLO_USE_LANE_FUNCTIONS;
            eachLane<vector_support::Double2> (length, [&] (auto lanes, int j)
            {
                using D = typename decltype (lanes)::type;
                storeNarrowed (gains + j, clamp (load<D> (sums + j) / window.getWindowLength(), 0.0, 1.0));
            });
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
