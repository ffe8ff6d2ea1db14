#pragma once

// Mid/side matrix shared by the pre-clip stage and the ceiling stage.

// 1/sqrt(2) in single precision.
constexpr float kMidSideScale = 0.70710677f;

// Blends the mid/side-weighted image into L/R by weight (0 = untouched, 1 = fully applied).
// Double precision inside and (1 - w) x + w y rather than x + (y - x) w: at 0 dB the image
// comes back within an ulp of each channel however loud the other is, and the two ends of
// the blend are exact (a silenced side gives bit-identical channels).
inline void applyMidSideMatrix (float& left, float& right, float weight, float midGain, float sideGain) noexcept
{
    const double c = kMidSideScale;
    const double l = left, r = right, w = weight;
    const auto mid = (l + r) * c * midGain;
    const auto side = (l - r) * c * sideGain;
    left = (float) ((1.0 - w) * l + w * ((mid + side) * c));
    right = (float) ((1.0 - w) * r + w * ((mid - side) * c));
}

// The post-clip placement: weight limited to 1 and skipped while it is (practically) 0.
inline void applyPostClipMatrix (float& left, float& right, float weight, float midGain, float sideGain) noexcept
{
    if (! (weight >= 0.0f))
        return;

    if (weight > 1.0f)
        weight = 1.0f;

    if (weight > 1.0e-6f)
        applyMidSideMatrix (left, right, weight, midGain, sideGain);
}
