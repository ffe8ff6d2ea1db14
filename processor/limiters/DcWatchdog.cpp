/*
 * Watches the first two output channels for a DC offset that stays put while the dry input neither
 * explains nor matches it, and returns the sample at which that has lasted for the run limit. Each
 * of the four signals keeps a one-pole mean (40 ms) and two one-pole motion measures (12 ms):
 * distance from the mean and step from the previous sample. process() takes the four-lane path
 * when both channels' blocks are wholly finite and the per-channel path otherwise, with the same
 * tests in the same order; on firing every state is cleared and the rest of the block is not read.
 */
#include "processor/limiters/DcWatchdog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "processor/vector/VectorSupport.h"

void DcWatchdog::clear() noexcept
{
    dcWatchdog.fill (DcWatchdogState {});
}

// Half a second of samples, never under 1024: 48000 Hz gives 24000, while 1000 Hz gives 500 and so
// 1024.
int DcWatchdog::runLimitFor (double sampleRate) noexcept
{
    return std::max (1024, (int) std::lround (0.5 * sampleRate));
}

void DcWatchdog::updateCoefficients (double sampleRate) noexcept
{
    // coefficientRate starts at -1, so the first call always computes; later calls at an unchanged
    // rate return at once.
    if (sampleRate == coefficientRate)
        return;

    coefficientRate = sampleRate;
    // Rates under 1 are raised to 1 so the time constants never reach zero. At 48000 Hz the mean
    // coefficient is exp(-1 / 1920), about 0.99948.
    const auto rate = std::max (sampleRate, 1.0);
    meanCoefficient = (float) std::exp (-1.0 / (0.040 * rate));
    motionCoefficient = (float) std::exp (-1.0 / (0.012 * rate));
    runLimit = runLimitFor (sampleRate);
}

namespace
{
bool allFinite (const float* data, int n) noexcept
{
    // Infinities and NaNs have every exponent bit set; an integer scan without branches vectorises.
    constexpr std::uint32_t exponent = 0x7f800000u;
    // A single non-finite value anywhere sets the flag and makes the result false.
    std::uint32_t nonFinite = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, data + i, sizeof (bits));
        nonFinite |= (bits & exponent) == exponent ? 1u : 0u;
    }
    return nonFinite == 0;
}
} // namespace

int DcWatchdog::process (const float* const* processed, const float* const* dry, int numChannels,
                         int numSamples, double sampleRate) noexcept
{
    updateCoefficients (sampleRate);
    const auto channels = std::min (numChannels, 2);

    // The four-lane path skips no samples, so it runs only when all four buffers are finite; mono,
    // and any block holding an infinity or NaN, go through the per-channel path.
    if (channels == 2 && allFinite (processed[0], numSamples) && allFinite (processed[1], numSamples)
        && allFinite (dry[0], numSamples) && allFinite (dry[1], numSamples))
        return processStereoFinite (processed, dry, numSamples);

    return processPerChannel (processed, dry, channels, numSamples);
}

int DcWatchdog::processPerChannel (const float* const* processed, const float* const* dry, int channels,
                                   int numSamples) noexcept
{
    const auto a = meanCoefficient;
    const auto b = motionCoefficient;
    const auto limit = runLimit;
    // A local copy: the sample pointers cannot alias it, so the state stays in registers.
    auto states = dcWatchdog;

    for (int i = 0; i < numSamples; ++i)
    {
        bool fired = false;

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto p = processed[ch][i];
            const auto q = dry[ch][i];

            // A non-finite sample on either signal leaves this channel's detectors and run counter
            // untouched for that step, so it cannot poison the means.
            if (! std::isfinite (p) || ! std::isfinite (q))
                continue;

            auto& s = states[(size_t) ch];
            s.processedMean = a * s.processedMean + (1.0f - a) * p;
            s.dryMean = a * s.dryMean + (1.0f - a) * q;
            s.processedDeviation = b * s.processedDeviation + (1.0f - b) * std::abs (p - s.processedMean);
            s.dryDeviation = b * s.dryDeviation + (1.0f - b) * std::abs (q - s.dryMean);
            s.processedChange = b * s.processedChange + (1.0f - b) * std::abs (p - s.previousProcessed);
            s.dryChange = b * s.dryChange + (1.0f - b) * std::abs (q - s.previousDry);
            s.previousProcessed = p;
            s.previousDry = q;

            // The output is stuck when its mean exceeds 0.05 in magnitude while it barely moves;
            // the input is still when it is not silent yet moves as little, and a still input
            // explains a stuck output, so that case does not count.
            const bool stuck = std::abs (s.processedMean) > 0.05f && s.processedDeviation < 0.0015f
                               && s.processedChange < 0.0015f;
            const bool inputStill = (std::abs (s.dryMean) > 1.0e-5f || s.dryDeviation > 1.0e-5f || s.dryChange > 1.0e-5f)
                                    && s.dryDeviation < 0.0015f && s.dryChange < 0.0015f;
            // The input also fails to explain the output when its mean lies more than 0.02 away or
            // it moves noticeably.
            const bool differs = std::abs (s.processedMean - s.dryMean) > 0.02f || s.dryDeviation > 0.003f
                                 || s.dryChange > 0.003f;

            // The counter climbs only over consecutive qualifying samples and saturates at the
            // limit; any other sample resets it to zero.
            s.runCounter = (stuck && ! inputStill && differs) ? std::min (s.runCounter + 1, limit) : 0;
            fired = fired || s.runCounter >= limit;
        }

        if (fired)
        {
            // This clears the member states; the local copy is dropped, so detection starts over
            // from nothing.
            clear();
            return i;
        }
    }

    dcWatchdog = states;
    return -1;
}

int DcWatchdog::processStereoFinite (const float* const* processed, const float* const* dry, int numSamples) noexcept
{
    using vector_support::Float4;
    // Lanes, low to high: left processed, left dry, right processed, right dry.
    auto& L = dcWatchdog[0];
    auto& R = dcWatchdog[1];
    Float4 mean = Float4::of (L.processedMean, L.dryMean, R.processedMean, R.dryMean);
    Float4 deviation = Float4::of (L.processedDeviation, L.dryDeviation, R.processedDeviation, R.dryDeviation);
    Float4 change = Float4::of (L.processedChange, L.dryChange, R.processedChange, R.dryChange);
    Float4 previous = Float4::of (L.previousProcessed, L.previousDry, R.previousProcessed, R.previousDry);
    int counterLeft = L.runCounter, counterRight = R.runCounter;

    const Float4 a = meanCoefficient, oneMinusA = 1.0f - meanCoefficient;
    const Float4 b = motionCoefficient, oneMinusB = 1.0f - motionCoefficient;
    // The mean's threshold: "stuck" on the processed lanes, "still" on the dry ones.
    const auto meanThreshold = Float4::of (0.05f, 1.0e-5f, 0.05f, 1.0e-5f);
    const Float4 still = 0.0015f, moving = 1.0e-5f, far = 0.003f, apart = 0.02f;
    const auto limit = runLimit;
    const float* p0 = processed[0];
    const float* q0 = dry[0];
    const float* p1 = processed[1];
    const float* q1 = dry[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = Float4::of (p0[i], q0[i], p1[i], q1[i]);
        mean = a * mean + oneMinusA * x;
        deviation = b * deviation + oneMinusB * abs (x - mean);
        change = b * change + oneMinusB * abs (x - previous);
        previous = x;

        // Bit 0 left processed, 1 left dry, 2 right processed, 3 right dry.
        const auto meanOver = (abs (mean) > meanThreshold).bits();
        const auto bothStill = ((deviation < still) & (change < still)).bits();
        // With the dry lanes' 1e-5 mean threshold, this reproduces the per-channel test that the
        // input is not silent.
        const auto eitherMoves = ((deviation > moving) | (change > moving)).bits();
        const auto eitherFar = ((deviation > far) | (change > far)).bits();
        // |processed mean - dry mean| in both lanes of a channel (a - b and b - a differ only in sign).
        const auto meansApart = (abs (mean - swappedPairs (mean)) > apart).bits();

        // Moved to the processed lanes' bits: 0 left, 2 right.
        const auto stuck = meanOver & bothStill;
        // Shifting down one bit lines each channel's dry result up with its processed bit, 1 onto
        // 0 and 3 onto 2; bits 1 and 3 of the results hold leftovers and are never read.
        const auto inputStill = ((meanOver | eitherMoves) & bothStill) >> 1;
        const auto differs = meansApart | (eitherFar >> 1);
        const auto run = stuck & ~inputStill & differs;

        counterLeft = (run & 1) != 0 ? std::min (counterLeft + 1, limit) : 0;
        counterRight = (run & 4) != 0 ? std::min (counterRight + 1, limit) : 0;

        if (counterLeft >= limit || counterRight >= limit)
        {
            clear();
            return i;
        }
    }

    alignas (16) float m[4], d[4], c[4], v[4];
    vector_support::store (m, mean);
    vector_support::store (d, deviation);
    vector_support::store (c, change);
    vector_support::store (v, previous);
    // In DcWatchdogState's field order: the three processed detectors, the three dry ones, both
    // previous samples, then the counter.
    L = { m[0], d[0], c[0], m[1], d[1], c[1], v[0], v[1], counterLeft };
    R = { m[2], d[2], c[2], m[3], d[3], c[3], v[2], v[3], counterRight };
    return -1;
}
