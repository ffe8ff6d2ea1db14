#pragma once

#include "processor/Biquad.h"

#include "processor/VectorSupport.h"

// Two second-order sections, one per channel, run side by side in one register. Each lane does the
// scalar section's operations in the same order (there is no fused multiply-add on the baseline
// target), so the results are those of Biquad::process to the bit. The sections' coefficients and
// states are loaded for a run of samples and the states written back afterwards, so the Biquad
// objects stay the one place that holds them.
#if TROVANELLO_SSE2
struct DoublePair
{
    __m128d v;

    TROVANELLO_ALWAYS_INLINE static DoublePair of (double left, double right) noexcept { return { _mm_set_pd (right, left) }; }
    TROVANELLO_ALWAYS_INLINE static DoublePair fromFloats (float left, float right) noexcept { return { _mm_cvtps_pd (_mm_set_ps (0.0f, 0.0f, right, left)) }; }
    TROVANELLO_ALWAYS_INLINE double left() const noexcept { return _mm_cvtsd_f64 (v); }
    TROVANELLO_ALWAYS_INLINE double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    // Both lanes rounded to float, as a (float) cast of each would.
    TROVANELLO_ALWAYS_INLINE void toFloats (float& l, float& r) const noexcept
    {
        const __m128 f = _mm_cvtpd_ps (v);
        l = _mm_cvtss_f32 (f);
        r = _mm_cvtss_f32 (_mm_shuffle_ps (f, f, 1));
    }

    TROVANELLO_ALWAYS_INLINE friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    TROVANELLO_ALWAYS_INLINE friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    TROVANELLO_ALWAYS_INLINE friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
};
#else
struct DoublePair
{
    double l, r;

    TROVANELLO_ALWAYS_INLINE static DoublePair of (double left, double right) noexcept { return { left, right }; }
    TROVANELLO_ALWAYS_INLINE static DoublePair fromFloats (float left, float right) noexcept { return { (double) left, (double) right }; }
    TROVANELLO_ALWAYS_INLINE double left() const noexcept { return l; }
    TROVANELLO_ALWAYS_INLINE double right() const noexcept { return r; }
    TROVANELLO_ALWAYS_INLINE void toFloats (float& a, float& b) const noexcept { a = (float) l; b = (float) r; }

    TROVANELLO_ALWAYS_INLINE friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return { a.l + b.l, a.r + b.r }; }
    TROVANELLO_ALWAYS_INLINE friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return { a.l - b.l, a.r - b.r }; }
    TROVANELLO_ALWAYS_INLINE friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return { a.l * b.l, a.r * b.r }; }
};
#endif

struct BiquadPair
{
    DoublePair b0, b1, b2, a1, a2, s1, s2;

    BiquadPair (const Biquad& left, const Biquad& right) noexcept
        : b0 (DoublePair::of (left.b0, right.b0)), b1 (DoublePair::of (left.b1, right.b1)),
          b2 (DoublePair::of (left.b2, right.b2)), a1 (DoublePair::of (left.a1, right.a1)),
          a2 (DoublePair::of (left.a2, right.a2)), s1 (DoublePair::of (left.s1, right.s1)),
          s2 (DoublePair::of (left.s2, right.s2))
    {
    }

    // Takes new coefficients (a redesign in the middle of a run), keeping the states.
    void loadCoefficients (const Biquad& left, const Biquad& right) noexcept
    {
        b0 = DoublePair::of (left.b0, right.b0);
        b1 = DoublePair::of (left.b1, right.b1);
        b2 = DoublePair::of (left.b2, right.b2);
        a1 = DoublePair::of (left.a1, right.a1);
        a2 = DoublePair::of (left.a2, right.a2);
    }

    void storeStates (Biquad& left, Biquad& right) const noexcept
    {
        left.s1 = s1.left();
        right.s1 = s1.right();
        left.s2 = s2.left();
        right.s2 = s2.right();
    }

    TROVANELLO_ALWAYS_INLINE DoublePair process (DoublePair x) noexcept
    {
        const DoublePair y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};
