#pragma once

#include <atomic>
#include <cstdint>

// Latency record the audio thread publishes for the message thread to report to the host.
// Filled in with the oversampling work; for now nothing is published.
struct LatencyPublication
{
    std::atomic<uint32_t> prepareGeneration { 0 };
    std::atomic<uint32_t> currentPrepareGeneration { 0 };
};
