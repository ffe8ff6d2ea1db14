/*
 * Per-sample peak limiter with three modes: 0 off, 1 with a 0.15 s release, and 2 with a 0.01 s
 * release. The enable weight and the release coefficient each ramp over 30 ms, so mode changes
 * fade rather than jump. Stereo uses one linked gain driven by the louder channel, while mono uses
 * safeLimiterGains[0]. Each limited sample is clamped to ±kClip and mixed with the dry sample by
 * the enable weight.
 */
#include "processor/SafeLimiter.h"

#include <algorithm>
#include <cmath>

float SafeLimiter::releaseCoefficientFor (int mode, double sampleRate) noexcept
{
    const auto seconds = mode == 2 ? 0.01 : 0.15;
    // At 48 kHz in mode 2 this gives exp(-1/480), about 0.9979. The max with 1.0 keeps a zero rate
    // from dividing by zero.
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

    // Rate changes of 0.5 Hz or less, with the same mode, leave the ramps alone.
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

inline float limitStep (float peak, float& gain, float release) noexcept
{
    // Gain falling below the current value is taken at once. Rising gain eases toward its target:
    // with release 0.998, gain 0.5 and target 1, the new gain is 0.501.
    auto target = peak > SafeLimiter::kThreshold ? SafeLimiter::kThreshold / std::max (peak, 1.0e-20f) : 1.0f;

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

    // When fully off and not ramping, the smoothers advance without processing. The gains reset,
    // so re-enabling starts at unity.
    if (safeLimiterEnableSmoother.getCurrentValue() <= 1.0e-6f && safeLimiterEnableSmoother.getTargetValue() <= 1.0e-6f)
    {
        safeLimiterEnableSmoother.skip (numSamples);
        safeLimiterReleaseSmoother.skip (numSamples);
        resetGains();
        return;
    }

    // Checked once per block. Smoothers that are not ramping are read at their current value and
    // skipped afterwards to keep their countdowns in step.
    const bool enableRamps = safeLimiterEnableSmoother.isSmoothing();
    const bool releaseRamps = safeLimiterReleaseSmoother.isSmoothing();

    for (int j = 0; j < numSamples; ++j)
    {
        const auto e = enableRamps ? safeLimiterEnableSmoother.getNextValue() : safeLimiterEnableSmoother.getCurrentValue();
        const auto r = releaseRamps ? safeLimiterReleaseSmoother.getNextValue() : safeLimiterReleaseSmoother.getCurrentValue();

        if (right != nullptr)
        {
            const auto g = limitStep (std::max (std::abs (left[j]), std::abs (right[j])), safeLimiterLinkedGain, r);
            left[j] = blend (left[j], std::clamp (g * left[j], -kClip, kClip), e);
            right[j] = blend (right[j], std::clamp (g * right[j], -kClip, kClip), e);
        }
        else
        {
            const auto g = limitStep (std::abs (left[j]), safeLimiterGains[0], r);
            left[j] = blend (left[j], std::clamp (g * left[j], -kClip, kClip), e);
        }
    }

    if (! enableRamps)
        safeLimiterEnableSmoother.skip (numSamples);
    if (! releaseRamps)
        safeLimiterReleaseSmoother.skip (numSamples);
}
