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

            EXPECT_LE (peak, SafeLimiter::kClip) << mode << stereo;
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
    EXPECT_LE (l2.back(), SafeLimiter::kClip);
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
