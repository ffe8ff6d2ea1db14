#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// The transcendental functions of the clipping curves. The library's tanhf and atanf branch on the
// argument's range and cost most of the kernel's time on real audio; these inline forms are
// branch-free, work in double precision and agree with them to float rounding (the kernel tests
// hold both to 1e-6 of each other, alone and through every curve).
namespace curve_math
{
// e^y for y <= 0 (larger y is not needed here): y = n ln2 + r with |r| <= ln2 / 2, e^r from its
// Taylor series to r^8 (relative error below 3e-10), 2^n put straight into the exponent bits. The
// polynomial is evaluated in pairs (Estrin) so that its latency stays short.
inline double expNonPositive (double y) noexcept
{
    y = y < -80.0 ? -80.0 : y; // keeps 2^n normal; e^-80 is far below anything a float resolves beside 1
    constexpr double log2e = 1.4426950408889634074;
    constexpr double ln2High = 6.93145751953125e-1, ln2Low = 1.42860682030941723212e-6;
    constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    const double shifted = y * log2e + roundingShift;
    const double n = shifted - roundingShift;
    const double r = (y - n * ln2High) - n * ln2Low;

    const double r2 = r * r, r4 = r2 * r2;
    const double p01 = 1.0 + r, p23 = 0.5 + r * (1.0 / 6.0);
    const double p45 = 1.0 / 24.0 + r * (1.0 / 120.0), p67 = 1.0 / 720.0 + r * (1.0 / 5040.0);
    const double p = (p01 + r2 * p23) + r4 * ((p45 + r2 * p67) + r4 * (1.0 / 40320.0));

    // The low bits of `shifted` hold n in two's complement; only its low 12 bits reach the exponent.
    std::uint64_t bits;
    std::memcpy (&bits, &shifted, sizeof bits);
    bits = (bits + 1023u) << 52;
    double scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

// NaN stays NaN, +/-0 keeps its sign, large magnitudes give exactly +/-1.
inline float tanh (float x) noexcept
{
    const double e = expNonPositive (-2.0 * std::fabs ((double) x));
    return (float) std::copysign ((1.0 - e) / (1.0 + e), (double) x);
}

// atan(z) = z g(z^2) on 0 <= z <= 1, g a Chebyshev fit of atan(sqrt s) / sqrt s on 0 <= s <= 1
// (degree 9, error below 1.5e-9); above 1, atan(a) = pi/2 - atan(1/a).
inline float atan (float x) noexcept
{
    const double a = std::fabs ((double) x);
    const bool large = a > 1.0;
    const double z = large ? 1.0 / a : a;
    const double s = z * z, s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;

    const double g01 = 0.99999999716054546 - 0.33333276291982551 * s;
    const double g23 = 0.19998075281148714 - 0.14260016082820905 * s;
    const double g45 = 0.10932341501303093 - 0.083497249683016017 * s;
    const double g67 = 0.05708955593030619 - 0.030351864785781171 * s;
    const double g89 = 0.010487649254949306 - 0.0017011700640685972 * s;
    const double g = (g01 + s2 * g23) + s4 * (g45 + s2 * g67) + s8 * g89;

    constexpr double halfPi = 1.57079632679489661923;
    const double t = z * g;
    return (float) std::copysign (large ? halfPi - t : t, (double) x);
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
