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

    // In place over a block: the same as process() on each sample in turn, moved as whole runs.
    void process (float* data, int numSamples) noexcept
    {
        if (ring.empty() || numSamples <= 0)
            return;

        if (delay == 0)
        {
            push (data, numSamples);
            return;
        }

        // A run no longer than the delay reads only what was written before it, and no longer than
        // the ring's free part writes nowhere it reads: its inputs go in, then its outputs come out.
        const auto size = mask + 1;
        const auto longest = std::min (delay, size - delay);
        for (int done = 0; done < numSamples;)
        {
            const auto length = std::min (longest, numSamples - done);
            copyIn (writePosition, data + done, length);
            copyOut ((writePosition - delay) & mask, data + done, length);
            writePosition = (writePosition + length) & mask;
            done += length;
        }
    }

    // What process() does with inputs whose outputs are not wanted.
    void push (const float* input, int numSamples) noexcept
    {
        if (ring.empty() || numSamples <= 0)
            return;

        // Only the newest ring-length inputs survive.
        const auto size = mask + 1;
        const auto skipped = std::max (0, numSamples - size);
        writePosition = (writePosition + skipped) & mask;
        copyIn (writePosition, input + skipped, numSamples - skipped);
        writePosition = (writePosition + numSamples - skipped) & mask;
    }

private:
    // length is at most the ring's size; the copies wrap at its end.
    void copyIn (int position, const float* source, int length) noexcept
    {
        const auto first = std::min (length, mask + 1 - position);
        std::copy (source, source + first, ring.begin() + position);
        std::copy (source + first, source + length, ring.begin());
    }

    void copyOut (int position, float* destination, int length) const noexcept
    {
        const auto first = std::min (length, mask + 1 - position);
        std::copy (ring.begin() + position, ring.begin() + position + first, destination);
        std::copy (ring.begin(), ring.begin() + (length - first), destination + first);
    }

    std::vector<float> ring;
    int mask = 0, writePosition = 0, delay = 0, maximum = 0;
};
