#pragma once

#include "processor/stereo/Biquad.h"

#include "processor/vector/VectorSupport.h"

// Two second-order sections, one per channel, run side by side in one register: Biquad's step over
// two lanes, so the results are those of Biquad::process to the bit. The sections' coefficients and
// states are loaded for a run of samples and the states written back afterwards, so the Biquad
// objects stay the one place that holds them.
struct BiquadPair
{
    using Double2 = vector_support::Double2;
    Double2 b0, b1, b2, a1, a2, s1, s2;

    BiquadPair (const Biquad& left, const Biquad& right) noexcept
        : s1 (Double2::of (left.s1, right.s1)), s2 (Double2::of (left.s2, right.s2))
    {
        loadCoefficients (left, right);
    }

    // Takes new coefficients (a redesign in the middle of a run), keeping the states.
    void loadCoefficients (const Biquad& left, const Biquad& right) noexcept
    {
        b0 = Double2::of (left.b0, right.b0);
        b1 = Double2::of (left.b1, right.b1);
        b2 = Double2::of (left.b2, right.b2);
        a1 = Double2::of (left.a1, right.a1);
        a2 = Double2::of (left.a2, right.a2);
    }

    void storeStates (Biquad& left, Biquad& right) const noexcept
    {
        left.s1 = s1.first();
        right.s1 = s1.second();
        left.s2 = s2.first();
        right.s2 = s2.second();
    }

    TROVANELLO_ALWAYS_INLINE Double2 process (Double2 x) noexcept { return biquadStep (x, b0, b1, b2, a1, a2, s1, s2); }
};
