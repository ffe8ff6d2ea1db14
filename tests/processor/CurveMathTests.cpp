#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "processor/CurveMath.h"

namespace
{
float fromBits (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

std::uint32_t toBits (float f)
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}

struct Deviation
{
    double worst = 0.0;
    float at = 0.0f;

    void check (float x, float fast, float library)
    {
        const double d = std::abs ((double) fast - (double) library);
        if (! (d <= worst)) // NaN counts as the worst
        {
            worst = d;
            at = x;
        }
    }
};

// Walks the bit patterns from `from` to `to` (non-negative floats) with the given stride, both signs.
template <class Check>
void sweep (float from, float to, std::uint32_t stride, Check&& check)
{
    const auto last = toBits (to);
    for (std::uint64_t bits = toBits (from); bits <= last; bits += stride)
    {
        const float x = fromBits ((std::uint32_t) bits);
        check (x);
        check (-x);
    }
}

constexpr double kTolerance = 1.0e-6;
} // namespace

// Every argument the curves can produce lies within +/-200 (drive constants up to about 17 times a
// shaped sample of at most about 11); that range is walked densely, including the denormals near
// zero, and the rest of the float range coarsely.
TEST (CurveMath, FastTanhAndAtanStayWithinAMillionthOfTheLibrary)
{
    Deviation tanhDeviation, atanDeviation;
    const auto checkBoth = [&] (float x)
    {
        tanhDeviation.check (x, curve_math::tanh (x), std::tanh (x));
        atanDeviation.check (x, curve_math::atan (x), std::atan (x));
    };

    sweep (0.0f, std::numeric_limits<float>::min(), 4099, checkBoth);  // zero and the denormals
    sweep (std::numeric_limits<float>::min(), 200.0f, 67, checkBoth);   // every argument the curves use
    sweep (200.0f, std::numeric_limits<float>::max(), 65537, checkBoth); // far beyond
    for (const float x : { std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::max(), 0.05f, 1.0f, 1.15f, 2.0f, 3.5f, 8.5f, 12.0f, 17.0f })
    {
        checkBoth (x);
        checkBoth (-x);
    }

    EXPECT_LE (tanhDeviation.worst, kTolerance) << "tanh at " << tanhDeviation.at;
    EXPECT_LE (atanDeviation.worst, kTolerance) << "atan at " << atanDeviation.at;
    std::printf ("[ fast math ] worst deviation: tanh %.3g at %.9g, atan %.3g at %.9g\n", tanhDeviation.worst,
                 (double) tanhDeviation.at, atanDeviation.worst, (double) atanDeviation.at);
}

// The values that never come out of a sweep comparison: signs of zero, infinities and NaN.
TEST (CurveMath, ZerosInfinitiesAndNanBehaveLikeTheLibrary)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (const float zero : { 0.0f, -0.0f })
    {
        EXPECT_EQ (curve_math::tanh (zero), 0.0f);
        EXPECT_EQ (std::signbit (curve_math::tanh (zero)), std::signbit (zero));
        EXPECT_EQ (curve_math::atan (zero), 0.0f);
        EXPECT_EQ (std::signbit (curve_math::atan (zero)), std::signbit (zero));
    }
    EXPECT_EQ (curve_math::tanh (inf), 1.0f);
    EXPECT_EQ (curve_math::tanh (-inf), -1.0f);
    EXPECT_EQ (curve_math::tanh (40.0f), 1.0f) << "saturates exactly, as the library does";
    EXPECT_EQ (curve_math::atan (inf), std::atan (inf));
    EXPECT_EQ (curve_math::atan (-inf), std::atan (-inf));
    EXPECT_TRUE (std::isnan (curve_math::tanh (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (curve_math::atan (std::numeric_limits<float>::quiet_NaN())));
}
