#pragma once

// Mid/side matrix shared by the pre-clip stage and the ceiling stage.

// 1/sqrt(2) in single precision.
constexpr float kMidSideScale = 0.70710677f;

// Blends the mid/side-weighted image into L/R by w (0 = untouched, 1 = fully applied).
inline void applyPostClipMatrix (float& left, float& right, float weight, float midGain, float sideGain) noexcept
{
    if (! (weight >= 0.0f))
        return;

    if (weight > 1.0f)
        weight = 1.0f;

    if (weight <= 1.0e-6f)
        return;

    const auto t = (left + right) * kMidSideScale * midGain;
    const auto u = (left - right) * kMidSideScale * sideGain;
    left += ((t + u) * kMidSideScale - left) * weight;
    right += ((t - u) * kMidSideScale - right) * weight;
}
