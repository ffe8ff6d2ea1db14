/*
 * Runs a clipping and saturation stage over an oversampled block, where each base-rate position
 * spans `factor` internal samples. `prepareRun` checks the buffers, redesigns filters and
 * coefficients only when their settings or the rate move, fills the per-base auto-gain and handles
 * DC-bank crossfades on mode changes. `runWithMath` then splits the run into spans of at most
 * `kStageLength` samples. Each span passes through detector, curve, colour and final passes that
 * talk only through the `stage` buffers. The curve memories, envelopes, slew history, DC banks and
 * smoothers persist between spans and runs. The smallest clamped-to-input ratio seen becomes the
 * reported gain reduction in dB.
 */
#include "processor/ClipKernel.h"

#include "processor/BiquadPair.h"
#include "processor/CurveBatch.h"
#include "processor/CurveMath.h"
#include "processor/VectorSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

// The per-sample helpers are forced inline so that both channels' work interleaves in one loop body,
// and the passes inline into the run as one function, as they were written.
#define TROVANELLO_PER_SAMPLE TROVANELLO_ALWAYS_INLINE

// The curve passes of each mode are a function of their own: inlined into the run with the other
// modes, their register use and layout moved with every change elsewhere in the run, and so did
// their speed.
#if defined(__GNUC__)
 #define TROVANELLO_OWN_FUNCTION __attribute__ ((noinline))
#elif defined(_MSC_VER)
 #define TROVANELLO_OWN_FUNCTION __declspec (noinline)
#else
 #define TROVANELLO_OWN_FUNCTION
#endif

namespace
{
// Pole values and the slew look-back are written for this rate; `scalePole` and the slew distance
// carry them to other internal rates.
constexpr double kReferenceRate = 44100.0;

// Corner of the 15 Hz high-pass in each DC filter bank, applied in full to the DC-group modes
// through `dcMixSmoother`.
constexpr double kDcFilterHz = 15.0;
// Shared by the DC banks and the pre- and post-curve high-passes.
constexpr double kButterworthQ = 0.707;

// A NaN fails both comparisons and comes back unchanged, which the vector clamps below copy on
// purpose.
inline float clampUnit (float v) noexcept { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }
inline float clamp01 (float v) noexcept { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The same clamps with both comparisons made every time, so that loops around them vectorise: the
// compiler keeps a comparison made on one side of another as a branch. Same results, NaN included.
inline float clampBothWays (float v, float low, float high) noexcept
{
    // For NaN, `high < v` is false, so `belowHigh` is NaN; `v < low` is also false, so NaN is
    // returned, as in `clampUnit`.
    const float belowHigh = high < v ? high : v;
    return v < low ? low : belowHigh;
}

// Tanh saturation normalised so that 1 maps to 1; asymmetric stiffness on the two sides, with the
// bias removed again so that silence stays silent.
template <class Math>
inline float asymmetric (float q, float b, float kp, float kn) noexcept
{
    // The 0.05 floors keep the divisors below positive; `tanh(0.05)` is about 0.05, so `np` and
    // `nn` never fall under it.
    kp = std::max (kp, 0.05f);
    kn = std::max (kn, 0.05f);
    const float np = std::max (Math::tanh (kp), 0.05f);
    const float nn = std::max (Math::tanh (kn), 0.05f);
    // The bias shifts the input before shaping, which makes the two sides break up at different
    // levels.
    const float a = q + b;
    // The side is chosen by selecting the constants, not by branching: audio changes sign at random.
    const bool positive = a >= 0.0f;
    const float shaped = Math::tanh ((positive ? kp : kn) * a) / (positive ? np : nn);
    // For q = 0 and b ≥ 0, `a` equals b on the positive side, so both terms are `tanh(kp*b)/np`
    // and cancel to 0. With b = 0 and q = 1 the result is `tanh(kp)/np` = 1 whenever `tanh(kp)` ≥
    // 0.05.
    return shaped - Math::tanh (kp * b) / np;
}

// Tanh saturation with its own stiffness on each side of zero, less the shaped bias b.
template <class Math>
inline float sidedDifference (float a, float b, const ClipKernel::CurveParams& p) noexcept
{
    // `p.nk` and `p.nk2` come from `updateCurveParamsWith`, already floored at 0.05, so no floor
    // is repeated here.
    const bool positive = a >= 0.0f;
    const float shaped = Math::tanh ((positive ? p.k : p.k2) * a) / (positive ? p.nk : p.nk2);
    // The bias term always uses the positive-side stiffness `p.k`, as `asymmetric` uses `kp`.
    return shaped - Math::tanh (p.k * b) / p.nk;
}

// Clamps y to -1..1, tracks the smallest ratio of clamped to normalised input over the samples
// driven past the ceiling, and scales y back by the ceiling. The minimum is exact whatever the order
// it is taken in, so four lanes give the same ratio as one; a NaN candidate is passed over either way.
inline float clampScaleAndTrackRatio (float* y, const float* xn, const float* ceiling, int length, float ratio) noexcept
{
    // Shared by the vector loop and the scalar tail, so the tail picks up where the groups of four
    // stop.
    int k = 0;
#if TROVANELLO_SSE2
    // `tiny` is the same 1e-9 the scalar tail adds, so both paths produce the same ratios.
    const __m128 one = _mm_set1_ps (1.0f), minusOne = _mm_set1_ps (-1.0f), tiny = _mm_set1_ps (1.0e-9f);
    // AND-ing with this mask clears the sign bit, which gives the absolute value without a branch.
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
    // Each lane keeps its own running minimum, and the four are folded into one after the loop.
    __m128 lanes = _mm_set1_ps (ratio);
    for (; k + 4 <= length; k += 4)
    {
        const __m128 v = _mm_loadu_ps (y + k);
        // max (-1, min (1, v)) keeps a NaN, as the scalar clamp does.
        const __m128 c = _mm_max_ps (minusOne, _mm_min_ps (one, v));
        const __m128 level = _mm_and_ps (_mm_loadu_ps (xn + k), magnitude);
        // Worked example: a normalised input of 2.0 clamps to 1.0, so q = (1 + 1e-9) / (2 + 1e-9)
        // ≈ 0.5, which later reads as about -6.02 dB.
        const __m128 q = _mm_div_ps (_mm_add_ps (_mm_and_ps (c, magnitude), tiny), _mm_add_ps (level, tiny));
        // Only lanes whose input went past the ceiling (normalised level above 1) count; a NaN
        // level compares false and is excluded.
        const __m128 over = _mm_cmpgt_ps (level, one);
        // Lanes that do not count get +infinity, which can never lower the minimum.
        const __m128 candidate = _mm_or_ps (_mm_and_ps (over, q), _mm_andnot_ps (over, infinity));
        // The operand order matters: MINPS returns its second operand when either is NaN, so a NaN
        // candidate leaves the lane's minimum as it was.
        lanes = _mm_min_ps (candidate, lanes);
        // The clamped value is scaled back by the per-sample ceiling, written in place over `y`.
        _mm_storeu_ps (y + k, _mm_mul_ps (c, _mm_loadu_ps (ceiling + k)));
    }
    // Horizontal fold of the four lane minima into the scalar `ratio` that the tail then
    // continues.
    alignas (16) float lane[4];
    _mm_store_ps (lane, lanes);
    for (const float r : lane)
        ratio = std::min (ratio, r);
#endif
    // Handles the last zero to three samples, or the whole length when SSE2 is not available.
    for (; k < length; ++k)
    {
        const float c = clampUnit (y[k]);
        if (std::abs (xn[k]) > 1.0f)
            ratio = std::min (ratio, (std::abs (c) + 1.0e-9f) / (std::abs (xn[k]) + 1.0e-9f));
        y[k] = c * ceiling[k];
    }
    return ratio;
}

// Raising the pole to 44100 / rate keeps the decay per second the same. Example: 0.99 at 88200 Hz
// becomes 0.99^0.5 ≈ 0.995, so twice as many samples decay by the same amount.
inline float scalePole (float pole, double rate) noexcept
{
    if (rate == kReferenceRate)
        return pole;
    // The rate floor of 1 avoids dividing by zero or a negative rate.
    return (float) std::pow ((double) pole, kReferenceRate / std::max (rate, 1.0));
}
} // namespace

//==============================================================================
ClipKernel::ClipKernel() noexcept
{
    // Puts the kernel in a usable state at the reference rate in mode 0 before any run.
    prepare (kReferenceRate, 0);
}

void ClipKernel::prepare (double internalRate, int mode) noexcept
{
    // Out-of-range modes are pulled into 0..kNumModes-1, so later switch and array indexing by
    // mode stays in range.
    clipMode = juce::jlimit (0, kNumModes - 1, mode);
    curveParams = CurveParams {};
    // No rate equals -1, so the next `prepareRun` always recomputes the DC-block and envelope
    // coefficients.
    envelopeRate = -1.0;
    resetKernelState (internalRate);

    // Provisional design; the first run redesigns them from the tuning block.
    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        // The 20 Hz designs are placeholders; `resetKernelState` has just set the cache to -1, so
        // the first `prepareRun` designs from the snapshot.
        preCurveHighPass[ch].designHighPass (internalRate, 20.0, kButterworthQ);
        postCurveHighPass[ch].designHighPass (internalRate, 20.0, kButterworthQ);
    }
}

// Clears every piece of kernel memory and marks the filter designs and caches as out of date, then
// rebuilds the DC banks at `internalRate`.
void ClipKernel::resetKernelState (double internalRate) noexcept
{
    clearModeState();
    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        envelope[ch] = 0.0f;
        gainReductionDb[ch] = 0.0f;
        preCurveHighPass[ch].clear();
        preCurveHighPass[ch].invalidateDesign();
        postCurveHighPass[ch].clear();
        postCurveHighPass[ch].invalidateDesign();
    }
    // With negative sentinels, any setting of 0 Hz or more differs by over 0.01, so the next
    // `prepareRun` redesigns both high-pass filters.
    highPassCache.pre = highPassCache.post = -1.0f;
    highPassCache.rate = -1.0;
    initDcBanks (internalRate);
}

// Drops the history that belongs to a curve (slew look-back, previous samples, every mode's
// memories and the colour EQ), so a newly chosen curve starts from rest.
void ClipKernel::clearModeState() noexcept
{
    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        std::fill (std::begin (slewRing[ch]), std::end (slewRing[ch]), 0.0f);
        previousSample[ch] = 0.0f;
        for (auto& state : curveStates[ch])
            state = CurveState {};
    }
    colourEq.clear();
    slewRingIndex = 0;
}

void ClipKernel::setClipMode (int mode) noexcept
{
    mode = juce::jlimit (0, kNumModes - 1, mode);
    // Setting the same mode again keeps all memories; only a real change clears them.
    if (mode != clipMode)
    {
        clipMode = mode;
        clearModeState();
    }
}

// Designs both 15 Hz banks for every channel, clears them, and sets the mix and crossfade ramps
// for `rate`.
void ClipKernel::initDcBanks (double rate) noexcept
{
    const double r = std::max (rate, 1.0);
    dcBankRate = r;
    // Bank 0 is active and no crossfade is pending; `prepareRun` starts one only when a DC-group
    // mode follows another.
    activeBank = 0;
    nextBank = 1;
    bankFading = false;
    bankFadeCountdown = 0;
    // Matching `lastMode` to the current mode keeps `prepareRun` from treating the present mode as
    // a change.
    lastMode = clipMode;

    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        for (auto& bank : dcFilterBank[ch])
        {
            bank.clear();
            bank.designHighPass (r, kDcFilterHz, kButterworthQ);
        }
        // Ramp length of 30 ms for moving between filtered and dry, e.g. 1440 samples at 48 kHz.
        dcMixSmoother[ch].reset ((int) std::floor (0.03 * r));
        // DC-group modes start fully filtered (mix 1), and other modes start dry (mix 0), with no
        // ramp.
        dcMixSmoother[ch].setCurrentAndTargetValue (isDcGroupMode (clipMode) ? 1.0f : 0.0f);
        // Crossfade ramp of 4 ms, e.g. 192 samples at 48 kHz, matching `bankFadeCountdown` in
        // `prepareRun`.
        bankFadeSmoother[ch].reset ((int) std::floor (0.004 * r));
        bankFadeSmoother[ch].setCurrentAndTargetValue (0.0f);
    }
}

// With two banks, `1 - activeBank` names the other one, so the bank that was faded in becomes
// active and the old one becomes the next target.
void ClipKernel::finishBankCrossfade() noexcept
{
    activeBank = nextBank;
    nextBank = 1 - activeBank;
    bankFading = false;
    bankFadeCountdown = 0;
}

//==============================================================================
float ClipKernel::knee (float x, float t, float p) noexcept
{
    // Piecewise map of 0..1: a straight line from 0 to t over the lower half, then a power curve
    // from t to 1. Examples with t = 0.45 and p = 1.35: x = 0.25 gives 0.225, and x = 0.75 gives
    // 0.45 + 0.55 · 0.5^1.35 ≈ 0.666. Both halves meet at t when x = 0.5.
    const float c = clamp01 (x);
    t = clamp01 (t);
    if (c <= 0.5f)
        return 2.0f * c * t;
    return t + (1.0f - t) * std::pow (2.0f * (c - 0.5f), std::max (p, 0.05f));
}

const ClipKernel::CurveParams& ClipKernel::updateCurveParams (float drive, bool driveSwitch, int mode, double rate) noexcept
{
    // The choice of tanh/atan implementation has to match the one the curves use, so the constants
    // and the curves agree.
    if (useLibraryMath)
        return updateCurveParamsWith<curve_math::Library> (drive, driveSwitch, mode, rate);
    return updateCurveParamsWith<curve_math::Fast> (drive, driveSwitch, mode, rate);
}

// A moving drive brings this here for every sample, so it uses the same tanh and atan as the curves.
template <class Math>
const ClipKernel::CurveParams& ClipKernel::updateCurveParamsWith (float drive, bool driveSwitch, int mode, double rate) noexcept
{
    auto& p = curveParams;
    // Cache hit on exact equality of all four keys. A steady drive costs one comparison, and any
    // change in drive recomputes everything.
    if (drive == p.cachedDrive && driveSwitch == p.cachedDriveSwitch && mode == p.cachedMode && rate == p.cachedRate)
        return p;

    p.cachedDrive = drive;
    p.cachedDriveSwitch = driveSwitch;
    p.cachedMode = mode;
    p.cachedRate = rate;

    // `U` is the drive amount inside the curves and `p.wet` the dry/wet share. Both are 0 with the
    // switch off, which makes `shapeSample` bypass.
    const float U = driveSwitch ? knee (drive, 0.28f, 1.85f) : 0.0f;
    p.wet = driveSwitch ? knee (drive, 0.45f, 1.35f) : 0.0f;
    p.U = U;
    // Defaults for the modes the switch leaves alone (hard, tube and FET keep k = k2 = 1 and no
    // poles; tube and FET build their stiffness per sample).
    p.k = p.k2 = 1.0f;
    p.p1 = p.p2 = p.ls = 0.0f;

    switch (mode)
    {
        case soft:    p.k = 1.15f + 2.35f * U; break;
        case tape:
            p.k = 2.15f + 4.0f * U;
            // All poles go through `scalePole`, so their time constants hold at any internal rate.
            p.p1 = scalePole (0.965f - 0.045f * U, rate);
            p.p2 = scalePole (0.9975f - 0.006f * U, rate);
            // Example at U = 0: exp(-0.68) · 0.1 ≈ 0.0507 at 44.1 kHz, before rate scaling.
            p.ls = scalePole (std::exp (-(0.5f * (1.0f - U) + 0.18f)) * (0.1f + 0.35f * U), rate);
            break;
        case diode:   p.k = 5.0f + 5.5f * U; p.k2 = 7.5f + 7.0f * U; break;
        case iron:    p.p2 = scalePole (0.998f - 0.006f * U, rate); break;
        case console: p.k = 3.6f + 3.2f * U; p.p2 = scalePole (0.992f - 0.01f * U, rate); break;
        case exciter: p.k = 4.5f + 4.0f * U; p.p1 = scalePole (0.985f - 0.04f * U, rate); break;
        case crush:
            p.k = 5.0f + 7.0f * U;
            p.k2 = 8.0f + 9.0f * U;
            p.p2 = scalePole (0.99f - 0.03f * U, rate);
            break;
        default: break;
    }

    if (mode == tape)
    {
        // Tape shapes with atan, so it normalises by `atan(k)`; its k is at least 2.15, so no
        // floor is applied.
        p.nk = Math::atan (p.k);
    }
    else
    {
        // The 0.05 floors keep the tanh normalisers away from zero. Example, soft at U = 0: k =
        // 1.15 and nk = tanh(1.15) ≈ 0.818.
        p.k = std::max (p.k, 0.05f);
        p.k2 = std::max (p.k2, 0.05f);
        p.nk = std::max (Math::tanh (p.k), 0.05f);
    }
    // Computed for every mode, though only diode and crush read `nk2`.
    p.nk2 = std::max (Math::tanh (p.k2), 0.05f);
    return p;
}

// The curve constants at the drive of base position i. Mode, rate and switch are fixed for the run,
// so only a new drive changes them.
template <class Math>
TROVANELLO_PER_SAMPLE void ClipKernel::followDrive (float drive, int i, int mode, const RunSetup& run, float& previousDrive) noexcept
{
    // The drive is clamped to 0..1 before comparison, so out-of-range inputs that clamp alike do
    // not force a recompute.
    const float d = clamp01 (drive);
    // Base position 0 always recomputes, so a run never inherits constants from whatever the
    // previous run left behind.
    if (i == 0 || d != previousDrive)
        updateCurveParamsWith<Math> (d, run.snapshot.driveOn, mode, run.rate);
    // Updated even when nothing was recomputed, since the caller's next comparison uses it.
    previousDrive = d;
}

void ClipKernel::updateColourEq (int mode, float eqDrive, double rate, float eqScale) noexcept
{
    colourEq.update (mode, eqDrive, rate, eqScale);
}

//==============================================================================
TROVANELLO_PER_SAMPLE float ClipKernel::dcFilterStage (float v, int channel) noexcept
{
    // The active bank always runs, in double precision, to keep its recursion state current.
    double h = dcFilterBank[channel][activeBank].process (v);
    if (bankFading)
    {
        // During a crossfade the freshly cleared bank runs too, and its output is blended in as
        // the fade ramps from 0 to 1.
        const double hNext = dcFilterBank[channel][nextBank].process (v);
        const double f = bankFadeSmoother[channel].getNextValue();
        h += f * (hNext - h);
    }
    const double m = dcMixSmoother[channel].getNextValue();
    // The mix blends dry and filtered: 1 gives the full high-pass, 0 leaves the sample untouched,
    // and values in between appear while `dcMixSmoother` ramps.
    return (float) (v + m * (h - v));
}

// The one-sample form of the curve, colour, mix and auto-gain, used outside the span passes.
template <class Math>
TROVANELLO_PER_SAMPLE float ClipKernel::shapeSample (float x, int mode, float drive, float envelopeLevel, float slew, float autoGain,
                                      int channel, const CurveParams& P, const DspTuning::Snapshot& tuning) noexcept
{
    // No drive: the caller's clamp is the whole effect, plus the DC filter of the DC-group modes.
    if (P.wet <= 1.0e-8f && P.U <= 1.0e-8f)
        return x;
    // The curve's result goes through the DC blocker and colour EQ before being mixed with the dry
    // input at `P.wet`.
    return colourSample (x, shapeCurve<Math> (x, mode, envelopeLevel, slew, channel, P, tuning), mode, drive, autoGain,
                         channel, P.wet);
}

// The reference per-sample curve; `shapeCurveSpan` reproduces it pass by pass and must change
// along with it.
template <class Math>
TROVANELLO_PER_SAMPLE float ClipKernel::shapeCurve (float x, int mode, float envelopeLevel, float slew, int channel,
                                                    const CurveParams& P, const DspTuning::Snapshot& tuning) noexcept
{
    const float R = clamp01 (envelopeLevel);
    const float U = P.U;
    // The stereo mismatch pushes the left channel up and the right channel down by the same
    // fraction.
    const float side = channel == 0 ? 1.0f : -1.0f;
    // Example: x = 1, mismatch 0.02, U = 0.5, push 0.2 gives Q = 1.02 · 1.1 = 1.122. The ±3 limit
    // bounds what reaches tanh and atan.
    const float Q = juce::jlimit (-3.0f, 3.0f, x * (1.0f + side * tuning.stereoMismatch) * (1.0f + U * tuning.saturationPush));
    // `Z` is the hard-clipped input, blended back in by diode, console and crush and returned
    // as-is by hard.
    const float Z = clampUnit (Q);
    const float T = tuning.transient;
    // Memories are kept per channel and per mode, so each curve has its own state.
    auto& st = curveStates[channel][mode];

    float Y = Z;
    switch (mode)
    {
        case hard:
            break;

        case soft:
        {
            const float h = Math::tanh (P.k * Q) / P.nk;
            // Three quarters of the first tanh plus a quarter of a second, driven by `h` itself,
            // which rounds the knee further as U grows.
            Y = 0.25f * Math::tanh ((1.05f + 0.75f * U) * h) + 0.75f * h;
            break;
        }

        case tube:
        {
            // `o` raises both stiffnesses with the envelope, the negative side 1.35 times as much,
            // only when dynamic bias is on.
            const float o = tuning.dynamicBiasOn ? (0.12f + 0.25f * U) * R : 0.0f;
            const float b = (tuning.staticBiasOn ? 0.045f : 0.0f) + (tuning.dynamicBiasOn ? (0.025f + 0.075f * U) * R : 0.0f);
            Y = asymmetric<Math> (Q, b, 2.0f + 2.4f * U + o, 2.8f + 3.6f * U + 1.35f * o);
            break;
        }

        case tape:
        {
            float& v = st.firstMemory;
            // `v` is a one-pole smoothing of Q with pole p1, so Q - v is the part of the input
            // that `v` has not yet followed.
            v = (1.0f - P.p1) * Q + P.p1 * v;
            float u = Q + (0.12f + 0.35f * U) * (Q - v);
            if (tuning.memoryOn)
            {
                float& w = st.secondMemory;
                w = (1.0f - P.p2) * u + P.p2 * w;
                // The second memory, smoothed with p2, adds a slowly moving share of `u` before
                // the atan.
                u += (0.025f + 0.12f * U) * w;
            }
            float t = Math::atan (P.k * u) / P.nk;
            if (tuning.slewOn)
            {
                // A one-pole on the shaped value with pole `ls` that smooths sharp steps in the
                // output.
                t = (1.0f - P.ls) * t + P.ls * st.slewMemory;
                st.slewMemory = t;
            }
            // Subtracting part of Q - v again after the curve, then hard-clipping to ±1.
            Y = clampUnit (t - (0.05f + 0.12f * U) * (Q - v));
            break;
        }

        case diode:
        {
            const float b = (tuning.staticBiasOn ? 0.018f + 0.035f * U : 0.0f)
                            + (tuning.dynamicBiasOn ? (0.015f + 0.045f * U) * R : 0.0f);
            const float mix = 0.18f + 0.22f * U;
            // The sided tanh of the biased input, with the bias's own shaping removed, mixed with
            // the hard clip; the hard-clip share grows from 0.18 to 0.40 with U.
            Y = (1.0f - mix) * sidedDifference<Math> (Q + b, b, P) + mix * Z;
            break;
        }

        case fet:
        {
            // Fast movement (slew) times the transient amount stiffens the curve, up to the clamp
            // at 1.
            const float push = tuning.transientOn ? clamp01 ((3.0f + 5.0f * U) * slew * T) : 0.0f;
            const float kp = 3.0f + 5.0f * push + 4.0f * U + (tuning.dynamicBiasOn ? (0.35f + 0.35f * U) * R : 0.0f);
            const float b = (tuning.staticBiasOn ? 0.025f + 0.045f * U : 0.0f)
                            + (tuning.dynamicBiasOn ? (0.01f + 0.035f * U) * R : 0.0f);
            // The negative side is up to 25% stiffer than the positive side as U rises.
            Y = asymmetric<Math> (Q, b, kp, (1.0f + 0.25f * U) * kp);
            break;
        }

        case iron:
        {
            const float N = clamp01 ((1.4f + 1.8f * U) * R);
            float& w = st.secondMemory;
            // With memory off, `w` is not advanced but keeps its stored value and still feeds `D`.
            if (tuning.memoryOn)
                w = (1.0f - P.p2) * (Q + 0.25f * N) + P.p2 * w;
            const float D = w;
            const float C = std::max (2.1f + 2.5f * U + 0.35f * N, 0.05f);
            float B = Math::tanh ((Q + (0.08f + 0.18f * U) * D) * C) / std::max (Math::tanh (C), 0.05f);
            // Adds `D` in proportion to the headroom left (1 - |B|), so samples near full scale
            // are barely moved.
            B += (1.0f - std::abs (B)) * (0.025f + 0.1f * U) * D;
            Y = clampUnit (B);
            break;
        }

        case console:
        {
            const float c = Math::tanh (P.k * Q) / P.nk;
            const float M = tuning.transientOn ? clamp01 ((2.0f + 4.0f * U) * slew * T) : 0.0f;
            const float L = clamp01 (0.42f + 0.28f * U + 0.18f * M);
            // Blend of tanh and hard clip; transients shift the blend toward the hard clip by up
            // to 0.18.
            float G = (1.0f - L) * c + L * Z;
            if (tuning.memoryOn)
            {
                float& w = st.secondMemory;
                w = (1.0f - P.p2) * G + P.p2 * w;
                G += (1.0f - std::abs (G)) * (0.012f + 0.045f * U) * w;
            }
            Y = clampUnit (G);
            break;
        }

        case exciter:
        {
            float& v = st.firstMemory;
            v = (1.0f - P.p1) * Q + P.p1 * v;
            const float X = tuning.exciter;
            // Q minus its smoothing: drives the tanh harder and is partly taken off again after
            // it.
            const float emphasis = Q - v;
            Y = clampUnit (Math::tanh (P.k * (Q + (0.15f + 0.45f * X + 0.65f * U) * emphasis)) / P.nk
                           - (0.08f + 0.31f * X + 0.28f * U) * emphasis);
            break;
        }

        case crush:
        {
            const float b = (tuning.staticBiasOn ? 0.09f + 0.12f * U : 0.0f)
                            + (tuning.dynamicBiasOn ? (0.02f + 0.055f * U) * R : 0.0f);
            const float r = tuning.dynamicBiasOn ? (0.08f + 0.18f * U) * R : 0.0f;
            // The |Q| term adds the same push to both polarities, which skews the waveform;
            // `rectifier` and the envelope term scale it.
            float a = Q + b + std::abs (Q) * (0.38f * U + tuning.rectifier + r);
            if (tuning.memoryOn)
            {
                float& w = st.secondMemory;
                w = (1.0f - P.p2) * a + P.p2 * w;
                a += (0.05f + 0.18f * U) * w;
            }
            const float c = sidedDifference<Math> (a, b, P);
            const float mix = 0.2f + 0.35f * U;
            Y = (1.0f - mix) * c + mix * Z;
            break;
        }

        default:
            break;
    }
    return Y;
}

// DC blocker, colour EQ, dry/wet mix and auto-gain for one sample of one channel, sharing its
// DC-blocker state with `colourPassStereo`.
TROVANELLO_PER_SAMPLE float ClipKernel::colourSample (float x, float Y, int mode, float drive, float autoGain, int channel,
                                                      float wet) noexcept
{
    auto& st = curveStates[channel][mode];
    if (hasDcBlocker (mode))
    {
        Y = clampUnit (Y);
        // First-order DC blocker y = x - x₋₁ + c · y₋₁. Example: at 48 kHz, c = exp(-1/216) ≈
        // 0.9954.
        const float out = Y - st.dcIn + dcBlockCoefficient * st.dcOut;
        st.dcIn = Y;
        st.dcOut = out;
        Y = out;
    }

    Y = (float) colourEq.process (Y, channel, mode, drive);

    // Example: x = 0.5, Y = 0.8, wet = 0.6 gives 0.68, then times the auto-gain.
    return (x + wet * (Y - x)) * autoGain;
}

// Whole per-sample chain outside a run: curve constants, shaping, DC filter stage and clamp.
float ClipKernel::curveSample (float x, int mode, float drive, float envelopeLevel, float slew, float autoGain,
                               int channel, const DspTuning::Snapshot& tuning) noexcept
{
    // Uses `runRate` as stored by the last `prepareRun`, so this follows the rate of the most
    // recent run.
    const auto& P = updateCurveParams (drive, tuning.driveOn, mode, runRate);
    const float shaped = useLibraryMath
                             ? shapeSample<curve_math::Library> (x, mode, drive, envelopeLevel, slew, autoGain, channel, P, tuning)
                             : shapeSample<curve_math::Fast> (x, mode, drive, envelopeLevel, slew, autoGain, channel, P, tuning);
    // The DC filter stage advances the bank and mix smoothers, the same state `finalPass` steps.
    return clampUnit (dcFilterStage (shaped, channel));
}

//==============================================================================
void ClipKernel::runClipKernel (juce::dsp::AudioBlock<float> block, double internalRate, int factor, int baseSamples,
                                const PerSampleBuffers& perSample, bool dualMono, const DspTuning& tuning,
                                float& gainReductionLeftDb, float& gainReductionRightDb) noexcept
{
    // Each path instantiates the whole run with one implementation, so the constants and the
    // curves use the same tanh and atan.
    if (useLibraryMath)
        runWithMath<curve_math::Library> (block, internalRate, factor, baseSamples, perSample, dualMono, tuning,
                                          gainReductionLeftDb, gainReductionRightDb);
    else
        runWithMath<curve_math::Fast> (block, internalRate, factor, baseSamples, perSample, dualMono, tuning,
                                       gainReductionLeftDb, gainReductionRightDb);
}

bool ClipKernel::prepareRun (const juce::dsp::AudioBlock<float>& block, double internalRate, int factor, int baseSamples,
                             const PerSampleBuffers& perSample, const DspTuning& tuning, RunSetup& run) noexcept
{
    // A factor below 1 is treated as 1, so every base position has at least one internal sample.
    run.factor = std::max (1, factor);
    run.numChannels = std::min ((int) block.getNumChannels(), (int) kMaxChannels);
    // Example: factor 4 and 512 base samples give 2048 internal samples, which the block must
    // hold.
    run.numSamples = run.factor * baseSamples;
    // On failure nothing is written and the caller's gain-reduction outputs are left unchanged.
    if (run.numChannels < 1 || baseSamples < 1 || (int) block.getNumSamples() < run.numSamples || perSample.ceiling == nullptr
        || perSample.drive == nullptr || perSample.autoGain == nullptr || perSample.length < baseSamples)
        return false;

    // Channels are capped at `kMaxChannels`, and stereo means exactly two processed channels.
    run.stereo = run.numChannels == 2;
    run.mode = juce::jlimit (0, kNumModes - 1, clipMode);
    const int m = run.mode;
    const double R = internalRate;
    run.rate = R;
    // Kept for `curveSample`, which runs outside a `RunSetup`.
    runRate = R;
    run.snapshot = tuning.takeSnapshot (m);
    const auto& snapshot = run.snapshot;

    // Optional high-pass filters around the curve, redesigned only when their settings move.
    run.preOn = snapshot.preCurveHighPassHz >= 4.999f;
    run.postOn = snapshot.postCurveHighPassHz >= 4.999f;
    // A redesign happens only when a cutoff moves by more than 0.01 Hz or the rate by more than
    // 0.5 Hz, so steady settings leave the filter state alone.
    if (std::abs (snapshot.preCurveHighPassHz - highPassCache.pre) > 0.01f
        || std::abs (snapshot.postCurveHighPassHz - highPassCache.post) > 0.01f || std::abs (R - highPassCache.rate) > 0.5)
    {
        for (int ch = 0; ch < kMaxChannels; ++ch)
        {
            // Designed with a 5 Hz floor even when switched off, so the filters always hold a
            // valid design.
            preCurveHighPass[ch].designHighPass (R, std::max (snapshot.preCurveHighPassHz, 5.0f), kButterworthQ);
            postCurveHighPass[ch].designHighPass (R, std::max (snapshot.postCurveHighPassHz, 5.0f), kButterworthQ);
        }
        highPassCache.pre = snapshot.preCurveHighPassHz;
        highPassCache.post = snapshot.postCurveHighPassHz;
        highPassCache.rate = R;
    }

    // A rate change rebuilds both banks from rest and drops any crossfade in progress.
    if (std::abs (R - dcBankRate) > 0.5)
        initDcBanks (R);

    if (R != envelopeRate)
    {
        const double r = std::max (R, 1.0);
        // Time constants: 4.5 ms for the DC blocker, 2 ms envelope attack and 80 ms release, each
        // as exp(-1/(τ · rate)).
        dcBlockCoefficient = (float) std::exp (-1.0 / (0.0045 * r));
        envelopeAttackCoefficient = (float) std::exp (-1.0 / (0.002 * r));
        envelopeReleaseCoefficient = (float) std::exp (-1.0 / (0.080 * r));
        envelopeRate = R;
    }

    // Auto-gain per base position; recomputed per chunk so a mode or tuning change applies at once.
    {
        float previousDrive = 0.0f, gain = 1.0f;
        for (int i = 0; i < baseSamples; ++i)
        {
            const float d = clamp01 (perSample.drive[i]);
            if (i == 0 || d != previousDrive)
            {
                // Example: full drive gives knee = 1, so with `totalAutoGainDb` = -6 the gain is
                // 10^(-0.3) ≈ 0.501. A value of -100 dB or below gives silence.
                const float v = (snapshot.driveOn ? knee (d, 0.45f, 1.35f) : 0.0f) * snapshot.totalAutoGainDb;
                gain = v > -100.0f ? std::pow (10.0f, v / 20.0f) : 0.0f;
                // The pow runs only when the drive changes; equal neighbours reuse the gain
                // already computed.
                previousDrive = d;
            }
            perSample.autoGain[i] = gain;
        }
    }

    // The colour EQ starts each run at the drive of the first base position; `shapingPasses` then
    // refreshes it every 32 base positions.
    updateColourEq (m, knee (clamp01 (perSample.drive[0]), 0.38f, 1.45f), R, snapshot.eqScale);

    // The slew measure looks back about one 44.1 kHz period whatever the internal rate.
    run.slewDistance = R > 0.0 ? juce::jlimit (1, 4, (int) std::lround (R / kReferenceRate)) : 1;
    // Normalises the slew to a per-reference-period step. Example: 96 kHz with distance 2 gives
    // 96000 / 88200 ≈ 1.088.
    run.slewScale = R > 0.0 ? (float) (R / (run.slewDistance * kReferenceRate)) : 1.0f;
    // If the distance shrank, an index past the new length would read stale ring slots, so it
    // restarts at 0.
    if (slewRingIndex >= run.slewDistance)
        slewRingIndex = 0;

    if (m != lastMode)
    {
        // A fade still in progress is completed first, so the new fade starts from one settled
        // bank.
        if (bankFading)
            finishBankCrossfade();
        // Only a change between two DC-group modes crossfades; going into or out of the group is
        // handled by the mix smoother ramp alone.
        const bool crossfade = isDcGroupMode (lastMode) && isDcGroupMode (m);
        lastMode = m;
        for (int ch = 0; ch < kMaxChannels; ++ch)
            bankFadeSmoother[ch].setCurrentAndTargetValue (0.0f);
        if (crossfade)
        {
            // Swap to a freshly cleared filter so the new curve's DC starts from rest.
            nextBank = 1 - activeBank;
            bankFading = true;
            // Counts internal samples in `finalPass` and ends the fade after 4 ms, e.g. 192
            // samples at 48 kHz.
            bankFadeCountdown = std::max (1, (int) std::lround (0.004 * R));
            for (int ch = 0; ch < kMaxChannels; ++ch)
            {
                dcFilterBank[ch][nextBank].clear();
                bankFadeSmoother[ch].reset ((int) std::floor (0.004 * R));
                bankFadeSmoother[ch].setTargetValue (1.0f);
            }
        }
    }

    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        // Every run retargets the mix, so entering a DC-group mode ramps the filter in over 30 ms
        // and leaving ramps it out.
        dcMixSmoother[ch].setTargetValue (isDcGroupMode (m) ? 1.0f : 0.0f);
        if (! bankFading)
            bankFadeSmoother[ch].setTargetValue (0.0f);
    }

    return true;
}

// Detector, slew and normalisation to the ceiling.
TROVANELLO_PER_SAMPLE void ClipKernel::detectorPass (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample,
                               const float* left, const float* right, bool dualMono) noexcept
{
    // Only mono runs reach the loop below, since stereo runs go to the array-based form.
    if (run.stereo)
    {
        detectorPassStereo (run, span, perSample, left, right, dualMono);
        return;
    }

    const bool stereo = run.stereo, preOn = run.preOn;
    const int factor = run.factor, slewDistance = run.slewDistance;
    const float slewScale = run.slewScale;

    for (int j = span.start, i = span.firstBase, sub = span.firstSub; j < span.end; ++j)
    {
        // The 1e-7 floor keeps the division from reaching zero when the ceiling is 0.
        const float K = std::max (perSample.ceiling[i], 1.0e-7f);
        // Index within the stage buffers, which start at 0 for each span.
        const int k = j - span.start;

        float x0 = left[j];
        float x1 = stereo ? right[j] : 0.0f;
        if (preOn)
        {
            x0 = (float) preCurveHighPass[0].process (x0);
            if (stereo)
                x1 = (float) preCurveHighPass[1].process (x1);
        }

        // Joint level in linked stereo, per channel in dual mono.
        float level0, level1;
        if (stereo && ! dualMono)
            level0 = level1 = std::sqrt ((x0 * x0 + x1 * x1) * 0.5f);
        else
        {
            level0 = std::abs (x0);
            level1 = std::abs (x1);
        }
        {
            float& e = envelope[0];
            // Attack coefficient while the level rises above the envelope, release coefficient
            // while it falls.
            const float c = level0 > e ? envelopeAttackCoefficient : envelopeReleaseCoefficient;
            e = (1.0f - c) * level0 + c * e;
        }
        if (stereo)
        {
            float& e = envelope[1];
            const float c = level1 > e ? envelopeAttackCoefficient : envelopeReleaseCoefficient;
            e = (1.0f - c) * level1 + c * e;
        }

        // The comparison sample is `distance` steps back: the previous sample or the ring's oldest
        // entry.
        const float back0 = slewDistance == 1 ? previousSample[0] : slewRing[0][slewRingIndex];
        const float back1 = slewDistance == 1 ? previousSample[1] : slewRing[1][slewRingIndex];
        const float s0 = std::abs (x0 - back0) * slewScale;
        const float s1 = stereo ? std::abs (x1 - back1) * slewScale : s0;
        // Reading the oldest slot before writing the newest into it keeps the ring at exactly
        // `slewDistance` samples.
        if (slewDistance > 1)
        {
            slewRing[0][slewRingIndex] = x0;
            slewRing[1][slewRingIndex] = x1;
            if (++slewRingIndex >= slewDistance)
                slewRingIndex = 0;
        }
        previousSample[0] = x0;
        previousSample[1] = x1;

        // Example: ceiling 0.5 and input 0.8 give 1.6, so the curve sees the ceiling as 1 and this
        // sample lies past it.
        stage.normalised[0][k] = x0 / K;
        stage.envelope[0][k] = envelope[0];
        stage.slew[0][k] = dualMono ? s0 : std::max (s0, s1);
        if (stereo)
        {
            stage.normalised[1][k] = x1 / K;
            stage.envelope[1][k] = envelope[1];
            stage.slew[1][k] = dualMono ? s1 : std::max (s0, s1);
        }

        // Every `factor` internal samples the base position `i` steps on, so the ceiling and drive
        // follow the base-rate buffers.
        if (++sub == factor)
        {
            sub = 0;
            ++i;
        }
    }
}

// The detector for two channels, as one loop per step: only the envelopes and the optional
// high-pass are recursive, the levels, slews and the normalisation run over whole arrays.
TROVANELLO_PER_SAMPLE void ClipKernel::detectorPassStereo (const RunSetup& run, const StageSpan& span,
                                                           const PerSampleBuffers& perSample, const float* left,
                                                           const float* right, bool dualMono) noexcept
{
    const int length = span.end - span.start;
    float* const x[kMaxChannels] { stage.normalised[0], stage.normalised[1] };

    if (run.preOn)
    {
        // Both channels' filters run as one pair, and their states are written back afterwards so
        // later calls continue from them.
        BiquadPair pre (preCurveHighPass[0], preCurveHighPass[1]);
        for (int k = 0; k < length; ++k)
            pre.process (DoublePair::fromFloats (left[span.start + k], right[span.start + k])).toFloats (x[0][k], x[1][k]);
        pre.storeStates (preCurveHighPass[0], preCurveHighPass[1]);
    }
    else
    {
        std::copy (left + span.start, left + span.end, x[0]);
        std::copy (right + span.start, right + span.end, x[1]);
    }

    // Joint level in linked stereo, per channel in dual mono; the envelopes follow them.
    float* const level[kMaxChannels] { stage.envelope[0], stage.envelope[1] };
    if (dualMono)
    {
        for (int ch = 0; ch < kMaxChannels; ++ch)
            for (int k = 0; k < length; ++k)
                level[ch][k] = std::abs (x[ch][k]);
    }
    else
    {
        for (int k = 0; k < length; ++k)
            level[0][k] = level[1][k] = std::sqrt ((x[0][k] * x[0][k] + x[1][k] * x[1][k]) * 0.5f);
    }
    // Both sides of each envelope step are computed before the comparison picks one, so the chain
    // from one sample to the next is a multiply, an add and a select; the two channels interleave.
    {
        const float attack = envelopeAttackCoefficient, release = envelopeReleaseCoefficient;
        const float attackIn = 1.0f - attack, releaseIn = 1.0f - release;
        float e0 = envelope[0], e1 = envelope[1];
        for (int k = 0; k < length; ++k)
        {
            const float l0 = level[0][k], l1 = level[1][k];
            const float rise0 = attackIn * l0 + attack * e0, fall0 = releaseIn * l0 + release * e0;
            const float rise1 = attackIn * l1 + attack * e1, fall1 = releaseIn * l1 + release * e1;
            e0 = l0 > e0 ? rise0 : fall0;
            e1 = l1 > e1 ? rise1 : fall1;
            level[0][k] = e0;
            level[1][k] = e1;
        }
        // The last envelope values carry over to the next span.
        envelope[0] = e0;
        envelope[1] = e1;
    }

    // The slew compares each sample with the one slewDistance samples back: the ring holds the
    // last ones of the previous span, oldest first from slewRingIndex.
    const int distance = run.slewDistance;
    // Up to four history samples precede the span's samples, which fits the slew distance's cap of
    // 4.
    float back[kMaxChannels][kStageLength + 4];
    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        if (distance == 1)
            back[ch][0] = previousSample[ch];
        else
            for (int m = 0; m < distance; ++m)
                back[ch][m] = slewRing[ch][(slewRingIndex + m) % distance];
        // With the span appended after the history, `back[k]` is always the sample `distance`
        // steps before `x[k]`. Example, distance 2: `x[0]` is compared with the second-newest
        // sample of the previous span.
        std::copy (x[ch], x[ch] + length, back[ch] + distance);
    }
    const float slewScale = run.slewScale;
    for (int k = 0; k < length; ++k)
    {
        const float s0 = std::abs (x[0][k] - back[0][k]) * slewScale;
        const float s1 = std::abs (x[1][k] - back[1][k]) * slewScale;
        stage.slew[0][k] = dualMono ? s0 : std::max (s0, s1);
        stage.slew[1][k] = dualMono ? s1 : std::max (s0, s1);
    }
    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        // `back[length + distance - 1]` is the span's last sample, which the distance-1 case
        // compares with next time.
        previousSample[ch] = back[ch][length + distance - 1];
        if (distance > 1)
        {
            const int next = (slewRingIndex + length) % distance;
            for (int m = 0; m < distance; ++m)
                slewRing[ch][(next + m) % distance] = back[ch][length + m];
        }
    }
    if (distance > 1)
        slewRingIndex = (slewRingIndex + length) % distance;

    for (int k = 0, i = span.firstBase, sub = span.firstSub; k < length; ++k)
    {
        // The floored ceiling per internal sample is kept for the normalisation below and for the
        // final pass.
        stage.ceiling[k] = std::max (perSample.ceiling[i], 1.0e-7f);
        if (++sub == run.factor)
        {
            sub = 0;
            ++i;
        }
    }
    for (int ch = 0; ch < kMaxChannels; ++ch)
        for (int k = 0; k < length; ++k)
            x[ch][k] = x[ch][k] / stage.ceiling[k];
}

// The curve of one stage span in three passes: the tanh and atan arguments of every sample, with
// the memories that come before the curve, in sample order; then all of those tanh and atan at once,
// several to a register; then the combination, with the memories that come after the curve. Every
// value goes through the operations of shapeCurve in the same order, so the two give the same bits;
// shapeCurve stays the one-sample form. Everything but the one-pole memories runs one channel at a
// time in loops over the span, vectorised by the compiler or by hand; the memories alone run sample
// by sample, both channels side by side.
template <class Math, int mode>
TROVANELLO_OWN_FUNCTION void ClipKernel::shapeCurveSpan (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample,
                                                       float& previousDrive) noexcept
{
    // Tube and FET pass the positive and negative stiffness, the shaped argument and the bias
    // argument through tanh. Diode and crush need a signal and a bias argument, iron a signal and
    // a stiffness. The rest need one.
    constexpr int numArguments = (mode == tube || mode == fet) ? 4 : ((mode == diode || mode == iron || mode == crush) ? 2 : 1);
    // These flags keep the span from filling constant arrays its mode never reads.
    constexpr bool usesK = mode != tube && mode != fet && mode != iron;
    constexpr bool usesK2 = mode == diode || mode == crush;
    constexpr bool usesP1 = mode == tape || mode == exciter;
    constexpr bool usesP2 = mode == tape || mode == iron || mode == console || mode == crush;
    const int n = span.end - span.start, numChannels = run.numChannels;
    const auto& tuning = run.snapshot;

    // The constants of each sample's drive: they move with the drive of its base position.
    struct
    {
        float U[kStageLength], k[kStageLength], nk[kStageLength], k2[kStageLength], nk2[kStageLength];
        float p1[kStageLength], p2[kStageLength], ls[kStageLength];
    } constants;

    bool anyBypassed = false;
    // Usually the drive holds still over the span: then every sample has the same constants, filled
    // at once. The first base position of a run always takes the sample-by-sample path, which asks
    // for the constants afresh.
    const int firstNewBase = span.firstSub == 0 ? span.firstBase : span.firstBase + 1;
    // Example: factor 4, firstBase 10, firstSub 2 and n 64 give positions 11 to 10 + 65 / 4 = 26
    // to check.
    const int lastBase = span.firstBase + (span.firstSub + n - 1) / run.factor;
    bool steady = true;
    for (int i = firstNewBase; i <= lastBase && steady; ++i)
        steady = i != 0 && clamp01 (perSample.drive[i]) == previousDrive;

    if (steady)
    {
        const auto& P = curveParams;
        anyBypassed = P.wet <= 1.0e-8f && P.U <= 1.0e-8f;
        // A wet of -1 marks a bypassed sample for every later pass, which then pass the normalised
        // input through.
        std::fill_n (stage.wet, n, anyBypassed ? -1.0f : P.wet);
        std::fill_n (constants.U, n, P.U);
        if constexpr (usesK)
        {
            std::fill_n (constants.k, n, P.k);
            std::fill_n (constants.nk, n, P.nk);
        }
        if constexpr (usesK2)
        {
            std::fill_n (constants.k2, n, P.k2);
            std::fill_n (constants.nk2, n, P.nk2);
        }
        if constexpr (usesP1)
            std::fill_n (constants.p1, n, P.p1);
        if constexpr (usesP2)
            std::fill_n (constants.p2, n, P.p2);
        if constexpr (mode == tape)
            std::fill_n (constants.ls, n, P.ls);
    }
    else
    {
        for (int j = span.start, i = span.firstBase, sub = span.firstSub; j < span.end; ++j)
        {
            if (sub == 0)
                followDrive<Math> (perSample.drive[i], i, mode, run, previousDrive);
            const int k = j - span.start;
            const auto& P = curveParams;
            const bool bypass = P.wet <= 1.0e-8f && P.U <= 1.0e-8f;
            stage.wet[k] = bypass ? -1.0f : P.wet;
            anyBypassed = anyBypassed || bypass;
            constants.U[k] = P.U;
            if constexpr (usesK)
            {
                constants.k[k] = P.k;
                constants.nk[k] = P.nk;
            }
            if constexpr (usesK2)
            {
                constants.k2[k] = P.k2;
                constants.nk2[k] = P.nk2;
            }
            if constexpr (usesP1)
                constants.p1[k] = P.p1;
            if constexpr (usesP2)
                constants.p2[k] = P.p2;
            if constexpr (mode == tape)
                constants.ls[k] = P.ls;
            if (++sub == run.factor)
            {
                sub = 0;
                ++i;
            }
        }
    }

    // Per channel: the tanh or atan arguments, the clipped input and one value the combination needs.
    float arguments[numArguments][kMaxChannels][kStageLength];
    // `carried` holds one value per mode that the combination needs after the tanh: the biased
    // input, the emphasis, the memory, or the blend.
    float clipped[kMaxChannels][kStageLength], carried[kMaxChannels][kStageLength];

    float mismatch[kMaxChannels];
    for (int ch = 0; ch < kMaxChannels; ++ch)
        mismatch[ch] = 1.0f + (ch == 0 ? 1.0f : -1.0f) * tuning.stereoMismatch;
    // Same arithmetic as `shapeCurve`'s Q, with `clampBothWays` in place of `jlimit` so the loop
    // can vectorise.
    const auto curveInput = [&] (int ch, int k)
    {
        return clampBothWays (stage.normalised[ch][k] * mismatch[ch] * (1.0f + constants.U[k] * tuning.saturationPush), -3.0f, 3.0f);
    };
    const auto bypassed = [&] (int k) { return stage.wet[k] < 0.0f; };
    // As std::max (v, floor), spelt out so that the loops around it vectorise.
    const auto atLeast = [] (float v, float floor) { return v < floor ? floor : v; };

    const auto eachChannelInTurn = [&] (auto&& step)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            for (int k = 0; k < n; ++k)
                step (ch, k);
    };
    // The one-pole memories of the curves, y = x + pole * y, where x already holds the (1 - pole)
    // share of the input: only this recursion runs sample by sample, the rest of each curve runs in
    // the vectorised loops around it. Both channels' chains go side by side, so the processor overlaps
    // them; a bypassed sample leaves the memory as it is. In place: x becomes y.
    const auto runMemory = [&] (float (*values)[kStageLength], const float* pole, float CurveState::*member)
    {
        // The memory is read and written back only for channels that run, through a pointer to the
        // chosen `CurveState` member.
        float memory[kMaxChannels] { curveStates[0][mode].*member, curveStates[1][mode].*member };
        float* left = values[0];
        float* right = values[1];
        // Without bypassed samples every step advances, so both chains can run with no per-sample
        // test.
        if (numChannels == 2 && ! anyBypassed)
        {
            float y0 = memory[0], y1 = memory[1];
            for (int k = 0; k < n; ++k)
            {
                y0 = left[k] + pole[k] * y0;
                y1 = right[k] + pole[k] * y1;
                left[k] = y0;
                right[k] = y1;
            }
            memory[0] = y0;
            memory[1] = y1;
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                float y = memory[ch];
                for (int k = 0; k < n; ++k)
                {
                    // A bypassed sample holds the memory, matching `shapeSample`, which never
                    // reaches the curve for such samples.
                    if (! bypassed (k))
                        y = values[ch][k] + pole[k] * y;
                    values[ch][k] = y;
                }
                memory[ch] = y;
            }
        }
        for (int ch = 0; ch < numChannels; ++ch)
            curveStates[ch][mode].*member = memory[ch];
    };
    // Holds each memory's input share, then its output in place after `runMemory`.
    float recursion[kMaxChannels][kStageLength];

#if TROVANELLO_SSE2
    // Four samples at a time, by hand, for the loops the compiler leaves scalar. Every lane does the
    // operations of the scalar form in their order; a switch that is off selects an exact 0.
    const auto all = [] (float v) { return _mm_set1_ps (v); };
    // A bitwise blend: the mask's all-ones lanes take `a` and its all-zero lanes take `b`.
    const auto select = [] (__m128 mask, __m128 a, __m128 b) { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); };
    // Same comparison order as `clampBothWays`, so a NaN lane stays NaN.
    const auto clamp = [&] (__m128 v, float low, float high)
    {
        const __m128 belowHigh = select (_mm_cmplt_ps (all (high), v), all (high), v);
        return select (_mm_cmplt_ps (v, all (low)), all (low), belowHigh);
    };
    // A switch that is off gives an all-zero mask, and AND-ing with it gives exactly +0, like the
    // scalar `0.0f` branches.
    const auto switchMask = [] (bool on) { return _mm_castsi128_ps (_mm_set1_epi32 (on ? -1 : 0)); };
    const auto curveInput4 = [&] (int ch, int k, __m128 U)
    {
        const __m128 scaled = _mm_mul_ps (_mm_loadu_ps (stage.normalised[ch] + k), all (mismatch[ch]));
        return clamp (_mm_mul_ps (scaled, _mm_add_ps (all (1.0f), _mm_mul_ps (U, all (tuning.saturationPush)))), -3.0f, 3.0f);
    };
#endif

    // The arguments; the memories advance only where the curve runs.
    if constexpr (mode == soft || mode == console)
    {
        eachChannelInTurn ([&] (int ch, int k)
        {
            const float Q = curveInput (ch, k);
            clipped[ch][k] = Q;
            // The only tanh argument in soft and console; console takes the hard clip from
            // `clipped` later.
            arguments[0][ch][k] = constants.k[k] * Q;
        });
    }
    else if constexpr (mode == tube || mode == fet)
    {
        // Stiffness per side and bias of each sample, as asymmetric () takes them.
        const auto stiffnessAndBias = [&] (int ch, int k)
        {
            const float Q = curveInput (ch, k), U = constants.U[k], R = clampBothWays (stage.envelope[ch][k], 0.0f, 1.0f);
            float kp, kn, b;
            if constexpr (mode == tube)
            {
                const float o = tuning.dynamicBiasOn ? (0.12f + 0.25f * U) * R : 0.0f;
                b = (tuning.staticBiasOn ? 0.045f : 0.0f) + (tuning.dynamicBiasOn ? (0.025f + 0.075f * U) * R : 0.0f);
                kp = 2.0f + 2.4f * U + o;
                kn = 2.8f + 3.6f * U + 1.35f * o;
            }
            else
            {
                const float push = tuning.transientOn
                                       ? clampBothWays ((3.0f + 5.0f * U) * stage.slew[ch][k] * tuning.transient, 0.0f, 1.0f)
                                       : 0.0f;
                kp = 3.0f + 5.0f * push + 4.0f * U + (tuning.dynamicBiasOn ? (0.35f + 0.35f * U) * R : 0.0f);
                b = (tuning.staticBiasOn ? 0.025f + 0.045f * U : 0.0f) + (tuning.dynamicBiasOn ? (0.01f + 0.035f * U) * R : 0.0f);
                kn = (1.0f + 0.25f * U) * kp;
            }
            kp = atLeast (kp, 0.05f);
            kn = atLeast (kn, 0.05f);
            const float a = Q + b;
            carried[ch][k] = a;
            arguments[0][ch][k] = kp;
            arguments[1][ch][k] = kn;
            // The positive or negative stiffness times the biased input, chosen per sample just as
            // `asymmetric` chooses.
            arguments[2][ch][k] = (a >= 0.0f ? kp : kn) * a;
            // `tanh(kp·b)` after the batch, the bias's own shaping that the combination subtracts.
            arguments[3][ch][k] = kp * b;
        };

        for (int ch = 0; ch < numChannels; ++ch)
        {
            int k = 0;
#if TROVANELLO_SSE2
            // Four samples at a time, by hand: the compiler leaves this loop scalar for FET. Every lane
            // does the operations above in their order; a switch that is off selects an exact 0.
            const __m128 staticOn = switchMask (tuning.staticBiasOn), dynamicOn = switchMask (tuning.dynamicBiasOn);
            const __m128 transientOn = switchMask (tuning.transientOn);
            const __m128 transient = all (tuning.transient);
            const float* envelope = stage.envelope[ch];
            const float* slew = stage.slew[ch];
            for (; k + 4 <= n; k += 4)
            {
                const __m128 U = _mm_loadu_ps (constants.U + k);
                const __m128 Q = curveInput4 (ch, k, U);
                const __m128 R = clamp (_mm_loadu_ps (envelope + k), 0.0f, 1.0f);
                __m128 kp, kn, b;
                if constexpr (mode == tube)
                {
                    const __m128 o = _mm_and_ps (dynamicOn, _mm_mul_ps (_mm_add_ps (all (0.12f), _mm_mul_ps (all (0.25f), U)), R));
                    b = _mm_add_ps (_mm_and_ps (staticOn, all (0.045f)),
                                    _mm_and_ps (dynamicOn, _mm_mul_ps (_mm_add_ps (all (0.025f), _mm_mul_ps (all (0.075f), U)), R)));
                    kp = _mm_add_ps (_mm_add_ps (all (2.0f), _mm_mul_ps (all (2.4f), U)), o);
                    kn = _mm_add_ps (_mm_add_ps (all (2.8f), _mm_mul_ps (all (3.6f), U)), _mm_mul_ps (all (1.35f), o));
                }
                else
                {
                    const __m128 drivePush = _mm_mul_ps (_mm_mul_ps (_mm_add_ps (all (3.0f), _mm_mul_ps (all (5.0f), U)), _mm_loadu_ps (slew + k)),
                                                         transient);
                    const __m128 pushed = _mm_and_ps (transientOn, clamp (drivePush, 0.0f, 1.0f));
                    kp = _mm_add_ps (_mm_add_ps (_mm_add_ps (all (3.0f), _mm_mul_ps (all (5.0f), pushed)), _mm_mul_ps (all (4.0f), U)),
                                     _mm_and_ps (dynamicOn, _mm_mul_ps (_mm_add_ps (all (0.35f), _mm_mul_ps (all (0.35f), U)), R)));
                    b = _mm_add_ps (_mm_and_ps (staticOn, _mm_add_ps (all (0.025f), _mm_mul_ps (all (0.045f), U))),
                                    _mm_and_ps (dynamicOn, _mm_mul_ps (_mm_add_ps (all (0.01f), _mm_mul_ps (all (0.035f), U)), R)));
                    kn = _mm_mul_ps (_mm_add_ps (all (1.0f), _mm_mul_ps (all (0.25f), U)), kp);
                }
                kp = select (_mm_cmplt_ps (kp, all (0.05f)), all (0.05f), kp);
                kn = select (_mm_cmplt_ps (kn, all (0.05f)), all (0.05f), kn);
                const __m128 a = _mm_add_ps (Q, b);
                _mm_storeu_ps (carried[ch] + k, a);
                _mm_storeu_ps (arguments[0][ch] + k, kp);
                _mm_storeu_ps (arguments[1][ch] + k, kn);
                // CMPGE picks `kp` for a ≥ 0, including -0, as the scalar `a >= 0.0f` does.
                _mm_storeu_ps (arguments[2][ch] + k, _mm_mul_ps (select (_mm_cmpge_ps (a, all (0.0f)), kp, kn), a));
                _mm_storeu_ps (arguments[3][ch] + k, _mm_mul_ps (kp, b));
            }
#endif
            // The scalar tail takes the remaining samples, or every sample when SSE2 is not
            // available.
            for (; k < n; ++k)
                stiffnessAndBias (ch, k);
        }
    }
    else if constexpr (mode == tape)
    {
        eachChannelInTurn ([&] (int ch, int k)
        {
            const float Q = curveInput (ch, k);
            clipped[ch][k] = Q;
            recursion[ch][k] = (1.0f - constants.p1[k]) * Q;
        });
        // This fused loop needs both channels and no bypassed samples; otherwise the memories go
        // through `runMemory` separately.
        if (tuning.memoryOn && numChannels == 2 && ! anyBypassed)
        {
            // Both memories of both channels in one loop: the second memory's chain then runs
            // alongside the first's instead of after it.
            float v0 = curveStates[0][mode].firstMemory, v1 = curveStates[1][mode].firstMemory;
            float w0 = curveStates[0][mode].secondMemory, w1 = curveStates[1][mode].secondMemory;
            const auto step = [&] (int ch, int k, float& v, float& w)
            {
                const float U = constants.U[k], p2 = constants.p2[k], Q = clipped[ch][k];
                // `recursion` already holds (1 - p1)·Q, so this completes v = (1 - p1)·Q + p1·v as
                // in `shapeCurve`.
                v = recursion[ch][k] + constants.p1[k] * v;
                const float u = Q + (0.12f + 0.35f * U) * (Q - v);
                // Q - v, subtracted again after the atan in the combination.
                carried[ch][k] = Q - v;
                w = (1.0f - p2) * u + p2 * w;
                // The atan argument k·(u + share·w), finished here, so the batch atan applies
                // directly.
                arguments[0][ch][k] = constants.k[k] * (u + (0.025f + 0.12f * U) * w);
            };
            for (int k = 0; k < n; ++k)
            {
                step (0, k, v0, w0);
                step (1, k, v1, w1);
            }
            curveStates[0][mode].firstMemory = v0;
            curveStates[1][mode].firstMemory = v1;
            curveStates[0][mode].secondMemory = w0;
            curveStates[1][mode].secondMemory = w1;
        }
        else
        {
            runMemory (recursion, constants.p1, &CurveState::firstMemory);
            eachChannelInTurn ([&] (int ch, int k)
            {
                const float Q = clipped[ch][k], v = recursion[ch][k];
                const float u = Q + (0.12f + 0.35f * constants.U[k]) * (Q - v);
                carried[ch][k] = Q - v;
                arguments[0][ch][k] = u;
                // The second memory's input share, used only if memory is on.
                recursion[ch][k] = (1.0f - constants.p2[k]) * u;
            });
            if (tuning.memoryOn)
            {
                runMemory (recursion, constants.p2, &CurveState::secondMemory);
                eachChannelInTurn ([&] (int ch, int k)
                {
                    arguments[0][ch][k] = constants.k[k] * (arguments[0][ch][k] + (0.025f + 0.12f * constants.U[k]) * recursion[ch][k]);
                });
            }
            else
            {
                // Memory off: the argument is k·u, since `shapeCurve` leaves `u` unchanged then.
                eachChannelInTurn ([&] (int ch, int k) { arguments[0][ch][k] = constants.k[k] * arguments[0][ch][k]; });
            }
        }
    }
    else if constexpr (mode == diode)
    {
        eachChannelInTurn ([&] (int ch, int k)
        {
            const float Q = curveInput (ch, k), U = constants.U[k], R = clampBothWays (stage.envelope[ch][k], 0.0f, 1.0f);
            const float b = (tuning.staticBiasOn ? 0.018f + 0.035f * U : 0.0f)
                            + (tuning.dynamicBiasOn ? (0.015f + 0.045f * U) * R : 0.0f);
            // As sidedDifference (Q + b, b).
            const float a = Q + b;
            clipped[ch][k] = Q;
            carried[ch][k] = a;
            arguments[0][ch][k] = (a >= 0.0f ? constants.k[k] : constants.k2[k]) * a;
            // The bias argument k·b; after the batch it becomes `tanh(k·b)`, as `sidedDifference`
            // subtracts.
            arguments[1][ch][k] = constants.k[k] * b;
        });
    }
    else if constexpr (mode == iron)
    {
        const auto inputsAndStiffness = [&] (int ch, int k)
        {
            const float Q = curveInput (ch, k), U = constants.U[k], R = clampBothWays (stage.envelope[ch][k], 0.0f, 1.0f);
            const float N = clampBothWays ((1.4f + 1.8f * U) * R, 0.0f, 1.0f);
            clipped[ch][k] = Q;
            recursion[ch][k] = (1.0f - constants.p2[k]) * (Q + 0.25f * N);
            // `C` goes through the batch too: its tanh becomes the normaliser, while the argument
            // below multiplies by `C` before the batch.
            arguments[1][ch][k] = atLeast (2.1f + 2.5f * U + 0.35f * N, 0.05f);
        };
        for (int ch = 0; ch < numChannels; ++ch)
        {
            int k = 0;
#if TROVANELLO_SSE2
            for (; k + 4 <= n; k += 4)
            {
                const __m128 U = _mm_loadu_ps (constants.U + k);
                const __m128 Q = curveInput4 (ch, k, U);
                const __m128 R = clamp (_mm_loadu_ps (stage.envelope[ch] + k), 0.0f, 1.0f);
                const __m128 N = clamp (_mm_mul_ps (_mm_add_ps (all (1.4f), _mm_mul_ps (all (1.8f), U)), R), 0.0f, 1.0f);
                _mm_storeu_ps (clipped[ch] + k, Q);
                _mm_storeu_ps (recursion[ch] + k, _mm_mul_ps (_mm_sub_ps (all (1.0f), _mm_loadu_ps (constants.p2 + k)),
                                                              _mm_add_ps (Q, _mm_mul_ps (all (0.25f), N))));
                const __m128 C = _mm_add_ps (_mm_add_ps (all (2.1f), _mm_mul_ps (all (2.5f), U)), _mm_mul_ps (all (0.35f), N));
                _mm_storeu_ps (arguments[1][ch] + k, select (_mm_cmplt_ps (C, all (0.05f)), all (0.05f), C));
            }
#endif
            for (; k < n; ++k)
                inputsAndStiffness (ch, k);
        }
        if (tuning.memoryOn)
            runMemory (recursion, constants.p2, &CurveState::secondMemory);
        else
            for (int ch = 0; ch < numChannels; ++ch)
                std::fill (recursion[ch], recursion[ch] + n, curveStates[ch][mode].secondMemory);
        eachChannelInTurn ([&] (int ch, int k)
        {
            const float D = recursion[ch][k], C = arguments[1][ch][k];
            carried[ch][k] = D;
            // `(Q + share·D)·C`, the iron tanh argument.
            arguments[0][ch][k] = (clipped[ch][k] + (0.08f + 0.18f * constants.U[k]) * D) * C;
        });
    }
    else if constexpr (mode == exciter)
    {
        const float X = tuning.exciter;
        eachChannelInTurn ([&] (int ch, int k)
        {
            const float Q = curveInput (ch, k);
            clipped[ch][k] = Q;
            recursion[ch][k] = (1.0f - constants.p1[k]) * Q;
        });
        runMemory (recursion, constants.p1, &CurveState::firstMemory);
        eachChannelInTurn ([&] (int ch, int k)
        {
            const float Q = clipped[ch][k];
            const float emphasis = Q - recursion[ch][k];
            carried[ch][k] = emphasis;
            arguments[0][ch][k] = constants.k[k] * (Q + (0.15f + 0.45f * X + 0.65f * constants.U[k]) * emphasis);
        });
    }
    else if constexpr (mode == crush)
    {
        eachChannelInTurn ([&] (int ch, int k)
        {
            const float Q = curveInput (ch, k), U = constants.U[k], R = clampBothWays (stage.envelope[ch][k], 0.0f, 1.0f);
            const float b = (tuning.staticBiasOn ? 0.09f + 0.12f * U : 0.0f)
                            + (tuning.dynamicBiasOn ? (0.02f + 0.055f * U) * R : 0.0f);
            const float r = tuning.dynamicBiasOn ? (0.08f + 0.18f * U) * R : 0.0f;
            const float a = Q + b + std::abs (Q) * (0.38f * U + tuning.rectifier + r);
            clipped[ch][k] = Q;
            carried[ch][k] = a;
            recursion[ch][k] = (1.0f - constants.p2[k]) * a;
            // As sidedDifference (a, b): the bias term is ready now.
            arguments[1][ch][k] = constants.k[k] * b;
        });
        if (tuning.memoryOn)
        {
            runMemory (recursion, constants.p2, &CurveState::secondMemory);
            // Memory adds share·w to the already-biased input `a`, as `shapeCurve` does before
            // shaping.
            eachChannelInTurn ([&] (int ch, int k) { carried[ch][k] += (0.05f + 0.18f * constants.U[k]) * recursion[ch][k]; });
        }
        eachChannelInTurn ([&] (int ch, int k)
        {
            const float a = carried[ch][k];
            // The side is chosen on the final `a`, after memory, matching `sidedDifference(a, b)`.
            arguments[0][ch][k] = (a >= 0.0f ? constants.k[k] : constants.k2[k]) * a;
        });
    }

    // The tanh or atan of every argument, in place; one call when the rows are full and follow each other.
    const auto transcendental = [] (float* values, int count)
    {
        if constexpr (mode == tape)
            curve_batch::atan<Math> (values, values, count);
        else
            curve_batch::tanh<Math> (values, values, count);
    };
    // The three-dimensional array is contiguous only when every row is full, so one batch call
    // covers all of it. Otherwise each used row is processed separately, so unused entries past
    // `n` or past the channel count are never read.
    if (n == kStageLength && numChannels == kMaxChannels)
        transcendental (&arguments[0][0][0], numArguments * kMaxChannels * kStageLength);
    else
        for (auto& argument : arguments)
            for (int ch = 0; ch < numChannels; ++ch)
                transcendental (argument[ch], n);

    // The combination.
    if constexpr (mode == soft)
    {
        // The second tanh shapes the first one's result.
        eachChannelInTurn ([&] (int ch, int k)
        {
            const float h = arguments[0][ch][k] / constants.nk[k];
            // Kept aside, since the combination needs 0.75·h after the second tanh overwrites the
            // argument.
            carried[ch][k] = h;
            arguments[0][ch][k] = (1.05f + 0.75f * constants.U[k]) * h;
        });
        for (int ch = 0; ch < numChannels; ++ch)
            curve_batch::tanh<Math> (arguments[0][ch], arguments[0][ch], n);
        eachChannelInTurn ([&] (int ch, int k) { stage.shaped[ch][k] = 0.25f * arguments[0][ch][k] + 0.75f * carried[ch][k]; });
    }
    else if constexpr (mode == tube || mode == fet)
    {
        eachChannelInTurn ([&] (int ch, int k)
        {
            // After the batch, `arguments[0]` and `arguments[1]` hold `tanh(kp)` and `tanh(kn)`,
            // floored here as `asymmetric` floors `np` and `nn`.
            const float np = atLeast (arguments[0][ch][k], 0.05f);
            const float nn = atLeast (arguments[1][ch][k], 0.05f);
            // `carried` holds `a`, so the divisor follows the same side as the argument.
            const float s = arguments[2][ch][k] / (carried[ch][k] >= 0.0f ? np : nn);
            stage.shaped[ch][k] = s - arguments[3][ch][k] / np;
        });
    }
    else if constexpr (mode == tape)
    {
        eachChannelInTurn ([&] (int ch, int k)
        {
            const float t = arguments[0][ch][k] / constants.nk[k];
            arguments[0][ch][k] = t;
            // Input share for the slew memory with pole `ls`.
            recursion[ch][k] = (1.0f - constants.ls[k]) * t;
        });
        // The slew memory holds the shaped value itself.
        const float (*shapedValues)[kStageLength] = arguments[0];
        if (tuning.slewOn)
        {
            runMemory (recursion, constants.ls, &CurveState::slewMemory);
            shapedValues = recursion;
        }
        eachChannelInTurn ([&] (int ch, int k)
        {
            stage.shaped[ch][k] = clampBothWays (shapedValues[ch][k] - (0.05f + 0.12f * constants.U[k]) * carried[ch][k], -1.0f, 1.0f);
        });
    }
    else if constexpr (mode == diode || mode == crush)
    {
        eachChannelInTurn ([&] (int ch, int k)
        {
            const float U = constants.U[k];
            // diode and crush share this combination; only the hard-clip mix weights differ.
            const float s = arguments[0][ch][k] / (carried[ch][k] >= 0.0f ? constants.nk[k] : constants.nk2[k]);
            const float c = s - arguments[1][ch][k] / constants.nk[k];
            const float mix = mode == diode ? 0.18f + 0.22f * U : 0.2f + 0.35f * U;
            stage.shaped[ch][k] = (1.0f - mix) * c + mix * clampBothWays (clipped[ch][k], -1.0f, 1.0f);
        });
    }
    else if constexpr (mode == iron)
    {
        eachChannelInTurn ([&] (int ch, int k)
        {
            const float U = constants.U[k], D = carried[ch][k];
            // `arguments[1]` now holds `tanh(C)`, floored as in `shapeCurve`.
            float B = arguments[0][ch][k] / atLeast (arguments[1][ch][k], 0.05f);
            B += (1.0f - std::abs (B)) * (0.025f + 0.1f * U) * D;
            stage.shaped[ch][k] = clampBothWays (B, -1.0f, 1.0f);
        });
    }
    else if constexpr (mode == console)
    {
        const auto blend = [&] (int ch, int k)
        {
            const float U = constants.U[k];
            const float c = arguments[0][ch][k] / constants.nk[k];
            const float M = tuning.transientOn
                                ? clampBothWays ((2.0f + 4.0f * U) * stage.slew[ch][k] * tuning.transient, 0.0f, 1.0f)
                                : 0.0f;
            // Transients push the blend toward the hard clip, as in the one-sample console.
            const float L = clampBothWays (0.42f + 0.28f * U + 0.18f * M, 0.0f, 1.0f);
            const float G = (1.0f - L) * c + L * clampBothWays (clipped[ch][k], -1.0f, 1.0f);
            carried[ch][k] = G;
            recursion[ch][k] = (1.0f - constants.p2[k]) * G;
        };
        for (int ch = 0; ch < numChannels; ++ch)
        {
            int k = 0;
#if TROVANELLO_SSE2
            const __m128 transientOn = switchMask (tuning.transientOn);
            for (; k + 4 <= n; k += 4)
            {
                const __m128 U = _mm_loadu_ps (constants.U + k);
                const __m128 c = _mm_div_ps (_mm_loadu_ps (arguments[0][ch] + k), _mm_loadu_ps (constants.nk + k));
                const __m128 drivenSlew = _mm_mul_ps (_mm_mul_ps (_mm_add_ps (all (2.0f), _mm_mul_ps (all (4.0f), U)), _mm_loadu_ps (stage.slew[ch] + k)),
                                                      all (tuning.transient));
                const __m128 M = _mm_and_ps (transientOn, clamp (drivenSlew, 0.0f, 1.0f));
                const __m128 L = clamp (_mm_add_ps (_mm_add_ps (all (0.42f), _mm_mul_ps (all (0.28f), U)), _mm_mul_ps (all (0.18f), M)), 0.0f, 1.0f);
                const __m128 G = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (all (1.0f), L), c), _mm_mul_ps (L, clamp (_mm_loadu_ps (clipped[ch] + k), -1.0f, 1.0f)));
                _mm_storeu_ps (carried[ch] + k, G);
                _mm_storeu_ps (recursion[ch] + k, _mm_mul_ps (_mm_sub_ps (all (1.0f), _mm_loadu_ps (constants.p2 + k)), G));
            }
#endif
            for (; k < n; ++k)
                blend (ch, k);
        }
        if (tuning.memoryOn)
        {
            runMemory (recursion, constants.p2, &CurveState::secondMemory);
            eachChannelInTurn ([&] (int ch, int k)
            {
                const float G = carried[ch][k];
                // The memory adds in proportion to the headroom left, 1 - |G|.
                carried[ch][k] = G + (1.0f - std::abs (G)) * (0.012f + 0.045f * constants.U[k]) * recursion[ch][k];
            });
        }
        eachChannelInTurn ([&] (int ch, int k) { stage.shaped[ch][k] = clampBothWays (carried[ch][k], -1.0f, 1.0f); });
    }
    else if constexpr (mode == exciter)
    {
        const float X = tuning.exciter;
        eachChannelInTurn ([&] (int ch, int k)
        {
            const float emphasis = carried[ch][k];
            stage.shaped[ch][k] = clampBothWays (arguments[0][ch][k] / constants.nk[k] - (0.08f + 0.31f * X + 0.28f * constants.U[k]) * emphasis,
                                                 -1.0f, 1.0f);
        });
    }

}

// Curve, then colour, mix and auto-gain, as two loops: each stays short enough for the processor to
// overlap many samples. The mode is a compile-time constant here, so each curve gets its own loops;
// "Hard" has no curve to speak of and keeps one loop.
template <class Math, int mode>
TROVANELLO_PER_SAMPLE void ClipKernel::shapingPasses (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample,
                                float& previousDrive) noexcept
{
    // The colour EQ is redesigned at base positions 32, 64, 96 and so on of each run.
    constexpr int colourIntervalBase = 32; // base samples between colour redesigns
    const bool stereo = run.stereo;
    const int numChannels = run.numChannels, factor = run.factor;
    const double R = run.rate;
    const auto& snapshot = run.snapshot;

    // The curve constants follow the drive of each base position.
    const auto curveStep = [&] (int j, int i, int sub)
    {
        // Hard mode's curve step; it also follows the drive, since hard has no span form.
        if (sub == 0)
            followDrive<Math> (perSample.drive[i], i, mode, run, previousDrive);
        const int k = j - span.start;
        const bool bypass = curveParams.wet <= 1.0e-8f && curveParams.U <= 1.0e-8f;
        stage.wet[k] = bypass ? -1.0f : curveParams.wet;
        if (! bypass)
        {
            stage.shaped[0][k] = shapeCurve<Math> (stage.normalised[0][k], mode, stage.envelope[0][k], stage.slew[0][k], 0,
                                                   curveParams, snapshot);
            if (stereo)
                stage.shaped[1][k] = shapeCurve<Math> (stage.normalised[1][k], mode, stage.envelope[1][k], stage.slew[1][k], 1,
                                                       curveParams, snapshot);
        }
    };

    // The colour follows the drive every colourIntervalBase base positions.
    float d = 0.0f, g = 1.0f;
    // A span that begins mid-position misses that position's sub == 0 step, so its drive and gain
    // are loaded here.
    if (span.firstSub != 0)
    {
        d = clamp01 (perSample.drive[span.firstBase]);
        g = perSample.autoGain[span.firstBase];
    }
    const auto colourStep = [&] (int j, int i, int sub)
    {
        if (sub == 0)
        {
            d = clamp01 (perSample.drive[i]);
            g = perSample.autoGain[i];
            // Position 0 is skipped because `prepareRun` already designed the EQ from that drive.
            if (i > 0 && i % colourIntervalBase == 0)
                updateColourEq (mode, knee (d, 0.38f, 1.45f), R, snapshot.eqScale);
        }
        const int k = j - span.start;
        const float wet = stage.wet[k];
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float x = stage.normalised[ch][k];
            // A bypassed sample passes the normalised input through, with no colour, mix or
            // auto-gain, as `shapeSample` does.
            stage.shaped[ch][k] = wet < 0.0f ? x : colourSample (x, stage.shaped[ch][k], mode, d, g, ch, wet);
        }
    };

    const auto forEachSample = [&] (auto&& step)
    {
        for (int j = span.start, i = span.firstBase, sub = span.firstSub; j < span.end; ++j)
        {
            step (j, i, sub);
            if (++sub == factor)
            {
                sub = 0;
                ++i;
            }
        }
    };

    // Hard mode has no curve work worth splitting off: mono does curve and colour in one loop,
    // while stereo runs the curve first so the stereo colour pass can follow.
    if constexpr (mode == hard)
    {
        if (! run.stereo)
        {
            forEachSample ([&] (int j, int i, int sub)
            {
                curveStep (j, i, sub);
                colourStep (j, i, sub);
            });
            return;
        }
        forEachSample (curveStep);
    }
    else
    {
        // Updates `previousDrive` along the span, which the next span's steadiness check relies
        // on.
        shapeCurveSpan<Math, mode> (run, span, perSample, previousDrive);
    }

    // Falls back to the per-sample colour step for mono, or when the stereo pass refuses because
    // some sample is bypassed.
    if (! (run.stereo && colourPassStereo<mode> (run, span, perSample)))
        forEachSample (colourStep);
}

// The colour pass for two channels with the curve in use on every sample of the span: both channels'
// equaliser sections run side by side, and the DC blocker and the mix each run as their own loop.
// Returns false, having done nothing, when some sample bypasses the curve.
template <int mode>
TROVANELLO_PER_SAMPLE bool ClipKernel::colourPassStereo (const RunSetup& run, const StageSpan& span,
                                                         const PerSampleBuffers& perSample) noexcept
{
    constexpr int colourIntervalBase = 32; // as in the per-sample pass
    const int length = span.end - span.start;
    // Any bypassed sample sends the whole span back to the per-sample colour step, before any
    // state here is touched.
    for (int k = 0; k < length; ++k)
        if (stage.wet[k] < 0.0f)
            return false;

    if constexpr (hasDcBlocker (mode))
    {
        for (int ch = 0; ch < kMaxChannels; ++ch)
        {
            auto& st = curveStates[ch][mode];
            // Same recursion as `colourSample`, in local registers, saved back to the mode's state
            // afterwards.
            float in = st.dcIn, out = st.dcOut;
            const float c = dcBlockCoefficient;
            float* const y = stage.shaped[ch];
            for (int k = 0; k < length; ++k)
            {
                const float Y = clampUnit (y[k]);
                out = Y - in + c * out;
                in = Y;
                y[k] = out;
            }
            st.dcIn = in;
            st.dcOut = out;
        }
    }

    float d = clamp01 (perSample.drive[span.firstBase]);
    float g = perSample.autoGain[span.firstBase];
    // The EQ sections are worked on as a local copy and must be written back with `storeStereo`
    // before anything else reads `colourEq`.
    auto sections = colourEq.loadStereo();
    for (int k = 0, i = span.firstBase, sub = span.firstSub; k < length; ++k)
    {
        if (sub == 0)
        {
            d = clamp01 (perSample.drive[i]);
            g = perSample.autoGain[i];
            if (i > 0 && i % colourIntervalBase == 0)
            {
                // The filter state is saved before the redesign, and then only the new
                // coefficients are taken in, so the EQ memory carries across the change.
                colourEq.storeStereo (sections);
                updateColourEq (mode, knee (d, 0.38f, 1.45f), run.rate, run.snapshot.eqScale);
                colourEq.takeCoefficients (sections);
            }
        }
        ColourEq::processStereo (sections, DoublePair::fromFloats (stage.shaped[0][k], stage.shaped[1][k]), mode, d)
            .toFloats (stage.shaped[0][k], stage.shaped[1][k]);
        // The auto-gain is stored per sample so the mix loop below can run without tracking base
        // positions.
        stage.gain[k] = g;
        if (++sub == run.factor)
        {
            sub = 0;
            ++i;
        }
    }
    colourEq.storeStereo (sections);

    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        float* const y = stage.shaped[ch];
        const float* const x = stage.normalised[ch];
        for (int k = 0; k < length; ++k)
            y[k] = (x[k] + stage.wet[k] * (y[k] - x[k])) * stage.gain[k];
    }
    return true;
}

// DC filter, gain reduction, back to the ceiling, optional high-pass and the final clamp.
TROVANELLO_PER_SAMPLE void ClipKernel::finalPass (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample, float* left,
                            float* right, float* ratio) noexcept
{
    // In the steady state (no bank crossfade, the mix at rest) both channels' DC filters run side by
    // side and the rest of the pass works on whole arrays.
    if (run.stereo && ! bankFading && ! dcMixSmoother[0].isSmoothing() && ! dcMixSmoother[1].isSmoothing())
    {
        finalPassSteadyStereo (run, span, left, right, ratio);
        return;
    }

    const int numChannels = run.numChannels, factor = run.factor;
    const bool postOn = run.postOn;

    for (int j = span.start, i = span.firstBase, sub = span.firstSub; j < span.end; ++j)
    {
        // The same floored ceiling the detector divided by, so y·K brings the signal back to its
        // level.
        const float K = std::max (perSample.ceiling[i], 1.0e-7f);
        const int k = j - span.start;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float xn = stage.normalised[ch][k];
            // The DC filter stage also steps the fade and mix smoothers once per channel sample.
            float y = clampUnit (dcFilterStage (stage.shaped[ch][k], ch));
            // Only samples that arrived above the ceiling count toward gain reduction; the ratio
            // is the clamped output over the input. Example: 1.0 / 1.5 ≈ 0.667.
            if (std::abs (xn) > 1.0f)
                ratio[ch] = std::min (ratio[ch], (std::abs (y) + 1.0e-9f) / (std::abs (xn) + 1.0e-9f));
            y *= K;
            if (postOn)
                y = (float) postCurveHighPass[ch].process (y);
            (ch == 0 ? left : right)[j] = juce::jlimit (-K, K, y);
        }

        // The countdown falls once per internal sample, not per channel, and when it ends the fade
        // settles on the new bank with its ramps at 0.
        if (bankFading && --bankFadeCountdown < 1)
        {
            finishBankCrossfade();
            for (int ch = 0; ch < kMaxChannels; ++ch)
                bankFadeSmoother[ch].setCurrentAndTargetValue (0.0f);
        }

        if (++sub == factor)
        {
            sub = 0;
            ++i;
        }
    }
}

TROVANELLO_PER_SAMPLE void ClipKernel::finalPassSteadyStereo (const RunSetup& run, const StageSpan& span, float* left, float* right,
                                                              float* ratio) noexcept
{
    const int length = span.end - span.start;
    float* const out[kMaxChannels] { left + span.start, right + span.start };

    // The mix at rest is its target, which is what each sample's step would return.
    {
        // The target equals the current value when no ramp is running, so the target serves as the
        // mix.
        const DoublePair mix = DoublePair::of ((double) dcMixSmoother[0].getTargetValue(), (double) dcMixSmoother[1].getTargetValue());
        // Only the active bank runs; no crossfade is in progress in this path.
        BiquadPair dc (dcFilterBank[0][activeBank], dcFilterBank[1][activeBank]);
        for (int k = 0; k < length; ++k)
        {
            const DoublePair v = DoublePair::fromFloats (stage.shaped[0][k], stage.shaped[1][k]);
            const DoublePair h = dc.process (v);
            (v + mix * (h - v)).toFloats (out[0][k], out[1][k]);
        }
        dc.storeStates (dcFilterBank[0][activeBank], dcFilterBank[1][activeBank]);
    }

    for (int ch = 0; ch < kMaxChannels; ++ch)
        ratio[ch] = clampScaleAndTrackRatio (out[ch], stage.normalised[ch], stage.ceiling, length, ratio[ch]);

    if (run.postOn)
    {
        BiquadPair post (postCurveHighPass[0], postCurveHighPass[1]);
        for (int k = 0; k < length; ++k)
            post.process (DoublePair::fromFloats (out[0][k], out[1][k])).toFloats (out[0][k], out[1][k]);
        post.storeStates (postCurveHighPass[0], postCurveHighPass[1]);
    }

    for (int ch = 0; ch < kMaxChannels; ++ch)
        for (int k = 0; k < length; ++k)
            out[ch][k] = juce::jlimit (-stage.ceiling[k], stage.ceiling[k], out[ch][k]);
}

template <class Math>
void ClipKernel::runWithMath (juce::dsp::AudioBlock<float> block, double internalRate, int factor, int baseSamples,
                              const PerSampleBuffers& perSample, bool dualMono, const DspTuning& tuning,
                              float& gainReductionLeftDb, float& gainReductionRightDb) noexcept
{
    RunSetup prepared;
    if (! prepareRun (block, internalRate, factor, baseSamples, perSample, tuning, prepared))
        return;

    // A copy whose address never leaves the inlined passes, so the compiler keeps it in registers
    // across the stores to the stage buffers instead of reloading it after each.
    const RunSetup run = prepared;

    // Output is written in place into the caller's block, channel 0 and, when stereo, channel 1.
    float* left = block.getChannelPointer (0);
    float* right = run.stereo ? block.getChannelPointer (1) : nullptr;
    // A ratio of 1 reads as 0 dB when no sample went past the ceiling in this run.
    float ratio[kMaxChannels] { 1.0f, 1.0f };
    // Carried across all spans of the run; `followDrive` recomputes at base position 0, so its
    // starting value does not matter.
    float previousDrive = 0.0f;

    // The samples go through four passes of at most kStageLength samples each: detector, curve,
    // colour, DC filter with the ceiling. Each pass keeps the work per sample small, so that the
    // processor overlaps many samples instead of waiting on one long chain. A pass reads only what
    // the earlier ones wrote for the same samples and keeps its own state, so the result is the same
    // as one pass per sample.
    for (int stageStart = 0; stageStart < run.numSamples; stageStart += kStageLength)
    {
        // A span starting at internal sample s begins at base position s / factor, at sub-position
        // s % factor.
        const StageSpan span { stageStart, std::min (run.numSamples, stageStart + kStageLength), stageStart / run.factor,
                               stageStart % run.factor };

        // The passes must run in this order: each reads the stage buffers the earlier ones filled
        // for the same span.
        detectorPass (run, span, perSample, left, right, dualMono);

        switch (run.mode)
        {
            case hard:    shapingPasses<Math, hard> (run, span, perSample, previousDrive); break;
            case soft:    shapingPasses<Math, soft> (run, span, perSample, previousDrive); break;
            case tube:    shapingPasses<Math, tube> (run, span, perSample, previousDrive); break;
            case tape:    shapingPasses<Math, tape> (run, span, perSample, previousDrive); break;
            case diode:   shapingPasses<Math, diode> (run, span, perSample, previousDrive); break;
            case fet:     shapingPasses<Math, fet> (run, span, perSample, previousDrive); break;
            case iron:    shapingPasses<Math, iron> (run, span, perSample, previousDrive); break;
            case console: shapingPasses<Math, console> (run, span, perSample, previousDrive); break;
            case exciter: shapingPasses<Math, exciter> (run, span, perSample, previousDrive); break;
            // Crush, and any other value that reaches the default.
            default:      shapingPasses<Math, crush> (run, span, perSample, previousDrive); break;
        }

        finalPass (run, span, perSample, left, right, ratio);
    }

    for (int ch = 0; ch < kMaxChannels; ++ch)
        gainReductionDb[ch] = ratio[ch] > 0.0f ? std::max (20.0f * std::log10 (ratio[ch]), -60.0f) : -60.0f;
    // Mono reports the one channel's reduction on both sides.
    if (! run.stereo)
        gainReductionDb[1] = gainReductionDb[0];
    gainReductionLeftDb = gainReductionDb[0];
    gainReductionRightDb = gainReductionDb[1];
}

float ClipKernel::getGainReductionDb (int channel) const noexcept
{
    // Out-of-range channels are pulled to the nearest valid one instead of indexing past the
    // array.
    return gainReductionDb[juce::jlimit (0, kMaxChannels - 1, channel)];
}

const Biquad& ClipKernel::getColourSection (int channel, int section) const noexcept
{
    return colourEq.getSection (channel, section);
}

float ClipKernel::getDcFilterMix (int channel) const noexcept
{
    // The mix value the smoother holds now, which may lie between 0 and 1 while a 30 ms ramp runs.
    return dcMixSmoother[juce::jlimit (0, kMaxChannels - 1, channel)].getCurrentValue();
}
