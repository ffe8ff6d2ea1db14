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
// zero, and the rest of the float range coarsely. The fast forms must stay within 1e-6 of the
// library's and be no farther from the exact value (worked out in double precision) than the
// library's own results are.
TEST (CurveMath, FastTanhAndAtanStayWithinAMillionthOfTheLibrary)
{
    Deviation tanhFromLibrary, atanFromLibrary, tanhFastError, atanFastError, tanhLibraryError, atanLibraryError;
    const auto checkBoth = [&] (float x)
    {
        const float exactTanh = (float) std::tanh ((double) x), exactAtan = (float) std::atan ((double) x);
        const float fastTanh = curve_math::tanh (x), fastAtan = curve_math::atan (x);
        tanhFromLibrary.check (x, fastTanh, std::tanh (x));
        atanFromLibrary.check (x, fastAtan, std::atan (x));
        tanhFastError.check (x, fastTanh, exactTanh);
        atanFastError.check (x, fastAtan, exactAtan);
        tanhLibraryError.check (x, std::tanh (x), exactTanh);
        atanLibraryError.check (x, std::atan (x), exactAtan);
    };

    sweep (0.0f, std::numeric_limits<float>::min(), 4099, checkBoth);  // zero and the denormals
    sweep (std::numeric_limits<float>::min(), 200.0f, 67, checkBoth);   // every argument the curves use
    sweep (200.0f, std::numeric_limits<float>::max(), 65537, checkBoth); // far beyond
    for (const float x : { std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::max(), 0.05f, 1.0f, 1.15f, 2.0f, 3.5f, 8.5f, 9.1f, 12.0f, 17.0f })
    {
        checkBoth (x);
        checkBoth (-x);
    }

    EXPECT_LE (tanhFromLibrary.worst, kTolerance) << "tanh at " << tanhFromLibrary.at;
    EXPECT_LE (atanFromLibrary.worst, kTolerance) << "atan at " << atanFromLibrary.at;
    EXPECT_LE (tanhFastError.worst, tanhLibraryError.worst) << "tanh at " << tanhFastError.at;
    EXPECT_LE (atanFastError.worst, atanLibraryError.worst) << "atan at " << atanFastError.at;
    std::printf ("[ fast math ] from the library: tanh %.3g at %.9g, atan %.3g at %.9g; from the exact value: "
                 "fast tanh %.3g, library tanh %.3g, fast atan %.3g, library atan %.3g\n",
                 tanhFromLibrary.worst, (double) tanhFromLibrary.at, atanFromLibrary.worst, (double) atanFromLibrary.at,
                 tanhFastError.worst, tanhLibraryError.worst, atanFastError.worst, atanLibraryError.worst);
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
