/*
 * Designs and caches the colour sections of each channel. update clamps mode, drive and rate,
 * derives both peak gains and the low-pass cutoff, and redesigns every channel only when these
 * moved past small tolerances. clear resets the states and invalidates the cache, so the next
 * update always redesigns.
 */
#include "processor/curves/ColourEq.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kButterworthQ = 0.707;

} // namespace

void ColourEq::clear() noexcept
{
    for (int ch = 0; ch < kMaxChannels; ++ch)
        for (auto* section : { &peak1[ch], &peak2[ch], &lowPass[ch] })
        {
            section->clear();
            section->invalidateDesign();
        }
    cache.valid = false;
}

void ColourEq::update (int mode, float eqDrive, double rate, float eqScale) noexcept
{
    mode = std::clamp (mode, 0, kNumModes - 1);
    const float e = eqDrive < 0.0f ? 0.0f : (eqDrive > 1.0f ? 1.0f : eqDrive);
    const double r = std::max (rate, 1.0);
    const auto& design = designFor (mode);
    const float gain1 = eqScale * design.gain1 * e;
    const float gain2 = eqScale * design.gain2 * e;

    // The cutoff is capped at 0.45 of the rate and at 20 kHz. When drive closes the low-pass, it
    // slides toward 10 kHz: at 48 kHz with e = 0.5 it is 20000 + (10000 − 20000) × 0.5 = 15000 Hz.
    float lowPassHz = (float) std::min (0.45 * r, 20000.0);
    if (design.driveClosesLowPass)
        lowPassHz = std::max (20.0f, std::min (lowPassHz, lowPassHz + (std::min (lowPassHz, 10000.0f) - lowPassHz) * e));

    // The redesign is skipped while the rate is within 0.5, each gain within 0.001 and the cutoff
    // within 0.5 Hz of the cache.
    if (cache.valid && cache.mode == mode && std::abs (cache.rate - r) <= 0.5 && std::abs (cache.gain1 - gain1) <= 0.001f
        && std::abs (cache.gain2 - gain2) <= 0.001f && std::abs (cache.lowPassHz - lowPassHz) <= 0.5f)
        return;

    for (int ch = 0; ch < kMaxChannels; ++ch)
    {
        peak1[ch].designPeaking (r, design.frequency1, design.q1, gain1);
        peak2[ch].designPeaking (r, design.frequency2, design.q2, gain2);
        lowPass[ch].designLowPass (r, lowPassHz, kButterworthQ);
    }

    cache.valid = true;
    cache.mode = mode;
    cache.rate = r;
    cache.gain1 = gain1;
    cache.gain2 = gain2;
    cache.lowPassHz = lowPassHz;
}

const Biquad& ColourEq::getSection (int channel, int section) const noexcept
{
    channel = std::clamp (channel, 0, kMaxChannels - 1);
    // Any section index other than 0 or 1 returns the low-pass.
    return section == 0 ? peak1[channel] : (section == 1 ? peak2[channel] : lowPass[channel]);
}
