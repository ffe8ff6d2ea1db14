#include "processor/SafeLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
std::vector<float> hotNoise (size_t n, unsigned seed, float scale)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-scale, scale);
    std::vector<float> v (n);
    for (auto& x : v)
        x = d (rng);
    return v;
}
} // namespace

TEST (SafeLimiter, SafeAndAggroNeverExceedTheClipInMonoOrStereo)
{
    for (const int mode : { 1, 2 })
        for (const bool stereo : { false, true })
        {
            SafeLimiter limiter;
            limiter.prepare (48000.0, mode);
            auto left = hotNoise (48000, 1u, 2.0f);   // +6 dB over full scale
            auto right = hotNoise (48000, 2u, 16.0f);

            for (size_t offset = 0; offset < left.size(); offset += 512)
            {
                const auto n = (int) std::min<size_t> (512, left.size() - offset);
                limiter.process (left.data() + offset, stereo ? right.data() + offset : nullptr, n);
            }

            float peak = 0.0f;
            for (size_t i = 0; i < left.size(); ++i)
                peak = std::max ({ peak, std::abs (left[i]), stereo ? std::abs (right[i]) : 0.0f });

            EXPECT_LE (peak, 0.9996546f) << mode << stereo;   // -0.003 dBFS
            EXPECT_GT (peak, 0.99f) << mode << stereo;
        }
}

TEST (SafeLimiter, OffPassesThroughAndSwitchingOnCrossfades)
{
    SafeLimiter limiter;
    limiter.prepare (48000.0, 0);
    std::vector<float> left (4800, 1.5f), right (4800, -1.5f);
    limiter.process (left.data(), right.data(), (int) left.size());
    EXPECT_EQ (left.front(), 1.5f);
    EXPECT_EQ (right.back(), -1.5f);

    // "Safe" fades in over 30 ms (1440 samples): no jump straight to the clip.
    limiter.setMode (1, 48000.0);
    std::vector<float> l2 (2000, 1.5f), r2 (2000, 1.5f);
    limiter.process (l2.data(), r2.data(), (int) l2.size());
    EXPECT_GT (l2[0], 1.49f);
    for (size_t i = 1; i < l2.size(); ++i)
        EXPECT_LE (l2[i], l2[i - 1]);
    EXPECT_LE (l2.back(), 0.9996546f);
}

TEST (SafeLimiter, AggroReleasesFasterThanSafe)
{
    auto recoveryAfterPeak = [] (int mode)
    {
        SafeLimiter limiter;
        limiter.prepare (48000.0, mode);
        std::vector<float> x (4800, 0.5f);
        x[0] = 4.0f;   // 18 dB over the threshold
        limiter.process (x.data(), nullptr, (int) x.size());
        return x[480] / 0.5f;   // gain 10 ms later
    };

    const auto safe = recoveryAfterPeak (1), aggro = recoveryAfterPeak (2);
    EXPECT_LT (safe, 0.35f);   // 1 - 0.75 e^(-10/150)
    EXPECT_GT (aggro, 0.6f);
}

TEST (SafeLimiter, ThresholdAndReleaseTimes)
{
    constexpr float threshold = 0.9988487f;   // -0.01 dBFS

    struct Case { int mode; double rate; double releaseSeconds; };
    const Case cases[] = { { 1, 48000.0, 0.15 }, { 1, 96000.0, 0.15 }, { 2, 44100.0, 0.01 }, { 2, 48000.0, 0.01 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.mode << " at " << c.rate);
        SafeLimiter limiter;
        limiter.prepare (c.rate, c.mode);

        // Levels just under the threshold pass untouched; above it they are held at it.
        std::vector<float> under (64, 0.9988f), over (64, 0.9990f);
        limiter.process (under.data(), nullptr, 64);
        EXPECT_EQ (under.back(), 0.9988f);
        limiter.process (over.data(), nullptr, 64);
        EXPECT_NEAR (over.back(), threshold, 1.0e-7f);

        // A peak at 4 drops the gain at once; it then returns to 1 exponentially with the mode's time.
        limiter.resetGains();
        const auto timeConstant = (int) (c.releaseSeconds * c.rate);
        std::vector<float> x ((size_t) (2 * timeConstant + 1), 0.5f);
        x[0] = 4.0f;
        limiter.process (x.data(), nullptr, (int) x.size());
        EXPECT_NEAR (x[0], threshold, 1.0e-6f);

        const auto startGain = threshold / 4.0f;
        for (const int k : { 1, timeConstant / 2, timeConstant, 2 * timeConstant })
            EXPECT_NEAR (x[(size_t) k] / 0.5f, 1.0f - (1.0f - startGain) * std::exp (-(double) k / (c.releaseSeconds * c.rate)),
                         1.0e-4f) << k;
    }
}
