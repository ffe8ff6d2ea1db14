#pragma once

#include <algorithm>
#include <vector>

// A whole-sample delay for one channel: each input comes out `delay` samples later (0 passes it
// straight through). The ring's length is a power of two, so the positions wrap with a mask and
// every call inlines. A new delay reads further back into the same history, as a tapped line would.
//
// prepare() allocates; the rest is audio-thread safe.
class FixedDelayRing
{
public:
    void prepare (int maximumDelay)
    {
        maximum = std::max (0, maximumDelay);
        int size = 1;
        while (size < maximum + 1)
            size *= 2;
        ring.assign ((size_t) size, 0.0f);
        mask = size - 1;
        delay = std::min (delay, maximum);
        reset();
    }

    void reset() noexcept
    {
        std::fill (ring.begin(), ring.end(), 0.0f);
        writePosition = 0;
    }

    // Clamped to 0..the prepared maximum.
    void setDelay (int samples) noexcept { delay = std::clamp (samples, 0, maximum); }
    int getDelay() const noexcept { return delay; }
    int getMaximumDelay() const noexcept { return maximum; }

    float process (float input) noexcept
    {
        ring[(size_t) writePosition] = input;
        const auto output = ring[(size_t) ((writePosition - delay) & mask)];
        writePosition = (writePosition + 1) & mask;
        return output;
    }

    // In place over a block.
    void process (float* data, int numSamples) noexcept
    {
        if (ring.empty())
            return;
        for (int i = 0; i < numSamples; ++i)
            data[i] = process (data[i]);
    }

private:
    std::vector<float> ring;
    int mask = 0, writePosition = 0, delay = 0, maximum = 0;
};
