// The three phase filters of the true-peak estimator over any lane type of floats (float, Float4,
// Float8). No include guard on purpose: CeilingLimiter.cpp reads this file once as it is and once
// more inside TROVANELLO_BEGIN_AVX2, so that the AVX2 form comes from the same text (see
// VectorSupport.h).

TROVANELLO_USE_LANE_FUNCTIONS;

// The filters for positions j, j + 1, ... below n: two registers of positions at a time (two
// independent sums per phase keep the adders busy while each waits on its previous tap), then one.
// Each position's sum takes its taps in order from zero, so every lane equals the one-value sum.
// Returns the first position it left.
template <class F>
TROVANELLO_ALWAYS_INLINE int interpolateLanes (const float* x, const TruePeakPhases& phases, float* const out[3], int j, int n) noexcept
{
    constexpr int width = vector_support::laneCount<F>;
    constexpr int taps = TruePeakPhases::kTaps;
    for (; j + 2 * width <= n; j += 2 * width)
    {
        F a[3] { 0.0f, 0.0f, 0.0f }, b[3] { 0.0f, 0.0f, 0.0f };
        for (int k = 0; k < taps; ++k)
        {
            const F pa = load<F> (x + j + k), pb = load<F> (x + j + width + k);
            for (int phase = 0; phase < 3; ++phase)
            {
                const F c (phases.coefficients[(size_t) phase][(size_t) k]);
                a[phase] = a[phase] + pa * c;
                b[phase] = b[phase] + pb * c;
            }
        }
        for (int phase = 0; phase < 3; ++phase)
        {
            store (out[phase] + j, a[phase]);
            store (out[phase] + j + width, b[phase]);
        }
    }
    for (; j + width <= n; j += width)
    {
        F u[3] { 0.0f, 0.0f, 0.0f };
        for (int k = 0; k < taps; ++k)
        {
            const F p = load<F> (x + j + k);
            for (int phase = 0; phase < 3; ++phase)
                u[phase] = u[phase] + p * F (phases.coefficients[(size_t) phase][(size_t) k]);
        }
        for (int phase = 0; phase < 3; ++phase)
            store (out[phase] + j, u[phase]);
    }
    return j;
}
