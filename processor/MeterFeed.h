#pragma once

#include <atomic>
#include <cstdint>

// What the meters show, published by the audio thread after every chunk and read by the window's
// meters on the message thread. Plain atomics: nothing here waits or locks.
struct MeterFeed
{
    static constexpr float kSilentPeakDb = -100.0f;

    std::atomic<float> outputPeakDb[2] { { kSilentPeakDb }, { kSilentPeakDb } };
    std::atomic<float> gainReductionDb[2] { { 0.0f }, { 0.0f } };
    std::atomic<std::int32_t> blockCounter { 0 };     // moves once per published chunk
    std::atomic<std::int32_t> transportState { 0 };   // 0 no position, 1 stopped, 2 playing or recording
    std::atomic<std::int32_t> outputChannels { 2 };   // of the main output bus (stereo by default)

    // Channel 0 is the left column; any other index reads the right one.
    float getOutputPeakDb (int channel) const noexcept { return outputPeakDb[channel == 0 ? 0 : 1].load (std::memory_order_relaxed); }
    float getGainReductionDb (int channel) const noexcept { return gainReductionDb[channel == 0 ? 0 : 1].load (std::memory_order_relaxed); }
    std::int32_t getBlockCounter() const noexcept { return blockCounter.load (std::memory_order_acquire); }
    std::int32_t getTransportState() const noexcept { return transportState.load (std::memory_order_relaxed); }
    std::int32_t getOutputChannels() const noexcept { return outputChannels.load (std::memory_order_relaxed); }

    void publish (const float peakDb[2], const float reductionDb[2]) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            outputPeakDb[ch].store (peakDb[ch], std::memory_order_relaxed);
            gainReductionDb[ch].store (reductionDb[ch], std::memory_order_relaxed);
        }
        blockCounter.fetch_add (1, std::memory_order_acq_rel);
    }

    // Only the peaks, for a chunk muted after the levels went out: its gain reduction stands.
    void publishPeaks (const float peakDb[2]) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
            outputPeakDb[ch].store (peakDb[ch], std::memory_order_relaxed);
        blockCounter.fetch_add (1, std::memory_order_acq_rel);
    }

    void clearLevels() noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            gainReductionDb[ch].store (0.0f);
            outputPeakDb[ch].store (kSilentPeakDb);
        }
    }
};
