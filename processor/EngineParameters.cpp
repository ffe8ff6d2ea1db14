/*
 * Turns raw parameter values into the numbers the engine runs on, and feeds each one to its own
 * smoother. convert() remembers the last value it saw for each field and recomputes only the
 * fields that differ. It writes into a stored Targets, so unchanged fields keep their earlier
 * result. prepare() sets up the smoothers; setTargets() then only moves their targets.
 */
#include "processor/EngineParameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

float EngineParameters::gainFromDecibels (float db) noexcept
{
    // At or below -100 dB this returns exactly 0 gain.
    return juce::Decibels::decibelsToGain (db, -100.0f);
}

float EngineParameters::levelGainFromDecibels (float db) noexcept
{
    // The floor is -60.5 dB, so a level at or below it gives 0 gain.
    return juce::Decibels::decibelsToGain (db, -60.5f);
}

float EngineParameters::driveTaper (float drive) noexcept
{
    const auto x = std::clamp (drive / 100.0f, 0.0f, 1.0f);
    // Two straight pieces meet at drive 50, which gives 0.25. Above that the slope triples, so
    // drive 75 gives 0.25 + 1.5 × 0.25 = 0.625 and drive 100 gives 1.
    return x <= 0.5f ? x * 0.5f : 0.25f + 1.5f * (x - 0.5f);
}

float EngineParameters::lowPassEnableLimit (double sampleRate) noexcept
{
    // At 44.1 kHz this is 19845 - 0.5 = 19844.5 Hz. At 48 kHz, 21600 is capped to 20000 and gives
    // 19999.5, so a low-pass set to 20000 Hz stays disabled.
    return std::min (std::max (0.45f * (float) sampleRate, 20.0f), 20000.0f) - 0.5f;
}

void EngineParameters::invalidateCaches() noexcept
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    seen = { nan, nan, nan, nan, nan, nan, nan, nan, nan, nan };
    seenRate = std::numeric_limits<double>::quiet_NaN();
}

EngineParameters::Targets EngineParameters::convert (const EngineParameterValues& v, double sampleRate) noexcept
{
    // A NaN never compares equal, so the caches start invalid and refresh on their own.
    auto changed = [] (float now, float& last) { if (now == last) return false; last = now; return true; };
    // This is a reference to the member, so fields skipped below keep their value from an earlier
    // call.
    auto& t = converted;

    if (changed (v.input, seen.input))          t.inputGain = gainFromDecibels (v.input);
    if (changed (v.output, seen.output))        t.outputGain = gainFromDecibels (v.output);
    if (changed (v.ceiling, seen.ceiling))      t.ceilingGain = gainFromDecibels (v.ceiling - 0.0001f);
    if (changed (v.drive, seen.drive))          t.drive = driveTaper (v.drive);
    if (changed (v.midVolume, seen.midVolume))  t.midGain = levelGainFromDecibels (v.midVolume);
    if (changed (v.sideVolume, seen.sideVolume)) t.sideGain = levelGainFromDecibels (v.sideVolume);
    if (changed (v.msPostClip, seen.msPostClip)) t.msPost = v.msPostClip > 0.5f ? 1.0f : 0.0f;
    if (changed (v.bypass, seen.bypass))        t.wet = v.bypass > 0.5f ? 0.0f : 1.0f;

    if (changed (v.outputHpf, seen.outputHpf))
    {
        t.hpf = std::clamp (v.outputHpf, 0.0f, 500.0f);
        // Cutoffs below about 5 Hz switch the high-pass off; for example, 3 Hz gives hpfEnable 0.
        t.hpfEnable = t.hpf >= 4.999f ? 1.0f : 0.0f;
    }

    // This is compared before seenRate is overwritten, and a NaN seenRate after invalidateCaches()
    // always counts as changed.
    const bool rateChanged = sampleRate != seenRate;
    seenRate = sampleRate;

    // The low-pass is also recomputed when the rate changes, because its enable limit depends on
    // the sample rate.
    if (changed (v.outputLpf, seen.outputLpf) || rateChanged)
    {
        t.lpf = std::clamp (v.outputLpf, 5.0f, 20000.0f);
        t.lpfEnable = t.lpf < lowPassEnableLimit (sampleRate) ? 1.0f : 0.0f;
    }

    return t;
}

void EngineParameters::prepare (double sampleRate, const EngineParameterValues& values)
{
    // Makes convert() compute every field, so each smoother starts from a fresh target.
    invalidateCaches();
    const auto t = convert (values, sampleRate);

    auto setUp = [sampleRate] (juce::SmoothedValue<float>& s, float value)
    {
        // Each ramp lasts 0.03 s, which is 1323 steps at 44.1 kHz; setCurrentAndTargetValue then
        // jumps straight to the value with no ramp.
        s.reset (sampleRate, 0.03);
        s.setCurrentAndTargetValue (value);
    };

    setUp (inputGainSmoother, t.inputGain);
    setUp (outputGainSmoother, t.outputGain);
    setUp (ceilingGainSmoother, t.ceilingGain);
    setUp (driveSmoother, t.drive);
    setUp (midGainSmoother, t.midGain);
    setUp (sideGainSmoother, t.sideGain);
    setUp (msPostSmoother, t.msPost);
    setUp (hpfFrequencySmoother, t.hpf);
    setUp (lpfFrequencySmoother, t.lpf);
    setUp (hpfEnableSmoother, t.hpfEnable);
    setUp (lpfEnableSmoother, t.lpfEnable);
    setUp (wetSmoother, t.wet);
}

void EngineParameters::setTargets (const EngineParameterValues& values, double sampleRate) noexcept
{
    // The ramp length stays as prepare() set it; sampleRate here only decides whether the low-pass
    // is enabled.
    const auto t = convert (values, sampleRate);
    inputGainSmoother.setTargetValue (t.inputGain);
    outputGainSmoother.setTargetValue (t.outputGain);
    ceilingGainSmoother.setTargetValue (t.ceilingGain);
    driveSmoother.setTargetValue (t.drive);
    midGainSmoother.setTargetValue (t.midGain);
    sideGainSmoother.setTargetValue (t.sideGain);
    msPostSmoother.setTargetValue (t.msPost);
    hpfFrequencySmoother.setTargetValue (t.hpf);
    lpfFrequencySmoother.setTargetValue (t.lpf);
    hpfEnableSmoother.setTargetValue (t.hpfEnable);
    lpfEnableSmoother.setTargetValue (t.lpfEnable);
    wetSmoother.setTargetValue (t.wet);
}
