/*
 * Limits a mono or stereo block to just under full scale with an instant-attack, exponentially
 * released gain, clips the result at kClip and crossfades it with the untouched input by a
 * smoothed enable weight. The enable and the release coefficient both ramp after setMode retargets
 * them, so a mode change moves gradually instead of jumping. Stereo takes one gain from the louder
 * channel, so both channels are reduced alike.
 */
#include "processor/limiters/SafeLimiter.h"

#include <algorithm>
#include <cmath>

#include "processor/vector/VectorSupport.h"

float SafeLimiter::releaseCoefficientFor (int mode, double sampleRate) noexcept
{
    // Mode 2 releases over 10 ms, modes 0 and 1 over 150 ms; at 48000 Hz 150 ms gives exp(-1 /
    // 7200), about 0.99986.
    const auto seconds = mode == 2 ? 0.01 : 0.15;
    return (float) std::exp (-1.0 / (seconds * std::max (sampleRate, 1.0)));
}

void SafeLimiter::prepare (double sampleRate, int mode)
{
    safeLimiterMode = std::clamp (mode, 0, 2);
    safeLimiterRate = sampleRate;
    safeLimiterEnableSmoother.reset (sampleRate, 0.03);
    safeLimiterReleaseSmoother.reset (sampleRate, 0.03);
    safeLimiterEnableSmoother.setCurrentAndTargetValue (safeLimiterMode != 0 ? 1.0f : 0.0f);
    safeLimiterReleaseSmoother.setCurrentAndTargetValue (releaseCoefficientFor (safeLimiterMode, sampleRate));
    resetGains();
}

void SafeLimiter::setMode (int mode, double sampleRate) noexcept
{
    mode = std::clamp (mode, 0, 2);

    // The same mode with a rate within half a hertz leaves the smoothers' targets alone.
    if (mode == safeLimiterMode && std::abs (sampleRate - safeLimiterRate) <= 0.5)
        return;

    safeLimiterMode = mode;
    safeLimiterRate = sampleRate;
    safeLimiterReleaseSmoother.setTargetValue (releaseCoefficientFor (mode, sampleRate));
    safeLimiterEnableSmoother.setTargetValue (mode != 0 ? 1.0f : 0.0f);
}

void SafeLimiter::resetGains() noexcept
{
    safeLimiterGains.fill (1.0f);
    safeLimiterLinkedGain = 1.0f;
}

namespace
{
// (1 - e) x + e c rather than x + (c - x) e: exact at both ends, so a fully enabled
// limiter never lets rounding lift a sample above the clip.
inline float blend (float dry, float limited, float weight) noexcept
{
    return (1.0f - weight) * dry + weight * limited;
}

TROVANELLO_USE_LANE_FUNCTIONS;

// The gain that brings the peak to the threshold (1 below it): no recursion, so a run at once,
// four samples to a register.
template <class V>
TROVANELLO_ALWAYS_INLINE V targetFor (V peak) noexcept
{
    // A peak of 1.2 gives 0.9988487 / 1.2, about 0.8324. Both arguments of select are computed in
    // every lane, so the divisor floor keeps a silent lane from dividing by zero.
    return select (peak > SafeLimiter::kThreshold, SafeLimiter::kThreshold / max (peak, 1.0e-20f), V (1.0f));
}

// Instant attack, exponential release towards the target.
inline float releaseStep (float target, float& gain, float release) noexcept
{
    // A lower target is taken at once; a higher one is approached by one pole step: gain 0.5,
    // target 1, release 0.99986 gives about 0.50007.
    if (target >= gain)
        target = (1.0f - release) * target + release * gain;

    gain = target;
    return target;
}
} // namespace

void SafeLimiter::process (float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0 || left == nullptr)
        return;

    // Off and staying off: the smoothers still advance by the block, and the gains return to unity
    // so a later enable starts without reduction.
    if (safeLimiterEnableSmoother.getCurrentValue() <= 1.0e-6f && safeLimiterEnableSmoother.getTargetValue() <= 1.0e-6f)
    {
        safeLimiterEnableSmoother.skip (numSamples);
        safeLimiterReleaseSmoother.skip (numSamples);
        resetGains();
        return;
    }

    const bool enableRamps = safeLimiterEnableSmoother.isSmoothing();
    const bool releaseRamps = safeLimiterReleaseSmoother.isSmoothing();
    const auto heldEnable = safeLimiterEnableSmoother.getCurrentValue();
    const auto heldRelease = safeLimiterReleaseSmoother.getCurrentValue();
    auto& gain = right != nullptr ? safeLimiterLinkedGain : safeLimiterGains[0];

    // In runs: the targets (free of recursion), the gains' recursion, then the gains applied.
    alignas (16) float targets[kRun], enables[kRun];

    for (int start = 0; start < numSamples; start += kRun)
    {
        const auto n = std::min (kRun, numSamples - start);
        auto* l = left + start;
        auto* r = right != nullptr ? right + start : nullptr;

        TROVANELLO_USE_LANE_FUNCTIONS;
        eachLane<vector_support::Float4> (n, [&] (auto lanes, int j)
        {
            using V = typename decltype (lanes)::type;
            const V peak = abs (load<V> (l + j));
            store (targets + j, targetFor (r != nullptr ? max (peak, abs (load<V> (r + j))) : peak));
        });

        // Sequential, since each gain depends on the one before; the release smoother advances
        // once per sample only while it ramps.
        if (releaseRamps)
            for (int j = 0; j < n; ++j)
                targets[j] = releaseStep (targets[j], gain, safeLimiterReleaseSmoother.getNextValue());
        else
            for (int j = 0; j < n; ++j)
                targets[j] = releaseStep (targets[j], gain, heldRelease);

        for (int j = 0; j < n; ++j)
            enables[j] = enableRamps ? safeLimiterEnableSmoother.getNextValue() : heldEnable;

        for (int j = 0; j < n; ++j)
            l[j] = blend (l[j], std::clamp (targets[j] * l[j], -kClip, kClip), enables[j]);
        if (r != nullptr)
            for (int j = 0; j < n; ++j)
                r[j] = blend (r[j], std::clamp (targets[j] * r[j], -kClip, kClip), enables[j]);
    }

    // Held values were read without advancing, so these smoothers move by the whole block here.
    if (! enableRamps)
        safeLimiterEnableSmoother.skip (numSamples);
    if (! releaseRamps)
        safeLimiterReleaseSmoother.skip (numSamples);
}
