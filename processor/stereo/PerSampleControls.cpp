/*
 * Sizes or frees all twelve per-sample buffers together and forgets every held fill, because a
 * held fill describes contents that resize zeroes and release discards.
 */
#include "processor/stereo/PerSampleControls.h"

#include <algorithm>

void PerSampleControls::resize (int numSamples)
{
    // A negative count gives empty buffers.
    const auto size = (size_t) std::max (0, numSamples);
    for (auto* buffer : { &ceiling, &drive, &autoGain, &msPost, &mid, &side, &output,
                          &input, &highPassOn, &lowPassOn, &highPassHz, &lowPassHz })
        buffer->assign (size, 0.0f);
    for (auto& h : held)
        h = {};
}

void PerSampleControls::release()
{
    for (auto* buffer : { &ceiling, &drive, &autoGain, &msPost, &mid, &side, &output,
                          &input, &highPassOn, &lowPassOn, &highPassHz, &lowPassHz })
    {
        buffer->clear();
        buffer->shrink_to_fit();
    }
    for (auto& h : held)
        h = {};
}
