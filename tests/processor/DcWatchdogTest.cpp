/*
 * Checks a watchdog that compares a processed signal with its dry source and fires when the output
 * sits at a steady offset that the input does not account for. modelFiringSample re-derives the
 * expected firing sample from smoothed mean, deviation and change detectors. runWatchdog feeds the
 * same signals to DcWatchdog::process in chunks and turns the firing offset within a chunk into an
 * absolute sample index. The tests require the same firing sample at every chunk size and rate,
 * silence when the dry input explains the output, and stereo results whose firing sample and
 * per-channel state match two mono instances to the bit.
 */
#include "processor/limiters/DcWatchdog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <random>
#include <vector>

namespace
{
// Independent model of the detectors, written from the description of the watchdog:
// returns the first sample at which a run counter reaches its limit, or -1.
int modelFiringSample (const std::vector<float>& processed, const std::vector<float>& dry, double rate)
{
    // These are one-pole smoothing coefficients: a for a 40 ms time constant and b for 12 ms. At
    // 48 kHz, a = exp(-1/1920), about 0.99948.
    const float a = (float) std::exp (-1.0 / (0.040 * rate));
    const float b = (float) std::exp (-1.0 / (0.012 * rate));
    // The limit is half a second of samples with a floor of 1024 samples. At 8 kHz it is 4000, and
    // at 44.1 kHz it is 22050.
    const int limit = std::max (1024, (int) std::lround (0.5 * rate));
    // The m values are smoothed means, the d values smoothed distances from those means, the c
    // values smoothed sample-to-sample changes, and the p values the previous samples. Each pair
    // is tracked for processed and dry, and all start at zero.
    float mp = 0, md = 0, dp = 0, dd = 0, cp = 0, cd = 0, pp = 0, pd = 0;
    int run = 0;

    for (size_t i = 0; i < processed.size(); ++i)
    {
        const float p = processed[i], q = dry[i];
        mp = a * mp + (1 - a) * p;
        md = a * md + (1 - a) * q;
        dp = b * dp + (1 - b) * std::abs (p - mp);
        dd = b * dd + (1 - b) * std::abs (q - md);
        cp = b * cp + (1 - b) * std::abs (p - pp);
        cd = b * cd + (1 - b) * std::abs (q - pd);
        pp = p;
        pd = q;
        const bool stuck = std::abs (mp) > 0.05f && dp < 0.0015f && cp < 0.0015f;
        const bool still = (std::abs (md) > 1e-5f || dd > 1e-5f || cd > 1e-5f) && dd < 0.0015f && cd < 0.0015f;
        const bool differs = std::abs (mp - md) > 0.02f || dd > 0.003f || cd > 0.003f;
        // Any failing sample resets the count, so only consecutive qualifying samples add up. The
        // cap keeps the count from growing past the limit.
        run = (stuck && ! still && differs) ? std::min (run + 1, limit) : 0;
        // The index returned is where the count first equals the limit, so it can be no earlier
        // than limit - 1.
        if (run >= limit)
            return (int) i;
    }
    return -1;
}

int runWatchdog (DcWatchdog& watchdog, const std::vector<float>& processed, const std::vector<float>& dry,
                 double rate, int chunk)
{
    for (size_t offset = 0; offset < processed.size(); offset += (size_t) chunk)
    {
        // The last chunk holds whatever samples remain and may be shorter than chunk.
        const auto n = (int) std::min<size_t> ((size_t) chunk, processed.size() - offset);
        const float* p[] = { processed.data() + offset };
        const float* d[] = { dry.data() + offset };
        const auto fired = watchdog.process (p, d, 1, n, rate);
        // process reports an offset within the chunk, and adding the chunk's start gives the
        // absolute index. Feeding stops at the first firing.
        if (fired >= 0)
            return (int) offset + fired;
    }
    return -1;
}
} // namespace

TEST (DcWatchdog, FiresOnTheSampleWhereTheRunReachesItsLimit)
{
    // A stuck output: DC plus noise clipped at a ceiling below the DC.
    for (const double rate : { 44100.0, 96000.0, 8000.0 })
    {
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-0.02f, 0.02f);
        const size_t total = (size_t) (rate * 1.5);
        std::vector<float> dry (total), processed (total);
        for (size_t i = 0; i < total; ++i)
        {
            // Dry stays between 0.48 and 0.52, so the processed signal is a constant 0.25. Its
            // deviation and change decay towards zero, which makes it stuck. The dry noise keeps
            // dd and cd above 0.0015, so the input is never still, and the mean gap of about 0.25
            // satisfies differs.
            dry[i] = 0.5f + noise (rng);
            processed[i] = std::min (dry[i], 0.25f);
        }

        const auto expected = modelFiringSample (processed, dry, rate);
        // This guards that the model fires only after the run has had time to build up.
        ASSERT_GT (expected, DcWatchdog::runLimitFor (rate)) << rate;

        // Chunks of one sample, an odd size and one larger than most hosts use must all give the
        // same firing sample.
        for (const int chunk : { 1, 97, 4096 })
        {
            DcWatchdog watchdog;
            EXPECT_EQ (runWatchdog (watchdog, processed, dry, rate, chunk), expected) << rate << " " << chunk;
        }
    }
}

TEST (DcWatchdog, StaysQuietWhenTheInputExplainsTheOutput)
{
    const double rate = 48000.0;
    const size_t total = 3 * 48000;
    std::vector<float> dc (total, 0.4f), lfo (total);
    for (size_t i = 0; i < total; ++i)
        lfo[i] = 0.6f * (float) std::sin (2.0 * 3.14159265358979 * 0.5 * (double) i / rate);

    // One watchdog serves all three runs, so detector state carries from each run into the next.
    DcWatchdog watchdog;
    EXPECT_EQ (runWatchdog (watchdog, dc, dc, rate, 512), -1);              // DC through a hard clip below it
    auto clippedDc = std::vector<float> (total, 0.25f);
    EXPECT_EQ (runWatchdog (watchdog, clippedDc, dc, rate, 512), -1);       // still input: explained
    EXPECT_EQ (runWatchdog (watchdog, lfo, lfo, rate, 512), -1);            // slow LFO passed unchanged
}

// Stereo blocks run both channels' detectors side by side; each channel must come out exactly as
// it does on its own (a mono run), including where it fires and the state it leaves.
TEST (DcWatchdog, StereoRunsEachChannelExactlyAsMonoDoes)
{
    const double rate = 48000.0;
    const size_t total = 48000;
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-0.02f, 0.02f);

    struct Channel { std::vector<float> processed, dry; };
    auto stuckChannel = [&] (float dc, float clip)
    {
        Channel c { std::vector<float> (total), std::vector<float> (total) };
        for (size_t i = 0; i < total; ++i)
        {
            c.dry[i] = dc + noise (rng);
            c.processed[i] = std::min (c.dry[i], clip);
        }
        return c;
    };
    auto movingChannel = [&]
    {
        Channel c { std::vector<float> (total), std::vector<float> (total) };
        for (size_t i = 0; i < total; ++i)
        {
            c.dry[i] = 0.5f * (float) std::sin (0.003 * (double) i) + noise (rng);
            c.processed[i] = 0.9f * c.dry[i] + 0.1f;
        }
        return c;
    };

    const auto stuckEarly = stuckChannel (0.5f, 0.25f), stuckLate = stuckChannel (-0.4f, -0.2f), moving = movingChannel();
    auto stuckAfterMovement = moving;
    // From a third of the way in, this channel becomes stuck, so its detectors must first leave
    // the moving state.
    for (size_t i = total / 3; i < total; ++i)
    {
        stuckAfterMovement.dry[i] = 0.6f + noise (rng);
        stuckAfterMovement.processed[i] = std::min (stuckAfterMovement.dry[i], 0.3f);
    }

    // The pairs cover neither channel firing, either one firing alone, and both firing at
    // different times.
    const std::pair<const Channel*, const Channel*> pairs[] = {
        { &moving, &moving }, { &stuckEarly, &moving }, { &moving, &stuckEarly }, { &stuckAfterMovement, &stuckLate },
    };

    for (const auto& [left, right] : pairs)
        for (const int chunk : { 1, 7, 512 })
        {
            DcWatchdog stereo, monoLeft, monoRight;
            for (size_t offset = 0; offset < total; offset += (size_t) chunk)
            {
                const auto n = (int) std::min<size_t> ((size_t) chunk, total - offset);
                const float* p[] = { left->processed.data() + offset, right->processed.data() + offset };
                const float* d[] = { left->dry.data() + offset, right->dry.data() + offset };
                const auto firedStereo = stereo.process (p, d, 2, n, rate);
                const auto firedLeft = monoLeft.process (p, d, 1, n, rate);
                const auto firedRight = monoRight.process (p + 1, d + 1, 1, n, rate);

                // The stereo result must be the earlier of the two mono firings, or -1 when
                // neither fires.
                const auto expected = firedLeft < 0 ? firedRight : (firedRight < 0 ? firedLeft : std::min (firedLeft, firedRight));
                ASSERT_EQ (firedStereo, expected) << offset << " " << chunk;
                // States are compared only while nothing has fired.
                if (firedStereo >= 0)
                    break;

                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto& s = stereo.getState (ch);
                    const auto& m = (ch == 0 ? monoLeft : monoRight).getState (0);
                    // memcmp requires bit-identical state, including every float detector value.
                    ASSERT_EQ (std::memcmp (&s, &m, sizeof (s)), 0) << offset << " " << chunk << " channel " << ch;
                }
            }
        }
}
