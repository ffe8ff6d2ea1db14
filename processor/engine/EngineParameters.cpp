/*
 * Turns the plain parameter values read once per chunk into smoother targets, then into per-sample
 * control arrays. convert keeps the last seen values, rate and conversions, and recomputes only
 * the fields that differ. prepare sizes the controls, invalidates those caches and snaps each
 * smoother to its value with no ramp, so it must run before setTargets and expandControls.
 * setTargets hands each later chunk's conversions to the smoothers, and expandControls steps them
 * over the chunk into the PerSampleControls arrays, skipping a refill when an array already holds
 * the value over enough entries.
 */
#include "processor/engine/EngineParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

float EngineParameters::gainFromDecibels (float db) noexcept
{
    // Example: 0 dB gives 1, -6 dB about 0.501, -100 dB or lower gives 0.
    return juce::Decibels::decibelsToGain (db, -100.0f);
}

float EngineParameters::levelGainFromDecibels (float db) noexcept
{
    // With the floor at -60.5 dB, the "Off" value of -61 gives 0 while -60 still gives 0.001.
    return juce::Decibels::decibelsToGain (db, -60.5f);
}

float EngineParameters::driveTaper (float drive) noexcept
{
    const auto x = std::clamp (drive / 100.0f, 0.0f, 1.0f);
    // Piecewise linear and continuous at the knee, with slope 0.5 below it and 1.5 above. Example:
    // drive 50 gives 0.25, 75 gives 0.25 + 1.5 * 0.25 = 0.625, and 100 gives 1.
    return x <= 0.5f ? x * 0.5f : 0.25f + 1.5f * (x - 0.5f);
}

float EngineParameters::lowPassEnableLimit (double sampleRate) noexcept
{
    // At 44100 Hz this is 19845 - 0.5 = 19844.5, so a cut-off of 20000 disables the low-pass. At
    // 48000 Hz, 21600 clamps to 20000 and the limit is 19999.5.
    return std::min (std::max (0.45f * (float) sampleRate, 20.0f), 20000.0f) - 0.5f;
}

void EngineParameters::invalidateCaches() noexcept
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // All ten fields are set to NaN, so the next convert call recomputes every conversion.
    seen = { nan, nan, nan, nan, nan, nan, nan, nan, nan, nan };
    seenRate = std::numeric_limits<double>::quiet_NaN();
}

EngineParameters::Targets EngineParameters::convert (const EngineParameterValues& v, double sampleRate) noexcept
{
    // A NaN never compares equal, so the caches start invalid and refresh on their own.
    auto changed = [] (float now, float& last) { if (now == last) return false; last = now; return true; };
    // A reference to the member, so fields whose input did not change keep their earlier
    // conversion; the return is a copy.
    auto& t = converted;

    if (changed (v.input, seen.input))          t.inputGain = gainFromDecibels (v.input);
    if (changed (v.output, seen.output))        t.outputGain = gainFromDecibels (v.output);
    // The target sits 0.0001 dB below the ceiling the user set.
    if (changed (v.ceiling, seen.ceiling))      t.ceilingGain = gainFromDecibels (v.ceiling - 0.0001f);
    if (changed (v.drive, seen.drive))          t.drive = driveTaper (v.drive);
    if (changed (v.midVolume, seen.midVolume))  t.midGain = levelGainFromDecibels (v.midVolume);
    if (changed (v.sideVolume, seen.sideVolume)) t.sideGain = levelGainFromDecibels (v.sideVolume);
    if (changed (v.msPostClip, seen.msPostClip)) t.msPost = v.msPostClip > 0.5f ? 1.0f : 0.0f;
    if (changed (v.bypass, seen.bypass))        t.wet = v.bypass > 0.5f ? 0.0f : 1.0f;

    if (changed (v.outputHpf, seen.outputHpf))
    {
        t.hpf = std::clamp (v.outputHpf, 0.0f, 500.0f);
        // Below 5 Hz, including the clamped floor of 0, the high-pass is off.
        t.hpfEnable = t.hpf >= 4.999f ? 1.0f : 0.0f;
    }

    // The low-pass enable depends on the rate, so a rate change reconverts it even when its
    // cut-off is unchanged. After invalidateCaches the NaN rate makes this true.
    const bool rateChanged = sampleRate != seenRate;
    seenRate = sampleRate;

    if (changed (v.outputLpf, seen.outputLpf) || rateChanged)
    {
        t.lpf = std::clamp (v.outputLpf, 5.0f, 20000.0f);
        t.lpfEnable = t.lpf < lowPassEnableLimit (sampleRate) ? 1.0f : 0.0f;
    }

    return t;
}

void EngineParameters::prepare (double sampleRate, const EngineParameterValues& values, int maximumBlockSize)
{
    // expandControls clamps its length to this capacity.
    controls.resize (maximumBlockSize);

    invalidateCaches();
    const auto t = convert (values, sampleRate);

    auto setUp = [sampleRate] (juce::SmoothedValue<float>& s, float value)
    {
        // A 30 ms ramp: at 48000 Hz a change takes 1440 steps.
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

void EngineParameters::release()
{
    controls.release();
}

namespace
{
bool sameBits (float a, float b) noexcept
{
    // Compares bits, so -0 and +0 differ and a NaN matches itself, unlike ==.
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// Fills the first n entries with a value, unless they already hold it (the usual chunk, where
// nothing moves).
void fillHeld (float* destination, int n, float value, PerSampleControls::HeldFill& held) noexcept
{
    // Example: after a fill of 512 entries of 1.0, a chunk of 256 at 1.0 skips, while one of 1024
    // refills and records 1024.
    if (held.length >= n && sameBits (held.value, value))
        return;

    std::fill (destination, destination + n, value);
    held = { value, n };
}

// Steps a smoother n times into a buffer; one that holds still fills it with its value, which
// is what each step would return.
template <typename Map>
void expand (juce::SmoothedValue<float>& smoother, float* destination, int n, PerSampleControls::HeldFill& held,
             Map&& map) noexcept
{
    if (! smoother.isSmoothing())
    {
        fillHeld (destination, n, map (smoother.getTargetValue()), held);
        return;
    }

    // The array now varies per sample, so the record is cleared and the next held value refills
    // it.
    held = {};
    for (int j = 0; j < n; ++j)
        destination[j] = map (smoother.getNextValue());
}

void expand (juce::SmoothedValue<float>& smoother, float* destination, int n, PerSampleControls::HeldFill& held) noexcept
{
    expand (smoother, destination, n, held, [] (float x) { return x; });
}
} // namespace

void EngineParameters::expandControls (int numSamples, bool stereo) noexcept
{
    auto& c = controls;
    // A chunk longer than the prepared size only writes up to capacity.
    const auto n = juce::jmin (numSamples, c.capacity());

    // A cut-off that holds still is set once per chunk from its current value.
    c.highPassMoves = hpfFrequencySmoother.isSmoothing();
    c.lowPassMoves = lpfFrequencySmoother.isSmoothing();
    // When the cut-off holds, only entry 0 is written, and the flag records that the rest of the
    // array is not refreshed this chunk.
    if (n > 0 && ! c.highPassMoves)
        fillHeld (c.highPassHz.data(), 1, hpfFrequencySmoother.getCurrentValue(), c.held[PerSampleControls::heldHighPassHz]);
    if (n > 0 && ! c.lowPassMoves)
        fillHeld (c.lowPassHz.data(), 1, lpfFrequencySmoother.getCurrentValue(), c.held[PerSampleControls::heldLowPassHz]);
    if (n <= 0)
        return;

    using H = PerSampleControls;

    // Each smoother is independent of the others, so they run one after another.
    expand (inputGainSmoother, c.input.data(), n, c.held[H::heldInput]);

    if (stereo)
    {
        expand (msPostSmoother, c.msPost.data(), n, c.held[H::heldMsPost]);
        expand (midGainSmoother, c.mid.data(), n, c.held[H::heldMid]);
        expand (sideGainSmoother, c.side.data(), n, c.held[H::heldSide]);
    }
    else
    {
        // Mid and side step on unheard (one step at a time: skip() rounds differently); the
        // mid/side placement holds still.
        for (auto* unheard : { &midGainSmoother, &sideGainSmoother })
            for (int j = 0; j < n && unheard->isSmoothing(); ++j)
                unheard->getNextValue();
        fillHeld (c.msPost.data(), n, 0.0f, c.held[H::heldMsPost]);
        fillHeld (c.mid.data(), n, 1.0f, c.held[H::heldMid]);
        fillHeld (c.side.data(), n, 1.0f, c.held[H::heldSide]);
    }

    expand (hpfEnableSmoother, c.highPassOn.data(), n, c.held[H::heldHighPassOn]);
    expand (lpfEnableSmoother, c.lowPassOn.data(), n, c.held[H::heldLowPassOn]);
    if (c.highPassMoves)
        expand (hpfFrequencySmoother, c.highPassHz.data(), n, c.held[H::heldHighPassHz]);
    if (c.lowPassMoves)
        expand (lpfFrequencySmoother, c.lowPassHz.data(), n, c.held[H::heldLowPassHz]);

    // A ceiling of -100 dB or less converts to 0, and here still reads 1e-7, which is -140 dB.
    expand (ceilingGainSmoother, c.ceiling.data(), n, c.held[H::heldCeiling], [] (float x) { return std::max (x, 1.0e-7f); });
    expand (driveSmoother, c.drive.data(), n, c.held[H::heldDrive]);
    expand (outputGainSmoother, c.output.data(), n, c.held[H::heldOutput]);
}
