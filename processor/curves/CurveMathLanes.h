// The curves' tanh and atan over any lane type of doubles (double, Double2, Double4), and the loop
// that applies one of them to an array of floats. No include guard on purpose: CurveMath.h reads
// this file once as it is, and CurveBatch.cpp once more inside TROVANELLO_BEGIN_AVX2, so that the
// AVX2 form comes from the same text (see VectorSupport.h).

TROVANELLO_USE_LANE_FUNCTIONS;

// tanh(x) = x P(x^2) / Q(x^2), a rational fit (degrees 5 and 4 in x^2, weighted towards equal
// ripple) to tanh on 0 <= x <= 9.1 with error below 1.4e-9; beyond 9.1 tanh rounds to +/-1 in float,
// and the clamp gives exactly that. NaN stays NaN, +/-0 keeps its sign.
template <class D>
TROVANELLO_ALWAYS_INLINE D tanhLanes (D v) noexcept
{
    v = clamp (v, -9.1, 9.1);
    // Evaluated in pairs (Estrin) rather than in one chain, to keep the latency short.
    const D s = v * v, s2 = s * s, s4 = s2 * s2;
    const D p = (0.99999999315091349 + 0.1367152965050159 * s) + s2 * (0.0038579051434675286 + 2.780224783736917e-5 * s)
                + s4 * (3.0111810395456674e-8 - 1.1870740047294265e-11 * s);
    const D q = (1.0 + 0.47004860028698419 * s) + s2 * (0.027207475692948869 + 0.00039204363770656231 * s)
                + s4 * 1.2732994050091253e-6;
    return v * p / q;
}

// atan(z) = z g(z^2) on 0 <= z <= 1, g a Chebyshev fit of atan(sqrt s) / sqrt s on 0 <= s <= 1
// (degree 9, error below 1.5e-9); above 1, atan(a) = pi/2 - atan(1/a). The two sides are combined
// arithmetically: audio crosses |x| = 1 at random, and a branch there mispredicts.
template <class D>
TROVANELLO_ALWAYS_INLINE D atanLanes (D x) noexcept
{
    const D a = abs (x);
    const D z = min (a, 1.0 / a);
    const D s = z * z, s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;

    const D g01 = 0.99999999716054546 - 0.33333276291982551 * s;
    const D g23 = 0.19998075281148714 - 0.14260016082820905 * s;
    const D g45 = 0.10932341501303093 - 0.083497249683016017 * s;
    const D g67 = 0.05708955593030619 - 0.030351864785781171 * s;
    const D g89 = 0.010487649254949306 - 0.0017011700640685972 * s;
    const D g = (g01 + s2 * g23) + s4 * (g45 + s2 * g67) + s8 * g89;

    // +1 up to |x| = 1, -1 above: t or pi/2 - t, both exact.
    constexpr double halfPi = 1.57079632679489661923;
    const D side = copySign (1.0, 1.0 - a);
    const D t = z * g;
    return copySign ((1.0 - side) * (0.5 * halfPi) + side * t, x);
}

// out[i] = Shape::apply (in[i]) in double for i < n, two registers of D at a time, the rest one value
// at a time; input and output may be the same array.
template <class D, class Shape>
TROVANELLO_ALWAYS_INLINE void applyToFloats (const float* in, float* out, int n) noexcept
{
    constexpr int width = vector_support::laneCount<D>;
    int i = 0;
    for (; i + 2 * width <= n; i += 2 * width)
    {
        const D low = Shape::apply (loadWidened<D> (in + i));
        const D high = Shape::apply (loadWidened<D> (in + i + width));
        storeNarrowed (out + i, low);
        storeNarrowed (out + i + width, high);
    }
    for (; i < n; ++i)
        storeNarrowed (out + i, Shape::apply (loadWidened<double> (in + i)));
}

// The two as types, for the loop above.
struct TanhOf
{
    template <class D>
    TROVANELLO_ALWAYS_INLINE static D apply (D v) noexcept { return tanhLanes (v); }
};

struct AtanOf
{
    template <class D>
    TROVANELLO_ALWAYS_INLINE static D apply (D v) noexcept { return atanLanes (v); }
};
