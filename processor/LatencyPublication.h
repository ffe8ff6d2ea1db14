#pragma once

#include <atomic>
#include <cstdint>

// One latency value the audio thread hands to the message thread, with the preparation it
// belongs to and the switch that produced it (change id 0: nothing to report).
struct LatencyRecord
{
    std::uint64_t prepareGeneration = 0;
    std::uint64_t changeId = 0;
    std::int32_t latency = 0;

    bool operator== (const LatencyRecord& other) const noexcept
    {
        return prepareGeneration == other.prepareGeneration && changeId == other.changeId && latency == other.latency;
    }
    bool operator!= (const LatencyRecord& other) const noexcept { return ! operator== (other); }
};

// A sequence lock around atomic payload fields: one writer (the audio thread, or
// releaseResources while no audio runs) never waits; readers retry on a torn read.
class LatencyPublication
{
public:
    void write (const LatencyRecord& record) noexcept
    {
        const auto start = sequence.load (std::memory_order_relaxed) | 1u;   // odd: write in progress
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer does not model fences; sequentially consistent accesses give it the
        // same guarantee in a form it understands.
        sequence.store (start, std::memory_order_seq_cst);
        prepareGeneration.store (record.prepareGeneration, std::memory_order_seq_cst);
        changeId.store (record.changeId, std::memory_order_seq_cst);
        latency.store (record.latency, std::memory_order_seq_cst);
        sequence.store (start + 1, std::memory_order_seq_cst);
#else
        sequence.store (start, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        prepareGeneration.store (record.prepareGeneration, std::memory_order_relaxed);
        changeId.store (record.changeId, std::memory_order_relaxed);
        latency.store (record.latency, std::memory_order_relaxed);
        sequence.store (start + 1, std::memory_order_release);
#endif
    }

    // One attempt; false when a write was in progress or happened meanwhile.
    bool tryRead (LatencyRecord& out) const noexcept
    {
#if defined(__SANITIZE_THREAD__)
        const auto before = sequence.load (std::memory_order_seq_cst);
        LatencyRecord r { prepareGeneration.load (std::memory_order_seq_cst), changeId.load (std::memory_order_seq_cst),
                          latency.load (std::memory_order_seq_cst) };
        const auto after = sequence.load (std::memory_order_seq_cst);
#else
        const auto before = sequence.load (std::memory_order_acquire);
        LatencyRecord r { prepareGeneration.load (std::memory_order_relaxed), changeId.load (std::memory_order_relaxed),
                          latency.load (std::memory_order_relaxed) };
        std::atomic_thread_fence (std::memory_order_acquire);
        const auto after = sequence.load (std::memory_order_relaxed);
#endif
        if ((before & 1u) != 0 || before != after)
            return false;

        out = r;
        return true;
    }

    bool read (LatencyRecord& out, int attempts = 8) const noexcept
    {
        for (int i = 0; i < attempts; ++i)
            if (tryRead (out))
                return true;

        return false;
    }

    void clear() noexcept { write ({}); }

private:
    std::atomic<std::uint64_t> sequence { 0 };
    std::atomic<std::uint64_t> prepareGeneration { 0 };
    std::atomic<std::uint64_t> changeId { 0 };
    std::atomic<std::int32_t> latency { 0 };
};
