#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Per-channel detector memory of the DC watchdog.
struct DcWatchdogState
{
    float processedMean = 0.0f;
    float processedDeviation = 0.0f;
    float processedChange = 0.0f;
    float dryMean = 0.0f;
    float dryDeviation = 0.0f;
    float dryChange = 0.0f;
    float previousProcessed = 0.0f;
    float previousDry = 0.0f;
    std::int32_t runCounter = 0;
};

// Notices an output that sits at a DC offset without movement for half a second while the
// input does not explain it (a stuck filter or limiter state), so the engine can clear it.
class DcWatchdog
{
public:
    void clear() noexcept;

    // Runs the detectors over the first two channels. Returns the index of the sample at
    // which a run counter reached its limit (the states are cleared then), or -1.
    int process (const float* const* processed, const float* const* dry, int numChannels,
                 int numSamples, double sampleRate) noexcept;

    static int runLimitFor (double sampleRate) noexcept;

    const DcWatchdogState& getState (int channel) const noexcept { return dcWatchdog[(std::size_t) channel]; }

private:
    void updateCoefficients (double sampleRate) noexcept;
    // One channel at a time, skipping non-finite samples: mono, and blocks holding a non-finite value.
    int processPerChannel (const float* const* processed, const float* const* dry, int channels, int numSamples) noexcept;
    // Both channels' twelve detectors in three registers; the same operations in the same order as
    // processPerChannel, so the result is identical. Every sample must be finite.
    int processStereoFinite (const float* const* processed, const float* const* dry, int numSamples) noexcept;

    std::array<DcWatchdogState, 2> dcWatchdog {};
    double coefficientRate = -1.0;
    float meanCoefficient = 0.0f;
    float motionCoefficient = 0.0f;
    int runLimit = 1024;
};
