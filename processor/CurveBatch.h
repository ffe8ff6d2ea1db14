#pragma once

#include "processor/CurveMath.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define TROVANELLO_CURVE_BATCH_SSE2 1
#else
 #define TROVANELLO_CURVE_BATCH_SSE2 0
#endif

// The curves' tanh and atan over whole arrays. Each lane does exactly the operations of the
// one-value forms in curve_math, in the same order and without fused multiply-adds, so the results
// are the same bits; only more of them are in flight at once. Input and output may be the same array.
namespace curve_batch
{
#if TROVANELLO_CURVE_BATCH_SSE2
namespace sse2
{
// Two doubles of curve_math::tanh. The clamp is min then max with the argument second, so that a
// NaN passes through as it does through the comparisons of the one-value form, and -0 keeps its sign.
inline __m128d tanh (__m128d v) noexcept
{
    v = _mm_max_pd (_mm_set1_pd (-9.1), _mm_min_pd (_mm_set1_pd (9.1), v));
    const auto c = [] (double value) { return _mm_set1_pd (value); };
    const __m128d s = _mm_mul_pd (v, v), s2 = _mm_mul_pd (s, s), s4 = _mm_mul_pd (s2, s2);
    const __m128d p = _mm_add_pd (_mm_add_pd (_mm_add_pd (c (0.99999999315091349), _mm_mul_pd (c (0.1367152965050159), s)),
                                              _mm_mul_pd (s2, _mm_add_pd (c (0.0038579051434675286),
                                                                          _mm_mul_pd (c (2.780224783736917e-5), s)))),
                                  _mm_mul_pd (s4, _mm_sub_pd (c (3.0111810395456674e-8), _mm_mul_pd (c (1.1870740047294265e-11), s))));
    const __m128d q = _mm_add_pd (_mm_add_pd (_mm_add_pd (c (1.0), _mm_mul_pd (c (0.47004860028698419), s)),
                                              _mm_mul_pd (s2, _mm_add_pd (c (0.027207475692948869),
                                                                          _mm_mul_pd (c (0.00039204363770656231), s)))),
                                  _mm_mul_pd (s4, c (1.2732994050091253e-6)));
    return _mm_div_pd (_mm_mul_pd (v, p), q);
}

// Two doubles of curve_math::atan.
inline __m128d atan (__m128d x) noexcept
{
    const auto c = [] (double value) { return _mm_set1_pd (value); };
    const __m128d signBit = _mm_set1_pd (-0.0);
    const __m128d a = _mm_andnot_pd (signBit, x);
    // std::min (a, 1 / a) takes 1 / a only when it is smaller: minpd returns its second operand otherwise.
    const __m128d z = _mm_min_pd (_mm_div_pd (c (1.0), a), a);
    const __m128d s = _mm_mul_pd (z, z), s2 = _mm_mul_pd (s, s), s4 = _mm_mul_pd (s2, s2), s8 = _mm_mul_pd (s4, s4);

    const __m128d g01 = _mm_sub_pd (c (0.99999999716054546), _mm_mul_pd (c (0.33333276291982551), s));
    const __m128d g23 = _mm_sub_pd (c (0.19998075281148714), _mm_mul_pd (c (0.14260016082820905), s));
    const __m128d g45 = _mm_sub_pd (c (0.10932341501303093), _mm_mul_pd (c (0.083497249683016017), s));
    const __m128d g67 = _mm_sub_pd (c (0.05708955593030619), _mm_mul_pd (c (0.030351864785781171), s));
    const __m128d g89 = _mm_sub_pd (c (0.010487649254949306), _mm_mul_pd (c (0.0017011700640685972), s));
    const __m128d g = _mm_add_pd (_mm_add_pd (_mm_add_pd (g01, _mm_mul_pd (s2, g23)), _mm_mul_pd (s4, _mm_add_pd (g45, _mm_mul_pd (s2, g67)))),
                                  _mm_mul_pd (s8, g89));

    constexpr double halfPi = 1.57079632679489661923;
    const __m128d side = _mm_or_pd (_mm_and_pd (signBit, _mm_sub_pd (c (1.0), a)), c (1.0));
    const __m128d t = _mm_mul_pd (z, g);
    const __m128d r = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (c (1.0), side), c (0.5 * halfPi)), _mm_mul_pd (side, t));
    return _mm_or_pd (_mm_andnot_pd (signBit, r), _mm_and_pd (signBit, x));
}

// Four floats at a time: widened to two pairs of doubles, shaped, narrowed again.
template <__m128d (*shape) (__m128d) noexcept, float (*single) (float) noexcept>
inline void apply (const float* in, float* out, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = _mm_loadu_ps (in + i);
        const __m128d low = shape (_mm_cvtps_pd (x));
        const __m128d high = shape (_mm_cvtps_pd (_mm_movehl_ps (x, x)));
        _mm_storeu_ps (out + i, _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high)));
    }
    for (; i < n; ++i)
        out[i] = single (in[i]);
}
} // namespace sse2
#endif

// out[i] = Math::tanh (in[i]) for i < n.
template <class Math>
inline void tanh (const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = Math::tanh (in[i]);
}

// out[i] = Math::atan (in[i]) for i < n.
template <class Math>
inline void atan (const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = Math::atan (in[i]);
}

#if TROVANELLO_CURVE_BATCH_SSE2
template <>
inline void tanh<curve_math::Fast> (const float* in, float* out, int n) noexcept
{
    sse2::apply<sse2::tanh, curve_math::tanh> (in, out, n);
}

template <>
inline void atan<curve_math::Fast> (const float* in, float* out, int n) noexcept
{
    sse2::apply<sse2::atan, curve_math::atan> (in, out, n);
}
#endif
} // namespace curve_batch
