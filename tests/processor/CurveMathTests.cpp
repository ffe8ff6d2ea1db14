#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "processor/curves/CurveBatch.h"
#include "processor/curves/CurveMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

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

// The distance between the two floats around v (the larger one where v sits on a power of two).
double floatStepAt (double v)
{
    const float f = (float) v;
    const float inf = std::numeric_limits<float>::infinity();
    return std::max ((double) std::nextafter (f, inf) - (double) f, (double) f - (double) std::nextafter (f, -inf));
}

constexpr double kTolerance = 1.0e-6;
} // namespace

// Every argument the curves can produce lies well within +/-200 (the largest, about 140, comes from
// "Crush" at full drive: 17 times a biased, rectified sample of about 8); that range is walked
// densely, including the denormals near zero, and the rest of the float range coarsely. The fast forms must stay within 1e-6 of the
// library's and within one float step of the exact value (worked out in double precision); the
// library's tanh is up to about two steps off.
TEST (CurveMath, FastTanhAndAtanStayWithinAMillionthOfTheLibrary)
{
    Deviation tanhFromLibrary, atanFromLibrary;
    int tanhOffByMoreThanAStep = 0, atanOffByMoreThanAStep = 0;
    double tanhLibraryError = 0.0, atanLibraryError = 0.0;
    const auto checkBoth = [&] (float x)
    {
        const double exactTanh = std::tanh ((double) x), exactAtan = std::atan ((double) x);
        const float fastTanh = curve_math::tanh (x), fastAtan = curve_math::atan (x);
        tanhFromLibrary.check (x, fastTanh, std::tanh (x));
        atanFromLibrary.check (x, fastAtan, std::atan (x));
        tanhOffByMoreThanAStep += std::abs (fastTanh - exactTanh) > floatStepAt (exactTanh) ? 1 : 0;
        atanOffByMoreThanAStep += std::abs (fastAtan - exactAtan) > floatStepAt (exactAtan) ? 1 : 0;
        tanhLibraryError = std::max (tanhLibraryError, std::abs (std::tanh (x) - exactTanh) / floatStepAt (exactTanh));
        atanLibraryError = std::max (atanLibraryError, std::abs (std::atan (x) - exactAtan) / floatStepAt (exactAtan));
    };

    sweep (0.0f, std::numeric_limits<float>::min(), 4099, checkBoth);  // zero and the denormals
    sweep (std::numeric_limits<float>::min(), 200.0f, 97, checkBoth);   // every argument the curves use
    sweep (200.0f, std::numeric_limits<float>::max(), 65537, checkBoth); // far beyond
    for (const float x : { std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::max(), 0.05f, 1.0f, 1.15f, 2.0f, 3.5f, 8.5f, 9.1f, 12.0f, 17.0f })
    {
        checkBoth (x);
        checkBoth (-x);
    }

    EXPECT_LE (tanhFromLibrary.worst, kTolerance) << "tanh at " << tanhFromLibrary.at;
    EXPECT_LE (atanFromLibrary.worst, kTolerance) << "atan at " << atanFromLibrary.at;
    EXPECT_EQ (tanhOffByMoreThanAStep, 0);
    EXPECT_EQ (atanOffByMoreThanAStep, 0);
    std::printf ("[ fast math ] from the library: tanh %.3g at %.9g, atan %.3g at %.9g; the library is up to %.2f "
                 "(tanh) and %.2f (atan) float steps from the exact value\n",
                 tanhFromLibrary.worst, (double) tanhFromLibrary.at, atanFromLibrary.worst, (double) atanFromLibrary.at,
                 tanhLibraryError, atanLibraryError);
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

// The kernel computes the curves' tanh and atan over whole spans; each must be the one-value form to
// the bit, for the hostile values as for the ordinary ones, and whether or not denormals are flushed.
TEST (CurveMath, BatchedFormsGiveTheSameBitsAsTheOneValueForms)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values { 0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                                -std::numeric_limits<float>::quiet_NaN(), fromBits (0x7fa00001u) /* signalling NaN */,
                                fromBits (0xffc12345u), std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                                fromBits (0x007fffffu), -std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                                -std::numeric_limits<float>::max(), 1.0e30f, -1.0e30f };
    for (const float centre : { 1.0f, 9.1f })
        for (float x = centre, below = centre; x < centre + 1.0e-5f; x = std::nextafter (x, inf), below = std::nextafter (below, -inf))
            for (const float v : { x, -x, below, -below })
                values.push_back (v);
    sweep (0.0f, std::numeric_limits<float>::min(), 40961, [&] (float x) { values.push_back (x); });
    sweep (std::numeric_limits<float>::min(), 200.0f, 9973, [&] (float x) { values.push_back (x); });
    sweep (200.0f, std::numeric_limits<float>::max(), 655373, [&] (float x) { values.push_back (x); });

    struct Function { const char* name; void (*batch) (const float*, float*, int, curve_batch::Width); float (*single) (float); };
    const Function functions[] { { "tanh", curve_batch::fastTanh, curve_math::tanh }, { "atan", curve_batch::fastAtan, curve_math::atan } };
    struct Width { const char* name; curve_batch::Width width; };
    std::vector<Width> widths;
    for (const Width width : { Width { "single", curve_batch::Width::single }, Width { "SSE2", curve_batch::Width::sse2 },
                               Width { "AVX2", curve_batch::Width::avx2 } })
        if (curve_batch::isAvailable (width.width))
            widths.push_back (width);
    std::printf ("[ batched ] widths on this processor:");
    for (const auto& width : widths)
        std::printf (" %s", width.name);
    std::printf ("\n");

    for (const bool flushDenormals : { false, true })
    {
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (flushDenormals)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();
        for (const auto& width : widths)
            for (const auto& function : functions)
                // Every start and length modulo the register width, so that the single-value tail is covered too.
                for (int start = 0; start < 8; ++start)
                    for (const int length : { 1, 2, 3, 5, 7, 9, 15, (int) values.size() - start })
                    {
                        std::vector<float> batched (values.begin() + start, values.begin() + start + length);
                        function.batch (batched.data(), batched.data(), length, width.width);
                        for (int i = 0; i < length; ++i)
                        {
                            const float x = values[(size_t) (start + i)];
                            ASSERT_EQ (toBits (batched[(size_t) i]), toBits (function.single (x)))
                                << function.name << " " << width.name << " (" << x << ", bits " << std::hex << toBits (x) << std::dec << ")"
                                << (flushDenormals ? " with denormals flushed" : "");
                        }
                    }
    }
}
