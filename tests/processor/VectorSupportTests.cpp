#include "processor/vector/VectorSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The lane types promise the one-value forms' answers lane by lane, NaN and signed zeros included:
// a formula written once over a lane type then gives the same bits for one sample and for a
// register. min, max and clamp are where an operand order decides (the SSE instructions return
// their second operand when the comparison fails), so every pair of awkward values goes through both.
namespace
{
template <class T>
auto bitsOf (T value)
{
    std::conditional_t<sizeof (T) == 4, std::uint32_t, std::uint64_t> bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

template <class T>
std::vector<T> awkwardValues()
{
    const T nan = std::numeric_limits<T>::quiet_NaN(), infinity = std::numeric_limits<T>::infinity();
    return { T (0), -T (0), T (1), T (-1), T (0.5), T (-3.5), T (7), infinity, -infinity, nan, -nan };
}

// Runs f on the lanes (a, b, a, b) and on each value alone, and demands the same bits in every lane.
template <class Lanes, class T, class F>
void expectLanesMatchOneValue (const char* what, F&& f)
{
    constexpr int width = vector_support::laneCount<Lanes>;
    for (const T a : awkwardValues<T>())
        for (const T b : awkwardValues<T>())
        {
            T inA[width], inB[width], out[width];
            for (int i = 0; i < width; ++i)
            {
                inA[i] = i % 2 == 0 ? a : b;
                inB[i] = i % 2 == 0 ? b : a;
            }
            Lanes la, lb;
            std::memcpy (&la, inA, sizeof (inA));
            std::memcpy (&lb, inB, sizeof (inB));
            const Lanes result = f (la, lb);
            std::memcpy (out, &result, sizeof (out));
            for (int i = 0; i < width; ++i)
                EXPECT_EQ (bitsOf (out[i]), bitsOf (f (inA[i], inB[i]))) << what << " of " << inA[i] << " and " << inB[i] << ", lane " << i;
        }
}

template <class Lanes, class T>
void expectVocabularyMatchesOneValue()
{
    TROVANELLO_USE_LANE_FUNCTIONS;
    const auto minimum = [] (auto a, auto b) { return min (a, b); };
    const auto maximum = [] (auto a, auto b) { return max (a, b); };
    const auto clamped = [] (auto a, auto) { return clamp (a, T (-1), T (0.5)); };
    const auto chosen = [] (auto a, auto b) { return select (a < b, a, b); };
    const auto magnitude = [] (auto a, auto) { return abs (a); };
    const auto arithmetic = [] (auto a, auto b) { return (a - b) * a / (b + T (2)); };
    expectLanesMatchOneValue<Lanes, T> ("min", minimum);
    expectLanesMatchOneValue<Lanes, T> ("max", maximum);
    expectLanesMatchOneValue<Lanes, T> ("clamp", clamped);
    expectLanesMatchOneValue<Lanes, T> ("select", chosen);
    expectLanesMatchOneValue<Lanes, T> ("abs", magnitude);
    expectLanesMatchOneValue<Lanes, T> ("arithmetic", arithmetic);
}
} // namespace

TEST (VectorSupport, LaneFunctionsGiveTheOneValueBitsForNanInfinitiesAndSignedZeros)
{
    TROVANELLO_USE_LANE_FUNCTIONS;
    {
        SCOPED_TRACE ("Float4");
        expectVocabularyMatchesOneValue<vector_support::Float4, float>();
        expectLanesMatchOneValue<vector_support::Float4, float> ("when", [] (auto a, auto b) { return when (true, a) + when (false, b); });
    }
    {
        SCOPED_TRACE ("Double2");
        expectVocabularyMatchesOneValue<vector_support::Double2, double>();
        expectLanesMatchOneValue<vector_support::Double2, double> ("copySign", [] (auto a, auto b) { return copySign (a, b); });
    }
}
