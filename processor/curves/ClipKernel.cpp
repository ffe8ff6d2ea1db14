#include "processor/curves/ClipKernel.h"

#include "processor/stereo/BiquadPair.h"
#include "processor/curves/ClipCurves.h"
#include "processor/curves/CurveBatch.h"
#include "processor/curves/CurveMath.h"
#include "processor/vector/VectorSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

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
constexpr double kReferenceRate = 44100.0;

constexpr double kDcFilterHz = 15.0;
constexpr double kButterworthQ = 0.707;

TROVANELLO_USE_LANE_FUNCTIONS;
using clip_curves::Drive;
using clip_curves::Row;
using vector_support::Double2;
using vector_support::Float4;

inline float clampUnit (float v) noexcept { return clamp (v, -1.0f, 1.0f); }
inline float clamp01 (float v) noexcept { return clamp (v, 0.0f, 1.0f); }

// Clamps y to -1..1, tracks the smallest ratio of clamped to normalised input over the samples
// driven past the ceiling, and scales y back by the ceiling. The minimum is exact whatever the order
// it is taken in, so four lanes give the same ratio as one; a NaN candidate is passed over either way.
inline float clampScaleAndTrackRatio (float* y, const float* xn, const float* ceiling, int length, float ratio) noexcept
{
    Float4 lanes (ratio);
    const auto step = [&] (auto ratioLanes, int k)
    {
        using V = decltype (ratioLanes);
        const V c = clamp (load<V> (y + k), -1.0f, 1.0f);
        const V level = abs (load<V> (xn + k));
        const V candidate = select (level > 1.0f, (abs (c) + 1.0e-9f) / (level + 1.0e-9f), V (std::numeric_limits<float>::infinity()));
        store (y + k, c * load<V> (ceiling + k));
        return min (ratioLanes, candidate);
    };
    int k = 0;
    for (; k + 4 <= length; k += 4)
        lanes = step (lanes, k);
    alignas (16) float lane[4];
    store (lane, lanes);
    for (const float r : lane)
        ratio = min (ratio, r);
    for (; k < length; ++k)
        ratio = step (ratio, k);
    return ratio;
}

inline float scalePole (float pole, double rate) noexcept
{
    if (rate == kReferenceRate)
        return pole;
    return (float) std::pow ((double) pole, kReferenceRate / std::max (rate, 1.0));
}

// The field of CurveParams that holds the drive constant d.
template <class Params>
TROVANELLO_ALWAYS_INLINE auto& constantOf (Params& P, Drive d) noexcept
{
    switch (d)
    {
        case Drive::U: return P.U;
        case Drive::k: return P.k;
        case Drive::nk: return P.nk;
        case Drive::k2: return P.k2;
        case Drive::nk2: return P.nk2;
        case Drive::p1: return P.p1;
        case Drive::p2: return P.p2;
        default: return P.ls;
    }
}

// Sets the constants the curve of mode lists at U, a pole scaled to the rate. Each one is a
// compile-time value, so its formula is called directly and inlined.
template <int mode, std::size_t i>
TROVANELLO_ALWAYS_INLINE void setCurveConstant (ClipKernel::CurveParams& p, float U, double rate) noexcept
{
    constexpr clip_curves::DriveConstant constant = clip_curves::Curve<mode>::constants[i];
    const float value = constant.at (U);
    constantOf (p, constant.row) = clip_curves::isPole (constant.row) ? scalePole (value, rate) : value;
}

template <int mode, std::size_t... i>
TROVANELLO_ALWAYS_INLINE void setCurveConstants ([[maybe_unused]] ClipKernel::CurveParams& p, [[maybe_unused]] float U,
                                                 [[maybe_unused]] double rate, std::index_sequence<i...>) noexcept
{
    (setCurveConstant<mode, i> (p, U, rate), ...);
}

// f (std::integral_constant<int, mode>) for the mode, so that it runs with the mode known at compile time.
template <class F>
void withCurveMode (int mode, F&& f)
{
    switch (mode)
    {
        case ClipKernel::hard:    f (std::integral_constant<int, ClipKernel::hard> {}); break;
        case ClipKernel::soft:    f (std::integral_constant<int, ClipKernel::soft> {}); break;
        case ClipKernel::tube:    f (std::integral_constant<int, ClipKernel::tube> {}); break;
        case ClipKernel::tape:    f (std::integral_constant<int, ClipKernel::tape> {}); break;
        case ClipKernel::diode:   f (std::integral_constant<int, ClipKernel::diode> {}); break;
        case ClipKernel::fet:     f (std::integral_constant<int, ClipKernel::fet> {}); break;
        case ClipKernel::iron:    f (std::integral_constant<int, ClipKernel::iron> {}); break;
        case ClipKernel::console: f (std::integral_constant<int, ClipKernel::console> {}); break;
        case ClipKernel::exciter: f (std::integral_constant<int, ClipKernel::exciter> {}); break;
        default:                  f (std::integral_constant<int, ClipKernel::crush> {}); break;
    }
}
} // namespace

//==============================================================================
ClipKernel::ClipKernel() noexcept
{
    prepare (kReferenceRate, 0);
}

void ClipKernel::prepare (double internalRate, int mode) noexcept
{
    clipMode = juce::jlimit (0, kNumModes - 1, mode);
    curveParams = CurveParams {};
    envelopeRate = -1.0;
    resetKernelState (internalRate);

    // Provisional design; the first run redesigns them from the tuning block.
    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        preCurveHighPass[ch].designHighPass (internalRate, 20.0, kButterworthQ);
        postCurveHighPass[ch].designHighPass (internalRate, 20.0, kButterworthQ);
    }
}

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
    highPassCache.pre = highPassCache.post = -1.0f;
    highPassCache.rate = -1.0;
    initDcBanks (internalRate);
}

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
    if (mode != clipMode)
    {
        clipMode = mode;
        clearModeState();
    }
}

void ClipKernel::initDcBanks (double rate) noexcept
{
    const double r = std::max (rate, 1.0);
    dcBankRate = r;
    activeBank = 0;
    nextBank = 1;
    bankFading = false;
    bankFadeCountdown = 0;
    lastMode = clipMode;

    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        for (auto& bank : dcFilterBank[ch])
        {
            bank.clear();
            bank.designHighPass (r, kDcFilterHz, kButterworthQ);
        }
        dcMixSmoother[ch].reset ((int) std::floor (0.03 * r));
        dcMixSmoother[ch].setCurrentAndTargetValue (isDcGroupMode (clipMode) ? 1.0f : 0.0f);
        bankFadeSmoother[ch].reset ((int) std::floor (0.004 * r));
        bankFadeSmoother[ch].setCurrentAndTargetValue (0.0f);
    }
}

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
    const float c = clamp01 (x);
    t = clamp01 (t);
    if (c <= 0.5f)
        return 2.0f * c * t;
    return t + (1.0f - t) * std::pow (2.0f * (c - 0.5f), std::max (p, 0.05f));
}

const ClipKernel::CurveParams& ClipKernel::updateCurveParams (float drive, bool driveSwitch, int mode, double rate) noexcept
{
    const CurveParams* params = nullptr;
    withCurveMode (mode, [&] (auto curveMode)
    {
        constexpr int m = decltype (curveMode)::value;
        params = useLibraryMath ? &updateCurveParamsWith<curve_math::Library, m> (drive, driveSwitch, rate)
                                : &updateCurveParamsWith<curve_math::Fast, m> (drive, driveSwitch, rate);
    });
    return *params;
}

// A moving drive brings this here for every sample, so it uses the same tanh and atan as the curves.
// The curve's own constants come from its list in ClipCurves.h.
template <class Math, int mode>
const ClipKernel::CurveParams& ClipKernel::updateCurveParamsWith (float drive, bool driveSwitch, double rate) noexcept
{
    using Curve = clip_curves::Curve<mode>;
    auto& p = curveParams;
    if (drive == p.cachedDrive && driveSwitch == p.cachedDriveSwitch && mode == p.cachedMode && rate == p.cachedRate)
        return p;

    p.cachedDrive = drive;
    p.cachedDriveSwitch = driveSwitch;
    p.cachedMode = mode;
    p.cachedRate = rate;

    const float U = driveSwitch ? knee (drive, 0.28f, 1.85f) : 0.0f;
    p.wet = driveSwitch ? knee (drive, 0.45f, 1.35f) : 0.0f;
    p.U = U;
    p.k = p.k2 = 1.0f;
    p.p1 = p.p2 = p.ls = 0.0f;
    setCurveConstants<mode> (p, U, rate, std::make_index_sequence<Curve::constants.size()> {});

    if constexpr (Curve::transcendental == clip_curves::Transcendental::atan)
    {
        p.nk = Math::atan (p.k);
    }
    else
    {
        p.k = std::max (p.k, 0.05f);
        p.k2 = std::max (p.k2, 0.05f);
        p.nk = std::max (Math::tanh (p.k), 0.05f);
    }
    p.nk2 = std::max (Math::tanh (p.k2), 0.05f);
    return p;
}

// The curve constants at the drive of base position i. Mode, rate and switch are fixed for the run,
// so only a new drive changes them.
template <class Math, int mode>
TROVANELLO_PER_SAMPLE void ClipKernel::followDrive (float drive, int i, const RunSetup& run, float& previousDrive) noexcept
{
    const float d = clamp01 (drive);
    if (i == 0 || d != previousDrive)
        updateCurveParamsWith<Math, mode> (d, run.snapshot.driveOn, run.rate);
    previousDrive = d;
}

void ClipKernel::updateColourEq (int mode, float eqDrive, double rate, float eqScale) noexcept
{
    colourEq.update (mode, eqDrive, rate, eqScale);
}

//==============================================================================
TROVANELLO_PER_SAMPLE float ClipKernel::dcFilterStage (float v, int channel) noexcept
{
    double h = dcFilterBank[channel][activeBank].process (v);
    if (bankFading)
    {
        const double hNext = dcFilterBank[channel][nextBank].process (v);
        const double f = bankFadeSmoother[channel].getNextValue();
        h += f * (hNext - h);
    }
    const double m = dcMixSmoother[channel].getNextValue();
    return (float) (v + m * (h - v));
}

template <class Math>
TROVANELLO_PER_SAMPLE float ClipKernel::shapeSample (float x, int mode, float drive, float envelopeLevel, float slew, float autoGain,
                                      int channel, const CurveParams& P, const DspTuning::Snapshot& tuning) noexcept
{
    // No drive: the caller's clamp is the whole effect, plus the DC filter of the DC-group modes.
    if (P.wet <= 1.0e-8f && P.U <= 1.0e-8f)
        return x;
    return colourSample (x, shapeCurve<Math> (x, mode, envelopeLevel, slew, channel, P, tuning), mode, drive, autoGain,
                         channel, P.wet);
}

TROVANELLO_PER_SAMPLE float ClipKernel::colourSample (float x, float Y, int mode, float drive, float autoGain, int channel,
                                                      float wet) noexcept
{
    auto& st = curveStates[channel][mode];
    if (hasDcBlocker (mode))
    {
        Y = clampUnit (Y);
        const float out = Y - st.dcIn + dcBlockCoefficient * st.dcOut;
        st.dcIn = Y;
        st.dcOut = out;
        Y = out;
    }

    Y = (float) colourEq.process (Y, channel, mode, drive);

    return (x + wet * (Y - x)) * autoGain;
}

float ClipKernel::curveSample (float x, int mode, float drive, float envelopeLevel, float slew, float autoGain,
                               int channel, const DspTuning::Snapshot& tuning) noexcept
{
    const auto& P = updateCurveParams (drive, tuning.driveOn, mode, runRate);
    const float shaped = useLibraryMath
                             ? shapeSample<curve_math::Library> (x, mode, drive, envelopeLevel, slew, autoGain, channel, P, tuning)
                             : shapeSample<curve_math::Fast> (x, mode, drive, envelopeLevel, slew, autoGain, channel, P, tuning);
    return clampUnit (dcFilterStage (shaped, channel));
}

//==============================================================================
void ClipKernel::runClipKernel (juce::dsp::AudioBlock<float> block, double internalRate, int factor, int baseSamples,
                                const PerSampleBuffers& perSample, bool dualMono, const DspTuning& tuning,
                                float& gainReductionLeftDb, float& gainReductionRightDb) noexcept
{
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
    run.factor = std::max (1, factor);
    run.numChannels = std::min ((int) block.getNumChannels(), (int) kMaxChannels);
    run.numSamples = run.factor * baseSamples;
    if (run.numChannels < 1 || baseSamples < 1 || (int) block.getNumSamples() < run.numSamples || perSample.ceiling == nullptr
        || perSample.drive == nullptr || perSample.autoGain == nullptr || perSample.length < baseSamples)
        return false;

    run.stereo = run.numChannels == 2;
    run.mode = juce::jlimit (0, kNumModes - 1, clipMode);
    const int m = run.mode;
    const double R = internalRate;
    run.rate = R;
    runRate = R;
    run.snapshot = tuning.takeSnapshot (m);
    const auto& snapshot = run.snapshot;

    // Optional high-pass filters around the curve, redesigned only when their settings move.
    run.preOn = snapshot.preCurveHighPassHz >= 4.999f;
    run.postOn = snapshot.postCurveHighPassHz >= 4.999f;
    if (std::abs (snapshot.preCurveHighPassHz - highPassCache.pre) > 0.01f
        || std::abs (snapshot.postCurveHighPassHz - highPassCache.post) > 0.01f || std::abs (R - highPassCache.rate) > 0.5)
    {
        for (int ch = 0; ch < kMaxChannels; ++ch)
        {
            preCurveHighPass[ch].designHighPass (R, std::max (snapshot.preCurveHighPassHz, 5.0f), kButterworthQ);
            postCurveHighPass[ch].designHighPass (R, std::max (snapshot.postCurveHighPassHz, 5.0f), kButterworthQ);
        }
        highPassCache.pre = snapshot.preCurveHighPassHz;
        highPassCache.post = snapshot.postCurveHighPassHz;
        highPassCache.rate = R;
    }

    if (std::abs (R - dcBankRate) > 0.5)
        initDcBanks (R);

    if (R != envelopeRate)
    {
        const double r = std::max (R, 1.0);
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
                const float v = (snapshot.driveOn ? knee (d, 0.45f, 1.35f) : 0.0f) * snapshot.totalAutoGainDb;
                gain = v > -100.0f ? std::pow (10.0f, v / 20.0f) : 0.0f;
                previousDrive = d;
            }
            perSample.autoGain[i] = gain;
        }
    }

    updateColourEq (m, knee (clamp01 (perSample.drive[0]), 0.38f, 1.45f), R, snapshot.eqScale);

    // The slew measure looks back about one 44.1 kHz period whatever the internal rate.
    run.slewDistance = R > 0.0 ? juce::jlimit (1, 4, (int) std::lround (R / kReferenceRate)) : 1;
    run.slewScale = R > 0.0 ? (float) (R / (run.slewDistance * kReferenceRate)) : 1.0f;
    if (slewRingIndex >= run.slewDistance)
        slewRingIndex = 0;

    if (m != lastMode)
    {
        if (bankFading)
            finishBankCrossfade();
        const bool crossfade = isDcGroupMode (lastMode) && isDcGroupMode (m);
        lastMode = m;
        for (int ch = 0; ch < kMaxChannels; ++ch)
            bankFadeSmoother[ch].setCurrentAndTargetValue (0.0f);
        if (crossfade)
        {
            // Swap to a freshly cleared filter so the new curve's DC starts from rest.
            nextBank = 1 - activeBank;
            bankFading = true;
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
        dcMixSmoother[ch].setTargetValue (isDcGroupMode (m) ? 1.0f : 0.0f);
        if (! bankFading)
            bankFadeSmoother[ch].setTargetValue (0.0f);
    }

    return true;
}

// Detector, slew and normalisation to the ceiling for one channel: the level is the sample's own,
// and so is the slew.
TROVANELLO_PER_SAMPLE void ClipKernel::detectorPassMono (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample,
                                                         const float* left) noexcept
{
    const bool preOn = run.preOn;
    const int factor = run.factor, slewDistance = run.slewDistance;
    const float slewScale = run.slewScale;

    for (int j = span.start, i = span.firstBase, sub = span.firstSub; j < span.end; ++j)
    {
        const float K = std::max (perSample.ceiling[i], 1.0e-7f);
        const int k = j - span.start;

        const float x = preOn ? (float) preCurveHighPass[0].process (left[j]) : left[j];

        const float level = std::abs (x);
        float& e = envelope[0];
        const float c = level > e ? envelopeAttackCoefficient : envelopeReleaseCoefficient;
        e = (1.0f - c) * level + c * e;

        const float back = slewDistance == 1 ? previousSample[0] : slewRing[0][slewRingIndex];
        const float s = std::abs (x - back) * slewScale;
        // The right channel's slew history is silence while only the left one runs.
        if (slewDistance > 1)
        {
            slewRing[0][slewRingIndex] = x;
            slewRing[1][slewRingIndex] = 0.0f;
            if (++slewRingIndex >= slewDistance)
                slewRingIndex = 0;
        }
        previousSample[0] = x;
        previousSample[1] = 0.0f;

        stage.normalised[0][k] = x / K;
        stage.envelope[0][k] = e;
        stage.slew[0][k] = s;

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
        BiquadPair pre (preCurveHighPass[0], preCurveHighPass[1]);
        for (int k = 0; k < length; ++k)
            pre.process (Double2::fromFloats (left[span.start + k], right[span.start + k])).toFloats (x[0][k], x[1][k]);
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
        envelope[0] = e0;
        envelope[1] = e1;
    }

    // The slew compares each sample with the one slewDistance samples back: the ring holds the
    // last ones of the previous span, oldest first from slewRingIndex.
    const int distance = run.slewDistance;
    float back[kMaxChannels][kStageLength + 4];
    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        if (distance == 1)
            back[ch][0] = previousSample[ch];
        else
            for (int m = 0; m < distance; ++m)
                back[ch][m] = slewRing[ch][(slewRingIndex + m) % distance];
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

//==============================================================================
// The pass the curves of ClipCurves.h run over: their pointwise steps over a span of one or two
// channels, four samples to a register and the rest one at a time; their memories in sample order,
// both channels side by side; their tanh or atan by whole rows. The one-sample form of curveSample
// is a span of one sample on one channel.
template <class Math, int curveMode>
class ClipKernel::CurvePass
{
public:
    static constexpr int mode = curveMode;
    const DspTuning::Snapshot& tuning;

    CurvePass (ClipKernel& owner, const DspTuning::Snapshot& snapshot, const clip_curves::ChannelRows* channelRows, int first,
               int count, int length, const float* wetRow, bool someBypassed, float* allArguments) noexcept
        : tuning (snapshot), kernel (owner), rows (channelRows), firstChannel (first), numChannels (count), n (length),
          wet (wetRow), anyBypassed (someBypassed), arguments (allArguments)
    {
    }

    // The rows, the length and the step's captures are copied to locals first: the vector stores
    // may alias anything in memory, and would otherwise make the loop reload them after each one.
    template <class Step>
    TROVANELLO_ALWAYS_INLINE void each (const Step& step) const noexcept
    {
        const int length = n;
        for (int ch = firstChannel; ch < firstChannel + numChannels; ++ch)
        {
            const clip_curves::ChannelRows channel = rows[ch];
            const Step localStep = step;
            int k = 0;
            for (; k + 4 <= length; k += 4)
                localStep (clip_curves::Lane<vector_support::Float4> { channel, k });
            for (; k < length; ++k)
                localStep (clip_curves::Lane<float> { channel, k });
        }
    }

    // step (at, memories...) for every sample in sample order, each channel's memories held in
    // locals that the step updates; both channels side by side, so the processor overlaps their
    // chains. A bypassed sample leaves the memories as they were (its values go unused).
    template <class Step, class... Memories>
    TROVANELLO_ALWAYS_INLINE void recur (const Step& step, Memories... memories) noexcept
    {
        if (numChannels == 2 && ! anyBypassed)
            recurOver<2, false> (step, memories...);
        else if (numChannels == 2)
            recurOver<2, true> (step, memories...);
        else
            recurOver<1, true> (step, memories...);
    }

    // Fills the row with the memory's value, leaving the memory as it is.
    void hold (Row row, clip_curves::Memory memory) noexcept
    {
        for (int ch = firstChannel; ch < firstChannel + numChannels; ++ch)
            std::fill_n (rows[ch].work[(int) row], n, state (ch, memory));
    }

    // The tanh (Tape: atan) of the first `count` argument rows, in place; one call when the rows are
    // full and follow each other.
    void transcend (int count) noexcept
    {
        jassert (count <= clip_curves::Curve<mode>::arguments);
        const auto batch = [] (float* values, int length)
        {
            if constexpr (clip_curves::Curve<mode>::transcendental == clip_curves::Transcendental::atan)
                curve_batch::atan<Math> (values, values, length);
            else
                curve_batch::tanh<Math> (values, values, length);
        };
        if (arguments != nullptr && n == kStageLength && numChannels == kMaxChannels)
            batch (arguments, count * kMaxChannels * kStageLength);
        else
            for (int a = 0; a < count; ++a)
                for (int ch = firstChannel; ch < firstChannel + numChannels; ++ch)
                    batch (rows[ch].work[(int) Row::argument0 + a], n);
    }

private:
    float& state (int ch, clip_curves::Memory memory) noexcept
    {
        auto& st = kernel.curveStates[ch][mode];
        if (memory == clip_curves::Memory::slew)
            return st.slewMemory;
        return memory == clip_curves::Memory::second ? st.secondMemory : st.firstMemory;
    }

    template <int channels, bool checkBypass, class Step, class... Memories>
    TROVANELLO_ALWAYS_INLINE void recurOver (const Step& step, Memories... memories) noexcept
    {
        const int length = n;
        const float* const wetRow = wet;
        const clip_curves::ChannelRows left = rows[firstChannel], right = rows[firstChannel + channels - 1];
        std::array<float, sizeof... (Memories)> leftMemory { state (firstChannel, memories)... };
        std::array<float, sizeof... (Memories)> rightMemory { state (firstChannel + channels - 1, memories)... };
        const auto stepOne = [&step] (const clip_curves::ChannelRows& rowsOf, int k, const float* held, auto& memory)
        {
            std::apply ([&] (auto&... m) { step (clip_curves::HeldLane { { rowsOf, k }, held }, m...); }, memory);
        };
        for (int k = 0; k < length; ++k)
        {
            // Every channel reads the same drive rows.
            float held[(int) clip_curves::Drive::count];
            clip_curves::forEachConstantRead<mode> ([&] (Drive d) { held[(int) d] = left.drive[(int) d][k]; });
            const auto keptLeft = leftMemory, keptRight = rightMemory;
            stepOne (left, k, held, leftMemory);
            if constexpr (channels == 2)
                stepOne (right, k, held, rightMemory);
            if (checkBypass && wetRow[k] < 0.0f)
            {
                leftMemory = keptLeft;
                rightMemory = keptRight;
            }
        }
        std::size_t i = 0;
        ((state (firstChannel, memories) = leftMemory[i++]), ...);
        if constexpr (channels == 2)
        {
            i = 0;
            ((state (firstChannel + 1, memories) = rightMemory[i++]), ...);
        }
    }

    ClipKernel& kernel;
    const clip_curves::ChannelRows* rows;
    const int firstChannel, numChannels, n;
    const float* wet;
    const bool anyBypassed;
    float* arguments;
};

namespace
{
// The stereo mismatch pushes the left channel harder and the right one softer.
inline float mismatchOf (int channel, const DspTuning::Snapshot& tuning) noexcept
{
    return 1.0f + (channel == 0 ? 1.0f : -1.0f) * tuning.stereoMismatch;
}

} // namespace

// The curve of one stage span: the constants of each sample's drive, then the curve's program.
template <class Math, int mode>
TROVANELLO_OWN_FUNCTION void ClipKernel::shapeCurveSpan (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample,
                                                       float& previousDrive) noexcept
{
    constexpr int numArguments = clip_curves::Curve<mode>::arguments;
    DriveRows drive;
    const bool anyBypassed = fillDriveRows<Math, mode> (run, span, perSample, previousDrive, drive);

    // Per channel: the tanh or atan arguments and the rows the curve's steps hand on.
    float arguments[std::max (numArguments, 1)][kMaxChannels][kStageLength];
    float clipped[kMaxChannels][kStageLength], carried[kMaxChannels][kStageLength], recursion[kMaxChannels][kStageLength];
    clip_curves::ChannelRows rows[kMaxChannels];
    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        const auto argument = [&] (int a) { return a < numArguments ? arguments[std::min (a, numArguments - 1)][ch] : nullptr; };
        rows[ch] = { { clipped[ch], carried[ch], recursion[ch], argument (0), argument (1), argument (2), argument (3), stage.shaped[ch] },
                     {},
                     stage.normalised[ch], stage.envelope[ch], stage.slew[ch], mismatchOf (ch, run.snapshot), run.snapshot.saturationPush };
        for (int c = 0; c < (int) Drive::count; ++c)
            rows[ch].drive[c] = drive.values[c];
    }

    CurvePass<Math, mode> pass (*this, run.snapshot, rows, 0, run.numChannels, span.end - span.start, stage.wet, anyBypassed,
                                &arguments[0][0][0]);
    clip_curves::shape (pass);
}

// One sample of one channel through the curve: the pass over a span of one sample.
template <class Math>
float ClipKernel::shapeCurve (float x, int mode, float envelopeLevel, float slew, int channel, const CurveParams& P,
                              const DspTuning::Snapshot& tuning) noexcept
{
    float work[(int) Row::count] {};
    const float wet = 1.0f;
    clip_curves::ChannelRows rows[kMaxChannels] {};
    auto& r = rows[channel];
    for (int w = 0; w < (int) Row::count; ++w)
        r.work[w] = &work[w];
    for (int c = 0; c < (int) Drive::count; ++c)
        r.drive[c] = &constantOf (P, (Drive) c);
    r.normalised = &x;
    r.envelope = &envelopeLevel;
    r.slew = &slew;
    r.mismatch = mismatchOf (channel, tuning);
    r.saturationPush = tuning.saturationPush;

    withCurveMode (mode, [&] (auto curveMode)
    {
        CurvePass<Math, decltype (curveMode)::value> pass (*this, tuning, rows, channel, 1, 1, &wet, false, nullptr);
        clip_curves::shape (pass);
    });
    return work[(int) Row::shaped];
}

// The constants of each sample's drive for the span, and whether any sample bypasses the curve.
// Usually the drive holds still over the span: then every sample has the same constants, filled at
// once. The first base position of a run always takes the sample-by-sample path, which asks for the
// constants afresh.
template <class Math, int mode>
TROVANELLO_PER_SAMPLE bool ClipKernel::fillDriveRows (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample,
                                                      float& previousDrive, DriveRows& drive) noexcept
{
    static_assert (std::size (DriveRows {}.values) == (size_t) Drive::count);
    const int n = span.end - span.start;
    const auto eachNeeded = [] (const CurveParams& P, auto&& put)
    {
        clip_curves::forEachConstantRead<mode> ([&] (Drive d) { put (d, constantOf (P, d)); });
    };
    const auto bypassed = [] (const CurveParams& P) { return P.wet <= 1.0e-8f && P.U <= 1.0e-8f; };

    const int firstNewBase = span.firstSub == 0 ? span.firstBase : span.firstBase + 1;
    const int lastBase = span.firstBase + (span.firstSub + n - 1) / run.factor;
    bool steady = true;
    for (int i = firstNewBase; i <= lastBase && steady; ++i)
        steady = i != 0 && clamp01 (perSample.drive[i]) == previousDrive;

    if (steady)
    {
        const auto& P = curveParams;
        std::fill_n (stage.wet, n, bypassed (P) ? -1.0f : P.wet);
        eachNeeded (P, [&] (Drive d, float v) { std::fill_n (drive.values[(int) d], n, v); });
        return bypassed (P);
    }

    bool anyBypassed = false;
    for (int k = 0, i = span.firstBase, sub = span.firstSub; k < n; ++k)
    {
        if (sub == 0)
            followDrive<Math, mode> (perSample.drive[i], i, run, previousDrive);
        const auto& P = curveParams;
        stage.wet[k] = bypassed (P) ? -1.0f : P.wet;
        anyBypassed = anyBypassed || bypassed (P);
        eachNeeded (P, [&] (Drive d, float v) { drive.values[(int) d][k] = v; });
        if (++sub == run.factor)
        {
            sub = 0;
            ++i;
        }
    }
    return anyBypassed;
}

// Curve, then colour, mix and auto-gain, as separate passes: each stays short enough for the
// processor to overlap many samples. The mode is a compile-time constant here, so each curve gets
// its own loops.
template <class Math, int mode>
TROVANELLO_PER_SAMPLE void ClipKernel::shapingPasses (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample,
                                                      float& previousDrive) noexcept
{
    shapeCurveSpan<Math, mode> (run, span, perSample, previousDrive);
    if (! (run.stereo && colourPassStereo<mode> (run, span, perSample)))
        colourPass<mode> (run, span, perSample);
}

// The colour pass sample by sample, the colour following the drive every 32 base positions.
template <int mode>
TROVANELLO_PER_SAMPLE void ClipKernel::colourPass (const RunSetup& run, const StageSpan& span, const PerSampleBuffers& perSample) noexcept
{
    constexpr int colourIntervalBase = 32; // base samples between colour redesigns
    float d = 0.0f, g = 1.0f;
    if (span.firstSub != 0)
    {
        d = clamp01 (perSample.drive[span.firstBase]);
        g = perSample.autoGain[span.firstBase];
    }
    for (int j = span.start, i = span.firstBase, sub = span.firstSub; j < span.end; ++j)
    {
        if (sub == 0)
        {
            d = clamp01 (perSample.drive[i]);
            g = perSample.autoGain[i];
            if (i > 0 && i % colourIntervalBase == 0)
                updateColourEq (mode, knee (d, 0.38f, 1.45f), run.rate, run.snapshot.eqScale);
        }
        const int k = j - span.start;
        const float wet = stage.wet[k];
        for (int ch = 0; ch < run.numChannels; ++ch)
        {
            const float x = stage.normalised[ch][k];
            stage.shaped[ch][k] = wet < 0.0f ? x : colourSample (x, stage.shaped[ch][k], mode, d, g, ch, wet);
        }
        if (++sub == run.factor)
        {
            sub = 0;
            ++i;
        }
    }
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
    for (int k = 0; k < length; ++k)
        if (stage.wet[k] < 0.0f)
            return false;

    if constexpr (hasDcBlocker (mode))
    {
        for (int ch = 0; ch < kMaxChannels; ++ch)
        {
            auto& st = curveStates[ch][mode];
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
    auto sections = colourEq.loadStereo();
    for (int k = 0, i = span.firstBase, sub = span.firstSub; k < length; ++k)
    {
        if (sub == 0)
        {
            d = clamp01 (perSample.drive[i]);
            g = perSample.autoGain[i];
            if (i > 0 && i % colourIntervalBase == 0)
            {
                colourEq.storeStereo (sections);
                updateColourEq (mode, knee (d, 0.38f, 1.45f), run.rate, run.snapshot.eqScale);
                colourEq.takeCoefficients (sections);
            }
        }
        ColourEq::processStereo (sections, Double2::fromFloats (stage.shaped[0][k], stage.shaped[1][k]), mode, d)
            .toFloats (stage.shaped[0][k], stage.shaped[1][k]);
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
        const float K = std::max (perSample.ceiling[i], 1.0e-7f);
        const int k = j - span.start;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float xn = stage.normalised[ch][k];
            float y = clampUnit (dcFilterStage (stage.shaped[ch][k], ch));
            if (std::abs (xn) > 1.0f)
                ratio[ch] = std::min (ratio[ch], (std::abs (y) + 1.0e-9f) / (std::abs (xn) + 1.0e-9f));
            y *= K;
            if (postOn)
                y = (float) postCurveHighPass[ch].process (y);
            (ch == 0 ? left : right)[j] = juce::jlimit (-K, K, y);
        }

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
        const Double2 mix = Double2::of ((double) dcMixSmoother[0].getTargetValue(), (double) dcMixSmoother[1].getTargetValue());
        BiquadPair dc (dcFilterBank[0][activeBank], dcFilterBank[1][activeBank]);
        for (int k = 0; k < length; ++k)
        {
            const Double2 v = Double2::fromFloats (stage.shaped[0][k], stage.shaped[1][k]);
            const Double2 h = dc.process (v);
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
            post.process (Double2::fromFloats (out[0][k], out[1][k])).toFloats (out[0][k], out[1][k]);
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

    float* left = block.getChannelPointer (0);
    float* right = run.stereo ? block.getChannelPointer (1) : nullptr;
    float ratio[kMaxChannels] { 1.0f, 1.0f };
    float previousDrive = 0.0f;

    // The samples go through four passes of at most kStageLength samples each: detector, curve,
    // colour, DC filter with the ceiling. Each pass keeps the work per sample small, so that the
    // processor overlaps many samples instead of waiting on one long chain. A pass reads only what
    // the earlier ones wrote for the same samples and keeps its own state, so the result is the same
    // as one pass per sample.
    for (int stageStart = 0; stageStart < run.numSamples; stageStart += kStageLength)
    {
        const StageSpan span { stageStart, std::min (run.numSamples, stageStart + kStageLength), stageStart / run.factor,
                               stageStart % run.factor };

        if (run.stereo)
            detectorPassStereo (run, span, perSample, left, right, dualMono);
        else
            detectorPassMono (run, span, perSample, left);

        withCurveMode (run.mode, [&] (auto mode) { shapingPasses<Math, decltype (mode)::value> (run, span, perSample, previousDrive); });

        finalPass (run, span, perSample, left, right, ratio);
    }

    for (int ch = 0; ch < kMaxChannels; ++ch)
        gainReductionDb[ch] = ratio[ch] > 0.0f ? std::max (20.0f * std::log10 (ratio[ch]), -60.0f) : -60.0f;
    if (! run.stereo)
        gainReductionDb[1] = gainReductionDb[0];
    gainReductionLeftDb = gainReductionDb[0];
    gainReductionRightDb = gainReductionDb[1];
}

float ClipKernel::getGainReductionDb (int channel) const noexcept
{
    return gainReductionDb[juce::jlimit (0, kMaxChannels - 1, channel)];
}

const Biquad& ClipKernel::getColourSection (int channel, int section) const noexcept
{
    return colourEq.getSection (channel, section);
}

float ClipKernel::getDcFilterMix (int channel) const noexcept
{
    return dcMixSmoother[juce::jlimit (0, kMaxChannels - 1, channel)].getCurrentValue();
}
