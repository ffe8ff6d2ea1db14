/*
 * Watches the processed output of up to two channels for a stuck offset that the dry input does
 * not explain. For each sample it updates one-pole means, deviations from the mean and
 * sample-to-sample change for both signals. When a channel stays stuck for runLimit consecutive
 * samples, it clears all state and returns that sample's index. The caller must keep the sample
 * rate passed to process current, since coefficients are rebuilt only when it changes.
 */
#include "processor/DcWatchdog.h"

#include <algorithm>
#include <cmath>

void DcWatchdog::clear() noexcept
{
    // Every channel's means, deviations, previous samples and run counter go back to
    // zero-initialised defaults.
    dcWatchdog.fill (DcWatchdogState {});
}

int DcWatchdog::runLimitFor (double sampleRate) noexcept
{
    // Half a second of samples, never fewer than 1024. At 48000 Hz this gives 24000; at 1000 Hz
    // the 500 is raised to 1024.
    return std::max (1024, (int) std::lround (0.5 * sampleRate));
}

void DcWatchdog::updateCoefficients (double sampleRate) noexcept
{
    // The exp calls run only when the rate differs from the one the coefficients were built for.
    if (sampleRate == coefficientRate)
        return;

    coefficientRate = sampleRate;
    // Floored at 1 so a zero or negative rate cannot divide by zero below.
    const auto rate = std::max (sampleRate, 1.0);
    // Mean time constant of 40 ms. At 48000 Hz that is 1920 samples, so a = exp (-1 / 1920), about
    // 0.99948; motion uses 12 ms, or 576 samples.
    meanCoefficient = (float) std::exp (-1.0 / (0.040 * rate));
    motionCoefficient = (float) std::exp (-1.0 / (0.012 * rate));
    runLimit = runLimitFor (sampleRate);
}

int DcWatchdog::process (const float* const* processed, const float* const* dry, int numChannels,
                         int numSamples, double sampleRate) noexcept
{
    updateCoefficients (sampleRate);

    const auto a = meanCoefficient;
    const auto b = motionCoefficient;
    const auto channels = std::min (numChannels, 2);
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

            // A non-finite sample neither updates the state nor resets the run counter.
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

            // Stuck means the output sits more than 0.05 away from zero while barely moving around
            // its mean or from sample to sample.
            const bool stuck = std::abs (s.processedMean) > 0.05f && s.processedDeviation < 0.0015f
                               && s.processedChange < 0.0015f;
            // Input that is itself a still, non-silent offset excuses a stuck output; silent input
            // does not.
            const bool inputStill = (std::abs (s.dryMean) > 1.0e-5f || s.dryDeviation > 1.0e-5f || s.dryChange > 1.0e-5f)
                                    && s.dryDeviation < 0.0015f && s.dryChange < 0.0015f;
            const bool differs = std::abs (s.processedMean - s.dryMean) > 0.02f || s.dryDeviation > 0.003f
                                 || s.dryChange > 0.003f;

            // The count rises by one per qualifying sample and drops to 0 on any other, so only an
            // unbroken run reaches the limit.
            s.runCounter = (stuck && ! inputStill && differs) ? std::min (s.runCounter + 1, limit) : 0;
            fired = fired || s.runCounter >= limit;
        }

        // Either channel reaching the limit fires. The local copy is discarded and clear() zeroes
        // the member state instead.
        if (fired)
        {
            clear();
            return i;
        }
    }

    // The state is only written back when nothing fired.
    dcWatchdog = states;
    return -1;
}
