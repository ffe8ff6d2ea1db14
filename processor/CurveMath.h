#pragma once

#include <algorithm>
#include <cmath>

// The transcendental functions of the clipping curves. The library's tanhf and atanf branch on the
// argument's range and cost most of the kernel's time on real audio; these inline forms are
// branch-free, work in double precision and agree with them to float rounding (the tests hold them
// to 1e-6 of each other, alone and through every curve).
namespace curve_math
{
// tanh(x) = x P(x^2) / Q(x^2), a rational fit (degrees 5 and 4 in x^2, weighted towards equal
// ripple) to tanh on 0 <= x <= 9.1 with error below 1.4e-9; beyond 9.1 tanh rounds to +/-1 in float,
// and the clamp gives exactly that. NaN stays NaN, +/-0 keeps its sign.
inline float tanh (float x) noexcept
{
    const double limit = 9.1;
    double v = (double) x;
    v = v > limit ? limit : (v < -limit ? -limit : v);
    // Evaluated in pairs (Estrin) rather than in one chain, to keep the latency short.
    const double s = v * v, s2 = s * s, s4 = s2 * s2;
    const double p = (0.99999999315091349 + 0.1367152965050159 * s) + s2 * (0.0038579051434675286 + 2.780224783736917e-5 * s)
                     + s4 * (3.0111810395456674e-8 - 1.1870740047294265e-11 * s);
    const double q = (1.0 + 0.47004860028698419 * s) + s2 * (0.027207475692948869 + 0.00039204363770656231 * s)
                     + s4 * 1.2732994050091253e-6;
    return (float) (v * p / q);
}

// atan(z) = z g(z^2) on 0 <= z <= 1, g a Chebyshev fit of atan(sqrt s) / sqrt s on 0 <= s <= 1
// (degree 9, error below 1.5e-9); above 1, atan(a) = pi/2 - atan(1/a). The two sides are combined
// arithmetically: audio crosses |x| = 1 at random, and a branch there mispredicts.
inline float atan (float x) noexcept
{
    const double a = std::fabs ((double) x);
    const double z = std::min (a, 1.0 / a);
    const double s = z * z, s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;

    const double g01 = 0.99999999716054546 - 0.33333276291982551 * s;
    const double g23 = 0.19998075281148714 - 0.14260016082820905 * s;
    const double g45 = 0.10932341501303093 - 0.083497249683016017 * s;
    const double g67 = 0.05708955593030619 - 0.030351864785781171 * s;
    const double g89 = 0.010487649254949306 - 0.0017011700640685972 * s;
    const double g = (g01 + s2 * g23) + s4 * (g45 + s2 * g67) + s8 * g89;

    // +1 up to |x| = 1, -1 above: t or pi/2 - t, both exact.
    constexpr double halfPi = 1.57079632679489661923;
    const double side = std::copysign (1.0, 1.0 - a);
    const double t = z * g;
    return (float) std::copysign ((1.0 - side) * (0.5 * halfPi) + side * t, (double) x);
}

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
