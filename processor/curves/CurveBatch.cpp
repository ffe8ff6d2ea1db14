#include "processor/curves/CurveBatch.h"

// Compiled with floating-point contraction off (see the build files): a multiply and an add must
// stay two roundings in every width, as in the one-value forms.

#include "processor/vector/VectorSupport.h"

namespace curve_batch
{
#if TROVANELLO_AVX2
// The forms of CurveMathLanes.h compiled once more for AVX2, four doubles to a register.
TROVANELLO_BEGIN_AVX2
namespace avx2
{
#include "processor/curves/CurveMathLanes.h"

void tanh (const float* in, float* out, int n) noexcept { applyToFloats<vector_support::Double4, TanhOf> (in, out, n); }
void atan (const float* in, float* out, int n) noexcept { applyToFloats<vector_support::Double4, AtanOf> (in, out, n); }
} // namespace avx2
TROVANELLO_END_AVX2
#endif

namespace
{
Width resolve (Width width) noexcept
{
    if (width == Width::widest || width == Width::avx2)
    {
#if TROVANELLO_AVX2
        if (vector_support::hasAvx2())
            return Width::avx2;
#endif
        width = Width::sse2;
    }
#if TROVANELLO_SSE2
    return width;
#else
    return Width::single;
#endif
}

using Batch = void (*) (const float*, float*, int);

template <class Shape>
void applyAtWidth (const float* in, float* out, int n, Width width, [[maybe_unused]] Batch avx2Form) noexcept
{
    switch (resolve (width))
    {
        case Width::avx2: avx2Form (in, out, n); return;
        case Width::sse2: curve_math::applyToFloats<vector_support::Double2, Shape> (in, out, n); return;
        default: curve_math::applyToFloats<double, Shape> (in, out, n); return;
    }
}

#if TROVANELLO_AVX2
constexpr Batch avx2Tanh = avx2::tanh, avx2Atan = avx2::atan;
#else
constexpr Batch avx2Tanh = nullptr, avx2Atan = nullptr; // never resolved to
#endif
} // namespace

bool isAvailable (Width width) noexcept
{
    return width == Width::widest || resolve (width) == width;
}

void fastTanh (const float* in, float* out, int n, Width width) noexcept
{
    applyAtWidth<curve_math::TanhOf> (in, out, n, width, avx2Tanh);
}

void fastAtan (const float* in, float* out, int n, Width width) noexcept
{
    applyAtWidth<curve_math::AtanOf> (in, out, n, width, avx2Atan);
}
} // namespace curve_batch
