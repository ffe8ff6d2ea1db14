#pragma once

#include <array>
#include <atomic>

// Feature switches and tuning values of the clipping kernel. The editor's tuning panel writes them
// on the message thread while the audio thread reads them, so every field is an atomic behind a
// clamping setter; the kernel takes one clamped snapshot per chunk. Never saved: every instance
// starts from the defaults.
class DspTuning
{
public:
    static constexpr int kNumModes = 10;
    static constexpr int kNumCurveCoefficients = 12;

    struct Range
    {
        float minimum, maximum;
        float clamp (float value) const noexcept { return value < minimum ? minimum : (value > maximum ? maximum : value); }
    };

    static constexpr Range kExciterRange { 0.0f, 1.0f };
    static constexpr Range kRectifierRange { 0.0f, 0.5f };
    static constexpr Range kTransientRange { 0.0f, 4.0f };
    static constexpr Range kHighPassRange { 0.0f, 500.0f };
    static constexpr Range kStereoMismatchRange { 0.0f, 0.05f };
    static constexpr Range kSaturationPushRange { 0.0f, 8.0f };
    static constexpr Range kAutoGainOffsetRange { -6.0f, 6.0f };
    static constexpr Range kAutoGainRange { -12.0f, 6.0f };
    static constexpr Range kEqScaleRange { 1.0f, 5.0f };
    static Range curveCoefficientRange (int index) noexcept;

    static constexpr std::array<float, kNumModes> kDefaultModeAutoGainDb {
        -4.7f, -4.9f, -3.6f, -6.8f, -2.3f, 0.7f, -5.1f, -4.7f, -8.55f, -0.3f
    };
    static constexpr std::array<float, kNumCurveCoefficients> kDefaultCurveCoefficients {
        1.0f, 1.0f, 0.42f, 0.674f, 2.594f, 0.257f, 1.0f, 0.32f, 0.41f, 0.0f, 1.0f, 0.707f
    };

    // What the kernel uses for one chunk: switches as they were at its start, scalars clamped,
    // and the per-mode values of the mode in use.
    struct Snapshot
    {
        bool memoryOn, slewOn, driveOn, staticBiasOn, dynamicBiasOn, transientOn;
        float exciter, rectifier, transient;
        float preCurveHighPassHz, postCurveHighPassHz;
        float stereoMismatch, saturationPush;
        float totalAutoGainDb; // the mode's auto-gain plus its offset
        float eqScale;
    };

    DspTuning() noexcept;

    Snapshot takeSnapshot (int mode) const noexcept;

    bool isMemoryOn() const noexcept { return memoryOn.load (std::memory_order_relaxed); }
    bool isSlewOn() const noexcept { return slewOn.load (std::memory_order_relaxed); }
    bool isDriveOn() const noexcept { return driveOn.load (std::memory_order_relaxed); }
    bool isStaticBiasOn() const noexcept { return staticBiasOn.load (std::memory_order_relaxed); }
    bool isDynamicBiasOn() const noexcept { return dynamicBiasOn.load (std::memory_order_relaxed); }
    bool isTransientOn() const noexcept { return transientOn.load (std::memory_order_relaxed); }
    void setMemoryOn (bool on) noexcept { memoryOn.store (on, std::memory_order_relaxed); }
    void setSlewOn (bool on) noexcept { slewOn.store (on, std::memory_order_relaxed); }
    void setDriveOn (bool on) noexcept { driveOn.store (on, std::memory_order_relaxed); }
    void setStaticBiasOn (bool on) noexcept { staticBiasOn.store (on, std::memory_order_relaxed); }
    void setDynamicBiasOn (bool on) noexcept { dynamicBiasOn.store (on, std::memory_order_relaxed); }
    void setTransientOn (bool on) noexcept { transientOn.store (on, std::memory_order_relaxed); }

    float getExciter() const noexcept { return exciter.load (std::memory_order_relaxed); }
    float getRectifier() const noexcept { return rectifier.load (std::memory_order_relaxed); }
    float getTransient() const noexcept { return transient.load (std::memory_order_relaxed); }
    float getPreCurveHighPassHz() const noexcept { return preCurveHighPassHz.load (std::memory_order_relaxed); }
    float getPostCurveHighPassHz() const noexcept { return postCurveHighPassHz.load (std::memory_order_relaxed); }
    float getStereoMismatch() const noexcept { return stereoMismatch.load (std::memory_order_relaxed); }
    float getSaturationPush() const noexcept { return saturationPush.load (std::memory_order_relaxed); }

    // Setters keep the field's range and ignore NaN and infinity.
    void setExciter (float value) noexcept { storeClamped (exciter, value, kExciterRange); }
    void setRectifier (float value) noexcept { storeClamped (rectifier, value, kRectifierRange); }
    void setTransient (float value) noexcept { storeClamped (transient, value, kTransientRange); }
    void setPreCurveHighPassHz (float value) noexcept { storeClamped (preCurveHighPassHz, value, kHighPassRange); }
    void setPostCurveHighPassHz (float value) noexcept { storeClamped (postCurveHighPassHz, value, kHighPassRange); }
    void setStereoMismatch (float value) noexcept { storeClamped (stereoMismatch, value, kStereoMismatchRange); }
    void setSaturationPush (float value) noexcept { storeClamped (saturationPush, value, kSaturationPushRange); }

    // Indexed tables: an index out of range is ignored by the setters; the getters then return a
    // neutral value (1 for the equaliser scale, 0 otherwise).
    float getModeAutoGainOffsetDb (int mode) const noexcept;
    float getModeAutoGainDb (int mode) const noexcept;
    float getModeEqScale (int mode) const noexcept;
    float getCurveCoefficient (int index) const noexcept;
    void setModeAutoGainOffsetDb (int mode, float value) noexcept;
    void setModeAutoGainDb (int mode, float value) noexcept;
    void setModeEqScale (int mode, float value) noexcept;
    void setCurveCoefficient (int index, float value) noexcept;

private:
    // The fields, in their documented order; written only through the clamping setters, and
    // clamped once more when the kernel takes its snapshot.
    std::atomic<bool> memoryOn { true };
    std::atomic<bool> slewOn { true };
    std::atomic<bool> driveOn { true };
    std::atomic<bool> staticBiasOn { true };
    std::atomic<bool> dynamicBiasOn { true };
    std::atomic<bool> transientOn { true };
    std::atomic<float> exciter { 0.45f };
    std::atomic<float> rectifier { 0.18f };
    std::atomic<float> transient { 1.0f };
    std::atomic<float> preCurveHighPassHz { 0.0f };
    std::atomic<float> postCurveHighPassHz { 0.0f };
    std::atomic<float> stereoMismatch { 0.0f };
    std::atomic<float> saturationPush { 2.5f };
    std::array<std::atomic<float>, kNumModes> modeAutoGainOffsetDb;
    std::array<std::atomic<float>, kNumModes> modeAutoGainDb;
    std::array<std::atomic<float>, kNumModes> modeEqScale;
    std::array<std::atomic<float>, kNumCurveCoefficients> curveCoefficients;

    static void storeClamped (std::atomic<float>& field, float value, Range range) noexcept;

    DspTuning (const DspTuning&) = delete;
    DspTuning& operator= (const DspTuning&) = delete;
};
