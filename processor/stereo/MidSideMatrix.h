#pragma once

#include "processor/vector/VectorSupport.h"

// Mid/side matrix shared by the pre-clip stage and the ceiling stage.

// 1/sqrt(2) in single precision.
constexpr float kMidSideScale = 0.70710677f;

// Blends the mid/side-weighted image into L/R by weight (0 = untouched, 1 = fully applied).
// Double precision inside and (1 - w) x + w y rather than x + (y - x) w: at 0 dB the image
// comes back within an ulp of each channel however loud the other is, and the two ends of
// the blend are exact (a silenced side gives bit-identical channels).
template <class D>
inline void midSideLanes (D& l, D& r, D w, D midGain, D sideGain) noexcept
{
    const double c = kMidSideScale;
    const D mid = (l + r) * c * midGain;
    const D side = (l - r) * c * sideGain;
    const D newLeft = (1.0 - w) * l + w * ((mid + side) * c);
    r = (1.0 - w) * r + w * ((mid - side) * c);
    l = newLeft;
}

inline void applyMidSideMatrix (float& left, float& right, float weight, float midGain, float sideGain) noexcept
{
    double l = left, r = right;
    midSideLanes<double> (l, r, weight, midGain, sideGain);
    left = (float) l;
    right = (float) r;
}

// The same for four samples of each channel, in pairs of doubles.
inline void applyMidSideMatrix (vector_support::Float4& left, vector_support::Float4& right, vector_support::Float4 weight,
                                vector_support::Float4 midGain, vector_support::Float4 sideGain) noexcept
{
    vector_support::Double2 l0 = widenLow (left), r0 = widenLow (right), l1 = widenHigh (left), r1 = widenHigh (right);
    midSideLanes (l0, r0, widenLow (weight), widenLow (midGain), widenLow (sideGain));
    midSideLanes (l1, r1, widenHigh (weight), widenHigh (midGain), widenHigh (sideGain));
    left = narrow (l0, l1);
    right = narrow (r0, r1);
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
