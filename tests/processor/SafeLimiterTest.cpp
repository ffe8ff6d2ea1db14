/*
 * Tests a brick-wall limiter with modes 0 (off), 1 (Safe) and 2 (Aggro) by driving it with seeded
 * noise and fixed levels. It checks that the output peak stays at or under the clip, that mode 0
 * passes audio through and switching on crossfades, that Aggro recovers faster, and that the
 * threshold and exponential release times match set numbers. A sample-by-sample reference model,
 * built from two JUCE smoothers and a running gain, then runs beside the limiter through scripted
 * mode changes and must give identical floats. Each test builds a fresh limiter and calls prepare
 * before process.
 */
#include "processor/limiters/SafeLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// Returns n uniform samples in [-scale, scale] from a seeded Mersenne Twister, so every run gets
// the same signal.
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
    // Each combination of mode 1 or 2 with mono or stereo gets its own limiter; in mono the right
    // pointer passed is null and only the left channel is processed and measured.
    for (const int mode : { 1, 2 })
        for (const bool stereo : { false, true })
        {
            SafeLimiter limiter;
            limiter.prepare (48000.0, mode);
            auto left = hotNoise (48000, 1u, 2.0f);   // +6 dB over full scale
            // In stereo the right channel reaches 16, far hotter than the left, and both channels
            // are measured against the clip.
            auto right = hotNoise (48000, 2u, 16.0f);

            for (size_t offset = 0; offset < left.size(); offset += 512)
            {
                // Blocks of 512 with a short last one: 48000 = 93 × 512 + 384, so the final call
                // gets 384 samples.
                const auto n = (int) std::min<size_t> (512, left.size() - offset);
                limiter.process (left.data() + offset, stereo ? right.data() + offset : nullptr, n);
            }

            float peak = 0.0f;
            for (size_t i = 0; i < left.size(); ++i)
                peak = std::max ({ peak, std::abs (left[i]), stereo ? std::abs (right[i]) : 0.0f });

            EXPECT_LE (peak, 0.9996546f) << mode << stereo;   // -0.003 dBFS
            // The lower bound shows the output is held close to the clip rather than pulled far
            // below it.
            EXPECT_GT (peak, 0.99f) << mode << stereo;
        }
}

// Mode 0 must leave ±1.5, well over full scale, exactly as it was.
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
    // The enable weight starts near zero, so the first output is still almost the raw 1.5.
    EXPECT_GT (l2[0], 1.49f);
    // With a constant input the gain settles at once because attack is instant, and only the
    // crossfade weight moves, so the output falls or holds sample by sample from 1.5 towards the
    // clipped level; by the last of 2000 samples the 1440-sample fade is over.
    for (size_t i = 1; i < l2.size(); ++i)
        EXPECT_LE (l2[i], l2[i - 1]);
    EXPECT_LE (l2.back(), 0.9996546f);
}

TEST (SafeLimiter, AggroReleasesFasterThanSafe)
{
    // Feeds one peak of 4 into a steady 0.5 and returns the gain left 480 samples later (10 ms at
    // 48 kHz), as output over input.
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
    // The gain starts near 0.9988 / 4 ≈ 0.25; with Aggro's 10 ms time, 10 ms is one time constant,
    // giving 1 − 0.75·e^(−1) ≈ 0.72, while Safe's 150 ms gives about 0.30.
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
        // Holding 0.9990 at the threshold means gain = threshold / 0.9990, so the product lands
        // within 1e-7 of the threshold.
        EXPECT_NEAR (over.back(), threshold, 1.0e-7f);

        // A peak at 4 drops the gain at once; it then returns to 1 exponentially with the mode's time.
        limiter.resetGains();
        // Release time in samples: 0.15 × 48000 = 7200 for mode 1 at 48 kHz and 0.01 × 44100 = 441
        // for mode 2 at 44.1 kHz; the signal runs for two of these past the peak.
        const auto timeConstant = (int) (c.releaseSeconds * c.rate);
        std::vector<float> x ((size_t) (2 * timeConstant + 1), 0.5f);
        x[0] = 4.0f;
        limiter.process (x.data(), nullptr, (int) x.size());
        // The peak sample itself is scaled straight to the threshold, showing that the attack acts
        // on the same sample.
        EXPECT_NEAR (x[0], threshold, 1.0e-6f);

        const auto startGain = threshold / 4.0f;
        // The expected gain is a one-pole approach from startGain ≈ 0.2497 towards 1: at k =
        // timeConstant it is 1 − 0.7503·e^(−1) ≈ 0.724, and at twice that about 0.898.
        for (const int k : { 1, timeConstant / 2, timeConstant, 2 * timeConstant })
            EXPECT_NEAR (x[(size_t) k] / 0.5f, 1.0f - (1.0f - startGain) * std::exp (-(double) k / (c.releaseSeconds * c.rate)),
                         1.0e-4f) << k;
    }
}

namespace
{
// The limiter sample by sample as described: target gain from the peak, instant attack, release
// towards it, the clip, and the enable crossfade; smoothers set up as the limiter sets up its own.
struct SampleBySampleModel
{
    // Both smoothers ramp linearly over 30 ms and start already at their targets, so the first
    // sample is no ramp; release holds the one-pole coefficient, not a time.
    SampleBySampleModel (double rate, int mode)
    {
        enable.reset (rate, 0.03);
        release.reset (rate, 0.03);
        enable.setCurrentAndTargetValue (mode != 0 ? 1.0f : 0.0f);
        release.setCurrentAndTargetValue (coefficient (mode, rate));
    }

    // k = e^(−1/(T·rate)) with T = 0.01 s for mode 2 and 0.15 s otherwise; at 48 kHz mode 1 gives
    // e^(−1/7200), so the gain closes about 63% of the gap to its target in 7200 samples.
    static float coefficient (int mode, double rate) { return (float) std::exp (-1.0 / ((mode == 2 ? 0.01 : 0.15) * rate)); }

    // A mode change only retargets: both the coefficient and the enable weight glide over the next
    // 30 ms, fading the limiter in when leaving mode 0 and out when entering it.
    void setMode (int mode, double rate)
    {
        release.setTargetValue (coefficient (mode, rate));
        enable.setTargetValue (mode != 0 ? 1.0f : 0.0f);
    }

    void process (float* l, float* r, int n)
    {
        // Once fully off and staying off, the block passes untouched; the smoothers still advance
        // by n so their ramps stay in step with the limiter's, and the gain restarts from 1.
        if (enable.getCurrentValue() <= 1.0e-6f && enable.getTargetValue() <= 1.0e-6f)
        {
            enable.skip (n);
            release.skip (n);
            gain = 1.0f;
            return;
        }
        for (int j = 0; j < n; ++j)
        {
            const auto e = enable.getNextValue(), k = release.getNextValue();
            const auto peak = r != nullptr ? std::max (std::abs (l[j]), std::abs (r[j])) : std::abs (l[j]);
            // The target gain brings the peak back to the threshold, e.g. a peak of 2 gives about
            // 0.4994; at or below the threshold it is 1.
            auto target = peak > SafeLimiter::kThreshold ? SafeLimiter::kThreshold / std::max (peak, 1.0e-20f) : 1.0f;
            // A falling target (a louder peak) is taken at once; a rising one is approached by a
            // single step of the one-pole with this sample's coefficient.
            if (target >= gain)
                target = (1.0f - k) * target + k * gain;
            gain = target;
            // The same gain goes to both channels, then the clip, then a blend with the dry sample
            // by the enable weight; in mono the right slot is null and skipped.
            for (auto* x : { l + j, r != nullptr ? r + j : nullptr })
            {
                if (x != nullptr)
                    *x = (1.0f - e) * *x + e * std::clamp (gain * *x, -SafeLimiter::kClip, SafeLimiter::kClip);
            }
        }
    }

    juce::SmoothedValue<float> enable, release;
    // Running gain carried across calls; 1 means no reduction.
    float gain = 1.0f;
};
} // namespace

// Runs of the limiter against the model to the bit, through mode changes that ramp the release and
// the crossfade, in mono and stereo and in chunks that do not divide its internal runs.
TEST (SafeLimiter, EqualsTheSampleBySampleModelThroughModeChanges)
{
    const double rate = 48000.0;
    for (const bool stereo : { false, true })
        for (const int chunk : { 1, 63, 500 })
        {
            SCOPED_TRACE (testing::Message() << (stereo ? "stereo " : "mono ") << chunk);
            SafeLimiter limiter;
            limiter.prepare (rate, 1);
            SampleBySampleModel model (rate, 1);
            auto left = hotNoise (24000, 3, 2.5f), right = hotNoise (24000, 4, 1.5f);
            auto expectedLeft = left, expectedRight = right;
            // The mode for a chunk comes from its start offset, changing every 3000 samples, so
            // 24000 samples walk all eight entries once, including a 6000-sample mode-0 stretch,
            // long enough past the 1440-sample fade for the off path to run.
            const int modeAt[] = { 1, 2, 2, 0, 0, 1, 2, 1 };

            for (size_t offset = 0; offset < left.size(); offset += (size_t) chunk)
            {
                const auto mode = modeAt[(offset / 3000) % 8];
                // setMode is called before every chunk, also when the mode has not changed, and
                // both sides get the same calls.
                limiter.setMode (mode, rate);
                model.setMode (mode, rate);
                const auto n = (int) std::min<size_t> ((size_t) chunk, left.size() - offset);
                limiter.process (left.data() + offset, stereo ? right.data() + offset : nullptr, n);
                model.process (expectedLeft.data() + offset, stereo ? expectedRight.data() + offset : nullptr, n);
            }

            // Vector equality compares each float with ==, so the two runs must agree exactly on
            // every sample.
            ASSERT_EQ (left, expectedLeft);
            ASSERT_EQ (right, expectedRight);   // untouched in mono
        }
}
