/*
 * Stores the clipping kernel's switches and tuning values as relaxed atomics and clamps each value
 * twice: once when a setter writes it, and again when takeSnapshot reads it. Setters drop
 * non-finite values and out-of-range indices. The snapshot also clamps the mode and adds that
 * mode's auto-gain to its offset, so the kernel reads one value for each per-mode field.
 */
#include "processor/curves/DspTuning.h"

#include <cmath>

namespace
{
bool isValidIndex (int index, int size) noexcept { return index >= 0 && index < size; }

// Each field is loaded on its own with relaxed order, so a snapshot taken during a panel edit can
// mix older and newer values; infinities clamp to the nearer end.
float loadClamped (const std::atomic<float>& field, DspTuning::Range range) noexcept
{
    const auto value = field.load (std::memory_order_relaxed);
    // A value written around the setters may be anything; NaN falls back to the low end.
    return std::isnan (value) ? range.minimum : range.clamp (value);
}
} // namespace

DspTuning::Range DspTuning::curveCoefficientRange (int index) noexcept
{
    // Six ranges serve twelve coefficients through index % 6: index 9 reads ranges[3], {-1, 1.5},
    // which holds its default of 0; an invalid index reads ranges[0].
    static constexpr Range ranges[6] { { 0.0f, 1.5f }, { 0.2f, 3.0f }, { 0.2f, 2.5f },
                                       { -1.0f, 1.5f }, { 0.1f, 3.0f }, { 0.2f, 3.0f } };
    return ranges[(isValidIndex (index, kNumCurveCoefficients) ? index : 0) % 6];
}

DspTuning::DspTuning() noexcept
{
    for (int m = 0; m < kNumModes; ++m)
    {
        // Offsets start at 0 dB and equaliser scales at 2, inside their ranges of ±6 dB and 1 to
        // 5.
        modeAutoGainOffsetDb[(size_t) m].store (0.0f, std::memory_order_relaxed);
        modeAutoGainDb[(size_t) m].store (kDefaultModeAutoGainDb[(size_t) m], std::memory_order_relaxed);
        modeEqScale[(size_t) m].store (2.0f, std::memory_order_relaxed);
    }
    for (int i = 0; i < kNumCurveCoefficients; ++i)
        curveCoefficients[(size_t) i].store (kDefaultCurveCoefficients[(size_t) i], std::memory_order_relaxed);
}

DspTuning::Snapshot DspTuning::takeSnapshot (int mode) const noexcept
{
    Snapshot s {};
    s.memoryOn = isMemoryOn();
    s.slewOn = isSlewOn();
    s.driveOn = isDriveOn();
    s.staticBiasOn = isStaticBiasOn();
    s.dynamicBiasOn = isDynamicBiasOn();
    s.transientOn = isTransientOn();
    s.exciter = loadClamped (exciter, kExciterRange);
    s.rectifier = loadClamped (rectifier, kRectifierRange);
    s.transient = loadClamped (transient, kTransientRange);
    s.preCurveHighPassHz = loadClamped (preCurveHighPassHz, kHighPassRange);
    s.postCurveHighPassHz = loadClamped (postCurveHighPassHz, kHighPassRange);
    s.stereoMismatch = loadClamped (stereoMismatch, kStereoMismatchRange);
    s.saturationPush = loadClamped (saturationPush, kSaturationPushRange);

    // The mode is clamped into 0..9, so mode 12 reads mode 9 and mode -3 reads mode 0, where the
    // getters would return a neutral value instead.
    const auto m = (size_t) (mode < 0 ? 0 : (mode >= kNumModes ? kNumModes - 1 : mode));
    // The sum spans -18 to +12 dB; with the defaults, mode 8 gives -8.55 + 0 = -8.55 dB.
    s.totalAutoGainDb = loadClamped (modeAutoGainDb[m], kAutoGainRange)
                        + loadClamped (modeAutoGainOffsetDb[m], kAutoGainOffsetRange);
    s.eqScale = loadClamped (modeEqScale[m], kEqScaleRange);
    return s;
}

float DspTuning::getModeAutoGainOffsetDb (int mode) const noexcept
{
    // Returns the stored value as written, without the snapshot's second clamp.
    return isValidIndex (mode, kNumModes) ? modeAutoGainOffsetDb[(size_t) mode].load (std::memory_order_relaxed) : 0.0f;
}

float DspTuning::getModeAutoGainDb (int mode) const noexcept
{
    return isValidIndex (mode, kNumModes) ? modeAutoGainDb[(size_t) mode].load (std::memory_order_relaxed) : 0.0f;
}

float DspTuning::getModeEqScale (int mode) const noexcept
{
    return isValidIndex (mode, kNumModes) ? modeEqScale[(size_t) mode].load (std::memory_order_relaxed) : 1.0f;
}

float DspTuning::getCurveCoefficient (int index) const noexcept
{
    return isValidIndex (index, kNumCurveCoefficients) ? curveCoefficients[(size_t) index].load (std::memory_order_relaxed)
                                                       : 0.0f;
}

void DspTuning::setModeAutoGainOffsetDb (int mode, float value) noexcept
{
    if (isValidIndex (mode, kNumModes))
        storeClamped (modeAutoGainOffsetDb[(size_t) mode], value, kAutoGainOffsetRange);
}

void DspTuning::setModeAutoGainDb (int mode, float value) noexcept
{
    if (isValidIndex (mode, kNumModes))
        storeClamped (modeAutoGainDb[(size_t) mode], value, kAutoGainRange);
}

void DspTuning::setModeEqScale (int mode, float value) noexcept
{
    if (isValidIndex (mode, kNumModes))
        storeClamped (modeEqScale[(size_t) mode], value, kEqScaleRange);
}

void DspTuning::setCurveCoefficient (int index, float value) noexcept
{
    if (isValidIndex (index, kNumCurveCoefficients))
        storeClamped (curveCoefficients[(size_t) index], value, curveCoefficientRange (index));
}

// A NaN or infinite value leaves the field as it was; a finite one is clamped, so setExciter
// (2.0f) stores 1.0f.
void DspTuning::storeClamped (std::atomic<float>& field, float value, Range range) noexcept
{
    if (std::isfinite (value))
        field.store (range.clamp (value), std::memory_order_relaxed);
}
