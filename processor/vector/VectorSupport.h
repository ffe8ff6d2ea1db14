#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The one vector vocabulary of the DSP units: lane types with the arithmetic operators, and the
// free functions select, when, min, max, clamp, abs, copySign, load, store, widen and narrow, each
// also defined for a plain float or double. A formula written once over a lane type V runs for one
// sample with V = float and for a register of samples with V = Float4, and gives the same bits
// either way: every lane does the one-value operations in their order (no fused multiply-adds on
// the baseline target, and none allowed in the AVX2 functions), and min, max and clamp keep the
// one-value forms' answers for NaN and signed zeros.
//
// SSE2 is part of every x86-64 processor, so its lane types are always built there (elsewhere the
// same types hold plain arrays). The AVX2 lane types exist for GCC and Clang only, their functions
// marked TROVANELLO_TARGET_AVX2; a loop that uses them is compiled for AVX2 by defining it between
// TROVANELLO_BEGIN_AVX2 and TROVANELLO_END_AVX2, and runs only where hasAvx2() says the processor
// has it. The build itself stays for any x86-64.

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define TROVANELLO_SSE2 1
#else
 #define TROVANELLO_SSE2 0
#endif

#if TROVANELLO_SSE2 && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define TROVANELLO_AVX2 1
 #define TROVANELLO_TARGET_AVX2 __attribute__ ((target ("avx2")))
 // Everything defined between the two is compiled for AVX2, template instances included: a
 // width-generic loop defined there (in a namespace of its own) becomes the AVX2 form of one
 // defined the same way outside. Clang ignores GCC's target pragma, so it gets its own, which
 // puts the same attribute on every function declared in between.
 #if defined(__clang__)
  #define TROVANELLO_BEGIN_AVX2 _Pragma ("clang attribute push (__attribute__ ((target (\"avx2\"))), apply_to = function)")
  #define TROVANELLO_END_AVX2 _Pragma ("clang attribute pop")
 #else
  #define TROVANELLO_BEGIN_AVX2 _Pragma ("GCC push_options") _Pragma ("GCC target (\"avx2\")")
  #define TROVANELLO_END_AVX2 _Pragma ("GCC pop_options")
 #endif
#else
 #define TROVANELLO_AVX2 0
#endif

// For the small per-sample steps of the vector loops: out of line, they would cost a call per sample.
#if defined(__GNUC__)
 #define TROVANELLO_ALWAYS_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
 #define TROVANELLO_ALWAYS_INLINE __forceinline
#else
 #define TROVANELLO_ALWAYS_INLINE inline
#endif

#define TROVANELLO_LANES TROVANELLO_ALWAYS_INLINE

// Brings the one-value forms of the vocabulary into a scope, in front of the library's (a using
// directive would leave abs ambiguous with ::abs); the lane types' own are found through their
// arguments.
#define TROVANELLO_USE_LANE_FUNCTIONS \
    using vector_support::select; using vector_support::when; using vector_support::min; using vector_support::max; \
    using vector_support::clamp; using vector_support::abs; using vector_support::copySign; using vector_support::load; \
    using vector_support::store; using vector_support::loadWidened; using vector_support::storeNarrowed; \
    using vector_support::shiftedUp; using vector_support::last; using vector_support::laneCount; using vector_support::eachLane

namespace vector_support
{
// Whether the processor has AVX2; asked once while the library loads, so the audio thread only reads
// a constant (never a guarded first use).
bool hasAvx2() noexcept;

//==============================================================================
// One value. min and max are std::min and std::max, clamp is (v < low ? low : (high < v ? high : v)).
TROVANELLO_LANES float select (bool where, float a, float b) noexcept { return where ? a : b; }
TROVANELLO_LANES double select (bool where, double a, double b) noexcept { return where ? a : b; }
TROVANELLO_LANES float when (bool on, float v) noexcept { return on ? v : 0.0f; }
TROVANELLO_LANES double when (bool on, double v) noexcept { return on ? v : 0.0; }
TROVANELLO_LANES float min (float a, float b) noexcept { return b < a ? b : a; }
TROVANELLO_LANES double min (double a, double b) noexcept { return b < a ? b : a; }
TROVANELLO_LANES float max (float a, float b) noexcept { return a < b ? b : a; }
TROVANELLO_LANES double max (double a, double b) noexcept { return a < b ? b : a; }
TROVANELLO_LANES float clamp (float v, float low, float high) noexcept { return v < low ? low : (high < v ? high : v); }
TROVANELLO_LANES double clamp (double v, double low, double high) noexcept { return v < low ? low : (high < v ? high : v); }
TROVANELLO_LANES float abs (float v) noexcept { return std::abs (v); }
TROVANELLO_LANES double abs (double v) noexcept { return std::fabs (v); }
TROVANELLO_LANES double copySign (double magnitude, double sign) noexcept { return std::copysign (magnitude, sign); }

template <class V> inline constexpr int laneCount = 1;
template <class V, class T> TROVANELLO_LANES V load (const T* p) noexcept;
template <> TROVANELLO_LANES float load<float> (const float* p) noexcept { return *p; }
template <> TROVANELLO_LANES double load<double> (const double* p) noexcept { return *p; }
TROVANELLO_LANES void store (float* p, float v) noexcept { *p = v; }
// A value's predecessors: lane i gets lane i - 1, lane 0 gets `below` (one value: below itself).
TROVANELLO_LANES float shiftedUp (float, float below) noexcept { return below; }
TROVANELLO_LANES float last (float v) noexcept { return v; }

// step (Lanes<V>(), k) for k = 0, width, ... while a register of V fits in n, then
// step (Lanes<scalar>(), k) one by one for the rest: one loop body for both.
template <class V> struct Lanes { using type = V; };
template <class V, class Step>
TROVANELLO_LANES void eachLane (int n, Step&& step) noexcept
{
    int k = 0;
    for (; k + laneCount<V> <= n; k += laneCount<V>)
        step (Lanes<V>(), k);
    for (; k < n; ++k)
        step (Lanes<typename V::Scalar>(), k);
}
// Widened: laneCount<D> floats as doubles; narrowed: back to floats, each rounded as a (float) cast.
template <class D> TROVANELLO_LANES D loadWidened (const float* p) noexcept;
template <> TROVANELLO_LANES double loadWidened<double> (const float* p) noexcept { return (double) *p; }
TROVANELLO_LANES void storeNarrowed (float* p, double v) noexcept { *p = (float) v; }

//==============================================================================
// Lanes held as a plain array: the vector types where the processor has no SSE2, every function
// lane by lane through the one-value forms above.
template <class T, int N>
struct ArrayLanes
{
    using Scalar = T;
    T v[N];

    ArrayLanes() noexcept = default;
    TROVANELLO_LANES ArrayLanes (T x) noexcept { std::fill_n (v, N, x); }

    template <class F>
    TROVANELLO_LANES static ArrayLanes each (F&& f) noexcept
    {
        ArrayLanes r;
        for (int i = 0; i < N; ++i)
            r.v[i] = f (i);
        return r;
    }

    template <class... Values>
    TROVANELLO_LANES static ArrayLanes of (Values... values) noexcept
    {
        const T all[] { T (values)... };
        return each ([&] (int i) { return all[i]; });
    }
    TROVANELLO_LANES static ArrayLanes fromFloats (float a, float b) noexcept { return of (a, b); }
    TROVANELLO_LANES void toFloats (float& a, float& b) const noexcept { a = (float) v[0]; b = (float) v[1]; }
    TROVANELLO_LANES T first() const noexcept { return v[0]; }
    TROVANELLO_LANES T second() const noexcept { return v[1]; }
    TROVANELLO_LANES T last() const noexcept { return v[N - 1]; }
    TROVANELLO_LANES friend ArrayLanes shiftedUp (ArrayLanes a, T below) noexcept { return each ([&] (int i) { return i == 0 ? below : a.v[i - 1]; }); }
    TROVANELLO_LANES friend T last (ArrayLanes a) noexcept { return a.v[N - 1]; }
    TROVANELLO_LANES friend ArrayLanes swappedPairs (ArrayLanes a) noexcept { return each ([&] (int i) { return a.v[i ^ 1]; }); }

    struct Mask
    {
        bool v[N];
        TROVANELLO_LANES int bits() const noexcept { int b = 0; for (int i = 0; i < N; ++i) b |= v[i] ? 1 << i : 0; return b; }
        TROVANELLO_LANES friend Mask operator& (Mask a, Mask b) noexcept { Mask r; for (int i = 0; i < N; ++i) r.v[i] = a.v[i] && b.v[i]; return r; }
        TROVANELLO_LANES friend Mask operator| (Mask a, Mask b) noexcept { Mask r; for (int i = 0; i < N; ++i) r.v[i] = a.v[i] || b.v[i]; return r; }
    };

#define TROVANELLO_ARRAY_LANES_OPERATOR(op) \
    TROVANELLO_LANES friend ArrayLanes operator op (ArrayLanes a, ArrayLanes b) noexcept { return each ([&] (int i) { return a.v[i] op b.v[i]; }); }
    TROVANELLO_ARRAY_LANES_OPERATOR (+)
    TROVANELLO_ARRAY_LANES_OPERATOR (-)
    TROVANELLO_ARRAY_LANES_OPERATOR (*)
    TROVANELLO_ARRAY_LANES_OPERATOR (/)
#undef TROVANELLO_ARRAY_LANES_OPERATOR
#define TROVANELLO_ARRAY_LANES_COMPARISON(op) \
    TROVANELLO_LANES friend Mask operator op (ArrayLanes a, ArrayLanes b) noexcept { Mask m; for (int i = 0; i < N; ++i) m.v[i] = a.v[i] op b.v[i]; return m; }
    TROVANELLO_ARRAY_LANES_COMPARISON (<)
    TROVANELLO_ARRAY_LANES_COMPARISON (>)
    TROVANELLO_ARRAY_LANES_COMPARISON (<=)
    TROVANELLO_ARRAY_LANES_COMPARISON (>=)
#undef TROVANELLO_ARRAY_LANES_COMPARISON

    TROVANELLO_LANES friend ArrayLanes select (Mask m, ArrayLanes a, ArrayLanes b) noexcept { return each ([&] (int i) { return m.v[i] ? a.v[i] : b.v[i]; }); }
    TROVANELLO_LANES friend ArrayLanes when (bool on, ArrayLanes a) noexcept { return on ? a : ArrayLanes (T (0)); }
    TROVANELLO_LANES friend ArrayLanes min (ArrayLanes a, ArrayLanes b) noexcept { return each ([&] (int i) { return vector_support::min (a.v[i], b.v[i]); }); }
    TROVANELLO_LANES friend ArrayLanes max (ArrayLanes a, ArrayLanes b) noexcept { return each ([&] (int i) { return vector_support::max (a.v[i], b.v[i]); }); }
    TROVANELLO_LANES friend ArrayLanes clamp (ArrayLanes x, T low, T high) noexcept { return each ([&] (int i) { return vector_support::clamp (x.v[i], low, high); }); }
    TROVANELLO_LANES friend ArrayLanes abs (ArrayLanes a) noexcept { return each ([&] (int i) { return vector_support::abs (a.v[i]); }); }
    TROVANELLO_LANES friend ArrayLanes copySign (ArrayLanes a, ArrayLanes b) noexcept { return each ([&] (int i) { return vector_support::copySign (a.v[i], b.v[i]); }); }
};

//==============================================================================
// What every register type has: construction from its register and from one value (all lanes),
// the arithmetic operators, min and max (std::min and std::max: _mm_min_ps (x, y) is x < y ? x : y,
// so the operands go in swapped) and clamp. `target` marks the functions of a wider instruction set.
#define TROVANELLO_REGISTER_LANES(target, Lanes, ScalarType, Register, broadcast, add, sub, mul, div, minimum, maximum) \
    using Scalar = ScalarType; \
    Register v; \
    Lanes() noexcept = default; \
    target TROVANELLO_LANES Lanes (Register x) noexcept : v (x) {} \
    target TROVANELLO_LANES Lanes (Scalar x) noexcept : v (broadcast (x)) {} \
    target TROVANELLO_LANES friend Lanes operator+ (Lanes a, Lanes b) noexcept { return add (a.v, b.v); } \
    target TROVANELLO_LANES friend Lanes operator- (Lanes a, Lanes b) noexcept { return sub (a.v, b.v); } \
    target TROVANELLO_LANES friend Lanes operator* (Lanes a, Lanes b) noexcept { return mul (a.v, b.v); } \
    target TROVANELLO_LANES friend Lanes operator/ (Lanes a, Lanes b) noexcept { return div (a.v, b.v); } \
    target TROVANELLO_LANES friend Lanes min (Lanes a, Lanes b) noexcept { return minimum (b.v, a.v); } \
    target TROVANELLO_LANES friend Lanes max (Lanes a, Lanes b) noexcept { return maximum (b.v, a.v); } \
    target TROVANELLO_LANES friend Lanes clamp (Lanes x, Scalar low, Scalar high) noexcept { return max (min (x, high), low); }

#if TROVANELLO_SSE2
// Four floats in an SSE register. A mask lane is all ones where the comparison holds.
struct Float4
{
    TROVANELLO_REGISTER_LANES (, Float4, float, __m128, _mm_set1_ps, _mm_add_ps, _mm_sub_ps, _mm_mul_ps, _mm_div_ps, _mm_min_ps, _mm_max_ps)
    TROVANELLO_LANES static Float4 of (float a, float b, float c, float d) noexcept { return _mm_setr_ps (a, b, c, d); }
    TROVANELLO_LANES float first() const noexcept { return _mm_cvtss_f32 (v); }
    TROVANELLO_LANES float second() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

    struct Mask
    {
        __m128 v;
        TROVANELLO_LANES friend Mask operator& (Mask a, Mask b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
        TROVANELLO_LANES friend Mask operator| (Mask a, Mask b) noexcept { return { _mm_or_ps (a.v, b.v) }; }
        // Bit i set where lane i holds.
        TROVANELLO_LANES int bits() const noexcept { return _mm_movemask_ps (v); }
    };

    TROVANELLO_LANES friend Mask operator< (Float4 a, Float4 b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
    TROVANELLO_LANES friend Mask operator> (Float4 a, Float4 b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
    TROVANELLO_LANES friend Mask operator<= (Float4 a, Float4 b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
    TROVANELLO_LANES friend Mask operator>= (Float4 a, Float4 b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }

    TROVANELLO_LANES friend Float4 select (Mask m, Float4 a, Float4 b) noexcept { return _mm_or_ps (_mm_and_ps (m.v, a.v), _mm_andnot_ps (m.v, b.v)); }
    TROVANELLO_LANES friend Float4 when (bool on, Float4 a) noexcept { return _mm_and_ps (_mm_castsi128_ps (_mm_set1_epi32 (on ? -1 : 0)), a.v); }
    TROVANELLO_LANES friend Float4 abs (Float4 a) noexcept { return _mm_and_ps (a.v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))); }

    TROVANELLO_LANES friend Float4 shiftedUp (Float4 a, float below) noexcept
    {
        return _mm_move_ss (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (a.v), 4)), _mm_set_ss (below));
    }
    // Lanes 1, 0, 3, 2.
    TROVANELLO_LANES friend Float4 swappedPairs (Float4 a) noexcept { return _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (2, 3, 0, 1)); }
    TROVANELLO_LANES friend float last (Float4 a) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (3, 3, 3, 3))); }
};

template <> inline constexpr int laneCount<Float4> = 4;
template <> TROVANELLO_LANES Float4 load<Float4> (const float* p) noexcept { return _mm_loadu_ps (p); }
TROVANELLO_LANES void store (float* p, Float4 v) noexcept { _mm_storeu_ps (p, v.v); }

// Two doubles in an SSE register.
struct Double2
{
    TROVANELLO_REGISTER_LANES (, Double2, double, __m128d, _mm_set1_pd, _mm_add_pd, _mm_sub_pd, _mm_mul_pd, _mm_div_pd, _mm_min_pd, _mm_max_pd)
    TROVANELLO_LANES static Double2 of (double first, double second) noexcept { return _mm_set_pd (second, first); }
    TROVANELLO_LANES static Double2 fromFloats (float first, float second) noexcept { return _mm_cvtps_pd (_mm_set_ps (0.0f, 0.0f, second, first)); }
    TROVANELLO_LANES double first() const noexcept { return _mm_cvtsd_f64 (v); }
    TROVANELLO_LANES double second() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    // Both lanes rounded to float, as a (float) cast of each would.
    TROVANELLO_LANES void toFloats (float& a, float& b) const noexcept
    {
        const __m128 f = _mm_cvtpd_ps (v);
        a = _mm_cvtss_f32 (f);
        b = _mm_cvtss_f32 (_mm_shuffle_ps (f, f, 1));
    }

    struct Mask
    {
        __m128d v;
    };

    TROVANELLO_LANES friend Mask operator< (Double2 a, Double2 b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
    TROVANELLO_LANES friend Double2 select (Mask m, Double2 a, Double2 b) noexcept { return _mm_or_pd (_mm_and_pd (m.v, a.v), _mm_andnot_pd (m.v, b.v)); }
    TROVANELLO_LANES friend Double2 abs (Double2 a) noexcept { return _mm_andnot_pd (_mm_set1_pd (-0.0), a.v); }
    // The magnitude of a with the sign of b, bit for bit as std::copysign.
    TROVANELLO_LANES friend Double2 copySign (Double2 a, Double2 b) noexcept
    {
        const __m128d sign = _mm_set1_pd (-0.0);
        return _mm_or_pd (_mm_andnot_pd (sign, a.v), _mm_and_pd (sign, b.v));
    }
};

template <> inline constexpr int laneCount<Double2> = 2;
template <> TROVANELLO_LANES Double2 load<Double2> (const double* p) noexcept { return _mm_loadu_pd (p); }
template <> TROVANELLO_LANES Double2 loadWidened<Double2> (const float* p) noexcept
{
    return _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))));
}
TROVANELLO_LANES void storeNarrowed (float* p, Double2 v) noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (p), _mm_cvtpd_ps (v.v)); }

// The four floats of a register as two pairs of doubles, and back.
TROVANELLO_LANES Double2 widenLow (Float4 x) noexcept { return _mm_cvtps_pd (x.v); }
TROVANELLO_LANES Double2 widenHigh (Float4 x) noexcept { return _mm_cvtps_pd (_mm_movehl_ps (x.v, x.v)); }
TROVANELLO_LANES Float4 narrow (Double2 low, Double2 high) noexcept { return _mm_movelh_ps (_mm_cvtpd_ps (low.v), _mm_cvtpd_ps (high.v)); }
#else
using Float4 = ArrayLanes<float, 4>;
using Double2 = ArrayLanes<double, 2>;

template <> inline constexpr int laneCount<Float4> = 4;
template <> inline constexpr int laneCount<Double2> = 2;
template <> TROVANELLO_LANES Float4 load<Float4> (const float* p) noexcept { return Float4::each ([&] (int i) { return p[i]; }); }
template <> TROVANELLO_LANES Double2 load<Double2> (const double* p) noexcept { return Double2::each ([&] (int i) { return p[i]; }); }
TROVANELLO_LANES void store (float* p, Float4 v) noexcept { std::copy_n (v.v, 4, p); }
template <> TROVANELLO_LANES Double2 loadWidened<Double2> (const float* p) noexcept { return Double2::of (p[0], p[1]); }
TROVANELLO_LANES void storeNarrowed (float* p, Double2 v) noexcept { v.toFloats (p[0], p[1]); }
TROVANELLO_LANES Double2 widenLow (Float4 x) noexcept { return Double2::of (x.v[0], x.v[1]); }
TROVANELLO_LANES Double2 widenHigh (Float4 x) noexcept { return Double2::of (x.v[2], x.v[3]); }
TROVANELLO_LANES Float4 narrow (Double2 low, Double2 high) noexcept { return Float4::of ((float) low.v[0], (float) low.v[1], (float) high.v[0], (float) high.v[1]); }
#endif

//==============================================================================
#if TROVANELLO_AVX2
// Eight floats and four doubles in an AVX register; only for functions compiled for AVX2.
struct Float8
{
    TROVANELLO_REGISTER_LANES (TROVANELLO_TARGET_AVX2, Float8, float, __m256, _mm256_set1_ps, _mm256_add_ps, _mm256_sub_ps, _mm256_mul_ps,
                               _mm256_div_ps, _mm256_min_ps, _mm256_max_ps)
};

template <> inline constexpr int laneCount<Float8> = 8;
template <> TROVANELLO_TARGET_AVX2 TROVANELLO_LANES Float8 load<Float8> (const float* p) noexcept { return _mm256_loadu_ps (p); }
TROVANELLO_TARGET_AVX2 TROVANELLO_LANES void store (float* p, Float8 v) noexcept { _mm256_storeu_ps (p, v.v); }

struct Double4
{
    TROVANELLO_REGISTER_LANES (TROVANELLO_TARGET_AVX2, Double4, double, __m256d, _mm256_set1_pd, _mm256_add_pd, _mm256_sub_pd, _mm256_mul_pd,
                               _mm256_div_pd, _mm256_min_pd, _mm256_max_pd)
    TROVANELLO_TARGET_AVX2 TROVANELLO_LANES friend Double4 abs (Double4 a) noexcept { return _mm256_andnot_pd (_mm256_set1_pd (-0.0), a.v); }
    TROVANELLO_TARGET_AVX2 TROVANELLO_LANES friend Double4 copySign (Double4 a, Double4 b) noexcept
    {
        const __m256d sign = _mm256_set1_pd (-0.0);
        return _mm256_or_pd (_mm256_andnot_pd (sign, a.v), _mm256_and_pd (sign, b.v));
    }
};

template <> inline constexpr int laneCount<Double4> = 4;
template <> TROVANELLO_TARGET_AVX2 TROVANELLO_LANES Double4 loadWidened<Double4> (const float* p) noexcept { return _mm256_cvtps_pd (_mm_loadu_ps (p)); }
TROVANELLO_TARGET_AVX2 TROVANELLO_LANES void storeNarrowed (float* p, Double4 v) noexcept { _mm_storeu_ps (p, _mm256_cvtpd_ps (v.v)); }
#endif
} // namespace vector_support
