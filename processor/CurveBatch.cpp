/*
 * Applies curve_math's tanh and atan to float arrays using one of three paths: a scalar loop, an
 * SSE2 path that shapes four floats per step, or an AVX2 path that shapes eight. Each public entry
 * first resolves the requested Width against what was compiled in and, for AVX2, what the CPU
 * reports. It then dispatches a Shape (TanhShape or AtanShape) through one templated loop. The
 * vector kernels widen floats to doubles and repeat the one-value forms' operations in the same
 * order. Every loop finishes its leftover elements with the one-value form, so any n works.
 */
#include "processor/CurveBatch.h"

// Compiled with floating-point contraction off (see the build files): a multiply and an add must
// stay two roundings in every width, as in the one-value forms.

#include "processor/VectorSupport.h"

namespace curve_batch
{
namespace
{
// The scalar path, used for Width::single and whenever no vector width resolves; an n of zero or
// below writes nothing.
template <class Shape>
void applySingle (const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = Shape::single (in[i]);
}

#if TROVANELLO_SSE2
// The coefficients of curve_math, shared by both widths.
namespace tanhFit
{
// These literals must equal those written in curve_math::tanh, or the vector and one-value results
// stop agreeing bit for bit.
constexpr double limit = 9.1;
constexpr double p0 = 0.99999999315091349, p1 = 0.1367152965050159, p2 = 0.0038579051434675286, p3 = 2.780224783736917e-5,
                 p4 = 3.0111810395456674e-8, p5 = 1.1870740047294265e-11;
constexpr double q1 = 0.47004860028698419, q2 = 0.027207475692948869, q3 = 0.00039204363770656231, q4 = 1.2732994050091253e-6;
} // namespace tanhFit

namespace atanFit
{
// Same rule as for tanhFit: each literal must match curve_math::atan exactly.
constexpr double g0 = 0.99999999716054546, g1 = 0.33333276291982551, g2 = 0.19998075281148714, g3 = 0.14260016082820905,
                 g4 = 0.10932341501303093, g5 = 0.083497249683016017, g6 = 0.05708955593030619, g7 = 0.030351864785781171,
                 g8 = 0.010487649254949306, g9 = 0.0017011700640685972;
// The same 0.5 * halfPi product as in curve_math::atan. With side = -1 the blend gives (1 - -1) *
// quarterPi - t = pi/2 - t; with side = +1 it gives 0 + t.
constexpr double quarterPi = 0.5 * 1.57079632679489661923;
} // namespace atanFit

// Two doubles of curve_math::tanh. The clamp is min then max with the argument second, so that a
// NaN passes through as it does through the comparisons of the one-value form, and -0 keeps its sign.
inline __m128d tanhSse2 (__m128d v) noexcept
{
    using namespace tanhFit;
    const auto c = [] (double value) { return _mm_set1_pd (value); };
    v = _mm_max_pd (c (-limit), _mm_min_pd (c (limit), v));
    // Estrin pairs grouped exactly as the scalar p and q expressions are; regrouping the adds
    // would change the rounding and break bit agreement.
    const __m128d s = _mm_mul_pd (v, v), s2 = _mm_mul_pd (s, s), s4 = _mm_mul_pd (s2, s2);
    const __m128d p = _mm_add_pd (_mm_add_pd (_mm_add_pd (c (p0), _mm_mul_pd (c (p1), s)), _mm_mul_pd (s2, _mm_add_pd (c (p2), _mm_mul_pd (c (p3), s)))),
                                  _mm_mul_pd (s4, _mm_sub_pd (c (p4), _mm_mul_pd (c (p5), s))));
    const __m128d q = _mm_add_pd (_mm_add_pd (_mm_add_pd (c (1.0), _mm_mul_pd (c (q1), s)), _mm_mul_pd (s2, _mm_add_pd (c (q2), _mm_mul_pd (c (q3), s)))),
                                  _mm_mul_pd (s4, c (q4)));
    // Multiply by p first, then divide by q, the scalar order; computing p / q first would round
    // differently.
    return _mm_div_pd (_mm_mul_pd (v, p), q);
}

// Two doubles of curve_math::atan: min (1 / a, a) is std::min (a, 1 / a), which takes 1 / a only
// when it is smaller; the side and the final sign are copied bitwise, as std::copysign does.
inline __m128d atanSse2 (__m128d x) noexcept
{
    using namespace atanFit;
    const auto c = [] (double value) { return _mm_set1_pd (value); };
    const __m128d signBit = c (-0.0);
    // Clearing the sign bit gives |x| in every lane, for -0 and NaN as well.
    const __m128d a = _mm_andnot_pd (signBit, x);
    // For a = 0 the reciprocal is +inf and a is kept. For a = +inf it is 0, so z = 0, t = 0 and
    // the blend yields pi/2.
    const __m128d z = _mm_min_pd (_mm_div_pd (c (1.0), a), a);
    const __m128d s = _mm_mul_pd (z, z), s2 = _mm_mul_pd (s, s), s4 = _mm_mul_pd (s2, s2), s8 = _mm_mul_pd (s4, s4);
    const __m128d g01 = _mm_sub_pd (c (g0), _mm_mul_pd (c (g1), s));
    const __m128d g23 = _mm_sub_pd (c (g2), _mm_mul_pd (c (g3), s));
    const __m128d g45 = _mm_sub_pd (c (g4), _mm_mul_pd (c (g5), s));
    const __m128d g67 = _mm_sub_pd (c (g6), _mm_mul_pd (c (g7), s));
    const __m128d g89 = _mm_sub_pd (c (g8), _mm_mul_pd (c (g9), s));
    const __m128d g = _mm_add_pd (_mm_add_pd (_mm_add_pd (g01, _mm_mul_pd (s2, g23)), _mm_mul_pd (s4, _mm_add_pd (g45, _mm_mul_pd (s2, g67)))),
                                  _mm_mul_pd (s8, g89));
    // The sign bit of 1 - a ORed into 1.0 gives ±1. For a = 0.5 this is +1, for a = 2 it is -1,
    // and a = 1 gives 1 - a = +0, so +1, as copysign (1, +0) does.
    const __m128d side = _mm_or_pd (_mm_and_pd (signBit, _mm_sub_pd (c (1.0), a)), c (1.0));
    const __m128d t = _mm_mul_pd (z, g);
    const __m128d r = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (c (1.0), side), c (quarterPi)), _mm_mul_pd (side, t));
    // r's own sign bit is cleared first, so only x's sign survives in the result.
    return _mm_or_pd (_mm_andnot_pd (signBit, r), _mm_and_pd (signBit, x));
}

// Four floats at a time: widened to two pairs of doubles, shaped, narrowed again.
template <class Shape>
void applySse2 (const float* in, float* out, int n) noexcept
{
    // The Shape's SSE2 function, fixed at compile time and called for both halves of each group.
    constexpr auto shape = Shape::sse2;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        // Each group of four is loaded before any of it is stored, so in and out may be the same
        // array.
        const __m128 x = _mm_loadu_ps (in + i);
        // _mm_cvtps_pd widens the low two floats; movehl brings lanes 2 and 3 down so the same
        // conversion handles the high pair.
        const __m128d low = shape (_mm_cvtps_pd (x));
        const __m128d high = shape (_mm_cvtps_pd (_mm_movehl_ps (x, x)));
        // Each pair is narrowed back to float and the two are rejoined low then high, restoring
        // the input order.
        _mm_storeu_ps (out + i, _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high)));
    }
    // 0 to 3 leftover floats remain; n = 10 leaves 2 after two groups.
    for (; i < n; ++i)
        out[i] = Shape::single (in[i]);
}
#endif

#if TROVANELLO_AVX2
// A named function carrying the AVX2 target attribute, used as the broadcast helper by the AVX2
// kernels in place of the SSE2 forms' lambda.
TROVANELLO_TARGET_AVX2 inline __m256d broadcast4 (double value) noexcept
{
    return _mm256_set1_pd (value);
}

// The same operations four doubles wide.
TROVANELLO_TARGET_AVX2 inline __m256d tanhAvx2 (__m256d v) noexcept
{
    using namespace tanhFit;
    const auto c = broadcast4;
    v = _mm256_max_pd (c (-limit), _mm256_min_pd (c (limit), v));
    const __m256d s = _mm256_mul_pd (v, v), s2 = _mm256_mul_pd (s, s), s4 = _mm256_mul_pd (s2, s2);
    const __m256d p = _mm256_add_pd (_mm256_add_pd (_mm256_add_pd (c (p0), _mm256_mul_pd (c (p1), s)),
                                                    _mm256_mul_pd (s2, _mm256_add_pd (c (p2), _mm256_mul_pd (c (p3), s)))),
                                     _mm256_mul_pd (s4, _mm256_sub_pd (c (p4), _mm256_mul_pd (c (p5), s))));
    const __m256d q = _mm256_add_pd (_mm256_add_pd (_mm256_add_pd (c (1.0), _mm256_mul_pd (c (q1), s)),
                                                    _mm256_mul_pd (s2, _mm256_add_pd (c (q2), _mm256_mul_pd (c (q3), s)))),
                                     _mm256_mul_pd (s4, c (q4)));
    return _mm256_div_pd (_mm256_mul_pd (v, p), q);
}

TROVANELLO_TARGET_AVX2 inline __m256d atanAvx2 (__m256d x) noexcept
{
    using namespace atanFit;
    const auto c = broadcast4;
    const __m256d signBit = c (-0.0);
    const __m256d a = _mm256_andnot_pd (signBit, x);
    const __m256d z = _mm256_min_pd (_mm256_div_pd (c (1.0), a), a);
    const __m256d s = _mm256_mul_pd (z, z), s2 = _mm256_mul_pd (s, s), s4 = _mm256_mul_pd (s2, s2), s8 = _mm256_mul_pd (s4, s4);
    const __m256d g01 = _mm256_sub_pd (c (g0), _mm256_mul_pd (c (g1), s));
    const __m256d g23 = _mm256_sub_pd (c (g2), _mm256_mul_pd (c (g3), s));
    const __m256d g45 = _mm256_sub_pd (c (g4), _mm256_mul_pd (c (g5), s));
    const __m256d g67 = _mm256_sub_pd (c (g6), _mm256_mul_pd (c (g7), s));
    const __m256d g89 = _mm256_sub_pd (c (g8), _mm256_mul_pd (c (g9), s));
    const __m256d g = _mm256_add_pd (_mm256_add_pd (_mm256_add_pd (g01, _mm256_mul_pd (s2, g23)),
                                                    _mm256_mul_pd (s4, _mm256_add_pd (g45, _mm256_mul_pd (s2, g67)))),
                                     _mm256_mul_pd (s8, g89));
    const __m256d side = _mm256_or_pd (_mm256_and_pd (signBit, _mm256_sub_pd (c (1.0), a)), c (1.0));
    const __m256d t = _mm256_mul_pd (z, g);
    const __m256d r = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (c (1.0), side), c (quarterPi)), _mm256_mul_pd (side, t));
    return _mm256_or_pd (_mm256_andnot_pd (signBit, r), _mm256_and_pd (signBit, x));
}

// Eight floats at a time, as two registers of four doubles.
template <class Shape>
TROVANELLO_TARGET_AVX2 void applyAvx2 (const float* in, float* out, int n) noexcept
{
    int i = 0;
    // Both halves of the eight are loaded before either store, so in-place calls work. For
    // example, n = 13 runs one group and leaves 5 to the scalar tail.
    for (; i + 8 <= n; i += 8)
    {
        const __m256d low = Shape::avx2 (_mm256_cvtps_pd (_mm_loadu_ps (in + i)));
        const __m256d high = Shape::avx2 (_mm256_cvtps_pd (_mm_loadu_ps (in + i + 4)));
        // _mm256_cvtpd_ps narrows four doubles into the four floats of one SSE register.
        _mm_storeu_ps (out + i, _mm256_cvtpd_ps (low));
        _mm_storeu_ps (out + i + 4, _mm256_cvtpd_ps (high));
    }
    for (; i < n; ++i)
        out[i] = Shape::single (in[i]);
}

#endif

// What each function does at each width.
struct TanhShape
{
#if TROVANELLO_SSE2
    // Each member exists only under the same #if as the loop that calls it, so a build without a
    // width never names that width's intrinsics.
    static __m128d sse2 (__m128d v) noexcept { return tanhSse2 (v); }
#endif
#if TROVANELLO_AVX2
    TROVANELLO_TARGET_AVX2 static __m256d avx2 (__m256d v) noexcept { return tanhAvx2 (v); }
#endif
    // The one-value form, used for whole arrays at Width::single and for every vector tail.
    static float single (float x) noexcept { return curve_math::tanh (x); }
};

struct AtanShape
{
#if TROVANELLO_SSE2
    static __m128d sse2 (__m128d v) noexcept { return atanSse2 (v); }
#endif
#if TROVANELLO_AVX2
    TROVANELLO_TARGET_AVX2 static __m256d avx2 (__m256d v) noexcept { return atanAvx2 (v); }
#endif
    static float single (float x) noexcept { return curve_math::atan (x); }
};

// Maps a request to the width that will run. widest and avx2 become avx2 when it is compiled in
// and the CPU has it, and fall to sse2 otherwise. Without SSE2 compiled in, every request ends at
// single. Example: avx2 requested on a CPU without AVX2 resolves to sse2.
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

template <class Shape>
void applyAtWidth (const float* in, float* out, int n, Width width) noexcept
{
    // Any width without a compiled case, Width::single included, lands on the scalar default.
    switch (resolve (width))
    {
#if TROVANELLO_AVX2
        case Width::avx2: applyAvx2<Shape> (in, out, n); return;
#endif
#if TROVANELLO_SSE2
        case Width::sse2: applySse2<Shape> (in, out, n); return;
#endif
        default: applySingle<Shape> (in, out, n); return;
    }
}
} // namespace

bool isAvailable (Width width) noexcept
{
    // widest is reported available whatever resolve picks. A named width counts only if resolve
    // leaves it unchanged, so avx2 on a CPU without it reports false.
    return width == Width::widest || resolve (width) == width;
}

void fastTanh (const float* in, float* out, int n, Width width) noexcept
{
    applyAtWidth<TanhShape> (in, out, n, width);
}

void fastAtan (const float* in, float* out, int n, Width width) noexcept
{
    applyAtWidth<AtanShape> (in, out, n, width);
}
} // namespace curve_batch
