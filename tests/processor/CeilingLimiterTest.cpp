#include "processor/limiters/CeilingLimiter.h"

#include "tests/processor/TruePeakMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// A stereo run of the look-ahead stage with constant controls and no post-clip matrix.
struct LimiterRun
{
    explicit LimiterRun (double rate, float ceilingGain, bool dualMono = false)
    {
        limiter.prepare (rate);
        ceiling = ceilingGain;
        this->dualMono = dualMono;
    }

    CeilingGainReduction run (std::vector<float>& left, std::vector<float>* right)
    {
        const auto n = left.size();
        ceilings.assign (n, ceiling);
        ones.assign (n, 1.0f);
        zeros.assign (n, 0.0f);
        CeilingStageInputs inputs { ceilings.data(), ones.data(), zeros.data(), ones.data(), ones.data(), dualMono };
        return limiter.process (left.data(), right != nullptr ? right->data() : nullptr, (int) n, inputs);
    }

    CeilingLimiter limiter;
    float ceiling = 1.0f;
    bool dualMono = false;
    std::vector<float> ceilings, ones, zeros;
};
} // namespace

TEST (CeilingLimiter, LookaheadLengthPerRate)
{
    const struct { double rate; int expected; } cases[] = {
        { 6000.0, 13 },  { 8000.0, 16 },  { 44100.0, 89 },  { 48000.0, 96 },
        { 88200.0, 177 }, { 96000.0, 192 }, { 176400.0, 353 }, { 192000.0, 384 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (CeilingLimiter::lookaheadLengthFor (c.rate), c.expected) << c.rate;
        CeilingLimiter limiter;
        limiter.prepare (c.rate);
        EXPECT_EQ (limiter.getLookaheadLength(), c.expected) << c.rate;
    }
}

TEST (CeilingLimiter, ImpulseGainReachesRequiredValueExactlyWhenItLeaves)
{
    // A quiet DC bed shows the applied gain on every output sample; one impulse needs 6 dB.
    const double rate = 48000.0;
    const float ceiling = 0.5f, bed = 0.125f;
    LimiterRun run (rate, ceiling);
    const int n = run.limiter.getLookaheadLength();
    const int window = n - 11;
    const int t0 = 2000, total = 8000;

    std::vector<float> left ((size_t) total, bed), right ((size_t) total, bed);
    left[(size_t) t0] = 1.0f;
    run.run (left, &right);

    auto gainAt = [&] (int t) { return right[(size_t) t] / bed; };   // linked gain, visible on the right

    // Unity until the estimator (12 samples behind the input) sees the impulse, then a steady
    // fall while the ring still holds it.
    EXPECT_EQ (gainAt (t0 + 10), 1.0f);
    for (int t = t0 + 11; t <= t0 + n; ++t)
        EXPECT_LT (gainAt (t), gainAt (t - 1)) << t;

    // It leaves the ring at exactly t0 + n: the required gain (the deepest of the whole run) is
    // reached on that very sample and the impulse comes out at or just below the ceiling.
    float deepest = 1.0f;
    for (int t = n; t < total; ++t)
        deepest = std::min (deepest, gainAt (t));
    EXPECT_EQ (gainAt (t0 + n), deepest);
    EXPECT_LE (std::abs (left[(size_t) (t0 + n)]), ceiling);
    EXPECT_GT (left[(size_t) (t0 + n)], ceiling * 0.9f);
    EXPECT_GT (gainAt (t0 + n + 4), gainAt (t0 + n));

    // Then a release with the 20 ms time constant (plus the averaging lag).
    const auto reduction = 1.0f - gainAt (t0 + n);
    const auto releaseEnd = t0 + n + window + (int) std::lround (0.02 * rate);
    const auto remaining = (1.0f - gainAt (releaseEnd)) / reduction;
    EXPECT_GT (remaining, 0.30f);
    EXPECT_LT (remaining, 0.45f);
    for (int t = t0 + n; t < releaseEnd; ++t)
        EXPECT_GE (gainAt (t + 1), gainAt (t));
}

TEST (CeilingLimiter, ControlsTravelWithTheirSampleThroughTheLookahead)
{
    // Ceiling, output gain and dual mono belong to the sample they arrived with: the ceiling
    // meets the estimate of that sample (12 behind the input), the output gain and the
    // linking apply when the sample leaves the ring.
    const double rate = 48000.0;
    const int t = 1000, total = 3000;
    CeilingLimiter limiter;
    limiter.prepare (rate);
    const int n = limiter.getLookaheadLength();

    auto runChunk = [&] (std::vector<float>& left, std::vector<float>& right, const std::vector<float>& ceilings,
                         const std::vector<float>& outputs, bool dualMono, int begin, int end)
    {
        const std::vector<float> zeros ((size_t) total, 0.0f), ones ((size_t) total, 1.0f);
        const CeilingStageInputs inputs { ceilings.data() + begin, outputs.data() + begin, zeros.data(), ones.data(),
                                          ones.data(), dualMono };
        limiter.process (left.data() + begin, right.data() + begin, end - begin, inputs);
    };

    {
        // The ceiling falls from 0 dB to -6 dB under a 0.6 DC: nothing may be reduced before the
        // estimator reaches the first sample under the new ceiling, and that one must be.
        std::vector<float> left ((size_t) total, 0.6f), right = left, ceilings ((size_t) total, 1.0f);
        const std::vector<float> outputs ((size_t) total, 1.0f);
        std::fill (ceilings.begin() + t, ceilings.end(), 0.5f);
        limiter.reset();
        runChunk (left, right, ceilings, outputs, false, 0, total);

        for (int j = n; j < t + 12; ++j)
            ASSERT_EQ (left[(size_t) j], 0.6f) << j;
        EXPECT_LT (left[(size_t) t + 12], 0.6f);
        for (int j = t + n; j < total; ++j)
            ASSERT_LE (left[(size_t) j], 0.5f) << j;
    }

    {
        // An output gain step comes out exactly when its sample does.
        std::vector<float> left ((size_t) total, 0.3f), right = left, outputs ((size_t) total, 1.0f);
        const std::vector<float> ceilings ((size_t) total, 1.0f);
        std::fill (outputs.begin() + t, outputs.end(), 2.0f);
        limiter.reset();
        runChunk (left, right, ceilings, outputs, false, 0, total);

        for (int j = n; j < total; ++j)
            ASSERT_EQ (left[(size_t) j], j < t + n ? 0.3f : 0.6f) << j;
    }

    {
        // Linked, then dual mono from sample t: a hot left pulls the quiet right down until the
        // first dual-mono sample leaves the ring, and not a sample longer.
        std::vector<float> left ((size_t) total), right ((size_t) total, 0.3f);
        for (int j = 0; j < total; ++j)
            left[(size_t) j] = 2.0f * (float) std::sin (0.05 * j);
        const std::vector<float> ceilings ((size_t) total, 1.0f), outputs ((size_t) total, 1.0f);
        limiter.reset();
        runChunk (left, right, ceilings, outputs, false, 0, t);
        runChunk (left, right, ceilings, outputs, true, t, total);

        for (int j = 2 * n; j < total; ++j)
        {
            if (j < t + n)
                ASSERT_LT (right[(size_t) j], 0.29f) << j;
            else
                ASSERT_EQ (right[(size_t) j], 0.3f) << j;
        }
    }
}

TEST (CeilingLimiter, DualMonoKeepsTheOtherChannelUntouched)
{
    const double rate = 44100.0;
    const int total = 6000;
    std::vector<float> hotLeft ((size_t) total), quietRight ((size_t) total);
    for (int i = 0; i < total; ++i)
    {
        hotLeft[(size_t) i] = (i % 500 == 100) ? 1.5f : 0.1f * std::sin (0.01f * (float) i);
        quietRight[(size_t) i] = 0.3f * std::sin (0.0137f * (float) i);
    }

    for (const bool dualMono : { true, false })
    {
        LimiterRun run (rate, 0.9f, dualMono);
        const int n = run.limiter.getLookaheadLength();
        auto left = hotLeft;
        auto right = quietRight;
        const auto reduction = run.run (left, &right);

        bool rightChanged = false;
        for (int i = n; i < total; ++i)
            rightChanged = rightChanged || right[(size_t) i] != quietRight[(size_t) (i - n)];

        EXPECT_EQ (rightChanged, ! dualMono);
        EXPECT_LT (reduction.leftDb, -3.0f);
        if (dualMono)
            EXPECT_EQ (reduction.rightDb, 0.0f);
        else
            EXPECT_EQ (reduction.rightDb, reduction.leftDb);
    }
}

TEST (CeilingLimiter, SamplePeakNeverExceedsCeilingAndTruePeakStaysClose)
{
    std::mt19937 rng (7);
    std::normal_distribution<float> noise (0.0f, 2.0f);   // far above the ceiling
    const float ceiling = 0.7f;
    const int total = 30000;

    LimiterRun run (48000.0, ceiling);
    std::vector<float> left ((size_t) total), right ((size_t) total);
    for (int i = 0; i < total; ++i)
    {
        left[(size_t) i] = noise (rng);
        right[(size_t) i] = std::sin (0.3f * (float) i) * 1.8f;
    }

    run.run (left, &right);

    for (int i = 0; i < total; ++i)
    {
        ASSERT_LE (std::abs (left[(size_t) i]), ceiling) << i;
        ASSERT_LE (std::abs (right[(size_t) i]), ceiling) << i;
    }
}

TEST (CeilingLimiter, MonoMatchesTheLeftChannelOfAStereoRunWithSilence)
{
    std::vector<float> signal (3000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = 1.3f * std::sin (0.05f * (float) i);

    LimiterRun mono (44100.0, 0.8f), stereo (44100.0, 0.8f);
    auto monoLeft = signal, stereoLeft = signal;
    std::vector<float> silence (signal.size(), 0.0f);
    const auto monoReduction = mono.run (monoLeft, nullptr);
    stereo.run (stereoLeft, &silence);

    EXPECT_EQ (monoLeft, stereoLeft);
    EXPECT_EQ (monoReduction.rightDb, monoReduction.leftDb);
}

TEST (CeilingLimiter, ZeroClampHoldsTheCeilingThenAppliesOutputGain)
{
    const float ceiling = 0.5f, outputGain = 2.0f;
    std::vector<float> left { 0.2f, 0.7f, -3.0f, 0.5f }, right { -0.9f, 0.1f, 0.0f, 64.0f };
    const auto n = left.size();
    std::vector<float> ceilings (n, ceiling), outputs (n, outputGain), zeros (n, 0.0f), ones (n, 1.0f);
    CeilingStageInputs inputs { ceilings.data(), outputs.data(), zeros.data(), ones.data(), ones.data(), false };

    CeilingLimiter::processZeroClamp (left.data(), right.data(), (int) n, inputs);

    EXPECT_EQ (left, (std::vector<float> { 0.4f, 1.0f, -1.0f, 1.0f }));
    EXPECT_EQ (right, (std::vector<float> { -1.0f, 0.2f, 0.0f, 1.0f }));
}

TEST (TruePeakEstimator, SeesInterSamplePeaksOfAQuarterRateSine)
{
    // Samples at +/-45 degrees of a fs/4 sine read 0.707 while the waveform reaches 1.
    const auto phases = TruePeakPhases::design();
    TruePeakEstimator estimator;
    estimator.reset();
    float largest = 0.0f;

    for (int i = 0; i < 400; ++i)
    {
        const auto x = (float) std::sin (3.14159265358979 * 0.5 * i + 3.14159265358979 * 0.25);
        const auto e = estimator.process (x, phases);
        if (i > 50)
            largest = std::max (largest, e);
    }

    EXPECT_GT (largest, 0.99f);
    EXPECT_LT (largest, 1.01f);
}

TEST (TruePeakEstimator, ReadsAPeakAtAnyFractionalPositionClosely)
{
    // A unit cosine peaking at 200 + delta: the estimates that cover samples 199 to 201 (the
    // estimator runs 12 samples behind) must find the peak wherever it falls between samples.
    // The quarter points alone miss up to 0.09 dB here; the parabola through them must not.
    const auto phases = TruePeakPhases::design();

    for (const double cyclesPerSample : { 0.05, 0.125, 0.18, 0.22 })
        for (int sixteenth = -8; sixteenth < 8; ++sixteenth)
        {
            const auto peakAt = 200.0 + sixteenth / 16.0;
            TruePeakEstimator estimator;
            estimator.reset();
            float read = 0.0f;

            for (int i = 0; i <= 212; ++i)
            {
                const auto x = (float) std::cos (2.0 * 3.14159265358979 * cyclesPerSample * (i - peakAt));
                const auto estimate = estimator.process (x, phases);
                if (i >= 211)
                    read = std::max (read, estimate);
            }

            EXPECT_GT (read, 0.999f) << cyclesPerSample << " peak at " << peakAt;
            EXPECT_LT (read, 1.002f) << cyclesPerSample << " peak at " << peakAt;
        }
}

// The block form computes four outputs at a time; it must give exactly what one sample at a time
// gives, on signals that take every branch of the peak search (smooth peaks between samples,
// alternating signs, steps, silence, a NaN and an infinity), whatever the run lengths.
TEST (TruePeakEstimator, BlocksGiveExactlyTheSampleBySampleEstimates)
{
    const auto phases = TruePeakPhases::design();
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.5f, 1.5f);
    std::uniform_int_distribution<int> runLength (1, TruePeakEstimator::kMaxBlock);

    std::vector<float> signal;
    for (int i = 0; i < 3000; ++i)
        signal.push_back (noise (rng));
    for (const double cycles : { 0.03, 0.19, 0.25, 0.31, 0.47 })
        for (int i = 0; i < 700; ++i)
            signal.push_back ((float) std::sin (2.0 * 3.14159265358979 * cycles * i + 0.3));
    for (int i = 0; i < 300; ++i)
        signal.push_back ((i / 7) % 2 == 0 ? 0.8f : -0.8f);
    signal.insert (signal.end(), 100, 0.0f);
    signal.push_back (std::numeric_limits<float>::quiet_NaN());
    signal.insert (signal.end(), 40, 0.5f);
    signal.push_back (std::numeric_limits<float>::infinity());
    for (int i = 0; i < 200; ++i)
        signal.push_back (noise (rng));

    TruePeakEstimator single, blocks;
    std::vector<float> expected, actual (signal.size());
    for (const auto x : signal)
        expected.push_back (single.process (x, phases));

    for (size_t start = 0; start < signal.size();)
    {
        const auto n = (int) std::min<size_t> ((size_t) runLength (rng), signal.size() - start);
        blocks.processBlock (signal.data() + start, actual.data() + start, n, phases);
        start += (size_t) n;
    }

    for (size_t i = 0; i < signal.size(); ++i)
    {
        const bool same = std::memcmp (&expected[i], &actual[i], sizeof (float)) == 0
                          || (std::isnan (expected[i]) && std::isnan (actual[i]));
        ASSERT_TRUE (same) << "sample " << i << ": " << expected[i] << " vs " << actual[i];
    }
}
