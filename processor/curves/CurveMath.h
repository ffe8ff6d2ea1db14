#pragma once

#include "processor/vector/VectorSupport.h"

#include <cmath>

// The transcendental functions of the clipping curves. The library's tanhf and atanf branch on the
// argument's range and cost most of the kernel's time on real audio; these inline forms are
// branch-free, work in double precision and agree with them to float rounding (the tests hold them
// to 1e-6 of each other, alone and through every curve).
namespace curve_math
{
#include "processor/curves/CurveMathLanes.h"

inline float tanh (float x) noexcept { return (float) tanhLanes ((double) x); }
inline float atan (float x) noexcept { return (float) atanLanes ((double) x); }

// The two ways the curves can be computed: the fast forms for the audio path, the library's for
// comparison.
struct Fast
{
    static float tanh (float x) noexcept { return curve_math::tanh (x); }
    static float atan (float x) noexcept { return curve_math::atan (x); }
};

struct Library
{
    static float tanh (float x) noexcept { return std::tanh (x); }
    static float atan (float x) noexcept { return std::atan (x); }
};
} // namespace curve_math
