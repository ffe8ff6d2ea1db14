#pragma once

#include "processor/curves/CurveMath.h"

// The curves' tanh and atan over whole arrays. Each lane does exactly the operations of the
// one-value forms in curve_math, in the same order and without fused multiply-adds, so the results
// are the same bits whichever width runs; only more of them are in flight at once. The width is the
// widest the processor offers (SSE2 on every x86-64, AVX2 where present), chosen once at load.
// Input and output may be the same array.
namespace curve_batch
{
// The widths compiled in; `widest` is the one the audio path uses.
enum class Width
{
    single, // one value at a time, through curve_math
    sse2,   // two doubles to a register
    avx2,   // four doubles to a register
    widest
};

// Whether this build and processor can run the given width.
bool isAvailable (Width width) noexcept;

// out[i] = curve_math::tanh (in[i]) and curve_math::atan (in[i]) for i < n, at the given width
// (falling back to the next narrower one that is available).
void fastTanh (const float* in, float* out, int n, Width width = Width::widest) noexcept;
void fastAtan (const float* in, float* out, int n, Width width = Width::widest) noexcept;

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

template <>
inline void tanh<curve_math::Fast> (const float* in, float* out, int n) noexcept
{
    fastTanh (in, out, n);
}

template <>
inline void atan<curve_math::Fast> (const float* in, float* out, int n) noexcept
{
    fastAtan (in, out, n);
}
} // namespace curve_batch
